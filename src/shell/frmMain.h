#pragma once

#include "platform/DesignWindow.h"

// The launcher window.
class frmMain : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmMain* instance();

    frmMain();
};
