/*
 * Draws shapes, text and pictures onto either a Picture's image or a painter supplied by the
 * caller. With a Picture target, beginPainter creates a QPainter on first need and endPainter ends
 * it. The direct scan-line paths (opaque fills, setPixel, unscaled drawPicture) run only while no
 * painter is open, and drawPicture ends an open one first. prepareFill, prepareStroke and font()
 * read colour, pen, font and antialiasing fields each time a shape is drawn.
 */
#include "platform/Graphics.h"

#include "platform/Picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {

// Source-over of one row: `source` (plain RGB32, or premultiplied when
// `sourceAlpha`) through an optional mask row onto `dest`.
void blendRow(QRgb* dest, const QRgb* source, const QRgb* maskRow, int count,
              bool sourceAlpha, bool destAlpha)
{
    // With no mask and an opaque source, every pixel replaces the destination, so the row is
    // copied whole.
    if (!maskRow && !sourceAlpha) {
        std::memcpy(dest, source, sizeof(QRgb) * static_cast<size_t>(count));
        return;
    }
    for (int i = 0; i < count; ++i) {
        QRgb s = source[i];
        if (maskRow) {
            // Mask coverage: a black mask pixel (gray 0) gives k = 255 and is drawn fully, while
            // white gives 0 and is skipped.
            const int k = 255 - qGray(maskRow[i]);
            if (k == 0)
                continue;
            if (k != 255) {
                const int a = sourceAlpha ? qAlpha(s) : 255;
                // Partial coverage scales all four premultiplied channels by k/255 with rounding;
                // red 200 with k 128 gives (25600 + 127) / 255 = 100.
                s = qRgba((qRed(s) * k + 127) / 255, (qGreen(s) * k + 127) / 255,
                          (qBlue(s) * k + 127) / 255, (a * k + 127) / 255);
            } else if (!sourceAlpha) {
                // A fully covered opaque source sets alpha to 255 whatever the source's top byte
                // holds.
                dest[i] = s | 0xff000000u;
                continue;
            }
        }
        const int sa = qAlpha(s);
        if (sa == 255) {
            dest[i] = s;
            continue;
        }
        if (sa == 0)
            continue;
        const QRgb d = dest[i];
        // Premultiplied source-over per channel is s + d * (255 - sa) / 255; with sa 128 over a
        // destination red of 255 this adds (32385 + 127) / 255 = 127.
        const int inv = 255 - sa;
        const int r = qRed(s) + (qRed(d) * inv + 127) / 255;
        const int g = qGreen(s) + (qGreen(d) * inv + 127) / 255;
        const int b = qBlue(s) + (qBlue(d) * inv + 127) / 255;
        // An opaque destination keeps alpha 255, and only a destination with alpha accumulates
        // coverage.
        const int a = destAlpha ? sa + (qAlpha(d) * inv + 127) / 255 : 255;
        // Rounding can push a sum past 255, so each channel is clamped.
        dest[i] = qRgba(std::min(r, 255), std::min(g, 255), std::min(b, 255), std::min(a, 255));
    }
}

} // namespace

Graphics::Graphics(Picture& target)
    : m_picture(&target), m_width(target.width()), m_height(target.height())
{
}

Graphics::Graphics(QPainter& painter, int width, int height)
    : m_painter(&painter), m_width(width), m_height(height)
{
}

// The owned painter is moved and the source's raw pointers are nulled, so the moved-from object's
// destructor ends nothing and cannot reach the picture.
Graphics::Graphics(Graphics&& other) noexcept
    : m_picture(other.m_picture),
      m_ownPainter(std::move(other.m_ownPainter)),
      m_painter(other.m_painter),
      m_width(other.m_width),
      m_height(other.m_height),
      m_fore(other.m_fore),
      m_textSize(other.m_textSize),
      m_bold(other.m_bold),
      m_italic(other.m_italic),
      m_underline(other.m_underline),
      m_family(other.m_family),
      m_penWidth(other.m_penWidth),
      m_antialias(other.m_antialias)
{
    other.m_picture = nullptr;
    other.m_painter = nullptr;
}

