#pragma once

#include <QImage>

// Pixel storage for large pictures. Freshly mapped memory costs one page
// fault per 4 KiB on first touch, which dominates the time of a full-size
// transform or render; large pictures are therefore placed on transparent
// huge pages, where one fault covers 2 MiB.
class PixelMemory
{
public:
    // A new image of the given size and format, contents unspecified; a
    // null image when the memory cannot be had.
    static QImage allocate(int width, int height, QImage::Format format);
};
