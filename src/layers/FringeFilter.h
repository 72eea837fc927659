#pragma once

#include "platform/Picture.h"

// The fringe clean-up of a layer's picture, without any window: light
// pixels (all three channels at or above a threshold) become pure white,
// and the picture's mask is rebuilt so that pure white is transparent.
//
// The masks are rebuilt by the shared Module1::CreateMask, which acts only
// while the layer under edit (Module1::useThisLayer) has a picture, as it
// always has while the fringe tool is open.
class FringeFilter
{
public:
    static constexpr int MinThreshold = 1;
    static constexpr int MaxThreshold = 255;

    // Whitens, in place, every pixel whose red, green and blue all reach
    // `threshold`; other pixels and the mask are left alone.
    static void Defringe(Picture& picture, int threshold);

    // The preview: a new `width` x (source height) picture holding the
    // source squeezed to that width through its mask over white, defringed,
    // with a mask that makes its pure white transparent.
    static PicturePtr Preview(const Picture& source, int width, int threshold);

    // Rewrites `picture` in place (same object, same size): its mask applied
    // over white, defringed, and its mask rebuilt from its pure white. All
    // memory is taken before the first pixel changes, so a failure leaves
    // the picture as it was.
    static void Apply(Picture& picture, int threshold);

private:
    // Pure white transparent, everything else opaque.
    static void buildMask(const PicturePtr& picture);
};
