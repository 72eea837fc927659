/*
 * Runs the fringe tool window for the picture of the layer in Module1::useThisLayer. A depth popup
 * and a threshold slider set how FringeFilter previews the result, and "&Apply" passes the slider
 * value to FringeFilter::Apply before closing. A change to either control calls preparePreview at
 * the canvas size and asks for a repaint. The paint calls updateDisplay, which calls
 * preparePreview again at the surface size and draws the cached picture. m_shown and m_shownFrom
 * carry that cache between handlers and paint, and a rebuild happens only when a recorded input
 * differs.
 */
#include "layers/frmFringe.h"

#include "layers/FringeFilter.h"
#include "platform/Canvas.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/HandlerGuard.h"
#include "shell/Module1Globals.h"
#include "shell/cLayer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {

// The layer's picture; a nil-object error without a layer or a picture.
Picture& layerPicture()
{
    // Both the slot and its picture are checked; this nil-object error is what stops Apply and
    // preparePreview when either is missing.
    if (!Module1::useThisLayer || !Module1::useThisLayer->Image)
        throw FrameworkException::nilObject(QStringLiteral("The layer has no picture."));
    return *Module1::useThisLayer->Image;
}

} // namespace

frmFringe* frmFringe::instance()
{
    return implicitInstance<frmFringe>();
}

frmFringe::frmFringe()
{
    Layout();
    CreateControls();
}

frmFringe::~frmFringe() = default;

// ---------------------------------------------------------------- building

void frmFringe::Layout()
{
    setWindowTitle(QStringLiteral("Fringe Tool"));
    setCloseBox(false);
    setMinimizeBox(false);
    setMaximizeBox(false);
    setFixedContentSize(320, 281);
}

void frmFringe::CreateControls()
{
    CreateControls0();
}

void frmFringe::CreateControls0()
{
    // Designed values are set before the handlers are bound: the first
    // preview comes from the canvas's first paint.
    auto* group = place(new QGroupBox, QStringLiteral("GroupBox1"), 20, 14, 280, 213);
    group->setTitle(QString());

    auto* label = place(new QLabel(QStringLiteral("Depth")), QStringLiteral("StaticText1"), 37, 38, 46, 20);
    label->setFont(designFont(12));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    label->setPalette(palette);

    auto* depth = place(new QComboBox, QStringLiteral("PopupMenu1"), 95, 38, 187, 20);
    depth->setFont(designFont(12));
    depth->addItems({QStringLiteral("Bottom"), QStringLiteral("Middle"), QStringLiteral("Top")});
    // Row 0, "Bottom", gives a preview width of 75 through PreviewWidthForRow.
    depth->setCurrentIndex(0);
    connect(depth, &QComboBox::currentIndexChanged, this,
            [this] { HandlerGuard::run([this] { PopupMenu1_Change(); }); });

    auto* preview = place(new Canvas, QStringLiteral("Canvas1"), 109, 76, 100, 100);
    preview->setEraseBackground(true);
    preview->setFocusPolicy(Qt::NoFocus);
    preview->onPaint = [this](Graphics& g) { HandlerGuard::run([&] { Canvas1_Paint(g); }); };

    auto* slider = place(new QSlider(Qt::Horizontal), QStringLiteral("Slider1"), 37, 189, 245, 25);
    // QSlider clamps setValue to its range, so the starting 255 holds only if the range reaches
    // it.
    slider->setRange(FringeFilter::MinThreshold, FringeFilter::MaxThreshold);
    slider->setValue(255);
    slider->setSingleStep(1);
    slider->setPageStep(5);
    // With tracking on, valueChanged fires at each step of a drag, so every step rebuilds the
    // preview.
    slider->setTracking(true);
    connect(slider, &QSlider::valueChanged, this, [this] { HandlerGuard::run([this] { Slider1_ValueChanged(); }); });

    auto* apply = place(new QPushButton(QStringLiteral("&Apply")), QStringLiteral("PushButton1"), 220, 243, 80, 22);
    setDefaultButton(apply);
    connect(apply, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { PushButton1_Action(); }); });

    auto* cancel = place(new QPushButton(QStringLiteral("&Cancel")), QStringLiteral("PushButton2"), 20, 243, 80, 22);
    setCancelButton(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { HandlerGuard::run([this] { PushButton2_Action(); }); });

    setTabOrder(depth, slider);
    setTabOrder(slider, apply);
    setTabOrder(apply, cancel);
}

// ---------------------------------------------------------------- controls

