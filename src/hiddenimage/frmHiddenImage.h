#pragma once

#include "platform/DesignWindow.h"

// The hidden-image document window.
class frmHiddenImage : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmHiddenImage* instance();

    frmHiddenImage();
};
