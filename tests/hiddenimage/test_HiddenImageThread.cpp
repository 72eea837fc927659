/*
 * Tests the worker that renders hidden-image stereograms against worked figures and against the
 * plain one-pixel-at-a-time render in ReferenceStereogram. setInputs copies a test's options and
 * pictures onto the worker's public fields. Then either RunHere renders on the calling thread, or
 * Run starts a job that is polled with isDone or joined with Wait. Results are compared pixel by
 * pixel, masks included, and the published progress is checked by checkProgress against the
 * reference's recorded sequence. Failure paths are driven by null inputs, an address-space limit
 * and jobs stopped or destroyed mid-run.
 */
#include "ReferenceStereogram.h"
#include "TestPictures.h"

#include "hiddenimage/HiddenImageThread.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <fstream>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A worker that records every progress change it publishes.
class RecordingThread : public HiddenImageThread
{
public:
    // Every (value, maximum) pair in publication order; read only after the job has ended.
    std::vector<std::pair<int, int>> progress;

protected:
    // Appends under m_mutex, so the vector stays consistent even when the worker's threads take
    // turns reporting.
    void progressChanged(int value, int maximum) override
    {
        // Changes come serialised, but from several threads.
        std::lock_guard<std::mutex> lock(m_mutex);
        progress.emplace_back(value, maximum);
    }

private:
    // Guards `progress` only; each RecordingThread has its own.
    std::mutex m_mutex;
};

// The reference options plus the worker's thread count, which the plain render has no use for.
struct Options : ReferenceStereogram::Options
{
    // 0 asks the worker for its own default; progressOfAFullJob names that row "all cores".
    int threads = 0;
};

// Must run before RunHere or Run, because the worker reads these fields when the job starts; a
// null dot leaves the focusing dots out.
void setInputs(HiddenImageThread& t, const Options& o, const PicturePtr& depth, const PicturePtr& texture,
               const PicturePtr& dot = nullptr)
{
    t.CheckBox1Value = o.invert;
    t.CheckBox2Value = o.dots;
    t.CheckBox3Value = o.overlay;
    t.Slider1Value = o.minInches;
    t.Slider2Value = o.maxInches;
    t.Slider3Value = o.midPoint;
    t.pDepthMap = depth;
    t.pTexture = texture;
    t.pStareSpots = dot;
    t.ThreadCount = o.threads;
}

// Any failure (not done, a message, or no image) becomes nullptr, so callers need only
// QVERIFY(result).
PicturePtr renderWith(const Options& o, const PicturePtr& depth, const PicturePtr& texture,
                      const PicturePtr& dot = nullptr)
{
    HiddenImageThread t;
    setInputs(t, o, depth, texture, dot);
    t.RunHere();
    if (!t.isDone() || !t.ErrorMessage.isEmpty() || !t.pImage)
        return nullptr;
    return t.pImage;
}

// Runs the plain render with the same pictures, so its Output can be compared with a worker's
// image, table and progress.
ReferenceStereogram::Output reference(const Options& o, const PicturePtr& depth, const PicturePtr& texture,
                                      const PicturePtr& dot = nullptr)
{
    ReferenceStereogram::Inputs in;
    // Assigns through the base-class reference, so only the six shared option fields are copied
    // and `threads` is left out.
    static_cast<ReferenceStereogram::Options&>(in) = o;
    in.depth = depth;
    in.texture = texture;
    in.dot = dot;
    return ReferenceStereogram::render(in);
}

using TestPictures::solidPicture;

// Random colours, none of them white, so a white pixel always means
// something was drawn there.
PicturePtr randomTexture(int w, int h, quint32 seed)
{
    // A fixed seed gives the same texture each time, so one test can render it twice and compare
    // the results.
    QRandomGenerator rng(seed);
    PicturePtr p = Picture::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p->setPixel(x, y, qRgb(int(rng.bounded(250)), int(rng.bounded(250)), int(rng.bounded(250))));
    return p;
}

