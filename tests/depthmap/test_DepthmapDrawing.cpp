/*
 * Checks DepthmapDrawing against pixel-exact expectations. Each shape is drawn white on a black
 * 640 x 480 map and compared pixel by pixel with its expected region, and captions are checked
 * against the font metrics of the same drawing surface. Render is checked by layering order and by
 * matching a plain reference redraw over seeded random scenes. HandBack's ambient margins and
 * LoadBackground's stretching over black are checked too. The helpers build objects, black maps
 * and pixel counts that every test shares.
 */
#include "TestPictures.h"
#include "depthmap/DepthmapDrawing.h"
#include "depthmap/cDMObject.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"

#include <QFontMetrics>
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <functional>

namespace {

// Opaque black as an ARGB value; opaque white is 0xffffffff.
constexpr QRgb Black = 0xff000000u;

// The grey goes into all three channels of ToolColor. The tool is a raw code, so tests can pass
// codes outside the known tools.
cDMObject object(std::int64_t tool, std::int64_t size, std::int64_t x, std::int64_t y, int grey = 255,
                 const QString& caption = QString())
{
    cDMObject o;
    o.ToolType = tool;
    o.ToolSize = size;
    o.X = x;
    o.Y = y;
    o.ToolColor = QColor(grey, grey, grey);
    o.Caption = caption;
    return o;
}

PicturePtr blackMap(int w = 640, int h = 480)
{
    return TestPictures::solidPicture(w, h, Black);
}

// One object drawn in white on black through a drawing surface.
PicturePtr drawOne(const cDMObject& o, int w = 640, int h = 480)
{
    // The fore colour is set to white before drawing, so the expected shape is exactly 0xffffffff
    // on Black.
    PicturePtr p = blackMap(w, h);
    Graphics g(*p);
    g.setForeColor(Qt::white);
    DepthmapDrawing::DrawObject(g, o);
    return p;
}

// Every pixel must be white exactly where `inside` says so.
void compareShape(const Picture& p, const std::function<bool(int, int)>& inside)
{
    // At the first wrong pixel, QFAIL returns from this helper, reporting the coordinates and both
    // values in hex.
    for (int y = 0; y < p.height(); ++y) {
        const QRgb* line = p.constScanLine(y);
        for (int x = 0; x < p.width(); ++x) {
            const QRgb want = inside(x, y) ? 0xffffffffu : Black;
            if (line[x] != want)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x).arg(y).arg(line[x], 8, 16).arg(want, 8, 16)));
        }
    }
}

// Counts pixels of any other colour. For example, a 640 x 480 map with three black pixels gives
// 307197 when the colour is Black.
int countNot(const Picture& p, QRgb colour)
{
    return p.width() * p.height() - TestPictures::countOf(p, colour);
}

// The obviously-correct redraw: fill, then every object through one surface.
void renderPlain(Picture& target, const DepthmapDrawing::Scene& scene)
{
    // The reference order is the background picture or the ambient fill, then each object in order
    // with its own ToolColor, then the cursor in cursorColor. Each later draw covers the earlier
    // ones.
    Graphics g(target);
    if (scene.background) {
        g.drawPicture(*scene.background, 0, 0);
    } else {
        g.setForeColor(scene.ambient);
        g.fillRect(0, 0, target.width(), target.height());
    }
    if (scene.objects) {
        for (const cDMObject& o : *scene.objects) {
            g.setForeColor(o.ToolColor);
            DepthmapDrawing::DrawObject(g, o);
        }
    }
    if (scene.cursor) {
        g.setForeColor(scene.cursorColor);
        DepthmapDrawing::DrawObject(g, *scene.cursor);
    }
}

} // namespace

class DepthmapDrawingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows cover clipping on each side, a square larger than the map, one wholly outside and
    // size 0, which must draw nothing.
    void squareCoversExactlyItsPixels_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("size");
        QTest::newRow("inside") << 100 << 100 << 100;
        QTest::newRow("one pixel") << 5 << 7 << 1;
        QTest::newRow("cut at the top left") << -30 << -20 << 50;
        QTest::newRow("cut at the bottom right") << 600 << 450 << 100;
        QTest::newRow("larger than the map") << -10 << -10 << 700;
        QTest::newRow("wholly outside") << 640 << 0 << 100;
        QTest::newRow("size zero") << 10 << 10 << 0;
    }
    void squareCoversExactlyItsPixels()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, size);
        PicturePtr p = drawOne(object(cDMObject::Square, size, x, y));
        // The square covers a half-open range. For example, (100, 100) with size 100 fills columns
        // and rows 100..199.
        compareShape(*p, [&](int px, int py) { return px >= x && px < x + size && py >= y && py < y + size; });
    }

    void triangleCoversExactlyItsRows_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("size");
        QTest::newRow("size 100 at (100, 100)") << 100 << 100 << 100;
        QTest::newRow("size 50") << 300 << 20 << 50;
        QTest::newRow("size 0 is its apex") << 9 << 9 << 0;
        QTest::newRow("cut at the left") << 3 << 10 << 60;
        QTest::newRow("apex above the map") << 320 << -40 << 100;
        QTest::newRow("base below the map") << 320 << 430 << 200;
        QTest::newRow("apex right of the map") << 700 << 100 << 120;
    }
    void triangleCoversExactlyItsRows()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, size);
        PicturePtr p = drawOne(object(cDMObject::Triangle, size, x, y));
        // Row d below the apex spans columns x - d to x + d, for d from 0 to size. Size 0 is
        // therefore the apex pixel alone.
        compareShape(*p, [&](int px, int py) {
            const int d = py - y;
            return d >= 0 && d <= size && std::abs(px - x) <= d;
        });
    }

    void triangleRunsFromOneApexPixelToABaseOfTwiceItsSizePlusOne()
    {
        // Size 100 at (100, 100): a single apex pixel and a base of 201.
        PicturePtr p = drawOne(object(cDMObject::Triangle, 100, 100, 100));
        QCOMPARE(p->pixel(100, 100), 0xffffffffu);
        QCOMPARE(p->pixel(99, 100), Black);
        QCOMPARE(p->pixel(101, 100), Black);
        QCOMPARE(p->pixel(0, 200), 0xffffffffu);
        QCOMPARE(p->pixel(200, 200), 0xffffffffu);
        QCOMPARE(p->pixel(201, 200), Black);
        QCOMPARE(p->pixel(100, 201), Black);
        // Rows 0..50 have widths 1, 3, ... 101, and the sum of the first 51 odd numbers is 51 * 51
        // = 2601.
        QCOMPARE(countNot(*drawOne(object(cDMObject::Triangle, 50, 300, 100)), Black), 51 * 51);
    }

    void circleFillsItsBoxWithinAPixel_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("size");
        QTest::newRow("size 100 at (100, 100)") << 100 << 100 << 100;
        QTest::newRow("odd size sits at half pixels") << 10 << 10 << 51;
        QTest::newRow("odd size inside") << 320 << 240 << 101;
        QTest::newRow("cut at the bottom right") << 630 << 470 << 80;
        QTest::newRow("largest") << 320 << 240 << 480;
    }
    void circleFillsItsBoxWithinAPixel()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, size);
        PicturePtr p = drawOne(object(cDMObject::Circle, size, x, y));
        // Distances are taken from pixel centres. A band one pixel wide on each side of r may hold
        // either colour, but any grey fails. For example, with size 100 at (100, 100), r = 50:
        // pixel (151, 100) has its centre 51.5 away, beyond 51, so it must be black.
        const double r = size / 2.0;
        for (int py = 0; py < p->height(); ++py) {
            for (int px = 0; px < p->width(); ++px) {
                const double dist = std::hypot(px + 0.5 - x, py + 0.5 - y);
                const QRgb got = p->pixel(px, py);
                if (dist < r - 1.0 && got != 0xffffffffu)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) inside but not filled").arg(px).arg(py)));
                if (dist > r + 1.0 && got != Black)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) outside but filled").arg(px).arg(py)));
                if (got != Black && got != 0xffffffffu)
                    QFAIL("circle edges are not smoothed");
            }
        }
    }

    // The caption is drawn in bold at the object's size with its baseline on
    // row Y and its pen starting at column X: its ink lies where the metrics
    // of the font in use put it, whichever font the machine gives.
    void textStandsOnItsBaseline()
    {
        PicturePtr p = drawOne(object(cDMObject::Text, 60, 100, 300, 255, QStringLiteral("HILL")));
        int top = p->height(), bottom = -1, left = p->width(), solid = 0;
        for (int y = 0; y < p->height(); ++y) {
            for (int x = 0; x < p->width(); ++x) {
                // Every non-black pixel must be a grey. Those under 128 are edge fringe and are
                // left out of the ink box. solid counts the pure-white stroke pixels.
                const QRgb c = p->pixel(x, y);
                if (c == Black)
                    continue;
                // Qt may smooth the glyphs' edges, but only towards the background.
                QVERIFY(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
                solid += c == 0xffffffffu;
                if (qRed(c) < 128)
                    continue;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
            }
        }
        QVERIFY2(bottom >= 0, "the text drew nothing");
        QVERIFY(solid > 500);  // the strokes themselves are the object's grey

        // The font a drawing surface uses for a 60-pixel bold caption; its
        // ink box is measured from the pen's place on the baseline.
        PicturePtr scratch = Picture::create(1, 1);
        // A drawing surface on a 1 x 1 scratch picture gives the font a caption would use. Its
        // tight box is relative to the pen on the baseline, so it is moved to (100, 300).
        Graphics g(*scratch);
        g.setTextSize(60);
        g.setBold(true);
        const QRect ink = QFontMetrics(g.font()).tightBoundingRect(QStringLiteral("HILL")).translated(100, 300);
        // Capitals stand on the baseline and rise by the font's cap height.
        QVERIFY(ink.bottom() <= 300 && ink.height() > 25);
        const QString seen = QStringLiteral("ink from (%1, %2) to row %3, metrics from (%4, %5) to row %6")
                                 .arg(left).arg(top).arg(bottom)
                                 .arg(ink.left()).arg(ink.top()).arg(ink.bottom());
        // Hinting and the smoothing of the edges move an edge by a pixel.
        QVERIFY2(qAbs(bottom - ink.bottom()) <= 1, qPrintable(seen));
        QVERIFY2(qAbs(top - ink.top()) <= 1, qPrintable(seen));
        QVERIFY2(qAbs(left - ink.left()) <= 1, qPrintable(seen));

        // Bold and larger text covers more.
        const int small = countNot(*drawOne(object(cDMObject::Text, 50, 100, 300, 255, QStringLiteral("HILL"))), Black);
        QVERIFY(small < countNot(*p, Black));
    }

    // The codes 0, 5 and -1 draw nothing. The random scenes below draw tools from 0..5, so codes 0
    // and 5 also appear there.
    void otherToolsDrawNothing_data()
    {
        QTest::addColumn<qint64>("tool");
        QTest::newRow("pointer") << qint64(0);
        QTest::newRow("five") << qint64(5);
        QTest::newRow("negative") << qint64(-1);
    }
    void otherToolsDrawNothing()
    {
        QFETCH(qint64, tool);
        QCOMPARE(countNot(*drawOne(object(tool, 100, 100, 100, 255, QStringLiteral("x"))), Black), 0);
    }

    void renderLaysBackgroundObjectsAndPreview()
    {
        PicturePtr map = blackMap();
        // The grey-50 square fills 100..199 and the grey-200 one fills 150..249; the cursor fills
        // 180..229. Pixel 160 lies in both squares, and pixel 190 lies in all three shapes.
        std::vector<cDMObject> objects = {object(cDMObject::Square, 100, 100, 100, 50),
                                          object(cDMObject::Square, 100, 150, 150, 200)};
        cDMObject cursor = object(cDMObject::Square, 50, 180, 180, 10);
        DepthmapDrawing::Scene scene;
        scene.ambient = QColor(30, 30, 30);
        scene.objects = &objects;
        scene.cursor = &cursor;
        scene.cursorColor = QColor(99, 99, 99);
        DepthmapDrawing::Render(*map, scene);
        QCOMPARE(map->pixel(0, 0), qRgb(30, 30, 30));
        QCOMPARE(map->pixel(120, 120), qRgb(50, 50, 50));   // first object
        QCOMPARE(map->pixel(160, 160), qRgb(200, 200, 200)); // the later one covers it
        QCOMPARE(map->pixel(190, 190), qRgb(99, 99, 99));   // preview in its own swatch grey, on top

        // Without a cursor object only the background and the objects remain.
        scene.cursor = nullptr;
        DepthmapDrawing::Render(*map, scene);
        QCOMPARE(map->pixel(190, 190), qRgb(200, 200, 200));

        // A background picture replaces the ambient grey.
        PicturePtr background = Picture::create(640, 480);
        background->fill(qRgb(7, 8, 9));
        // scene.background points at the picture without owning it. With objects null, only the
        // background remains.
        scene.background = background.get();
        scene.objects = nullptr;
        DepthmapDrawing::Render(*map, scene);
        QCOMPARE(countNot(*map, qRgb(7, 8, 9)), 0);
    }

    void fastRenderMatchesThePlainOne_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("withBackground");
        // Six seeded scenes, with the gradient background on even seeds and the ambient grey on
        // odd ones.
        for (int seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << (seed % 2 == 0);
    }
    void fastRenderMatchesThePlainOne()
    {
        QFETCH(int, seed);
        QFETCH(bool, withBackground);
        QRandomGenerator rng(static_cast<quint32>(seed));
        std::vector<cDMObject> objects;
        const QStringList words = {QStringLiteral("Hi"), QStringLiteral("Depth"), QStringLiteral("a b  c")};
        // Positions run from -200 to 839 and -200 to 679, so many objects are clipped. Sizes run
        // up to 480, greys up to 255, and a caption with a double space is included.
        for (int i = 0; i < 120; ++i) {
            objects.push_back(object(rng.bounded(0, 6), rng.bounded(0, 481), rng.bounded(-200, 840),
                                     rng.bounded(-200, 680), rng.bounded(0, 256), words[rng.bounded(0, 3)]));
        }
        PicturePtr background = Picture::create(640, 480);
        // A gradient makes any shifted or wrongly copied pixel differ from its neighbours.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                background->scanLine(y)[x] = qRgb(x % 256, y % 256, (x + y) % 256);
        cDMObject cursor = object(cDMObject::Triangle, 200, 320, 100, 0);

        DepthmapDrawing::Scene scene;
        scene.background = withBackground ? background.get() : nullptr;
        scene.ambient = QColor(77, 77, 77);
        scene.objects = &objects;
        scene.cursor = &cursor;
        scene.cursorColor = QColor(180, 180, 180);

        PicturePtr fast = Picture::create(640, 480);
        PicturePtr plain = Picture::create(640, 480);
        DepthmapDrawing::Render(*fast, scene);
        renderPlain(*plain, scene);
        QString where;
        // Render must match the reference pixel for pixel; samePixels writes where the first
        // difference lies.
        QVERIFY2(TestPictures::samePixels(*fast, *plain, &where), qPrintable(where));
    }

    void handBackHasAmbientMargins()
    {
        PicturePtr drawing = Picture::create(640, 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                drawing->scanLine(y)[x] = qRgb(255, x % 256, y % 256);
        PicturePtr out = DepthmapDrawing::HandBack(*drawing, QColor(40, 40, 40));
        QCOMPARE(out->size(), QSize(784, 480));
        QVERIFY(!out->hasAlpha());
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 784; ++x) {
                // The output is 640 + 2 * 72 = 784 wide. Columns 0..71 and 712..783 are ambient,
                // and output column x shows drawing column x - 72, so x = 72 shows column 0.
                const QRgb want = (x < 72 || x >= 712) ? qRgb(40, 40, 40) : drawing->pixel(x - 72, y);
                if (out->pixel(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            }
        }
        // The drawing itself is left as it was.
        QCOMPARE(drawing->pixel(0, 0), qRgb(255, 0, 0));
    }

    void loadedBackgroundIsStretchedOverBlack()
    {
        // Left half 200, right half 100, at a quarter of the size.
        PicturePtr small = Picture::create(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                small->scanLine(y)[x] = x < 160 ? qRgb(200, 200, 200) : qRgb(100, 100, 100);
        PicturePtr background = Picture::create(640, 480);  // white: a previous map
        DepthmapDrawing::LoadBackground(*background, *small);
        // The 320 x 240 picture is doubled. Source columns below 160 land below 320, so the checks
        // at 300 and 340 stay clear of the seam.
        QCOMPARE(background->pixel(0, 0), qRgb(200, 200, 200));
        QCOMPARE(background->pixel(300, 479), qRgb(200, 200, 200));
        QCOMPARE(background->pixel(340, 0), qRgb(100, 100, 100));
        QCOMPARE(background->pixel(639, 479), qRgb(100, 100, 100));

        // What is transparent shows black, not the map that was there.
        PicturePtr holed = Picture::createWithAlpha(640, 480);
        holed->fill(qRgba(0, 0, 0, 0));
        {
            Graphics g(*holed);
            g.setForeColor(QColor(255, 255, 255));
            g.fillRect(0, 0, 100, 100);
        }
        DepthmapDrawing::LoadBackground(*background, *holed);
        QCOMPARE(background->pixel(50, 50), qRgb(255, 255, 255));
        QCOMPARE(background->pixel(400, 400), qRgb(0, 0, 0));
        QVERIFY(!background->hasAlpha());
    }
};

QTEST_MAIN(DepthmapDrawingTest)
#include "test_DepthmapDrawing.moc"
