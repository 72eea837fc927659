/*
 * Paints a filled rectangle with its border drawn as four strips inside its edges, veiled when
 * disabled, and passes mouse presses and releases on to optional callbacks.
 */
#include "platform/RectangleControl.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

RectangleControl::RectangleControl(QWidget* parent) : QWidget(parent)
{
    // The rectangle never takes keyboard focus.
    setFocusPolicy(Qt::NoFocus);
}

void RectangleControl::setFillColor(const QColor& colour)
{
    m_fill = colour;
    update();
}

void RectangleControl::setBorderColor(const QColor& colour)
{
    m_border = colour;
    update();
}

void RectangleControl::setBorderWidth(int width)
{
    // A negative width is clamped to 0, which paintEvent draws as no border.
    m_borderWidth = width < 0 ? 0 : width;
    update();
}

void RectangleControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
    const int b = m_borderWidth;
    if (b > 0) {
        // The strips lie inside the widget: with a width of 3 on a widget 20 pixels wide, the
        // right strip covers x from 17 to 19.
        painter.fillRect(0, 0, width(), b, m_border);
        painter.fillRect(0, height() - b, width(), b, m_border);
        painter.fillRect(0, 0, b, height(), m_border);
        painter.fillRect(width() - b, 0, b, height(), m_border);
    }
    if (isEnabled())
        return;
    // A disabled swatch takes no clicks; a veil of the window's colour says
    // so, as the labels and buttons beside it look greyed. The swatches of
    // every window share this one look.
    QColor veil = palette().color(QPalette::Window);
    veil.setAlpha(DisabledVeilAlpha);
    painter.fillRect(rect(), veil);
}

void RectangleControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A repaint is needed when the enabled state flips, so that the veil appears or goes.
    if (event->type() == QEvent::EnabledChange)
        update();
}

void RectangleControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A release reaches onMouseUp only when onMouseDown returned true for that press; with no
    // press handler set, the press is not tracked.
    m_tracking = onMouseDown ? onMouseDown(p.x(), p.y()) : false;
    event->accept();
}

void RectangleControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_tracking && onMouseUp)
        onMouseUp(p.x(), p.y());
    // The flag is cleared so that a later release without a tracked press does not fire onMouseUp.
    m_tracking = false;
}
