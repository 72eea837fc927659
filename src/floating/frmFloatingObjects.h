#pragma once

#include "floating/FloatingRenderer.h"
#include "floating/LayerList.h"
#include "platform/DesignWindow.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"
#include "shell/cLayer.h"

#include <QColor>
#include <functional>
#include <memory>
#include <vector>

class Canvas;
class frmLayer;
class Graphics;
class PagePanel;
class PreferenceWriter;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class RectangleControl;
class UpDownArrows;

// The floating-objects document window: a stereogram composed from a
// background, a list of object layers, an overlay and focusing dots. The
// left panel has three pages (Background, Layers, Overlay) chosen with the
// popup above it; the view canvas on the right shows the composed picture.
class frmFloatingObjects : public DesignWindow
{
    Q_OBJECT

    // Pixel memory is kept for reuse while a document window works, and
    // given back once the last one is gone. Declared first, so that it goes
    // after the window's own pictures have been dropped.
    PixelMemory::Reuse m_pixelReuse;

    // The layers with their selection, picking and dragging; made before
    // myLayers, which is its list.
    LayerList m_layerList;

public:
    // The open window, or a new one made from its design (open event run),
    // already visible.
    static frmFloatingObjects* instance();

    frmFloatingObjects();
    ~frmFloatingObjects() override;

    // --- document state ---
    // The background picture prepared from the original for the mode.
    PicturePtr pBackgroundTexture;
    // The composed stereogram that the view shows and that is saved and printed.
    PicturePtr pImage;
    // The layers in drawing order: index 0 is drawn first. The layer
    // list's own, which keeps the layer popup's rows in step with it.
    LayerList::Layers& myLayers;
    // Drawn over the composition; null means no overlay.
    PicturePtr pOverlay;
    // The H key was down at the last poll (the selected layer is highlighted).
    bool DidHKey = false;

    // --- building ---
    void Layout();
    void CreateControls();
    void CreateControls0();

    // --- controls, by name ---
    QComboBox* PopupMenu2() const;
    PagePanel* PagePanel1() const;
    Canvas* Canvas2() const;
    QRadioButton* RadioButton4() const;
    RectangleControl* Rectangle1() const;
    QRadioButton* RadioButton5() const;
    RectangleControl* Rectangle2() const;
    RectangleControl* Rectangle3() const;
    QRadioButton* RadioButton1() const;
    QRadioButton* RadioButton2() const;
    QRadioButton* RadioButton3() const;
    QComboBox* PopupMenu1() const;
    UpDownArrows* UpDownArrows1() const;
    Canvas* Canvas3() const;
    QPushButton* PushButton1() const;
    QPushButton* PushButton2() const;
    QPushButton* PushButton3() const;
    Canvas* Canvas4() const;
    QCheckBox* CheckBox1() const;
    QComboBox* PopupMenu3() const;
    Canvas* Canvas1() const;
    QTimer* Timer1() const { return m_timer1; }
    QTimer* Timer2() const { return m_timer2; }

    // --- control event handlers ---
    void PopupMenu2_Change();
    void Canvas2_Paint(Graphics& g);
    bool Canvas2_MouseDown(int x, int y);
    void Canvas2_MouseUp(int x, int y);
    void RadioButton4_Action();
    bool Rectangle1_MouseDown(int x, int y);
    void Rectangle1_MouseUp(int x, int y);
    void RadioButton5_Action();
    bool Rectangle2_MouseDown(int x, int y);
    void Rectangle2_MouseUp(int x, int y);
    bool Rectangle3_MouseDown(int x, int y);
    void Rectangle3_MouseUp(int x, int y);
    void RadioButton1_Action();
    void RadioButton2_Action();
    void RadioButton3_Action();
    void PopupMenu1_Change();
    void UpDownArrows1_Down();
    void UpDownArrows1_Up();
    void Canvas3_Paint(Graphics& g);
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void Canvas4_Paint(Graphics& g);
    bool Canvas4_MouseDown(int x, int y);
    void Canvas4_MouseUp(int x, int y);
    void CheckBox1_Action();
    void PopupMenu3_Change();
    void Canvas1_Paint(Graphics& g);
    bool Canvas1_MouseDown(int x, int y);
    void Canvas1_MouseDrag(int x, int y);
    void Timer1_Action();
    void Timer2_Action();

