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

    // The preview: the picture as Apply at `threshold` would leave it,
    // squeezed to `width` by the floating-objects renderer's own squeeze, so
    // that it draws exactly as the layer will. Only rows [top, top + rows)
    // are made (all from `top` on when `rows` is negative): the height is not
    // scaled, so each row stands for itself, and a preview that shows a few
    // rows of a tall picture works on those rows alone.
    static PicturePtr Preview(const Picture& source, int width, int threshold, int top = 0, int rows = -1);

    // Rewrites `picture` in place (same object, same size): its mask applied
    // over white, defringed, and its mask rebuilt from its pure white. All
    // memory is taken before the first pixel changes, so a failure leaves
    // the picture as it was.
    static void Apply(Picture& picture, int threshold);

private:
    // Rows [top, top + band height) of `source` as Apply leaves them, into
    // `band` and its mask.
    static void applyRows(const Picture& source, int top, const PicturePtr& band, int threshold);
    // Rows per band of Apply: a band stays in the second-level cache.
    static int bandRows(int width);
};
