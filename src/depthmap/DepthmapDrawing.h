#pragma once

#include "depthmap/cDMObject.h"
#include "platform/Picture.h"

#include <QColor>
#include <vector>

class Graphics;

// Turns depth-map objects into pictures: one object onto a drawing surface,
// a whole map redrawn from scratch, the picture handed back with its
// margins, and a loaded picture made into a background. No widgets here, so
// the window, the tests and the benchmark share the same code.
class DepthmapDrawing
{
public:
    static constexpr int MapWidth = 640;
    static constexpr int MapHeight = 480;
    // Ambient grey on each side of the picture handed back.
    static constexpr int Margin = 72;

    // Draws one object in the surface's current foreground colour, which the
    // caller sets. Squares and triangles cover exactly their pixels; circles
    // and text are rasterised by Qt without smoothing. Other tool numbers
    // draw nothing. Leaves text size and bold set on the surface.
    static void DrawObject(Graphics& surface, const cDMObject& object);

    // Everything one redraw draws, bottom to top.
    struct Scene
    {
        // Drawn unscaled at (0, 0) when set; otherwise the map is filled
        // with `ambient`.
        const Picture* background = nullptr;
        QColor ambient = QColor(0, 0, 0);
        // Each in its own ToolColor, in order.
        const std::vector<cDMObject>* objects = nullptr;
        // The tool preview, drawn last in `cursorColor` (not its own grey).
        const cDMObject* cursor = nullptr;
        QColor cursorColor = QColor(0, 0, 0);
    };
    // Redraws `target` completely. The same pixels as filling the
    // background and calling DrawObject for each object on one surface, but
    // squares and triangles are written to the scan lines directly, so a
    // redraw on every mouse move stays cheap with hundreds of objects.
    static void Render(Picture& target, const Scene& scene);

    // A new picture as high as `drawing` and 2 x Margin wider, filled with
    // `ambient`, with `drawing` copied in at (Margin, 0).
    static PicturePtr HandBack(const Picture& drawing, const QColor& ambient);

    // Replaces `background` with `opened` stretched to its size. Anything
    // transparent in `opened` shows black, never the previous background.
    static void LoadBackground(Picture& background, const Picture& opened);
};
