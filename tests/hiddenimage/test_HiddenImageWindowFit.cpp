// The window's arithmetic and picture helpers, without a window: fitting the
// window to its picture view, shrinking previews, deriving the texture tile
// and composing the full-screen picture.

#include "hiddenimage/FullScreenPicture.h"
#include "hiddenimage/HiddenImageFit.h"
#include "hiddenimage/ScaledPicture.h"
#include "hiddenimage/TextureTile.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/RandomSource.h"

#include "TestPictures.h"

#include <QtTest>
#include <cmath>

namespace {

// The shrinking as plainly as it can be written.
QSize plainShrink(int w, int h, int W, int H)
{
    // Each pass cuts both sides to 95% and truncates, and the loop runs while either side is over
    // its bound. For example, 1280 x 801 in 1280 x 800 takes one pass to 1216 x 760.
    while (w > W || h > H) {
        w = static_cast<int>(std::trunc(w * 0.95));
        h = static_cast<int>(std::trunc(h * 0.95));
    }
    // A side that truncated to 0 is raised to 1, so a 20000 x 300 strip in 144 x 144 ends as 144 x
    // 1.
    return QSize(std::max(w, 1), std::max(h, 1));
}

} // namespace

// The helpers are called as plain functions, with no window. Each _data table pairs inputs with
// the exact sizes expected, and Qt Test runs every row through the slot of the same name.
class HiddenImageWindowFitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitToCanvas_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("view");

        // A room this large never limits the window, so these rows show the size the window takes
        // on its own.
        const QSize large(10000, 10000);
        // The window adds 229 to the canvas width and 188 to its height, so 640 x 480 becomes 869
        // x 668. No window is lower than 668.
        QTest::newRow("design") << QSize(640, 480) << large << QSize(869, 668) << QSize(640, 480);
        QTest::newRow("low map keeps the minimum height") << QSize(800, 300) << QSize(1440, 900)
                                                          << QSize(1029, 668) << QSize(800, 300);
        // When the room caps the window, the view is the room less those margins: 1280 - 229 =
        // 1051 and 800 - 188 = 612.
        QTest::newRow("larger than the screen") << QSize(1400, 1000) << QSize(1280, 800)
                                                << QSize(1280, 800) << QSize(1051, 612);
        QTest::newRow("screen exactly as wide stays") << QSize(1051, 300) << QSize(1280, 800)
                                                      << QSize(1280, 668) << QSize(1051, 300);
        // The room's 600 height overrides the 668 minimum. The view then takes 600 - 188 = 412
        // rows, although the canvas is only 100 tall.
        QTest::newRow("screen lower than the minimum height") << QSize(400, 100) << QSize(1280, 600)
                                                              << QSize(629, 600) << QSize(400, 412);
        // Narrow maps keep the window wide enough for its buttons to stand
        // clear of the left column.
        QTest::newRow("200 wide") << QSize(200, 200) << large << QSize(562, 668) << QSize(200, 200);
        // 333 + 229 = 562 is the width floor, so 333 and anything narrower give 562, while 334
        // gives 563.
        QTest::newRow("333 wide") << QSize(333, 200) << large << QSize(562, 668) << QSize(333, 200);
        QTest::newRow("334 wide") << QSize(334, 200) << large << QSize(563, 668) << QSize(334, 200);
        QTest::newRow("1 x 1") << QSize(1, 1) << large << QSize(HiddenImageFit::MinWidth, 668) << QSize(1, 1);
        QTest::newRow("strip") << QSize(20000, 300) << QSize(1596, 960) << QSize(1596, 668) << QSize(1367, 300);
        // 32767 is the largest side these tests use, and 1920 - 229 = 1691 is the view width left
        // beside the margins.
        QTest::newRow("widest") << QSize(32767, 40) << QSize(1920, 1040) << QSize(1920, 668) << QSize(1691, 40);
        QTest::newRow("tallest") << QSize(10, 32767) << QSize(1920, 1040) << QSize(562, 1040) << QSize(10, 852);
        // A room smaller than the margins leaves no positive view, and both view sides come out as
        // 1.
        QTest::newRow("tiny screen") << QSize(640, 480) << QSize(200, 150) << QSize(200, 150) << QSize(1, 1);
    }

    void fitToCanvas()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, room);
        QFETCH(QSize, window);
        QFETCH(QSize, view);
        const HiddenImageFit::Fit fit = HiddenImageFit::fitToCanvas(canvas, room);
        QCOMPARE(fit.window, window);
        QCOMPARE(fit.canvas, view);
        // The window never exceeds the room, with a room side below 1 counted as 1.
        QVERIFY(fit.window.width() <= std::max(room.width(), 1));
        QVERIFY(fit.window.height() <= std::max(room.height(), 1));
    }

    void shrinkToFit_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("shrunk");
        QTest::addColumn<int>("steps");

        // These two sizes are the tall tiles that the preview rows below also shrink into a 144 x
        // 144 area.
        QTest::newRow("144 x 480 tile") << QSize(144, 480) << QSize(144, 144) << QSize(37, 142) << 23;
        QTest::newRow("144 x 640 tile") << QSize(144, 640) << QSize(144, 144) << QSize(25, 137) << 29;
        QTest::newRow("1600 x 1200 on 1440 x 900") << QSize(1600, 1200) << QSize(1440, 900) << QSize(1174, 880) << 6;
        QTest::newRow("one row too many") << QSize(1280, 801) << QSize(1280, 800) << QSize(1216, 760) << 1;
        QTest::newRow("fits: unchanged") << QSize(640, 480) << QSize(1440, 900) << QSize(640, 480) << 0;
        // It takes 95 passes to bring 20000 down to 144. The height truncated to 0 long before
        // that and is reported as 1.
        QTest::newRow("strip keeps a row") << QSize(20000, 300) << QSize(144, 144) << QSize(144, 1) << 95;
        // With a bound of zero or less, the shrinking stops once the sides reach 0, which takes 33
        // passes from 50. The result is then clamped to 1 x 1.
        QTest::newRow("empty bound ends") << QSize(50, 50) << QSize(0, 0) << QSize(1, 1) << 33;
        QTest::newRow("negative bound ends") << QSize(50, 50) << QSize(-5, -5) << QSize(1, 1) << 33;
    }

    void shrinkToFit()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, bound);
        QFETCH(QSize, shrunk);
        QFETCH(int, steps);
        // The count starts at -1, so a row that expects 0 steps proves the function wrote the
        // count.
        int counted = -1;
        QCOMPARE(HiddenImageFit::shrinkToFit(picture, bound, &counted), shrunk);
        QCOMPARE(counted, steps);
    }

    void shrinkToFitMatchesThePlainLoop()
    {
        // The fixed seed gives the same 2000 cases on every run.
        RandomSource random(7);
        for (int i = 0; i < 2000; ++i) {
            const QSize picture(random.inRange(1, 40000), random.inRange(1, 40000));
            // Bounds start at 1, so plainShrink always ends. Bounds of zero or less are covered
            // only by the table rows.
            const QSize bound(random.inRange(1, 3000), random.inRange(1, 3000));
            QCOMPARE(HiddenImageFit::shrinkToFit(picture, bound),
                     plainShrink(picture.width(), picture.height(), bound.width(), bound.height()));
        }
    }

    void tileSizes_data()
    {
        QTest::addColumn<int>("sizing");
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("depthMap");
        QTest::addColumn<QSize>("tile");

        // TileSquare gives 72 x 72 whatever the size of the original.
        QTest::newRow("square") << int(TextureTile::TileSquare) << QSize(200, 100) << QSize() << QSize(72, 72);
        QTest::newRow("texture height") << int(TextureTile::UseTextureHeight) << QSize(200, 100) << QSize()
                                        << QSize(144, 100);
        QTest::newRow("depth-map height") << int(TextureTile::UseDepthmapHeight) << QSize(200, 100)
                                          << QSize(640, 480) << QSize(144, 480);
        // With UseDepthmapHeight and no map, the height falls back to 640. With a map, it is the
        // map's height. The width is 144 in both height modes.
        QTest::newRow("depth-map height, no map") << int(TextureTile::UseDepthmapHeight) << QSize(200, 100)
                                                  << QSize() << QSize(144, 640);
        QTest::newRow("1 x 1 texture") << int(TextureTile::UseTextureHeight) << QSize(1, 1) << QSize()
                                       << QSize(144, 1);
        QTest::newRow("tallest map") << int(TextureTile::UseDepthmapHeight) << QSize(5, 5) << QSize(3, 32767)
                                     << QSize(144, 32767);
    }

    void tileSizes()
    {
        QFETCH(int, sizing);
        QFETCH(QSize, original);
        QFETCH(QSize, depthMap);
        QFETCH(QSize, tile);
        PicturePtr orig = TestPictures::patternPicture(original.width(), original.height());
        // A default, invalid QSize stands for "no depth map" and is passed as null.
        PicturePtr map = depthMap.isValid() ? Picture::create(depthMap.width(), depthMap.height()) : nullptr;
        PicturePtr made = TextureTile::fromOriginal(*orig, sizing, map.get());
        QCOMPARE(made->size(), tile);
        // The tile carries neither alpha nor a mask.
        QVERIFY(!made->hasAlpha());
        QVERIFY(!made->hasMask());
        // The original is left as it was.
        QCOMPARE(orig->size(), original);
    }

    void tileScalesTheWholeOriginal()
    {
        // Four flat quarters: each lands on its own quarter of the tile.
        PicturePtr orig = Picture::create(200, 100);
        Graphics g(*orig);
        const QRgb colours[4] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)};
        for (int q = 0; q < 4; ++q) {
            g.setForeColor(QColor::fromRgb(colours[q]));
            // q % 2 picks the left or right half and q / 2 the top or bottom, giving 100 x 50
            // quarters in the order top-left, top-right, bottom-left, bottom-right.
            g.fillRect((q % 2) * 100, (q / 2) * 50, 100, 50);
        }
        PicturePtr tile = TextureTile::fromOriginal(*orig, TextureTile::UseTextureHeight, nullptr);
        QCOMPARE(tile->size(), QSize(144, 100));
        // Scaled to 144 x 100, the quarters meet at x = 72 and y = 50. The samples stay well away
        // from those seams.
        QCOMPARE(tile->pixel(10, 10), colours[0]);
        QCOMPARE(tile->pixel(133, 10), colours[1]);
        QCOMPARE(tile->pixel(10, 89), colours[2]);
        QCOMPARE(tile->pixel(133, 89), colours[3]);
    }

    void preview_data()
    {
        QTest::addColumn<QSize>("tile");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("steps");

        // The offset centres the shown picture in a 144 x 144 area, halving with truncation: (144
        // - 72) / 2 = 36, and for 37 wide, (144 - 37) / 2 = 53.
        QTest::newRow("square tile, centred") << QSize(72, 72) << QSize(72, 72) << QPoint(36, 36) << 0;
        QTest::newRow("fills the view") << QSize(144, 144) << QSize(144, 144) << QPoint(0, 0) << 0;
        QTest::newRow("lower than the view") << QSize(144, 100) << QSize(144, 100) << QPoint(0, 22) << 0;
        // A picture taller than the area gives a negative offset: (144 - 300) / 2 = -78.
        QTest::newRow("narrower and taller: overhangs") << QSize(100, 300) << QSize(100, 300) << QPoint(22, -78) << 0;
        QTest::newRow("144 x 480 shrunk") << QSize(144, 480) << QSize(37, 142) << QPoint(53, 1) << 23;
        QTest::newRow("144 x 640 shrunk") << QSize(144, 640) << QSize(25, 137) << QPoint(59, 3) << 29;
        QTest::newRow("one-row tile") << QSize(144, 1) << QSize(144, 1) << QPoint(0, 71) << 0;
        // 105 passes shrink 144 x 32767 to 1 x 140, which is centred at (144 - 1) / 2 = 71.
        QTest::newRow("tallest tile") << QSize(144, 32767) << QSize(1, 140) << QPoint(71, 2) << 105;
    }

    void preview()
    {
        QFETCH(QSize, tile);
        QFETCH(QSize, shown);
        QFETCH(QPoint, at);
        QFETCH(int, steps);
        PicturePtr picture = TestPictures::patternPicture(tile.width(), tile.height());
        const TextureTile::Preview p = TextureTile::preview(picture, QSize(144, 144));
        QVERIFY(p.picture);
        QCOMPARE(p.picture->size(), shown);
        QCOMPARE(p.at, at);
        QCOMPARE(p.shrinkSteps, steps);
        // With no shrinking, the preview hands back the very picture it was given, not a copy.
        if (steps == 0)
            QCOMPARE(p.picture.get(), picture.get());
    }

    void fullScreenPlacement_data()
    {
        QTest::addColumn<QSize>("stereogram");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QRect>("placed");

        // Placement shrinks as shrinkToFit does and then centres. 1174 x 880 in 1440 x 900 sits at
        // (1440 - 1174) / 2 = 133 and (900 - 880) / 2 = 10.
        QTest::newRow("shrunk six times") << QSize(1600, 1200) << QSize(1440, 900) << QRect(133, 10, 1174, 880);
        QTest::newRow("fits: own size") << QSize(640, 480) << QSize(1440, 900) << QRect(400, 210, 640, 480);
        QTest::newRow("one row too many") << QSize(1280, 801) << QSize(1280, 800) << QRect(32, 20, 1216, 760);
        QTest::newRow("much taller than the screen") << QSize(1000, 9000) << QSize(1440, 900)
                                                     << QRect(674, 7, 91, 886);
        // The one-row strip is centred vertically at (900 - 1) / 2 = 449.
        QTest::newRow("widest") << QSize(32767, 1) << QSize(1440, 900) << QRect(8, 449, 1424, 1);
        QTest::newRow("1 x 1") << QSize(1, 1) << QSize(1440, 900) << QRect(719, 449, 1, 1);
    }

    void fullScreenPlacement()
    {
        QFETCH(QSize, stereogram);
        QFETCH(QSize, view);
        QFETCH(QRect, placed);
        QCOMPARE(FullScreenPicture::placement(stereogram, view), placed);
    }

    void fullScreenPictureIsBlackAroundTheStereogram()
    {
        PicturePtr stereogram = TestPictures::patternPicture(64, 48);
        PicturePtr shown = FullScreenPicture::compose(*stereogram, QSize(200, 100));
        QCOMPARE(shown->size(), QSize(200, 100));
        // 64 x 48 needs no shrinking and is centred at (200 - 64) / 2 = 68 and (100 - 48) / 2 =
        // 26.
        const QRect at(68, 26, 64, 48);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                const QRgb expected = at.contains(x, y) ? stereogram->pixel(x - at.left(), y - at.top())
                                                        : qRgb(0, 0, 0);
                // QFAIL stops at the first mismatch and names that pixel, instead of reporting
                // 20000 comparisons.
                if (shown->pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
        }
        // A shrunk stereogram is flat colour where its source is.
        PicturePtr grey = Picture::create(400, 400);
        grey->fill(qRgb(120, 130, 140));
        PicturePtr small = FullScreenPicture::compose(*grey, QSize(200, 100));
        QCOMPARE(small->pixel(100, 50), qRgb(120, 130, 140));
        // To fit the 100 height, a 400 x 400 square must shrink to at most 100 wide. That leaves
        // at least 50 black columns on each side, so x = 2 is border.
        QCOMPARE(small->pixel(2, 50), qRgb(0, 0, 0));
    }

    void scaledPictureRefusesImpossibleSizes()
    {
        PicturePtr p = Picture::create(4, 4);
        QVERIFY_THROWS_EXCEPTION(FrameworkException, ScaledPicture::make(*p, 0, 10));
        // A zero width and a 32768 height, one past the largest size used elsewhere here, both
        // throw FrameworkException.
        QVERIFY_THROWS_EXCEPTION(FrameworkException, ScaledPicture::make(*p, 10, 32768));
        PicturePtr same = ScaledPicture::make(*p, 4, 4);
        // Even an unchanged size yields a new picture object.
        QVERIFY(same.get() != p.get());
    }
};

// QTEST_MAIN supplies main. The moc include below is needed because this Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(HiddenImageWindowFitTest)
#include "test_HiddenImageWindowFit.moc"
