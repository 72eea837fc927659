/*
 * Unit tests for the fringe filter's three calls. Defringe turns a pixel white when its red, green
 * and blue all reach the threshold. Apply does this to the picture in place and rebuilds its mask
 * so that pure white becomes transparent. Preview squeezes a source it only reads to a narrow
 * width. Each result is checked against a plain reference: plainDefringe, a whole copy drawn with
 * Graphics, or AreaScaler applied to the picture after Apply. Random pictures come from seeded
 * QRandomGenerator instances, so every run sees the same pixels. init gives Module1::useThisLayer
 * a layer with a picture before each test, and cleanup drops it.
 */
#include "TestPictures.h"
#include "shell/cLayer.h"
#include "layers/FringeFilter.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "shell/AreaScaler.h"
#include "shell/Module1Globals.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// White and Clear have the same bits, and so do Opaque and Black, because in a mask white means
// transparent. A whitened pixel and a clear mask entry therefore compare equal.
constexpr QRgb White = 0xffffffffu;
constexpr QRgb Opaque = 0xff000000u;  // mask: black is opaque
constexpr QRgb Clear = 0xffffffffu;   // mask: white is transparent

// The obvious version: one pixel at a time through the picture's own calls.
void plainDefringe(Picture& picture, int threshold)
{
    // This is the reference. Each channel is compared with >= on its own. For example, at
    // threshold 250 the colour (255, 252, 250) is whitened, but (250, 250, 249) is kept because
    // blue is one short.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qRed(c) >= threshold && qGreen(c) >= threshold && qBlue(c) >= threshold)
                picture.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
}

// Colours are laid out row-major: entry i goes to column i % w and row i / w, so with w = 3, entry
// 4 lands at (1, 1). The list should hold at most w * h entries.
PicturePtr pictureOf(int w, int h, const QList<QRgb>& colours)
{
    PicturePtr p = Picture::create(w, h);
    for (int i = 0; i < colours.size(); ++i)
        p->setPixel(i % w, i / w, colours[i]);
    return p;
}

using TestPictures::pixelsOf;

} // namespace

class FringeFilterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before every test function and every data row, so each test starts with a
    // fresh layer under edit.
    void init()
    {
        // The shared mask routine acts only while the layer under edit has a picture.
        Module1::useThisLayer = std::make_shared<cLayer>();
        // The 1x1 size does not matter; the picture only needs to exist for the mask routine to
        // act.
        Module1::useThisLayer->Image = Picture::create(1, 1);
    }

    // Dropping the shared layer keeps one test's layer from reaching the next.
    void cleanup() { Module1::useThisLayer.reset(); }

    // The rows try each channel one short, the extreme thresholds 1 and 255, and colours that miss
    // in only one channel, such as pure red or yellow.
    void defringeWhitensPixelsWhoseThreeChannelsReachTheThreshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("whitened");
        QTest::newRow("255: pure white stays white") << 255 << qRgb(255, 255, 255) << true;
        QTest::newRow("255: near white kept") << 255 << qRgb(255, 255, 254) << false;
        QTest::newRow("250: equal on all three") << 250 << qRgb(250, 250, 250) << true;
        QTest::newRow("250: mixed, all reach") << 250 << qRgb(255, 252, 250) << true;
        QTest::newRow("250: blue one short") << 250 << qRgb(250, 250, 249) << false;
        QTest::newRow("250: red one short") << 250 << qRgb(249, 255, 255) << false;
        QTest::newRow("250: green one short") << 250 << qRgb(255, 249, 255) << false;
        QTest::newRow("1: dark grey goes") << 1 << qRgb(1, 1, 1) << true;
        QTest::newRow("1: black stays") << 1 << qRgb(0, 0, 0) << false;
        QTest::newRow("1: pure red stays") << 1 << qRgb(255, 0, 0) << false;
        QTest::newRow("1: pure green stays") << 1 << qRgb(0, 255, 0) << false;
        QTest::newRow("1: pure blue stays") << 1 << qRgb(0, 0, 255) << false;
        QTest::newRow("1: yellow stays (no blue)") << 1 << qRgb(255, 255, 0) << false;
        QTest::newRow("128: mid grey goes") << 128 << qRgb(128, 128, 128) << true;
    }

    void defringeWhitensPixelsWhoseThreeChannelsReachTheThreshold()
    {
        QFETCH(int, threshold);
        QFETCH(QRgb, colour);
        QFETCH(bool, whitened);
        // The black and green neighbours check that a pixel's outcome does not depend on the
        // pixels beside it.
        PicturePtr p = pictureOf(3, 1, {qRgb(0, 0, 0), colour, qRgb(10, 200, 30)});
        FringeFilter::Defringe(*p, threshold);
        // The OR gives the expected colour full alpha, so it matches a stored opaque pixel.
        QCOMPARE(p->pixel(1, 0), whitened ? White : (colour | 0xff000000u));
        // Each pixel is decided by itself.
        QCOMPARE(p->pixel(0, 0), qRgb(0, 0, 0));
        // The lowest channel of (10, 200, 30) is red, at 10, so the pixel is whitened only when
        // the threshold is 10 or less. Among these rows, that happens only at threshold 1.
        QCOMPARE(p->pixel(2, 0), threshold <= 10 ? White : qRgb(10, 200, 30));
        // Defringe must not create a mask as a side effect.
        QVERIFY(!p->hasMask());
    }

    void defringeMatchesThePlainVersionOnRandomPictures()
    {
        // The fixed seed makes all 20 rounds the same on every run.
        QRandomGenerator rng(42);
        for (int round = 0; round < 20; ++round) {
            // bounded(n) returns 0..n-1, so widths are 1..90, heights 1..60 and thresholds 1..255.
            // Zero is never used for any of them.
            const int w = 1 + static_cast<int>(rng.bounded(90));
            const int h = 1 + static_cast<int>(rng.bounded(60));
            const int threshold = 1 + static_cast<int>(rng.bounded(255));
            PicturePtr fast = Picture::create(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Mostly light colours, so both outcomes are common.
                    const int base = static_cast<int>(rng.bounded(256));
                    // Each channel is base plus a value from -10 to +10, clamped to 0..255. The
                    // three channels stay close, so a pixel often lies on either side of the
                    // threshold.
                    auto near = [&] { return std::clamp(base + static_cast<int>(rng.bounded(21)) - 10, 0, 255); };
                    fast->setPixel(x, y, qRgb(near(), near(), near()));
                }
            // The clone is taken before either filter runs, so both versions start from the same
            // pixels.
            PicturePtr plain = fast->clone();
            FringeFilter::Defringe(*fast, threshold);
            plainDefringe(*plain, threshold);
            QCOMPARE(pixelsOf(*fast), pixelsOf(*plain));
        }
    }

    // The pixel under a transparent mask entry must come out white, and the mask must end up clear
    // exactly on pure white.
    void applyRewritesThePictureInPlaceAndRebuildsItsMask()
    {
        // This grey misses threshold 250 only in blue, so it must survive Apply.
        const QRgb grey = qRgb(250, 250, 249);
        PicturePtr p = pictureOf(4, 2, {qRgb(250, 250, 250), qRgb(255, 252, 250), grey, White,
                                        qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(10, 20, 30), qRgb(251, 251, 251)});
        // The dark pixel (10, 20, 30) is transparent; everything else opaque.
        Picture& mask = p->mask();
        mask.fill(Opaque);
        mask.setPixel(2, 1, Clear);
        // Keeping the raw pointer lets the test prove that Apply rewrites the same Picture object
        // and does not swap in a new one.
        Picture* const identity = p.get();

        FringeFilter::Apply(*p, 250);

        QCOMPARE(p.get(), identity);
        QCOMPARE(p->size(), QSize(4, 2));
        // Worked through: entries 0, 1 and 7 reach 250 and become white; entry 3 was already
        // white. Entry 6 was transparent, so it is taken as white and comes out White. The grey,
        // black and red keep their colours.
        QCOMPARE(pixelsOf(*p), (QList<QRgb>{White, White, grey, White, qRgb(0, 0, 0), qRgb(255, 0, 0), White, White}));
        // The new mask is Clear exactly where the result is pure white, including the pixel that
        // was transparent before.
        QCOMPARE(pixelsOf(p->mask()), (QList<QRgb>{Clear, Clear, Opaque, Clear, Opaque, Opaque, Clear, Clear}));
    }

    // At 255 only pure white passes, so (254, 254, 254) keeps its colour. The masked (9, 9, 9)
    // still becomes White and stays transparent.
    void applyAtTheDesignedThresholdKeepsColoursButMakesWhiteTransparent()
    {
        PicturePtr p = pictureOf(3, 1, {qRgb(254, 254, 254), White, qRgb(9, 9, 9)});
        p->mask().fill(Opaque);
        p->mask().setPixel(2, 0, Clear);
        FringeFilter::Apply(*p, 255);
        QCOMPARE(pixelsOf(*p), (QList<QRgb>{qRgb(254, 254, 254), White, White}));
        QCOMPARE(pixelsOf(p->mask()), (QList<QRgb>{Opaque, Clear, Clear}));
    }

    // When a picture has no mask, Apply creates one: White maps to Clear and (1, 2, 3) maps to
    // Opaque.
    void applyGivesAPictureWithoutAMaskOne()
    {
        PicturePtr p = pictureOf(2, 1, {White, qRgb(1, 2, 3)});
        QVERIFY(!p->hasMask());
        FringeFilter::Apply(*p, 255);
        QVERIFY(p->hasMask());
        QCOMPARE(pixelsOf(p->mask()), (QList<QRgb>{Clear, Opaque}));
    }

    // Each depth name is paired with the preview width it is expected to squeeze to.
    void previewSqueezesToTheDepthWidthThroughTheMask_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("Bottom") << 75;
        QTest::newRow("Middle") << 65;
        QTest::newRow("Top") << 55;
    }

    void previewSqueezesToTheDepthWidthThroughTheMask()
    {
        QFETCH(int, width);
        // Left half transparent red, right half opaque light grey.
        PicturePtr source = Picture::create(300, 7);
        Picture& mask = source->mask();
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 300; ++x) {
                // The left 150 columns are red and transparent; the right 150 are grey 240 and
                // opaque.
                source->setPixel(x, y, x < 150 ? qRgb(255, 0, 0) : qRgb(240, 240, 240));
                mask.setPixel(x, y, x < 150 ? Clear : Opaque);
            }
        // The clone covers both pixels and mask, for the read-only check at the end.
        const PicturePtr before = source->clone();

        // What Apply leaves transparent draws as nothing; the rest as it is.
        PicturePtr kept = FringeFilter::Preview(*source, width, 241);
        QCOMPARE(kept->size(), QSize(width, 7));
        for (int y = 0; y < 7; ++y) {
            // Two columns on each side of the middle are skipped, because the area squeeze blends
            // the two halves there.
            for (int x = 0; x < width / 2 - 2; ++x)
                QCOMPARE(qAlpha(kept->pixel(x, y)), 0);
            for (int x = width / 2 + 2; x < width; ++x)
                QCOMPARE(kept->pixel(x, y), qRgb(240, 240, 240));
        }

        // At 240 the grey also reaches the threshold, so the whole row becomes transparent. Row 3
        // alone is sampled.
        PicturePtr whitened = FringeFilter::Preview(*source, width, 240);
        for (int x = 0; x < width; ++x)
            QCOMPARE(qAlpha(whitened->pixel(x, 3)), 0);
        // The source is only read.
        QCOMPARE(pixelsOf(*source), pixelsOf(*before));
        QCOMPARE(pixelsOf(source->mask()), pixelsOf(before->mask()));
    }

    // The preview is what the floating-objects renderer squeezes from the
    // picture after Apply, row for row, whatever rows are asked for.
    void previewIsTheRenderersSqueezeOfTheAppliedPicture_data()
    {
        // A rows value of -1 asks for every row from top down.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("rows");
        QTest::newRow("detailed 300x40 to 75") << QSize(300, 40) << 75 << 0 << -1;
        QTest::newRow("detailed 300x40 to 65") << QSize(300, 40) << 65 << 0 << -1;
        QTest::newRow("detailed 300x40 to 55") << QSize(300, 40) << 55 << 0 << -1;
        QTest::newRow("narrow, stretched") << QSize(20, 30) << 75 << 0 << -1;
        QTest::newRow("middle rows of a tall one") << QSize(90, 700) << 65 << 300 << 100;
        // Starting at row 120 of a 150-high picture, only 30 of the 100 asked rows exist.
        QTest::newRow("rows past the end are cut") << QSize(90, 150) << 55 << 120 << 100;
        QTest::newRow("wide: bands of a few rows") << QSize(9000, 45) << 75 << 3 << 40;
    }

    void previewIsTheRenderersSqueezeOfTheAppliedPicture()
    {
        QFETCH(QSize, size);
        QFETCH(int, width);
        QFETCH(int, top);
        QFETCH(int, rows);
        // The seed depends on the data row, so each row gets different but repeatable pixels.
        QRandomGenerator rng(uint(size.width() * 7 + width + top));
        PicturePtr source = Picture::create(size.width(), size.height());
        Picture& mask = source->mask();
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Light colours around the threshold, some pure white, and a
                // mask of mostly black and white with some grey.
                const int base = 200 + int(rng.bounded(56));
                auto near = [&] { return std::min(255, base + int(rng.bounded(8))); };
                source->setPixel(x, y, rng.bounded(9) == 0 ? qRgb(255, 255, 255) : qRgb(near(), near(), near() - 30));
                const int pick = int(rng.bounded(6));
                // pick 0..2 gives black (opaque), 3..4 gives white (clear), and 5 gives a random
                // grey. That makes half the mask opaque, a third clear and a sixth grey.
                const int grey = pick < 3 ? 0 : pick < 5 ? 255 : int(rng.bounded(256));
                mask.setPixel(x, y, qRgb(grey, grey, grey));
            }
        }
        const int threshold = 230;
        PicturePtr applied = source->clone();
        FringeFilter::Apply(*applied, threshold);
        // The reference scales the whole applied picture to full height; the preview rows are then
        // compared against a slice of it.
        const PicturePtr whole = AreaScaler::scale(*applied, width, size.height());

        const PicturePtr preview = FringeFilter::Preview(*source, width, threshold, top, rows);
        // Worked through: for size 90x150, top 120 and rows 100, count is min(100, 150 - 120) =
        // 30.
        const int count = rows < 0 ? size.height() : std::min(rows, size.height() - top);
        QCOMPARE(preview->size(), QSize(width, count));
        // Whether the result carries alpha must agree too, not just the pixel words.
        QCOMPARE(preview->hasAlpha(), whole->hasAlpha());
        for (int y = 0; y < count; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(preview->constScanLine(y)[x], whole->constScanLine(top + y)[x]);
    }

    // Apply works band by band; the plain way is one whole copy: the mask
    // applied over white, defringed, its pure white made transparent.
    void applyMatchesTheWholeCopyVersion_data()
    {
        // The sizes make the band work cover a single band, a short last band, and very wide rows
        // with few rows per band.
        QTest::addColumn<QSize>("size");
        QTest::newRow("one band") << QSize(40, 30);
        QTest::newRow("several bands, last one short") << QSize(3000, 251);
        QTest::newRow("wide: eight rows a band") << QSize(30000, 19);
    }

    void applyMatchesTheWholeCopyVersion()
    {
        QFETCH(QSize, size);
        QRandomGenerator rng(uint(size.width() + size.height()));
        PicturePtr fast = Picture::create(size.width(), size.height());
        Picture& mask = fast->mask();
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Red and blue range over 235..255 and green over 253..255, so threshold 245
                // splits the pixels on red and blue.
                const int v = 235 + int(rng.bounded(21));
                fast->setPixel(x, y, qRgb(v, 255 - int(rng.bounded(3)), v));
                // A quarter of the mask gets a random grey; the rest is black, which is opaque.
                const int grey = rng.bounded(4) == 0 ? int(rng.bounded(256)) : 0;
                mask.setPixel(x, y, qRgb(grey, grey, grey));
            }
        }
        PicturePtr copy = Picture::create(size.width(), size.height());
        // Drawing through the mask onto a fresh picture is the "mask applied over white" step of
        // the whole-copy reference.
        Graphics(*copy).drawPicture(*fast, 0, 0);
        plainDefringe(*copy, 245);
        QList<QRgb> plainMask;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                plainMask << ((copy->pixel(x, y) & 0xffffffu) == 0xffffffu ? Clear : Opaque);

        FringeFilter::Apply(*fast, 245);
        QCOMPARE(pixelsOf(*fast), pixelsOf(*copy));
        QCOMPARE(pixelsOf(fast->mask()), plainMask);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(FringeFilterTest)
#include "test_FringeFilter.moc"
