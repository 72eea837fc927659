#pragma once

#include "platform/Picture.h"

#include <QString>

class QFile;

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
    //
    // The picture is decoded in a process of its own (PictureDecoder), so
    // that a decoder's crash, stall or flood on a hostile file ends only
    // that process.
    static PicturePtr open(const QString& path);
    // As open(), but transparent parts are laid over `matte` instead of white.
    static PicturePtr open(const QString& path, QRgb matte);

    // The same reading in this process: the decoding process's own, and
    // the readers' tests and fuzz targets, which look at what one reading
    // costs this process.
    static PicturePtr openInProcess(const QString& path, QRgb matte = qRgb(255, 255, 255));
    // Throws what opening a path throws when nothing is there, or a folder.
    static void refuseMissingOrFolder(const QString& path);
    // The reading of a file already open for reading; `path` names it in
    // messages and by its extension.
    static PicturePtr read(QFile& file, const QString& path, QRgb matte);
    // For tests of the decoding process alone: the checks' refusals are
    // passed over, so a library meets what they would have kept from it.
    static void setChecksSkipped(bool skipped);

    // Writes the picture (its mask applied over white) completely or not at
    // all: the file appears only once every byte is written.
    static void save(const Picture& picture, const QString& path, Format format, int quality = 100);

    static QString formatName(Format format);
    // The format a file name's extension names; false when it names none.
    static bool formatFromFileName(const QString& path, Format* format);
};
