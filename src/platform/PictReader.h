#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Reads QuickDraw PICT pictures, which Qt cannot, through GraphicsMagick.
// The library is asked for the PICT decoder alone, never to guess a format.
class PictReader
{
public:
    // Returns the picture, or a null image with `error` set. The frame is
    // checked against the file's clip rectangle before the library starts
    // (a file that does not open with one is refused: the library would
    // make a blank canvas of whatever frame it claims), and the library's
    // memory, disk and pixel limits are set from the frame, so a small
    // file that claims a huge frame is refused at once.
    static QImage read(const QByteArray& data, QString* error);

    // What the picture's header says of its size.
    struct Frame
    {
        bool valid = false;  // a header with a known version
        QSize size;          // the picture frame
        // A clip rectangle opens the picture (after its header, comments
        // and no-ops), as it does every picture that was ever drawn, and
        // the library takes it: no corner left of or above the origin,
        // not upside down.
        bool hasClip = false;
        QSize clip;          // that rectangle
    };
    static Frame frame(const QByteArray& data);
    // Writes a PICT file (used to make fixtures and samples).
    static bool write(const QImage& image, const QString& path, QString* error);
};
