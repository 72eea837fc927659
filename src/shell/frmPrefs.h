#pragma once

#include "platform/DesignWindow.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

// The preferences dialog: whether open dialogs start in the sample folders.
// It shows the running program's setting and, on Close, makes the box's
// state the setting. The file is written when the user clicked the box or
// the box differs from this copy's stored value; a box left as it came
// writes nothing, so that another copy's choice stays. Close is its only
// exit.
class frmPrefs : public DesignWindow
{
    Q_OBJECT

public:
    // The open dialog, or a new one made from its design.
    static frmPrefs* instance();

    frmPrefs();

    QGroupBox* GroupBox1() const;
    QCheckBox* CheckBox1() const;
    QPushButton* PushButton1() const;

    void PushButton1_Action();
    void Event_Open();

protected:
    void opened() override { Event_Open(); }

private:
    // The user clicked the box since the dialog opened, perhaps back to
    // where it was: the choice is then the user's, and stored as such.
    bool m_boxClicked = false;
};
