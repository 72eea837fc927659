#pragma once

#include <QByteArray>
#include <QRgb>
#include <QSize>
#include <QtGlobal>
#include <array>
#include <vector>

// PNG files put together chunk by chunk for the tests, their data
// compressed by the toolkit's zlib: every colour type at every legal depth,
// palettes and colour keys, interlaced or not, the data in one IDAT chunk
// or many, and the chunk lists taken apart to find the places to cut or
// damage. Nothing is copied from anywhere; the same call gives the same
// bytes.
namespace PngFixtures {

// The colour types of the format's header.
enum PngColourType { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

// Samples a pixel: 1 for grey and palette indices, 2, 3 or 4.
int channelsOf(int colourType);

struct PngPicture
{
    QSize size;
    int colourType = Rgb;
    int depth = 8;  // bits a sample: 1, 2, 4, 8 or 16, as the colour type allows
    // Samples row by row from the top, the channels of a pixel together,
    // each below 1 << depth.
    std::vector<quint16> samples;
    // Palette pictures: the colours, and with `paletteAlpha` the alpha of
    // the first `alphaEntries` of them in a tRNS chunk (the others opaque).
    std::vector<QRgb> palette;
    bool paletteAlpha = false;
    int alphaEntries = 0;
    // Grey and colour pictures: a tRNS chunk of this colour key (grey in
    // its first sample), at the picture's depth.
    bool keyed = false;
    std::array<quint16, 3> key{};

    quint16 sample(int x, int y, int channel) const
    {
        return samples[(size_t(y) * size.width() + x) * channelsOf(colourType) + channel];
    }
};

// How the picture is laid out in the file.
struct PngLayout
{
    bool interlaced = false;
    int idatSize = 0;        // the compressed data in IDAT chunks of this many bytes; 0: one chunk
    int level = 6;           // zlib's compression level
    QByteArray beforeData;   // whole chunks put after the palette and key, before the first IDAT
    QByteArray afterData;    // whole chunks put after the last IDAT, before IEND
};

// The fixtures' pattern in the given kind: every sample value in use,
// 16-bit samples whose low bytes differ from their high ones. With
// `transparency`: grey and colour pictures get a colour key that a fifth
// of the pixels match (with 16 bits, as many more differ from it only in
// the low byte of a sample); palette pictures alpha for half their
// entries, from clear to opaque; pictures with alpha keep it.
PngPicture patternPng(QSize size, int colourType, int depth, bool transparency = false);

// The whole file.
QByteArray png(const PngPicture& picture, const PngLayout& layout = PngLayout());

// The rows as the compressed data holds them: each with its filter-type
// byte (the filters taking turns, row by row), in the seven passes of an
// interlaced picture.
QByteArray filteredRows(const PngPicture& picture, bool interlaced);

// A whole chunk: length, type, data and CRC.
QByteArray chunk(const char* type, const QByteArray& data);

// A zlib stream of the bytes, at the given level.
QByteArray zlibStream(const QByteArray& bytes, int level = 6);

// The format's CRC of the bytes.
quint32 crc(const QByteArray& bytes);

// Where a chunk lies in a file: `start` is its length field.
struct ChunkPlace
{
    qsizetype start = 0;
    QByteArray type;
    quint32 length = 0;
    qsizetype dataStart() const { return start + 8; }
    qsizetype end() const { return start + 12 + qsizetype(length); }
};
std::vector<ChunkPlace> chunks(const QByteArray& png);
// The first chunk of the type; a place of no type when there is none.
ChunkPlace firstChunk(const QByteArray& png, const char* type);

// The file with the chunk's CRC recomputed after its bytes were changed.
QByteArray withFixedCrc(QByteArray png, const ChunkPlace& place);

// The file with the CRC of every chunk recomputed.
QByteArray withFixedCrcs(QByteArray png);

// The file with its header claiming another frame, nothing else changed.
QByteArray withFrame(QByteArray png, QSize size);

// A header (signature and IHDR) claiming `size`, one IDAT of `data` as it
// is, and IEND.
QByteArray pngOfData(QSize size, int colourType, int depth, bool interlaced, const QByteArray& data);

} // namespace PngFixtures
