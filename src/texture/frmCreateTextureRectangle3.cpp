#include "texture/frmCreateTextureRectangle3.h"

#include <QEvent>
#include <QPainter>

frmCreateTextureRectangle3::frmCreateTextureRectangle3(int index, QWidget* parent)
    : RectangleControl(parent), m_index(index)
{
}

void frmCreateTextureRectangle3::paintEvent(QPaintEvent* event)
{
    RectangleControl::paintEvent(event);
    if (isEnabled())
        return;
    // A disabled swatch takes no clicks; a veil says so, as the other
    // controls of its group look greyed.
    QPainter painter(this);
    QColor veil = palette().color(QPalette::Window);
    veil.setAlpha(150);
    painter.fillRect(rect(), veil);
}

void frmCreateTextureRectangle3::changeEvent(QEvent* event)
{
    RectangleControl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}
