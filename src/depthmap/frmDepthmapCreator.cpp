/*
 * Runs the depth-map editor window. Tool buttons, sliders and a background chooser feed a cursor
 * object (myMouse) and a list of placed objects (myObjects). Each change ends in RenderDrawing,
 * which rebuilds pImage through DepthmapDrawing::Render and asks the canvas to repaint it. A mouse
 * move copies the current tool, size and grey into the cursor, and a click copies the cursor into
 * the list. pImage, pBackground and myMouse are made in opened, after the controls exist, so the
 * handlers check them before use. Closing drops the cursor, redraws and hands the map, with
 * margins, to Module1::gPicture.
 */
#include "depthmap/frmDepthmapCreator.h"

#include "depthmap/DepthmapDrawing.h"
#include "depthmap/frmTextTool.h"
#include "depthmap/mbCreateDepthmap.h"
#include "picturefiles/PictureFile.h"
#include "platform/Canvas.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/HandlerGuard.h"
#include "platform/RectangleControl.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Output.h"
#include "shell/Module1Services.h"
#include "shell/PictureChooser.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <exception>
#include <new>

namespace {

const QColor Black(0, 0, 0);

QColor grey(int v)
{
    return QColor(v, v, v);
}

// Tracking is on, so valueChanged fires while the thumb is dragged and the map redraws as it
// moves.
QSlider* makeSlider(int minimum, int maximum, int value, int pageStep)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setSingleStep(1);
    slider->setPageStep(pageStep);
    slider->setTracking(true);
    slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

} // namespace

frmDepthmapCreator* frmDepthmapCreator::instance()
{
    return implicitInstance<frmDepthmapCreator>();
}

frmDepthmapCreator::frmDepthmapCreator()
{
    installMenuBar(mbCreateDepthmap());
    setWindowTitle(QStringLiteral("Mirovane - Depthmap Creator"));
    setCloseBox(false);
    setMinimizeBox(false);
    setMaximizeBox(false);
    setFixedContentSize(883, 514);
    // Neither call draws anything, since RenderDrawing returns early until opened has made pImage.
    CreateControls();
    AddMenuHandlers();
}

frmDepthmapCreator::~frmDepthmapCreator()
{
    pImage.reset();
    myObjects.clear();
    myMouse.reset();
    pBackground.reset();
}

