#include "BenchHarness.h"

#include "layers/FringeFilter.h"
#include "layers/LayerPictureTurn.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Transforms.h"
#include "shell/cLayer.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {

// Object pictures as people use them: up to about 1000 x 1000, and two sizes
// past that to show the growth.
const std::vector<QSize> sizes = {{100, 100}, {500, 500}, {1000, 1000}, {2000, 2000}, {4000, 4000}};

// An object on white with a light fringe, white transparent, held by the
// layer under edit (the shared mask routine acts only then).
PicturePtr objectPicture(QSize size)
{
    PicturePtr p = Picture::create(size.width(), size.height());
    QRandomGenerator rng(5);
    const int cx = size.width() / 2, cy = size.height() / 2;
    const qint64 r2 = qint64(cx) * cx / 2;
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const qint64 d = qint64(x - cx) * (x - cx) + qint64(y - cy) * (y - cy);
            if (d < r2)
                line[x] = 0xff000000u | (rng.generate() & 0x7f7f7fu);
            else if (d < r2 + r2 / 8)
                line[x] = qRgb(240 + int(rng.bounded(16)), 240 + int(rng.bounded(16)), 240 + int(rng.bounded(16)));
        }
    }
    auto layer = std::make_shared<cLayer>();
    layer->Image = p;
    Module1::useThisLayer = layer;
    Module1::CreateMask(true, p);
    return p;
}

MIROVANE_BENCH("layers/Defringe", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s)->clone();
    return [p] { FringeFilter::Defringe(*p, 200); };
});
// The fringe preview of the whole picture: clean, mask, squeeze.
MIROVANE_BENCH("layers/FringePreview", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s);
    return [p] { FringeFilter::Preview(*p, 75, 200); };
});
// What a slider step of the window makes: the rows its 100-pixel canvas shows.
MIROVANE_BENCH("layers/FringePreview, rows shown", sizes, ([](QSize s) {
    PicturePtr p = objectPicture(s);
    const int top = std::max(0, (s.height() - 100) / 2);
    return [p, top] { FringeFilter::Preview(*p, 75, 200, top, 100); };
}));
MIROVANE_BENCH("layers/FringeApply", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s);
    return [p] { FringeFilter::Apply(*p, 250); };
});
// "White is Transparent" and "Load Picture" rebuild the mask.
MIROVANE_BENCH("layers/CreateMask", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s);
    return [p] { Module1::CreateMask(true, p); };
});
MIROVANE_BENCH("layers/RotateCW", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s);
    return [p] { LayerPictureTurn::Turned(p, LayerPictureTurn::Kind::RotateCW); };
});
MIROVANE_BENCH("layers/RotateCCW", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s);
    return [p] { LayerPictureTurn::Turned(p, LayerPictureTurn::Kind::RotateCCW); };
});
MIROVANE_BENCH("layers/FlipHorz", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s);
    return [p] { LayerPictureTurn::Turned(p, LayerPictureTurn::Kind::FlipHorz); };
});
MIROVANE_BENCH("layers/FlipVert", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s);
    return [p] { LayerPictureTurn::Turned(p, LayerPictureTurn::Kind::FlipVert); };
});
// The editor's 80 x 80 preview paint.
MIROVANE_BENCH("layers/EditorPreview", sizes, [](QSize s) {
    PicturePtr p = objectPicture(s);
    PicturePtr surface = Picture::create(80, 80);
    return [=] {
        Graphics g(*surface);
        g.drawPicture(*p, 0, 0, 80, 80, 0, 0, p->width(), p->height());
    };
});

} // namespace
