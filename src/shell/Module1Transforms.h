#pragma once

#include "platform/Picture.h"

// The shared picture transforms. The first four return new pictures and
// leave their sources as they were; given no picture they return none.
namespace Module1 {

// A quarter turn clockwise: source pixel (x, y) lands at (H - 1 - y, x).
// The source is drawn over white first, so masked parts come out white.
PicturePtr Rotate90CW(const PicturePtr& source);
// Mirrored left to right / top to bottom, stored colours copied as they are
// (the source's mask is not applied). No mask on the result.
PicturePtr FlipHorz(const PicturePtr& source);
PicturePtr FlipVert(const PicturePtr& source);
// A copy with an alpha channel in which opaque pure white is transparent.
PicturePtr Transparent(const PicturePtr& source);
// Rebuilds the picture's mask: all opaque, or pure white transparent and
// everything else opaque. Acts only while the layer under edit has a picture.
void CreateMask(bool whiteIsTransparent, const PicturePtr& picture);

} // namespace Module1
