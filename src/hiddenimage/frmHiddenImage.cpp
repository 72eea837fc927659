/*
 * Runs the hidden-image stereogram window. It gathers a depth map and a texture, hands both to a
 * HiddenImageThread together with the slider and checkbox values, and shows the picture that the
 * worker makes. Opening a depth map resizes Canvas2 to the map, refits and re-places the window,
 * and rebuilds the thumbnail; the tile is then remade from pOrig, because its height may follow
 * the map. mRender fills a fresh worker, disables the controls and starts Timer1, which polls
 * progress every 10 ms and adopts the result once the worker is done. The flags didDepthmapOpen
 * and didTextureOpen gate rendering, and didConvert gates saving, printing and undo.
 */
#include "hiddenimage/frmHiddenImage.h"

#include "depthmap/frmDepthmapCreator.h"
#include "hiddenimage/HiddenImageFit.h"
#include "hiddenimage/HiddenImageThread.h"
#include "hiddenimage/ScaledPicture.h"
#include "hiddenimage/TextureTile.h"
#include "hiddenimage/frmViewFullScreen.h"
#include "hiddenimage/mbHiddenImage.h"
#include "picturefiles/PictureFile.h"
#include "platform/Canvas.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/HandlerGuard.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Output.h"
#include "shell/Module1Services.h"
#include "shell/Module1Transforms.h"
#include "shell/PictureChooser.h"
#include "shell/frmMain.h"
#include "shell/frmPrefs.h"
#include "texture/frmCreateTexture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <new>

namespace {

// Used as the text of a failure shown for a depth map, alone or passed with the chooser's own
// failure text to failureMessage.
const char* const DepthmapOpenFailure = "Error opening picture.";
const char* const TextureOpenFailure = "Unable to open picture file.";

// The content size of the designed layout, also used as the screen area when no screen can be
// found.
constexpr int DesignWidth = 869;
constexpr int DesignHeight = 668;
// Milliseconds between Timer1's progress polls, and Timer2's single delay.
constexpr int PollPeriod = 10;
// Clear space kept between "View Stereogram" and the left column.
constexpr int ColumnGap = 6;

QString text(const char* s)
{
    return QString::fromLatin1(s);
}

// White with a one-pixel black frame: the blank tile and the empty views.
void drawFramedWhite(Graphics& g, int width, int height)
{
    g.setForeColor(Qt::white);
    g.fillRect(0, 0, width, height);
    g.setForeColor(Qt::black);
    g.drawRect(0, 0, width, height);
}

} // namespace

frmHiddenImage* frmHiddenImage::instance()
{
    return implicitInstance<frmHiddenImage>();
}

// CreateControls must come before PopupMenu1_Open, which selects a row of the popup it creates.
// The fixed design size holds until placeFirst fits the window to its screen.
frmHiddenImage::frmHiddenImage()
{
    installMenuBar(mbHiddenImage());
    setWindowTitle(QStringLiteral("Mirovane - Hidden Image[*]"));
    setMaximizeBox(false);
    setMinimumSize(64, 64);
    setFixedContentSize(DesignWidth, DesignHeight);
    CreateControls();
    AddMenuHandlers();
    PopupMenu1_Open();
}

frmHiddenImage::~frmHiddenImage() = default;

// ---------------------------------------------------------------------------
// Design

