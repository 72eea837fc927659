#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

// Looks a GIF file over before the toolkit's reader makes a picture of it.
//
// The toolkit's reader makes its canvas from the header alone and stops
// quietly where an image's data ends, so a file of a few dozen bytes can
// claim a frame of a gigabyte, and a cut image keeps the canvas's colour
// where its pixels are missing. The reader gives the program the file's
// first image; that image's compressed data is decoded here, counting the
// pixels without storing one, and must come to exactly its frame's pixels.
// The blocks are walked as the toolkit's reader walks them, so the image
// checked is the image it shows. The reader reads no further than that
// image's data: later frames cut short, stray bytes or a missing trailer
// after it take nothing from the picture, and where the file ends inside
// the data the reader shows what it decoded, whole only if every pixel is
// there.
class GifCheck
{
public:
    struct Facts
    {
        // The first image has pixels, and its data, up to its end or the
        // file's, decodes without an invalid code to exactly width x height
        // of them.
        bool firstImageWhole = false;
        // The canvas the toolkit's reader makes for the first image: the
        // logical screen, or the image's extent where the screen is empty.
        QSize canvas;
        // The first image's size, and how many of its pixels lie off the
        // canvas: the toolkit's reader decodes those one by one all the
        // same, with nowhere to put them.
        QSize image;
        qint64 pixelsOffCanvas = 0;

        // The toolkit's reader gives the first image whole.
        bool whole() const { return firstImageWhole; }
        // Decoding the image costs far more than the canvas it fills: its
        // pixels off the canvas are more than the canvas's own, and more
        // than a moment's work.
        bool mostlyOffCanvas() const
        {
            const qint64 canvasPixels = qint64(qMax(canvas.width(), 0)) * qMax(canvas.height(), 0);
            return pixelsOffCanvas > qMax(canvasPixels, FreeOffCanvasPixels);
        }
    };

    // Off-canvas pixels any image may have: decoding them takes a few
    // tens of milliseconds.
    static constexpr qint64 FreeOffCanvasPixels = qint64(1) << 24;

    static Facts inspect(const QByteArray& data);

    // True when LZW data (the image's sub-blocks joined, coded with
    // `minimumCodeSize`) decodes to exactly `pixels` pixels: an end code
    // must follow the last of them, or the data must end there, bar the
    // bits that pad its last byte. False at the first invalid code (one
    // naming an entry not made, or a pixel past a byte), as soon as the
    // data holds more pixels than that, and for a minimum code size the
    // toolkit's reader refuses (past 12).
    static bool decodesToExactly(const uchar* data, qint64 size, int minimumCodeSize, qint64 pixels);
};
