#pragma once

#include "platform/DesignWindow.h"

// The About box.
class frmAbout : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmAbout* instance();

    frmAbout();
};
