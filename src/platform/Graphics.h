#pragma once

#include <QColor>
#include <QFont>
#include <QPolygon>
#include <QString>
#include <memory>

class Picture;
class QPainter;

// A drawing surface: on a Picture, on a widget's painter (a canvas) or on a
// printer page. Coordinates are pixels; shapes are not antialiased unless
// asked for, so that filled rectangles and frames cover exactly the pixels
// they name.
//
// On a Picture the QPainter is made only when a shape needs it; copying one
// picture onto another at its own size works on scan lines directly.
class Graphics
{
public:
    explicit Graphics(Picture& target);
    Graphics(QPainter& painter, int width, int height);
    Graphics(Graphics&& other) noexcept;
    Graphics& operator=(Graphics&&) = delete;
    Graphics(const Graphics&) = delete;
    ~Graphics();

    int width() const { return m_width; }
    int height() const { return m_height; }

    void setForeColor(const QColor& colour) { m_fore = colour; }
    QColor foreColor() const { return m_fore; }
    // Text sizes are in points of a 72-dpi screen, that is in pixels; 0 means
    // the default size.
    void setTextSize(double points) { m_textSize = points; }
    double textSize() const { return m_textSize; }
    void setBold(bool bold) { m_bold = bold; }
    void setItalic(bool italic) { m_italic = italic; }
    void setUnderline(bool underline) { m_underline = underline; }
    void setTextFont(const QString& family) { m_family = family; }
    void setPenWidth(int width) { m_penWidth = width < 1 ? 1 : width; }
    void setAntialias(bool on) { m_antialias = on; }

    void fillRect(int x, int y, int w, int h);
    // A frame of the pen's width drawn inside the w x h rectangle.
    void drawRect(int x, int y, int w, int h);
    void fillRoundRect(int x, int y, int w, int h, int ovalWidth, int ovalHeight);
    void drawRoundRect(int x, int y, int w, int h, int ovalWidth, int ovalHeight);
    void fillOval(int x, int y, int w, int h);
    void drawOval(int x, int y, int w, int h);
    void drawLine(int x1, int y1, int x2, int y2);
    void fillPolygon(const QPolygon& polygon);
    void drawPolygon(const QPolygon& polygon);
    // `baseline` is the y of the text's baseline.
    void drawString(const QString& text, int x, int baseline);
    int stringWidth(const QString& text);
    int textHeight();
    int textAscent();
    void setPixel(int x, int y, const QColor& colour);

    // Draws a picture at its own size with its top-left corner at (x, y),
    // its mask and alpha applied.
    void drawPicture(const Picture& source, int x, int y);
    // Draws the source rectangle (sx, sy, sw, sh) scaled into the destination
    // rectangle (dx, dy, dw, dh).
    void drawPicture(const Picture& source, int dx, int dy, int dw, int dh,
                     int sx, int sy, int sw, int sh);

    // The underlying painter, for anything the methods above do not cover.
    QPainter& painter();
    QFont font() const;

private:
    void beginPainter();
    void endPainter();
    void prepareFill();
    void prepareStroke();
    bool isPictureTarget() const { return m_picture != nullptr; }

    Picture* m_picture = nullptr;
    std::unique_ptr<QPainter> m_ownPainter;
    QPainter* m_painter = nullptr;
    int m_width = 0;
    int m_height = 0;
    QColor m_fore = Qt::black;
    double m_textSize = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    QString m_family;
    int m_penWidth = 1;
    bool m_antialias = false;
};