void frmHiddenImage::CreateControls()
{
    // The helpers place each control at its designed rectangle. Every slider is 144 x 26, moves by
    // 1 per step and by 3 per page, and reports while being dragged.
    const QFont small = designFont(12);
    auto group = [&](const QString& name, const QString& caption, int l, int tp, int w, int h) {
        auto* box = place(new QGroupBox(caption), name, l, tp, w, h);
        box->setFont(small);
        return box;
    };
    auto label = [&](const QString& name, const QString& caption, int l, int tp, int w, int h) {
        auto* lbl = place(new QLabel(caption), name, l, tp, w, h);
        lbl->setFont(small);
        lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lbl->setTextInteractionFlags(Qt::NoTextInteraction);
        QPalette p = lbl->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        lbl->setPalette(p);
        return lbl;
    };
    auto slider = [&](const QString& name, int l, int tp, int low, int high, int value) {
        auto* s = place(new QSlider(Qt::Horizontal), name, l, tp, 144, 26);
        s->setRange(low, high);
        s->setValue(value);
        s->setSingleStep(1);
        s->setPageStep(3);
        s->setTracking(true);
        s->setTickPosition(QSlider::NoTicks);
        return s;
    };
    auto checkBox = [&](const QString& name, const QString& caption, int l, int tp, int w, int h, int anchors) {
        auto* c = place(new QCheckBox(caption), name, l, tp, w, h, anchors);
        c->setFont(small);
        return c;
    };

    // Canvas1 is the tile view, a fixed 144 x 144. The popup's row indices are the
    // TextureTile::Sizing values passed to fromOriginal.
    GroupBox1 = group(QStringLiteral("GroupBox1"), QStringLiteral("Texture"), 20, 173, 170, 215);
    Canvas1 = place(new Canvas, QStringLiteral("Canvas1"), 33, 197, 144, 144);
    PopupMenu1 = place(new QComboBox, QStringLiteral("PopupMenu1"), 33, 353, 144, 20);
    PopupMenu1->setFont(small);
    PopupMenu1->addItems({QStringLiteral("Tile Square"), QStringLiteral("Use Texture Height"),
                          QStringLiteral("Use Depthmap Height")});
    fitRowsToPopup(PopupMenu1);

    GroupBox2 = group(QStringLiteral("GroupBox2"), QStringLiteral("Distances"), 20, 401, 170, 253);
    StaticText3 = label(QStringLiteral("StaticText3"), QStringLiteral("Min Distance"), 33, 425, 100, 20);
    // Min Distance runs from 1 to 16 and Max Distance from 5 to 20, starting at 8 and 14. Their
    // change handlers keep Max at least 4 above Min.
    Slider1 = slider(QStringLiteral("Slider1"), 33, 446, 1, 16, 8);
    StaticText4 = label(QStringLiteral("StaticText4"), QStringLiteral("Max Distance"), 33, 477, 100, 20);
    Slider2 = slider(QStringLiteral("Slider2"), 33, 498, 5, 20, 14);
    CheckBox1 = checkBox(QStringLiteral("CheckBox1"), QStringLiteral("Invert Distances"), 33, 586, 144, 20, AnchorTopLeft);
    PushButton1 = place(new QPushButton(QStringLiteral("Reset Distances")), QStringLiteral("PushButton1"), 33, 618, 144, 22);
    StaticText41 = label(QStringLiteral("StaticText41"), QStringLiteral("Mid Point"), 33, 527, 100, 20);
    // Mid Point runs from 0 to 255 and reaches the worker as Slider3Value.
    Slider3 = slider(QStringLiteral("Slider3"), 33, 548, 0, 255, 0);

    PushButton2 = place(new QPushButton(QStringLiteral("Create Stereogram")), QStringLiteral("PushButton2"),
                        679, 626, 170, 22, AnchorBottom | AnchorRight);
    // Shows the stereogram or a framed white area; takeDepthMap resizes it to each new depth map.
    Canvas2 = place(new Canvas, QStringLiteral("Canvas2"), 209, 17, 640, 480);
    ProgressBar1 = place(new QProgressBar, QStringLiteral("ProgressBar1"), 209, 503, 640, 20,
                         AnchorLeft | AnchorRight | AnchorBottom);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    GroupBox3 = group(QStringLiteral("GroupBox3"), QStringLiteral("Depthmap"), 20, 14, 170, 147);
    Canvas3 = place(new Canvas, QStringLiteral("Canvas3"), 57, 42, 100, 100);
    CheckBox2 = checkBox(QStringLiteral("CheckBox2"), QStringLiteral("Include Dots"), 209, 535, 196, 20,
                         AnchorBottom | AnchorLeft);
    CheckBox3 = checkBox(QStringLiteral("CheckBox3"), QStringLiteral("Include Sample Depthmap Overlay"),
                         209, 559, 283, 20, AnchorBottom | AnchorLeft);
    PushButton3 = place(new QPushButton(QStringLiteral("View Stereogram")), QStringLiteral("PushButton3"),
                        497, 626, 170, 22, AnchorBottom | AnchorRight);
    // Enabled only once a render has produced a stereogram.
    PushButton3->setEnabled(false);
    // At the narrowest window the button would touch the left column.
    setLeftLimit(PushButton3, GroupBox2->x() + GroupBox2->width() + ColumnGap);

    // Repeats while a render runs; isRendering reports exactly whether this timer is active.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(PollPeriod);
    Timer1->setSingleShot(false);
    // Single shot: it fires once, PollPeriod milliseconds after it starts below, and refreshes the
    // menus.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(PollPeriod);
    Timer2->setSingleShot(true);

    setDefaultButton(PushButton2);

    // Handlers are bound after the designed values are in place, so those
    // raise nothing. No error leaves a handler: each is caught and shown.
    auto safely = [this](void (frmHiddenImage::*handler)()) {
        return [this, handler] { HandlerGuard::run([&] { (this->*handler)(); }); };
    };
    auto safelyAt = [this](void (frmHiddenImage::*handler)(int, int)) {
        return [this, handler](int x, int y) { HandlerGuard::run([&] { (this->*handler)(x, y); }); };
    };
    Canvas1->onPaint = [this](Graphics& g) { Canvas1_Paint(g); };
    // The mouse-down handlers only return true, so they are bound without the guard; each menu
    // opens on mouse-up, through the guard.
    Canvas1->onMouseDown = [this](int x, int y) { return Canvas1_MouseDown(x, y); };
    Canvas1->onMouseUp = safelyAt(&frmHiddenImage::Canvas1_MouseUp);
    connect(PopupMenu1, &QComboBox::currentIndexChanged, this, safely(&frmHiddenImage::PopupMenu1_Change));
    connect(Slider1, &QSlider::valueChanged, this, safely(&frmHiddenImage::Slider1_ValueChanged));
    connect(Slider2, &QSlider::valueChanged, this, safely(&frmHiddenImage::Slider2_ValueChanged));
    connect(PushButton1, &QPushButton::clicked, this, safely(&frmHiddenImage::PushButton1_Action));
    connect(PushButton2, &QPushButton::clicked, this, safely(&frmHiddenImage::PushButton2_Action));
    Canvas2->onPaint = [this](Graphics& g) { Canvas2_Paint(g); };
    Canvas2->onMouseDown = [this](int x, int y) { return Canvas2_MouseDown(x, y); };
    Canvas2->onMouseUp = safelyAt(&frmHiddenImage::Canvas2_MouseUp);
    Canvas3->onPaint = [this](Graphics& g) { Canvas3_Paint(g); };
    Canvas3->onMouseDown = [this](int x, int y) { return Canvas3_MouseDown(x, y); };
    Canvas3->onMouseUp = safelyAt(&frmHiddenImage::Canvas3_MouseUp);
    connect(PushButton3, &QPushButton::clicked, this, safely(&frmHiddenImage::PushButton3_Action));
    connect(Timer1, &QTimer::timeout, this, safely(&frmHiddenImage::Timer1_Action));
    connect(Timer2, &QTimer::timeout, this, safely(&frmHiddenImage::Timer2_Action));
    Timer2->start();
}

