#pragma once

#include "platform/Picture.h"

// A new opaque picture holding the whole of a source drawn scaled to a given
// size. Shrinking averages the source pixels (a picture shown small keeps its
// fine structure instead of aliasing); enlarging interpolates.
class ScaledPicture
{
public:
    // Throws FrameworkException (OutOfBounds, OutOfMemory) like
    // Picture::create.
    static PicturePtr make(const Picture& source, int width, int height);
};
