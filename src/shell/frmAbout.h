#pragma once

#include "platform/DesignWindow.h"

class Canvas;
class Graphics;
class QLabel;
class QPushButton;

// The About box: name, version, the maker's support address, e-mail, logo
// and rights notice, and the program's artwork. The support address and the
// logo are links to the maker's web pages.
class frmAbout : public DesignWindow
{
    Q_OBJECT

public:
    // The open box, or a new one made from its design.
    static frmAbout* instance();

    // The maker's lines.
    static const QString SupportAddress;  // web host + "/support", no scheme
    static const QString SupportEmail;
    static const QString RightsNotice;
    static const QString HomePage;        // scheme + web host, no path

    frmAbout();

    QLabel* StaticText1() const;
    QLabel* StaticText2() const;
    QLabel* StaticText3() const;
    QLabel* StaticText5() const;
    QLabel* StaticText6() const;
    QPushButton* PushButton1() const;
    Canvas* Canvas1() const;
    Canvas* Canvas2() const;

    bool StaticText5_MouseDown(int x, int y);
    void StaticText5_MouseUp(int x, int y);
    void StaticText5_Open();
    void PushButton1_Action();
    void Canvas1_Paint(Graphics& g);
    void Canvas1_Open();
    bool Canvas1_MouseDown(int x, int y);
    void Canvas1_MouseUp(int x, int y);
    void Canvas2_Paint(Graphics& g);
    void Event_Open();

protected:
    void opened() override { Event_Open(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    bool m_linkPressed = false;
};
