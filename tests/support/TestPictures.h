#pragma once

#include "platform/Picture.h"

#include <QString>
#include <QtGlobal>

// Picture fixtures and comparisons shared by the tests.
namespace TestPictures {

// An opaque picture of random colours, the same for the same seed.
PicturePtr randomOpaque(int width, int height, quint32 seed);
// Random colours stored with an alpha channel (a quarter of the pixels
// wholly transparent) or opaque, and when `masked` a mask of mostly black
// and white with some grey.
PicturePtr randomPicture(int width, int height, quint32 seed, bool alpha, bool masked);

// A grey picture whose grey level rises from left to right.
PicturePtr rampPicture(int width, int height);

// A coloured, non-repeating picture: every pixel differs from its neighbours.
PicturePtr patternPicture(int width, int height);

// Same size and same pixels. On a difference, `where` (when given) names
// the first differing pixel and both values, so a failure shows its place.
bool samePixels(const Picture& a, const Picture& b, QString* where = nullptr);

} // namespace TestPictures