QPushButton* frmDepthmapCreator::makeToolButton(const QString& name, const QString& caption, int top, bool pressed)
{
    auto* button = place(new QPushButton(caption), name, 18, top, 185, 22);
    button->setFont(designFont(12));
    button->setCheckable(true);
    button->setChecked(pressed);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void frmDepthmapCreator::CreateControls()
{
    // Each control gets its designed values before its handlers are bound,
    // so building the window runs none of them.
    GroupBox1 = place(new QGroupBox(QStringLiteral("Background")), QStringLiteral("GroupBox1"), 18, 7, 186, 140);
    GroupBox1->setFont(designFont(12));

    PopupMenu1 = place(new QComboBox, QStringLiteral("PopupMenu1"), 31, 35, 158, 20);
    PopupMenu1->setFont(designFont(12));
    PopupMenu1->addItems({QStringLiteral("Solid Color"), QStringLiteral("Other Depthmap")});
    PopupMenu1->setCurrentIndex(0);
    connect(PopupMenu1, &QComboBox::currentIndexChanged, this, [this] { HandlerGuard::run([this] { PopupMenu1_Change(); }); });

    StaticText4 = place(new QLabel(QStringLiteral("Ambient Color:")), QStringLiteral("StaticText4"), 31, 67, 100, 20);
    StaticText4->setFont(designFont(12));
    StaticText4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Rectangle2 = place(new RectangleControl, QStringLiteral("Rectangle2"), 31, 92, 158, 14);
    // Black matches Slider3's starting value of 0.
    Rectangle2->setFillColor(Black);

    Slider3 = place(makeSlider(0, 255, 0, 10), QStringLiteral("Slider3"), 31, 113, 158, 25);
    connect(Slider3, &QSlider::valueChanged, this, [this] { HandlerGuard::run([this] { Slider3_ValueChanged(); }); });

    // Tool buttons flip at each click before their handler runs; pressing
    // them from code runs nothing, so only clicks are connected.
    BevelButton5 = makeToolButton(QStringLiteral("BevelButton5"), QStringLiteral("Pointer"), 157, false);
    connect(BevelButton5, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { BevelButton5_Action(); }); });
    BevelButton1 = makeToolButton(QStringLiteral("BevelButton1"), QStringLiteral("Square Tool"), 191, true);
    connect(BevelButton1, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { BevelButton1_Action(); }); });
    BevelButton2 = makeToolButton(QStringLiteral("BevelButton2"), QStringLiteral("Circle Tool"), 225, false);
    connect(BevelButton2, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { BevelButton2_Action(); }); });
    BevelButton3 = makeToolButton(QStringLiteral("BevelButton3"), QStringLiteral("Triangle Tool"), 261, false);
    connect(BevelButton3, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { BevelButton3_Action(); }); });
    BevelButton4 = makeToolButton(QStringLiteral("BevelButton4"), QStringLiteral("Text Tool"), 295, false);
    connect(BevelButton4, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { BevelButton4_Action(); }); });

    StaticText1 = place(new QLabel(QStringLiteral("Tool Size:")), QStringLiteral("StaticText1"), 18, 332, 61, 20);
    StaticText1->setFont(designFont(12));
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Sizes run from 50 to 480 and start at 100. The cursor object, however, starts at size 0
    // until a mouse move or a slider change copies this value into it.
    SliderSize = place(makeSlider(50, 480, 100, 20), QStringLiteral("SliderSize"), 99, 333, 104, 23);
    connect(SliderSize, &QSlider::valueChanged, this, [this] { HandlerGuard::run([this] { SliderSize_ValueChanged(); }); });

    StaticText2 = place(new QLabel(QStringLiteral("Tool Color:")), QStringLiteral("StaticText2"), 18, 364, 69, 20);
    StaticText2->setFont(designFont(12));
    StaticText2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Rectangle1 = place(new RectangleControl, QStringLiteral("Rectangle1"), 99, 368, 104, 14);
    // Grey 127 matches SliderToolColor's starting value.
    Rectangle1->setFillColor(grey(127));

    SliderToolColor = place(makeSlider(0, 255, 127, 10), QStringLiteral("SliderToolColor"), 18, 388, 185, 25);
    connect(SliderToolColor, &QSlider::valueChanged, this, [this] { HandlerGuard::run([this] { SliderToolColor_ValueChanged(); }); });

    PushButton1 = place(new QPushButton(QStringLiteral("Use Depthmap")), QStringLiteral("PushButton1"), 56, 425, 118, 20);
    PushButton1->setFont(designFont());
    connect(PushButton1, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { PushButton1_Action(); }); });

    StaticText3 = place(new QLabel(QStringLiteral("White Objects Appear Closer")), QStringLiteral("StaticText3"),
                        3, 474, 214, 20);
    StaticText3->setFont(designFont(12));
    StaticText3->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // 640 x 480, the same as MapWidth x MapHeight, so canvas coordinates are map coordinates
    // without scaling.
    Canvas1 = place(new Canvas, QStringLiteral("Canvas1"), 223, 14, 640, 480);
    Canvas1->setEraseBackground(true);
    Canvas1->setFocusPolicy(Qt::NoFocus);
    Canvas1->onPaint = [this](Graphics& g) { HandlerGuard::run([&] { Canvas1_Paint(g); }); };
    Canvas1->onMouseMove = [this](int x, int y) { HandlerGuard::run([&] { Canvas1_MouseMove(x, y); }); };
    // Reports whether the press was taken; it is false whenever the guarded call does not finish,
    // and Canvas1_MouseDown returns false on every path.
    Canvas1->onMouseDown = [this](int x, int y) {
        bool taken = false;
        HandlerGuard::run([&] { taken = Canvas1_MouseDown(x, y); });
        return taken;
    };

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires once, 10 ms after construction, to refresh this window's menu items.
    Timer1->setInterval(10);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { HandlerGuard::run([this] { Timer1_Action(); }); });
    Timer1->start();
}

