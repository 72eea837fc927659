/*
 * A count of overlapping waits that shares one event filter on the application. The first wait
 * sets a wait cursor and installs an InputBlocker, which swallows clicks, wheel turns, keys,
 * shortcuts and context menus. The last wait to end deletes the blocker. Each filtered event also
 * checks for a modal window newer than the wait: while one is visible its input passes and the
 * cursor is restored, and the wait cursor returns once it goes.
 */
#include "platform/BusyInput.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

class InputBlocker : public QObject
{
public:
    InputBlocker() : m_modalAtStart(QApplication::activeModalWidget())
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        qApp->installEventFilter(this);
    }

    ~InputBlocker() override
    {
        // While a modal window is being answered, the override cursor was already restored, so
        // restoring it again here would pop one cursor too many.
        if (!m_answering)
            QGuiApplication::restoreOverrideCursor();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Any event may follow a modal window's coming or going; the look
        // costs next to nothing, and a wait is short.
        followModalWindows();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
            // Returning true swallows the event.
            return !m_answering;
        default:
            return false;
        }
    }

private:
    void followModalWindows()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // If the widget that was modal at the start is deleted, the QPointer turns null, and any
        // later modal window counts as a new one.
        const bool answering = modal && modal != m_modalAtStart && modal->isVisible();
        if (answering == m_answering)
            return;
        m_answering = answering;
        if (answering)
            QGuiApplication::restoreOverrideCursor();
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }

    QPointer<QWidget> m_modalAtStart;
    bool m_answering = false;
};

int g_waits = 0;
InputBlocker* g_blocker = nullptr;

} // namespace

BusyInput::BusyInput()
{
    // Only the first of overlapping waits makes a blocker. Without an application object none is
    // made, though active() still reports the wait.
    if (g_waits++ == 0 && qApp)
        g_blocker = new InputBlocker;
}

BusyInput::~BusyInput()
{
    if (--g_waits == 0) {
        delete g_blocker;
        g_blocker = nullptr;
    }
}

bool BusyInput::active()
{
    return g_waits > 0;
}
