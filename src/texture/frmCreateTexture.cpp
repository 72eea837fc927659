/*
 * The window that makes one texture tile: it lays out its controls at fixed design places, routes
 * each control and menu handler through HandlerGuard::run, and builds a new preview tile whenever
 * the kind, the colour count or a swatch colour changes, or on Remix. Event_Open shows the stored
 * swatch colours and count and then sets m_settingsTaken. From then on, count changes are marked
 * for Event_Close to write back. The tile lives in tileCanvas, which Canvas1_Paint draws and only
 * PushButton1_Action copies into Module1::gPicture. closing() empties that slot on every other way
 * out.
 */
#include "texture/frmCreateTexture.h"

#include "platform/Canvas.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/HandlerGuard.h"
#include "platform/RandomSource.h"
#include "platform/UserDialogs.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Output.h"
#include "shell/Module1Services.h"
#include "shell/PreferenceValue.h"
#include "shell/PreferenceWriter.h"
#include "shell/ResourcePictures.h"
#include "shell/iniClass.h"
#include "texture/TextureGenerator.h"
#include "texture/frmCreateTextureRectangle3.h"
#include "texture/mbTextureCreator.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <exception>

namespace {

// The preferences section that holds the six swatch colours and the count row.
const QString Section = QStringLiteral("TextureCreator");
const QString NumOfColors = QStringLiteral("NumOfColors");
constexpr int Side = TextureGenerator::TileSide;

// Key of swatch k's colour. For k = 3 it gives "Color3". It uses the same index a swatch's Index()
// returns, so MarkChanged and writeColor name the same key.
QString colorKey(int k)
{
    return QStringLiteral("Color") + QString::number(k);
}

} // namespace

frmCreateTexture* frmCreateTexture::instance()
{
    return implicitInstance<frmCreateTexture>();
}

// The menu bar is installed in Layout before AddMenuHandlers binds handlers to its item names.
// Stored settings are read later, in Event_Open, not here.
frmCreateTexture::frmCreateTexture()
{
    Layout();
    CreateControls();
    AddMenuHandlers();
}

frmCreateTexture::~frmCreateTexture() = default;

// ---------------------------------------------------------------- creation

void frmCreateTexture::Layout()
{
    installMenuBar(mbTextureCreator());
    setWindowTitle(QStringLiteral("Create Texture"));
    setCloseBox(false);
    setMinimizeBox(false);
    setMaximizeBox(false);
    // The fixed size holds the farthest controls. The separator ends at x 452, and the bottom
    // buttons end at y 280.
    setFixedContentSize(472, 300);
}

void frmCreateTexture::CreateControls()
{
    CreateControls0();
}

