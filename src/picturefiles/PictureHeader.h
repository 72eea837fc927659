#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>
#include <array>

// What a picture file's header says of the picture and of its coding,
// read by the program itself on the opened file before the decoding
// process starts: the frame the reading in PictureFile will give back, to
// which the pixels handed back must come, and what the decoding's limits
// (DecoderLimits) are set from.
//
// The file is hostile until the decoder has judged it, and is read here in
// the program's own process: with pread alone, no library, and a fixed
// bound on the reads and the bytes whatever the file (MostReads,
// MostBytes); no length the file gives is trusted beyond a small cap, and
// nothing is allocated by its size. The kind is told as the reading tells
// it: PICT by the file's name, every other kind by its first bytes. An
// invalid frame where the header cannot be read within the bounds, or
// where the file holds none of the kinds; the reading then refuses it
// (a legal file of more than a few hundred JPEG segments or a megabyte of
// GIF extensions before its picture aside).
namespace PictureHeader {

enum class Kind { None, BMP, JPEG, PNG, GIF, TIFF, PICT };

struct Bmp
{
    int bits = 0;
    int compression = 0;
};

struct Jpeg
{
    // libjpeg's most components of a frame; it refuses more.
    static constexpr int MostComponents = 10;

    // The frame header's marker, 0xc0 to 0xcf.
    int marker = 0;
    bool progressive = false;
    bool arithmetic = false;
    bool lossless = false;
    int precision = 0;
    int components = 0;
    // Each component's sampling factors, of the first MostComponents.
    std::array<int, MostComponents> horizontal{};
    std::array<int, MostComponents> vertical{};
};

struct Png
{
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
};

struct Gif
{
    // The first image's size, where its pixels are decoded.
    QSize image;
};

// The first directory's values as libtiff takes them (TiffTags), or its
// defaults where it has none.
struct Tiff
{
    // The frame as stored, before an orientation of 5 to 8 turns it.
    QSize stored;
    int orientation = 1;
    quint64 compression = 1;
    quint64 predictor = 1;
    quint64 bitsPerSample = 1;
    quint64 samplesPerPixel = 1;
    quint64 sampleFormat = 1;
    quint64 planar = 1;
    // None where the directory has none.
    quint64 photometric = ~quint64(0);
    bool tiled = false;
    quint64 tileWidth = 0;
    quint64 tileLength = 0;
    quint64 tileDepth = 1;
    quint64 imageDepth = 1;
    quint64 rowsPerStrip = 0xffffffffu;
    quint64 subsamplingAcross = 2;
    quint64 subsamplingDown = 2;
};

struct Header
{
    Kind kind = Kind::None;
    // The picture the reading gives back; a side past the program's
    // limit is Picture::MaxSide + 1, as the reading refuses it all the
    // same.
    QSize frame;
    qint64 fileBytes = 0;
    Bmp bmp;
    Jpeg jpeg;
    Png png;
    Gif gif;
    Tiff tiff;
    // What the reading of the header took.
    int reads = 0;
    qint64 bytesRead = 0;
};

// The bounds on the reads of one header, whatever the file: a JPEG's
// segments before its frame header are passed over a read each, a GIF's
// blocks before its first image read through, a TIFF's directory read
// whole (up to libtiff's 4096 entries) with a few reads for the values it
// keeps elsewhere.
constexpr int MostReads = 300;
constexpr qint64 MostBytes = qint64(3) << 19;

// The header of the file open for reading at `descriptor`, of the name
// `path`; only pread is used, so the file's offset is left as it was.
Header read(int descriptor, const QString& path);

} // namespace PictureHeader
