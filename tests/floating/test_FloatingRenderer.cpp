/*
 * Checks the floating-objects renderer and its helpers, partly against worked pixels and partly
 * against PlainFloating, a plain version that follows the same rules. AreaScaler is compared with
 * PlainFloating::scale. BackgroundTile::build is checked for the tile and kept sizes of each
 * texture mode. FloatingRenderer::render is checked for gradient rows, the frame, texture tiling,
 * layer copies along a row, the highlight band, the overlay, the dots and the exceptions for
 * missing parts. A final loop feeds sixty random scenes through one renderer, so the overlay it
 * keeps between renders is checked too.
 */
#include "PlainFloatingRender.h"
#include "TestPictures.h"

#include "floating/BackgroundTile.h"
#include "floating/FloatingRenderer.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "shell/AreaScaler.h"
#include "shell/Module1Transforms.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Alpha and AlphaMasked ask TestPictures::randomPicture for an alpha channel. Masked and
// AlphaMasked ask for a mask.
enum Kind { Opaque, Masked, Alpha, AlphaMasked };

PicturePtr randomPicture(QRandomGenerator& rng, int w, int h, Kind kind)
{
    // The picture's seed is drawn from rng, so a fixed seed for rng gives the same pictures on
    // every run.
    return TestPictures::randomPicture(w, h, rng.generate(), kind == Alpha || kind == AlphaMasked,
                                       kind == Masked || kind == AlphaMasked);
}

// Pixels, and the kind of picture too: a composition must not lose or gain
// an alpha channel.
bool samePixels(const Picture& a, const Picture& b, QString* where = nullptr)
{
    // The alpha check comes first, so a result that gained or lost an alpha channel is reported as
    // such rather than as a pixel mismatch.
    if (a.hasAlpha() != b.hasAlpha()) {
        if (where)
            *where = QStringLiteral("kind differs");
        return false;
    }
    return TestPictures::samePixels(a, b, where);
}

// A layer whose picture is one period wide and opaque only in column
// `marker`, so each copy leaves one red column where it lands.
std::shared_ptr<cLayer> markerLayer(int depth, int height, int marker)
{
    // The picture is as wide as ImageDepthWidth for its depth. It is all red, with a white mask
    // everywhere except the black marker column. Only that column is drawn, so each copy leaves
    // one red column.
    auto layer = std::make_shared<cLayer>();
    layer->Depth = depth;
    const int w = int(layer->ImageDepthWidth());
    layer->Image = Picture::create(w, height);
    layer->Image->fill(qRgb(255, 0, 0));
    Picture& mask = layer->Image->mask();
    mask.fill(qRgb(255, 255, 255));
    for (int y = 0; y < height; ++y)
        mask.setPixel(marker, y, qRgb(0, 0, 0));
    return layer;
}

QList<int> redColumns(const Picture& p, int row)
{
    // Only pure red counts, so a copy blended with something else is not listed.
    QList<int> columns;
    for (int x = 0; x < p.width(); ++x) {
        if (p.pixel(x, row) == qRgb(255, 0, 0))
            columns << x;
    }
    return columns;
}

FloatingRenderer::Scene solidScene(QRgb colour = qRgb(255, 255, 255))
{
    FloatingRenderer::Scene scene;
    scene.mode = FloatingRenderer::SolidColor;
    scene.solidColor = colour;
    return scene;
}

} // namespace

class FloatingRendererTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- area scaling ---

    void scaleMatchesThePlainFormula_data()
    {
        // The rows cover squeezing, stretching, mixed directions, the same size and a single pixel
        // at either end, across all four picture kinds.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("destination");
        QTest::addColumn<int>("kind");
        QTest::newRow("squeeze, masked") << QSize(97, 23) << QSize(55, 23) << int(Masked);
        QTest::newRow("stretch, masked") << QSize(17, 9) << QSize(75, 9) << int(Masked);
        QTest::newRow("shrink both, opaque") << QSize(151, 113) << QSize(80, 80) << int(Opaque);
        QTest::newRow("grow both, alpha") << QSize(13, 7) << QSize(61, 43) << int(Alpha);
        QTest::newRow("mixed, alpha and mask") << QSize(40, 90) << QSize(73, 21) << int(AlphaMasked);
        QTest::newRow("same size, masked") << QSize(31, 17) << QSize(31, 17) << int(Masked);
        QTest::newRow("one pixel") << QSize(1, 1) << QSize(9, 4) << int(Masked);
        QTest::newRow("to one pixel") << QSize(37, 29) << QSize(1, 1) << int(AlphaMasked);
    }

    void scaleMatchesThePlainFormula()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, destination);
        QFETCH(int, kind);
        // The seed comes from the sizes, so each row gets its own picture, and the same one on
        // every run.
        QRandomGenerator rng(uint(source.width() * 31 + destination.height()));
        PicturePtr p = randomPicture(rng, source.width(), source.height(), Kind(kind));
        PicturePtr fast = AreaScaler::scale(*p, destination.width(), destination.height());
        PicturePtr plain = PlainFloating::scale(*p, destination.width(), destination.height());
        QString where;
        QVERIFY2(samePixels(*fast, *plain, &where), qPrintable(where));
        // The result has alpha exactly when the source had alpha, a mask or both.
        QCOMPARE(fast->hasAlpha(), kind != Opaque);
        // Premultiplied colours never exceed their alpha.
        if (fast->hasAlpha()) {
            for (int y = 0; y < fast->height(); ++y) {
                for (int x = 0; x < fast->width(); ++x) {
                    // The stored words are read directly, so the check sees the colour components
                    // as kept.
                    const QRgb c = fast->constScanLine(y)[x];
                    QVERIFY(qRed(c) <= qAlpha(c) && qGreen(c) <= qAlpha(c) && qBlue(c) <= qAlpha(c));
                }
            }
        }
    }

    void scaleAveragesAndKeepsTransparencyOutOfTheColour()
    {
        // Black and white side by side average to a mid grey, halves up.
        PicturePtr pair = Picture::create(2, 1);
        // Only pixel 0 is set, so pixel 1 keeps the new picture's white. (0 + 255) / 2 = 127.5
        // rounds up to 128.
        pair->setPixel(0, 0, qRgb(0, 0, 0));
        PicturePtr grey = AreaScaler::scale(*pair, 1, 1);
        QVERIFY(!grey->hasAlpha());
        QCOMPARE(grey->pixel(0, 0), qRgb(128, 128, 128));

        // An opaque red beside a transparent blue: half covered, all red.
        PicturePtr edge = Picture::create(2, 1);
        edge->setPixel(0, 0, qRgb(255, 0, 0));
        edge->setPixel(1, 0, qRgb(0, 0, 255));
        // A white mask pixel makes that pixel transparent. The 1 x 1 result is half covered, alpha
        // 128. Blue adds nothing and red, premultiplied, is 255 × 128/255 = 128.
        edge->mask().setPixel(1, 0, qRgb(255, 255, 255));
        PicturePtr half = AreaScaler::scale(*edge, 1, 1);
        QVERIFY(half->hasAlpha());
        QCOMPARE(half->constScanLine(0)[0], qRgba(128, 0, 0, 128));

        // Same size: opaque pixels stay, transparent ones vanish.
        PicturePtr same = AreaScaler::scale(*edge, 2, 1);
        // At the same size, the transparent pixel is stored as all zero, with no trace of its
        // blue.
        QCOMPARE(same->constScanLine(0)[0], qRgba(255, 0, 0, 255));
        QCOMPARE(same->constScanLine(0)[1], qRgba(0, 0, 0, 0));
    }

    // --- background tiles ---

    void tileSizes_data()
    {
        QTest::addColumn<QSize>("texture");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("tile");
        QTest::addColumn<QSize>("kept");
        // Mode 1 always gives an 80 x 80 tile, and mode 2 a tile 80 wide. In mode 2 the tile keeps
        // the texture's height up to 480. Modes 1 and 2 keep the original as it is.
        QTest::newRow("generated, square") << QSize(144, 144) << 1 << QSize(80, 80) << QSize(144, 144);
        QTest::newRow("small, square") << QSize(30, 20) << 1 << QSize(80, 80) << QSize(30, 20);
        QTest::newRow("tall, height") << QSize(100, 300) << 2 << QSize(80, 300) << QSize(100, 300);
        QTest::newRow("taller than 480, height") << QSize(100, 600) << 2 << QSize(80, 480) << QSize(100, 600);
        QTest::newRow("square, height") << QSize(100, 100) << 2 << QSize(80, 100) << QSize(100, 100);
        // The rows fit the full picture to 1600 x 900 by scaling by 0.95 to the power of n and
        // cutting fractions. For example, 1920 × 0.95⁴ = 1563.85 gives 1563, where four separate
        // cuts would give 1562. The kept original is then the scaled picture.
        QTest::newRow("1600x900 taken as it is") << QSize(1600, 900) << 3 << QSize(1600, 900) << QSize(1600, 900);
        QTest::newRow("1601x900 one step") << QSize(1601, 900) << 3 << QSize(1520, 855) << QSize(1520, 855);
        QTest::newRow("1600x901 one step") << QSize(1600, 901) << 3 << QSize(1520, 855) << QSize(1520, 855);
        QTest::newRow("1920x1080 four steps") << QSize(1920, 1080) << 3 << QSize(1563, 879) << QSize(1563, 879);
        QTest::newRow("1600x1600 twelve steps") << QSize(1600, 1600) << 3 << QSize(864, 864) << QSize(864, 864);
        QTest::newRow("3000x2000 sixteen steps") << QSize(3000, 2000) << 3 << QSize(1320, 880) << QSize(1320, 880);
        // After 14 steps the width of 3200 becomes 1560. The height, 2 × 0.4877, would cut to 0,
        // but one pixel is kept.
        QTest::newRow("thin, keeps a pixel") << QSize(3200, 2) << 3 << QSize(1560, 1) << QSize(1560, 1);
    }

    void tileSizes()
    {
        QFETCH(QSize, texture);
        QFETCH(int, mode);
        QFETCH(QSize, tile);
        QFETCH(QSize, kept);
        PicturePtr original = Picture::create(texture.width(), texture.height());
        original->fill(qRgb(10, 200, 30));
        const BackgroundTile::Result built = BackgroundTile::build(original, mode);
        QCOMPARE(built.tile->size(), tile);
        QCOMPARE(built.original->size(), kept);
        QVERIFY(!built.tile->hasAlpha() && !built.tile->hasMask());
        // The original is the very same picture object when its size is unchanged, and a new one
        // otherwise.
        QCOMPARE(built.original == original, kept == texture);
        // A plain colour stays that colour however it is scaled.
        QCOMPARE(built.tile->pixel(tile.width() - 1, tile.height() - 1), qRgb(10, 200, 30));
        // Building never resizes the caller's picture.
        QCOMPARE(original->size(), texture);
    }

    // --- the composition ---

    void gradientRows_data()
    {
        QTest::addColumn<QRgb>("top");
        QTest::addColumn<QRgb>("bottom");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("value");
        const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
        // The scene's mode is left at its default, which these rows expect to draw the gradient.
        // The rows fit top × (H − n) / H and bottom × n / H each being cut before they are added.
        // White to white over 600 rows, at row 4, gives 253 + 1 = 254.
        QTest::newRow("white to black, row 0") << white << black << QSize(1024, 768) << 0 << 255;
        QTest::newRow("white to black, row 1") << white << black << QSize(1024, 768) << 1 << 254;
        QTest::newRow("white to black, last row") << white << black << QSize(1024, 768) << 767 << 0;
        QTest::newRow("white to white, cut not rounded") << white << white << QSize(800, 600) << 4 << 254;
        QTest::newRow("white to white, row 0") << white << white << QSize(800, 600) << 0 << 255;
    }

    void gradientRows()
    {
        QFETCH(QRgb, top);
        QFETCH(QRgb, bottom);
        QFETCH(QSize, size);
        QFETCH(int, row);
        QFETCH(int, value);
        PicturePtr p = Picture::create(size.width(), size.height());
        FloatingRenderer::Scene scene;
        scene.gradientTop = top;
        scene.gradientBottom = bottom;
        FloatingRenderer().render(*p, scene);
        // The first, middle and last columns must agree, so each row is one colour.
        for (int x : {0, size.width() / 2, size.width() - 1})
            QCOMPARE(p->pixel(x, row), qRgb(value, value, value));
    }

    void solidColourIsFramedOnlyWithoutLayers()
    {
        PicturePtr p = Picture::create(50, 40);
        FloatingRenderer::Scene scene = solidScene(qRgb(160, 180, 240));
        FloatingRenderer().render(*p, scene);
        // These are the four corners and the middles of the four edges: the frame must be black on
        // each edge.
        for (QPoint at : {QPoint(0, 0), QPoint(49, 39), QPoint(25, 0), QPoint(0, 20), QPoint(49, 20), QPoint(25, 39)})
            QCOMPARE(p->pixel(at.x(), at.y()), qRgb(0, 0, 0));
        QCOMPARE(p->pixel(1, 1), qRgb(160, 180, 240));

        // A layer, even one drawn nowhere, takes the frame away.
        auto layer = markerLayer(2, 5, 0);
        // At Y 1000 the layer is below the 40-row picture, so nothing of it is drawn.
        layer->Y = 1000;
        scene.layers = {layer};
        FloatingRenderer().render(*p, scene);
        QCOMPARE(p->pixel(0, 0), qRgb(160, 180, 240));
        QCOMPARE(p->pixel(49, 39), qRgb(160, 180, 240));
    }

    void texturesTileAcrossThePicture_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("texture");
        // The texture widths are 80 for tiling. The full picture's texture matches the 203 x 151
        // target, so it never wraps.
        QTest::newRow("square tiles") << int(FloatingRenderer::TileSquare) << QSize(80, 80);
        QTest::newRow("tiles of the texture's height") << int(FloatingRenderer::TileHeight) << QSize(80, 37);
        QTest::newRow("full picture") << int(FloatingRenderer::FullPicture) << QSize(203, 151);
    }

    void texturesTileAcrossThePicture()
    {
        QFETCH(int, mode);
        QFETCH(QSize, texture);
        QRandomGenerator rng(7);
        FloatingRenderer::Scene scene;
        scene.mode = mode;
        scene.backgroundTexture = randomPicture(rng, texture.width(), texture.height(), Opaque);
        PicturePtr p = Picture::create(203, 151);
        FloatingRenderer().render(*p, scene);
        const bool whole = mode == FloatingRenderer::FullPicture;
        // Tiles repeat every 80 pixels across. Down the picture they repeat every 80 pixels, or
        // every texture height in TileHeight mode. In FullPicture mode stepY is not used.
        const int stepY = mode == FloatingRenderer::TileHeight ? texture.height() : 80;
        for (int y = 0; y < p->height(); ++y) {
            for (int x = 0; x < p->width(); ++x) {
                const QRgb expected = scene.backgroundTexture->pixel(whole ? x : x % 80, whole ? y : y % stepY);
                if (p->pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
        }
    }

    // Each copy of the marker layer leaves its marker column, 54 pixels into
    // the 55-pixel period of depth 4.
    void copiesAlongTheRow_data()
    {
        // Type 1 copies continue across the row, and every other type is limited. The rows bear
        // out limit + 3 copies: limit 0 gives 3, and limit 17 gives 20. From −1000 the 19th copy's
        // marker lands at −1000 + 18 × 55 + 54 = 44, and the 20th at 99. With variations, copy k
        // is shifted by (k + 1) % 5 pixels.
        QTest::addColumn<qint64>("x");
        QTest::addColumn<qint64>("type");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("variations");
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("continuous from 0") << qint64(0) << qint64(1) << qint64(17) << false
                                           << QList<int>({54, 109, 164, 219, 274});
        QTest::newRow("continuous from -1000") << qint64(-1000) << qint64(1) << qint64(17) << false
                                               << QList<int>({44, 99, 154, 209, 264});
        QTest::newRow("20 limited from -1000: the last two show") << qint64(-1000) << qint64(2) << qint64(17) << false
                                                                  << QList<int>({44, 99});
        QTest::newRow("3 limited from 0") << qint64(0) << qint64(2) << qint64(0) << false << QList<int>({54, 109, 164});
        QTest::newRow("any other type is limited") << qint64(0) << qint64(7) << qint64(0) << false
                                                   << QList<int>({54, 109, 164});
        // From 300 on, the first marker falls at 354 or beyond, outside the 300-pixel row.
        QTest::newRow("beyond the right edge") << qint64(301) << qint64(1) << qint64(17) << false << QList<int>();
        QTest::newRow("at the right edge") << qint64(300) << qint64(1) << qint64(17) << false << QList<int>();
        QTest::newRow("shifted by their variations") << qint64(0) << qint64(2) << qint64(2) << true
                                                     << QList<int>({54 + 1, 109 + 2, 164 + 3, 219 + 4, 274 + 0});
    }

    void copiesAlongTheRow()
    {
        QFETCH(qint64, x);
        QFETCH(qint64, type);
        QFETCH(qint64, limit);
        QFETCH(bool, variations);
        QFETCH(QList<int>, columns);
        // Depth 4 gives the 55-pixel period. With Y at 10 and a height of 3, rows 10 to 12 must
        // show the columns, and rows 9 and 13 must be clear.
        auto layer = markerLayer(4, 3, 54);
        layer->X = x;
        layer->Y = 10;
        layer->Type = type;
        layer->ObjectCountLimit = limit;
        layer->UseDepthVariation = variations;
        // The variations are filled on every row, so only UseDepthVariation decides whether they
        // shift the copies.
        for (int k = 0; k < cLayer::DepthVariationCount; ++k)
            layer->DepthVariations[size_t(k)] = k % 5;
        FloatingRenderer::Scene scene = solidScene();
        scene.layers = {layer};
        PicturePtr p = Picture::create(300, 40);
        FloatingRenderer().render(*p, scene);
        QCOMPARE(redColumns(*p, 10), columns);
        QCOMPARE(redColumns(*p, 12), columns);
        QCOMPARE(redColumns(*p, 9), QList<int>());
        QCOMPARE(redColumns(*p, 13), QList<int>());
    }

    void highlightBandLiesUnderTheSelectedLayer()
    {
        // The lower and selected layers both span rows 20 to 29, and the band covers that span
        // across the full width. Marker columns 0, 1 and 2 tell the layers apart.
        auto below = markerLayer(2, 10, 0);
        auto selected = markerLayer(2, 10, 1);
        auto above = markerLayer(2, 4, 2);
        below->Y = 20;
        selected->Y = 20;
        above->Y = 22;
        // The layer above covers the band with a solid block.
        above->Image->mask().fill(qRgb(0, 0, 0));
        above->Image->fill(qRgb(0, 0, 255));
        FloatingRenderer::Scene scene = solidScene();
        scene.layers = {below, selected, above};
        scene.highlightedLayer = 1;
        PicturePtr p = Picture::create(200, 50);
        FloatingRenderer().render(*p, scene);
        // The values fit a yellow band at 68 parts in 255. Over white, blue keeps 255 × 187/255 =
        // 187. Over the lower layer's red, green becomes 68, as the check at 0, 21 expects.
        const QRgb faintYellow = qRgb(255, 255, 187);
        QCOMPARE(p->pixel(10, 19), qRgb(255, 255, 255));
        QCOMPARE(p->pixel(10, 20), faintYellow);
        QCOMPARE(p->pixel(199, 29), faintYellow);
        QCOMPARE(p->pixel(10, 30), qRgb(255, 255, 255));
        // The selected layer's copies are drawn over the band, a lower
        // layer's under it, a later layer over everything.
        QCOMPARE(p->pixel(1, 21), qRgb(255, 0, 0));
        QCOMPARE(p->pixel(0, 21), qRgb(255, 68, 0));
        QCOMPARE(p->pixel(10, 23), qRgb(0, 0, 255));

        // With no highlighted layer, the same row is plain white again.
        scene.highlightedLayer = -1;
        FloatingRenderer().render(*p, scene);
        QCOMPARE(p->pixel(10, 20), qRgb(255, 255, 255));
    }

    void overlayIsStretchedOverTheWholePicture()
    {
        // Only two pixels are set, so the rest keep the new picture's white. The checks expect
        // that white to let the black background through.
        PicturePtr overlay = Picture::create(4, 2);
        overlay->setPixel(0, 0, qRgb(255, 0, 0));
        overlay->setPixel(3, 1, qRgb(254, 255, 255));  // near white stays
        FloatingRenderer::Scene scene = solidScene(qRgb(0, 0, 0));
        scene.layers = {markerLayer(2, 3, 0)};
        // The layer at Y 1000 is drawn nowhere, but it keeps the frame off, so the corners show
        // the overlay.
        scene.layers[0]->Y = 1000;
        scene.overlay = Module1::Transparent(overlay);
        PicturePtr p = Picture::create(100, 50);
        FloatingRenderer renderer;
        renderer.render(*p, scene);
        // Each overlay pixel covers 25 x 25: 0..24 is the red block, and 25 starts a white,
        // see-through one. 99, 49 lies in the last block.
        QCOMPARE(p->pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(p->pixel(24, 24), qRgb(255, 0, 0));
        QCOMPARE(p->pixel(25, 24), qRgb(0, 0, 0));
        QCOMPARE(p->pixel(24, 25), qRgb(0, 0, 0));
        QCOMPARE(p->pixel(99, 49), qRgb(254, 255, 255));
        QCOMPARE(p->pixel(74, 25), qRgb(0, 0, 0));

        // A new overlay and a new size are not served from the last render.
        PicturePtr blue = Picture::create(1, 1);
        blue->setPixel(0, 0, qRgb(0, 0, 255));
        scene.overlay = Module1::Transparent(blue);
        renderer.render(*p, scene);
        QCOMPARE(p->pixel(60, 40), qRgb(0, 0, 255));
        PicturePtr small = Picture::create(30, 20);
        renderer.render(*small, scene);
        QCOMPARE(small->pixel(29, 19), qRgb(0, 0, 255));
    }

    void dotsNearTheTopCentre()
    {
        PicturePtr dot = Picture::create(20, 20);
        dot->fill(qRgb(0, 0, 0));
        FloatingRenderer::Scene scene = solidScene();
        scene.dot = Module1::Transparent(dot);
        PicturePtr p = Picture::create(640, 100);
        FloatingRenderer().render(*p, scene);
        // The rows fit the first dot at half the width minus 50 and the second at half plus 30.
        // The dot is drawn from row 5, so 270..289 by 5..24 is black.
        QCOMPARE(FloatingRenderer::firstDotLeft(640), 270);
        QCOMPARE(FloatingRenderer::secondDotLeft(640), 350);
        QCOMPARE(p->pixel(270, 5), qRgb(0, 0, 0));
        QCOMPARE(p->pixel(289, 24), qRgb(0, 0, 0));
        QCOMPARE(p->pixel(350, 5), qRgb(0, 0, 0));
        QCOMPARE(p->pixel(269, 5), qRgb(255, 255, 255));
        QCOMPARE(p->pixel(290, 5), qRgb(255, 255, 255));
        QCOMPARE(p->pixel(270, 4), qRgb(255, 255, 255));
        QCOMPARE(p->pixel(349, 10), qRgb(255, 255, 255));
        // Odd widths halve with the fraction cut off.
        QCOMPARE(FloatingRenderer::firstDotLeft(641), 270);
    }

    void missingPartsFail_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("layerProblem");  // 0 none, 1 no picture, 2 depth out of range
        QTest::addColumn<int>("kind");
        // Modes 1 to 3 need a texture. The last two rows use mode 5 with a layer that either lacks
        // its picture or has depth 5, outside the 0 to 4 used elsewhere.
        QTest::newRow("square tiles without a texture") << 1 << 0 << int(FrameworkException::Kind::NilObject);
        QTest::newRow("tile height without a texture") << 2 << 0 << int(FrameworkException::Kind::NilObject);
        QTest::newRow("full picture without a texture") << 3 << 0 << int(FrameworkException::Kind::NilObject);
        QTest::newRow("a layer without a picture") << 5 << 1 << int(FrameworkException::Kind::NilObject);
        QTest::newRow("a layer of depth 5") << 5 << 2 << int(FrameworkException::Kind::OutOfBounds);
    }

    void missingPartsFail()
    {
        QFETCH(int, mode);
        QFETCH(int, layerProblem);
        QFETCH(int, kind);
        FloatingRenderer::Scene scene;
        scene.mode = mode;
        if (layerProblem) {
            auto layer = markerLayer(2, 3, 0);
            if (layerProblem == 1)
                layer->Image.reset();
            else
                layer->Depth = 5;
            scene.layers = {layer};
        }
        PicturePtr p = Picture::create(30, 20);
        try {
            FloatingRenderer().render(*p, scene);
            // This line is only reached if render returned without throwing.
            QFAIL("no failure");
        } catch (const FrameworkException& e) {
            QCOMPARE(int(e.kind()), kind);
        }
    }

    // Random compositions, drawn by the renderer and by the plain version
    // that follows the rules loop for loop, must agree on every pixel. One
    // renderer serves them all, so its kept overlay is tested as well.
    void fastRenderMatchesThePlainOne()
    {
        // One renderer and a fixed seed for all rounds make the whole sequence repeat exactly. Any
        // state the renderer keeps must also stay correct across different scenes.
        FloatingRenderer renderer;
        QRandomGenerator rng(20240611);
        PicturePtr lastOverlay;
        for (int round = 0; round < 60; ++round) {
            const int W = 60 + int(rng.bounded(200));
            const int H = 40 + int(rng.bounded(120));
            FloatingRenderer::Scene scene;
            // Each texture is sized for its mode: 80 x 80 square tiles, tiles 80 wide of a random
            // height, or a full picture of W x H.
            scene.mode = 1 + int(rng.bounded(5));
            if (scene.mode == FloatingRenderer::TileSquare)
                scene.backgroundTexture = randomPicture(rng, 80, 80, Opaque);
            else if (scene.mode == FloatingRenderer::TileHeight)
                scene.backgroundTexture = randomPicture(rng, 80, 20 + int(rng.bounded(100)), Opaque);
            else if (scene.mode == FloatingRenderer::FullPicture)
                scene.backgroundTexture = randomPicture(rng, W, H, Opaque);
            // Setting the top byte makes every random colour fully opaque.
            scene.solidColor = rng.generate() | 0xff000000u;
            scene.gradientTop = rng.generate() | 0xff000000u;
            scene.gradientBottom = rng.generate() | 0xff000000u;
            const int layers = int(rng.bounded(5));
            for (int i = 0; i < layers; ++i) {
                auto layer = std::make_shared<cLayer>();
                layer->Image = randomPicture(rng, 5 + int(rng.bounded(120)), 3 + int(rng.bounded(50)),
                                             rng.bounded(3) == 0 ? Opaque : Masked);
                layer->Depth = int(rng.bounded(5));
                // X runs from −400 to 299 and Y from −50 to H + 9, so layers often start off the
                // left or top edge.
                layer->X = int(rng.bounded(700)) - 400;
                layer->Y = int(rng.bounded(H + 60)) - 50;
                layer->Type = 1 + int(rng.bounded(3));
                // Limits run from 0 to 27 and depths from 0 to 4.
                layer->ObjectCountLimit = int(rng.bounded(28));
                layer->UseDepthVariation = rng.bounded(2) == 1;
                for (auto& v : layer->DepthVariations)
                    v = int(rng.bounded(5));
                scene.layers.push_back(layer);
            }
            // Rounds with layers highlight one at random half the time, and otherwise none, with
            // −1.
            scene.highlightedLayer = layers > 0 && rng.bounded(2) ? int(rng.bounded(layers)) : -1;
            const int overlayChoice = int(rng.bounded(3));
            // Choice 0 gives no overlay and 1 a new one. Choice 2 reuses the previous overlay
            // object, making one if none exists yet, so the renderer's kept overlay gets used.
            if (overlayChoice == 1 || (overlayChoice == 2 && !lastOverlay))
                lastOverlay = Module1::Transparent(randomPicture(rng, 1 + int(rng.bounded(150)), 1 + int(rng.bounded(90)),
                                                                 Opaque));
            if (overlayChoice > 0)
                scene.overlay = lastOverlay;
            // Half the rounds also draw a 20 x 20 dot.
            if (rng.bounded(2))
                scene.dot = Module1::Transparent(randomPicture(rng, 20, 20, Opaque));

            PicturePtr fast = Picture::create(W, H);
            PicturePtr plain = Picture::create(W, H);
            renderer.render(*fast, scene);
            // The plain version draws into its own picture, so the two results are compared pixel
            // for pixel, along with their kind.
            PlainFloating::render(*plain, scene);
            QString where;
            QVERIFY2(samePixels(*fast, *plain, &where),
                     qPrintable(QStringLiteral("round %1, mode %2: %3").arg(round).arg(scene.mode).arg(where)));
        }
    }
};

QTEST_MAIN(FloatingRendererTest)
#include "test_FloatingRenderer.moc"
