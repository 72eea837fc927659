/*
 * Runs the layer editor for the layer in Module1::useThisLayer. Controls are built with their
 * designed values, and Event_Open then copies the layer's values into them. From then on each
 * control's handler stores its value into the layer and, where the composition shows it, calls the
 * opener's render callback through UpdateDrawing. A picture arrives through PictureChooser and
 * takePicture, and the fringe tool and the rotation menu change it afterwards. The Opener
 * callbacks are all optional, m_leftThroughButton and DidPictureLoad decide whether closing()
 * drops an unfinished add, and every handler runs inside HandlerGuard::run.
 */
#include "layers/frmLayer.h"

#include "layers/BevelButton.h"
#include "layers/LayerPictureTurn.h"
#include "layers/frmFringe.h"
#include "picturefiles/PictureFile.h"
#include "platform/Canvas.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/HandlerGuard.h"
#include "platform/RandomSource.h"
#include "platform/UserDialogs.h"
#include "platform/WindowPlacement.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Services.h"
#include "shell/Module1Transforms.h"
#include "shell/PictureChooser.h"
#include "shell/cLayer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Shared label style: design font 12, text left and vertically centred, black in both active and
// inactive windows.
QLabel* makeLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(DesignWindow::designFont(12));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

} // namespace

frmLayer* frmLayer::instance()
{
    return implicitInstance<frmLayer>();
}

frmLayer::frmLayer()
{
    Layout();
    CreateControls();
}

frmLayer::~frmLayer() = default;

void frmLayer::placeForOpener(QWidget* opener)
{
    // Every edit shows at once in the composition: where the screen has
    // room the editor stands beside its opener's window, else beside the
    // view over the controls that wait meanwhile, else where a dialog goes,
    // centred on its opener.
    if (!opener || !m_opener.viewOnScreen)
        return;
    // Placement works on the opener's top-level window, which must be shown and on a screen.
    QWidget* drawing = opener->window();
    if (!drawing->isVisible() || !drawing->screen())
        return;
    constexpr int Gap = 8;
    const QRect viewOnScreen = m_opener.viewOnScreen();
    const QRect area = drawing->screen()->availableGeometry();
    const QRect openerFrame = drawing->frameGeometry();
    // Only the editor's outer size enters; when place yields no point for the opener's frame, the
    // view's rectangle is tried, and with neither the window is not moved here.
    const QRect editor(QPoint(0, 0), outerGeometry().size());
    std::optional<QPoint> at = WindowPlacement::place(editor, area, WindowPlacement::beside(openerFrame, Gap));
    if (!at)
        at = WindowPlacement::place(editor, area, WindowPlacement::beside(viewOnScreen, Gap));
    if (at)
        moveOuterTo(*at);
}

void frmLayer::prepareForEditing()
{
    // Cancel is hidden, which is also what tells closing() that no unfinished add is at stake;
    // Shuffle becomes visible but stays disabled until the variations box enables it.
    PushButton2()->setVisible(false);
    PushButton4()->setVisible(true);
    PushButton6()->setEnabled(true);
    StaticText7()->setEnabled(true);
    // Marks the picture as loaded so Apply closes at once.
    DidPictureLoad = true;
}

// ---------------------------------------------------------------- building

void frmLayer::Layout()
{
    setWindowTitle(QStringLiteral("Layer"));
    setCloseBox(false);
    setMinimizeBox(false);
    setMaximizeBox(false);
    setFixedContentSize(325, 426);
}

void frmLayer::CreateControls()
{
    CreateControls0();
}