void frmDepthmapCreator::AddMenuHandlers()
{
    // Adapts each bool member handler for bindMenuHandler; the result stays false if the guarded
    // call does not finish.
    auto bind = [this](const QString& name, bool (frmDepthmapCreator::*action)()) {
        bindMenuHandler(name, [this, action] {
            bool handled = false;
            HandlerGuard::run([&] { handled = (this->*action)(); });
            return handled;
        });
    };
    bind(QStringLiteral("mnuSaveDepthMap"), &frmDepthmapCreator::mnuSaveDepthMap_Action);
    bind(QStringLiteral("mnuDepthMapHelp"), &frmDepthmapCreator::mnuDepthMapHelp_Action);
    bind(QStringLiteral("mnuUseDepthmap"), &frmDepthmapCreator::mnuUseDepthmap_Action);
    bind(QStringLiteral("mnuOpenDepthmap"), &frmDepthmapCreator::mnuOpenDepthmap_Action);
}

// --- window events ---

void frmDepthmapCreator::opened()
{
    HandlerGuard::run([this] {
        PopupMenu1_Open();
        // The map and the background are both MapWidth x MapHeight and start black.
        pImage = Picture::create(DepthmapDrawing::MapWidth, DepthmapDrawing::MapHeight);
        pImage->fill(qRgb(0, 0, 0));
        pBackground = Picture::create(DepthmapDrawing::MapWidth, DepthmapDrawing::MapHeight);
        pBackground->fill(qRgb(0, 0, 0));
        // Tool 0: no preview until the mouse moves over the canvas or a tool
        // button is clicked.
        myMouse = std::make_shared<cDMObject>();
        // The first redraw: black ambient, no objects, and a tool-0 cursor that draws nothing.
        RenderDrawing();
    });
}

void frmDepthmapCreator::closing()
{
    // Every way out hands the map back, without the tool preview.
    myMouse.reset();
    // Redrawn after the cursor is dropped, so pImage holds only the background and the placed
    // objects.
    HandlerGuard::run([this] {
        RenderDrawing();
        // If the window closes before opened has made the picture, a black map is handed back
        // instead.
        if (!pImage) {
            pImage = Picture::create(DepthmapDrawing::MapWidth, DepthmapDrawing::MapHeight);
            pImage->fill(qRgb(0, 0, 0));
        }
        // The margins take the ambient grey from Rectangle2, even while Other Depthmap supplies
        // the background.
        Module1::gPicture = DepthmapDrawing::HandBack(*pImage, Rectangle2->fillColor());
    });
}

void frmDepthmapCreator::done(int)
{
    // Nothing may hide the window around its close handling, which hands
    // the map back.
    if (!isClosed())
        close();
}

void frmDepthmapCreator::enableMenuItems()
{
    // Entries are skipped when menuItem finds no item with that name.
    for (QAction* item : {mnuDepthMapHelp(), mnuSaveDepthMap(), mnuUseDepthmap(), mnuOpenDepthmap()}) {
        if (item)
            item->setEnabled(true);
    }
}

// --- background ---

void frmDepthmapCreator::PopupMenu1_Open()
{
    PopupMenu1->setCurrentIndex(0);
}

void frmDepthmapCreator::PopupMenu1_Change()
{
    // Index 0 is Solid Color, and the ambient controls work only then; index 1 makes Render draw
    // pBackground instead of the ambient fill.
    const bool solid = PopupMenu1->currentIndex() == 0;
    StaticText4->setEnabled(solid);
    Rectangle2->setEnabled(solid);
    Slider3->setEnabled(solid);
    RenderDrawing();
}

void frmDepthmapCreator::Slider3_ValueChanged()
{
    // Rectangle2 holds the ambient grey that RenderDrawing, the save action and closing all read.
    Rectangle2->setFillColor(grey(Slider3->value()));
    RenderDrawing();
}

// --- tools ---

void frmDepthmapCreator::takeToolFromButtons()
{
    // The calling click handler has already cleared the other buttons, so only the clicked button
    // decides the tool. If the click turned that button off, GetToolType gives Pointer.
    if (myMouse)
        myMouse->ToolType = GetToolType();
    RenderDrawing();
}

void frmDepthmapCreator::BevelButton5_Action()
{
    // The Pointer tool is set directly, whether or not this click left BevelButton5 pressed.
    BevelButton1->setChecked(false);
    BevelButton3->setChecked(false);
    BevelButton4->setChecked(false);
    BevelButton2->setChecked(false);
    if (myMouse)
        myMouse->ToolType = cDMObject::Pointer;
    RenderDrawing();
}

