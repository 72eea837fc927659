#pragma once

#include "platform/DesignWindow.h"

// The depth-map creator: draws a depth map and hands it back through Module1::gPicture.
class frmDepthmapCreator : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmDepthmapCreator* instance();

    frmDepthmapCreator();
};
