#pragma once

#include "platform/Picture.h"

// One object layer of the floating-objects composition.
class cLayer
{
public:
    PicturePtr Image;
};