void frmCreateTexture::CreateControls0()
{
    // Each control gets its designed values before its handler is bound, so
    // building the window runs no handler.
    auto* group = place(new QGroupBox, QStringLiteral("GroupBox1"), 246, 14, 206, 176);
    group->setTitle(QString());
    group->setFont(designFont(12));

    auto* label = place(new QLabel(QStringLiteral("Number of Colors")), QStringLiteral("StaticText1"), 264, 40, 113, 20);
    label->setFont(designFont(12));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only the Active and Inactive text colours are forced to black. The Disabled colour stays the
    // style's, so the label greys out when setColorGroupEnabled(false) runs.
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    labelPalette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    label->setPalette(labelPalette);

    // The rows hold the counts 2 to 6, so row index = count - 2. colorCount reads the row's text,
    // not its index.
    auto* count = place(new QComboBox, QStringLiteral("PopupMenu1"), 391, 40, 47, 20);
    count->setFont(designFont(11));
    count->addItems({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                     QStringLiteral("6")});
    count->setCurrentIndex(0);
    connect(count, &QComboBox::currentIndexChanged, this, [this] { HandlerGuard::run([this] { PopupMenu1_Change(); }); });

    // The swatches sit in two columns at x 264 and 378, three rows apart by 22. For example, k = 5
    // lands at (378, 124).
    for (int k = 0; k < TextureGenerator::SwatchCount; ++k) {
        auto* swatch = new frmCreateTextureRectangle3(k);
        // Registered under an indexed name so that all six can be looked up;
        // each still bears the shared name "Rectangle3".
        place(swatch, QStringLiteral("Rectangle3(%1)").arg(k), k % 2 == 0 ? 264 : 378, 80 + 22 * (k / 2), 60, 10);
        swatch->setObjectName(QStringLiteral("Rectangle3"));
        swatch->setFillColor(Qt::white);
        swatch->setBorderWidth(1);
        swatch->setBorderColor(Qt::black);
        swatch->setVisible(k < 3);
        // The flag starts false and carries the handler's result back to the control.
        // Rectangle3_MouseDown always returns false.
        swatch->onMouseDown = [this, swatch](int x, int y) {
            bool taken = false;
            HandlerGuard::run([&] { taken = Rectangle3_MouseDown(swatch, x, y); });
            return taken;
        };
        // All six swatches share one object name, so a lookup by name cannot tell them apart.
        // Rectangle3(index) reads them from this array instead.
        m_swatches[static_cast<size_t>(k)] = swatch;
    }

    auto* randomize = place(new QPushButton(QStringLiteral("Randomize")), QStringLiteral("PushButton2"), 293, 152, 113, 22);
    connect(randomize, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { PushButton2_Action(); }); });

    auto* remix = place(new QPushButton(QStringLiteral("Remix")), QStringLiteral("PushButton3"), 89, 202, 69, 22);
    connect(remix, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { PushButton3_Action(); }); });

    auto* preview = place(new Canvas, QStringLiteral("Canvas1"), 51, 46, Side, Side);
    preview->setEraseBackground(true);
    preview->setFocusPolicy(Qt::NoFocus);
    preview->onPaint = [this](Graphics& g) { Canvas1_Paint(g); };

    auto* separator = place(new QFrame, QStringLiteral("Separator1"), 20, 240, 432, 4);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* use = place(new QPushButton(QStringLiteral("&Use Texture")), QStringLiteral("PushButton1"), 339, 258, 113, 22);
    setDefaultButton(use);
    connect(use, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { PushButton1_Action(); }); });

    auto* cancel = place(new QPushButton(QStringLiteral("&Cancel")), QStringLiteral("PushButton5"), 20, 258, 113, 22);
    setCancelButton(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { PushButton5_Action(); }); });

    // The rows are in the order of TextureGenerator::Kind, so currentIndex() is passed straight to
    // the generator as the kind.
    auto* kind = place(new QComboBox, QStringLiteral("PopupMenu2"), 20, 14, 206, 20);
    kind->setFont(designFont(12));
    kind->addItems({QStringLiteral("Random Static"), QStringLiteral("Fractal"), QStringLiteral("Dots"),
                    QStringLiteral("Squares"), QStringLiteral("Stars"), QStringLiteral("Smiley Faces")});
    kind->setCurrentIndex(0);
    connect(kind, &QComboBox::currentIndexChanged, this, [this] { HandlerGuard::run([this] { PopupMenu2_Change(); }); });

    // Re-applies the menu bar once, shortly after the window has opened.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, [this] { HandlerGuard::run([this] { Timer1_Action(); }); });
    // Started while the window is being built. It fires once, 10 ms later.
    m_timer->start();
}

// ---------------------------------------------------------------- controls

QGroupBox* frmCreateTexture::GroupBox1() const { return control<QGroupBox>(QStringLiteral("GroupBox1")); }
// Each accessor finds its control by the name given to place(). Timer1 returns the stored pointer
// instead.
QLabel* frmCreateTexture::StaticText1() const { return control<QLabel>(QStringLiteral("StaticText1")); }
QComboBox* frmCreateTexture::PopupMenu1() const { return control<QComboBox>(QStringLiteral("PopupMenu1")); }
QPushButton* frmCreateTexture::PushButton2() const { return control<QPushButton>(QStringLiteral("PushButton2")); }
QPushButton* frmCreateTexture::PushButton3() const { return control<QPushButton>(QStringLiteral("PushButton3")); }
Canvas* frmCreateTexture::Canvas1() const { return control<Canvas>(QStringLiteral("Canvas1")); }
QFrame* frmCreateTexture::Separator1() const { return control<QFrame>(QStringLiteral("Separator1")); }
QPushButton* frmCreateTexture::PushButton1() const { return control<QPushButton>(QStringLiteral("PushButton1")); }
QPushButton* frmCreateTexture::PushButton5() const { return control<QPushButton>(QStringLiteral("PushButton5")); }
QComboBox* frmCreateTexture::PopupMenu2() const { return control<QComboBox>(QStringLiteral("PopupMenu2")); }
QTimer* frmCreateTexture::Timer1() const { return m_timer; }

// An index outside 0..5 gives null. Every caller in this window passes 0..5.
frmCreateTextureRectangle3* frmCreateTexture::Rectangle3(int index) const
{
    if (index < 0 || index >= TextureGenerator::SwatchCount)
        return nullptr;
    return m_swatches[static_cast<size_t>(index)];
}

// The selected text is parsed as a number and truncated. For example, the row "4" gives 4.0, then
// 4. The items keep the result within 2..6.
int frmCreateTexture::colorCount() const
{
    return static_cast<int>(std::trunc(PopupMenu1()->currentText().toDouble()));
}

