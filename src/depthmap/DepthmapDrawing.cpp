/*
 * Draws depth-map objects in two ways. DrawObject paints one object through a Graphics surface.
 * Render repaints a whole picture: it writes squares and triangles straight into the picture's
 * scan lines, and hands circles and text to DrawObject through a surface that is opened only when
 * needed. Both paths clip every span with the same half-open helper, so they cover the same
 * pixels. Asking LazySurface for rows ends any open surface first, so surface drawing and direct
 * row writes never run at the same time. HandBack and LoadBackground copy whole pictures, adding
 * margins or stretching.
 */
#include "depthmap/DepthmapDrawing.h"

#include "platform/Graphics.h"

#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <optional>

namespace {

using i64 = std::int64_t;

// The part of [from, to) that lies in [0, limit); false when none does.
bool clip(i64 from, i64 to, int limit, int& first, int& end)
{
    // The work is done in 64 bits, so an anchor plus a size cannot overflow before clipping; only
    // the clipped ends, which lie in [0, limit], are narrowed to int. Example: from -5, to 20,
    // limit 10 gives first 0, end 10.
    from = std::max<i64>(from, 0);
    to = std::min<i64>(to, limit);
    // This also rejects empty or inverted ranges, such as a zero or negative size.
    if (from >= to)
        return false;
    first = static_cast<int>(from);
    end = static_cast<int>(to);
    return true;
}

// Expects first and end already clipped to the row width and the row to hold 32-bit QRgb pixels.
void fillSpan(Picture& target, int y, int first, int end, QRgb colour)
{
    QRgb* line = target.scanLine(y);
    std::fill(line + first, line + end, colour);
}

// Squares and triangles written straight into an opaque picture's rows.
void fillSquare(Picture& target, const cDMObject& o, QRgb colour)
{
    int x0, x1, y0, y1;
    if (!clip(o.X, o.X + o.ToolSize, target.width(), x0, x1)
        || !clip(o.Y, o.Y + o.ToolSize, target.height(), y0, y1))
        return;
    for (int y = y0; y < y1; ++y)
        fillSpan(target, y, x0, x1, colour);
}

void fillTriangle(Picture& target, const cDMObject& o, QRgb colour)
{
    // Row Y + d runs from X - d to X + d, for d = 0 .. ToolSize.
    int r0, r1;
    // A triangle covers ToolSize + 1 rows: size 2 at Y = 10 covers rows 10, 11 and 12, and the
    // last row is 5 pixels wide.
    if (!clip(o.Y, o.Y + o.ToolSize + 1, target.height(), r0, r1))
        return;
    for (int r = r0; r < r1; ++r) {
        // Distance below the apex; each row is one pixel wider on both sides than the row above.
        const i64 d = r - o.Y;
        int x0, x1;
        if (clip(o.X - d, o.X + d + 1, target.width(), x0, x1))
            fillSpan(target, r, x0, x1, colour);
    }
}

// A drawing surface on the target made only when Qt has to draw (circles,
// text) and ended before rows are written directly again.
class LazySurface
{
public:
    explicit LazySurface(Picture& target) : m_target(target) {}
    Graphics& graphics()
    {
        // Opened on first use, so a render with only squares and triangles never opens a surface.
        if (!m_graphics)
            m_graphics.emplace(m_target);
        return *m_graphics;
    }
    Picture& rows()
    {
        // The surface is dropped even if none is open; the next graphics() call opens a fresh one
        // on the same picture.
        m_graphics.reset();
        return m_target;
    }

private:
    Picture& m_target;
    std::optional<Graphics> m_graphics;
};

void drawFast(LazySurface& surface, const cDMObject& o, const QColor& colour)
{
    switch (o.ToolType) {
    case cDMObject::Square:
        // Alpha is forced to 255 because rows are overwritten directly, with no blending.
        fillSquare(surface.rows(), o, colour.rgb() | 0xff000000u);
        break;
    case cDMObject::Triangle:
        fillTriangle(surface.rows(), o, colour.rgb() | 0xff000000u);
        break;
    case cDMObject::Circle:
    case cDMObject::Text: {
        // The colour goes on the surface because DrawObject paints in the surface's foreground
        // colour.
        Graphics& g = surface.graphics();
        g.setForeColor(colour);
        DepthmapDrawing::DrawObject(g, o);
        break;
    }
    default:
        break;
    }
}

} // namespace

