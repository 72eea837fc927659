#pragma once

#include "platform/Picture.h"

#include <QWidget>
#include <functional>

class Graphics;

// A drawing area. Paint handlers draw through a Graphics; a press handler
// that returns true takes the click, and only then do the drags and the
// release of that click reach the canvas.
class Canvas : public QWidget
{
    Q_OBJECT

public:
    explicit Canvas(QWidget* parent = nullptr);

    std::function<void(Graphics&)> onPaint;
    std::function<bool(int x, int y)> onMouseDown;
    std::function<void(int x, int y)> onMouseDrag;
    std::function<void(int x, int y)> onMouseUp;
    std::function<void(int x, int y)> onMouseMove;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

    // A picture drawn under whatever the paint handler draws.
    void setBackdrop(PicturePtr picture);
    PicturePtr backdrop() const { return m_backdrop; }
    // Fill with the window's background before each paint (the default).
    void setEraseBackground(bool erase) { m_erase = erase; }

    // The button and global position of the press being handled, for
    // contextual menus.
    Qt::MouseButton pressedButton() const { return m_button; }
    QPoint lastGlobalPosition() const { return m_globalPosition; }
    bool isContextualClick() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PicturePtr m_backdrop;
    bool m_erase = true;
    bool m_tracking = false;
    Qt::MouseButton m_button = Qt::NoButton;
    Qt::KeyboardModifiers m_modifiers;
    QPoint m_globalPosition;
};
