// The side panel's previews as the floating-objects renderer makes them,
// without a window: worked pixels, the black frame, and transparency where
// the canvas's own background is meant to show.

#include "TestPictures.h"

#include "floating/FloatingRenderer.h"

#include <QtTest>

namespace {

const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(200, 0, 0);
const QRgb Clear = qRgba(0, 0, 0, 0);

bool framed(const Picture& p)
{
    const int w = p.width();
    const int h = p.height();
    for (int x = 0; x < w; ++x)
        if (p.pixel(x, 0) != Black || p.pixel(x, h - 1) != Black)
            return false;
    for (int y = 0; y < h; ++y)
        if (p.pixel(0, y) != Black || p.pixel(w - 1, y) != Black)
            return false;
    return true;
}

FloatingRenderer::Scene sceneOf(int mode, PicturePtr texture = nullptr)
{
    FloatingRenderer::Scene scene;
    scene.mode = mode;
    scene.backgroundTexture = std::move(texture);
    scene.solidColor = qRgb(10, 20, 30);
    scene.gradientTop = qRgb(255, 255, 255);
    scene.gradientBottom = qRgb(0, 0, 0);
    return scene;
}

} // namespace

class FloatingPreviewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backgroundPreview_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("texture");  // of one colour, Red; empty: none
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRgb>("expected");  // Clear: the canvas shows through
        const int Solid = FloatingRenderer::SolidColor;
        const int Gradient = FloatingRenderer::GradientColor;
        const int Square = FloatingRenderer::TileSquare;
        QTest::newRow("solid") << Solid << QSize() << QPoint(64, 64) << qRgb(10, 20, 30);
        // Gradient rows: a part in 128 of white fewer each row, cut.
        QTest::newRow("gradient row 1") << Gradient << QSize() << QPoint(5, 1) << qRgb(253, 253, 253);
        QTest::newRow("gradient row 64") << Gradient << QSize() << QPoint(5, 64) << qRgb(127, 127, 127);
        QTest::newRow("gradient row 126") << Gradient << QSize() << QPoint(5, 126) << qRgb(3, 3, 3);
        // A texture of a colour mode is not shown.
        QTest::newRow("solid with a texture") << Solid << QSize(80, 80) << QPoint(64, 64) << qRgb(10, 20, 30);
        // An 80 x 80 tile stands centred, from 24, 24 to 103, 103.
        QTest::newRow("tile's first pixel") << Square << QSize(80, 80) << QPoint(24, 24) << Red;
        QTest::newRow("tile's last pixel") << Square << QSize(80, 80) << QPoint(103, 103) << Red;
        QTest::newRow("left of the tile") << Square << QSize(80, 80) << QPoint(23, 60) << Clear;
        QTest::newRow("below the tile") << Square << QSize(80, 80) << QPoint(60, 104) << Clear;
        QTest::newRow("no texture") << Square << QSize() << QPoint(64, 64) << Clear;
        // Higher than the preview: squeezed over all of it.
        QTest::newRow("tall texture fills") << int(FloatingRenderer::TileHeight) << QSize(80, 300) << QPoint(1, 126)
                                           << Red;
        QTest::newRow("wide texture fills") << int(FloatingRenderer::FullPicture) << QSize(1200, 100) << QPoint(1, 1)
                                           << Red;
    }

    void backgroundPreview()
    {
        QFETCH(int, mode);
        QFETCH(QSize, texture);
        QFETCH(QPoint, at);
        QFETCH(QRgb, expected);
        PicturePtr tile;
        if (!texture.isEmpty()) {
            tile = Picture::create(texture.width(), texture.height());
            tile->fill(Red);
        }
        const PicturePtr preview = FloatingRenderer::backgroundPreview(sceneOf(mode, tile), QSize(128, 128));
        QCOMPARE(preview->size(), QSize(128, 128));
        QVERIFY(framed(*preview));
        QCOMPARE(preview->pixel(at.x(), at.y()), expected);
    }

    void picturePreview()
    {
        // Without a picture: white in its frame.
        PicturePtr empty = FloatingRenderer::picturePreview(nullptr, QSize(80, 80));
        QVERIFY(framed(*empty));
        QCOMPARE(empty->pixel(40, 40), qRgb(255, 255, 255));

        // A picture of the preview's size lands pixel for pixel, through its
        // mask: white mask pixels let the canvas show, grey ones partly.
        PicturePtr picture = TestPictures::patternPicture(80, 80);
        Picture& mask = picture->mask();
        mask.setPixel(10, 10, qRgb(255, 255, 255));
        mask.setPixel(11, 10, qRgb(128, 128, 128));
        const PicturePtr preview = FloatingRenderer::picturePreview(picture.get(), QSize(80, 80));
        QVERIFY(framed(*preview));
        QCOMPARE(preview->pixel(9, 10), picture->pixel(9, 10));
        QCOMPARE(preview->pixel(10, 10), Clear);
        QCOMPARE(qAlpha(preview->pixel(11, 10)), 127);

        // Any other size is stretched over the whole preview.
        PicturePtr wide = Picture::create(300, 50);
        wide->fill(qRgb(0, 0, 255));
        const PicturePtr stretched = FloatingRenderer::picturePreview(wide.get(), QSize(80, 80));
        QCOMPARE(stretched->pixel(2, 2), qRgb(0, 0, 255));
        QCOMPARE(stretched->pixel(77, 77), qRgb(0, 0, 255));
    }
};

QTEST_MAIN(FloatingPreviewsTest)
#include "test_FloatingPreviews.moc"
