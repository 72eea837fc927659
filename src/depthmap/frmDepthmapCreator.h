#pragma once

#include "depthmap/cDMObject.h"
#include "platform/DesignWindow.h"
#include "platform/Picture.h"

#include <memory>
#include <vector>

class Canvas;
class Graphics;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class RectangleControl;

// The depth-map creator: the user places grey squares, circles, triangles
// and text on a 640 x 480 map over an ambient grey or a loaded depth map.
// Every close hands the map back in Module1::gPicture, with 72 pixels of
// ambient grey on each side; the window has no close box and no cancel.
class frmDepthmapCreator : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmDepthmapCreator* instance();

    frmDepthmapCreator();
    ~frmDepthmapCreator() override;

    // The working map: what the canvas shows and what closing hands back.
    PicturePtr pImage;
    // Placed objects; placement order is drawing order.
    std::vector<cDMObject> myObjects;
    // The preview of the current tool at the mouse; empty while closing.
    std::shared_ptr<cDMObject> myMouse;
    // The loaded depth map, shown when "Other Depthmap" is chosen.
    PicturePtr pBackground;

    QGroupBox* GroupBox1 = nullptr;
    QComboBox* PopupMenu1 = nullptr;
    QLabel* StaticText4 = nullptr;
    RectangleControl* Rectangle2 = nullptr;
    QSlider* Slider3 = nullptr;
    QPushButton* BevelButton5 = nullptr;
    QPushButton* BevelButton1 = nullptr;
    QPushButton* BevelButton2 = nullptr;
    QPushButton* BevelButton3 = nullptr;
    QPushButton* BevelButton4 = nullptr;
    QLabel* StaticText1 = nullptr;
    QSlider* SliderSize = nullptr;
    QLabel* StaticText2 = nullptr;
    RectangleControl* Rectangle1 = nullptr;
    QSlider* SliderToolColor = nullptr;
    QPushButton* PushButton1 = nullptr;
    QLabel* StaticText3 = nullptr;
    Canvas* Canvas1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Control handlers.
    void PopupMenu1_Open();
    void PopupMenu1_Change();
    void Slider3_ValueChanged();
    void BevelButton5_Action();
    void BevelButton1_Action();
    void BevelButton2_Action();
    void BevelButton3_Action();
    void BevelButton4_Action();
    void SliderSize_ValueChanged();
    void SliderToolColor_ValueChanged();
    void PushButton1_Action();
    void Canvas1_Paint(Graphics& g);
    void Canvas1_MouseMove(int x, int y);
    bool Canvas1_MouseDown(int x, int y);
    void Timer1_Action();

    // Menu items of the window's bar.
    QMenu* HelpMenu() const;
    QAction* mnuDepthMapHelp() const;
    QMenu* FileMenu() const;
    QAction* mnuUseDepthmap() const;
    QAction* UntitledSeparator() const;
    QAction* mnuSaveDepthMap() const;
    QAction* mnuOpenDepthmap() const;

    // Menu commands.
    bool mnuSaveDepthMap_Action();
    bool mnuDepthMapHelp_Action();
    bool mnuUseDepthmap_Action();
    bool mnuOpenDepthmap_Action();

    // Redraws the map from scratch and shows it.
    void RenderDrawing();
    // The tool of the pressed tool button (the highest wins), 0 for none.
    int GetToolType() const;
    // One object in the surface's foreground colour.
    void DrawObject(Graphics& surface, const cDMObject& object);

protected:
    void opened() override;
    void closing() override;
    void enableMenuItems() override;
    void done(int result) override;

private:
    void CreateControls();
    void AddMenuHandlers();
    QPushButton* makeToolButton(const QString& name, const QString& caption, int top, bool pressed);
    // Points the cursor object at the tool the buttons now show and redraws.
    void takeToolFromButtons();
};
