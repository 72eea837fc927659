/*
 * Builds the About window's controls at fixed design positions, each placed under a name that its
 * accessor looks up again, and wires two links: the support label through this window's event
 * filter, which pairs a press with its release, and the logo canvas through its own mouse
 * callbacks, both opening a web page on release. The version line is filled in by Event_Open,
 * which runs from opened(), and both canvases draw their pictures from the shared resource cache
 * on every paint.
 */
#include "shell/frmAbout.h"

#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/UserDialogs.h"
#include "shell/Module1Transforms.h"
#include "shell/ResourcePictures.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

// Shown without a scheme; StaticText5_MouseUp relies on QUrl::fromUserInput to make it a web
// address, whereas HomePage carries its scheme and goes to QUrl directly.
const QString frmAbout::SupportAddress = QStringLiteral("www.brell.example/support");
const QString frmAbout::SupportEmail = QStringLiteral("support@brell.example");
const QString frmAbout::RightsNotice = QStringLiteral("\u00A9 2024-2026 Brell Software. All rights reserved.");
const QString frmAbout::HomePage = QStringLiteral("https://www.brell.example");

namespace {

// Plain text and no text interaction keep the label a fixed, centred, single-line caption that
// takes no clicks of its own; the colour goes in through the palette's WindowText role.
QLabel* makeLabel(const QString& text, double points, const QColor& colour = Qt::black)
{
    auto* label = new QLabel(text);
    label->setFont(DesignWindow::designFont(points));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

frmAbout* frmAbout::instance()
{
    return implicitInstance<frmAbout>();
}

frmAbout::frmAbout()
{
    setWindowTitle(QStringLiteral("About Mirovane"));
    setMinimizeBox(false);
    setMaximizeBox(false);
    setFixedContentSize(422, 262);
    createControls();
}

void frmAbout::createControls()
{
    place(makeLabel(QStringLiteral("Mirovane"), 21), QStringLiteral("StaticText1"), 169, 14, 233, 30);
    // Event_Open replaces this text with the application's version each time the box opens.
    place(makeLabel(QStringLiteral("version"), 12), QStringLiteral("StaticText2"), 169, 46, 233, 20);
    place(makeLabel(RightsNotice, 12), QStringLiteral("StaticText3"), 0, 242, 422, 20);

    QLabel* link = place(makeLabel(SupportAddress, 12, QColor(0, 0, 255)), QStringLiteral("StaticText5"),
                         169, 75, 233, 20);
    QFont underlined = link->font();
    underlined.setUnderline(true);
    link->setFont(underlined);
    link->installEventFilter(this);
    // Runs only after place(), because StaticText5() finds the label by the name place() gave it.
    StaticText5_Open();

    place(makeLabel(SupportEmail, 12), QStringLiteral("StaticText6"), 169, 94, 233, 20);

    auto* close = place(new QPushButton(QStringLiteral("&Close")), QStringLiteral("PushButton1"), 180, 208, 80, 22);
    close->setFont(designFont());
    setDefaultButton(close);
    // The one Close button is both the default and the cancel button.
    setCancelButton(close);
    connect(close, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    auto* logo = place(new Canvas, QStringLiteral("Canvas1"), 180, 121, 212, 54);
    logo->onPaint = [this](Graphics& g) { Canvas1_Paint(g); };
    logo->onMouseDown = [this](int x, int y) { return Canvas1_MouseDown(x, y); };
    logo->onMouseUp = [this](int x, int y) { Canvas1_MouseUp(x, y); };
    // Like StaticText5_Open, this must follow place() so that Canvas1() can find the canvas.
    Canvas1_Open();

    auto* artwork = place(new Canvas, QStringLiteral("Canvas2"), 20, 14, 129, 129);
    artwork->onPaint = [this](Graphics& g) { Canvas2_Paint(g); };
}

QLabel* frmAbout::StaticText1() const { return control<QLabel>(QStringLiteral("StaticText1")); }
QLabel* frmAbout::StaticText2() const { return control<QLabel>(QStringLiteral("StaticText2")); }
QLabel* frmAbout::StaticText3() const { return control<QLabel>(QStringLiteral("StaticText3")); }
QLabel* frmAbout::StaticText5() const { return control<QLabel>(QStringLiteral("StaticText5")); }
QLabel* frmAbout::StaticText6() const { return control<QLabel>(QStringLiteral("StaticText6")); }
QPushButton* frmAbout::PushButton1() const { return control<QPushButton>(QStringLiteral("PushButton1")); }
Canvas* frmAbout::Canvas1() const { return control<Canvas>(QStringLiteral("Canvas1")); }
Canvas* frmAbout::Canvas2() const { return control<Canvas>(QStringLiteral("Canvas2")); }

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // The support label takes the press so that the release, wherever it
    // happens, comes back to it.
    if (watched == StaticText5()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Whatever StaticText5_MouseDown returns decides whether the coming release opens the
            // link; the press is consumed either way.
            m_linkPressed = StaticText5_MouseDown(p.x(), p.y());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            const bool pressed = m_linkPressed;
            // Cleared before the handler runs, so a release that arrives without a recorded press
            // does nothing.
            m_linkPressed = false;
            if (pressed)
                StaticText5_MouseUp(p.x(), p.y());
            return true;
        }
    }
    // Every other event, and every event of other watched objects, goes on to DesignWindow's
    // filter.
    return DesignWindow::eventFilter(watched, event);
}

bool frmAbout::StaticText5_MouseDown(int, int)
{
    // Always true: any press on the label arms the release, whatever its position.
    return true;
}

void frmAbout::StaticText5_MouseUp(int, int)
{
    // The label shows the address without a scheme; the user-input form of a
    // URL opens such a text as a web page.
    UserDialogs::instance().openUrl(QUrl::fromUserInput(StaticText5()->text()));
}

void frmAbout::StaticText5_Open()
{
    StaticText5()->setCursor(Qt::PointingHandCursor);
}

void frmAbout::PushButton1_Action()
{
    close();
}

void frmAbout::Canvas1_Paint(Graphics& g)
{
    // Draws nothing when the logo cannot be loaded or Module1::Transparent returns null.
    if (const PicturePtr logo = ResourcePictures::BrellLogo3x2())
        if (const PicturePtr transparent = Module1::Transparent(logo))
            g.drawPicture(*transparent, 0, 0);
}

void frmAbout::Canvas1_Open()
{
    Canvas1()->setCursor(Qt::PointingHandCursor);
}

bool frmAbout::Canvas1_MouseDown(int, int)
{
    return true;
}

void frmAbout::Canvas1_MouseUp(int, int)
{
    UserDialogs::instance().openUrl(QUrl(HomePage));
}

void frmAbout::Canvas2_Paint(Graphics& g)
{
    // A picture that fails to load leaves the canvas unpainted.
    if (const PicturePtr artwork = ResourcePictures::AboutPic())
        g.drawPicture(*artwork, 0, 0);
}

void frmAbout::Event_Open()
{
    // Read when the box opens, from the version the application object was given.
    StaticText2()->setText(QCoreApplication::applicationVersion());
}
