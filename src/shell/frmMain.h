#pragma once

#include "platform/DesignWindow.h"

class Canvas;
class Graphics;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class RectangleControl;

// The launcher: the window the program opens with and returns to after each
// stereogram mode. It keeps no state; each mode window shows a new launcher
// when it closes, so closing the launcher itself (or Quit) ends the program.
class frmMain : public DesignWindow
{
    Q_OBJECT

public:
    // The open launcher, or a new one made from its design, already visible.
    static frmMain* instance();

    frmMain();

    RectangleControl* Rectangle1() const;
    Canvas* Canvas2() const;
    QGroupBox* GroupBox1() const;
    QLabel* StaticText1() const;
    QPushButton* BevelButton1() const;
    QPushButton* BevelButton2() const;
    Canvas* Canvas1() const;

    void Canvas2_Paint(Graphics& g);
    // "Hidden Image" and "Floating Objects": show the mode window, then close.
    void BevelButton1_Action();
    void BevelButton2_Action();
    void Canvas1_Paint(Graphics& g);

    QMenu* HelpMenu() const;
    QAction* mnuAbout() const;
    QAction* mnuPrefs() const;
    QAction* mnuHelp() const;
    QMenu* FileMenu() const;
    QAction* FileQuit() const;

    void AddMenuHandlers();
    // Each returns false: the command counts as not handled.
    bool _mnuAbout_Action();
    bool _mnuHelp_Action();
    bool _mnuPrefs_Action();

private:
    void createControls();
    // Shows the mode window made by `make`, then closes the launcher; a
    // failure leaves the launcher open.
    template <class MakeWindow>
    void switchToMode(MakeWindow make);
};
