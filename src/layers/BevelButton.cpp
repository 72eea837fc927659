/*
 * A push button whose work happens on the press rather than on the release. mousePressEvent runs
 * onMouseDown and lifts the button again at once, and paintEvent always draws a menu indicator.
 */
#include "layers/BevelButton.h"

#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

BevelButton::BevelButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    setDefault(false);
}

void BevelButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons and presses on a disabled button are ignored, so they go on to the parent.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint p = event->position().toPoint();
    // Shown pressed while the handler runs.
    setDown(true);
    const bool taken = onMouseDown ? onMouseDown(p.x(), p.y()) : false;
    // The menu has had the release; the button must not stay pressed.
    setDown(false);
    Q_UNUSED(taken);
}

void BevelButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::HasMenu;
    painter.drawControl(QStyle::CE_PushButton, option);
}