QGroupBox* frmFringe::GroupBox1() const { return control<QGroupBox>(QStringLiteral("GroupBox1")); }
QLabel* frmFringe::StaticText1() const { return control<QLabel>(QStringLiteral("StaticText1")); }
QComboBox* frmFringe::PopupMenu1() const { return control<QComboBox>(QStringLiteral("PopupMenu1")); }
Canvas* frmFringe::Canvas1() const { return control<Canvas>(QStringLiteral("Canvas1")); }
QSlider* frmFringe::Slider1() const { return control<QSlider>(QStringLiteral("Slider1")); }
QPushButton* frmFringe::PushButton1() const { return control<QPushButton>(QStringLiteral("PushButton1")); }
QPushButton* frmFringe::PushButton2() const { return control<QPushButton>(QStringLiteral("PushButton2")); }

int frmFringe::PreviewWidthForRow(int row)
{
    // The combo's row picks a width: 1 gives 65, 2 gives 55, and every other row, 0 and -1 for no
    // selection included, gives 75.
    switch (row) {
    case 1: return 65;
    case 2: return 55;
    default: return 75;
    }
}

// ---------------------------------------------------------------- handlers

void frmFringe::PopupMenu1_Change()
{
    // The check keeps the handler from raising preparePreview's nil-object error; the repaint
    // still runs, so a missing picture shows as black.
    if (Module1::useThisLayer && Module1::useThisLayer->Image)
        preparePreview(Canvas1()->size());
    Canvas1()->update();
}

void frmFringe::Canvas1_Paint(Graphics& g)
{
    // A paint cannot stop to report; without a picture there is nothing to show.
    if (!Module1::useThisLayer || !Module1::useThisLayer->Image) {
        g.setForeColor(Qt::black);
        g.fillRect(0, 0, g.width(), g.height());
        return;
    }
    updateDisplay(g);
}

void frmFringe::Slider1_ValueChanged()
{
    if (Module1::useThisLayer && Module1::useThisLayer->Image)
        preparePreview(Canvas1()->size());
    Canvas1()->update();
}

void frmFringe::PushButton1_Action()
{
    // Without a picture layerPicture throws before the filter runs, so close is skipped and the
    // window stays open.
    FringeFilter::Apply(layerPicture(), Slider1()->value());
    close();
}

void frmFringe::PushButton2_Action()
{
    close();
}

// ---------------------------------------------------------------- methods

void frmFringe::Defringe(Picture& picture)
{
    // Runs FringeFilter::Defringe on the given picture at the slider's current threshold, the same
    // value Apply uses.
    FringeFilter::Defringe(picture, Slider1()->value());
}

void frmFringe::updateDisplay(Graphics& g)
{
    // The handlers prepare for the canvas size and the paint for its Graphics size; when these
    // agree the paint finds the cache already matching.
    preparePreview(QSize(g.width(), g.height()));
    if (m_shown)
        g.drawPicture(*m_shown, 0, 0);
}

void frmFringe::preparePreview(QSize surface)
{
    // Called only for its nil-object error.
    layerPicture(); // a nil-object error without a layer or a picture
    const PicturePtr picture = Module1::useThisLayer->Image;
    const int w = PreviewWidthForRow(PopupMenu1()->currentIndex());
    const int threshold = Slider1()->value();
    // An empty surface drops the cached preview, so updateDisplay then draws nothing.
    if (surface.isEmpty()) {
        m_shown.reset();
        return;
    }
    // The cache holds while the same picture object, at the same size, is shown at the same width,
    // threshold and surface; a replaced picture fails the lock comparison and forces a rebuild.
    if (m_shown && m_shownFrom.picture.lock() == picture && m_shownFrom.pictureSize == picture->size()
        && m_shownFrom.width == w && m_shownFrom.threshold == threshold && m_shownFrom.surface == surface)
        return;

    // The layer as the floating-objects renderer will draw it after Apply,
    // on black; only the rows that the surface shows are made.
    const int h = picture->height();
    PicturePtr shown = Picture::create(surface.width(), surface.height());
    shown->fill(qRgb(0, 0, 0));
    // Half-pixel offsets are cut toward zero.
    const int x = static_cast<int>((surface.width() - w) / 2.0);
    const int y = static_cast<int>((surface.height() - h) / 2.0);
    // Continuing it: first = 25 and end = min(151, 125) = 125, so picture rows 25 to 124 are made
    // and drawn from surface row 0.
    const int first = std::max(0, -y);
    const int end = std::min(h, surface.height() - y);
    // first is not below end when the picture lies wholly off the surface or has no rows; the
    // preview then stays plain black.
    if (first < end) {
        const PicturePtr rows = FringeFilter::Preview(*picture, w, threshold, first, end - first);
        shown->graphics().drawPicture(*rows, x, y + first);
    }
    m_shown = shown;
    // The source is recorded only after the preview is complete, so an exception from Preview
    // leaves the old pair in place.
    m_shownFrom = PreviewSource{picture, picture->size(), w, threshold, surface};
}
