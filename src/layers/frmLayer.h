#pragma once

#include "platform/DesignWindow.h"
#include "platform/Picture.h"

#include <QRect>
#include <functional>

class BevelButton;
class Canvas;
class Graphics;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class cLayer;

// The layer editor: edits the layer in Module1::useThisLayer in place and
// has its opener draw the composition again after each change that the
// composition shows. Its only exits are "Apply" and, while adding, "&Cancel".
class frmLayer : public DesignWindow
{
    Q_OBJECT

public:
    // What the editor needs of the window that opened it. Each part may be
    // left empty: nothing is drawn again, "Center" does nothing, and the
    // editor is placed as any tool window is.
    struct Opener
    {
        // Draws the composition again after a change it shows.
        std::function<void()> render;
        // The height of the view the composition is shown in ("Center").
        std::function<int()> viewHeight;
        // Where that view is on the screen: the editor stands beside it, or
        // beside its whole window, where the screen has room.
        std::function<QRect()> viewOnScreen;
    };

    // The open window, or a new one made from its design (open event run).
    static frmLayer* instance();

    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Editing a layer of the list rather than adding one: no way to cancel
    // (the edits go straight into the listed layer), "Shuffle" and "Center"
    // are offered, and the layer has its picture already.
    void prepareForEditing();

    frmLayer();
    ~frmLayer() override;

    // The layer has a picture, so "Apply" may close the window.
    bool DidPictureLoad = false;

    // --- building ---
    void Layout();
    void CreateControls();
    void CreateControls0();

    // --- controls, by name, in tab order ---
    QLabel* StaticText1() const;
    QLineEdit* EditField1() const;
    QLabel* StaticText2() const;
    Canvas* Canvas1() const;
    QPushButton* PushButton1() const;
    QPushButton* PushButton5() const;
    QCheckBox* CheckBox2() const;
    QLabel* StaticText3() const;
    QComboBox* PopupMenu1() const;
    QCheckBox* CheckBox1() const;
    QLabel* StaticText4() const;
    QComboBox* PopupMenu2() const;
    QPushButton* PushButton4() const;
    QLabel* StaticText5() const;
    QSlider* Slider1() const;
    QLabel* StaticText6() const;
    QRadioButton* RadioButton1() const;
    QRadioButton* RadioButton2() const;
    QComboBox* PopupMenu3() const;
    QPushButton* PushButton3() const;
    QPushButton* PushButton2() const;
    QPushButton* PushButton6() const;
    QLabel* StaticText7() const;
    BevelButton* BevelButton1() const;

    // --- control event handlers ---
    void EditField1_TextChange();
    void Canvas1_Paint(Graphics& g);
    void PushButton1_Action();
    void PushButton5_Action();
    void CheckBox2_Action();
    void PopupMenu1_Change();
    void CheckBox1_Action();
    void PopupMenu2_Change();
    void PushButton4_Action();
    void Slider1_ValueChanged();
    void RadioButton1_Action();
    void RadioButton2_Action();
    void PopupMenu3_Change();
    void PushButton3_Action();
    void PushButton2_Action();
    void PushButton6_Action();
    bool BevelButton1_MouseDown(int x, int y);

    // --- window event and methods ---
    void Event_Open();
    // Has the opener compose its picture again.
    void UpdateDrawing();
    // Draws all of the layer's depth variations afresh (not while an
    // existing layer's editor is being opened).
    void ReshuffleDepthVariations();

    // The texts of the "Rotation Tool" menu, in order.
    static QStringList RotationToolItems();

protected:
    void opened() override;
    void closing() override;
    void placeForOpener(QWidget* opener) override;

private:
    // The layer under edit; a nil-object error when the slot is empty.
    cLayer& layer() const;
    // The rest of "Load Picture" once the chosen file has been opened
    // (null, and the reason, when it could not be).
    void takePicture(const PicturePtr& opened, const QString& failure);

    // Set by the two buttons that close the window.
    bool m_leftThroughButton = false;
    Opener m_opener;
};