void frmHiddenImage::AddMenuHandlers()
{
    // No error leaves a command: each is caught here and shown.
    auto bind = [this](const char* name, bool (frmHiddenImage::*command)()) {
        // handled stays false when the command throws, because the assignment inside the guard
        // never runs.
        bindMenuHandler(QString::fromLatin1(name), [this, command] {
            bool handled = false;
            HandlerGuard::run([&] { handled = (this->*command)(); });
            return handled;
        });
    };
    bind("mnuOpenDepthMap", &frmHiddenImage::mnuOpenDepthMap_Action);
    bind("mnuOpenHiddenTexture", &frmHiddenImage::mnuOpenHiddenTexture_Action);
    bind("mnuCreateHiddenTexture", &frmHiddenImage::mnuCreateHiddenTexture_Action);
    bind("mnuCreateDepthmap", &frmHiddenImage::mnuCreateDepthmap_Action);
    bind("mnuSaveImage", &frmHiddenImage::mnuSaveImage_Action);
    bind("EditUndo", &frmHiddenImage::EditUndo_Action);
    bind("FileClose", &frmHiddenImage::FileClose_Action);
    bind("mnuHiddenHelp", &frmHiddenImage::mnuHiddenHelp_Action);
    bind("EditCreateStereogram", &frmHiddenImage::EditCreateStereogram_Action);
    bind("mnuHiddenPageSetup", &frmHiddenImage::mnuHiddenPageSetup_Action);
    bind("mnuHiddenPrint", &frmHiddenImage::mnuHiddenPrint_Action);
    bind("mnuPrefs", &frmHiddenImage::mnuPrefs_Action);
}

// Each accessor looks up its menu or menu item by the object name it passes.
QMenu* frmHiddenImage::FileMenu() const { return menu(QStringLiteral("FileMenu")); }
QAction* frmHiddenImage::mnuOpenDepthMap() const { return menuItem(QStringLiteral("mnuOpenDepthMap")); }
QAction* frmHiddenImage::mnuCreateDepthmap() const { return menuItem(QStringLiteral("mnuCreateDepthmap")); }
QAction* frmHiddenImage::UntitledSeparator() const { return menuItem(QStringLiteral("UntitledSeparator")); }
QAction* frmHiddenImage::mnuOpenHiddenTexture() const { return menuItem(QStringLiteral("mnuOpenHiddenTexture")); }
QAction* frmHiddenImage::mnuCreateHiddenTexture() const { return menuItem(QStringLiteral("mnuCreateHiddenTexture")); }
QAction* frmHiddenImage::UntitledItem2() const { return menuItem(QStringLiteral("UntitledItem2")); }
QAction* frmHiddenImage::mnuSaveImage() const { return menuItem(QStringLiteral("mnuSaveImage")); }
QAction* frmHiddenImage::UntitledItem1() const { return menuItem(QStringLiteral("UntitledItem1")); }
QAction* frmHiddenImage::mnuHiddenPageSetup() const { return menuItem(QStringLiteral("mnuHiddenPageSetup")); }
QAction* frmHiddenImage::mnuHiddenPrint() const { return menuItem(QStringLiteral("mnuHiddenPrint")); }
QAction* frmHiddenImage::UntitledItem41() const { return menuItem(QStringLiteral("UntitledItem41")); }
QAction* frmHiddenImage::FileClose() const { return menuItem(QStringLiteral("FileClose")); }
QMenu* frmHiddenImage::EditMenu() const { return menu(QStringLiteral("EditMenu")); }
QAction* frmHiddenImage::EditUndo() const { return menuItem(QStringLiteral("EditUndo")); }
QAction* frmHiddenImage::UntitledItem3() const { return menuItem(QStringLiteral("UntitledItem3")); }
QAction* frmHiddenImage::EditCreateStereogram() const { return menuItem(QStringLiteral("EditCreateStereogram")); }
QMenu* frmHiddenImage::HelpMenu() const { return menu(QStringLiteral("HelpMenu")); }
QAction* frmHiddenImage::mnuHiddenHelp() const { return menuItem(QStringLiteral("mnuHiddenHelp")); }
QAction* frmHiddenImage::mnuPrefs() const { return menuItem(QStringLiteral("mnuPrefs")); }