void frmDepthmapCreator::BevelButton1_Action()
{
    BevelButton2->setChecked(false);
    BevelButton3->setChecked(false);
    BevelButton4->setChecked(false);
    BevelButton5->setChecked(false);
    takeToolFromButtons();
}

void frmDepthmapCreator::BevelButton2_Action()
{
    BevelButton1->setChecked(false);
    BevelButton3->setChecked(false);
    BevelButton4->setChecked(false);
    BevelButton5->setChecked(false);
    takeToolFromButtons();
}

void frmDepthmapCreator::BevelButton3_Action()
{
    BevelButton2->setChecked(false);
    BevelButton1->setChecked(false);
    BevelButton4->setChecked(false);
    BevelButton5->setChecked(false);
    takeToolFromButtons();
}

void frmDepthmapCreator::BevelButton4_Action()
{
    // The caption is cleared and the map redrawn first, so the preview shows no old text while the
    // dialog is open.
    if (myMouse)
        myMouse->Caption.clear();
    RenderDrawing();
    // The caption dialog returns only with a caption that is not blank.
    frmTextTool::instance()->showModal(this);
    if (myMouse)
        myMouse->Caption = Module1::gString;
    BevelButton2->setChecked(false);
    BevelButton3->setChecked(false);
    BevelButton1->setChecked(false);
    BevelButton5->setChecked(false);
    takeToolFromButtons();
    // Forced back on after takeToolFromButtons. If this click had turned the button off, the tool
    // stored in myMouse is Pointer until the next mouse move reads Text from the buttons.
    BevelButton4->setChecked(true);
}

void frmDepthmapCreator::SliderSize_ValueChanged()
{
    if (myMouse)
        myMouse->ToolSize = SliderSize->value();
    RenderDrawing();
}

void frmDepthmapCreator::SliderToolColor_ValueChanged()
{
    Rectangle1->setFillColor(grey(SliderToolColor->value()));
    // The next object placed takes this grey even if the mouse has not moved
    // since.
    if (myMouse)
        myMouse->ToolColor = Rectangle1->fillColor();
    RenderDrawing();
}

int frmDepthmapCreator::GetToolType() const
{
    // Later checks win, so with several buttons pressed the highest tool number is taken; with
    // none pressed the result is Pointer.
    int tool = cDMObject::Pointer;
    if (BevelButton1->isChecked())
        tool = cDMObject::Square;
    if (BevelButton2->isChecked())
        tool = cDMObject::Circle;
    if (BevelButton3->isChecked())
        tool = cDMObject::Triangle;
    if (BevelButton4->isChecked())
        tool = cDMObject::Text;
    return tool;
}

// --- canvas ---

void frmDepthmapCreator::Canvas1_Paint(Graphics& g)
{
    // Before opened there is no picture, and the canvas shows only its erased background.
    if (pImage)
        g.drawPicture(*pImage, 0, 0);
}

void frmDepthmapCreator::Canvas1_MouseMove(int x, int y)
{
    if (!myMouse)
        return;
    myMouse->X = x;
    myMouse->Y = y;
    // Each move refreshes the cursor from the controls, so a click places an object that matches
    // the settings at the last move.
    myMouse->ToolType = GetToolType();
    myMouse->ToolSize = SliderSize->value();
    myMouse->ToolColor = Rectangle1->fillColor();
    RenderDrawing();
}

bool frmDepthmapCreator::Canvas1_MouseDown(int, int)
{
    // The object goes where the last mouse move put the cursor object.
    if (!myMouse || myMouse->ToolType < cDMObject::Square)
        return false;
    // The list holds a copy, so later changes to the cursor leave placed objects alone.
    myObjects.push_back(*myMouse);
    if (myMouse->ToolType == cDMObject::Text) {
        // One text per caption: back to the pointer at the next move.
        BevelButton5->setChecked(true);
        BevelButton4->setChecked(false);
    }
    RenderDrawing();
    return false;
}

void frmDepthmapCreator::PushButton1_Action()
{
    // close() leads to closing(), which hands the map back.
    close();
}

void frmDepthmapCreator::Timer1_Action()
{
    // The bar is this window's own already; bring its items up to date.
    refreshMenus();
}

// --- menus ---

