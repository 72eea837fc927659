/*
 * Runs the floating-objects window. It builds the controls, holds the composed picture pImage, the
 * background pair (pOrigBackground and the tile built from it), the overlay and the LayerList, and
 * recomposes pImage through FloatingRenderer whenever one of these changes. Most handlers follow
 * the same order: change the state, rebuild the picture when its size may change (SetpImage), call
 * RenderDrawing, refresh the affected side-panel preview, then mark the window modified. Event
 * handlers run through HandlerGuard::wrap, paints swallow exceptions through quietPaint, and
 * previews through previewOrNothing. Event_Open sets the first size, colours and gradient mode,
 * and Event_Close stores the swatch colours and shows the main window again.
 */
#include "floating/frmFloatingObjects.h"

#include "floating/BackgroundTile.h"
#include "floating/PagePanel.h"
#include "floating/UpDownArrows.h"
#include "floating/mbFloatingObject.h"
#include "layers/frmLayer.h"
#include "picturefiles/PictureFile.h"
#include "platform/Canvas.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/HandlerGuard.h"
#include "platform/KeyState.h"
#include "platform/RectangleControl.h"
#include "platform/UserDialogs.h"
#include "platform/WindowPlacement.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Output.h"
#include "shell/Module1Services.h"
#include "shell/Module1Transforms.h"
#include "shell/PictureChooser.h"
#include "shell/PreferenceValue.h"
#include "shell/PreferenceWriter.h"
#include "shell/ResourcePictures.h"
#include "shell/frmMain.h"
#include "shell/frmPrefs.h"
#include "shell/iniClass.h"
#include "texture/frmCreateTexture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>

namespace {

// The preferences section and keys under which the three swatch colours are read in Event_Open and
// written in Event_Close.
const QString kSection = QStringLiteral("FloatingObject");
const QString kSolidColor = QStringLiteral("SolidColor");
const QString kGradientColor1 = QStringLiteral("GradientColor1");
const QString kGradientColor2 = QStringLiteral("GradientColor2");

// Fallbacks that readSwatch uses when the preferences hold no colour for a swatch.
const QColor kDefaultSolid(160, 180, 240);
const QColor kDefaultGradientTop(255, 255, 255);
const QColor kDefaultGradientBottom(0, 0, 0);

// The page indices of PagePanel1. They must match the row order of PopupMenu2, because
// PopupMenu2_Change passes the row index straight to setValue.
enum Page { BackgroundPage = 0, LayersPage = 1, OverlayPage = 2 };

// Paint handlers show no dialogs: a message box in the middle of a paint
// would paint again underneath it. A failed paint leaves the canvas erased.
template <class Fn>
auto quietPaint(Fn fn)
{
    // Only std::exception is caught; any other exception still leaves the paint handler.
    return [fn](Graphics& g) {
        try {
            fn(g);
        } catch (const std::exception&) {
        }
    };
}

// A preview that cannot be made leaves its canvas erased, as a paint that
// failed did; it is no reason to stop the change that asked for it.
template <class Make>
PicturePtr previewOrNothing(Make make)
{
    try {
        return make();
    } catch (const std::exception&) {
        // The caller stores the null, and drawPreview then draws nothing on that canvas.
        return nullptr;
    }
}

void drawPreview(Graphics& g, const PicturePtr& preview)
{
    if (preview)
        g.drawPicture(*preview, 0, 0);
}

} // namespace

frmFloatingObjects* frmFloatingObjects::instance()
{
    return implicitInstance<frmFloatingObjects>();
}

// The controls and the menu bar must exist before the previews are made, because each preview
// reads a canvas's size and backgroundScene reads the radio buttons and swatches.
frmFloatingObjects::frmFloatingObjects() : myLayers(m_layerList.layers())
{
    Layout();
    CreateControls();
    AddMenuHandlers();
    showBackgroundPreview();
    showLayerThumbnail();
    showOverlayPreview();
    show();
}

frmFloatingObjects::~frmFloatingObjects() = default;

// ---------------------------------------------------------------- building

void frmFloatingObjects::Layout()
{
    installMenuBar(mbFloatingObject());
    // "[*]" is where the window's modified mark shows.
    setWindowTitle(QStringLiteral("Mirovane - Floating Objects[*]"));
    setCloseBox(true);
    setMinimizeBox(true);
    setMaximizeBox(false);
    // This is the designed size. SizeWindow2Picture later resizes the content to fit the chosen
    // picture size.
    setFixedContentSize(862, 514);
    centerOnScreen();
}

void frmFloatingObjects::CreateControls()
{
    CreateControls0();
}

