#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reads QuickDraw PICT pictures, which Qt cannot, through GraphicsMagick.
// The library is asked for the PICT decoder alone, never to guess a format.
class PictReader
{
public:
    // Returns the picture, or a null image with `error` set.
    static QImage read(const QByteArray& data, QString* error);
    // Writes a PICT file (used to make fixtures and samples).
    static bool write(const QImage& image, const QString& path, QString* error);
};
