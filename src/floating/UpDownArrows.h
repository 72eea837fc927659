#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

// A pair of small arrows, one above the other, each a momentary button:
// the upper one raises onUp, the lower one onDown. Takes no keyboard focus.
class UpDownArrows : public QWidget
{
    Q_OBJECT

public:
    explicit UpDownArrows(QWidget* parent = nullptr);

    std::function<void()> onUp;
    std::function<void()> onDown;

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};