void frmFloatingObjects::CreateControls0()
{
    const QFont font12 = designFont(12);
    const QFont buttonFont = designFont();

    // Each control gets its designed values before its handlers are bound,
    // so building the window runs none of them.
    auto* pages = place(new QComboBox, QStringLiteral("PopupMenu2"), 20, 14, 170, 20);
    pages->setFont(font12);
    pages->addItems({QStringLiteral("Background"), QStringLiteral("Layers"), QStringLiteral("Overlay")});
    pages->setCurrentIndex(0);
    connect(pages, &QComboBox::currentIndexChanged, this, HandlerGuard::wrap([this](int) { PopupMenu2_Change(); }));

    auto* panel = place(new PagePanel(3), QStringLiteral("PagePanel1"), 20, 46, 170, 349);
    panel->setValue(BackgroundPage);

    auto* preview = place(new Canvas, QStringLiteral("Canvas2"), 40, 56, 128, 128);
    panel->addToPage(BackgroundPage, preview);
    preview->onPaint = quietPaint([this](Graphics& g) { Canvas2_Paint(g); });
    preview->onMouseDown = HandlerGuard::wrap([this](int x, int y) { return Canvas2_MouseDown(x, y); });
    preview->onMouseUp = HandlerGuard::wrap([this](int x, int y) { Canvas2_MouseUp(x, y); });

    auto makeRadio = [&](const QString& name, const QString& caption, int top, bool on) {
        auto* radio = place(new QRadioButton(caption), name, 34, top, 140, 20);
        radio->setFont(font12);
        radio->setChecked(on);
        panel->addToPage(BackgroundPage, radio);
        return radio;
    };
    auto makeSwatch = [&](const QString& name, int left, int top, int width, const QColor& fill, bool enabled) {
        auto* swatch = place(new RectangleControl, name, left, top, width, 14);
        swatch->setFillColor(fill);
        swatch->setBorderColor(Qt::black);
        swatch->setBorderWidth(1);
        swatch->setEnabled(enabled);
        panel->addToPage(BackgroundPage, swatch);
        return swatch;
    };
    // Only the radio button that is turned on raises its action.
    auto bindRadio = [this](QRadioButton* radio, void (frmFloatingObjects::*action)()) {
        connect(radio, &QRadioButton::toggled, this, HandlerGuard::wrap([this, action](bool on) {
            if (on)
                (this->*action)();
        }));
    };
    auto bindSwatch = [this](RectangleControl* swatch, bool (frmFloatingObjects::*down)(int, int),
                             void (frmFloatingObjects::*up)(int, int)) {
        swatch->onMouseDown = HandlerGuard::wrap([this, down](int x, int y) { return (this->*down)(x, y); });
        swatch->onMouseUp = HandlerGuard::wrap([this, up](int x, int y) { (this->*up)(x, y); });
    };

    // These enabled states and checks are the designed ones. Event_Open calls RadioButton5Clicked,
    // which leaves only the two gradient swatches enabled.
    bindRadio(makeRadio(QStringLiteral("RadioButton4"), QStringLiteral("Solid Color"), 228, false),
              &frmFloatingObjects::RadioButton4_Action);
    bindSwatch(makeSwatch(QStringLiteral("Rectangle1"), 67, 250, 101, Qt::white, true),
               &frmFloatingObjects::Rectangle1_MouseDown, &frmFloatingObjects::Rectangle1_MouseUp);
    bindRadio(makeRadio(QStringLiteral("RadioButton5"), QStringLiteral("Gradient Color"), 271, true),
              &frmFloatingObjects::RadioButton5_Action);
    bindSwatch(makeSwatch(QStringLiteral("Rectangle2"), 67, 293, 45, Qt::white, false),
               &frmFloatingObjects::Rectangle2_MouseDown, &frmFloatingObjects::Rectangle2_MouseUp);
    bindSwatch(makeSwatch(QStringLiteral("Rectangle3"), 123, 293, 45, Qt::black, false),
               &frmFloatingObjects::Rectangle3_MouseDown, &frmFloatingObjects::Rectangle3_MouseUp);
    bindRadio(makeRadio(QStringLiteral("RadioButton1"), QStringLiteral("Tile Texture Square"), 314, false),
              &frmFloatingObjects::RadioButton1_Action);
    bindRadio(makeRadio(QStringLiteral("RadioButton2"), QStringLiteral("Tile Texture Height"), 337, false),
              &frmFloatingObjects::RadioButton2_Action);
    bindRadio(makeRadio(QStringLiteral("RadioButton3"), QStringLiteral("As Full Picture"), 359, false),
              &frmFloatingObjects::RadioButton3_Action);

    auto* layers = place(new QComboBox, QStringLiteral("PopupMenu1"), 43, 56, 113, 20);
    layers->setFont(font12);
    layers->setCurrentIndex(-1);
    // PushButton1_Action enables this popup and the arrows with the first layer added. When the
    // list empties, PushButton3_Action turns off only the edit and delete buttons.
    layers->setEnabled(false);
    panel->addToPage(LayersPage, layers);
    connect(layers, &QComboBox::currentIndexChanged, this, HandlerGuard::wrap([this](int) { PopupMenu1_Change(); }));

    auto* arrows = place(new UpDownArrows, QStringLiteral("UpDownArrows1"), 159, 54, 13, 23);
    arrows->setEnabled(false);
    panel->addToPage(LayersPage, arrows);
    arrows->onDown = HandlerGuard::wrap([this] { UpDownArrows1_Down(); });
    arrows->onUp = HandlerGuard::wrap([this] { UpDownArrows1_Up(); });

    auto* thumbnail = place(new Canvas, QStringLiteral("Canvas3"), 64, 85, 80, 80);
    panel->addToPage(LayersPage, thumbnail);
    thumbnail->onPaint = quietPaint([this](Graphics& g) { Canvas3_Paint(g); });

    auto makeButton = [&](const QString& name, const QString& caption, int top, bool enabled,
                          void (frmFloatingObjects::*action)()) {
        auto* button = place(new QPushButton(caption), name, 38, top, 132, 22);
        button->setFont(buttonFont);
        button->setEnabled(enabled);
        panel->addToPage(LayersPage, button);
        connect(button, &QPushButton::clicked, this, HandlerGuard::wrap([this, action] { (this->*action)(); }));
    };
    makeButton(QStringLiteral("PushButton1"), QStringLiteral("Add Layer"), 172, true,
               &frmFloatingObjects::PushButton1_Action);
    makeButton(QStringLiteral("PushButton2"), QStringLiteral("Edit Layer"), 206, false,
               &frmFloatingObjects::PushButton2_Action);
    makeButton(QStringLiteral("PushButton3"), QStringLiteral("Delete Layer"), 240, false,
               &frmFloatingObjects::PushButton3_Action);

    auto* overlay = place(new Canvas, QStringLiteral("Canvas4"), 40, 56, 128, 128);
    panel->addToPage(OverlayPage, overlay);
    overlay->onPaint = quietPaint([this](Graphics& g) { Canvas4_Paint(g); });
    overlay->onMouseDown = HandlerGuard::wrap([this](int x, int y) { return Canvas4_MouseDown(x, y); });
    overlay->onMouseUp = HandlerGuard::wrap([this](int x, int y) { Canvas4_MouseUp(x, y); });

    auto* dots = place(new QCheckBox(QStringLiteral("Include Dots")), QStringLiteral("CheckBox1"), 41, 196, 128, 20);
    dots->setFont(font12);
    dots->setChecked(false);
    panel->addToPage(OverlayPage, dots);
    connect(dots, &QCheckBox::toggled, this, HandlerGuard::wrap([this](bool) { CheckBox1_Action(); }));

    // This popup sits at the same place as CheckBox1, but on the Background page rather than the
    // Overlay page, so only one of the two is ever shown.
    auto* sizes = place(new QComboBox, QStringLiteral("PopupMenu3"), 40, 196, 128, 20);
    sizes->setFont(font12);
    // The row order must match the table in pictureSizeForRow, which turns the row index into a
    // size in pixels.
    for (const char* row : {"640x480", "800x600", "1024x768", "1280x960", "1360x768", "1600x900",
                            "6\"x4\"", "7\"x5\"", "10\"x8\""})
        sizes->addItem(QString::fromLatin1(row));
    // Event_Open later selects row 2.
    sizes->setCurrentIndex(0);
    panel->addToPage(BackgroundPage, sizes);
    connect(sizes, &QComboBox::currentIndexChanged, this, HandlerGuard::wrap([this](int) { PopupMenu3_Change(); }));

    auto* view = place(new Canvas, QStringLiteral("Canvas1"), 202, 14, 640, 480);
    view->onPaint = quietPaint([this](Graphics& g) { Canvas1_Paint(g); });
    view->onMouseDown = HandlerGuard::wrap([this](int x, int y) { return Canvas1_MouseDown(x, y); });
    view->onMouseDrag = HandlerGuard::wrap([this](int x, int y) { Canvas1_MouseDrag(x, y); });

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    // Polls the H key ten times a second. Timer1_Action renders again only when the key's state
    // has changed since the previous tick.
    m_timer1->setInterval(100);
    m_timer1->setSingleShot(false);
    connect(m_timer1, &QTimer::timeout, this, HandlerGuard::wrap([this] { Timer1_Action(); }));
    m_timer1->start();

    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    // Fires once, 10 ms after the controls are built, and puts the menu bar back if it is missing.
    m_timer2->setInterval(10);
    m_timer2->setSingleShot(true);
    connect(m_timer2, &QTimer::timeout, this, HandlerGuard::wrap([this] { Timer2_Action(); }));
    m_timer2->start();
}

