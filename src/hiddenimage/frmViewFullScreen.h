#pragma once

#include "platform/DesignWindow.h"
#include "platform/Picture.h"

class Canvas;
class Graphics;
class QPushButton;
class QScreen;

// Shows the picture in Module1::gFullScreen alone on a black screen, shrunk
// when it is larger than the screen, until "Close" is pressed.
class frmViewFullScreen : public DesignWindow
{
    Q_OBJECT

public:
    // The open viewer, or a new one made from its design.
    static frmViewFullScreen* instance();

    frmViewFullScreen();

    Canvas* Canvas1 = nullptr;
    QPushButton* PushButton1 = nullptr;

    // Lays the picture out on the canvas at its present size and shows it.
    void DrawImage();
    void Canvas1_Paint(Graphics& g);
    void PushButton1_Action();

    // Opens the viewer full screen on `screen`.
    void setScreenTo(QScreen* screen);
    // What the canvas shows: canvas-sized, black around the stereogram.
    PicturePtr shownPicture() const { return pImage; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PicturePtr pImage;
    QSize m_laidOutFor;
};