// ---------------------------------------------------------------------------
// Opening, closing and placement

void frmHiddenImage::opened()
{
    // Until a texture is taken, the tile is this blank framed picture. pOrig stays null, so popup
    // changes leave the tile alone, and didTextureOpen stays false, so rendering is refused.
    pTexture = Picture::create(144, 144);
    Graphics g(*pTexture);
    drawFramedWhite(g, 144, 144);
    placeByFrame([this] { placeFirst(); });
}

void frmHiddenImage::placeFirst()
{
    // Centred on the screen of the window in front. On a screen smaller than
    // the design the window shrinks to fit it first.
    SizeForm2Canvas();
    placeBy(WindowPlacement::centredBelowTheTop());
}

bool frmHiddenImage::cancelClose(bool)
{
    // Returning true keeps the window open: a clean window always closes, and a dirty one asks
    // through Check4Save.
    if (!isDirty)
        return false;
    return Check4Save();
}

void frmHiddenImage::closing()
{
    // A render still running is not waited for: its result is dropped.
    Timer1->stop();
    // While the whole application quits, the main window is not brought back.
    if (applicationQuitting())
        return;
    HandlerGuard::run([] { frmMain::instance()->show(); });
}

QRect frmHiddenImage::screenArea() const
{
    // Tries the window's own screen while it is visible, otherwise the active window's screen,
    // then the primary screen. With no screen at all, a rectangle of the design size at the origin
    // is returned.
    QScreen* s = nullptr;
    if (isVisible())
        s = screen();
    else if (QWidget* front = QApplication::activeWindow())
        s = front->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, DesignWidth, DesignHeight);
}

QSize frmHiddenImage::contentRoom() const
{
    // Everything around the content (frame, title bar, menu bar) has to fit
    // on the screen as well.
    const QSize chrome = outerGeometry().size() - contentSize();
    return screenArea().size() - chrome;
}

void frmHiddenImage::SizeForm2Canvas()
{
    // fitToCanvas returns both the new size of Canvas2 and the window content size that holds it.
    // Both are applied, so the layout and the canvas agree.
    const HiddenImageFit::Fit fit = HiddenImageFit::fitToCanvas(Canvas2->size(), contentRoom());
    Canvas2->resize(fit.canvas);
    setFixedContentSize(fit.window.width(), fit.window.height());
}

void frmHiddenImage::CenterMe()
{
    placeBy(WindowPlacement::centredWhenPastFarEdge());
}

void frmHiddenImage::placeBy(const WindowPlacement::Rule& rule)
{
    // The whole frame is placed, so that the title bar stays reachable. The
    // window is moved also where it already stands: before its first show
    // that is what keeps the window manager from placing it elsewhere.
    if (const std::optional<QPoint> to = WindowPlacement::place(outerGeometry(), screenArea(), rule))
        moveOuterTo(*to);
}

// ---------------------------------------------------------------------------
// Inputs

void frmHiddenImage::OpenThisPicture(const PicturePtr& p)
{
    // Works on copy32() of the given picture rather than the picture itself; mCreateDepthmap
    // passes Module1::gPicture here.
    if (!p)
        return;
    takeDepthMap(p->copy32());
}

void frmHiddenImage::takeDepthMap(const PicturePtr& fresh)
{
    // Canvas2 takes the map's full size first. SizeForm2Canvas may then shrink it to fit the
    // screen, and CenterMe places the refitted window.
    pDepthMap = fresh;
    Canvas2->resize(fresh->width(), fresh->height());
    SizeForm2Canvas();
    CenterMe();
    didDepthmapOpen = true;
    // Canvas3 is not repainted here; the callers update it once the tile has been remade as well.
    rebuildThumbnail();
    Canvas2->update();
}

void frmHiddenImage::rebuildThumbnail()
{
    // Made once per depth map: painting then never scales a large map, nor
    // reads a map that a render is using.
    m_thumbnail.reset();
    m_thumbnailOf.reset();
    if (!pDepthMap)
        return;
    // When scaling fails, both members stay reset. The null thumbnail makes Canvas3_Paint try
    // again on each paint.
    try {
        m_thumbnail = ScaledPicture::make(*pDepthMap, Canvas3->width(), Canvas3->height());
        // m_thumbnailOf remembers which map the thumbnail shows, so that a paint can tell when
        // pDepthMap has been replaced.
        m_thumbnailOf = pDepthMap;
    } catch (const std::exception&) {
        // Without a thumbnail the view shows its empty frame.
    }
}