void frmLayer::CreateControls0()
{
    // Every control gets its designed values before its handler is bound,
    // so building the window runs no handler; the open event's loading of
    // the layer then raises them as a user's changes would.
    const QFont font12 = designFont(12);
    // bind wraps a member-function pointer into a slot that runs it under HandlerGuard, so every
    // handler connected below shares one guard path.
    const auto bind = [this](auto handler) {
        return [this, handler] { HandlerGuard::run([&] { (this->*handler)(); }); };
    };

    place(makeLabel(QStringLiteral("Name:")), QStringLiteral("StaticText1"), 20, 14, 46, 20);

    auto* name = place(new QLineEdit(QStringLiteral("Layer 0")), QStringLiteral("EditField1"), 82, 14, 223, 22);
    name->setFont(font12);
    name->setFrame(true);
    // The maximum int length leaves the name unbounded.
    name->setMaxLength(std::numeric_limits<int>::max());
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::Base, Qt::white);
    namePalette.setColor(QPalette::Text, Qt::black);
    name->setPalette(namePalette);
    // textChanged fires for setText as well, so Event_Open's loading of the name writes it
    // straight back into the layer.
    connect(name, &QLineEdit::textChanged, this, bind(&frmLayer::EditField1_TextChange));

    place(makeLabel(QStringLiteral("Picture:")), QStringLiteral("StaticText2"), 20, 48, 56, 20);

    auto* preview = place(new Canvas, QStringLiteral("Canvas1"), 82, 48, 80, 80);
    preview->setEraseBackground(true);
    preview->setFocusPolicy(Qt::NoFocus);
    preview->onPaint = [this](Graphics& g) { HandlerGuard::run([&] { Canvas1_Paint(g); }); };

    auto* load = place(new QPushButton(QStringLiteral("Load Picture")), QStringLiteral("PushButton1"), 181, 48, 124, 22);
    connect(load, &QPushButton::clicked, this, bind(&frmLayer::PushButton1_Action));

    auto* fringe = place(new QPushButton(QStringLiteral("Fringe Tool")), QStringLiteral("PushButton5"), 181, 78, 124, 22);
    // Disabled until a picture is in place with white transparency on; Event_Open, takePicture and
    // CheckBox2_Action enable it.
    fringe->setEnabled(false);
    connect(fringe, &QPushButton::clicked, this, bind(&frmLayer::PushButton5_Action));

    auto* white = place(new QCheckBox(QStringLiteral("White is Transparent")), QStringLiteral("CheckBox2"), 82, 131, 212, 20);
    white->setFont(font12);
    white->setChecked(true);
    connect(white, &QCheckBox::toggled, this, bind(&frmLayer::CheckBox2_Action));

    place(makeLabel(QStringLiteral("Depth:")), QStringLiteral("StaticText3"), 20, 163, 56, 20);

    auto* depth = place(new QComboBox, QStringLiteral("PopupMenu1"), 82, 163, 223, 20);
    depth->setFont(font12);
    depth->addItems({QStringLiteral("1 - Bottom"), QStringLiteral("2 "), QStringLiteral("3 - Middle"),
                     QStringLiteral("4"), QStringLiteral("5 - Top")});
    // The five rows are indices 0 to 4, stored unchanged as the layer's Depth.
    depth->setCurrentIndex(0);
    connect(depth, &QComboBox::currentIndexChanged, this, bind(&frmLayer::PopupMenu1_Change));

    auto* vary = place(new QCheckBox(QStringLiteral("Use Depth Variations")), QStringLiteral("CheckBox1"), 82, 195, 212, 20);
    vary->setFont(font12);
    vary->setChecked(false);
    connect(vary, &QCheckBox::toggled, this, bind(&frmLayer::CheckBox1_Action));

    auto* offsetLabel = place(makeLabel(QStringLiteral("Variation Offset:")), QStringLiteral("StaticText4"), 82, 222, 100, 20);
    offsetLabel->setEnabled(false);

    auto* offset = place(new QComboBox, QStringLiteral("PopupMenu2"), 186, 222, 42, 20);
    offset->setFont(font12);
    offset->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    offset->setCurrentIndex(0);
    offset->setEnabled(false);
    connect(offset, &QComboBox::currentIndexChanged, this, bind(&frmLayer::PopupMenu2_Change));

    auto* shuffle = place(new QPushButton(QStringLiteral("Shuffle")), QStringLiteral("PushButton4"), 238, 221, 67, 22);
    // Hidden while adding; prepareForEditing shows it, and CheckBox1_Action enables it together
    // with the offset popup.
    shuffle->setVisible(false);
    shuffle->setEnabled(false);
    connect(shuffle, &QPushButton::clicked, this, bind(&frmLayer::PushButton4_Action));

    place(makeLabel(QStringLiteral("X-Offset:")), QStringLiteral("StaticText5"), 20, 255, 56, 20);

    auto* slider = place(new QSlider(Qt::Horizontal), QStringLiteral("Slider1"), 82, 255, 223, 25);
    // Event_Open clamps the layer's X into this range before setting it.
    slider->setRange(-1000, 1000);
    slider->setValue(0);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setTracking(true);
    connect(slider, &QSlider::valueChanged, this, bind(&frmLayer::Slider1_ValueChanged));

    place(makeLabel(QStringLiteral("Type:")), QStringLiteral("StaticText6"), 20, 319, 56, 20);

    auto* continuous = place(new QRadioButton(QStringLiteral("Continuous ")), QStringLiteral("RadioButton1"), 82, 319, 100, 20);
    continuous->setFont(font12);
    auto* limited = place(new QRadioButton(QStringLiteral("Limited")), QStringLiteral("RadioButton2"), 82, 343, 100, 20);
    limited->setFont(font12);
    auto* typeGroup = new QButtonGroup(this);
    typeGroup->addButton(continuous);
    typeGroup->addButton(limited);
    // Checked before the toggled connections exist, so building runs neither radio handler; the
    // button group keeps the two exclusive.
    continuous->setChecked(true);
    // Only the button that is turned on acts.
    connect(continuous, &QRadioButton::toggled, this, [this](bool on) {
        // A switch toggles both buttons, one off and one on; filtering on the new state runs one
        // action per switch.
        if (on)
            HandlerGuard::run([this] { RadioButton1_Action(); });
    });
    connect(limited, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            HandlerGuard::run([this] { RadioButton2_Action(); });
    });

    auto* count = place(new QComboBox, QStringLiteral("PopupMenu3"), 198, 343, 107, 20);
    count->setFont(font12);
    // 28 rows reading 3 to 30: row i reads i + 3, so the starting index 16 reads 19.
    for (int i = 0; i < 28; ++i)
        count->addItem(QString::number(i + 3));
    count->setCurrentIndex(16);
    // Starts disabled to match Continuous; only choosing Limited enables it.
    count->setEnabled(false);
    connect(count, &QComboBox::currentIndexChanged, this, bind(&frmLayer::PopupMenu3_Change));

    auto* apply = place(new QPushButton(QStringLiteral("Apply")), QStringLiteral("PushButton3"), 225, 384, 80, 22);
    setDefaultButton(apply);
    connect(apply, &QPushButton::clicked, this, bind(&frmLayer::PushButton3_Action));

    auto* cancel = place(new QPushButton(QStringLiteral("&Cancel")), QStringLiteral("PushButton2"), 20, 384, 80, 22);
    setCancelButton(cancel);
    connect(cancel, &QPushButton::clicked, this, bind(&frmLayer::PushButton2_Action));

    auto* center = place(new QPushButton(QStringLiteral("Center")), QStringLiteral("PushButton6"), 82, 287, 80, 22);
    center->setFont(font12);
    center->setEnabled(false);
    connect(center, &QPushButton::clicked, this, bind(&frmLayer::PushButton6_Action));

    auto* yLabel = place(makeLabel(QStringLiteral("Y-Offset:")), QStringLiteral("StaticText7"), 20, 287, 56, 20);
    yLabel->setEnabled(false);

    auto* rotation = place(new BevelButton(QStringLiteral("Rotation Tool")), QStringLiteral("BevelButton1"), 181, 106, 124, 22);
    rotation->setEnabled(false);
    // taken starts false and stays so if the handler throws, so a failed mouse-down reports the
    // press as not taken.
    rotation->onMouseDown = [this](int x, int y) {
        bool taken = false;
        HandlerGuard::run([&] { taken = BevelButton1_MouseDown(x, y); });
        return taken;
    };
}

