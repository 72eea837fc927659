#pragma once

#include "platform/Picture.h"

#include <QList>
#include <QRgb>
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

// A picture of one colour.
PicturePtr solidPicture(int width, int height, QRgb colour);

// Same size and same pixels. On a difference, `where` (when given) names
// the first differing pixel and both values, so a failure shows its place.
bool samePixels(const Picture& a, const Picture& b, QString* where = nullptr);

// The pixels row by row from the top, each read as opaque.
QList<QRgb> pixelsOf(const Picture& picture);

// How many pixels are exactly this colour.
int countOf(const Picture& picture, QRgb colour);

// Writes the picture as a BMP file named `name` in `folder` and returns its
// path.
QString writeBmp(const QString& folder, const QString& name, const PicturePtr& picture);

} // namespace TestPictures
