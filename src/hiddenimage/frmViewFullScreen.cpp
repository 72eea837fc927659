/*
 * Shows the picture in Module1::gFullScreen on a black window that covers a whole screen, with a
 * Close button in the corner. The constructor places a canvas over the whole content and opens the
 * viewer on the primary screen. DrawImage lays the picture out with FullScreenPicture::compose for
 * the canvas's present size, keeps it in pImage for the paint handler to draw, and records that
 * size in m_laidOutFor. The show and resize events compare against that size, so the layout is
 * redone only when the canvas size has changed. A failed layout clears the picture and shows a
 * memory message.
 */
#include "hiddenimage/frmViewFullScreen.h"

#include "hiddenimage/FullScreenPicture.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Services.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QGuiApplication>
#include <QScreen>

frmViewFullScreen* frmViewFullScreen::instance()
{
    return implicitInstance<frmViewFullScreen>();
}

frmViewFullScreen::frmViewFullScreen()
{
    setWindowTitle(QStringLiteral("Full Screen"));
    setMinimizeBox(false);
    setMaximizeBox(false);
    setContentSize(300, 300);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // Black from the first frame, before the picture is laid out.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    Canvas1 = place(new Canvas, QStringLiteral("Canvas1"), 0, 0, 300, 300,
                    AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);
    PushButton1 = place(new QPushButton(QStringLiteral("&Close")), QStringLiteral("PushButton1"), 213, 270, 80, 22,
                        AnchorRight | AnchorBottom);
    // A default palette keeps the button from taking the window's black.
    PushButton1->setPalette(QPalette());
    setDefaultButton(PushButton1);
    setCancelButton(PushButton1);

    Canvas1->onPaint = [this](Graphics& g) { Canvas1_Paint(g); };
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    setScreenTo(QGuiApplication::primaryScreen());
}

void frmViewFullScreen::setScreenTo(QScreen* screen)
{
    // The window covers the screen also where no window manager puts it
    // into full-screen mode.
    if (screen)
        setGeometry(screen->geometry());
    setWindowState(Qt::WindowFullScreen);
}

void frmViewFullScreen::DrawImage()
{
    const QSize canvas = Canvas1->size();
    // Nothing is laid out without a picture or before the canvas has an area; m_laidOutFor keeps
    // its old value, so a later show or resize tries again.
    if (!Module1::gFullScreen || canvas.isEmpty())
        return;
    try {
        pImage = FullScreenPicture::compose(*Module1::gFullScreen, canvas);
        m_laidOutFor = canvas;
    } catch (const std::exception&) {
        pImage.reset();
        // An invalid size never equals the canvas size, so the next show or resize tries the
        // layout again.
        m_laidOutFor = QSize();
        Module1::ShowMessageBox(QStringLiteral("Unable to allocate the required memory."), 2);
    }
    // Repainted on failure too, so the canvas goes blank rather than keeping a layout for another
    // size.
    Canvas1->update();
}

void frmViewFullScreen::Canvas1_Paint(Graphics& g)
{
    if (pImage)
        g.drawPicture(*pImage, 0, 0);
}

void frmViewFullScreen::PushButton1_Action()
{
    close();
}

void frmViewFullScreen::resizeEvent(QResizeEvent* event)
{
    DesignWindow::resizeEvent(event);
    // Laid out whenever the window takes a new size, the final full-screen
    // one included.
    if (isVisible() && Canvas1->size() != m_laidOutFor)
        DrawImage();
}

void frmViewFullScreen::showEvent(QShowEvent* event)
{
    DesignWindow::showEvent(event);
    // Covers the first show, since resize events that came while the window was hidden were
    // skipped.
    if (Canvas1->size() != m_laidOutFor)
        DrawImage();
}