// ---------------------------------------------------------------- controls

QComboBox* frmFloatingObjects::PopupMenu2() const { return control<QComboBox>(QStringLiteral("PopupMenu2")); }
// Each accessor looks its control up by the object name given to place in CreateControls0, so a
// name changed there must be changed here too.
PagePanel* frmFloatingObjects::PagePanel1() const { return control<PagePanel>(QStringLiteral("PagePanel1")); }
Canvas* frmFloatingObjects::Canvas2() const { return control<Canvas>(QStringLiteral("Canvas2")); }
QRadioButton* frmFloatingObjects::RadioButton4() const { return control<QRadioButton>(QStringLiteral("RadioButton4")); }
RectangleControl* frmFloatingObjects::Rectangle1() const { return control<RectangleControl>(QStringLiteral("Rectangle1")); }
QRadioButton* frmFloatingObjects::RadioButton5() const { return control<QRadioButton>(QStringLiteral("RadioButton5")); }
RectangleControl* frmFloatingObjects::Rectangle2() const { return control<RectangleControl>(QStringLiteral("Rectangle2")); }
RectangleControl* frmFloatingObjects::Rectangle3() const { return control<RectangleControl>(QStringLiteral("Rectangle3")); }
QRadioButton* frmFloatingObjects::RadioButton1() const { return control<QRadioButton>(QStringLiteral("RadioButton1")); }
QRadioButton* frmFloatingObjects::RadioButton2() const { return control<QRadioButton>(QStringLiteral("RadioButton2")); }
QRadioButton* frmFloatingObjects::RadioButton3() const { return control<QRadioButton>(QStringLiteral("RadioButton3")); }
QComboBox* frmFloatingObjects::PopupMenu1() const { return control<QComboBox>(QStringLiteral("PopupMenu1")); }
UpDownArrows* frmFloatingObjects::UpDownArrows1() const { return control<UpDownArrows>(QStringLiteral("UpDownArrows1")); }
Canvas* frmFloatingObjects::Canvas3() const { return control<Canvas>(QStringLiteral("Canvas3")); }
QPushButton* frmFloatingObjects::PushButton1() const { return control<QPushButton>(QStringLiteral("PushButton1")); }
QPushButton* frmFloatingObjects::PushButton2() const { return control<QPushButton>(QStringLiteral("PushButton2")); }
QPushButton* frmFloatingObjects::PushButton3() const { return control<QPushButton>(QStringLiteral("PushButton3")); }
Canvas* frmFloatingObjects::Canvas4() const { return control<Canvas>(QStringLiteral("Canvas4")); }
QCheckBox* frmFloatingObjects::CheckBox1() const { return control<QCheckBox>(QStringLiteral("CheckBox1")); }
QComboBox* frmFloatingObjects::PopupMenu3() const { return control<QComboBox>(QStringLiteral("PopupMenu3")); }
Canvas* frmFloatingObjects::Canvas1() const { return control<Canvas>(QStringLiteral("Canvas1")); }

// ---------------------------------------------------------------- control events

void frmFloatingObjects::PopupMenu2_Change()
{
    // The row index is used as the page index. setValue ignores -1 and any other index outside the
    // pages.
    PagePanel1()->setValue(PopupMenu2()->currentIndex());
}

void frmFloatingObjects::Canvas2_Paint(Graphics& g)
{
    drawPreview(g, m_backgroundPreview);
}

bool frmFloatingObjects::Canvas2_MouseDown(int, int)
{
    // Returning true takes the press, so the background popup opens on release in Canvas2_MouseUp.
    return true;
}

void frmFloatingObjects::Canvas2_MouseUp(int, int)
{
    ShowBackgroundPopup();
}

void frmFloatingObjects::RadioButton4_Action()
{
    RadioButton4Clicked();
}

bool frmFloatingObjects::Rectangle1_MouseDown(int, int)
{
    return true;
}

void frmFloatingObjects::Rectangle1_MouseUp(int, int)
{
    pickSwatchColor(Rectangle1());
}

void frmFloatingObjects::RadioButton5_Action()
{
    RadioButton5Clicked();
}

bool frmFloatingObjects::Rectangle2_MouseDown(int, int)
{
    return true;
}

void frmFloatingObjects::Rectangle2_MouseUp(int, int)
{
    pickSwatchColor(Rectangle2());
}

bool frmFloatingObjects::Rectangle3_MouseDown(int, int)
{
    return true;
}

void frmFloatingObjects::Rectangle3_MouseUp(int, int)
{
    pickSwatchColor(Rectangle3());
}

// All three texture buttons share one action. The mode itself is read back from the buttons by
// backgroundMode and InternalBackgroundFromOriginal.
void frmFloatingObjects::RadioButton1_Action()
{
    textureModeChosen();
}

void frmFloatingObjects::RadioButton2_Action()
{
    textureModeChosen();
}

void frmFloatingObjects::RadioButton3_Action()
{
    textureModeChosen();
}

void frmFloatingObjects::PopupMenu1_Change()
{
    // A row the list cannot select, such as -1, clears the selection, and the thumbnail then shows
    // the white empty preview.
    m_layerList.select(PopupMenu1()->currentIndex());
    showLayerThumbnail();
}