Graphics::~Graphics()
{
    // Only a painter this object made is ended; a caller's painter is left open.
    endPainter();
}

void Graphics::beginPainter()
{
    // An open painter, whether owned or the caller's, is reused. With neither a picture nor a
    // painter, nothing is made.
    if (m_painter)
        return;
    if (m_picture) {
        m_ownPainter = std::make_unique<QPainter>(&m_picture->m_image);
        m_painter = m_ownPainter.get();
    }
}

void Graphics::endPainter()
{
    if (m_ownPainter) {
        m_ownPainter->end();
        m_ownPainter.reset();
        // Clearing m_painter re-enables the direct scan-line paths in fillRect and setPixel.
        m_painter = nullptr;
    }
}

QPainter& Graphics::painter()
{
    beginPainter();
    return *m_painter;
}

QFont Graphics::font() const
{
    QFont f;
    // "System" and an empty family keep QFont's default family.
    if (!m_family.isEmpty() && m_family != QLatin1String("System"))
        f.setFamily(m_family);
    // The size is rounded to whole pixels, so 10.5 gives 11; zero or negative sizes give 12.
    f.setPixelSize(m_textSize > 0 ? static_cast<int>(m_textSize + 0.5) : 12);
    f.setBold(m_bold);
    f.setItalic(m_italic);
    f.setUnderline(m_underline);
    return f;
}

void Graphics::prepareFill()
{
    beginPainter();
    m_painter->setRenderHint(QPainter::Antialiasing, m_antialias);
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(m_fore);
}

void Graphics::prepareStroke()
{
    beginPainter();
    m_painter->setRenderHint(QPainter::Antialiasing, m_antialias);
    QPen pen(m_fore);
    pen.setWidth(m_penWidth);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
}

void Graphics::fillRect(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    // Rows are written directly only when no painter is open, the picture has no alpha and the
    // colour is opaque, so each pixel is simply replaced.
    if (m_picture && !m_painter && !m_picture->hasAlpha() && m_fore.alpha() == 255) {
        // Plain fills are the common case (backgrounds, swatches): write them directly.
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        // The rectangle is clipped to the picture; x = -5 with w = 10 writes columns 0 to 4.
        const int x1 = std::min(x + w, m_width), y1 = std::min(y + h, m_height);
        const QRgb c = m_fore.rgb() | 0xff000000u;
        for (int yy = y0; yy < y1; ++yy)
            std::fill(m_picture->scanLine(yy) + x0, m_picture->scanLine(yy) + std::max(x0, x1), c);
        return;
    }
    beginPainter();
    m_painter->fillRect(QRect(x, y, w, h), m_fore);
}

void Graphics::drawRect(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const int p = m_penWidth;
    // A pen at least half either side leaves no interior, so the rectangle is filled solid; w = 6
    // with pen 3 fills.
    if (2 * p >= w || 2 * p >= h) {
        fillRect(x, y, w, h);
        return;
    }
    // The top and bottom bands span the full width, and the sides fill only between them, so no
    // pixel is drawn twice; 10 x 8 with pen 2 gives sides 2 x 4 at y + 2.
    fillRect(x, y, w, p);
    fillRect(x, y + h - p, w, p);
    fillRect(x, y + p, p, h - 2 * p);
    fillRect(x + w - p, y + p, p, h - 2 * p);
}

void Graphics::fillRoundRect(int x, int y, int w, int h, int ovalWidth, int ovalHeight)
{
    if (w <= 0 || h <= 0)
        return;
    prepareFill();
    // QPainter takes corner radii, so the oval diameters are halved.
    m_painter->drawRoundedRect(QRectF(x, y, w, h), ovalWidth / 2.0, ovalHeight / 2.0);
}

void Graphics::drawRoundRect(int x, int y, int w, int h, int ovalWidth, int ovalHeight)
{
    if (w <= 0 || h <= 0)
        return;
    prepareStroke();
    // The pen is centred on its path, so insetting by half its width keeps the stroke inside w x
    // h; pen 4 insets by 2 and shrinks each side by 4.
    const double half = m_penWidth / 2.0;
    m_painter->drawRoundedRect(QRectF(x + half, y + half, w - m_penWidth, h - m_penWidth),
                               ovalWidth / 2.0, ovalHeight / 2.0);
}

