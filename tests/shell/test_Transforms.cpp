/*
 * Checks the picture transforms in Module1 (quarter turn, the two flips, making white transparent,
 * and building a mask) by comparing pixels of small generated pictures. Rotation is compared
 * against the source as drawn over white through copy32, because the turned picture keeps neither
 * mask nor alpha, while the flips copy stored colours as they are. CreateMask acts only through
 * the shared Module1::useThisLayer, so each test that sets that global resets it before returning,
 * leaving the next test with no layer under edit.
 */
#include "TestPictures.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Transforms.h"
#include "shell/cLayer.h"

#include <QtTest>

class TransformsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rotateMapsEveryPixel_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        // alpha and masked choose whether randomPicture adds an alpha channel and a mask.
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<bool>("masked");
        QTest::newRow("1x1") << 1 << 1 << false << false;
        QTest::newRow("3x5") << 3 << 5 << false << false;
        // Odd and non-square sizes expose index mistakes that a square picture would hide.
        QTest::newRow("9x17") << 9 << 17 << false << false;
        QTest::newRow("64x64") << 64 << 64 << false << false;
        QTest::newRow("130x67") << 130 << 67 << false << false;
        QTest::newRow("67x130 masked") << 67 << 130 << false << true;
        QTest::newRow("130x67 alpha") << 130 << 67 << true << false;
        QTest::newRow("33x200 alpha and mask") << 33 << 200 << true << true;
    }
    void rotateMapsEveryPixel()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, alpha);
        QFETCH(bool, masked);
        // Seed depends on size: 3x5 gives 7 + 93 + 5 = 105, so rows differ but each run repeats.
        PicturePtr source = TestPictures::randomPicture(w, h, 7u + w * 31u + h, alpha, masked);
        PicturePtr result = Module1::Rotate90CW(source);
        // A quarter turn swaps the sides: 3x5 becomes 5x3.
        QCOMPARE(result->width(), h);
        QCOMPARE(result->height(), w);
        // The turned picture is flattened: no mask and no alpha survive.
        QVERIFY(!result->hasMask());
        QVERIFY(!result->hasAlpha());
        // The plain mapping of the source as it draws over white: source
        // (x, y) lands at (H - 1 - y, x).
        const PicturePtr drawn = source->copy32();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                QCOMPARE(result->pixel(h - 1 - y, x), drawn->pixel(x, y));
    }

    // Four quarter turns, and each flip done twice, must each return the source's pixels exactly.
    void fourTurnsAndTwoFlipsGiveTheSource()
    {
        PicturePtr source = TestPictures::randomOpaque(37, 23, 99);
        PicturePtr turned = source;
        for (int i = 0; i < 4; ++i)
            turned = Module1::Rotate90CW(turned);
        QVERIFY(TestPictures::samePixels(*turned, *source));
        QVERIFY(TestPictures::samePixels(*Module1::FlipHorz(Module1::FlipHorz(source)), *source));
        QVERIFY(TestPictures::samePixels(*Module1::FlipVert(Module1::FlipVert(source)), *source));
    }

    void flipsMirror()
    {
        PicturePtr source = TestPictures::randomOpaque(5, 3, 3);
        PicturePtr h = Module1::FlipHorz(source);
        PicturePtr v = Module1::FlipVert(source);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // With width 5, x = 0 maps to 4 and x = 4 to 0; with height 3, y = 0 maps to 2.
                QCOMPARE(h->pixel(4 - x, y), source->pixel(x, y));
                QCOMPARE(v->pixel(x, 2 - y), source->pixel(x, y));
            }
        // The source stays as it was.
        QVERIFY(TestPictures::samePixels(*Module1::FlipHorz(h), *source));
    }

    void rotateDrawsMaskedPartsWhiteButFlipsCopyStoredColours()
    {
        // Two pixels: the first opaque, the second marked transparent by a white mask pixel.
        PicturePtr source = Picture::create(2, 1);
        source->setPixel(0, 0, qRgb(10, 20, 30));
        source->setPixel(1, 0, qRgb(40, 50, 60));
        source->mask().setPixel(1, 0, qRgb(255, 255, 255)); // transparent
        PicturePtr turned = Module1::Rotate90CW(source);
        // The 2 x 1 turns into 1 x 2: source (0, 0) lands at (0, 0) and source (1, 0) at (0, 1),
        // drawn white because masked.
        QCOMPARE(turned->pixel(0, 0), qRgb(10, 20, 30));
        QCOMPARE(turned->pixel(0, 1), qRgb(255, 255, 255));
        PicturePtr flipped = Module1::FlipHorz(source);
        // The flip moves the masked pixel's stored colour to (0, 0) unchanged and keeps no mask.
        QCOMPARE(flipped->pixel(0, 0), qRgb(40, 50, 60));
        QVERIFY(!flipped->hasMask());
    }

    void transparentClearsOnlyPureWhite()
    {
        // Pixel 0 keeps what Picture::create gives it, which this test expects to be pure white,
        // as its alpha 0 below shows.
        PicturePtr source = Picture::create(3, 1);
        // One step off white must stay opaque.
        source->setPixel(1, 0, qRgb(254, 255, 255));
        source->setPixel(2, 0, qRgb(0, 0, 0));
        PicturePtr t = Module1::Transparent(source);
        QVERIFY(t->hasAlpha());
        QCOMPARE(qAlpha(t->pixel(0, 0)), 0);
        QCOMPARE(t->pixel(1, 0), qRgb(254, 255, 255));
        QCOMPARE(t->pixel(2, 0), qRgb(0, 0, 0));

        // Drawn over red, white shows the red through.
        PicturePtr over = Picture::create(3, 1);
        over->fill(qRgb(255, 0, 0));
        // Drawing blends by alpha, so the cleared pixel shows the red beneath.
        over->graphics().drawPicture(*t, 0, 0);
        QCOMPARE(over->pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(over->pixel(1, 0), qRgb(254, 255, 255));
    }

    void createMaskFollowsTheLayerUnderEdit()
    {
        PicturePtr picture = Picture::create(2, 1);
        // Pixel 0 stays as created; pixel 1 is yellow.
        picture->setPixel(1, 0, qRgb(255, 255, 0));

        // No layer, or a layer without a picture: nothing changes.
        Module1::useThisLayer.reset();
        Module1::CreateMask(true, picture);
        QVERIFY(!picture->hasMask());
        Module1::useThisLayer = std::make_shared<cLayer>();
        Module1::CreateMask(true, picture);
        QVERIFY(!picture->hasMask());

        Module1::useThisLayer->Image = picture;
        // With true, pixel 0 is masked out (white) and the yellow pixel is kept (black); with
        // false, pixel 0 turns black.
        Module1::CreateMask(true, picture);
        QCOMPARE(picture->mask().pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(picture->mask().pixel(1, 0), qRgb(0, 0, 0));
        Module1::CreateMask(false, picture);
        QCOMPARE(picture->mask().pixel(0, 0), qRgb(0, 0, 0));
        // Leaves no layer under edit for the tests that follow.
        Module1::useThisLayer.reset();
    }

    void noPictureGivesNoPicture()
    {
        QVERIFY(!Module1::Rotate90CW(nullptr));
        QVERIFY(!Module1::FlipHorz(nullptr));
        QVERIFY(!Module1::FlipVert(nullptr));
        QVERIFY(!Module1::Transparent(nullptr));
        Module1::useThisLayer = std::make_shared<cLayer>();
        Module1::useThisLayer->Image = Picture::create(1, 1);
        // A null picture with a layer set must just return; the test passes by not crashing.
        Module1::CreateMask(true, nullptr);
        Module1::useThisLayer.reset();
    }
};

QTEST_MAIN(TransformsTest)
#include "test_Transforms.moc"
