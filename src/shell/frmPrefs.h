#pragma once

#include "platform/DesignWindow.h"

// The preferences dialog.
class frmPrefs : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmPrefs* instance();

    frmPrefs();
};
