#pragma once

#include "platform/DesignWindow.h"
#include "platform/Picture.h"

#include <QColor>
#include <array>

class Canvas;
class Graphics;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QTimer;
class frmCreateTextureRectangle3;

// The texture generator: a modal tool that makes one 144 x 144 tile of one of
// six kinds. "&Use Texture" hands a copy of the tile back through
// Module1::gPicture; "&Cancel" (and any other way the window goes) leaves
// that slot empty. The swatch colours and the colour count live in the
// preferences section "TextureCreator" between openings.
class frmCreateTexture : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmCreateTexture* instance();

    frmCreateTexture();
    ~frmCreateTexture() override;

    // Controls, by their design names.
    QGroupBox* GroupBox1() const;
    QLabel* StaticText1() const;
    QComboBox* PopupMenu1() const;
    frmCreateTextureRectangle3* Rectangle3(int index) const;
    QPushButton* PushButton2() const;
    QPushButton* PushButton3() const;
    Canvas* Canvas1() const;
    QFrame* Separator1() const;
    QPushButton* PushButton1() const;
    QPushButton* PushButton5() const;
    QComboBox* PopupMenu2() const;
    QTimer* Timer1() const;

    // Control handlers.
    void PopupMenu1_Change();
    bool Rectangle3_MouseDown(frmCreateTextureRectangle3* swatch, int x, int y);
    void PushButton2_Action();
    void PushButton3_Action();
    void Canvas1_Paint(Graphics& g);
    void PushButton1_Action();
    void PushButton5_Action();
    void PopupMenu2_Change();
    void Timer1_Action();

    // Menu items of the window's menu bar.
    QMenu* HelpMenu() const;
    QAction* mnuTextureHelp() const;
    QMenu* FileMenu() const;
    QAction* mnuSaveTexture() const;

    void AddMenuHandlers();
    void Event_Close();
    void Event_Open();
    void Event_EnableMenuItems();
    bool mnuSaveTexture_Action();
    bool mnuTextureHelp_Action();

    // A new tile of the chosen kind into the preview.
    void GenerateTile();
    // The current tile; null only before the first generation.
    PicturePtr currentTile() const { return tileCanvas; }

protected:
    void opened() override;
    void closing() override;
    void enableMenuItems() override;

private:
    void Layout();
    void CreateControls();
    void CreateControls0();
    PicturePtr CreateFractal();

    // Shows exactly as many swatches as the colour count says.
    void showSwatchesForCount();
    void setColorGroupEnabled(bool enabled);
    int colorCount() const;

    PicturePtr tileCanvas;
    std::array<frmCreateTextureRectangle3*, 6> m_swatches{};
    QTimer* m_timer = nullptr;
    bool m_handedOver = false;
    // Set once the stored settings are shown: from then on a colour or a
    // count is the user's choice, stored as such on closing.
    bool m_settingsTaken = false;
};