void Graphics::fillOval(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    prepareFill();
    m_painter->drawEllipse(QRectF(x, y, w, h));
}

void Graphics::drawOval(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    prepareStroke();
    const double half = m_penWidth / 2.0;
    m_painter->drawEllipse(QRectF(x + half, y + half, w - m_penWidth, h - m_penWidth));
}

void Graphics::drawLine(int x1, int y1, int x2, int y2)
{
    prepareStroke();
    m_painter->drawLine(x1, y1, x2, y2);
}

void Graphics::fillPolygon(const QPolygon& polygon)
{
    prepareFill();
    m_painter->drawPolygon(polygon);
}

void Graphics::drawPolygon(const QPolygon& polygon)
{
    prepareStroke();
    m_painter->drawPolygon(polygon);
}

void Graphics::drawString(const QString& text, int x, int baseline)
{
    beginPainter();
    m_painter->setRenderHint(QPainter::TextAntialiasing, m_antialias);
    m_painter->setFont(font());
    m_painter->setPen(m_fore);
    m_painter->drawText(QPoint(x, baseline), text);
}

int Graphics::stringWidth(const QString& text)
{
    return QFontMetrics(font()).horizontalAdvance(text);
}

int Graphics::textHeight()
{
    return QFontMetrics(font()).height();
}

int Graphics::textAscent()
{
    return QFontMetrics(font()).ascent();
}

void Graphics::setPixel(int x, int y, const QColor& colour)
{
    // The colour's rgba value is stored as given, with no blending.
    if (m_picture && !m_painter) {
        m_picture->setPixel(x, y, colour.rgba());
        return;
    }
    beginPainter();
    m_painter->fillRect(QRect(x, y, 1, 1), colour);
}

void Graphics::drawPicture(const Picture& source, int x, int y)
{
    if (!m_picture) {
        beginPainter();
        m_painter->drawImage(QPoint(x, y), source.displayImage());
        return;
    }
    // The row loop below writes the image directly, so no painter may hold it meanwhile.
    endPainter();
    // Drawing a picture onto itself reads from a copy.
    PicturePtr selfCopy;
    const Picture* src = &source;
    // Drawing a picture onto itself would otherwise read rows already overwritten.
    if (src == m_picture) {
        selfCopy = source.clone();
        src = selfCopy.get();
    }
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // With x = -3, destination column 0 reads source column 3, since the offset is x0 - x.
    const int x1 = std::min(x + src->width(), m_width), y1 = std::min(y + src->height(), m_height);
    if (x0 >= x1 || y0 >= y1)
        return;
    // Mask rows are indexed with the same coordinates as the source rows.
    const Picture* mask = src->maskIfAny();
    const bool sourceAlpha = src->hasAlpha();
    const bool destAlpha = m_picture->hasAlpha();
    for (int yy = y0; yy < y1; ++yy) {
        const int sy = yy - y;
        blendRow(m_picture->scanLine(yy) + x0, src->constScanLine(sy) + (x0 - x),
                 mask ? mask->constScanLine(sy) + (x0 - x) : nullptr, x1 - x0, sourceAlpha, destAlpha);
    }
}

void Graphics::drawPicture(const Picture& source, int dx, int dy, int dw, int dh,
                           int sx, int sy, int sw, int sh)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // An unscaled draw of the whole source onto a picture goes through the scan-line blend, which
    // applies the mask.
    if (m_picture && dw == sw && dh == sh && sx == 0 && sy == 0 && sw == source.width() && sh == source.height()) {
        drawPicture(source, dx, dy);
        return;
    }
    QImage image = source.displayImage();
    // copy() makes a deep copy, so the painter does not read the image it is writing into.
    if (&source == m_picture)
        image = image.copy();
    beginPainter();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(QRect(dx, dy, dw, dh), image, QRect(sx, sy, sw, sh));
    // Smooth filtering is turned on only for this scaled draw, so later drawing stays unfiltered.
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
}