void frmFloatingObjects::UpDownArrows1_Down()
{
    // False at an end of the list or without a selection, and then nothing is redrawn or marked.
    if (!m_layerList.moveSelectedDown())
        return;
    showLayerRows();
    RenderDrawing();
    Modified(true);
}

void frmFloatingObjects::UpDownArrows1_Up()
{
    if (!m_layerList.moveSelectedUp())
        return;
    showLayerRows();
    RenderDrawing();
    Modified(true);
}

void frmFloatingObjects::Canvas3_Paint(Graphics& g)
{
    drawPreview(g, m_layerThumbnail);
}

void frmFloatingObjects::PushButton1_Action()
{
    // The editor receives the new layer through Module1::useThisLayer and hands its result back
    // the same way; a null result counts as cancelled.
    auto layer = std::make_shared<cLayer>();
    layer->Name = m_layerList.newLayerName();
    Module1::useThisLayer = layer;
    layerEditor()->showModal(this);
    const std::shared_ptr<cLayer> added = Module1::useThisLayer;
    // Cancelled. A layer handed back without a picture could not be drawn,
    // and every later render would fail on it, so it is dropped too.
    if (!added || !added->Image)
        return;
    // append selects the new layer, so showLayerRows then chooses its row and shows its thumbnail.
    m_layerList.append(added);
    PopupMenu1()->setEnabled(true);
    showLayerRows();
    UpDownArrows1()->setEnabled(true);
    RenderDrawing();
    PushButton3()->setEnabled(true);
    PushButton2()->setEnabled(true);
    Modified(true);
}

void frmFloatingObjects::PushButton2_Action()
{
    // Edit Layer can be enabled while nothing is selected, for example after the popup row was
    // cleared, so the selection is checked here.
    const int n = m_layerList.selected();
    if (n < 0) {
        Module1::ShowMessageBox(QStringLiteral("Please select a layer to edit."), 0);
        return;
    }
    const std::shared_ptr<cLayer> layer = myLayers[size_t(n)];
    Module1::useThisLayer = layer;
    frmLayer* editor = nullptr;
    {
        // The flag must not outlive the opening, even one that fails: the
        // editor would never draw new depth variations again.
        Module1::LayerEditModeIsOpening = true;
        struct ClearFlag
        {
            ~ClearFlag() { Module1::LayerEditModeIsOpening = false; }
        } clearFlag;
        editor = layerEditor();
        editor->prepareForEditing();
    }
    // showModal runs after the block has ended, so the flag is already false while the editor is
    // open.
    editor->showModal(this);

    // The row shows the name the editor left, and stays selected; the
    // thumbnail shows the picture as edited.
    m_layerList.select(n);
    showLayerRows();
    RenderDrawing();
    Modified(true);
}

void frmFloatingObjects::PushButton3_Action()
{
    // removeSelected fails only when there is no selection.
    if (!m_layerList.removeSelected()) {
        Module1::ShowMessageBox(QStringLiteral("Please select a layer to delete."), 0);
        return;
    }
    showLayerRows();
    RenderDrawing();
    if (m_layerList.empty()) {
        PushButton3()->setEnabled(false);
        PushButton2()->setEnabled(false);
    }
    Modified(true);
}

void frmFloatingObjects::Canvas4_Paint(Graphics& g)
{
    drawPreview(g, m_overlayPreview);
}

bool frmFloatingObjects::Canvas4_MouseDown(int, int)
{
    return true;
}

void frmFloatingObjects::Canvas4_MouseUp(int, int)
{
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("Open Overlay Picture"));
    // The remove row is offered only while an overlay exists. Otherwise remove stays null, and it
    // cannot match the non-null chosen below.
    QAction* remove = pOverlay ? menu.addAction(QStringLiteral("Remove Overlay Picture")) : nullptr;
    QAction* chosen = UserDialogs::instance().popUp(menu, QCursor::pos());
    if (!chosen)
        return;
    if (chosen == open) {
        mOpenOverlayPicture();
    } else if (chosen == remove) {
        // Dropping the overlay and rendering again composes the picture without it.
        pOverlay.reset();
        RenderDrawing();
        showOverlayPreview();
        Modified(true);
    }
}

void frmFloatingObjects::CheckBox1_Action()
{
    RenderDrawing();
    Modified(true);
}

void frmFloatingObjects::PopupMenu3_Change()
{
    // While the texture is the whole picture the row does not apply: the
    // picture comes back as it was, and nothing new needs saving.
    const QSize before = pImage ? pImage->size() : QSize();
    SizeWindow2Picture();
    SetpImage();
    RenderDrawing();
    CenterMe(true);
    // SetpImage has just made pImage, so it is not null here. With no earlier picture, before is
    // an empty size and any new size counts as a change.
    if (pImage->size() != before)
        Modified(true);
}

void frmFloatingObjects::Canvas1_Paint(Graphics& g)
{
    if (!pImage)
        return;
    // The composed picture is opaque and has no mask: it is blitted as
    // stored, without the conversion a general picture needs.
    if (!pImage->hasMask() && !pImage->hasAlpha())
        g.painter().drawImage(QPoint(0, 0), pImage->image());
    else
        g.drawPicture(*pImage, 0, 0);
}

bool frmFloatingObjects::Canvas1_MouseDown(int, int y)
{
    // Shift is read from KeyState at the moment of the press, not taken from the mouse event.
    return m_layerList.pick(y, KeyState::instance().shiftDown());
}

void frmFloatingObjects::Canvas1_MouseDrag(int, int y)
{
    // dragTo returns false when no picked layer moved, for example when the mouse moved only
    // sideways, since only y counts; nothing is rendered then.
    if (!m_layerList.dragTo(y))
        return;
    RenderDrawing();
    Modified(true);
}

void frmFloatingObjects::Timer1_Action()
{
    // DidHKey holds the key state seen at the previous tick, so a render follows only a press or a
    // release, not every tick while the key is held.
    const bool held = KeyState::instance().isDown(Qt::Key_H);
    if (held && !DidHKey) {
        DidHKey = true;
        RenderDrawing();
    } else if (!held && DidHKey) {
        // Cleared even when the render fails, or every tick would try again.
        DidHKey = false;
        RenderDrawing();
    }
}

void frmFloatingObjects::Timer2_Action()
{
    // The menu bar lives inside the window here and never leaves it; it is
    // put back only should it have gone.
    if (!menuBarWidget())
        installMenuBar(mbFloatingObject());
}

