/*
 * Tests LayerPictureTurn::Turned, which returns a new picture turned a quarter either way or
 * flipped, with any mask moved to match. plainTarget is the reference mapping from each source
 * pixel to where it must land. The tests check each kind on a small opaque picture, then with a
 * mask, then against the plain way at sizes that cross the bands the turns work in. They also
 * check that a source stays unchanged, that round trips give back the same pixels, and that a null
 * source gives a null result.
 */
#include "TestPictures.h"
#include "layers/LayerPictureTurn.h"
#include "platform/Picture.h"

#include <QtTest>

using Kind = LayerPictureTurn::Kind;

namespace {

// Where the source pixel (x, y) of a w x h picture lands.
QPoint plainTarget(Kind kind, int x, int y, int w, int h)
{
    // Worked through for clockwise on a 7x5 source: (0, 0) goes to (5 - 1 - 0, 0) = (4, 0), the
    // top-right of the 5x7 result.
    switch (kind) {
    case Kind::RotateCW: return {h - 1 - y, x};
    case Kind::RotateCCW: return {y, w - 1 - x};
    case Kind::FlipHorz: return {w - 1 - x, y};
    case Kind::FlipVert: return {x, h - 1 - y};
    }
    // Reached only for a value outside the four kinds.
    return {};
}

} // namespace

class LayerPictureTurnTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachKindMovesEveryPixelWhereItBelongs_data()
    {
        // The kind travels through the data table as an int and is cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("turnedSize");
        // A 7x5 source comes out 5x7 after a turn and stays 7x5 after a flip.
        QTest::newRow("Rotate 90 Degrees CW") << int(Kind::RotateCW) << QSize(5, 7);
        QTest::newRow("Rotate 90 Degrees CCW") << int(Kind::RotateCCW) << QSize(5, 7);
        QTest::newRow("Flip Horz") << int(Kind::FlipHorz) << QSize(7, 5);
        QTest::newRow("Flip Vert") << int(Kind::FlipVert) << QSize(7, 5);
    }

    void eachKindMovesEveryPixelWhereItBelongs()
    {
        QFETCH(int, kind);
        QFETCH(QSize, turnedSize);
        const Kind k = static_cast<Kind>(kind);
        PicturePtr source = TestPictures::randomOpaque(7, 5, 3);
        // The clone lets the test confirm afterwards that Turned did not change its source.
        const PicturePtr before = source->clone();
        PicturePtr turned = LayerPictureTurn::Turned(source, k);
        // The result must be a new object, even for the flips.
        QVERIFY(turned != source);
        QCOMPARE(turned->size(), turnedSize);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const QPoint t = plainTarget(k, x, y, 7, 5);
                QCOMPARE(turned->pixel(t.x(), t.y()), source->pixel(x, y));
            }
        QVERIFY(TestPictures::samePixels(*source, *before));
        // No mask on the source, none on the result.
        QVERIFY(!turned->hasMask());
    }

    // This reuses the same rows; the turnedSize column is just not fetched here.
    void aMaskTurnsWithItsPicture_data() { eachKindMovesEveryPixelWhereItBelongs_data(); }

    void aMaskTurnsWithItsPicture()
    {
        QFETCH(int, kind);
        const Kind k = static_cast<Kind>(kind);
        // White where transparent, as the layer's mask rule makes it.
        PicturePtr source = TestPictures::randomOpaque(7, 5, 9);
        Picture& mask = source->mask();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // The pattern clears a scattered set of pixels, for example (0, 0), and (1, 1)
                // because 3 + 5 = 8.
                const bool clear = (x * 3 + y * 5) % 4 == 0;
                mask.setPixel(x, y, clear ? 0xffffffffu : 0xff000000u);
                // Clear pixels are painted white so the source keeps the layer's rule that
                // transparent means white.
                if (clear)
                    source->setPixel(x, y, 0xffffffffu);
            }
        PicturePtr turned = LayerPictureTurn::Turned(source, k);
        QVERIFY(turned->hasMask());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const QPoint t = plainTarget(k, x, y, 7, 5);
                QCOMPARE(turned->mask().pixel(t.x(), t.y()), mask.pixel(x, y));
                QCOMPARE(turned->pixel(t.x(), t.y()), source->pixel(x, y));
            }
    }

    // Every kind against the plain way, pixel by pixel: a turn shows the
    // source as it draws over white (three clockwise turns for
    // counter-clockwise), a flip its stored colours made opaque; the mask
    // moves as stored. Sizes cross the bands that the turns work in.
    void eachKindMatchesThePlainWay_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<bool>("masked");
        // Five sizes for each of the four kinds give 20 rows.
        const QList<QPair<const char*, Kind>> kinds = {{"CW", Kind::RotateCW}, {"CCW", Kind::RotateCCW},
                                                       {"Flip Horz", Kind::FlipHorz}, {"Flip Vert", Kind::FlipVert}};
        for (const auto& [name, k] : kinds) {
            QTest::addRow("%s, 1x1 masked", name) << int(k) << QSize(1, 1) << false << true;
            QTest::addRow("%s, 70x150 masked", name) << int(k) << QSize(70, 150) << false << true;
            QTest::addRow("%s, 150x70 alpha", name) << int(k) << QSize(150, 70) << true << false;
            QTest::addRow("%s, 97x129 alpha and mask", name) << int(k) << QSize(97, 129) << true << true;
            QTest::addRow("%s, 9000x20 masked", name) << int(k) << QSize(9000, 20) << false << true;
        }
    }

    void eachKindMatchesThePlainWay()
    {
        QFETCH(int, kind);
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        QFETCH(bool, masked);
        const Kind k = static_cast<Kind>(kind);
        const int w = size.width(), h = size.height();
        // randomPicture is seeded by size and told whether to add alpha, a mask, or both.
        PicturePtr source = TestPictures::randomPicture(w, h, uint(w * 3 + h), alpha, masked);
        // Following the comment above, this converted copy stands for the source as it draws over
        // white, which is what the turns must show.
        const PicturePtr drawn = source->copy32();

        PicturePtr turned = LayerPictureTurn::Turned(source, k);
        const bool turn = k == Kind::RotateCW || k == Kind::RotateCCW;
        QCOMPARE(turned->size(), turn ? size.transposed() : size);
        QCOMPARE(turned->hasMask(), masked);
        // Whatever the source had, the result carries no alpha.
        QVERIFY(!turned->hasAlpha());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QPoint t = plainTarget(k, x, y, w, h);
                // Turns expect the drawn colour; flips expect the stored colour with alpha forced
                // to full.
                const QRgb expected = turn ? drawn->pixel(x, y) : (source->pixel(x, y) | 0xff000000u);
                // Raw words are compared with QFAIL instead of QCOMPARE, so a failure names the
                // source pixel that went wrong.
                if (turned->constScanLine(t.y())[t.x()] != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
                if (masked && turned->mask().constScanLine(t.y())[t.x()] != source->mask().constScanLine(y)[x])
                    QFAIL(qPrintable(QStringLiteral("mask pixel (%1, %2)").arg(x).arg(y)));
            }
        }
    }

    void flippingTwiceAndTurningFourTimesGiveTheSamePixels()
    {
        PicturePtr source = TestPictures::randomOpaque(30, 10, 11);
        // Flipping the same way twice must give back the source pixels exactly.
        QVERIFY(TestPictures::samePixels(*LayerPictureTurn::Turned(LayerPictureTurn::Turned(source, Kind::FlipHorz), Kind::FlipHorz), *source));
        QVERIFY(TestPictures::samePixels(*LayerPictureTurn::Turned(LayerPictureTurn::Turned(source, Kind::FlipVert), Kind::FlipVert), *source));
        PicturePtr p = source;
        for (int i = 0; i < 4; ++i)
            p = LayerPictureTurn::Turned(p, Kind::RotateCW);
        // Four clockwise turns are a full circle, so the pixels must match the source.
        QVERIFY(TestPictures::samePixels(*p, *source));
        QVERIFY(TestPictures::samePixels(*LayerPictureTurn::Turned(LayerPictureTurn::Turned(source, Kind::RotateCW), Kind::RotateCCW), *source));
        // A null source gives a null result, not a crash.
        QVERIFY(!LayerPictureTurn::Turned(nullptr, Kind::RotateCW));
    }
};

QTEST_MAIN(LayerPictureTurnTest)
#include "test_LayerPictureTurn.moc"
