#pragma once

#include "platform/DesignWindow.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"
#include "platform/WindowPlacement.h"

#include <QImage>
#include <memory>

class Canvas;
class Graphics;
class HiddenImageThread;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

// The hidden-image document window: takes a depth map and a texture, renders
// a stereogram from them on a worker thread while it shows the progress, and
// undoes, saves, prints and shows the result full screen.
class frmHiddenImage : public DesignWindow
{
    Q_OBJECT

    // Pixel memory is kept for reuse while a document window works, and
    // given back once the last one is gone. Declared first, so that it goes
    // after the window's own pictures have been dropped.
    PixelMemory::Reuse m_pixelReuse;

public:
    // The open window, or a new one made from its design.
    static frmHiddenImage* instance();

    frmHiddenImage();
    ~frmHiddenImage() override;

    // --- document ---
    PicturePtr pDepthMap;     // the depth map in use
    PicturePtr pTexture;      // the tile that renders repeat
    bool didDepthmapOpen = false;
    bool didTextureOpen = false;
    bool didConvert = false;  // a rendered stereogram is shown
    PicturePtr pUndoPict;     // the depth map as it was when the last render started
    PicturePtr pOrig;         // the texture as taken, before sizing
    PicturePtr pImage;        // the rendered stereogram
    std::shared_ptr<HiddenImageThread> t;  // the worker of the latest render

    // --- controls ---
    QGroupBox* GroupBox1 = nullptr;
    Canvas* Canvas1 = nullptr;
    QComboBox* PopupMenu1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QSlider* Slider1 = nullptr;
    QLabel* StaticText4 = nullptr;
    QSlider* Slider2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QLabel* StaticText41 = nullptr;
    QSlider* Slider3 = nullptr;
    QPushButton* PushButton2 = nullptr;
    Canvas* Canvas2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    Canvas* Canvas3 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    // --- control handlers ---
    void Canvas1_Paint(Graphics& g);
    bool Canvas1_MouseDown(int x, int y);
    void Canvas1_MouseUp(int x, int y);
    void PopupMenu1_Open();
    void PopupMenu1_Change();
    void Slider1_ValueChanged();
    void Slider2_ValueChanged();
    void PushButton1_Action();
    void PushButton2_Action();
    void Canvas2_Paint(Graphics& g);
    bool Canvas2_MouseDown(int x, int y);
    void Canvas2_MouseUp(int x, int y);
    void Canvas3_Paint(Graphics& g);
    void Canvas3_MouseUp(int x, int y);
    bool Canvas3_MouseDown(int x, int y);
    void PushButton3_Action();
    void Timer1_Action();
    void Timer2_Action();

    // --- menu items of the window's bar ---
    QMenu* FileMenu() const;
    QAction* mnuOpenDepthMap() const;
    QAction* mnuCreateDepthmap() const;
    QAction* UntitledSeparator() const;
    QAction* mnuOpenHiddenTexture() const;
    QAction* mnuCreateHiddenTexture() const;
    QAction* UntitledItem2() const;
    QAction* mnuSaveImage() const;
    QAction* UntitledItem1() const;
    QAction* mnuHiddenPageSetup() const;
    QAction* mnuHiddenPrint() const;
    QAction* UntitledItem41() const;
    QAction* FileClose() const;
    QMenu* EditMenu() const;
    QAction* EditUndo() const;
    QAction* UntitledItem3() const;
    QAction* EditCreateStereogram() const;
    QMenu* HelpMenu() const;
    QAction* mnuHiddenHelp() const;
    QAction* mnuPrefs() const;

    // --- menu commands (each returns false: not marked as handled) ---
    bool mnuOpenDepthMap_Action();
    bool mnuOpenHiddenTexture_Action();
    bool mnuCreateHiddenTexture_Action();
    bool mnuCreateDepthmap_Action();
    bool mnuSaveImage_Action();
    bool EditUndo_Action();
    bool FileClose_Action();
    bool mnuHiddenHelp_Action();
    bool EditCreateStereogram_Action();
    bool mnuHiddenPageSetup_Action();
    bool mnuHiddenPrint_Action();
    bool mnuPrefs_Action();

    // --- methods ---
    // Fits the window around the picture view, inside the screen's
    // available area.
    void SizeForm2Canvas();
    // Makes a copy of p the depth map.
    void OpenThisPicture(const PicturePtr& p);
    void mOpenTexture();
    void mCreateTexture();
    // The close question; true keeps the window open.
    bool Check4Save();
    bool Modified() const { return isDirty; }
    void Modified(bool value);
    // True from the start of a render until the tick that takes its result.
    bool isRendering() const;

protected:
    void opened() override;
    bool cancelClose(bool appQuitting) override;
    void closing() override;
    void enableMenuItems() override;

private:
    void CreateControls();
    void AddMenuHandlers();
    void InternalTextureFromOriginal();
    void mRender();
    void mCreateDepthmap();
    void mOpenDepthmap();
    void CenterMe();
    void placeFirst();
    // Moves the window's frame where the rule puts it on its screen.
    void placeBy(const WindowPlacement::Rule& rule);
    void DisableGUI();
    void EnableGUI();
    void setRenderControlsEnabled(bool enabled);

    // Makes a depth map that nobody else holds the window's own.
    void takeDepthMap(const PicturePtr& fresh);
    // The available area of the screen the window belongs to, and the
    // largest content size that fits into it.
    QRect screenArea() const;
    QSize contentRoom() const;
    void rebuildThumbnail();
    // The contextual menu of the two depth-map views.
    void depthMapMenu(Canvas* from);

    bool isDirty = false;
    // The depth map the last render was started with: undo writes only
    // into that one.
    std::weak_ptr<Picture> m_renderedDepthMap;

    // What the views show, made once per picture rather than on every paint.
    std::weak_ptr<Picture> m_thumbnailOf;
    PicturePtr m_thumbnail;
    std::weak_ptr<Picture> m_previewOf;
    PicturePtr m_preview;
    QPoint m_previewAt;
};
