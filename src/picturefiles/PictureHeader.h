#pragma once

#include <QSize>
#include <QString>

// The size of the picture a file's header declares, read with a few small
// reads and no library: the decoding process sets its limits from it
// before any decoder sees the file. An invalid size where the header
// cannot be read; the decoder then judges the file.
namespace PictureHeader {

struct Header
{
    QSize frame;
    // The area the decoder decodes: the frame, or for a picture laid out
    // in tiles, every whole tile it touches (libtiff decodes tiles whole).
    QSize decoded;
};

Header read(int descriptor, const QString& path);

} // namespace PictureHeader