    // --- menu items, by name; throw a nil-object error without a menu bar ---
    QMenu* HelpMenu() const;
    QAction* mnuPrefs() const;
    QAction* mnuFloatingHelp() const;
    QMenu* FileMenu() const;
    QAction* mnuFloatingClose() const;
    QAction* UntitledSeparator() const;
    QAction* mnuFloatingPrint() const;
    QAction* mnuFloatingPageSetup() const;
    QAction* UntitledItem3() const;
    QAction* mnuFloatingSavePicture() const;
    QAction* UntitledItem1() const;
    QAction* mnuFloatingOpenOverlay() const;
    QAction* UntitledItem2() const;
    QAction* mnuFloatingCreateTexture() const;
    QAction* mnuOpenBackgroundTexture() const;

    void AddMenuHandlers();

    // --- window events ---
    void Event_Close();
    void Event_Open();
    // True keeps the window open.
    bool Event_CancelClose(bool appQuitting);
    void Event_EnableMenuItems();

    // --- menu handlers ---
    bool _mnuOpenBackgroundTexture_Action();
    bool _mnuFloatingCreateTexture_Action();
    bool _mnuFloatingSavePicture_Action();
    bool _mnuFloatingOpenOverlay_Action();
    bool _mnuFloatingHelp_Action();
    bool _mnuFloatingClose_Action();
    bool _mnuFloatingPrint_Action();
    bool _mnuFloatingPageSetup_Action();
    bool _mnuPrefs_Action();

    // --- methods ---
    void RenderDrawing();
    // Asks for a texture file. `obtained` follows with true once the file's
    // picture is the background texture, with false when the dialog was
    // cancelled or the file was no picture (after the notice); the file is
    // opened only after the dialog has gone.
    void mOpenTexture(const std::function<void(bool)>& obtained = {});
    bool mCreateTexture();
    // Sets the unsaved-changes flag and the window's modified mark.
    void Modified(bool value);
    // The close prompt; true keeps the window open.
    bool Check4Save();
    // The close prompt's save; true when nothing was saved.
    bool mSavePicture();
    void SizeWindow2Picture();
    void SetpImage();
    void mOpenOverlayPicture();
    bool Modified() const;

    // The layer editor, told how to reach this window's composition.
    frmLayer* layerEditor();

    // The picture size of a row of the size popup (rows 0..8).
    static QSize pictureSizeForRow(int row);
    // The background mode the radio group stands for (FloatingRenderer::Mode).
    int backgroundMode() const;
    // The texture as it was supplied (or shrunk, or turned), and the colour
    // mode a texture mode falls back to; for inspection.
    const PicturePtr& originalBackground() const { return pOrigBackground; }
    qint64 lastColourMode() const { return LastIndex; }

protected:
    void opened() override { Event_Open(); }
    bool cancelClose(bool appQuitting) override { return Event_CancelClose(appQuitting); }
    void closing() override { Event_Close(); }
    void enableMenuItems() override { Event_EnableMenuItems(); }

private:
    void InternalBackgroundFromOriginal();
    // `obtained` follows with whether a texture was opened or created.
    void ShowBackgroundPopup(const std::function<void(bool)>& obtained = {});
    void RadioButton4Clicked();
    void RadioButton5Clicked();
    void CenterMe(bool onlyIfOffScreen);

    // The texture modes share one behaviour.
    void textureModeChosen();
    void applyTextureMode();
    // A swatch's colour picking.
    void pickSwatchColor(RectangleControl* swatch);
    // After opening or creating a texture from a colour mode, tile it.
    void textureModeAfterNewTexture(bool obtained);
    // Takes a new texture as the background source and shows it; on a
    // failure the texture in use stays.
    void takeBackground(const PicturePtr& original);
    // The plain one-button box that shows a message alone.
    void plainMessage(const QString& text);
    // The layer popup shown as the layer list is: a row per layer and the
    // selected layer's row chosen, then the thumbnail made anew.
    void showLayerRows();
    // The background mode, the tile and the swatch colours, as the
    // renderer and the background preview take them.
    FloatingRenderer::Scene backgroundScene() const;
    // The side panel's previews are made here, when what they show has
    // changed; their paint handlers only draw them.
    void showBackgroundPreview();
    void showLayerThumbnail();
    void showOverlayPreview();
    // The focusing dot with its white transparent, made once per window.
    PicturePtr focusingDot();
    void readSwatch(RectangleControl* swatch, const QString& key, const QColor& fallback);
    void writeSwatch(PreferenceWriter& writer, RectangleControl* swatch, const QString& key);
    QAction* requireItem(const QString& name) const;
    QMenu* requireMenu(const QString& name) const;

    bool isDirty = false;
    PicturePtr pOrigBackground;
    qint64 LastIndex = 0;

    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    FloatingRenderer m_renderer;
    PicturePtr m_dot;
    PicturePtr m_backgroundPreview;
    PicturePtr m_layerThumbnail;
    PicturePtr m_overlayPreview;
};
