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

    // Told of a reading as it goes, so that the decoding process can hand
    // the picture on while it is decoded. A reading in this process has
    // none.
    class Progress
    {
    public:
        virtual ~Progress() = default;
        // The checks passed: a picture of `frame` is about to be decoded.
        virtual void decoding(QSize frame) = 0;
        // Rows `first` to `first + count - 1` of `image` are final: the
        // reading gives back a picture in this image's memory with these
        // rows as they are now, and never reads or writes them again.
        // Should the reading fail after all, nothing is given back. The
        // image is only lent: a copy of it kept here would share its
        // pixels, and the reader's next row would then go to memory of
        // its own.
        virtual void rowsDone(const QImage& image, int first, int count) = 0;
    };
    // For readings on this thread from now on; null for none.
    static void setProgress(Progress* progress);
    // What the readers tell.
    static void tellDecoding(QSize frame);
    static void tellRowsDone(const QImage& image, int first, int count);

    // Writes the picture (its mask applied over white) completely or not at
    // all: the file appears only once every byte is written.
    static void save(const Picture& picture, const QString& path, Format format, int quality = 100);

    static QString formatName(Format format);
    // The format a file name's extension names; false when it names none.
    static bool formatFromFileName(const QString& path, Format* format);
};
