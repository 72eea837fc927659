#pragma once

#include "platform/DesignWindow.h"

// The texture generator: a 144 x 144 tile, handed back through Module1::gPicture.
class frmCreateTexture : public DesignWindow
{
    Q_OBJECT

public:
    // The open window, or a new one made from its design.
    static frmCreateTexture* instance();

    frmCreateTexture();
};
