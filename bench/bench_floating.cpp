/*
 * Times the floating-objects renderer and the per-picture steps behind it: building background
 * tiles and stretching an overlay. scene() lays out masked noise discs as layers, with an optional
 * overlay and a dot, and every input comes from fixed seeds. Most render cases build the target,
 * the renderer and the scene once, then render repeatedly with the same renderer. The "stretched
 * anew" case instead makes a new renderer on every run. Texture and overlay cases prepare their
 * input picture outside the timing and time only the build or scale.
 */
#include "BenchHarness.h"

#include "floating/BackgroundTile.h"
#include "floating/FloatingRenderer.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "shell/AreaScaler.h"
#include "shell/Module1Transforms.h"

#include <QRandomGenerator>

// What the layer editor re-renders live: a whole floating-objects picture
// at the window's picture sizes, with a handful of layers.
namespace {

const std::vector<QSize> sizes = {{640, 480}, {1024, 768}, {1600, 900}, {1600, 1200}};

// Opaque noise: alpha is forced to full and the low 24 bits are random.
PicturePtr noise(int w, int h, quint32 seed)
{
    PicturePtr p = Picture::create(w, h);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffffu);
    }
    return p;
}

// An object picture as the layer editor leaves it: a disc on white, white
// transparent through its mask.
PicturePtr object(int w, int h, quint32 seed)
{
    PicturePtr p = noise(w, h, seed);
    Picture& mask = p->mask();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // dx and dy measure distance from the centre in half-widths and half-heights, so the
            // mask is black inside the inscribed ellipse and white outside. For w = 120, column 0
            // on the centre row gives dx = -1 and is still inside.
            const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            mask.setPixel(x, y, dx * dx + dy * dy <= 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return p;
}

FloatingRenderer::Scene scene(QSize s, int mode, int layers, bool overlay, bool highlight)
{
    FloatingRenderer::Scene sc;
    sc.mode = mode;
    // Only TileSquare gets a texture; the tile is built here, outside the timed run.
    if (mode == FloatingRenderer::TileSquare)
        sc.backgroundTexture = BackgroundTile::build(noise(144, 144, 1), BackgroundTile::Square).tile;
    for (int i = 0; i < layers; ++i) {
        auto layer = std::make_shared<cLayer>();
        // Layers grow 20 by 15 pixels each, with their own seed: layer 4 is 200 x 150 with seed
        // 14.
        layer->Image = object(120 + 20 * i, 90 + 15 * i, quint32(10 + i));
        layer->Depth = i % 5;
        // The first layer starts 200 pixels left of the picture and each next one is 37 further
        // right, so layer 9 sits at X 133.
        layer->X = -200 + 37 * i;
        // Integer division comes first: at height 480 with 5 layers the step is 80, giving Y 0,
        // 80, 160, 240, 320.
        layer->Y = (s.height() / (layers + 1)) * i;
        layer->UseDepthVariation = i % 2 == 1;
        for (int k = 0; k < cLayer::DepthVariationCount; ++k)
            layer->DepthVariations[size_t(k)] = k % 4;
        sc.layers.push_back(layer);
    }
    // With 5 layers the highlight falls on layer 2. -1 means none, which is also the result when
    // there are no layers.
    sc.highlightedLayer = highlight && layers > 0 ? layers / 2 : -1;
    if (overlay) {
        // The overlay is 640 x 480 whatever the target size.
        PicturePtr o = Picture::create(640, 480);
        o->graphics().fillRect(200, 150, 240, 180);
        sc.overlay = Module1::Transparent(o);
    }
    sc.dot = Module1::Transparent(object(20, 20, 99));
    return sc;
}

std::function<void()> renderCase(QSize s, int mode, int layers, bool overlay, bool highlight)
{
    auto target = Picture::create(s.width(), s.height());
    // One renderer is kept across all runs of this case, unlike the "stretched anew" case, which
    // builds a new one each run.
    auto renderer = std::make_shared<FloatingRenderer>();
    auto sc = std::make_shared<FloatingRenderer::Scene>(scene(s, mode, layers, overlay, highlight));
    return [target, renderer, sc] { renderer->render(*target, *sc); };
}

MIROVANE_BENCH("floating/render gradient, 5 layers", sizes,
               [](QSize s) { return renderCase(s, FloatingRenderer::GradientColor, 5, false, false); });
MIROVANE_BENCH("floating/render tiles, 5 layers, overlay, H", sizes,
               [](QSize s) { return renderCase(s, FloatingRenderer::TileSquare, 5, true, true); });
MIROVANE_BENCH("floating/render tiles, 10 layers, overlay", sizes,
               [](QSize s) { return renderCase(s, FloatingRenderer::TileSquare, 10, true, false); });
// The first render after a new overlay or size stretches the overlay.
MIROVANE_BENCH("floating/render, overlay stretched anew", sizes, ([](QSize s) {
    auto target = Picture::create(s.width(), s.height());
    auto sc = std::make_shared<FloatingRenderer::Scene>(scene(s, FloatingRenderer::TileSquare, 5, true, false));
    // A temporary renderer per run, so each run starts from a fresh renderer.
    return [target, sc] { FloatingRenderer().render(*target, *sc); };
}));
// Per-picture work on what the user opens, whatever its size.
const std::vector<QSize> textureSizes = {{1000, 1000}, {1600, 900}, {1920, 1080}, {2000, 2000}, {4000, 3000}, {4000, 4000}};
MIROVANE_BENCH("floating/full-picture background", textureSizes,
               [](QSize s) {
                   // A full-size noise picture made once, so each run builds from the same input.
                   PicturePtr texture = noise(s.width(), s.height(), 3);
                   return [texture] { BackgroundTile::build(texture, BackgroundTile::FullPicture); };
               });
const std::vector<QSize> pictureSizes = {{1000, 1000}, {2000, 2000}, {4000, 4000}};
MIROVANE_BENCH("floating/background tile square", pictureSizes,
               [](QSize s) {
                   PicturePtr texture = noise(s.width(), s.height(), 3);
                   return [texture] { BackgroundTile::build(texture, BackgroundTile::Square); };
               });
MIROVANE_BENCH("floating/background tile height", pictureSizes,
               [](QSize s) {
                   PicturePtr texture = noise(s.width(), s.height(), 3);
                   return [texture] { BackgroundTile::build(texture, BackgroundTile::Height); };
               });
// An overlay as opened (white made transparent) stretched over the largest
// picture the window makes.
MIROVANE_BENCH("floating/overlay stretch", pictureSizes,
               [](QSize s) {
                   PicturePtr o = Picture::create(s.width(), s.height());
                   o->graphics().fillRect(s.width() / 4, s.height() / 4, s.width() / 2, s.height() / 2);
                   PicturePtr overlay = Module1::Transparent(o);
                   // 1600 x 1200 is the largest of the render sizes: a 1000 x 1000 overlay is
                   // enlarged, a 4000 x 4000 one reduced.
                   return [overlay] { AreaScaler::scale(*overlay, 1600, 1200); };
               });

} // namespace