void frmHiddenImage::mOpenDepthmap()
{
    // Also after a cancelled or failed open: the tile follows the depth map.
    auto finish = [this] {
        Canvas3->update();
        HandlerGuard::run([this] { InternalTextureFromOriginal(); });
        Canvas1->update();
    };
    PictureChooser::Request request;
    request.title = QStringLiteral("Select a Depthmap");
    request.sampleKind = QStringLiteral("Depthmaps");
    // When choose returns false, finish runs at the end of this method; when it returns true,
    // finish runs at the end of the callback.
    const bool chosen = PictureChooser::choose(this, request, [this, finish](const PicturePtr& picture,
                                                                             const QString& failure) {
        if (!picture)
            Module1::ShowMessageBox(PictureChooser::failureMessage(text(DepthmapOpenFailure), failure), 2);
        else
            // The file's picture is a new 32-bit picture already; nobody
            // else holds it, so it is taken without another copy.
            HandlerGuard::run(text(DepthmapOpenFailure), [&] { takeDepthMap(picture); });
        finish();
    });
    if (!chosen)
        finish();
}

void frmHiddenImage::mCreateDepthmap()
{
    // The creator leaves its result in Module1::gPicture. When that is set, the result is taken
    // just as an opened map would be.
    frmDepthmapCreator::instance()->showModal(this);
    if (Module1::gPicture)
        HandlerGuard::run(text(DepthmapOpenFailure), [this] { OpenThisPicture(Module1::gPicture); });
    placeBy(WindowPlacement::centredAcross());
    HandlerGuard::run([this] { InternalTextureFromOriginal(); });
    Canvas1->update();
    Canvas3->update();
}

void frmHiddenImage::mOpenTexture()
{
    PictureChooser::Request request;
    request.title = QStringLiteral("Select a Texture");
    request.sampleKind = QStringLiteral("Textures");
    // A failure to open the file shows its message and changes nothing.
    PictureChooser::choose(this, request, [this](const PicturePtr& original, const QString& failure) {
        if (!original) {
            Module1::ShowMessageBox(PictureChooser::failureMessage(text(TextureOpenFailure), failure), 2);
            return;
        }
        HandlerGuard::run(text(TextureOpenFailure), [&] {
            // The tile is made before anything changes, so a texture that
            // cannot be sized leaves the window as it was.
            PicturePtr tile = TextureTile::fromOriginal(*original, PopupMenu1->currentIndex(), pDepthMap.get());
            pOrig = original;
            pTexture = tile;
            Canvas1->update();
            didTextureOpen = true;
            // The popup follows the Texture group, so it stays disabled while a render has that
            // group disabled.
            PopupMenu1->setEnabled(GroupBox1->isEnabled());
        });
    });
}

void frmHiddenImage::mCreateTexture()
{
    frmCreateTexture::instance()->showModal(this);
    if (!Module1::gPicture)
        return;
    HandlerGuard::run(text(TextureOpenFailure), [this] {
        // The creator's result is copied to 32 bits, and the tile is made from the copy before any
        // member changes, as mOpenTexture does.
        PicturePtr original = Module1::gPicture->copy32();
        PicturePtr tile = TextureTile::fromOriginal(*original, PopupMenu1->currentIndex(), pDepthMap.get());
        didTextureOpen = true;
        pOrig = original;
        pTexture = tile;
        Canvas1->update();
        PopupMenu1->setEnabled(GroupBox1->isEnabled());
    });
}

void frmHiddenImage::InternalTextureFromOriginal()
{
    // When no texture has been taken, the blank tile is kept. With UseDepthmapHeight the tile's
    // height follows pDepthMap, which is why every depth map change calls this. fromOriginal
    // throws before pTexture is assigned, so a failure keeps the old tile; callers run this under
    // HandlerGuard.
    const int row = PopupMenu1->currentIndex();
    if (!pOrig)
        return;
    pTexture = TextureTile::fromOriginal(*pOrig, row, pDepthMap.get());
}

void frmHiddenImage::PopupMenu1_Open()
{
    // Starts on Tile Square, the 72 x 72 tile.
    PopupMenu1->setCurrentIndex(0);
}

void frmHiddenImage::PopupMenu1_Change()
{
    HandlerGuard::run([this] { InternalTextureFromOriginal(); });
    Canvas1->update();
}

// ---------------------------------------------------------------------------
// Views

