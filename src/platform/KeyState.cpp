/*
 * Keeps the set of key codes currently held, filled by an application-wide event filter that the
 * singleton installs when first made. The set is emptied whenever the application stops being
 * active. The instance is parented to the application when one exists.
 */
#include "platform/KeyState.h"

#include <QGuiApplication>
#include <QKeyEvent>

KeyState::KeyState()
{
    // instance() builds the object once, so one made before the application exists never gains a
    // filter, a parent or the activation handling.
    if (auto* app = QCoreApplication::instance()) {
        setParent(app);
        app->installEventFilter(this);
        if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
            connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                // Releases are not seen while the application is inactive, so forgetting every key
                // keeps none stuck down.
                if (state != Qt::ApplicationActive)
                    clear();
            });
        }
    }
}

KeyState& KeyState::instance()
{
    static KeyState* state = new KeyState;
    return *state;
}

bool KeyState::isDown(int qtKey) const
{
    return m_down.contains(qtKey);
}

bool KeyState::shiftDown() const
{
    // This also asks the platform for the current modifiers, so Shift counts even when its press
    // was never recorded.
    return m_down.contains(Qt::Key_Shift)
        || (QGuiApplication::instance() && (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier));
}

void KeyState::setDown(int qtKey, bool down)
{
    if (down)
        m_down.insert(qtKey);
    else
        m_down.remove(qtKey);
}

void KeyState::clear()
{
    m_down.clear();
}

bool KeyState::eventFilter(QObject* watched, QEvent* event)
{
    // Every key event passes through several objects; a window-level one is
    // enough to see it.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat events are skipped, so the repeated release events of a held key do not mark
        // it up.
        if (!key->isAutoRepeat())
            setDown(key->key(), event->type() == QEvent::KeyPress);
    }
    // Returning false lets every event reach its target.
    return false;
}