// ---------------------------------------------------------------- menu items

QAction* frmFloatingObjects::requireItem(const QString& name) const
{
    // Without a menu bar this throws a missing-object FrameworkException instead of looking for
    // the item; Timer2_Action puts the bar back when it is gone.
    if (!menuBarWidget())
        throw FrameworkException::nilObject(QStringLiteral("menu bar"));
    return menuItem(name);
}

QMenu* frmFloatingObjects::requireMenu(const QString& name) const
{
    if (!menuBarWidget())
        throw FrameworkException::nilObject(QStringLiteral("menu bar"));
    return menu(name);
}

QMenu* frmFloatingObjects::HelpMenu() const { return requireMenu(QStringLiteral("HelpMenu")); }
QAction* frmFloatingObjects::mnuPrefs() const { return requireItem(QStringLiteral("mnuPrefs")); }
QAction* frmFloatingObjects::mnuFloatingHelp() const { return requireItem(QStringLiteral("mnuFloatingHelp")); }
QMenu* frmFloatingObjects::FileMenu() const { return requireMenu(QStringLiteral("FileMenu")); }
QAction* frmFloatingObjects::mnuFloatingClose() const { return requireItem(QStringLiteral("mnuFloatingClose")); }
QAction* frmFloatingObjects::UntitledSeparator() const { return requireItem(QStringLiteral("UntitledSeparator")); }
QAction* frmFloatingObjects::mnuFloatingPrint() const { return requireItem(QStringLiteral("mnuFloatingPrint")); }
QAction* frmFloatingObjects::mnuFloatingPageSetup() const { return requireItem(QStringLiteral("mnuFloatingPageSetup")); }
QAction* frmFloatingObjects::UntitledItem3() const { return requireItem(QStringLiteral("UntitledItem3")); }
QAction* frmFloatingObjects::mnuFloatingSavePicture() const { return requireItem(QStringLiteral("mnuFloatingSavePicture")); }
QAction* frmFloatingObjects::UntitledItem1() const { return requireItem(QStringLiteral("UntitledItem1")); }
QAction* frmFloatingObjects::mnuFloatingOpenOverlay() const { return requireItem(QStringLiteral("mnuFloatingOpenOverlay")); }
QAction* frmFloatingObjects::UntitledItem2() const { return requireItem(QStringLiteral("UntitledItem2")); }
QAction* frmFloatingObjects::mnuFloatingCreateTexture() const { return requireItem(QStringLiteral("mnuFloatingCreateTexture")); }
QAction* frmFloatingObjects::mnuOpenBackgroundTexture() const { return requireItem(QStringLiteral("mnuOpenBackgroundTexture")); }

void frmFloatingObjects::AddMenuHandlers()
{
    // Each handler's bool result is passed through HandlerGuard to bindMenuHandler. All handlers
    // here return false except _mnuPrefs_Action.
    auto bind = [this](const char* name, bool (frmFloatingObjects::*handler)()) {
        bindMenuHandler(QString::fromLatin1(name), HandlerGuard::wrap([this, handler] { return (this->*handler)(); }));
    };
    bind("mnuOpenBackgroundTexture", &frmFloatingObjects::_mnuOpenBackgroundTexture_Action);
    bind("mnuFloatingCreateTexture", &frmFloatingObjects::_mnuFloatingCreateTexture_Action);
    bind("mnuFloatingSavePicture", &frmFloatingObjects::_mnuFloatingSavePicture_Action);
    bind("mnuFloatingOpenOverlay", &frmFloatingObjects::_mnuFloatingOpenOverlay_Action);
    bind("mnuFloatingHelp", &frmFloatingObjects::_mnuFloatingHelp_Action);
    bind("mnuFloatingClose", &frmFloatingObjects::_mnuFloatingClose_Action);
    bind("mnuFloatingPrint", &frmFloatingObjects::_mnuFloatingPrint_Action);
    bind("mnuFloatingPageSetup", &frmFloatingObjects::_mnuFloatingPageSetup_Action);
    bind("mnuPrefs", &frmFloatingObjects::_mnuPrefs_Action);
}

// ---------------------------------------------------------------- window events

void frmFloatingObjects::Event_Close()
{
    // The launcher must come back even when the colours cannot be stored:
    // without it the program would end here. The user hears of the failure
    // once, and the window closes as asked.
    try {
        PreferenceWriter writer(Module1::myINI.get());
        writeSwatch(writer, Rectangle1(), kSolidColor);
        writeSwatch(writer, Rectangle2(), kGradientColor1);
        writeSwatch(writer, Rectangle3(), kGradientColor2);
        writer.reportFailure();
    } catch (const std::exception&) {
    }
    frmMain::instance()->show();
}

void frmFloatingObjects::Event_Open()
{
    // Row 2 is 1024x768 in pictureSizeForRow. Changing the row from 0 runs PopupMenu3_Change,
    // which sizes the window and makes pImage before anything renders.
    PopupMenu3()->setCurrentIndex(2);
    placeByFrame([this] { CenterMe(false); });
    readSwatch(Rectangle1(), kSolidColor, kDefaultSolid);
    readSwatch(Rectangle2(), kGradientColor1, kDefaultGradientTop);
    readSwatch(Rectangle3(), kGradientColor2, kDefaultGradientBottom);
    SetpImage();
    LastIndex = 5;
    // RadioButton5 is already on from CreateControls0, so its toggled signal never fires for it.
    // This call applies the gradient mode's swatch states, picture and preview directly.
    RadioButton5Clicked();
    // Opening counts as unchanged, even though the calls above marked the window modified.
    Modified(false);
}

bool frmFloatingObjects::Event_CancelClose(bool)
{
    // An unchanged window closes without asking; a true result from Check4Save keeps it open.
    if (!isDirty)
        return false;
    return Check4Save();
}

void frmFloatingObjects::Event_EnableMenuItems()
{
    // Save and Print are enabled only while the picture has unsaved changes.
    mnuFloatingSavePicture()->setEnabled(isDirty);
    mnuFloatingPrint()->setEnabled(isDirty);
}

// ---------------------------------------------------------------- menu handlers

bool frmFloatingObjects::_mnuOpenBackgroundTexture_Action()
{
    // The result arrives through the callback. Once a texture was taken, it switches a colour mode
    // to Tile Texture Square.
    mOpenTexture([this](bool obtained) { textureModeAfterNewTexture(obtained); });
    return false;
}

