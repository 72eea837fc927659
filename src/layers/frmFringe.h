#pragma once

#include "platform/DesignWindow.h"
#include "platform/Picture.h"

#include <QSize>
#include <memory>

class Canvas;
class Graphics;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

// The fringe tool: whitens the light pixels of the picture of the layer in
// Module1::useThisLayer, previewing the result on black at the width of a
// chosen depth; "&Apply" rewrites the layer's picture and mask in place,
// "&Cancel" changes nothing. Those two buttons are its only exits.
class frmFringe : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmFringe* instance();

    frmFringe();
    ~frmFringe() override;

    // --- building ---
    void Layout();
    void CreateControls();
    void CreateControls0();

    // --- controls, by name ---
    QGroupBox* GroupBox1() const;
    QLabel* StaticText1() const;
    QComboBox* PopupMenu1() const;
    Canvas* Canvas1() const;
    QSlider* Slider1() const;
    QPushButton* PushButton1() const;
    QPushButton* PushButton2() const;

    // --- control event handlers ---
    void PopupMenu1_Change();
    void Canvas1_Paint(Graphics& g);
    void Slider1_ValueChanged();
    void PushButton1_Action();
    void PushButton2_Action();

    // --- methods ---
    // Whitens the picture in place at the slider's threshold.
    void Defringe(Picture& picture);
    // Draws the preview of the whole result into g.
    void updateDisplay(Graphics& g);

    // The preview width of a depth row: 75, 65 or 55 pixels.
    static int PreviewWidthForRow(int row);

    // The preview as the canvas shows it, made when the threshold, the depth
    // or the picture last changed; null before the first.
    PicturePtr shownPreview() const { return m_shown; }

private:
    // What a preview was made from; a paint makes none while these hold.
    struct PreviewSource
    {
        std::weak_ptr<Picture> picture;
        QSize pictureSize;
        int width = 0;
        int threshold = 0;
        QSize surface;
    };

    // Makes the preview for a surface of `surface` unless it is made already.
    void preparePreview(QSize surface);

    PicturePtr m_shown;
    PreviewSource m_shownFrom;
};