// ---------------------------------------------------------------- controls

QLabel* frmLayer::StaticText1() const { return control<QLabel>(QStringLiteral("StaticText1")); }
QLineEdit* frmLayer::EditField1() const { return control<QLineEdit>(QStringLiteral("EditField1")); }
QLabel* frmLayer::StaticText2() const { return control<QLabel>(QStringLiteral("StaticText2")); }
Canvas* frmLayer::Canvas1() const { return control<Canvas>(QStringLiteral("Canvas1")); }
QPushButton* frmLayer::PushButton1() const { return control<QPushButton>(QStringLiteral("PushButton1")); }
QPushButton* frmLayer::PushButton5() const { return control<QPushButton>(QStringLiteral("PushButton5")); }
QCheckBox* frmLayer::CheckBox2() const { return control<QCheckBox>(QStringLiteral("CheckBox2")); }
QLabel* frmLayer::StaticText3() const { return control<QLabel>(QStringLiteral("StaticText3")); }
QComboBox* frmLayer::PopupMenu1() const { return control<QComboBox>(QStringLiteral("PopupMenu1")); }
QCheckBox* frmLayer::CheckBox1() const { return control<QCheckBox>(QStringLiteral("CheckBox1")); }
QLabel* frmLayer::StaticText4() const { return control<QLabel>(QStringLiteral("StaticText4")); }
QComboBox* frmLayer::PopupMenu2() const { return control<QComboBox>(QStringLiteral("PopupMenu2")); }
QPushButton* frmLayer::PushButton4() const { return control<QPushButton>(QStringLiteral("PushButton4")); }
QLabel* frmLayer::StaticText5() const { return control<QLabel>(QStringLiteral("StaticText5")); }
QSlider* frmLayer::Slider1() const { return control<QSlider>(QStringLiteral("Slider1")); }
QLabel* frmLayer::StaticText6() const { return control<QLabel>(QStringLiteral("StaticText6")); }
QRadioButton* frmLayer::RadioButton1() const { return control<QRadioButton>(QStringLiteral("RadioButton1")); }
QRadioButton* frmLayer::RadioButton2() const { return control<QRadioButton>(QStringLiteral("RadioButton2")); }
QComboBox* frmLayer::PopupMenu3() const { return control<QComboBox>(QStringLiteral("PopupMenu3")); }
QPushButton* frmLayer::PushButton3() const { return control<QPushButton>(QStringLiteral("PushButton3")); }
QPushButton* frmLayer::PushButton2() const { return control<QPushButton>(QStringLiteral("PushButton2")); }
QPushButton* frmLayer::PushButton6() const { return control<QPushButton>(QStringLiteral("PushButton6")); }
QLabel* frmLayer::StaticText7() const { return control<QLabel>(QStringLiteral("StaticText7")); }
BevelButton* frmLayer::BevelButton1() const { return control<BevelButton>(QStringLiteral("BevelButton1")); }

