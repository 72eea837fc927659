/*
 * Times depth-map drawing at the map's fixed size. Each case builds its objects, cursor and
 * optional background once while it is prepared. The timed closure then builds a Scene pointing
 * into that drawing and renders into the same map on every run. The seed is fixed, so cases with
 * equal counts and size ranges draw identical objects. A last case times handing the map back.
 */
#include "BenchHarness.h"

#include "depthmap/DepthmapDrawing.h"
#include "platform/Picture.h"

#include <QRandomGenerator>
#include <memory>

namespace {

// The depth-map creator redraws its whole 640 x 480 map on every mouse move.
const std::vector<QSize> mapSize = {{DepthmapDrawing::MapWidth, DepthmapDrawing::MapHeight}};

// Everything one case draws. The map is the render target reused by every run, and the background
// stays null unless asked for.
struct Drawing
{
    PicturePtr map;
    PicturePtr background;
    std::vector<cDMObject> objects;
    cDMObject cursor;
};

// A busy drawing: `count` objects of every kind in turn, at sizes from
// `minSize` to `maxSize`, spread over the map and past its edges.
std::shared_ptr<Drawing> makeDrawing(QSize size, int count, bool withBackground, int minSize = 50, int maxSize = 480)
{
    // Held by shared_ptr so the copyable std::function returned by redraw can keep it alive.
    auto d = std::make_shared<Drawing>();
    d->map = Picture::create(size.width(), size.height());
    if (withBackground) {
        d->background = Picture::create(size.width(), size.height());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                d->background->scanLine(y)[x] = qRgb(x % 256, x % 256, x % 256);
    }
    QRandomGenerator rng(7);
    for (int i = 0; i < count; ++i) {
        cDMObject o;
        // Tool types cycle 1, 2, 3, 4, so object 5 gets type 2.
        o.ToolType = 1 + i % 4;
        // The upper bound is exclusive, hence +1: sizes range from 50 to 480 inclusive.
        o.ToolSize = rng.bounded(minSize, maxSize + 1);
        // For a 640-wide map, X runs from -100 to 739, so some objects lie partly or wholly off
        // the map.
        o.X = rng.bounded(-100, size.width() + 100);
        o.Y = rng.bounded(-100, size.height() + 100);
        const int grey = rng.bounded(0, 256);
        o.ToolColor = QColor(grey, grey, grey);
        o.Caption = QStringLiteral("Depth");
        d->objects.push_back(o);
    }
    // The cursor is the same circle of size 100 at the centre in every case.
    d->cursor.ToolType = cDMObject::Circle;
    d->cursor.ToolSize = 100;
    d->cursor.X = size.width() / 2;
    d->cursor.Y = size.height() / 2;
    return d;
}

std::function<void()> redraw(QSize size, int count, bool withBackground, int minSize = 50, int maxSize = 480)
{
    std::shared_ptr<Drawing> d = makeDrawing(size, count, withBackground, minSize, maxSize);
    return [d] {
        // The Scene holds only pointers into d, which the captured shared_ptr keeps valid during
        // each run.
        DepthmapDrawing::Scene scene;
        scene.background = d->background.get();
        scene.ambient = QColor(20, 20, 20);
        scene.objects = &d->objects;
        scene.cursor = &d->cursor;
        scene.cursorColor = QColor(127, 127, 127);
        DepthmapDrawing::Render(*d->map, scene);
    };
}

// Sizes over the slider's whole range: mostly large shapes, much overdraw.
MIROVANE_BENCH("depthmap/redraw 100 objects", mapSize, [](QSize s) { return redraw(s, 100, false); });
MIROVANE_BENCH("depthmap/redraw 300 objects", mapSize, [](QSize s) { return redraw(s, 300, false); });
MIROVANE_BENCH("depthmap/redraw 300 objects on a map", mapSize, [](QSize s) { return redraw(s, 300, true); });
MIROVANE_BENCH("depthmap/redraw 600 objects", mapSize, [](QSize s) { return redraw(s, 600, false); });
// Around the designed size of 100.
MIROVANE_BENCH("depthmap/redraw 300 objects, sizes 50-150", mapSize, [](QSize s) { return redraw(s, 300, false, 50, 150); });

MIROVANE_BENCH("depthmap/hand back", mapSize, [](QSize s) {
    // No objects and no background; this only supplies a map of the right size.
    std::shared_ptr<Drawing> d = makeDrawing(s, 0, false);
    return [d] { DepthmapDrawing::HandBack(*d->map, QColor(20, 20, 20)); };
});

} // namespace