// First swatches 2 to 5 are hidden, then the first n are shown. Swatches 0 and 1 are never hidden,
// since n is at least 2. For example, n = 4 hides 2..5 and then shows 0..3, leaving 4 and 5
// hidden. The bound on k caps the loop at six.
void frmCreateTexture::showSwatchesForCount()
{
    for (int k = 2; k < TextureGenerator::SwatchCount; ++k)
        Rectangle3(k)->setVisible(false);
    const int n = colorCount();
    for (int k = 0; k < n && k < TextureGenerator::SwatchCount; ++k)
        Rectangle3(k)->setVisible(true);
}

// The group includes the Randomize button but not Remix, which serves every kind.
void frmCreateTexture::setColorGroupEnabled(bool enabled)
{
    // The group's members are its siblings (so that they lie above it), so
    // they follow its state one by one.
    GroupBox1()->setEnabled(enabled);
    StaticText1()->setEnabled(enabled);
    PopupMenu1()->setEnabled(enabled);
    for (frmCreateTextureRectangle3* swatch : m_swatches)
        swatch->setEnabled(enabled);
    PushButton2()->setEnabled(enabled);
}

// When Event_Open sets a stored count that differs from the designed row, this handler runs before
// m_settingsTaken is set. That loaded value is therefore not marked as changed; only later choices
// are.
void frmCreateTexture::PopupMenu1_Change()
{
    if (m_settingsTaken && Module1::myINI)
        Module1::myINI->MarkChanged(Section, NumOfColors);
    showSwatchesForCount();
    GenerateTile();
}

// The colour dialog opens on the swatch's current fill. A valid choice is rebuilt from its red,
// green and blue only, so the fill is opaque, and that swatch's key is marked changed. A new tile
// is drawn even when the dialog gives nothing.
bool frmCreateTexture::Rectangle3_MouseDown(frmCreateTextureRectangle3* swatch, int, int)
{
    const QColor current = swatch->fillColor();
    const std::optional<QColor> chosen =
        UserDialogs::instance().selectColor(this, current, QStringLiteral("Select a Color"));
    if (chosen && chosen->isValid()) {
        swatch->setFillColor(QColor(chosen->red(), chosen->green(), chosen->blue()));
        if (Module1::myINI)
            Module1::myINI->MarkChanged(Section, colorKey(swatch->Index()));
    }
    GenerateTile();
    return false;
}

// Replaces the tile with random static from randomize(), scaled from its own size into Side x
// Side. The swatches and count are left untouched, so the next change of a control regenerates
// over it.
void frmCreateTexture::PushButton2_Action()
{
    tileCanvas = Picture::create(Side, Side);
    RandomSource random;
    const PicturePtr scratch = TextureGenerator::randomize(random);
    tileCanvas->graphics().drawPicture(*scratch, 0, 0, Side, Side, 0, 0, scratch->width(), scratch->height());
    Canvas1()->update();
}

void frmCreateTexture::PushButton3_Action()
{
    GenerateTile();
}

// The white fill keeps the square blank before the first tile. The black frame is drawn last, so
// it lies over the tile's edge.
void frmCreateTexture::Canvas1_Paint(Graphics& g)
{
    g.setForeColor(Qt::white);
    g.fillRect(0, 0, Side, Side);
    if (tileCanvas)
        g.drawPicture(*tileCanvas, 0, 0);
    g.setForeColor(Qt::black);
    g.drawRect(0, 0, Side, Side);
}

// The tile is copied into a fresh picture, so gPicture does not share tileCanvas. If there is no
// tile yet, the new, undrawn picture is handed over. m_handedOver is set before close() so that
// closing() leaves the slot filled.
void frmCreateTexture::PushButton1_Action()
{
    PicturePtr handed = Picture::create(Side, Side);
    if (tileCanvas)
        handed->graphics().drawPicture(*tileCanvas, 0, 0);
    Module1::gPicture = handed;
    m_handedOver = true;
    close();
}

// closing() also empties the slot, since m_handedOver stays false.
void frmCreateTexture::PushButton5_Action()
{
    Module1::gPicture.reset();
    close();
}

// The colour controls are enabled only for Random Static (row 0), the one kind that uses the
// swatches.
void frmCreateTexture::PopupMenu2_Change()
{
    setColorGroupEnabled(PopupMenu2()->currentIndex() == TextureGenerator::RandomStatic);
    GenerateTile();
}

void frmCreateTexture::Timer1_Action()
{
    installMenuBar(mbTextureCreator());
}

// ---------------------------------------------------------------- tiles

