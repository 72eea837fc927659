#pragma once

#include "platform/DesignWindow.h"

// The fringe tool: whitens the light edge pixels of the layer's picture.
class frmFringe : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmFringe* instance();

    frmFringe();
};
