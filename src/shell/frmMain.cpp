/*
 * Builds the launcher window: a white banner holding the label picture, a prompt, two icon buttons
 * that lead to the stereogram modes, and the artwork, plus menu handlers for About, Help,
 * Preferences and Quit. The constructor installs the application-wide quit key, centres the window
 * and shows it, so instance() yields a visible launcher. A mode button makes its window through
 * that window's instance(), shows it under HandlerGuard, and closes the launcher only when that
 * succeeded. Every menu handler returns false after acting, so each command counts as not handled.
 */
#include "shell/frmMain.h"

#include "floating/frmFloatingObjects.h"
#include "hiddenimage/frmHiddenImage.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/HandlerGuard.h"
#include "platform/RectangleControl.h"
#include "shell/Module1Services.h"
#include "shell/Quitting.h"
#include "shell/ResourcePictures.h"
#include "shell/frmAbout.h"
#include "shell/frmPrefs.h"
#include "shell/mbMain.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <exception>

namespace {

// A momentary bevel button with its icon at the left end, 6 pixels in and
// vertically centred, and its caption centred across the whole button.
class IconBevelButton : public QPushButton
{
public:
    IconBevelButton(const QString& caption, const PicturePtr& icon)
    {
        setText(caption);
        // Never takes keyboard focus; the icon is converted to a pixmap once here, and a null
        // picture leaves the button without one.
        setFocusPolicy(Qt::NoFocus);
        setCheckable(false);
        if (icon)
            m_icon = QPixmap::fromImage(icon->displayImage());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Text and icon are cleared from the style option so that the style paints only the bevel;
        // both are then drawn by hand in their own places.
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        if (!m_icon.isNull())
            painter.drawPixmap(6, (height() - m_icon.height()) / 2, m_icon);
        painter.setPen(Qt::black);
        // TextShowMnemonic turns the & of the caption into an underlined letter instead of
        // printing it.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }

private:
    QPixmap m_icon;
};

void drawResourceAtOrigin(Graphics& g, const PicturePtr& picture)
{
    // A picture that failed to load draws nothing.
    if (picture)
        g.drawPicture(*picture, 0, 0);
}

} // namespace

frmMain* frmMain::instance()
{
    return implicitInstance<frmMain>();
}

frmMain::frmMain()
{
    // Quitting::install does nothing after its first call, so each new launcher can call it.
    Quitting::install();
    installMenuBar(mbMain());
    setWindowTitle(QStringLiteral("Mirovane"));
    setMaximizeBox(false);
    setFixedContentSize(441, 274);
    createControls();
    AddMenuHandlers();
    // Quit is the application's command, not one of the launcher's.
    bindMenuHandler(QStringLiteral("FileQuit"), [] {
        // Quit's result is dropped: a window that refuses to close simply leaves the program
        // running.
        Quitting::Quit();
        return false;
    });
    // Centred and shown here, so a launcher is visible as soon as it is made.
    centerOnScreen();
    show();
}

void frmMain::createControls()
{
    const QFont font12 = designFont(12);

    auto* banner = place(new RectangleControl, QStringLiteral("Rectangle1"), 20, 14, 401, 39);
    banner->setFillColor(Qt::white);
    banner->setBorderColor(Qt::black);
    banner->setBorderWidth(1);

    // Transparent, so the white banner shows around a smaller label picture.
    auto* label = place(new Canvas, QStringLiteral("Canvas2"), 21, 15, 400, 36);
    label->setEraseBackground(false);
    label->onPaint = [this](Graphics& g) { Canvas2_Paint(g); };

    auto* group = place(new QGroupBox, QStringLiteral("GroupBox1"), 167, 63, 254, 191);
    group->setFont(font12);

    auto* prompt = place(new QLabel(QStringLiteral("Choose the type of stereogram that you wish to make.")),
                         QStringLiteral("StaticText1"), 185, 87, 218, 32);
    prompt->setFont(font12);
    prompt->setWordWrap(true);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    prompt->setTextInteractionFlags(Qt::NoTextInteraction);
    // The prompt's text colour is set to black through the palette rather than left to the style.
    QPalette black = prompt->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    prompt->setPalette(black);

    auto* hidden = place(new IconBevelButton(QStringLiteral("Hidden &Image"), ResourcePictures::Coil32()),
                         QStringLiteral("BevelButton1"), 185, 133, 218, 44);
    hidden->setFont(font12);
    connect(hidden, &QPushButton::clicked, this, [this] { BevelButton1_Action(); });

    auto* floating = place(new IconBevelButton(QStringLiteral("Floating &Objects"), ResourcePictures::Eyes32()),
                           QStringLiteral("BevelButton2"), 185, 190, 218, 44);
    floating->setFont(font12);
    connect(floating, &QPushButton::clicked, this, [this] { BevelButton2_Action(); });

    auto* artwork = place(new Canvas, QStringLiteral("Canvas1"), 20, 97, 129, 129);
    artwork->setEraseBackground(false);
    artwork->onPaint = [this](Graphics& g) { Canvas1_Paint(g); };
}

RectangleControl* frmMain::Rectangle1() const { return control<RectangleControl>(QStringLiteral("Rectangle1")); }
Canvas* frmMain::Canvas2() const { return control<Canvas>(QStringLiteral("Canvas2")); }
QGroupBox* frmMain::GroupBox1() const { return control<QGroupBox>(QStringLiteral("GroupBox1")); }
QLabel* frmMain::StaticText1() const { return control<QLabel>(QStringLiteral("StaticText1")); }
QPushButton* frmMain::BevelButton1() const { return control<QPushButton>(QStringLiteral("BevelButton1")); }
QPushButton* frmMain::BevelButton2() const { return control<QPushButton>(QStringLiteral("BevelButton2")); }
Canvas* frmMain::Canvas1() const { return control<Canvas>(QStringLiteral("Canvas1")); }

QMenu* frmMain::HelpMenu() const { return menu(QStringLiteral("HelpMenu")); }
QAction* frmMain::mnuAbout() const { return menuItem(QStringLiteral("mnuAbout")); }
QAction* frmMain::mnuPrefs() const { return menuItem(QStringLiteral("mnuPrefs")); }
QAction* frmMain::mnuHelp() const { return menuItem(QStringLiteral("mnuHelp")); }
QMenu* frmMain::FileMenu() const { return menu(QStringLiteral("FileMenu")); }
QAction* frmMain::FileQuit() const { return menuItem(QStringLiteral("FileQuit")); }

void frmMain::Canvas2_Paint(Graphics& g)
{
    drawResourceAtOrigin(g, ResourcePictures::MrvLabel());
}

void frmMain::Canvas1_Paint(Graphics& g)
{
    drawResourceAtOrigin(g, ResourcePictures::AboutPic());
}

template <class MakeWindow>
void frmMain::switchToMode(MakeWindow make)
{
    // The mode window is made and shown inside HandlerGuard::run; only a true result closes the
    // launcher, so a failure while making or showing it leaves the user here.
    if (HandlerGuard::run([&make] { make()->show(); }))
        close();
}

void frmMain::BevelButton1_Action()
{
    switchToMode([] { return frmHiddenImage::instance(); });
}

void frmMain::BevelButton2_Action()
{
    switchToMode([] { return frmFloatingObjects::instance(); });
}

void frmMain::AddMenuHandlers()
{
    // Items are bound by their menu names; FileQuit is bound separately in the constructor.
    bindMenuHandler(QStringLiteral("mnuAbout"), [this] { return _mnuAbout_Action(); });
    bindMenuHandler(QStringLiteral("mnuHelp"), [this] { return _mnuHelp_Action(); });
    bindMenuHandler(QStringLiteral("mnuPrefs"), [this] { return _mnuPrefs_Action(); });
}

bool frmMain::_mnuAbout_Action()
{
    // Shown modal over the launcher; while a modal window is up, Quitting ignores the quit key.
    frmAbout::instance()->showModal(this);
    return false;
}

bool frmMain::_mnuHelp_Action()
{
    // Opens the help's index page through Module1::OpenThisHelpFile.
    Module1::OpenThisHelpFile(QStringLiteral("index.html"));
    return false;
}

bool frmMain::_mnuPrefs_Action()
{
    // Shown modal over the launcher, like the About box.
    frmPrefs::instance()->showModal(this);
    return false;
}
