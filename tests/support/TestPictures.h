#pragma once

#include "platform/Picture.h"

#include <QString>
#include <QtGlobal>

// Picture fixtures and comparisons shared by the tests.
namespace TestPictures {

// An opaque picture of random colours, the same for the same seed.
PicturePtr randomOpaque(int width, int height, quint32 seed);

// Same size and same pixels. On a difference, `where` (when given) names
// the first differing pixel and both values, so a failure shows its place.
bool samePixels(const Picture& a, const Picture& b, QString* where = nullptr);

} // namespace TestPictures
