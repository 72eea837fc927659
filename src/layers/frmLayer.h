#pragma once

#include "platform/DesignWindow.h"

// The layer editor: edits the layer in Module1::useThisLayer.
class frmLayer : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmLayer* instance();

    frmLayer();
};