void frmHiddenImage::Canvas1_Paint(Graphics& g)
{
    // The frame is drawn first, so a tile smaller than the view shows white around it. The preview
    // is cached per tile and is scaled again only when pTexture is a different picture from
    // m_previewOf.
    const int W = g.width();
    const int H = g.height();
    drawFramedWhite(g, W, H);
    if (!pTexture)
        return;
    // After a failed preview, m_previewOf is left as it was, so only the framed white is drawn and
    // the next paint tries again.
    if (m_previewOf.lock() != pTexture) {
        m_preview.reset();
        try {
            const TextureTile::Preview preview = TextureTile::preview(pTexture, QSize(W, H));
            m_preview = preview.picture;
            m_previewAt = preview.at;
            m_previewOf = pTexture;
        } catch (const std::exception&) {
            return;
        }
    }
    if (m_preview)
        g.drawPicture(*m_preview, m_previewAt.x(), m_previewAt.y());
}

bool frmHiddenImage::Canvas1_MouseDown(int, int)
{
    return true;
}

void frmHiddenImage::Canvas1_MouseUp(int, int)
{
    // Rotate is offered only after a texture was opened or created, because it works on pOrig,
    // which the blank tile lacks.
    QMenu base(this);
    QAction* openTexture = base.addAction(QStringLiteral("Open Texture"));
    QAction* createTexture = base.addAction(QStringLiteral("Create Texture"));
    QAction* rotateTexture = nullptr;
    if (didTextureOpen) {
        base.addSeparator();
        rotateTexture = base.addAction(QStringLiteral("Rotate Texture"));
    }
    QAction* chosen = UserDialogs::instance().popUp(base, Canvas1->lastGlobalPosition());
    if (!chosen)
        return;
    if (chosen == openTexture) {
        mOpenTexture();
    } else if (chosen == createTexture) {
        mCreateTexture();
    } else if (chosen == rotateTexture) {
        HandlerGuard::run([this] {
            // The rotated original replaces pOrig only once its tile has been made, so a failure
            // leaves both pictures as they were.
            PicturePtr turned = Module1::Rotate90CW(pOrig);
            if (!turned)
                return;
            PicturePtr tile = TextureTile::fromOriginal(*turned, PopupMenu1->currentIndex(), pDepthMap.get());
            pOrig = turned;
            pTexture = tile;
        });
        Canvas1->update();
    }
}

void frmHiddenImage::Canvas2_Paint(Graphics& g)
{
    // The stereogram is drawn at its own size from the top-left corner, with no frame.
    if (pImage) {
        // The result is shown as it is stored: no conversion of the whole
        // picture per paint, and only the visible part is drawn.
        g.drawPicture(*pImage, 0, 0);
        return;
    }
    drawFramedWhite(g, g.width(), g.height());
}

bool frmHiddenImage::Canvas2_MouseDown(int, int)
{
    return true;
}

void frmHiddenImage::Canvas2_MouseUp(int, int)
{
    depthMapMenu(Canvas2);
}

void frmHiddenImage::depthMapMenu(Canvas* from)
{
    QMenu base(this);
    QAction* openDepthmap = base.addAction(QStringLiteral("Open Depthmap"));
    QAction* createDepthmap = base.addAction(QStringLiteral("Create Depthmap"));
    QAction* chosen = UserDialogs::instance().popUp(base, from->lastGlobalPosition());
    if (!chosen)
        return;
    if (chosen == openDepthmap)
        mOpenDepthmap();
    else if (chosen == createDepthmap)
        mCreateDepthmap();
}

void frmHiddenImage::Canvas3_Paint(Graphics& g)
{
    if (pDepthMap) {
        // Rebuilt when the map was replaced, when no thumbnail exists (for example after a failed
        // scale), or when the view's size differs from the thumbnail's.
        if (m_thumbnailOf.lock() != pDepthMap || !m_thumbnail || m_thumbnail->size() != QSize(g.width(), g.height()))
            rebuildThumbnail();
        if (m_thumbnail) {
            g.drawPicture(*m_thumbnail, 0, 0);
            return;
        }
    }
    drawFramedWhite(g, g.width(), g.height());
}

void frmHiddenImage::Canvas3_MouseUp(int, int)
{
    depthMapMenu(Canvas3);
}

bool frmHiddenImage::Canvas3_MouseDown(int, int)
{
    return true;
}

// ---------------------------------------------------------------------------
// Distances

void frmHiddenImage::Slider1_ValueChanged()
{
    // Lowering the gap below 4 pushes Max up. With Min moved to 13 and Max at 14, Max becomes 17;
    // Slider2's own handler then sees 17 - 13 = 4 and does nothing. At Min 16, Max becomes 20,
    // still inside its range.
    if (Slider2->value() - Slider1->value() < 4)
        Slider2->setValue(Slider1->value() + 4);
}

void frmHiddenImage::Slider2_ValueChanged()
{
    // This is the mirror of Slider1's rule: Max 5 pulls Min down to 1, the lowest value Min
    // allows.
    if (Slider2->value() - Slider1->value() < 4)
        Slider1->setValue(Slider2->value() - 4);
}

