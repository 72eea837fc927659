/*
 * A widget that hands painting and the mouse to handler functions. A paint erases the widget when
 * asked, draws the backdrop at the top left, then lets onPaint draw over it through a Graphics. A
 * press records the button, modifiers and global position for contextual menus. Only a press that
 * onMouseDown accepts starts tracking, and only while tracking do drags and the release reach
 * their handlers. Moves with no button held go to onMouseMove.
 */
#include "platform/Canvas.h"

#include "platform/Graphics.h"

#include <QMouseEvent>
#include <QPainter>

Canvas::Canvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void Canvas::setBackdrop(PicturePtr picture)
{
    m_backdrop = std::move(picture);
    update();
}

bool Canvas::isContextualClick() const
{
    // A left click with Meta held counts as a right click.
    return m_button == Qt::RightButton || (m_button == Qt::LeftButton && (m_modifiers & Qt::MetaModifier));
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_erase)
        painter.fillRect(rect(), palette().window());
    if (m_backdrop)
        painter.drawImage(QPoint(0, 0), m_backdrop->displayImage());
    if (onPaint) {
        Graphics g(painter, width(), height());
        onPaint(g);
    }
}

void Canvas::mousePressEvent(QMouseEvent* event)
{
    m_button = event->button();
    m_modifiers = event->modifiers();
    m_globalPosition = event->globalPosition().toPoint();
    const QPoint p = event->position().toPoint();
    // With no press handler, the click is never tracked.
    m_tracking = onMouseDown ? onMouseDown(p.x(), p.y()) : false;
    event->accept();
}

void Canvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_globalPosition = event->globalPosition().toPoint();
    // Any held button makes this a drag, whichever button started it.
    if (event->buttons() != Qt::NoButton) {
        if (m_tracking && onMouseDrag)
            onMouseDrag(p.x(), p.y());
    } else if (onMouseMove) {
        onMouseMove(p.x(), p.y());
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_globalPosition = event->globalPosition().toPoint();
    const bool tracking = m_tracking;
    // Tracking is cleared before onMouseUp runs, so a release without an accepted press reaches no
    // handler.
    m_tracking = false;
    if (tracking && onMouseUp)
        onMouseUp(p.x(), p.y());
}

void Canvas::enterEvent(QEnterEvent*)
{
    if (onMouseEnter)
        onMouseEnter();
}

void Canvas::leaveEvent(QEvent*)
{
    if (onMouseExit)
        onMouseExit();
}
