#pragma once

#include "platform/Picture.h"

#include <QString>

// Reading and writing picture files. Every failure is a FrameworkException
// whose message can be shown to the user as it stands; a picture is either
// read whole or not at all.
class PictureFile
{
public:
    enum class Format { BMP, JPEG, PNG, GIF, TIFF, PICT };

    // Opens BMP, JPEG, GIF, PNG, TIFF and PICT files. The file's content
    // must be a picture of the kind its extension names (a file without a
    // known extension is read by its content). Returns an opaque 32-bit copy.
    static PicturePtr open(const QString& path);
    // As open(), but transparent parts are laid over `matte` instead of white.
    static PicturePtr open(const QString& path, QRgb matte);

    // Writes the picture (its mask applied over white) completely or not at
    // all: the file appears only once every byte is written.
    static void save(const Picture& picture, const QString& path, Format format, int quality = 100);

    static QString formatName(Format format);
    // The format a file name's extension names; false when it names none.
    static bool formatFromFileName(const QString& path, Format* format);
};