bool frmFloatingObjects::_mnuFloatingCreateTexture_Action()
{
    textureModeAfterNewTexture(mCreateTexture());
    return false;
}

bool frmFloatingObjects::_mnuFloatingSavePicture_Action()
{
    // The window stays marked modified exactly when ExportThisPicture returns true.
    Modified(Module1::ExportThisPicture(pImage));
    return false;
}

bool frmFloatingObjects::_mnuFloatingOpenOverlay_Action()
{
    mOpenOverlayPicture();
    return false;
}

bool frmFloatingObjects::_mnuFloatingHelp_Action()
{
    Module1::OpenThisHelpFile(QStringLiteral("FloatingObjects.htm"));
    return false;
}

bool frmFloatingObjects::_mnuFloatingClose_Action()
{
    close();
    return false;
}

bool frmFloatingObjects::_mnuFloatingPrint_Action()
{
    Module1::PrintImage(pImage, this);
    return false;
}

bool frmFloatingObjects::_mnuFloatingPageSetup_Action()
{
    Module1::ShowPageSetup();
    return false;
}

bool frmFloatingObjects::_mnuPrefs_Action()
{
    frmPrefs::instance()->showModal(this);
    return true;
}

// ---------------------------------------------------------------- methods

int frmFloatingObjects::backgroundMode() const
{
    // The buttons are checked in order and the last one checked wins. With none checked the mode
    // stays TileSquare.
    int mode = FloatingRenderer::TileSquare;
    if (RadioButton2()->isChecked())
        mode = FloatingRenderer::TileHeight;
    if (RadioButton3()->isChecked())
        mode = FloatingRenderer::FullPicture;
    if (RadioButton4()->isChecked())
        mode = FloatingRenderer::SolidColor;
    if (RadioButton5()->isChecked())
        mode = FloatingRenderer::GradientColor;
    return mode;
}

FloatingRenderer::Scene frmFloatingObjects::backgroundScene() const
{
    FloatingRenderer::Scene scene;
    scene.mode = backgroundMode();
    scene.backgroundTexture = pBackgroundTexture;
    // QColor::rgb() gives an opaque QRgb, so any alpha in a swatch colour is dropped.
    scene.solidColor = Rectangle1()->fillColor().rgb();
    scene.gradientTop = Rectangle2()->fillColor().rgb();
    scene.gradientBottom = Rectangle3()->fillColor().rgb();
    return scene;
}

void frmFloatingObjects::RenderDrawing()
{
    // Throws rather than drawing into nothing. SetpImage makes the first picture, reached from
    // Event_Open.
    if (!pImage)
        throw FrameworkException::nilObject(QStringLiteral("pImage"));
    FloatingRenderer::Scene scene = backgroundScene();
    // The renderer gets the layers in drawing order, with index 0 drawn first, at the bottom.
    scene.layers = myLayers;
    // The H key is looked at only when there is a selected layer to show.
    const int selected = m_layerList.selected();
    if (selected >= 0 && KeyState::instance().isDown(Qt::Key_H))
        scene.highlightedLayer = selected;
    scene.overlay = pOverlay;
    if (CheckBox1()->isChecked())
        scene.dot = focusingDot();
    // render throws for a layer without a picture or a texture mode without a texture, and the
    // throw skips the update below.
    m_renderer.render(*pImage, scene);
    Canvas1()->update();
}

void frmFloatingObjects::mOpenTexture(const std::function<void(bool)>& obtained)
{
    // Guards an empty callback, so callers may pass none.
    auto report = [obtained](bool result) {
        if (obtained)
            obtained(result);
    };
    PictureChooser::Request request;
    request.title = QStringLiteral("Select a Texture");
    request.sampleKind = QStringLiteral("Textures");
    const bool chosen = PictureChooser::choose(this, request, [this, report](const PicturePtr& opened,
                                                                             const QString& failure) {
        // The file's picture is already a new 32-bit copy that nobody else holds.
        bool taken = false;
        if (opened) {
            try {
                // takeBackground restores the previous original and tile when the rebuild fails,
                // so a failed open leaves the old background in place.
                takeBackground(opened);
                taken = true;
            } catch (const std::exception&) {
            }
        }
        if (!taken) {
            plainMessage(PictureChooser::failureMessage(QStringLiteral("Error opening picture."), failure));
            report(false);
            return;
        }
        showBackgroundPreview();
        RenderDrawing();
        Modified(true);
        report(true);
    });
    // When choose returns false, the caller is told false here.
    if (!chosen)
        report(false);
}

bool frmFloatingObjects::mCreateTexture()
{
    frmCreateTexture::instance()->showModal(this);
    // A null gPicture after the dialog counts as no texture made, and nothing changes.
    if (!Module1::gPicture)
        return false;
    takeBackground(Module1::gPicture->copy32());
    showBackgroundPreview();
    RenderDrawing();
    Modified(true);
    return true;
}

void frmFloatingObjects::Modified(bool value)
{
    // setWindowModified drives the [*] mark in the title, while isDirty is what Check4Save and the
    // menu items read.
    setWindowModified(value);
    isDirty = value;
}

bool frmFloatingObjects::Modified() const
{
    return isDirty;
}

bool frmFloatingObjects::Check4Save()
{
    if (!Modified())
        return false;
    // Save returns mSavePicture's result, which is true when nothing was saved and so keeps the
    // window open. Discard lets it close, and Cancel falls through to true.
    switch (Module1::AskSaveStereogram(this)) {
    case Module1::SaveAnswer::Save:
        return mSavePicture();
    case Module1::SaveAnswer::Discard:
        return false;
    case Module1::SaveAnswer::Cancel:
        break;
    }
    return true;
}

bool frmFloatingObjects::mSavePicture()
{
    // A picture that could not be written is reported by the save and
    // counts as not saved, so the window stays open with its changes.
    const bool nothingSaved = Module1::SaveBMPWithDialog(pImage, QStringLiteral("New Stereogram Image"));
    if (!nothingSaved)
        Modified(false);
    return nothingSaved;
}

QSize frmFloatingObjects::pictureSizeForRow(int row)
{
    // Indexed by the PopupMenu3 row. The last three rows are the inch sizes at 72 pixels per inch,
    // so 6 by 4 inches gives 432 by 288.
    static const QSize sizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1360, 768},
                                  {1600, 900}, {432, 288}, {504, 360}, {720, 576}};
    // Any other index, including -1 from an emptied popup, falls back to 640x480.
    if (row < 0 || row >= static_cast<int>(std::size(sizes)))
        return sizes[0];
    return sizes[row];
}