void DepthmapDrawing::DrawObject(Graphics& surface, const cDMObject& o)
{
    // Widened so that X + s and Y + s + 1 cannot overflow.
    const i64 s = o.ToolSize;
    switch (o.ToolType) {
    case cDMObject::Square: {
        int x0, x1, y0, y1;
        if (clip(o.X, o.X + s, surface.width(), x0, x1) && clip(o.Y, o.Y + s, surface.height(), y0, y1))
            surface.fillRect(x0, y0, x1 - x0, y1 - y0);
        break;
    }
    case cDMObject::Circle: {
        // A zero or negative diameter draws nothing.
        if (s <= 0)
            break;
        // The box sits at half pixels for odd sizes; it is not rounded.
        const double half = static_cast<double>(s) / 2.0;
        QPainter& p = surface.painter();
        // Antialiasing is off, so edge pixels keep the object's exact grey instead of blending
        // with what lies beneath.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(surface.foreColor());
        p.drawEllipse(QRectF(static_cast<double>(o.X) - half, static_cast<double>(o.Y) - half,
                             static_cast<double>(s), static_cast<double>(s)));
        break;
    }
    case cDMObject::Triangle: {
        // One row of pixels per line from (X - d, Y + d) to (X + d, Y + d).
        int r0, r1;
        if (!clip(o.Y, o.Y + s + 1, surface.height(), r0, r1))
            break;
        for (int r = r0; r < r1; ++r) {
            const i64 d = r - o.Y;
            int x0, x1;
            if (clip(o.X - d, o.X + d + 1, surface.width(), x0, x1))
                surface.fillRect(x0, r, x1 - x0, 1);
        }
        break;
    }
    case cDMObject::Text:
        surface.setTextSize(static_cast<double>(s));
        surface.setBold(true);
        // Anchors are clamped to plus or minus 1000000 before narrowing, so huge 64-bit values
        // cannot wrap around into the visible map.
        surface.drawString(o.Caption, static_cast<int>(std::clamp<i64>(o.X, -1000000, 1000000)),
                           static_cast<int>(std::clamp<i64>(o.Y, -1000000, 1000000)));
        break;
    default:
        break;
    }
}

void DepthmapDrawing::Render(Picture& target, const Scene& scene)
{
    if (scene.background) {
        Graphics g(target);
        g.drawPicture(*scene.background, 0, 0);
    } else {
        // Forced opaque, like the direct row writes.
        target.fill(scene.ambient.rgb() | 0xff000000u);
    }
    // A single surface serves all objects and then the cursor, so the drawing order stays bottom
    // to top.
    LazySurface surface(target);
    if (scene.objects) {
        for (const cDMObject& o : *scene.objects)
            drawFast(surface, o, o.ToolColor);
    }
    if (scene.cursor)
        drawFast(surface, *scene.cursor, scene.cursorColor);
}

PicturePtr DepthmapDrawing::HandBack(const Picture& drawing, const QColor& ambient)
{
    // Example: a 640 x 480 drawing gives a 784 x 480 picture with the drawing at x = 72.
    PicturePtr result = Picture::create(drawing.width() + 2 * Margin, drawing.height());
    result->fill(ambient.rgb() | 0xff000000u);
    Graphics g(*result);
    g.drawPicture(drawing, Margin, 0);
    return result;
}

void DepthmapDrawing::LoadBackground(Picture& background, const Picture& opened)
{
    // Cleared to black first, so transparent parts of opened show black and not the old
    // background.
    background.fill(qRgb(0, 0, 0));
    Graphics g(background);
    // The whole of opened is stretched onto the whole of background, whatever their sizes.
    g.drawPicture(opened, 0, 0, background.width(), background.height(), 0, 0, opened.width(), opened.height());
}