void frmHiddenImage::PushButton1_Action()
{
    // Restores the designed values. The gap between 8 and 14 is 6, so at the end neither distance
    // handler has changed its partner.
    Slider1->setValue(8);
    Slider2->setValue(14);
    Slider3->setValue(0);
    CheckBox1->setChecked(false);
}

// ---------------------------------------------------------------------------
// Render

void frmHiddenImage::PushButton2_Action()
{
    mRender();
}

bool frmHiddenImage::isRendering() const
{
    return Timer1->isActive();
}

void frmHiddenImage::mRender()
{
    // Two renders never share the window's pictures: a second request while
    // one runs is dropped.
    if (isRendering())
        return;
    if (!didDepthmapOpen) {
        Module1::ShowMessageBox(QStringLiteral("Please open or create a depthmap first."), 0);
        return;
    }
    if (!didTextureOpen) {
        Module1::ShowMessageBox(QStringLiteral("Please open or create a texture first."), 0);
        return;
    }
    // The undo copy is taken before any state changes; without memory for it, the render does not
    // start and nothing is touched.
    PicturePtr undoCopy;
    try {
        undoCopy = pDepthMap->copy32();
    } catch (const std::exception&) {
        Module1::ShowMessageBox(HandlerGuard::memoryText(), 2);
        return;
    }
    // These two members pair the copy with the map it came from, which EditUndo_Action checks
    // before restoring.
    pUndoPict = undoCopy;
    m_renderedDepthMap = pDepthMap;

    // Each render gets a fresh worker, and the control values are read only now, so changes made
    // during the render do not reach it. The worker gets the window's picture pointers themselves.
    t = std::make_shared<HiddenImageThread>();
    t->CheckBox1Value = CheckBox1->isChecked();
    t->CheckBox2Value = CheckBox2->isChecked();
    t->CheckBox3Value = CheckBox3->isChecked();
    t->Slider1Value = Slider1->value();
    t->Slider2Value = Slider2->value();
    t->Slider3Value = Slider3->value();
    t->pDepthMap = pDepthMap;
    t->pImage = pImage;
    t->pTexture = pTexture;

    // Timer1 starts before Run, so from here on isRendering() reports true and further requests
    // are dropped.
    DisableGUI();
    Timer1->start();
    t->Run();
}

void frmHiddenImage::Timer1_Action()
{
    // With no worker, the poll simply ends and gives the controls back.
    if (!t) {
        Timer1->stop();
        EnableGUI();
        return;
    }
    // The progress values are loaded relaxed; they only drive the bar, while isDone decides when
    // the worker's result may be read.
    const int maximum = t->ProgressBar1Max.load(std::memory_order_relaxed);
    // A maximum of 0 would turn the bar into a busy indicator before the
    // worker has set its own.
    if (maximum > 0 && ProgressBar1->maximum() != maximum)
        ProgressBar1->setMaximum(maximum);
    const int value = t->ProgressBar1Value.load(std::memory_order_relaxed);
    if (ProgressBar1->value() != value)
        ProgressBar1->setValue(value);
    // The worker's pImage and ErrorMessage are not read until it reports that it is done.
    if (!t->isDone())
        return;

    Timer1->stop();
    // A failure, or a missing result, resets the bar and gives the controls back while keeping the
    // previous stereogram. A missing result with no message shows nothing.
    if (!t->ErrorMessage.isEmpty() || !t->pImage) {
        ProgressBar1->setValue(0);
        if (!t->ErrorMessage.isEmpty())
            Module1::ShowMessageBox(t->ErrorMessage, 2);
        EnableGUI();
        return;
    }
    // The worker's result is a picture of its own that nothing writes any
    // more: the window takes it as its copy, so even a very large result is
    // adopted at once.
    pImage = t->pImage;
    ProgressBar1->setValue(0);
    Canvas2->update();
    // didConvert enables save, print and undo in enableMenuItems, and marking the window dirty
    // makes closing ask about saving.
    didConvert = true;
    Modified(true);
    PushButton3->setEnabled(true);
    EnableGUI();
}

void frmHiddenImage::Timer2_Action()
{
    refreshMenus();
}

void frmHiddenImage::DisableGUI()
{
    setRenderControlsEnabled(false);
}

void frmHiddenImage::EnableGUI()
{
    setRenderControlsEnabled(true);
}

