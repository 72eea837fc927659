#pragma once

#include "platform/Picture.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

// Reads PNG pictures with libpng straight into a picture's scan lines:
// every colour type at every depth, palettes and colour keys, interlaced
// pictures, 16-bit samples rounded to 8 bits. Gamma, colour spaces, text
// and every other ancillary chunk but the key are passed over unread.
//
// Before any pixel memory is taken, the file's chunks are walked once: a
// file that ends before its IEND chunk is damaged, and so is one whose
// image data could not hold its frame even at Deflate's best ratio, so a
// tiny file that claims an enormous frame costs nothing.
//
// libpng's errors and warnings stay with the reading: nothing reaches the
// terminal. Its warnings (an ancillary chunk's bad CRC, data past the
// image's end) refuse nothing, as libpng itself shows such pictures whole;
// its errors (a critical chunk's bad CRC, data that is not all there or
// not Deflate) make the file damaged, but for memory libpng, or zlib
// inflating the data for it, could not have, which is memory.
class PngReader
{
public:
    enum class Result { Ok, Damaged, TooLarge, OutOfMemory };

    // Deflate's best: a length of 258 and a distance of 1, each coded in a
    // single bit, give 258 bytes for two bits.
    static constexpr qint64 MostBytesPerDataByte = 1032;

    // Reads from the device's current position; `size` is the number of
    // bytes there. An opaque picture comes back as `picture`; one with
    // transparency as `transparent` (Format_ARGB32), for the caller to lay
    // over its matte. `frame` gets the frame's size whenever the header
    // could be read (also when the result is TooLarge).
    static Result read(QIODevice& device, qint64 size, PicturePtr* picture, QImage* transparent, QSize* frame);

    // What one walk over a file's chunks finds, reading their headers and
    // passing over their data.
    struct Walk
    {
        // The signature and an IHDR chunk of a legal kind and a frame of
        // at least one pixel.
        bool header = false;
        QSize frame;
        int bitsPerPixel = 0;
        bool interlaced = false;
        // Every chunk up to and with IEND lies in the file (IEND's CRC
        // may be missing, as libpng's other users have long allowed).
        bool whole = false;
        // The bytes of the first run of IDAT chunks: the image data
        // libpng takes.
        qint64 dataBytes = 0;
        // Where IEND's CRC starts.
        qint64 endCrcAt = -1;
        // Bytes read from the device.
        qint64 bytesRead = 0;
    };
    // Walks the device from its current position, `size` bytes, and puts
    // it back there.
    static Walk walk(QIODevice& device, qint64 size);

    // The bytes the image data inflates to: each row of each pass with its
    // filter-type byte.
    static qint64 filteredBytes(QSize frame, int bitsPerPixel, bool interlaced);
    // The fewest bytes of image data that can hold them.
    static qint64 leastDataBytes(QSize frame, int bitsPerPixel, bool interlaced)
    {
        return (filteredBytes(frame, bitsPerPixel, interlaced) + MostBytesPerDataByte - 1) / MostBytesPerDataByte;
    }
};
