#include "shell/Quitting.h"

#include "platform/DesignWindow.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>

namespace {

bool isClosableWindow(const QWidget* w)
{
    if (!w->isWindow() || !w->isVisible() || w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

// The next window to close: document and tool windows before launchers, so
// that the launcher a closing document window shows is closed after it.
QWidget* nextWindowToClose(const QSet<QWidget*>& refused)
{
    QWidget* launcher = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!isClosableWindow(w) || refused.contains(w))
            continue;
        if (qobject_cast<frmMain*>(w)) {
            if (!launcher)
                launcher = w;
            continue;
        }
        return w;
    }
    return launcher;
}

} // namespace

void Quitting::install()
{
    static Quitting* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new Quitting;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

bool Quitting::isQuitKey(int key, Qt::KeyboardModifiers modifiers)
{
    return key == Qt::Key_Q && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool Quitting::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses that no shortcut took reach here, so the launcher's
    // own Quit item keeps its shortcut.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || !isQuitKey(key->key(), key->modifiers()))
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    Quit();
    return true;
}

bool Quitting::closeAllWindows()
{
    // A window that closed but stayed visible is not asked again; the bound
    // keeps a window that keeps making new ones from looping forever.
    QSet<QWidget*> done;
    for (int round = 0; round < 1000; ++round) {
        QWidget* next = nextWindowToClose(done);
        if (!next)
            return true;
        QPointer<QWidget> guard(next);
        if (!next->close())
            return false;
        if (guard && guard->isVisible())
            done.insert(next);
    }
    return nextWindowToClose(done) == nullptr;
}

bool Quitting::Quit()
{
    static bool running = false;
    if (running || QApplication::activeModalWidget())
        return false;
    running = true;
    DesignWindow::setApplicationQuitting(true);
    const bool closed = closeAllWindows();
    if (closed)
        QCoreApplication::quit();
    else
        DesignWindow::setApplicationQuitting(false);
    running = false;
    return closed;
}