cLayer& frmLayer::layer() const
{
    // Every edit handler stores through here, so with an empty slot the store fails with a
    // nil-object error.
    if (!Module1::useThisLayer)
        throw FrameworkException::nilObject(QStringLiteral("There is no layer to edit."));
    return *Module1::useThisLayer;
}

QStringList frmLayer::RotationToolItems()
{
    return {QStringLiteral("Rotate 90 Degrees CW"), QStringLiteral("Rotate 90 Degrees CCW"),
            QStringLiteral("Flip Horz"), QStringLiteral("Flip Vert")};
}

// ---------------------------------------------------------------- opening and closing

void frmLayer::opened()
{
    // The whole load runs under one guard, so an error stops the remaining steps.
    HandlerGuard::run([this] { Event_Open(); });
}

void frmLayer::Event_Open()
{
    // Each value is read from the layer just before it is shown: the
    // handlers raised by the earlier steps may have stored into it.
    EditField1()->setText(layer().Name);
    CheckBox2()->setChecked(layer().WhiteTransparent);
    // Depth is stored as a row index, so it is set as the combo's index directly.
    PopupMenu1()->setCurrentIndex(static_cast<int>(layer().Depth));
    CheckBox1()->setChecked(layer().UseDepthVariation);
    PopupMenu2()->setCurrentIndex(static_cast<int>(layer().DepthVariationAmount));
    // Example: an X of 1500 shows as 1000, and moving the slider from 0 raises its handler, which
    // stores 1000 back into the layer.
    Slider1()->setValue(static_cast<int>(std::clamp<std::int64_t>(layer().X, -1000, 1000)));
    // Type 1 picks Continuous; every other value picks Limited.
    if (layer().Type == 1)
        RadioButton1()->setChecked(true);
    else
        RadioButton2()->setChecked(true);
    PopupMenu3()->setCurrentIndex(static_cast<int>(layer().ObjectCountLimit));
    // Without a picture the Fringe and Rotation tools keep their disabled state.
    if (!layer().Image)
        return;
    // Fringe needs white transparency, as in takePicture and CheckBox2_Action.
    PushButton5()->setEnabled(CheckBox2()->isChecked());
    BevelButton1()->setEnabled(true);
}

void frmLayer::closing()
{
    // The buttons are the only ways out; should the window close any other
    // way (the application quitting under it), an add without a picture is
    // dropped, as "&Cancel" would, so that no layer without a picture can
    // join the composition.
    if (!m_leftThroughButton && !DidPictureLoad && !PushButton2()->isHidden())
        Module1::useThisLayer.reset();
}

// ---------------------------------------------------------------- methods

void frmLayer::UpdateDrawing()
{
    // Without a render callback changes are stored but nothing is redrawn.
    if (!m_opener.render)
        return;
    // A failed render is the composition's own trouble: it is reported,
    // and the edit that asked for it stays complete.
    HandlerGuard::run([this] { m_opener.render(); });
}