void frmFloatingObjects::SizeWindow2Picture()
{
    QSize canvas = pictureSizeForRow(PopupMenu3()->currentIndex());
    // In full-picture mode with a texture, the view takes the texture's size instead of the row's.
    if (RadioButton3()->isChecked() && pBackgroundTexture)
        canvas = pBackgroundTexture->size();
    Canvas1()->resize(canvas);
    // With 640x480 this gives 862 by 514, the designed content size. The extra 222 columns hold
    // the side panel, and the height never drops below 400.
    setContentSize(canvas.width() + 222, std::max(canvas.height() + 34, 400));
}

void frmFloatingObjects::SetpImage()
{
    QSize size = pictureSizeForRow(PopupMenu3()->currentIndex());
    if (RadioButton3()->isChecked() && pOrigBackground)
        size = pOrigBackground->size();
    // The white fill and black frame are what remains if no render follows, for example after a
    // render throws.
    PicturePtr picture = Picture::create(size.width(), size.height());
    {
        Graphics g = picture->graphics();
        g.setForeColor(Qt::white);
        g.fillRect(0, 0, size.width(), size.height());
        g.setForeColor(Qt::black);
        g.drawRect(0, 0, size.width(), size.height());
    }
    // pImage is replaced only once the new picture is drawn.
    pImage = picture;
}

void frmFloatingObjects::InternalBackgroundFromOriginal()
{
    // Solid and gradient modes fall to Square here, so a texture kept across colour modes is built
    // as a square tile.
    const int buildMode = RadioButton3()->isChecked()   ? BackgroundTile::FullPicture
                          : RadioButton2()->isChecked() ? BackgroundTile::Height
                                                        : BackgroundTile::Square;
    if (pOrigBackground) {
        // Both the tile and the original come back from build, and both are stored.
        const BackgroundTile::Result built = BackgroundTile::build(pOrigBackground, buildMode);
        pBackgroundTexture = built.tile;
        pOrigBackground = built.original;
    }
    // The picture and the window are rebuilt on every call, so in full-picture mode they take the
    // original's size.
    SetpImage();
    SizeWindow2Picture();
}

void frmFloatingObjects::ShowBackgroundPopup(const std::function<void(bool)>& obtained)
{
    auto report = [obtained](bool result) {
        if (obtained)
            obtained(result);
    };
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("Open Background Texture"));
    QAction* create = menu.addAction(QStringLiteral("Create Background Texture"));
    QAction* rotate = nullptr;
    const bool textureMode = RadioButton1()->isChecked() || RadioButton2()->isChecked() || RadioButton3()->isChecked();
    // Rotation is offered only in a texture mode that has an original to turn.
    if (pOrigBackground && textureMode) {
        menu.addSeparator();
        rotate = menu.addAction(QStringLiteral("Rotate Background"));
    }
    QAction* chosen = UserDialogs::instance().popUp(menu, QCursor::pos());
    if (chosen && chosen == open) {
        mOpenTexture([this, report](bool got) {
            textureModeAfterNewTexture(got);
            report(got);
        });
        return;
    }
    if (chosen && chosen == create) {
        const bool got = mCreateTexture();
        textureModeAfterNewTexture(got);
        report(got);
        return;
    }
    if (chosen && chosen == rotate) {
        // The rotated picture becomes the new original, and takeBackground rebuilds the tile and
        // the picture from it; on failure it restores the previous pair and rethrows.
        takeBackground(Module1::Rotate90CW(pOrigBackground));
        RenderDrawing();
        update();
        showBackgroundPreview();
        Modified(true);
    }
    // Every path that neither opens nor creates a texture reports false here, including a
    // dismissed menu and a rotation.
    report(false);
}

void frmFloatingObjects::RadioButton4Clicked()
{
    InternalBackgroundFromOriginal();
    RenderDrawing();
    Modified(true);
    CenterMe(true);
    Rectangle1()->setEnabled(true);
    Rectangle2()->setEnabled(false);
    Rectangle3()->setEnabled(false);
    showBackgroundPreview();
    // Remembers solid colour as the mode that textureModeChosen falls back to.
    LastIndex = 4;
}

void frmFloatingObjects::RadioButton5Clicked()
{
    InternalBackgroundFromOriginal();
    RenderDrawing();
    Modified(true);
    CenterMe(true);
    Rectangle1()->setEnabled(false);
    Rectangle2()->setEnabled(true);
    Rectangle3()->setEnabled(true);
    showBackgroundPreview();
    // Remembers gradient as the mode that textureModeChosen falls back to.
    LastIndex = 5;
}

void frmFloatingObjects::CenterMe(bool onlyIfOffScreen)
{
    // Without a primary screen the window stays where it is.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect content = contentGeometry();
    // The title bar and the menu bar sit above the content here: a window
    // pushed to the screen's top edge must keep them on the screen, or its
    // menus and its title bar could not be reached.
    const QPoint chrome = content.topLeft() - outerGeometry().topLeft();
    const std::optional<QPoint> at = WindowPlacement::place(
        content, screen->availableGeometry(), WindowPlacement::onScreenWithChrome(!onlyIfOffScreen, chrome));
    // An empty result leaves the window where it is.
    if (at)
        moveContentTo(at->x(), at->y());
}

void frmFloatingObjects::mOpenOverlayPicture()
{
    PictureChooser::Request request;
    request.title = QStringLiteral("Select an Overlay Picture");
    request.sampleKind = QStringLiteral("Overlays");
    PictureChooser::choose(this, request, [this](const PicturePtr& opened, const QString& failure) {
        PicturePtr overlay;
        try {
            // The overlay is kept only as Transparent's result. A throw from it and a null result
            // both end in the error box below.
            if (opened)
                overlay = Module1::Transparent(opened);
        } catch (const std::exception&) {
        }
        if (!overlay) {
            Module1::ShowMessageBox(PictureChooser::failureMessage(QStringLiteral("Error opening picture."), failure), 2);
            return;
        }
        // The overlay is stored before rendering, because RenderDrawing reads pOverlay.
        pOverlay = overlay;
        showOverlayPreview();
        RenderDrawing();
        Modified(true);
    });
}

// ---------------------------------------------------------------- helpers

