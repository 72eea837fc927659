#pragma once

#include <QObject>

// The Quit command. Quitting closes every window through its ordinary close
// path, so a document window may still ask to save and keep the program
// running; a launcher that a closing document window shows on its way out is
// closed as well, and the event loop ends once no window is left.
//
// Cmd+Q (Ctrl+Q here) quits from any window: the launcher has it as its Quit
// item, and for windows whose menu bars have no Quit item an application-wide
// key filter stands in. While a modal window is up, the key does nothing, as
// the application menu's Quit is unavailable then.
class Quitting : public QObject
{
    Q_OBJECT

public:
    // Installs the application-wide Cmd+Q handling; later calls do nothing.
    // Needs the QApplication.
    static void install();

    // Quits: true when every window closed and the event loop was told to
    // end; false when a window refused to close (the program runs on) or a
    // modal window is up.
    static bool Quit();

    // Whether the key event is the Quit key (Ctrl+Q, no other modifier).
    static bool isQuitKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Quitting() = default;
    // Closes visible windows until none is left or one refuses.
    static bool closeAllWindows();
};
