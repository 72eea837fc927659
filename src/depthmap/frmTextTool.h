#pragma once

#include "platform/DesignWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the words of the depth-map creator's text tool. It has no cancel:
// it closes only on a caption that is not blank, which it leaves, trimmed,
// in Module1::gString.
class frmTextTool : public DesignWindow
{
    Q_OBJECT

public:
    // The open dialog, or a new one made from its design.
    static frmTextTool* instance();

    frmTextTool();

    QLabel* StaticText1 = nullptr;
    QLineEdit* EditField1 = nullptr;
    QPushButton* PushButton1 = nullptr;

    void PushButton1_Action();
};