QMenu* frmDepthmapCreator::HelpMenu() const { return menu(QStringLiteral("HelpMenu")); }
QAction* frmDepthmapCreator::mnuDepthMapHelp() const { return menuItem(QStringLiteral("mnuDepthMapHelp")); }
QMenu* frmDepthmapCreator::FileMenu() const { return menu(QStringLiteral("FileMenu")); }
QAction* frmDepthmapCreator::mnuUseDepthmap() const { return menuItem(QStringLiteral("mnuUseDepthmap")); }
QAction* frmDepthmapCreator::UntitledSeparator() const { return menuItem(QStringLiteral("UntitledSeparator")); }
QAction* frmDepthmapCreator::mnuSaveDepthMap() const { return menuItem(QStringLiteral("mnuSaveDepthMap")); }
QAction* frmDepthmapCreator::mnuOpenDepthmap() const { return menuItem(QStringLiteral("mnuOpenDepthmap")); }

bool frmDepthmapCreator::mnuSaveDepthMap_Action()
{
    // The map as it stands, without the tool preview and without margins;
    // the window's own picture and cursor are left alone.
    PicturePtr map = Picture::create(DepthmapDrawing::MapWidth, DepthmapDrawing::MapHeight);
    DepthmapDrawing::Scene scene;
    // Same background choice as RenderDrawing, but drawn into a fresh picture with no cursor, so
    // pImage and the on-screen preview stay untouched.
    scene.background = PopupMenu1->currentIndex() != 0 ? pBackground.get() : nullptr;
    scene.ambient = Rectangle2->fillColor();
    scene.objects = &myObjects;
    DepthmapDrawing::Render(*map, scene);
    Module1::SaveBMPWithDialog(map, QStringLiteral("New Stereogram Depthmap"));
    return false;
}

bool frmDepthmapCreator::mnuDepthMapHelp_Action()
{
    Module1::OpenThisHelpFile(QStringLiteral("CreateDepthmap.htm"));
    return false;
}

bool frmDepthmapCreator::mnuUseDepthmap_Action()
{
    close();
    return false;
}

bool frmDepthmapCreator::mnuOpenDepthmap_Action()
{
    PictureChooser::Request request;
    request.title = QStringLiteral("Select a Depthmap");
    request.sampleKind = QStringLiteral("Depthmaps");
    // Transparent parts are the far plane.
    request.matte = qRgb(0, 0, 0);
    // On failure a message box is shown and the map redrawn. On success the picture is stretched
    // into pBackground and the popup switched to Other Depthmap.
    const bool chosen = PictureChooser::choose(this, request, [this](const PicturePtr& opened, const QString& failure) {
        if (!opened) {
            Module1::ShowMessageBox(PictureChooser::failureMessage(QStringLiteral("Error opening picture."), failure), 2);
            RenderDrawing();
            return;
        }
        DepthmapDrawing::LoadBackground(*pBackground, *opened);
        PopupMenu1->setCurrentIndex(1);
        // Needed when the popup was already on index 1, because then setCurrentIndex emits no
        // change signal and PopupMenu1_Change does not redraw.
        RenderDrawing();
    });
    // Redraws when choose reports false as well.
    if (!chosen)
        RenderDrawing();
    return false;
}

// --- drawing ---

void frmDepthmapCreator::RenderDrawing()
{
    // The controls are built before the open event makes the picture.
    if (!pImage)
        return;
    DepthmapDrawing::Scene scene;
    // pBackground is used only while the popup is on Other Depthmap; otherwise Render fills the
    // map with the ambient grey.
    scene.background = PopupMenu1->currentIndex() != 0 ? pBackground.get() : nullptr;
    scene.ambient = Rectangle2->fillColor();
    scene.objects = &myObjects;
    scene.cursor = myMouse.get();
    // The preview is drawn in Rectangle1's grey, the same value a mouse move copies into the
    // cursor.
    scene.cursorColor = Rectangle1->fillColor();
    DepthmapDrawing::Render(*pImage, scene);
    // Only schedules a repaint; Canvas1_Paint then copies pImage onto the canvas.
    Canvas1->update();
}

void frmDepthmapCreator::DrawObject(Graphics& surface, const cDMObject& object)
{
    // Forwards unchanged, so the caller must set the surface's foreground colour first.
    DepthmapDrawing::DrawObject(surface, object);
}
