#pragma once

#include "platform/Picture.h"

#include <QSize>

// Pictures are made at 72 pixels per inch; these turn them into pictures
// (or sizes) for a device of another resolution.
namespace modPrint96 {

// The size a W x H picture takes at `dpi`: each side times dpi / 72,
// truncated toward zero. Both sides use the one (horizontal) factor.
QSize ScaledSize(int width, int height, double dpi);

// A new picture of ScaledSize holding the whole source scaled into it.
// Throws FrameworkException (OutOfBounds) when a side of the new size falls
// outside 1..Picture::MaxSide.
PicturePtr ConvertToDPI(const Picture& picture, double dpi);

} // namespace modPrint96