void frmFloatingObjects::textureModeChosen()
{
    // Without a texture the last colour mode comes back; turning its button
    // on runs that mode's action. A texture mode never stays on without a
    // texture, not even when getting one failed.
    auto backToColour = [this] { (LastIndex == 4 ? RadioButton4() : RadioButton5())->setChecked(true); };
    // With a texture already held, the mode applies at once and no popup opens.
    if (pBackgroundTexture) {
        applyTextureMode();
        return;
    }
    try {
        // The popup reports false when it is dismissed or no texture was had. Turning the colour
        // mode back on then runs that mode's own action.
        ShowBackgroundPopup([this, backToColour](bool obtained) {
            if (!obtained || !pBackgroundTexture) {
                backToColour();
                return;
            }
            applyTextureMode();
        });
    } catch (...) {
        if (!pBackgroundTexture)
            backToColour();
        throw;
    }
}

void frmFloatingObjects::applyTextureMode()
{
    InternalBackgroundFromOriginal();
    RenderDrawing();
    Modified(true);
    CenterMe(true);
    Rectangle1()->setEnabled(false);
    Rectangle2()->setEnabled(false);
    Rectangle3()->setEnabled(false);
    showBackgroundPreview();
}

void frmFloatingObjects::takeBackground(const PicturePtr& original)
{
    // The old pair is kept so that a failing rebuild can restore it before rethrowing.
    const PicturePtr previousOriginal = pOrigBackground;
    const PicturePtr previousTexture = pBackgroundTexture;
    pOrigBackground = original;
    try {
        InternalBackgroundFromOriginal();
    } catch (...) {
        pOrigBackground = previousOriginal;
        pBackgroundTexture = previousTexture;
        throw;
    }
}

frmLayer* frmFloatingObjects::layerEditor()
{
    frmLayer* editor = frmLayer::instance();
    frmLayer::Opener opener;
    // The edited layer's picture may have changed too (loaded, turned,
    // defringed): its thumbnail follows every change as the view does.
    opener.render = [this] {
        RenderDrawing();
        showLayerThumbnail();
    };
    opener.viewHeight = [this] { return Canvas1()->height(); };
    // The view's rectangle in screen coordinates, taken at the moment of the call.
    opener.viewOnScreen = [this] { return QRect(Canvas1()->mapToGlobal(QPoint(0, 0)), Canvas1()->size()); };
    editor->setOpener(std::move(opener));
    return editor;
}

void frmFloatingObjects::plainMessage(const QString& text)
{
    UserDialogs::Message box;
    box.icon = -1;
    box.text = text;
    UserDialogs::instance().message(this, box);
}

void frmFloatingObjects::showLayerRows()
{
    // The rows are made from the list every time, so they cannot drift from
    // it. The popup's change handler stays out of it: the list's selection
    // is the one that counts, and adding a first row would choose it.
    QComboBox* popup = PopupMenu1();
    const QStringList rows = m_layerList.rows();
    {
        const QSignalBlocker quiet(popup);
        for (int i = 0; i < rows.size(); ++i) {
            // Rows are updated in place rather than cleared, so a row whose text is unchanged is
            // left alone.
            if (i >= popup->count())
                popup->addItem(rows[i]);
            else if (popup->itemText(i) != rows[i])
                popup->setItemText(i, rows[i]);
        }
        while (popup->count() > rows.size())
            popup->removeItem(popup->count() - 1);
        // An index of -1 leaves the popup showing no row.
        popup->setCurrentIndex(m_layerList.selected());
    }
    showLayerThumbnail();
}

void frmFloatingObjects::showBackgroundPreview()
{
    m_backgroundPreview =
        previewOrNothing([this] { return FloatingRenderer::backgroundPreview(backgroundScene(), Canvas2()->size()); });
    Canvas2()->update();
}

void frmFloatingObjects::showLayerThumbnail()
{
    const std::shared_ptr<cLayer> layer = m_layerList.selectedLayer();
    // layer is captured by reference. This is safe only because previewOrNothing runs the lambda
    // before this method returns.
    m_layerThumbnail = previewOrNothing([this, &layer] {
        return FloatingRenderer::picturePreview(layer ? layer->Image.get() : nullptr, Canvas3()->size());
    });
    Canvas3()->update();
}

void frmFloatingObjects::showOverlayPreview()
{
    m_overlayPreview =
        previewOrNothing([this] { return FloatingRenderer::picturePreview(pOverlay.get(), Canvas4()->size()); });
    Canvas4()->update();
}

PicturePtr frmFloatingObjects::focusingDot()
{
    // Made on first use and kept for every later render.
    if (!m_dot)
        m_dot = Module1::Transparent(ResourcePictures::StareSpots());
    return m_dot;
}

void frmFloatingObjects::textureModeAfterNewTexture(bool obtained)
{
    // Only a colour mode is switched, to Tile Texture Square. Checking that button runs
    // textureModeChosen, which applies the new texture; a texture mode already on stays as it is.
    if (obtained && (RadioButton4()->isChecked() || RadioButton5()->isChecked()))
        RadioButton1()->setChecked(true);
}

void frmFloatingObjects::pickSwatchColor(RectangleControl* swatch)
{
    const QColor before = swatch->fillColor();
    QColor colour = before;
    if (const std::optional<QColor> chosen =
            UserDialogs::instance().selectColor(this, colour, QStringLiteral("Select a Color"))) {
        colour = *chosen;
        // The user's choice, even of the colour the swatch had: stored on
        // closing over whatever another copy stored meanwhile.
        if (Module1::myINI)
            Module1::myINI->MarkChanged(kSection, swatch == Rectangle1() ? kSolidColor
                                                  : swatch == Rectangle2() ? kGradientColor1
                                                                           : kGradientColor2);
    }
    // Set even when the picker was cancelled, which then writes back the same colour.
    swatch->setFillColor(colour);
    showBackgroundPreview();
    RenderDrawing();
    // A cancelled picker, or the colour the swatch already had, leaves the
    // picture as it was.
    if (swatch->fillColor().rgb() != before.rgb())
        Modified(true);
}

void frmFloatingObjects::readSwatch(RectangleControl* swatch, const QString& key, const QColor& fallback)
{
    // The stored colour, or the fallback when the preferences hold none for this key.
    swatch->setFillColor(PreferenceValue::takeColor(Module1::myINI.get(), kSection, key, fallback));
}

void frmFloatingObjects::writeSwatch(PreferenceWriter& writer, RectangleControl* swatch, const QString& key)
{
    // Writes the colour now shown on the swatch under its key.
    writer.writeColor(kSection, key, swatch->fillColor());
}