void frmLayer::ReshuffleDepthVariations()
{
    // While the flag is set the existing variations are kept.
    if (Module1::LayerEditModeIsOpening)
        return;
    cLayer& L = layer();
    // The shuffle draws from the shared random generator in Module1::r.
    if (!Module1::r)
        throw FrameworkException::nilObject(QStringLiteral("There is no random generator."));
    L.ReshuffleDepthVariations(*Module1::r);
}

// ---------------------------------------------------------------- name, depth, variations, position, type

void frmLayer::EditField1_TextChange()
{
    layer().Name = EditField1()->text();
}

void frmLayer::PopupMenu1_Change()
{
    // The row index is stored as is; row 0, "1 - Bottom", stores 0.
    layer().Depth = PopupMenu1()->currentIndex();
    UpdateDrawing();
}

void frmLayer::CheckBox1_Action()
{
    // The offset label, popup and Shuffle follow the box; variations are drawn afresh before the
    // redraw so the composition shows the new set.
    const bool on = CheckBox1()->isChecked();
    StaticText4()->setEnabled(on);
    PopupMenu2()->setEnabled(on);
    layer().UseDepthVariation = on;
    PushButton4()->setEnabled(on);
    ReshuffleDepthVariations();
    UpdateDrawing();
}

void frmLayer::PopupMenu2_Change()
{
    // The row index is stored, so the row reading "1" stores 0; variations are then redrawn before
    // the composition.
    layer().DepthVariationAmount = PopupMenu2()->currentIndex();
    ReshuffleDepthVariations();
    UpdateDrawing();
}

void frmLayer::PushButton4_Action()
{
    ReshuffleDepthVariations();
    UpdateDrawing();
}

void frmLayer::Slider1_ValueChanged()
{
    layer().X = Slider1()->value();
    UpdateDrawing();
}

void frmLayer::RadioButton1_Action()
{
    // This runs only when Continuous turns on, so the count popup is always disabled here; Type 1
    // is stored.
    PopupMenu3()->setEnabled(!RadioButton1()->isChecked());
    layer().Type = 1;
    UpdateDrawing();
}

void frmLayer::RadioButton2_Action()
{
    // Runs only when Limited turns on, enabling the count popup and storing Type 2.
    PopupMenu3()->setEnabled(RadioButton2()->isChecked());
    layer().Type = 2;
    UpdateDrawing();
}

void frmLayer::PopupMenu3_Change()
{
    // Stores the row index, not the shown number: the row reading 19 stores 16.
    layer().ObjectCountLimit = PopupMenu3()->currentIndex();
    UpdateDrawing();
}

void frmLayer::PushButton6_Action()
{
    cLayer& L = layer();
    // Without a view-height callback or a picture, Center does nothing.
    if (!m_opener.viewHeight || !L.Image)
        return;
    const double viewHeight = m_opener.viewHeight();
    const double pictureHeight = L.Image->height();
    // Both halves are cut toward zero: view 301 and picture 101 give trunc(150.5) = 150, then 150
    // - 50.5 = 99.5, so Y = 99; view 100 and picture 301 give 50 - 150.5 = -100.5, so Y = -100.
    L.Y = static_cast<std::int64_t>(std::trunc(std::trunc(viewHeight / 2.0) - pictureHeight / 2.0));
    UpdateDrawing();
}

void frmLayer::PushButton3_Action()
{
    // Apply without a picture keeps the window open after the message.
    if (!DidPictureLoad) {
        Module1::ShowMessageBox(QStringLiteral("You must supply a picture before adding the layer."), 0);
        return;
    }
    // Set before close so closing() leaves the layer alone.
    m_leftThroughButton = true;
    close();
}

void frmLayer::PushButton2_Action()
{
    // Emptying the slot drops the layer being added; the flag then keeps closing() from acting
    // again.
    Module1::useThisLayer.reset();
    m_leftThroughButton = true;
    close();
}

// ---------------------------------------------------------------- the picture

void frmLayer::Canvas1_Paint(Graphics& g)
{
    // A paint cannot report an error, so the slot is read directly rather than through layer().
    const cLayer* L = Module1::useThisLayer.get();
    if (L && L->Image) {
        const Picture& p = *L->Image;
        // The whole picture is scaled into the whole canvas, whatever its proportions.
        g.drawPicture(p, 0, 0, g.width(), g.height(), 0, 0, p.width(), p.height());
    } else {
        g.setForeColor(Qt::white);
        g.fillRect(0, 0, g.width(), g.height());
    }
    // The black frame is drawn in both cases.
    g.setForeColor(Qt::black);
    g.drawRect(0, 0, g.width(), g.height());
}

