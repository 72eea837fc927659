#pragma once

#include <QObject>
#include <QSet>

// Which keys are held down now, for code that polls the keyboard rather
// than handling key events. Fed from every key event of the application;
// forgotten when the application loses focus, since releases are not seen
// then.
class KeyState : public QObject
{
    Q_OBJECT

public:
    static KeyState& instance();

    bool isDown(int qtKey) const;
    bool shiftDown() const;

    // For tests and for code that synthesises input.
    void setDown(int qtKey, bool down);
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyState();
    QSet<int> m_down;
};
