#pragma once

#include <QPushButton>
#include <functional>

// A caption-only button with a pop-up-menu indicator whose work is done the
// moment the mouse goes down (it pops up a menu there). It takes no focus.
class BevelButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BevelButton(const QString& caption, QWidget* parent = nullptr);

    // Raised on a left press at the press position; returns whether the
    // click is taken (a click that is not taken is over once it returns).
    std::function<bool(int x, int y)> onMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