void frmLayer::PushButton1_Action()
{
    PictureChooser::Request request;
    request.sampleKind = QStringLiteral("Objects");
    request.title = QStringLiteral("Select an Object Picture");
    request.prompt = QStringLiteral("Select the picture that you wish to open");
    // The chooser calls back with the opened picture, or null and a failure text; the rest of the
    // load runs there under its own guard.
    PictureChooser::choose(this, request, [this](const PicturePtr& opened, const QString& failure) {
        HandlerGuard::run([&] { takePicture(opened, failure); });
    });
}

void frmLayer::takePicture(const PicturePtr& opened, const QString& failure)
{
    cLayer& L = layer();
    if (!opened) {
        // A failed open leaves the layer untouched and shows the chooser's failure text with the
        // general message.
        Module1::ShowMessageBox(PictureChooser::failureMessage(QStringLiteral("Error opening picture."), failure), 2);
        return;
    }
    // The new picture and its mask are made whole before the layer sees
    // them; any failure leaves the layer exactly as it was.
    const PicturePtr previous = L.Image;
    try {
        // Pictures with alpha or a mask are replaced by copy32's copy; any other is used as
        // opened.
        PicturePtr picture = (opened->hasAlpha() || opened->hasMask()) ? opened->copy32() : opened;
        L.Image = picture;
        // The mask is built from the current white-transparency choice.
        Module1::CreateMask(CheckBox2()->isChecked(), L.Image);
    } catch (const FrameworkException&) {
        L.Image = previous;
        Module1::ShowMessageBox(QStringLiteral("Error opening picture."), 2);
        return;
    } catch (const std::bad_alloc&) {
        L.Image = previous;
        Module1::ShowMessageBox(QStringLiteral("Error opening picture."), 2);
        return;
    }

    Canvas1()->update();
    UpdateDrawing();
    // Set only after the picture and mask are in place, so Apply closes only once a load has
    // succeeded.
    DidPictureLoad = true;
    PushButton5()->setEnabled(CheckBox2()->isChecked());
    BevelButton1()->setEnabled(true);
}

void frmLayer::CheckBox2_Action()
{
    cLayer& L = layer();
    const bool on = CheckBox2()->isChecked();
    // The mask is rebuilt and Fringe follows the box only when a picture exists; the setting
    // itself is stored either way.
    if (L.Image) {
        Module1::CreateMask(on, L.Image);
        PushButton5()->setEnabled(on);
    }
    L.WhiteTransparent = on;
    Canvas1()->update();
    UpdateDrawing();
}

bool frmLayer::BevelButton1_MouseDown(int x, int y)
{
    const QStringList items = RotationToolItems();
    QMenu menu(this);
    for (const QString& text : items)
        menu.addAction(text);
    // No chosen action ends the handler without changes.
    QAction* chosen = UserDialogs::instance().popUp(menu, BevelButton1()->mapToGlobal(QPoint(x, y)));
    if (!chosen)
        return false;

    static constexpr LayerPictureTurn::Kind kinds[] = {LayerPictureTurn::Kind::RotateCW, LayerPictureTurn::Kind::RotateCCW,
                                                       LayerPictureTurn::Kind::FlipHorz, LayerPictureTurn::Kind::FlipVert};
    // The action is matched back by its text; kinds lists the turns in the same order as
    // RotationToolItems, so index 2, "Flip Horz", maps to FlipHorz.
    const qsizetype index = items.indexOf(chosen->text());
    if (index < 0)
        return false;
    cLayer& L = layer();
    if (!L.Image)
        return false;
    // The turned picture replaces the layer's only once it is complete.
    L.Image = LayerPictureTurn::Turned(L.Image, kinds[index]);
    Canvas1()->update();
    // Every path returns false, so the press is never reported as taken.
    return false;
}

void frmLayer::PushButton5_Action()
{
    // After the modal tool closes, both the small preview and the composition are redrawn whether
    // or not Apply was chosen.
    frmFringe::instance()->showModal(this);
    // "&Apply" rewrote the picture in place; the preview shows it too.
    Canvas1()->update();
    UpdateDrawing();
}