void frmHiddenImage::setRenderControlsEnabled(bool enabled)
{
    // The three group boxes with everything inside them, the two options
    // and "Create Stereogram".
    const std::initializer_list<QWidget*> controls{
        GroupBox1, Canvas1, PopupMenu1,
        GroupBox2, StaticText3, Slider1, StaticText4, Slider2, CheckBox1, PushButton1, StaticText41, Slider3,
        GroupBox3, Canvas3,
        CheckBox2, CheckBox3, PushButton2};
    for (QWidget* w : controls)
        w->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Document state

void frmHiddenImage::Modified(bool value)
{
    // setWindowModified drives the [*] marker in the title set in the constructor; isDirty is what
    // cancelClose reads.
    setWindowModified(value);
    isDirty = value;
}

bool frmHiddenImage::Check4Save()
{
    // Returns true to keep the window open: after a cancel, or after a save that stored nothing or
    // threw, since nothingSaved then stays true.
    if (!Modified())
        return false;
    switch (Module1::AskSaveStereogram(this)) {
    case Module1::SaveAnswer::Save: {
        bool nothingSaved = true;
        HandlerGuard::run([&] { nothingSaved = Module1::ExportThisPicture(pImage); });
        return nothingSaved;
    }
    case Module1::SaveAnswer::Discard:
        return false;
    case Module1::SaveAnswer::Cancel:
        break;
    }
    // Escape and the prompt's own close keep the stereogram, as Cancel.
    return true;
}

void frmHiddenImage::enableMenuItems()
{
    // Save, print and undo are available only after a successful render, until Undo clears
    // didConvert.
    mnuSaveImage()->setEnabled(didConvert);
    mnuHiddenPrint()->setEnabled(didConvert);
    EditUndo()->setEnabled(didConvert);
}

// ---------------------------------------------------------------------------
// Menu commands

bool frmHiddenImage::mnuOpenDepthMap_Action()
{
    // Every menu command here returns false, whatever it did.
    mOpenDepthmap();
    return false;
}

bool frmHiddenImage::mnuOpenHiddenTexture_Action()
{
    mOpenTexture();
    return false;
}

bool frmHiddenImage::mnuCreateHiddenTexture_Action()
{
    mCreateTexture();
    return false;
}

bool frmHiddenImage::mnuCreateDepthmap_Action()
{
    mCreateDepthmap();
    return false;
}

bool frmHiddenImage::mnuSaveImage_Action()
{
    // With no stereogram the command does nothing. Otherwise the window stays dirty unless
    // ExportThisPicture reports that something was saved, and a thrown error counts as nothing
    // saved.
    if (!pImage)
        return false;
    bool nothingSaved = true;
    HandlerGuard::run([&] { nothingSaved = Module1::ExportThisPicture(pImage); });
    Modified(nothingSaved);
    return false;
}

bool frmHiddenImage::EditUndo_Action()
{
    // The undo copy belongs to the depth map that was rendered; a map taken
    // since then is left alone.
    if (pUndoPict && pDepthMap && m_renderedDepthMap.lock() == pDepthMap) {
        // The map is restored in place by drawing the copy over it, so every holder of pDepthMap
        // sees the old pixels. The thumbnail is rebuilt here because the map's identity and size
        // are unchanged, so Canvas3_Paint would not notice.
        pDepthMap->graphics().drawPicture(*pUndoPict, 0, 0);
        rebuildThumbnail();
    }
    // Undo always drops the stereogram and clears the dirty state, whether or not the map was
    // restored.
    pImage.reset();
    Canvas2->update();
    didConvert = false;
    Modified(false);
    return false;
}

bool frmHiddenImage::FileClose_Action()
{
    close();
    return false;
}

bool frmHiddenImage::mnuHiddenHelp_Action()
{
    HandlerGuard::run([] { Module1::OpenThisHelpFile(QStringLiteral("HiddenImage.htm")); });
    return false;
}

bool frmHiddenImage::EditCreateStereogram_Action()
{
    mRender();
    return false;
}

bool frmHiddenImage::mnuHiddenPageSetup_Action()
{
    HandlerGuard::run([] { Module1::ShowPageSetup(); });
    return false;
}

bool frmHiddenImage::mnuHiddenPrint_Action()
{
    HandlerGuard::run([this] { Module1::PrintImage(pImage, this); });
    return false;
}

bool frmHiddenImage::mnuPrefs_Action()
{
    HandlerGuard::run([this] { frmPrefs::instance()->showModal(this); });
    return false;
}

// ---------------------------------------------------------------------------
// Full-screen view

void frmHiddenImage::PushButton3_Action()
{
    // Undo leaves this button enabled with no stereogram; pressing it then only disables it.
    if (!pImage) {
        PushButton3->setEnabled(false);
        return;
    }
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int screenWidth = s ? s->geometry().width() : 0;
    // Warns, without stopping, when the stereogram is wider than 1.25 screen widths: on a
    // 1920-pixel screen, above 2400 pixels. With no screen found, the width is 0 and any picture
    // warns.
    if (static_cast<double>(pImage->width()) > 1.25 * screenWidth)
        Module1::ShowMessageBox(QStringLiteral("Viewing stereograms at modified sizes will affect image quality."), 0);
    HandlerGuard::run(HandlerGuard::memoryText(), [this, s] {
        // The viewer is handed a 32-bit copy through Module1::gFullScreen; if that copy fails, the
        // memory message is shown and the viewer does not open.
        Module1::gFullScreen = pImage->copy32();
        frmViewFullScreen* viewer = frmViewFullScreen::instance();
        if (s)
            viewer->setScreenTo(s);
        viewer->showModal();
    });
}