void frmCreateTexture::GenerateTile()
{
    // Each tile gets a fresh RandomSource. The fractal branch goes through CreateFractal, which
    // makes its own source, so `random` serves only the other kinds. For those, the swatch fills
    // are read as QRgb and a generator is built with the resource masks on every call.
    RandomSource random;
    const int kind = PopupMenu2()->currentIndex();
    PicturePtr work;
    if (kind == TextureGenerator::Fractal) {
        work = CreateFractal();
    } else {
        TextureGenerator::Swatches swatches{};
        for (int k = 0; k < TextureGenerator::SwatchCount; ++k)
            swatches[static_cast<size_t>(k)] = Rectangle3(k)->fillColor().rgb();
        const TextureGenerator generator(ResourcePictures::StarMask(), ResourcePictures::smilemask());
        work = generator.tile(kind, colorCount(), swatches, random);
    }
    // The generated picture is drawn unscaled at the origin into a Side x Side picture, so
    // tileCanvas is always the preview's size.
    PicturePtr tile = Picture::create(Side, Side);
    tile->graphics().drawPicture(*work, 0, 0);
    tileCanvas = tile;
    Canvas1()->update();
}

PicturePtr frmCreateTexture::CreateFractal()
{
    RandomSource random;
    return TextureGenerator::fractal(random);
}

// ---------------------------------------------------------------- menus

QMenu* frmCreateTexture::HelpMenu() const { return menu(QStringLiteral("HelpMenu")); }
QAction* frmCreateTexture::mnuTextureHelp() const { return menuItem(QStringLiteral("mnuTextureHelp")); }
QMenu* frmCreateTexture::FileMenu() const { return menu(QStringLiteral("FileMenu")); }
QAction* frmCreateTexture::mnuSaveTexture() const { return menuItem(QStringLiteral("mnuSaveTexture")); }

// The names must match the item names in mbTextureCreator. Each handler returns false.
void frmCreateTexture::AddMenuHandlers()
{
    bindMenuHandler(QStringLiteral("mnuSaveTexture"), [this] {
        bool handled = false;
        HandlerGuard::run([&] { handled = mnuSaveTexture_Action(); });
        return handled;
    });
    bindMenuHandler(QStringLiteral("mnuTextureHelp"), [this] {
        bool handled = false;
        HandlerGuard::run([&] { handled = mnuTextureHelp_Action(); });
        return handled;
    });
}

bool frmCreateTexture::mnuSaveTexture_Action()
{
    // Always a BMP file: a name that does not end in ".bmp" gets it added,
    // and a file that cannot be written is reported.
    Module1::SaveBMPWithDialog(tileCanvas, QStringLiteral("New Stereogram Texture"));
    return false;
}

bool frmCreateTexture::mnuTextureHelp_Action()
{
    Module1::OpenThisHelpFile(QStringLiteral("CreateTexture.htm"));
    return false;
}

void frmCreateTexture::enableMenuItems()
{
    Event_EnableMenuItems();
}

// Both items are always enabled, even before a tile exists.
void frmCreateTexture::Event_EnableMenuItems()
{
    if (QAction* save = mnuSaveTexture())
        save->setEnabled(true);
    if (QAction* help = mnuTextureHelp())
        help->setEnabled(true);
}

// ---------------------------------------------------------------- settings

void frmCreateTexture::opened()
{
    HandlerGuard::run([this] { Event_Open(); });
}

// A missing colour falls back to black for swatch 0 and white for the rest. Filling the swatches
// here marks nothing. The count is read as a row index clamped to 0..4, with the current row as
// the default.
void frmCreateTexture::Event_Open()
{
    const iniClass* ini = Module1::myINI.get();
    for (int k = 0; k < TextureGenerator::SwatchCount; ++k) {
        const QColor fallback = k == 0 ? QColor(Qt::black) : QColor(Qt::white);
        Rectangle3(k)->setFillColor(PreferenceValue::takeColor(ini, Section, colorKey(k), fallback));
    }
    // Without a stored count the popup keeps its designed row.
    PopupMenu1()->setCurrentIndex(
        PreferenceValue::takeNumber(ini, Section, NumOfColors, 0, PopupMenu1()->count() - 1, PopupMenu1()->currentIndex()));
    // The designed row "2" comes with three swatches shown, and choosing the
    // row the popup already shows raises no change: line them up here.
    showSwatchesForCount();
    m_settingsTaken = true;
    GenerateTile();
}

void frmCreateTexture::closing()
{
    HandlerGuard::run([this] { Event_Close(); });
    // Only "&Use Texture" hands a tile back; every other way out leaves the
    // slot empty, so the opener never takes a stale picture for a new one.
    if (!m_handedOver)
        Module1::gPicture.reset();
}

// The count is stored as the popup's row index, not the count itself. For example, "4" is written
// as 2. This matches Event_Open, which reads it back as an index.
void frmCreateTexture::Event_Close()
{
    // Up to seven rewrites, of the values the user changed; one report at
    // most, and the window closes either way.
    PreferenceWriter writer(Module1::myINI.get());
    for (int k = 0; k < TextureGenerator::SwatchCount; ++k)
        writer.writeColor(Section, colorKey(k), Rectangle3(k)->fillColor());
    writer.writeNumber(Section, NumOfColors, PopupMenu1()->currentIndex());
    writer.reportFailure();
}
