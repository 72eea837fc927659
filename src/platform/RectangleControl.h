#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

// A filled rectangle with a border, optionally clickable (colour swatches,
// framed areas). Disabled, it is drawn greyed under a veil of the window's
// colour.
class RectangleControl : public QWidget
{
    Q_OBJECT

public:
    // How much of the window's colour covers a disabled rectangle (of 255).
    static constexpr int DisabledVeilAlpha = 150;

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
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_fill = Qt::white;
    QColor m_border = Qt::black;
    int m_borderWidth = 1;
    bool m_tracking = false;
};
