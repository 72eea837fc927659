/*
 * Builds two tool buttons inside the widget and forwards their clicks to onUp and onDown. Each
 * callback is checked for being set at the moment of the click, so either may be left empty or be
 * assigned after construction. resizeEvent splits the widget's height between the two buttons.
 */
#include "floating/UpDownArrows.h"

#include <QToolButton>

namespace {

QToolButton* makeArrow(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    // The arrows are far smaller than a tool button's usual size.
    button->setIconSize(QSize(7, 5));
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; margin: 0px; }"));
    return button;
}

} // namespace

UpDownArrows::UpDownArrows(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_up = makeArrow(Qt::UpArrow, this);
    m_down = makeArrow(Qt::DownArrow, this);
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (onUp)
            onUp();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (onDown)
            onDown();
    });
}

void UpDownArrows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The lower button takes the odd row: at a height of 23 the upper button gets 11 rows and the
    // lower one 12.
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}