// A depth map of smooth shapes with noise, black patches and near-black
// pixels of every kind (for Mid Point).
PicturePtr randomDepthMap(int w, int h, QRandomGenerator& rng)
{
    PicturePtr p = Picture::create(w, h);
    // The centre and radius drive the cone shape used by styles 1 and 2; style 0 ignores them
    // apart from drawing from the generator.
    const int cx = int(rng.bounded(w)), cy = int(rng.bounded(h));
    const int radius = 1 + int(rng.bounded(std::max(w, h)));
    // One style in three is pure noise; the other two share the same falling cone, 255 at the
    // centre down to 0 at the radius.
    const int style = int(rng.bounded(3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int d;
            const double dist = std::hypot(x - cx, y - cy);
            if (style == 0)
                d = int(rng.bounded(256));
            else
                d = dist < radius ? 255 - int(255 * dist / radius) : 0;
            QRgb c = qRgb(d, d, d);
            // About one pixel in twenty is near-black with channels 0 to 5, so some sit just under
            // Mid Point's limit of 5 and some on it; another one in twenty gets unequal channels
            // with full alpha.
            const int r = int(rng.bounded(20));
            if (r == 0)
                c = qRgb(int(rng.bounded(6)), int(rng.bounded(6)), int(rng.bounded(6)));
            else if (r == 1)
                c = 0xff000000u | (rng.generate() & 0xffffffu);
            p->setPixel(x, y, c);
        }
    return p;
}

// Gives the picture a mask: about a quarter white, a quarter an arbitrary red with fixed green and
// blue, and the rest black.
void addMask(Picture& picture, QRandomGenerator& rng)
{
    Picture& mask = picture.mask();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int r = int(rng.bounded(4));
            mask.setPixel(x, y, r == 0 ? 0xffffffffu : r == 1 ? qRgb(int(rng.bounded(256)), 128, 7) : 0xff000000u);
        }
}

// Returns a copy with an alpha channel and the same colours: alpha 0 for about a quarter, random
// for a quarter, 255 otherwise.
PicturePtr withAlpha(const Picture& picture, QRandomGenerator& rng)
{
    PicturePtr result = Picture::createWithAlpha(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int r = int(rng.bounded(4));
            // Values stay within 0..255, so the shift by 24 fills only the top byte.
            const quint32 alpha = r == 0 ? 0 : r == 1 ? rng.bounded(256) : 255;
            result->setPixel(x, y, (picture.pixel(x, y) & 0xffffffu) | (alpha << 24));
        }
    return result;
}

// The white background lets the tests treat white dot pixels as ones that leave the render
// unchanged.
PicturePtr dotPicture()
{
    // A dark 9 x 9 dot with a lighter ring on white, 13 x 13.
    PicturePtr dot = solidPicture(13, 13, 0xffffffffu);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x) {
            const int r2 = (x - 6) * (x - 6) + (y - 6) * (y - 6);
            // r2 up to 16 is a radius of 4, so the dark disc spans columns 2..10; up to 30 adds
            // the light ring around it.
            if (r2 <= 16)
                dot->setPixel(x, y, qRgb(10, 20, 30));
            else if (r2 <= 30)
                dot->setPixel(x, y, qRgb(200, 200, 200));
        }
    return dot;
}

// Pixels and, where there is one, the mask too.
bool samePixels(const Picture& a, const Picture& b, QString* where = nullptr)
{
    if (!TestPictures::samePixels(a, b, where))
        return false;
    // A mask on one side only is a difference, even when the colours agree.
    if (a.hasMask() != b.hasMask())
        return false;
    // Recurses into this same function, so a mask that has its own mask is compared the same way.
    return !a.hasMask() || samePixels(*a.maskIfAny(), *b.maskIfAny(), where);
}

// The progress a worker published agrees with the plain render's: equal up
// to the scan lines, then rising in steps (lines are reported in batches) to
// the same final value, the maximum unchanged.
void checkProgress(const std::vector<std::pair<int, int>>& seen, const ReferenceStereogram::Output& ref)
{
    // Entries before the first scan-line change come from the job's fixed steps and must match the
    // reference one for one.
    const size_t n = ref.scanLinesStart;
    QVERIFY(seen.size() >= n);
    for (size_t i = 0; i < n; ++i) {
        QCOMPARE(seen[i].first, ref.progress[i].first);
        QCOMPARE(seen[i].second, ref.progress[i].second);
    }
    // With no fixed entries the rising run starts from 0.
    int last = n > 0 ? seen[n - 1].first : 0;
    for (size_t i = n; i < seen.size(); ++i) {
        // Strictly greater: each batch of lines must raise the value, and none may repeat or step
        // back.
        QVERIFY(seen[i].first > last);
        QCOMPARE(seen[i].second, ref.progress.back().second);
        last = seen[i].first;
    }
    // Batching may skip values in between, but the job must end on the same figure as the plain
    // render.
    QCOMPARE(last, ref.progress.back().first);
}

// The first field of /proc/self/statm is the total program size in pages; multiplying by the page
// size gives the address space used now, or 0 if the file cannot be read.
long virtualMemoryBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// Limits the address space for the lifetime of the object.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(long extraBytes)
    {
        // Saves the current limits so the destructor can put them back, whether the constructor
        // succeeds or not.
        getrlimit(RLIMIT_AS, &m_saved);
        rlimit limit = m_saved;
        // Only the soft limit changes: current use plus extraBytes, so allocations past that
        // margin fail while the object lives.
        limit.rlim_cur = rlim_t(virtualMemoryBytes() + extraBytes);
        m_ok = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    // Restores before the test's later checks, which allocate freely again.
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

} // namespace

class HiddenImageThreadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the sliders, the table step, the nearest and farthest depths, and the
    // separations at indexes 0, 128 and 255.
    void separationTableWorkedValues_data()
    {
        QTest::addColumn<int>("minInches");
        QTest::addColumn<int>("maxInches");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("z0");
        QTest::addColumn<int>("z255");
        QTest::addColumn<int>("s0");
        QTest::addColumn<int>("s128");
        QTest::addColumn<int>("s255");
        // 8..14 inches is 576..1008 points: step 432 / 256 = 1, s0 = trunc(1008 * 180) / (1008 +
        // 1008) = 90, and at z255 = 753, 135540 / 1761 = 76.
        QTest::newRow("8-14") << 8 << 14 << false << 1 << 1008 << 753 << 90 << 83 << 76;
        // Inverted, the range runs from 576 up to 1008: -432 / 256 truncates to -1, so z255 = 576
        // + 255 = 831.
        QTest::newRow("8-14 inverted") << 8 << 14 << true << -1 << 576 << 831 << 65 << 74 << 81;
        // 1368 / 256 truncates to 5, so z255 = 1440 - 1275 = 165, and 29700 / 1173 gives 25.
        QTest::newRow("1-20") << 1 << 20 << false << 5 << 1440 << 165 << 105 << 79 << 25;
        QTest::newRow("1-20 inverted") << 1 << 20 << true << -5 << 72 << 1347 << 12 << 74 << 102;
        QTest::newRow("16-20") << 16 << 20 << false << 1 << 1440 << 1185 << 105 << 101 << 97;
    }
    void separationTableWorkedValues()
    {
        QFETCH(int, minInches);
        QFETCH(int, maxInches);
        QFETCH(bool, invert);
        QFETCH(int, step);
        QFETCH(int, z0);
        QFETCH(int, z255);
        QFETCH(int, s0);
        QFETCH(int, s128);
        QFETCH(int, s255);
        HiddenImageThread t;
        Options o;
        o.minInches = minInches;
        o.maxInches = maxInches;
        o.invert = invert;
        setInputs(t, o, solidPicture(9, 7, 0xff000000u), randomTexture(5, 5, 1));
        t.RunHere();
        QVERIFY(t.isDone());
        QVERIFY(t.ErrorMessage.isEmpty());
        // Derived here in the same way as MakeSepTable, since the worker's own step is not read.
        const int tableStep = (t.max3DDepth - t.min3DDepth) / 256;
        QCOMPARE(tableStep, step);
        QCOMPARE(t.max3DDepth, z0);
        QCOMPARE(t.max3DDepth - 255 * tableStep, z255);
        QCOMPARE(t.sepTable[0], s0);
        QCOMPARE(t.sepTable[128], s128);
        QCOMPARE(t.sepTable[255], s255);
        QCOMPARE(t.eyeSep, 180.0);
        QCOMPARE(t.obsDist, 1008);
        // The last column and row index of the 9 x 7 map.
        QCOMPARE(t.myX2, 8);
        QCOMPARE(t.myY2, 6);
        // The plain render builds the same table.
        QCOMPARE(reference(o, solidPicture(9, 7, 0xff000000u), randomTexture(5, 5, 1)).sepTable, t.sepTable);
    }

    // 640 x 480 with a 144 x 144 tile: the figures of a full job, in order.
    void progressOfAFullJob_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("all cores") << 0;
    }
    void progressOfAFullJob()
    {
        QFETCH(int, threads);
        Options o;
        o.threads = threads;
        o.dots = o.overlay = true;
        QRandomGenerator rng(5);
        PicturePtr depth = randomDepthMap(640, 480, rng);
        PicturePtr texture = randomTexture(144, 144, 2);
        RecordingThread t;
        setInputs(t, o, depth, texture, dotPicture());
        t.RunHere();
        QVERIFY(t.ErrorMessage.isEmpty());
        // 2 * 480 + 20, set once the job's first five steps are done.
        QCOMPARE(t.ProgressBar1Max.load(), 980);
        // The tiling ends at 449; the 480 scan lines then add one each: 449 + 480 = 929.
        QCOMPARE(t.ProgressBar1Value.load(), 929);

        // Each tile row adds th - 1 = 143, from 20 to 735; the tiling then takes back 2 * 143 to
        // reach 449.
        const std::vector<std::pair<int, int>> start = {
            {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {0, 5}, {0, 980}, {10, 980}, {20, 980},
            // five rows of tiles at y = 0, 142, 284, 426, 568, then back by two rows
            {163, 980}, {306, 980}, {449, 980}, {592, 980}, {735, 980}, {449, 980}};
        QVERIFY(t.progress.size() > start.size());
        for (size_t i = 0; i < start.size(); ++i) {
            QCOMPARE(t.progress[i].first, start[i].first);
            QCOMPARE(t.progress[i].second, start[i].second);
        }
        ReferenceStereogram::Output ref = reference(o, depth, texture, dotPicture());
        // Confirms that the hand-written figures stop exactly where the reference's scan-line loop
        // begins.
        QCOMPARE(ref.scanLinesStart, start.size());
        checkProgress(t.progress, ref);
        // With one thread the lines are reported in more than ten batches.
        if (threads == 1)
            QCOMPARE(t.progress.size() > start.size() + 10, true);
    }

    void backgroundRepeatsTheTileWithTwoPixelsOverlap()
    {
        // At the defaults an all-black map links column x with x + 90, so
        // the rightmost 90 columns are plain background, and every other
        // column repeats the one 90 pixels to its right.
        PicturePtr texture = randomTexture(144, 144, 3);
        // 240 wide at the defaults: intRight = x + 45 must stay at or under 239, so links run from
        // columns 0..149 and columns 150..239 keep the tiled background.
        PicturePtr result = renderWith(Options(), solidPicture(240, 480, 0xff000000u), texture);
        QVERIFY(result);
        // Tiles step by 142 and each later tile overwrites the two columns it overlaps, so pixel
        // (150, 300) shows texture (150 % 142, 300 % 142) = (8, 16).
        QCOMPARE(result->pixel(150, 300), texture->pixel(8, 16));
        for (int y = 0; y < 480; y += 7)
            for (int x = 150; x < 240; ++x)
                QCOMPARE(result->pixel(x, y), texture->pixel(x % 142, y % 142));
        // Copying runs right to left, so each linked column takes its partner's final colour and
        // chains of links repeat every 90 columns.
        for (int y = 0; y < 480; y += 11)
            for (int x = 0; x <= 240 - 91; ++x)
                QCOMPARE(result->pixel(x, y), result->pixel(x + 90, y));
    }

    void narrowMapHasNoLinks_data()
    {
        QTest::addColumn<int>("tw");
        QTest::addColumn<int>("th");
        QTest::addColumn<int>("periodX");
        QTest::addColumn<int>("periodY");
        // A 144 tile steps by 142, so the background repeats every 142 pixels.
        QTest::newRow("144x144") << 144 << 144 << 142 << 142;
        // A 3-pixel tile steps by 1, and each pixel ends up showing the tile's first pixel.
        QTest::newRow("3x3") << 3 << 3 << 1 << 1;
        // Tiles under 3 pixels repeat with their own size.
        QTest::newRow("2x2") << 2 << 2 << 2 << 2;
        QTest::newRow("1x1") << 1 << 1 << 1 << 1;
        // Each axis uses its own step: 2 is under 3 and keeps step 2, while 7 steps by 5.
        QTest::newRow("2x7") << 2 << 7 << 2 << 5;
        QTest::newRow("40x1") << 40 << 1 << 38 << 1;
    }
    void narrowMapHasNoLinks()
    {
        QFETCH(int, tw);
        QFETCH(int, th);
        QFETCH(int, periodX);
        QFETCH(int, periodY);
        // 60 pixels wide at the defaults, where the smallest separation is 76.
        PicturePtr texture = randomTexture(tw, th, 4);
        QRandomGenerator rng(9);
        // Every separation is at least 76, so the two ends of a link are never both inside columns
        // 0..59 and the output is the plain background.
        PicturePtr result = renderWith(Options(), randomDepthMap(60, 311, rng), texture);
        QVERIFY(result);
        for (int y = 0; y < 311; ++y)
            for (int x = 0; x < 60; ++x)
                QCOMPARE(result->pixel(x, y), texture->pixel(x % periodX, y % periodY));
    }

    void firstLinkFromAColumnWins()
    {
        // Column 100 at depth 128 (separation 83) links 59 with 142; column
        // 104 (black, separation 90) would link 59 with 149, but comes later.
        PicturePtr depth = solidPicture(200, 3, 0xff000000u);
        // Depth 128 gives separation 83, so 100 - 41 = 59 links with 59 + 83 = 142; column 104 has
        // separation 90, so 104 - 45 = 59 would link with 149.
        for (int y = 0; y < 3; ++y)
            depth->setPixel(100, y, qRgb(128, 128, 128));
        PicturePtr texture = randomTexture(144, 144, 6);
        // Scanning left to right, column 100 sets same[59] first, and the later link fails the
        // same[59] == 59 test.
        PicturePtr result = renderWith(Options(), depth, texture);
        QVERIFY(result);
        for (int y = 0; y < 3; ++y) {
            QCOMPARE(result->pixel(59, y), result->pixel(142, y));
            QVERIFY(result->pixel(59, y) != result->pixel(149, y));
        }
    }

    void midPointStandsForNearBlack()
    {
        // A band of columns holds the pixel under test on a white map.
        auto mapWith = [](QRgb pixel) {
            PicturePtr depth = solidPicture(300, 4, 0xffffffffu);
            for (int y = 0; y < 4; ++y)
                for (int x = 100; x < 140; ++x)
                    depth->setPixel(x, y, pixel);
            return depth;
        };
        PicturePtr texture = randomTexture(144, 144, 7);
        Options mid;
        mid.midPoint = 40;
        // (4, 4, 4) has all three channels under 5, so Mid Point 40 replaces it with (40, 40, 40).
        PicturePtr map = mapWith(qRgb(4, 4, 4));
        PicturePtr before = map->clone();
        PicturePtr result = renderWith(mid, map, texture);
        QVERIFY(result);
        // The render must change a clone, never the caller's map.
        QVERIFY(samePixels(*map, *before));
        QVERIFY(samePixels(*result, *renderWith(mid, mapWith(qRgb(40, 40, 40)), texture)));
        // Without Mid Point the band keeps its depth of 4, so the picture differs.
        QVERIFY(!samePixels(*result, *renderWith(Options(), map, texture)));
        // (5, 0, 0) and (4, 4, 5) keep their own values.
        QVERIFY(samePixels(*renderWith(mid, mapWith(qRgb(5, 0, 0)), texture),
                           *renderWith(Options(), mapWith(qRgb(5, 5, 5)), texture)));
        // Only red sets the depth: (5, 0, 0) is not replaced and reads as 5, and (4, 4, 5) is not
        // replaced because blue is 5, so it reads as 4.
        QVERIFY(samePixels(*renderWith(mid, mapWith(qRgb(4, 4, 5)), texture),
                           *renderWith(Options(), mapWith(qRgb(4, 9, 9)), texture)));
        // Mid Point 0 changes nothing.
        QVERIFY(samePixels(*renderWith(Options(), mapWith(qRgb(4, 4, 4)), texture),
                           *renderWith(Options(), mapWith(qRgb(4, 9, 9)), texture)));
    }

    void focusingDotsOneInchApart()
    {
        QRandomGenerator rng(11);
        PicturePtr depth = randomDepthMap(640, 480, rng);
        PicturePtr texture = randomTexture(144, 144, 8);
        PicturePtr dot = dotPicture();
        Options plain;
        Options dots;
        dots.dots = true;
        PicturePtr without = renderWith(plain, depth, texture, dot);
        PicturePtr with = renderWith(dots, depth, texture, dot);
        QVERIFY(without && with);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                QRgb expected = without->pixel(x, y);
                // W / 2 = 320, so the dots go at 320 - 46 = 274 and 320 + 26 = 346, 72 pixels (one
                // inch) apart and 5 pixels from the top.
                for (int left : {274, 346}) {
                    const int dx = x - left, dy = y - 5;
                    // The expected picture leaves white dot pixels out and draws the others over
                    // the stereogram.
                    if (dx >= 0 && dx < 13 && dy >= 0 && dy < 13 && dot->pixel(dx, dy) != 0xffffffffu)
                        expected = dot->pixel(dx, dy);
                }
                QCOMPARE(with->pixel(x, y), expected);
            }
        // Without a dot picture there are no dots, and no failure.
        HiddenImageThread t;
        setInputs(t, dots, depth, texture);
        t.RunHere();
        QVERIFY(t.ErrorMessage.isEmpty());
        QVERIFY(t.pImage);
    }

    void overlayInTheBottomRightCorner_data()
    {
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("H");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        // Shrinking by 0.9 with truncation, fifteen times, turns 640 x 480 into 93 x 68, where the
        // height is below 75 and the loop stops.
        QTest::newRow("640x480") << 640 << 480 << 93 << 68;
        // The loop needs both sides at 75 or more, so a 74-pixel width leaves the full size.
        QTest::newRow("74x500 not shrunk") << 74 << 500 << 74 << 500;
        // 75 * 0.9 = 67.5, truncated to 67, which ends the loop.
        QTest::newRow("75x75 shrunk once") << 75 << 75 << 67 << 67;
    }
    void overlayInTheBottomRightCorner()
    {
        QFETCH(int, W);
        QFETCH(int, H);
        QFETCH(int, w);
        QFETCH(int, h);
        // A white map makes the overlay wholly opaque and white; the
        // texture has no white, so the rectangle shows exactly.
        Options o;
        o.overlay = true;
        PicturePtr texture = randomTexture(144, 144, 12);
        PicturePtr result = renderWith(o, solidPicture(W, H, 0xffffffffu), texture);
        QVERIFY(result);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The overlay's top-left corner is at (W - w, H - h).
                const bool inside = x >= W - w && y >= H - h;
                QCOMPARE(result->pixel(x, y) == 0xffffffffu, inside);
            }
    }

    void overlayIsTransparentWhereTheMapIsBlack()
    {
        // Left half white, right half black: the overlay shows white over
        // the left and lets the stereogram through on the right.
        PicturePtr depth = solidPicture(640, 480, 0xff000000u);
        Graphics g(*depth);
        g.setForeColor(Qt::white);
        g.fillRect(0, 0, 320, 480);
        PicturePtr texture = randomTexture(144, 144, 13);
        Options o;
        PicturePtr without = renderWith(o, depth, texture);
        o.overlay = true;
        PicturePtr with = renderWith(o, depth, texture);
        QVERIFY(without && with);
        // The overlay starts at (547, 412); column 10 of the 93-wide overlay scales back to the
        // white left half of the map.
        QCOMPARE(with->pixel(547 + 10, 412 + 30), 0xffffffffu);
        // Column 80 of the overlay comes from the black right half, so the stereogram shows
        // through unchanged.
        QCOMPARE(with->pixel(547 + 80, 412 + 30), without->pixel(547 + 80, 412 + 30));
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (x < 547 || y < 412)
                    QCOMPARE(with->pixel(x, y), without->pixel(x, y));
    }

    // The fast render against the plain one, on random maps, tiles and
    // options, at one thread and at several.
    void fastRenderEqualsPlainRender()
    {
        QRandomGenerator rng(20240521);
        // The sizes include one-pixel edges and maps narrower and wider than the separations; a
        // fixed seed makes a failing label reproducible.
        const int sizes[][2] = {{1, 1}, {2, 3}, {1, 40}, {57, 1}, {90, 2}, {97, 61}, {181, 7}, {255, 129}, {320, 243}};
        const int tiles[][2] = {{1, 1}, {2, 2}, {1, 9}, {3, 3}, {4, 2}, {5, 17}, {72, 144}, {144, 144}, {33, 301}, {400, 10}};
        int cases = 0;
        for (auto size : sizes)
            for (int round = 0; round < 6; ++round) {
                const int W = size[0], H = size[1];
                const auto tile = tiles[rng.bounded(int(std::size(tiles)))];
                Options o;
                o.invert = rng.bounded(2) == 1;
                o.dots = rng.bounded(2) == 1;
                o.overlay = rng.bounded(2) == 1;
                o.minInches = 1 + int(rng.bounded(16));
                // Keeping maxInches at least four above minInches makes the table step nonzero: 4
                // * 72 = 288, and 288 / 256 = 1.
                o.maxInches = std::max(o.minInches + 4, 5 + int(rng.bounded(16)));
                // Odd rounds use Mid Point 1..255 and even rounds use none, so each depth kind
                // meets both.
                o.midPoint = round % 2 == 1 ? 1 + int(rng.bounded(255)) : 0;
                o.threads = 1 + int(rng.bounded(8));
                PicturePtr depth = randomDepthMap(W, H, rng);
                PicturePtr texture = randomTexture(tile[0], tile[1], rng.generate());
                // Textures and maps that are partly transparent, through a
                // mask or their alpha channel, as well as opaque ones.
                const int textureKind = int(rng.bounded(3));
                // Rounds 0..5 give depth kinds 0, 0, 1, 1, 2, 2: opaque, masked, alpha.
                const int depthKind = round / 2;
                if (textureKind == 1)
                    addMask(*texture, rng);
                else if (textureKind == 2)
                    texture = withAlpha(*texture, rng);
                if (depthKind == 1)
                    addMask(*depth, rng);
                else if (depthKind == 2)
                    depth = withAlpha(*depth, rng);
                // Numbers the nine texture and depth combinations 0..8 for the label.
                const int kind = textureKind * 3 + depthKind;
                // Clones made before the run, to check afterwards that the job left both inputs
                // unchanged.
                const PicturePtr depthBefore = depth->clone();
                const PicturePtr textureBefore = texture->clone();
                const PicturePtr dot = dotPicture();

                RecordingThread t;
                setInputs(t, o, depth, texture, dot);
                t.RunHere();
                const QString label = QStringLiteral("%1x%2 tile %3x%4 invert %5 dots %6 overlay %7 min %8 max %9 mid %10 threads %11 kind %12")
                                          .arg(W).arg(H).arg(tile[0]).arg(tile[1]).arg(o.invert).arg(o.dots).arg(o.overlay)
                                          .arg(o.minInches).arg(o.maxInches).arg(o.midPoint).arg(o.threads).arg(kind);
                QVERIFY2(t.isDone() && t.ErrorMessage.isEmpty() && t.pImage, qPrintable(label));
                ReferenceStereogram::Output ref = reference(o, depth, texture, dot);
                QString where;
                // `where` receives the location of the first difference, which is added to the
                // label.
                QVERIFY2(samePixels(*t.pImage, *ref.image, &where), qPrintable(label + QStringLiteral(": ") + where));
                QCOMPARE(t.sepTable, ref.sepTable);
                checkProgress(t.progress, ref);
                // The inputs are left as they were.
                QVERIFY2(samePixels(*depth, *depthBefore), qPrintable(label));
                QVERIFY2(samePixels(*texture, *textureBefore), qPrintable(label));
                ++cases;
            }
        QVERIFY(cases > 0);
    }

    void distancesOutsideTheSliders()
    {
        // Not reachable from the window, but the render stays defined:
        // negative separations and a zero divisor give the plain result.
        QRandomGenerator rng(31);
        PicturePtr depth = randomDepthMap(150, 20, rng);
        PicturePtr texture = randomTexture(20, 20, 3);
        // (0, -15) gives z = -1080 + 4i, and z + 1008 is 0 at i = 18, the zero-divisor entry;
        // (-14, 0) makes every z zero or below, so the separations are negative or zero.
        for (auto range : {std::pair{-14, 0}, std::pair{-20, 30}, std::pair{0, -15}}) {
            Options o;
            o.minInches = range.first;
            o.maxInches = range.second;
            // The fast render must still finish and match the reference pixel for pixel.
            PicturePtr fast = renderWith(o, depth, texture);
            QVERIFY(fast);
            QString where;
            QVERIFY2(samePixels(*fast, *reference(o, depth, texture).image, &where), qPrintable(where));
        }
    }

    void runsOnItsOwnThreadAndPublishesTheResult()
    {
        QRandomGenerator rng(41);
        PicturePtr depth = randomDepthMap(301, 203, rng);
        PicturePtr texture = randomTexture(72, 144, 5);
        PicturePtr previous = solidPicture(10, 10, 0xff00ff00u);
        Options o;
        o.dots = o.overlay = true;
        o.midPoint = 30;
        HiddenImageThread t;
        setInputs(t, o, depth, texture, dotPicture());
        t.pImage = previous;
        // Starts the job on its own thread and returns while it runs.
        t.Run();
        t.Run();  // a second start does nothing
        QElapsedTimer timer;
        timer.start();
        // Polls isDone for up to 20 seconds rather than blocking, so a hung job fails the test
        // instead of stalling it.
        while (!t.isDone() && timer.elapsed() < 20000)
            QThread::msleep(1);
        QVERIFY(t.isDone());
        QVERIFY(t.ErrorMessage.isEmpty());
        QVERIFY(t.pImage && t.pImage != previous);
        QVERIFY(samePixels(*t.pImage, *reference(o, depth, texture, dotPicture()).image));
        // Joins the thread before `t` is destroyed.
        t.Wait();
    }

    void depthMapChangedDuringTheJobDoesNotReachIt()
    {
        // The window may draw its undo copy into the depth map while a job
        // runs; the job renders the map as it was when it started.
        QRandomGenerator rng(43);
        PicturePtr depth = randomDepthMap(900, 700, rng);
        PicturePtr original = depth->clone();
        PicturePtr texture = randomTexture(144, 144, 9);
        Options o;
        o.midPoint = 60;
        o.overlay = true;
        HiddenImageThread t;
        setInputs(t, o, depth, texture);
        t.Run();
        // Whitens the caller's map while the job may still be reading it.
        Graphics g(*depth);
        g.setForeColor(Qt::white);
        g.fillRect(0, 0, 900, 700);
        t.Wait();
        QVERIFY(t.isDone() && t.ErrorMessage.isEmpty());
        // Compared with a render of the clone taken before the job started.
        QVERIFY(samePixels(*t.pImage, *reference(o, original, texture).image));
        QCOMPARE(depth->pixel(0, 0), 0xffffffffu);
    }

    void failuresEndTheJobWithAMessage()
    {
        PicturePtr previous = solidPicture(4, 4, 0xff123456u);
        {
            HiddenImageThread t;
            // A null texture must fail with a message and leave the previous image in place.
            setInputs(t, Options(), solidPicture(50, 50, 0xff000000u), nullptr);
            t.pImage = previous;
            t.RunHere();
            QVERIFY(t.isDone());
            QVERIFY(!t.ErrorMessage.isEmpty());
            QCOMPARE(t.pImage, previous);
        }
        {
            HiddenImageThread t;
            // The same for a null depth map, here on the job's own thread.
            setInputs(t, Options(), nullptr, randomTexture(5, 5, 1));
            t.pImage = previous;
            t.Run();
            t.Wait();
            QVERIFY(t.isDone());
            QVERIFY(!t.ErrorMessage.isEmpty());
            QCOMPARE(t.pImage, previous);
        }
    }

    void allocationFailuresKeepTheirTexts_data()
    {
        QTest::addColumn<int>("tileSize");
        QTest::addColumn<long>("room");
        QTest::addColumn<QString>("message");
        // The result (64 MiB) does not fit.
        QTest::newRow("result") << 4 << (32L << 20) << QStringLiteral("Unable to allocate the required memory.");
        // The result fits, but a tile as large as the map needs a working
        // background as large again.
        QTest::newRow("buffers") << 4096 << (100L << 20) << QStringLiteral("Error creating buffers!");
    }
    void allocationFailuresKeepTheirTexts()
    {
        QFETCH(int, tileSize);
        QFETCH(long, room);
        QFETCH(QString, message);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizer's allocator needs address space of its own");
#endif
        // 4096 x 4096 at four bytes a pixel is 64 MiB for each full-size picture; depth 3 is under
        // 5 on every channel, so Mid Point 200 needs a full copy of the map.
        PicturePtr depth = solidPicture(4096, 4096, qRgb(3, 3, 3));
        PicturePtr texture = solidPicture(tileSize, tileSize, qRgb(10, 20, 30));
        PicturePtr previous = solidPicture(4, 4, 0xff123456u);
        Options o;
        o.threads = 1;
        o.midPoint = 200;
        HiddenImageThread t;
        setInputs(t, o, depth, texture);
        t.pImage = previous;
        {
            // Only the render runs under the limit; the checks after the block allocate normally
            // again.
            AddressSpaceLimit limit(room);
            if (!limit.ok())
                QSKIP("cannot limit the address space here");
            t.RunHere();
        }
        QVERIFY(t.isDone());
        QCOMPARE(t.ErrorMessage, message);
        QCOMPARE(t.pImage, previous);
        QCOMPARE(depth->pixel(100, 100), qRgb(3, 3, 3));
        // A failure at the result leaves the first step's maximum of 5; a failure later, among the
        // buffers, comes after the maximum became 2 * 4096 + 20.
        QCOMPARE(t.ProgressBar1Max.load(), tileSize == 4 ? 5 : 2 * 4096 + 20);
    }

    void waitForAllStopsRunningJobs()
    {
        QRandomGenerator rng(47);
        PicturePtr depth = randomDepthMap(640, 480, rng);
        // At 6000 x 6000 the first job takes long enough that WaitForAll may stop it before it
        // ends.
        PicturePtr big = solidPicture(6000, 6000, qRgb(90, 90, 90));
        PicturePtr texture = randomTexture(144, 144, 9);
        PicturePtr previous = solidPicture(4, 4, 0xff123456u);
        auto first = std::make_unique<HiddenImageThread>();
        auto second = std::make_unique<HiddenImageThread>();
        Options o;
        o.threads = 1;
        setInputs(*first, o, big, texture);
        setInputs(*second, o, depth, texture);
        first->pImage = previous;
        first->Run();
        second->Run();
        HiddenImageThread::WaitForAll();
        QVERIFY(first->isDone());
        QVERIFY(second->isDone());
        // A stopped job ends like a failed one: a message, no result.
        if (!first->ErrorMessage.isEmpty())
            QCOMPARE(first->pImage, previous);
        else
            QVERIFY(first->pImage != previous);
        // Both jobs are done by now, so destroying them does not wait.
        first.reset();
        second.reset();
        // A job destroyed while it runs is stopped and waited for.
        auto third = std::make_unique<HiddenImageThread>();
        setInputs(*third, o, big, texture);
        third->Run();
        // Destroying a running job must stop it and wait, and the later WaitForAll must then
        // return without hanging.
        third.reset();
        HiddenImageThread::WaitForAll();
    }
};

QTEST_MAIN(HiddenImageThreadTest)
#include "test_HiddenImageThread.moc"
