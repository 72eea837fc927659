#pragma once

#include "platform/DesignWindow.h"

// The floating-objects document window.
class frmFloatingObjects : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmFloatingObjects* instance();

    frmFloatingObjects();
};
