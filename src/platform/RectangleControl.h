#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

// A filled rectangle with a border, optionally clickable (colour swatches,
// framed areas).
class RectangleControl : public QWidget
{
    Q_OBJECT

public:
    explicit RectangleControl(QWidget* parent = nullptr);

    void setFillColor(const QColor& colour);
    QColor fillColor() const { return m_fill; }
    void setBorderColor(const QColor& colour);
    QColor borderColor() const { return m_border; }
    // 0 draws no border.
    void setBorderWidth(int width);
    int borderWidth() const { return m_borderWidth; }

    std::function<bool(int x, int y)> onMouseDown;
    std::function<void(int x, int y)> onMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_fill = Qt::white;
    QColor m_border = Qt::black;
    int m_borderWidth = 1;
    bool m_tracking = false;
};
