/*
 * Builds TIFF files for tests in four ways: through Qt's writer, through the graphics library,
 * through libtiff, or by assembling header, data and directory bytes by hand. It also edits
 * existing files at the byte level. A Reader, with tiffDirectory and tiffField, finds the first
 * directory and its entries in either byte order and in the classic or big layout. The with…
 * functions use that lookup to patch values, counts, tags or whole entries, and some append a new
 * directory at the end and repoint the header, leaving the old bytes in place. SampleRecipe files
 * come with definedPixel, which states what each pixel's samples hold; tiffAsLibraryReads and
 * rgbaReading decode a file through the graphics library or libtiff's RGBA interface so readers
 * can be checked against it.
 */
#include "TiffFixtures.h"

#include "NoOpStreams.h"

#include "PictureFixtures.h"

#include <Magick++.h>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <tiffio.h>

namespace TiffFixtures {

namespace {

// The picture of a page: the fixtures' pattern, mirrored on every other
// page, with a clear square where the recipe asks for transparency.
QImage pageImage(const TiffRecipe& recipe, int page)
{
    // A flat recipe ignores kind and page: one opaque colour everywhere.
    if (recipe.flat) {
        QImage image(recipe.size, QImage::Format_RGB32);
        image.fill(qRgb(90, 150, 200));
        return image;
    }
    QImage image = PictureFixtures::pattern(recipe.size.width(), recipe.size.height());
    // The library's quantizer takes minutes over a pattern of thousands of
    // colours: palette pictures are drawn in their colours from the start.
    if (recipe.kind == TiffKind::Palette) {
        // Each pixel takes one of the first recipe.colours palette colours by a fixed formula of x
        // and y, so the picture uses at most that many colours.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, PictureFixtures::paletteColour((x / 3 + y * 7 + (x * y) % 5) % recipe.colours));
    }
    // Odd pages are mirrored left to right so each page differs from its neighbour.
    if (page % 2 == 1)
        image = image.mirrored(true, false);
    // Only Rgba pictures get alpha. The square from a quarter to half of each side holds alpha (x
    // * 16) & 255, which repeats every sixteen columns and includes wholly clear pixels.
    if (recipe.kind == TiffKind::Rgba) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = recipe.size.height() / 4; y < recipe.size.height() / 2; ++y)
            for (int x = recipe.size.width() / 4; x < recipe.size.width() / 2; ++x)
                image.setPixel(x, y, qRgba(x * 3, 0, 0, (x * 16) & 255));
    }
    return image;
}

Magick::CompressionType compressionOf(TiffCoding coding)
{
    // PackBits maps to the library's RLE compression; a value outside the enum falls through to no
    // compression.
    switch (coding) {
    case TiffCoding::None: return Magick::NoCompression;
    case TiffCoding::PackBits: return Magick::RLECompression;
    case TiffCoding::Lzw: return Magick::LZWCompression;
    case TiffCoding::Deflate: return Magick::ZipCompression;
    case TiffCoding::Jpeg: return Magick::JPEGCompression;
    case TiffCoding::Group4: return Magick::Group4Compression;
    }
    return Magick::NoCompression;
}

struct Reader
{
    const QByteArray& bytes;
    bool bigEndian = false;
    bool big = false;

    // Assembles size bytes from pos in the file's byte order. If any byte lies past the end, the
    // whole value reads as 0, so a damaged offset gives 0 rather than a read out of range.
    quint64 at(qsizetype pos, int size) const
    {
        quint64 v = 0;
        for (int k = 0; k < size; ++k) {
            if (pos + k >= bytes.size())
                return 0;
            const quint64 byte = uchar(bytes[pos + k]);
            v |= byte << (8 * (bigEndian ? size - 1 - k : k));
        }
        return v;
    }
};

Reader readerOf(const QByteArray& tiff)
{
    // The byte order comes from the first two bytes. The version field at byte 2 decides between
    // the classic layout and the big one, with eight-byte offsets and counts.
    Reader r{tiff};
    r.bigEndian = tiff.startsWith("MM");
    r.big = r.at(2, 2) == 43;
    return r;
}

void write(QByteArray& tiff, qsizetype pos, int size, quint64 value)
{
    // Writes in the file's own byte order over bytes that must already exist; it never grows the
    // array.
    const bool bigEndian = tiff.startsWith("MM");
    for (int k = 0; k < size; ++k)
        tiff[pos + k] = char((value >> (8 * (bigEndian ? size - 1 - k : k))) & 0xff);
}

int sizeOfType(int type)
{
    // Byte sizes of the field types. An unknown type has size 0, so tiffField treats its values as
    // lying inside the entry and tiffValues reads each one as 0.
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    }
    return 0;
}

void putLe(QByteArray& out, quint64 v, int size)
{
    // Always little-endian, for the files built here from the little-endian header.
    for (int k = 0; k < size; ++k)
        out.append(char((v >> (8 * k)) & 0xff));
}

// A picture as a libtiff recipe holds it: `count` samples a pixel of
// `depth` bits, row after row.
struct SampleImage
{
    int width = 0;
    int height = 0;
    int count = 1;
    int depth = 8;
    std::vector<quint16> values;

    quint16 at(int x, int y, int s) const { return values[(size_t(y) * size_t(width) + size_t(x)) * size_t(count) + size_t(s)]; }
};

int paletteIndex(int x, int y)
{
    // The same formula as pageImage's palette colouring, taken over all 256 entries.
    return (x / 3 + y * 7 + (x * y) % 5) % 256;
}

SampleImage samplesOf(const LibtiffRecipe& recipe)
{
    SampleImage out;
    out.width = recipe.size.width();
    out.height = recipe.size.height();
    // Mono pictures are always one bit deep, whatever recipe.depth says.
    out.depth = recipe.kind == TiffKind::Mono ? 1 : recipe.depth;
    const bool oneColour = recipe.kind == TiffKind::Grey || recipe.kind == TiffKind::Palette;
    const bool alpha = recipe.kind == TiffKind::Rgba || (oneColour && recipe.greyAlpha);
    // Rgb and Rgba have three colour samples, other kinds one, plus one for alpha; Grey and
    // Palette carry alpha only when greyAlpha is set.
    out.count = (recipe.kind == TiffKind::Rgb || recipe.kind == TiffKind::Rgba ? 3 : 1) + (alpha ? 1 : 0);
    const QImage image = PictureFixtures::pattern(out.width, out.height);
    // top is the largest sample value and the opaque alpha: 1 at one bit, 255 at eight, 65535 at
    // sixteen.
    const quint32 top = (1u << out.depth) - 1;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const QRgb c = image.pixel(x, y);
            // Sixteen-bit samples with low bits of their own, so that a
            // reader keeping only the high byte, or rounding otherwise than
            // libtiff does, shows.
            const auto widen = [&](int v, int s) {
                return out.depth == 16 ? quint32(v * 256 + ((x * 31 + y * 17 + s * 7) & 0xff)) : quint32(v);
            };
            // Alpha departs from opaque only in rows from a quarter to half the height, across the
            // whole width.
            quint32 a = top;
            if (alpha && y >= out.height / 4 && y < out.height / 2)
                a = widen((x * 16 + y) & 255, 3);
            // When recipe.alpha is 1, colour samples are scaled by a / top with integer division:
            // at eight bits, 200 with a of 128 becomes 200 * 128 / 255 = 100.
            const auto withAlpha = [&](quint32 v) { return quint16(alpha && recipe.alpha == 1 ? v * a / top : v); };
            switch (recipe.kind) {
            case TiffKind::Mono:
                // Dark pixels store 1, which the MINISWHITE photometric set by tiffByLibtiff shows
                // as black.
                out.values.push_back(qGray(c) < 128 ? 1 : 0);
                break;
            case TiffKind::Grey:
                out.values.push_back(withAlpha(widen(qGray(c), 0)));
                break;
            case TiffKind::Palette:
                // Palette samples are indices and are never scaled by alpha.
                out.values.push_back(quint16(paletteIndex(x, y)));
                break;
            case TiffKind::Rgb:
            case TiffKind::Rgba:
                for (quint32 v : {widen(qRed(c), 0), widen(qGreen(c), 1), widen(qBlue(c), 2)})
                    out.values.push_back(withAlpha(v));
                break;
            }
            // The alpha sample follows the colour samples of each pixel.
            if (alpha)
                out.values.push_back(quint16(a));
        }
    }
    return out;
}

// The bytes of one row of a strip or tile: `columns` pixels from x0, of
// `samples` samples from the first given, nought past the picture's edges.
QByteArray packedRow(const SampleImage& image, int y, int x0, int columns, int first, int samples)
{
    QByteArray row;
    // One-bit rows pack pixels from the highest bit of each byte and pad the last byte with zeros:
    // eleven columns take two bytes.
    if (image.depth == 1) {
        row.fill('\0', (columns + 7) / 8);
        for (int i = 0; i < columns; ++i)
            if (y < image.height && x0 + i < image.width && image.at(x0 + i, y, 0))
                row[i / 8] = char(uchar(row[i / 8]) | (0x80 >> (i % 8)));
        return row;
    }
    // Rows and columns past the picture, in tiles that overhang its edge, hold zero samples.
    for (int i = 0; i < columns; ++i) {
        for (int s = first; s < first + samples; ++s) {
            const quint16 v = y < image.height && x0 + i < image.width ? image.at(x0 + i, y, s) : 0;
            // Sixteen-bit samples are copied in the machine's byte order, the order libtiff takes
            // data in for its write calls.
            if (image.depth == 16)
                row.append(reinterpret_cast<const char*>(&v), 2);
            else
                row.append(char(v));
        }
    }
    return row;
}

} // namespace

// Writes through Qt's TIFF image plugin into memory. Compression 1 is that writer's LZW setting;
// otherwise the writer's default is kept. Whatever bytes the writer produced are returned.
QByteArray tiffByQt(const QImage& image, bool lzw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (lzw)
        writer.setCompression(1);
    writer.write(image);
    return bytes;
}

QByteArray tiffByLibrary(const TiffRecipe& recipe)
{
    PictureFixtures::startGraphicsLibrary();
    const KeptTiffHandlers keep;
    try {
        std::list<Magick::Image> images;
        for (int page = 0; page < recipe.pages; ++page) {
            const QImage argb = pageImage(recipe, page).convertToFormat(QImage::Format_ARGB32);
            QByteArray packed;
            // Rows are copied one by one as raw BGRA bytes for the library: a Format_ARGB32 pixel
            // is a 32-bit value whose bytes, on a little-endian machine, run blue, green, red,
            // alpha.
            for (int y = 0; y < argb.height(); ++y)
                packed.append(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * 4);
            Magick::Image image(unsigned(argb.width()), unsigned(argb.height()), "BGRA", Magick::CharPixel,
                                packed.constData());
            // Only Rgba pages keep their alpha; the type then tells the library which kind of
            // picture to write, at the recipe's depth.
            image.matte(recipe.kind == TiffKind::Rgba);
            switch (recipe.kind) {
            case TiffKind::Palette:
                image.type(Magick::PaletteType);
                break;
            case TiffKind::Grey:
                image.type(Magick::GrayscaleType);
                break;
            case TiffKind::Mono:
                image.type(Magick::BilevelType);
                break;
            case TiffKind::Rgb:
                image.type(Magick::TrueColorType);
                break;
            case TiffKind::Rgba:
                image.type(Magick::TrueColorMatteType);
                break;
            }
            image.depth(unsigned(recipe.depth));
            image.compressType(compressionOf(recipe.coding));
            if (recipe.coding == TiffCoding::Jpeg)
                image.quality(90);
            image.endian(recipe.bigEndian ? Magick::MSBEndian : Magick::LSBEndian);
            // Separate planes are asked for through plane interlacing. Strip height and tile size
            // go to the TIFF coder as defines, and only when the recipe sets them.
            if (recipe.planes)
                image.interlaceType(Magick::PlaneInterlace);
            if (recipe.rowsPerStrip > 0)
                image.defineValue("tiff", "rows-per-strip", std::to_string(recipe.rowsPerStrip));
            if (!recipe.tile.isEmpty())
                image.defineValue("tiff", "tile-geometry",
                                  std::to_string(recipe.tile.width()) + "x" + std::to_string(recipe.tile.height()));
            // Each page is marked for the big layout or the classic one; writeImages with adjoin
            // set then puts all pages into one multi-page file in memory.
            image.magick(recipe.bigTiff ? "BIGTIFF" : "TIFF");
            images.push_back(image);
        }
        Magick::Blob blob;
        Magick::writeImages(images.begin(), images.end(), &blob, true);
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not write a TIFF: %s\n", e.what());
        return QByteArray();
    }
}

QByteArray greyTiffOfStrips(QSize size, int rowsPerStrip, int compression, const std::vector<QByteArray>& strips)
{
    // The header is little-endian, with the directory offset left at 0 until the strips are
    // placed. Each strip starts at an even offset, padded by one zero byte when needed.
    QByteArray tiff("II*\0\0\0\0\0", 8);
    std::vector<quint32> offsets;
    for (const QByteArray& strip : strips) {
        offsets.push_back(quint32(tiff.size()));
        tiff.append(strip);
        if (tiff.size() % 2)
            tiff.append('\0');
    }
    const quint32 directory = quint32(tiff.size());
    write(tiff, 4, 4, directory);
    struct Field
    {
        quint16 tag;
        quint16 type;
        std::vector<quint32> values;
    };
    std::vector<quint32> counts;
    for (const QByteArray& strip : strips)
        counts.push_back(quint32(strip.size()));
    // Fields go in ascending tag order, with the strip offsets and byte counts holding one value
    // per strip. Types 4 and 3 are the four-byte and two-byte integer types, as sizeOfType sizes
    // them.
    const std::vector<Field> fields = {
        {256, 4, {quint32(size.width())}},
        {257, 4, {quint32(size.height())}},
        {258, 3, {8}},
        {259, 3, {quint32(compression)}},
        {262, 3, {1}},
        {273, 4, offsets},
        {277, 3, {1}},
        {278, 4, {quint32(rowsPerStrip)}},
        {279, 4, counts},
    };
    // The values that do not fit their entry follow the directory.
    quint32 outside = directory + 2 + quint32(fields.size()) * 12 + 4;
    QByteArray values;
    putLe(tiff, fields.size(), 2);
    for (const Field& f : fields) {
        putLe(tiff, f.tag, 2);
        putLe(tiff, f.type, 2);
        putLe(tiff, f.values.size(), 4);
        const int size = f.type == 3 ? 2 : 4;
        // Two-byte values fit their entry when there are at most two, four-byte values when there
        // is one. Values that fit are zero-padded to four bytes; the rest are appended after the
        // directory, and the entry holds their offset. With nine fields, outside starts 2 + 108 +
        // 4 = 114 bytes after the directory.
        if (f.values.size() * size <= 4) {
            QByteArray inside;
            for (quint32 v : f.values)
                putLe(inside, v, size);
            inside.resize(4, '\0');
            tiff.append(inside);
        } else {
            putLe(tiff, outside + quint32(values.size()), 4);
            for (quint32 v : f.values)
                putLe(values, v, size);
        }
    }
    // No further directory follows.
    putLe(tiff, 0, 4);
    return tiff + values;
}

QByteArray greyTiffOfPieces(QSize size, QSize tile, int rowsPerStrip, int compression, const QByteArray& data,
                            const std::vector<TiffPiece>& pieces)
{
    // The data goes in once, right after the eight-byte header, so a piece's offset in the file is
    // 8 plus its start in data; pieces may overlap or repeat the same bytes.
    QByteArray tiff("II*\0\0\0\0\0", 8);
    tiff.append(data);
    if (tiff.size() % 2)
        tiff.append('\0');
    const quint32 directory = quint32(tiff.size());
    write(tiff, 4, 4, directory);
    std::vector<quint32> offsets;
    std::vector<quint32> counts;
    for (const TiffPiece& piece : pieces) {
        offsets.push_back(8 + piece.start);
        counts.push_back(piece.count);
    }
    struct Field
    {
        quint16 tag;
        std::vector<quint32> values;
    };
    std::vector<Field> fields = {
        {256, {quint32(size.width())}}, {257, {quint32(size.height())}}, {258, {8}},
        {259, {quint32(compression)}},  {262, {1}},                      {277, {1}},
    };
    // Without a tile size the pieces are strips with rowsPerStrip; with one they are tiles of that
    // size, and rowsPerStrip is not written.
    if (tile.isEmpty()) {
        fields.push_back({273, offsets});
        fields.push_back({278, {quint32(rowsPerStrip)}});
        fields.push_back({279, counts});
    } else {
        fields.push_back({322, {quint32(tile.width())}});
        fields.push_back({323, {quint32(tile.height())}});
        fields.push_back({324, offsets});
        fields.push_back({325, counts});
    }
    quint32 outside = directory + 2 + quint32(fields.size()) * 12 + 4;
    QByteArray values;
    putLe(tiff, fields.size(), 2);
    // Every field is written as four-byte type 4, even those usually two-byte. A single value sits
    // in the entry, and longer lists follow the directory.
    for (const Field& f : fields) {
        putLe(tiff, f.tag, 2);
        putLe(tiff, 4, 2);
        putLe(tiff, f.values.size(), 4);
        if (f.values.size() == 1) {
            putLe(tiff, f.values.front(), 4);
        } else {
            putLe(tiff, outside + quint32(values.size()), 4);
            for (quint32 v : f.values)
                putLe(values, v, 4);
        }
    }
    putLe(tiff, 0, 4);
    return tiff + values;
}

QByteArray deflatedZeros(qsizetype bytes)
{
    // qCompress puts the length in four bytes before zlib's own stream,
    // which is what a Deflate strip holds.
    return qCompress(QByteArray(bytes, '\0'), 9).mid(4);
}

TiffDirectory tiffDirectory(const QByteArray& tiff)
{
    const Reader r = readerOf(tiff);
    TiffDirectory d;
    // The first directory's offset sits at byte 4 in the classic layout, and at byte 8, eight
    // bytes long, in the big one.
    d.start = qsizetype(r.big ? r.at(8, 8) : r.at(4, 4));
    const quint64 entries = r.at(d.start, r.big ? 8 : 2);
    // The directory spans its entry count, the entries and the offset of the next directory: a
    // classic directory of ten entries at 100 ends at 100 + 2 + 120 + 4 = 226.
    d.end = d.start + (r.big ? 8 : 2) + qsizetype(entries) * (r.big ? 20 : 12) + (r.big ? 8 : 4);
    return d;
}

TiffField tiffField(const QByteArray& tiff, int tag)
{
    const Reader r = readerOf(tiff);
    const TiffDirectory d = tiffDirectory(tiff);
    const qsizetype entrySize = r.big ? 20 : 12;
    TiffField f;
    // Entries are scanned in file order and the first with the tag is returned; a default
    // TiffField, with found false, means there is no such entry.
    for (qsizetype at = d.start + (r.big ? 8 : 2); at + entrySize <= d.end; at += entrySize) {
        if (int(r.at(at, 2)) != tag)
            continue;
        f.found = true;
        f.entry = at;
        f.type = int(r.at(at + 2, 2));
        f.count = r.at(at + 4, r.big ? 8 : 4);
        f.bytes = qsizetype(f.count) * sizeOfType(f.type);
        const qsizetype field = at + (r.big ? 12 : 8);
        // Values that fit the entry's value field (four bytes classic, eight big) lie in the entry
        // itself; otherwise the field holds their offset. Either way, values is where they start.
        f.values = f.bytes <= (r.big ? 8 : 4) ? field : qsizetype(r.at(field, r.big ? 8 : 4));
        return f;
    }
    return f;
}

std::vector<quint64> tiffValues(const QByteArray& tiff, int tag)
{
    const Reader r = readerOf(tiff);
    const TiffField f = tiffField(tiff, tag);
    std::vector<quint64> values;
    const int size = sizeOfType(f.type);
    // count values are read at the field type's width. Bytes past the end of the file read as 0,
    // and a missing entry gives an empty list.
    for (quint64 i = 0; f.found && i < f.count; ++i)
        values.push_back(r.at(f.values + qsizetype(i) * size, size));
    return values;
}

QByteArray withTiffValue(QByteArray tiff, int tag, quint64 value)
{
    const TiffField f = tiffField(tiff, tag);
    // Only the first value changes, at the width of the entry's existing type; a missing tag
    // leaves the file as it was.
    if (f.found)
        write(tiff, f.values, sizeOfType(f.type), value);
    return tiff;
}

QByteArray withTiffCount(QByteArray tiff, int tag, quint64 count)
{
    const TiffField f = tiffField(tiff, tag);
    // Only the count is rewritten and the values stay where they were, so a new count that changes
    // whether they fit the entry also changes where tiffField looks for them.
    if (f.found)
        write(tiff, f.entry + 4, readerOf(tiff).big ? 8 : 4, count);
    return tiff;
}

QByteArray withTiffTag(QByteArray tiff, int tag, int newTag)
{
    const TiffField f = tiffField(tiff, tag);
    // The entry keeps its place, so the directory's tag order is not restored after the change.
    if (f.found)
        write(tiff, f.entry, 2, quint64(newTag));
    return tiff;
}

QByteArray withTiffValues(QByteArray tiff, int tag, int type, const std::vector<double>& values)
{
    const TiffField f = tiffField(tiff, tag);
    if (!f.found)
        return tiff;
    const Reader r = readerOf(tiff);
    const bool bigEndian = tiff.startsWith("MM");
    const int size = sizeOfType(type);
    QByteArray raw;
    // Values are encoded in the file's byte order: rationals as their integer part over 1, floats
    // and doubles as their IEEE bits, other types as integers of their width.
    const auto put = [&raw, bigEndian](quint64 v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            raw.append(char((v >> (8 * (bigEndian ? bytes - 1 - k : k))) & 0xff));
    };
    for (double v : values) {
        switch (type) {
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
            put(quint64(qint64(v)), 4);
            put(1, 4);
            break;
        case 11: {  // FLOAT
            const float f32 = float(v);
            quint32 bits = 0;
            std::memcpy(&bits, &f32, 4);
            put(bits, 4);
            break;
        }
        case 12: {  // DOUBLE
            quint64 bits = 0;
            std::memcpy(&bits, &v, 8);
            put(bits, 8);
            break;
        }
        default:
            put(quint64(qint64(v)), size);
        }
    }
    const int fieldBytes = r.big ? 8 : 4;
    const qsizetype field = f.entry + (r.big ? 12 : 8);
    write(tiff, f.entry + 2, 2, quint64(type));
    write(tiff, f.entry + 4, fieldBytes, values.size());
    // New values that fit the entry overwrite the start of its field, and the rest of the field
    // keeps its old bytes. Values that exactly fill the old out-of-line space overwrite it.
    // Anything else goes to the end of the file, at an even offset, and the entry is pointed
    // there; so one four-byte value in a classic file lands inside the entry.
    if (raw.size() <= fieldBytes) {
        tiff.replace(field, raw.size(), raw);
    } else if (raw.size() == f.bytes && f.bytes > fieldBytes) {
        tiff.replace(f.values, raw.size(), raw);
    } else {
        if (tiff.size() % 2)
            tiff.append('\0');
        write(tiff, field, fieldBytes, quint64(tiff.size()));
        tiff.append(raw);
    }
    return tiff;
}

QByteArray withUnknownTiffTags(QByteArray tiff, int count)
{
    const TiffDirectory d = tiffDirectory(tiff);
    const Reader r = readerOf(tiff);
    // The entry count is read as two bytes and entries as twelve, the classic layout. The existing
    // entries are copied unchanged into a new directory at the end of the file, and the header at
    // byte 4 is pointed at it.
    const quint64 entries = r.at(d.start, 2);
    const QByteArray known = tiff.mid(d.start + 2, qsizetype(entries) * 12);
    if (tiff.size() % 2)
        tiff.append('\0');
    write(tiff, 4, 4, quint64(tiff.size()));
    putLe(tiff, entries + quint64(count), 2);
    tiff.append(known);
    // Each added entry has tag 60000 + i and one two-byte value i held inline; like the rest of
    // the new directory, they are written little-endian with putLe.
    for (int i = 0; i < count; ++i) {
        putLe(tiff, quint64(60000 + i), 2);
        putLe(tiff, 3, 2);
        putLe(tiff, 1, 4);
        putLe(tiff, quint64(i & 0xffff), 4);
    }
    // The new directory links to no next one, and the old directory's bytes stay in the file,
    // unreferenced.
    putLe(tiff, 0, 4);
    return tiff;
}

QByteArray withTiffEntriesSwapped(QByteArray tiff, int tag, int otherTag)
{
    const TiffField a = tiffField(tiff, tag);
    const TiffField b = tiffField(tiff, otherTag);
    if (!a.found || !b.found)
        return tiff;
    // Both entries are swapped whole in place, values or offsets with them, so every value stays
    // readable and only the directory's tag order changes.
    const qsizetype entrySize = readerOf(tiff).big ? 20 : 12;
    const QByteArray first = tiff.mid(a.entry, entrySize);
    tiff.replace(a.entry, entrySize, tiff.mid(b.entry, entrySize));
    tiff.replace(b.entry, entrySize, first);
    return tiff;
}

TiffData tiffData(const QByteArray& tiff)
{
    // Tiled files are told apart by tag 322 and read from the tile fields, others from the strip
    // fields. When the offsets are missing or the two lists differ in length, only the piece count
    // is set.
    const bool tiled = tiffField(tiff, 322).found;
    const std::vector<quint64> offsets = tiffValues(tiff, tiled ? 324 : 273);
    const std::vector<quint64> counts = tiffValues(tiff, tiled ? 325 : 279);
    TiffData d;
    d.pieces = int(offsets.size());
    if (offsets.empty() || counts.size() != offsets.size())
        return d;
    d.start = qsizetype(*std::min_element(offsets.begin(), offsets.end()));
    // start is the lowest offset and end the furthest end of any piece: pieces at 8 (10 bytes) and
    // at 40 (4 bytes) give start 8 and end 44.
    for (size_t i = 0; i < offsets.size(); ++i)
        d.end = std::max(d.end, qsizetype(offsets[i] + counts[i]));
    return d;
}

QByteArray tiffByLibtiff(const LibtiffRecipe& recipe)
{
    // The samples are built first. libtiff then writes them to a file in a temporary folder, since
    // TIFFOpen takes a path, and the bytes are read back after TIFFClose.
    const SampleImage image = samplesOf(recipe);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return QByteArray();
    // Separate planes need more than one sample; with one sample the layout stays contiguous.
    const bool separate = recipe.planes && image.count > 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(image.depth));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(image.count));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(recipe.compression));
    // JPEG is written at quality 90 and WebP lossless.
    if (recipe.compression == COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    if (recipe.compression == COMPRESSION_WEBP)
        TIFFSetField(tif, TIFFTAG_WEBP_LOSSLESS, 1);
    switch (recipe.kind) {
    case TiffKind::Mono:
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        break;
    case TiffKind::Grey:
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case TiffKind::Palette: {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        std::vector<uint16_t> red(256), green(256), blue(256);
        // The colour map always has 256 entries, each eight-bit palette colour scaled by 257, so
        // 255 becomes 65535.
        for (int i = 0; i < 256; ++i) {
            const QRgb c = PictureFixtures::paletteColour(i);
            red[size_t(i)] = uint16_t(qRed(c) * 257);
            green[size_t(i)] = uint16_t(qGreen(c) * 257);
            blue[size_t(i)] = uint16_t(qBlue(c) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        break;
    }
    case TiffKind::Rgb:
    case TiffKind::Rgba:
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    }
    // One extra sample is declared, of the kind recipe.alpha gives, exactly when samplesOf added
    // alpha.
    if (recipe.kind == TiffKind::Rgba || ((recipe.kind == TiffKind::Grey || recipe.kind == TiffKind::Palette) && recipe.greyAlpha)) {
        const uint16_t kind = uint16_t(recipe.alpha);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (!recipe.software.isEmpty())
        TIFFSetField(tif, TIFFTAG_SOFTWARE, recipe.software.constData());

    const int planes = separate ? image.count : 1;
    const int samples = separate ? 1 : image.count;
    bool written = true;
    // Tiles are written whole, tile width by tile height, for every plane; packedRow fills the
    // overhang past the right and bottom edges with zeros. The loops stop at the first failed
    // write.
    if (!recipe.tile.isEmpty()) {
        const int tw = recipe.tile.width();
        const int th = recipe.tile.height();
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tw));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(th));
        for (int p = 0; p < planes && written; ++p) {
            for (int ty = 0; ty < image.height && written; ty += th) {
                for (int tx = 0; tx < image.width && written; tx += tw) {
                    QByteArray tile;
                    for (int y = ty; y < ty + th; ++y)
                        tile.append(packedRow(image, y, tx, tw, separate ? p : 0, samples));
                    written = TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(p)) >= 0;
                }
            }
        }
    } else {
        // Strips hold rowsPerStrip rows, except the last, which holds what remains, and
        // TIFFComputeStrip gives the strip number for a row and plane. rowsPerStrip must be above
        // 0, or the strip loop never advances.
        const int rows = recipe.rowsPerStrip;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
        for (int p = 0; p < planes && written; ++p) {
            for (int y0 = 0; y0 < image.height && written; y0 += rows) {
                QByteArray strip;
                for (int y = y0; y < std::min(y0 + rows, image.height); ++y)
                    strip.append(packedRow(image, y, 0, image.width, separate ? p : 0, samples));
                written = TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, uint32_t(y0), uint16_t(p)), strip.data(),
                                                tmsize_t(strip.size())) >= 0;
            }
        }
    }
    // The file is closed before it is read so libtiff has written it out; the temporary folder
    // goes only when the function returns, after the bytes are read.
    TIFFClose(tif);
    QFile file(path);
    if (!written || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

namespace {

// The recipe's channel `c` at a pixel, from nought to one: ramps across
// and down, then patterns of levels.
double channelValue(const SampleRecipe& recipe, int x, int y, int c)
{
    // Width and height are each less one, never below 1, so a one-pixel picture divides by 1; a
    // width of 5 gives x / 4, which is 0.5 at x = 2.
    const int w = std::max(recipe.size.width() - 1, 1);
    const int h = std::max(recipe.size.height() - 1, 1);
    switch (c) {
    // Grey pictures take a pattern of 64 levels in channel 0 instead of the ramp, so neighbouring
    // pixels differ.
    case 0: return recipe.photometric == PHOTOMETRIC_MINISBLACK || recipe.photometric == PHOTOMETRIC_MINISWHITE
                       ? double((x * 7 + y * 13) % 64) / 63
                       : double(x) / w;
    case 1: return double(y) / h;
    case 2: return double((x * 5 + y * 3) % 13) / 12;
    // Channels beyond the third reach at most 6 / 12 = 0.5.
    default: return double((x + y * 2) % 7) / 12;
    }
}

double alphaValue(int x, int y)
{
    // Eleven levels from 0 to 1, in steps of 0.1.
    return double((x * 3 + y * 5) % 11) / 10;
}

int paletteEntry(int x, int y, int bits)
{
    // Kept below 2^bits, so every index lies within the colour map written for that depth.
    return (x * 3 + y * 7 + x * y) % (1 << bits);
}

quint16 paletteLevel(int i, int channel)
{
    // Fixed multipliers and offsets, taken modulo 65536, give each entry its own 16-bit level in
    // each channel.
    switch (channel) {
    case 0: return quint16((qint64(i) * 7919 + 300) % 65536);
    case 1: return quint16((qint64(i) * 104729 + 12345) % 65536);
    default: return quint16((qint64(i) * 3119 + 40000) % 65536);
    }
}

quint16 halfOf(float f)
{
    quint32 bits = 0;
    std::memcpy(&bits, &f, 4);
    // The sign moves from bit 31 to bit 15, and the exponent is rebiased from 127 to 15: 1.0f,
    // with exponent field 127, becomes 0x3c00.
    const quint32 sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xff) - 127 + 15;
    quint32 mantissa = bits & 0x7fffffu;
    // Values too small for a normal half go to a signed zero, with no subnormals, and values too
    // large go to infinity.
    if (exponent <= 0)
        return quint16(sign);
    if (exponent >= 31)
        return quint16(sign | 0x7c00u);
    // Adding 0x1000, half of the 13 bits about to be dropped, rounds to nearest with ties away
    // from zero. A carry into bit 23 means the mantissa overflowed, so the exponent goes up by one
    // and the mantissa is zero.
    mantissa += 0x1000u; // round to nearest
    if (mantissa & 0x800000u)
        return quint16(sign | (quint32(exponent + 1) << 10));
    return quint16(sign | (quint32(exponent) << 10) | (mantissa >> 13));
}

// A 24-bit float: a sign, seven bits of exponent biased by 63, sixteen of
// mantissa.
quint32 float24Of(float f)
{
    // Zero becomes all zero bits. Otherwise the exponent is rebiased from 127 to 63: values too
    // small give a signed zero, values too large are held at exponent 127, and the mantissa keeps
    // its top 16 bits, truncated. 1.0f becomes 63 << 16 = 0x3f0000.
    if (f == 0)
        return 0;
    quint32 bits = 0;
    std::memcpy(&bits, &f, 4);
    const quint32 sign = (bits >> 31) << 23;
    const int exponent = int((bits >> 23) & 0xff) - 127 + 63;
    if (exponent <= 0)
        return sign;
    return sign | (quint32(std::min(exponent, 127)) << 16) | ((bits & 0x7fffffu) >> 7);
}

// The value a half-precision float's bits hold.
double halfValue(quint16 h)
{
    // Exponent 0 reads as a subnormal, the mantissa times 2^-24; exponent 31 reads as infinity
    // whatever the mantissa; others read as (1024 + mantissa) times 2^(exponent - 25), so 0x3c00
    // gives 1024 * 2^-10 = 1.
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    const double magnitude = exponent == 0 ? std::ldexp(double(mantissa), -24)
        : exponent == 31                    ? HUGE_VAL
                                            : std::ldexp(double(mantissa + 1024), exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

double float24Value(quint32 v)
{
    // The reverse of float24Of: exponent 0 is zero, and others give (0x10000 + mantissa) times
    // 2^(exponent - 79), so 0x3f0000 gives 2^16 * 2^-16 = 1.
    const int exponent = (v >> 16) & 0x7f;
    if (exponent == 0)
        return 0;
    const double magnitude = std::ldexp(double((v & 0xffff) | 0x10000), exponent - 63 - 16);
    return (v & 0x800000) ? -magnitude : magnitude;
}

// A sample: the bits the file holds, and what they hold.
struct Sample
{
    quint64 stored = 0;
    // defined is the value a correct reader gets back from stored, after the rounding the encoding
    // does.
    double defined = 0;
};

Sample floatSample(int bits, double value)
{
    // Sixteen and twenty-four bits use the converters above; 32 bits store the float, and any
    // other width stores the double itself.
    switch (bits) {
    case 16: {
        const quint16 h = halfOf(float(value));
        return {h, halfValue(h)};
    }
    case 24: {
        const quint32 v = float24Of(float(value));
        return {v, float24Value(v)};
    }
    case 32: {
        const float f = float(value);
        quint32 stored = 0;
        std::memcpy(&stored, &f, 4);
        return {stored, double(f)};
    }
    default: {
        quint64 stored = 0;
        std::memcpy(&stored, &value, 8);
        return {stored, value};
    }
    }
}

// One sample as the recipe stores a value from nought to one.
Sample storedSample(const SampleRecipe& recipe, double v)
{
    // Floats store the value mapped into the range from low to high. Integers store v, capped at
    // 1, rounded to the nearest of 2^bits - 1 steps: four bits and 0.5 give 8, defined as 8 / 15.
    if (recipe.format == SAMPLEFORMAT_IEEEFP)
        return floatSample(recipe.bits, recipe.low + v * (recipe.high - recipe.low));
    // At 64 bits the multiplier is the largest double below 2^64, so a v of 1 still converts into
    // quint64.
    if (recipe.bits >= 64) {
        const quint64 stored = quint64(std::min(v, 1.0) * 18446744073709549568.0);
        return {stored, double(stored) / 18446744073709551615.0};
    }
    const double most = double((quint64(1) << recipe.bits) - 1);
    const quint64 stored = quint64(std::llround(std::min(v, 1.0) * most));
    return {stored, double(stored) / most};
}

// An L*a*b* sample: L* from its level of nought to one (`c` 0), a* or b*
// as it is. Integers hold L* in their whole range; a* and b* signed in CIE
// L*a*b* and from half the range in ICC's, in 256ths at 16 bits.
Sample labSample(const SampleRecipe& recipe, int c, double v)
{
    if (recipe.format == SAMPLEFORMAT_IEEEFP)
        return floatSample(recipe.bits, c == 0 ? v * 100 : v);
    // L* uses the whole unsigned range for 0 to 100. a* and b* count whole units at eight bits and
    // 256ths at sixteen, with ICC's offset of 128 or 32768 and otherwise as two's complement
    // masked to the width. At eight bits, an a* of -30 stores 98 for ICC and 226 for CIE, and both
    // are defined as -30.
    const bool wide = recipe.bits == 16;
    if (c == 0) {
        const double most = wide ? 65535 : 255;
        const quint64 stored = quint64(std::llround(v * most));
        return {stored, double(stored) * 100 / most};
    }
    const double unit = wide ? 256 : 1;
    const qint64 units = std::llround(v * unit);
    const qint64 offset = recipe.photometric == PHOTOMETRIC_ICCLAB ? (wide ? 32768 : 128) : 0;
    return {quint64(units + offset) & (wide ? 0xffffu : 0xffu), double(units) / unit};
}

// The samples of a pixel, colour first, as the recipe stores them.
std::vector<Sample> pixelSamples(const SampleRecipe& recipe, int x, int y)
{
    std::vector<Sample> out;
    // Associated alpha premultiplies the colour samples by a; unassociated alpha leaves them as
    // they are.
    const double a = recipe.alpha ? alphaValue(x, y) : 1.0;
    const bool associated = recipe.alpha && recipe.alphaKind == EXTRASAMPLE_ASSOCALPHA;
    switch (recipe.photometric) {
    case PHOTOMETRIC_PALETTE: {
        const int entry = paletteEntry(x, y, recipe.bits);
        // A palette pixel's single sample is its index; definedPixel looks up its colour.
        out.push_back({quint64(entry), double(entry)});
        break;
    }
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: {
        // a* and b* range from -60 to 60 around the channel's middle, or are 0 in a neutral
        // recipe.
        const double ab = recipe.neutral ? 0 : 1;
        out.push_back(labSample(recipe, 0, channelValue(recipe, x, y, 0)));
        out.push_back(labSample(recipe, 1, (channelValue(recipe, x, y, 1) - 0.5) * 120 * ab));
        out.push_back(labSample(recipe, 2, (channelValue(recipe, x, y, 2) - 0.5) * 120 * ab));
        break;
    }
    default: {
        // RGB and YCbCr take three channels, SEPARATED takes four, and other photometrics take
        // one.
        const int channels = recipe.photometric == PHOTOMETRIC_RGB || recipe.photometric == PHOTOMETRIC_YCBCR ? 3
            : recipe.photometric == PHOTOMETRIC_SEPARATED                                                ? 4
                                                                                                         : 1;
        for (int c = 0; c < channels; ++c) {
            const double v = channelValue(recipe, x, y, c);
            out.push_back(storedSample(recipe, associated ? v * a : v));
        }
    }
    }
    // The first extra sample is alpha; any further ones, up to recipe.extras in all, cycle through
    // 0, 0.5 and 1.
    if (recipe.alpha) {
        out.push_back(storedSample(recipe, a));
        for (int e = 1; e < recipe.extras; ++e)
            out.push_back(storedSample(recipe, double((x + e) % 3) / 2));
    }
    return out;
}

// Appends `count` samples of a row, from sample `first` of each pixel,
// as libtiff takes them: whole bytes in the machine's order at 8, 16, 24,
// 32 and 64 bits, else a stream of bits from the highest, padded to a byte.
void appendRow(QByteArray& out, const SampleRecipe& recipe, int y, int x0, int columns, int first, int samples)
{
    const int bits = recipe.bits;
    std::vector<quint64> values;
    for (int x = x0; x < x0 + columns; ++x) {
        // Pixels outside the picture, in overhanging tiles, take a default vector of zero samples
        // just long enough to index.
        const std::vector<Sample> pixel = x < recipe.size.width() && y < recipe.size.height()
            ? pixelSamples(recipe, x, y)
            : std::vector<Sample>(size_t(first + samples));
        for (int s = first; s < first + samples; ++s)
            values.push_back(pixel[size_t(s)].stored);
    }
    if (bits % 8 == 0) {
        for (quint64 v : values)
            out.append(reinterpret_cast<const char*>(&v), bits / 8);
        return;
    }
    // Other widths pack the values one after another from each value's highest bit, with the row
    // padded to a whole byte: at four bits, 0xA then 0x3 make the byte 0xA3.
    QByteArray row((qsizetype(values.size()) * bits + 7) / 8, '\0');
    qint64 at = 0;
    for (quint64 v : values) {
        for (int b = bits - 1; b >= 0; --b, ++at)
            if ((v >> b) & 1)
                row[at / 8] = char(uchar(row[at / 8]) | (0x80 >> (at % 8)));
    }
    out.append(row);
}

} // namespace

QByteArray tiffOfSamples(const SampleRecipe& recipe)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("samples.tif"));
    // The letter after w sets the byte order, big or little, that libtiff writes.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), recipe.bigEndian ? "wb" : "wl");
    if (!tif)
        return QByteArray();
    const int colour = recipe.photometric == PHOTOMETRIC_RGB || recipe.photometric == PHOTOMETRIC_CIELAB
            || recipe.photometric == PHOTOMETRIC_ICCLAB || recipe.photometric == PHOTOMETRIC_YCBCR
        ? 3
        : recipe.photometric == PHOTOMETRIC_SEPARATED ? 4
                                                      : 1;
    // Extra samples count only when the recipe has alpha.
    const int count = colour + (recipe.alpha ? recipe.extras : 0);
    const bool separate = recipe.planes && count > 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(recipe.size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(recipe.size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(recipe.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(count));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(recipe.format));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(recipe.compression));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(recipe.photometric));
    if (recipe.orientation != 0)
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(recipe.orientation));
    // Subsampling of 1 by 1 keeps one chroma sample per pixel, the layout appendRow writes.
    if (recipe.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(1), uint16_t(1));
    // A white point is written only when whiteY is above 0; otherwise the tag is left out.
    if (recipe.whiteY > 0) {
        float white[2] = {float(recipe.whiteX), float(recipe.whiteY)};
        TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
    }
    // The range tags take low and high, the same bounds storedSample uses for float samples.
    if (recipe.range) {
        TIFFSetField(tif, TIFFTAG_SMINSAMPLEVALUE, recipe.low);
        TIFFSetField(tif, TIFFTAG_SMAXSAMPLEVALUE, recipe.high);
    }
    if (recipe.alpha) {
        // Only the first extra sample carries the recipe's alpha kind; the others are unspecified.
        std::vector<uint16_t> kinds(size_t(recipe.extras), EXTRASAMPLE_UNSPECIFIED);
        kinds.front() = uint16_t(recipe.alphaKind);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(kinds.size()), kinds.data());
    }
    if (recipe.photometric == PHOTOMETRIC_PALETTE) {
        // The colour map has 2^bits entries per channel, matching paletteEntry's range.
        const size_t entries = size_t(1) << recipe.bits;
        std::vector<uint16_t> maps[3];
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < entries; ++i)
                maps[c].push_back(paletteLevel(int(i), c));
        TIFFSetField(tif, TIFFTAG_COLORMAP, maps[0].data(), maps[1].data(), maps[2].data());
    }

    const int planes = separate ? count : 1;
    const int samples = separate ? 1 : count;
    bool written = true;
    // Writing follows tiffByLibtiff: whole tiles padded with zeros past the edges, or strips with
    // a shorter last one, stopping at the first failed write. rowsPerStrip must be above 0.
    if (!recipe.tile.isEmpty()) {
        const int tw = recipe.tile.width();
        const int th = recipe.tile.height();
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tw));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(th));
        for (int p = 0; p < planes && written; ++p) {
            for (int ty = 0; ty < recipe.size.height() && written; ty += th) {
                for (int tx = 0; tx < recipe.size.width() && written; tx += tw) {
                    QByteArray tile;
                    for (int y = ty; y < ty + th; ++y)
                        appendRow(tile, recipe, y, tx, tw, separate ? p : 0, samples);
                    written = TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(p)) >= 0;
                }
            }
        }
    } else {
        const int rows = recipe.rowsPerStrip;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
        for (int p = 0; p < planes && written; ++p) {
            for (int y0 = 0; y0 < recipe.size.height() && written; y0 += rows) {
                QByteArray strip;
                for (int y = y0; y < std::min(y0 + rows, recipe.size.height()); ++y)
                    appendRow(strip, recipe, y, 0, recipe.size.width(), separate ? p : 0, samples);
                written = TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, uint32_t(y0), uint16_t(p)), strip.data(),
                                                tmsize_t(strip.size())) >= 0;
            }
        }
    }
    TIFFClose(tif);
    QFile file(path);
    if (!written || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

DefinedPixel definedPixel(const SampleRecipe& recipe, int x, int y)
{
    const std::vector<Sample> samples = pixelSamples(recipe, x, y);
    // The colour samples are all but the trailing extras, and the first extra is alpha.
    const size_t colours = samples.size() - size_t(recipe.alpha ? recipe.extras : 0);
    DefinedPixel pixel;
    if (recipe.photometric == PHOTOMETRIC_PALETTE) {
        // Palette pixels are defined by their colour-map levels over 65535, three channels
        // whatever the stored sample.
        for (int c = 0; c < 3; ++c)
            pixel.colour.push_back(paletteLevel(int(samples.front().stored), c) / 65535.0);
    } else {
        for (size_t c = 0; c < colours; ++c)
            pixel.colour.push_back(samples[c].defined);
    }
    if (recipe.alpha)
        pixel.alpha = samples[colours].defined;
    return pixel;
}

QImage tiffAsLibraryReads(const QByteArray& tiff, bool oriented)
{
    PictureFixtures::startGraphicsLibrary();
    const KeptTiffHandlers keep;
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::ImageInfo* info = MagickLib::CloneImageInfo(nullptr);
    // The TIFF: prefix makes the library decode the blob as TIFF.
    qstrncpy(info->filename, "TIFF:", sizeof(info->filename));
    MagickLib::Image* decoded = MagickLib::BlobToImage(info, tiff.constData(), size_t(tiff.size()), &exception);
    MagickLib::DestroyImageInfo(info);
    // Warnings let decoding go on; only an error-level exception or a missing picture counts as
    // failure.
    bool failed = !decoded || exception.severity >= MagickLib::ErrorException;
    if (!failed && oriented) {
        // Turning returns a new picture; the decoded one is freed and replaced by it.
        MagickLib::Image* turned = MagickLib::AutoOrientImage(decoded, decoded->orientation, &exception);
        MagickLib::DestroyImageList(decoded);
        decoded = turned;
        failed = !decoded;
    }
    MagickLib::DestroyExceptionInfo(&exception);
    if (failed) {
        if (decoded)
            MagickLib::DestroyImageList(decoded);
        return QImage();
    }
    // Pixels are converted to RGB and copied out one row at a time as 16-bit samples, four per
    // pixel, straight into the RGBA64 scan line.
    MagickLib::TransformColorspace(decoded, MagickLib::RGBColorspace);
    const bool matte = decoded->matte != 0;
    QImage image(int(decoded->columns), int(decoded->rows), QImage::Format_RGBA64);
    MagickLib::ExceptionInfo dispatch;
    MagickLib::GetExceptionInfo(&dispatch);
    bool ok = true;
    for (int y = 0; y < image.height() && ok; ++y)
        ok = MagickLib::DispatchImage(decoded, 0, y, decoded->columns, 1, matte ? "RGBA" : "RGBP",
                                      MagickLib::ShortPixel, image.scanLine(y), &dispatch) != 0;
    MagickLib::DestroyExceptionInfo(&dispatch);
    MagickLib::DestroyImageList(decoded);
    if (!ok)
        return QImage();
    // Without matte, the fourth sample of each pixel is set to 0xffff, so the picture reads as
    // opaque.
    for (int y = 0; y < image.height() && !matte; ++y) {
        auto* line = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[4 * x + 3] = 0xffff;
    }
    return image;
}

QImage rgbaReading(const QByteArray& tiff)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.tif"));
    QFile file(path);
    // libtiff opens files by path, so the bytes are written to a temporary file first.
    if (!file.open(QIODevice::WriteOnly) || file.write(tiff) != tiff.size())
        return QImage();
    file.close();
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return QImage();
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(size_t(width) * height);
    // TIFFReadRGBAImageOriented gives the picture top row first with 8-bit channels, and its last
    // argument makes it stop at the first error. A zero width or height fails without reading.
    const bool read = width > 0 && height > 0
        && TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    if (!read)
        return QImage();
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t v = raster[size_t(y) * width + size_t(x)];
            // Each 32-bit raster value is split into its four channels with libtiff's TIFFGet
            // macros.
            line[x] = qRgba(int(TIFFGetR(v)), int(TIFFGetG(v)), int(TIFFGetB(v)), int(TIFFGetA(v)));
        }
    }
    return image;
}

void leaveGraphicsLibraryTiffHandlers()
{
    PictureFixtures::startGraphicsLibrary();
    // A 4 by 4 red picture is written as TIFF into memory and dropped; only the library's work of
    // writing it matters here.
    Magick::Image image(Magick::Geometry(4, 4), Magick::Color("red"));
    image.magick("TIFF");
    Magick::Blob blob;
    image.write(&blob);
}

QByteArray withStripInJbig(const QByteArray& tiff)
{
    constexpr int stripOffsetsTag = 273, stripByteCountsTag = 279, compressionTag = 259, imageLengthTag = 257;
    const std::vector<quint64> offsets = tiffValues(tiff, stripOffsetsTag);
    const std::vector<quint64> counts = tiffValues(tiff, stripByteCountsTag);
    const std::vector<quint64> rows = tiffValues(tiff, imageLengthTag);
    // Only files with one strip, a nonzero height, a strip length that divides evenly by the rows
    // and a strip lying within the file are taken; any other file gives an empty array.
    if (offsets.size() != 1 || counts.size() != 1 || rows.size() != 1 || rows.front() == 0
        || counts.front() % rows.front() != 0 || offsets.front() + counts.front() > quint64(tiff.size()))
        return QByteArray();
    const QByteArray strip = tiff.mid(qsizetype(offsets.front()), qsizetype(counts.front()));
    // Forty bytes over ten rows give four bytes a row. They are written as a bilevel picture 32
    // pixels wide and ten tall, whose bits are the strip's bytes unchanged.
    const quint64 rowBytes = counts.front() / rows.front();

    // libtiff codes a strip as a bitmap of the picture's own width; a
    // bitmap of a row's bits is written as a bilevel picture that wide.
    const KeptTiffHandlers handlers;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bits.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return QByteArray();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(rowBytes * 8));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rows.front()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JBIG));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows.front()));
    // A copy is handed over, as TIFFWriteEncodedStrip takes a writable buffer.
    QByteArray bits = strip;
    const bool written = TIFFWriteEncodedStrip(tif, 0, bits.data(), tmsize_t(bits.size())) >= 0;
    TIFFClose(tif);
    QFile file(path);
    if (!written || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bilevel = file.readAll();
    // The JBIG-coded strip is found in the bilevel file through that file's own strip fields.
    const std::vector<quint64> codedAt = tiffValues(bilevel, stripOffsetsTag);
    const std::vector<quint64> coded = tiffValues(bilevel, stripByteCountsTag);
    if (codedAt.size() != 1 || coded.size() != 1)
        return QByteArray();

    QByteArray out = tiff;
    // The coded strip is appended to the end of the original file, and the strip offset and count
    // are rewritten as single four-byte values, which fit inside their entries. Only then is the
    // compression value set to JBIG.
    const double at = double(out.size());
    out.append(bilevel.mid(qsizetype(codedAt.front()), qsizetype(coded.front())));
    out = withTiffValues(out, stripOffsetsTag, 4, {at});
    out = withTiffValues(out, stripByteCountsTag, 4, {double(coded.front())});
    return withTiffValue(out, compressionTag, COMPRESSION_JBIG);
}

namespace {

// The bytes of an entry's values in the file's byte order, and their
// count.
QByteArray entryValues(const TiffEntry& entry, bool bigEndian, quint64* count)
{
    const int size = sizeOfType(entry.type);
    // The count written is entry.count when it is 0 or more, else the number of values, so a test
    // can state a count that disagrees with the values.
    QByteArray raw;
    for (quint64 v : entry.values) {
        // An unknown type, of size 0, gives no bytes: one pass of the loop runs and then stops.
        for (int k = 0; k < std::max(size, 1); ++k)
            raw.append(char((v >> (8 * (bigEndian ? size - 1 - k : k))) & 0xff));
        if (size == 0)
            break;
    }
    *count = entry.count >= 0 ? quint64(entry.count) : quint64(entry.values.size());
    return size == 0 ? QByteArray() : raw;
}

// A directory of the entries at `start` in a file whose values may be
// placed from `valuesAt` on: the directory's bytes and those of the values.
std::pair<QByteArray, QByteArray> directoryOf(const std::vector<TiffEntry>& entries, bool bigEndian, bool big,
                                              quint64 start)
{
    const auto put = [bigEndian](QByteArray& out, quint64 v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out.append(char((v >> (8 * (bigEndian ? bytes - 1 - k : k))) & 0xff));
    };
    const int countBytes = big ? 8 : 2;
    const int fieldBytes = big ? 8 : 4;
    const quint64 entryBytes = big ? 20 : 12;
    // Out-of-line values start right after the directory, which is its count, the entries and the
    // next-directory field.
    quint64 valuesAt = start + quint64(countBytes) + entries.size() * entryBytes + quint64(fieldBytes);
    QByteArray directory;
    QByteArray values;
    put(directory, entries.size(), countBytes);
    for (const TiffEntry& e : entries) {
        quint64 count = 0;
        const QByteArray raw = entryValues(e, bigEndian, &count);
        put(directory, quint64(e.tag), 2);
        put(directory, quint64(e.type), 2);
        put(directory, count, fieldBytes);
        // Values that fit are left-justified in the field and zero-padded; longer ones go to the
        // values area, each at an even offset.
        if (raw.size() <= fieldBytes) {
            directory.append(raw);
            directory.append(QByteArray(fieldBytes - raw.size(), '\0'));
        } else {
            if ((valuesAt + quint64(values.size())) % 2)
                values.append('\0');
            put(directory, valuesAt + quint64(values.size()), fieldBytes);
            values.append(raw);
        }
    }
    // No next directory.
    put(directory, 0, fieldBytes);
    return {directory, values};
}

} // namespace

QByteArray tiffOfEntries(const std::vector<TiffEntry>& entries, const QByteArray& data)
{
    // A classic little-endian file: the header, the data, a zero byte when needed to make the
    // directory's offset even, then the directory and its values.
    QByteArray tiff("II*\0\0\0\0\0", 8);
    tiff.append(data);
    if (tiff.size() % 2)
        tiff.append('\0');
    write(tiff, 4, 4, quint64(tiff.size()));
    const auto [directory, values] = directoryOf(entries, false, false, quint64(tiff.size()));
    return tiff + directory + values;
}

QByteArray withTiffEntry(QByteArray tiff, const TiffEntry& entry, int position)
{
    const Reader r = readerOf(tiff);
    const TiffDirectory d = tiffDirectory(tiff);
    const int countBytes = r.big ? 8 : 2;
    const qsizetype entryBytes = r.big ? 20 : 12;
    const quint64 entries = r.at(d.start, countBytes);
    // The entries as they are, their values where they were.
    std::vector<QByteArray> raw;
    std::vector<int> tags;
    for (quint64 i = 0; i < entries; ++i) {
        const qsizetype at = d.start + countBytes + qsizetype(i) * entryBytes;
        raw.push_back(tiff.mid(at, entryBytes));
        tags.push_back(int(r.at(at, 2)));
    }
    // A position of 0 or more places the entry there, clamped to the end. A negative one places it
    // before the first entry with a larger tag, so an ascending directory stays ascending.
    size_t place = raw.size();
    if (position >= 0) {
        place = std::min(size_t(position), raw.size());
    } else {
        place = 0;
        while (place < tags.size() && tags[place] <= entry.tag)
            ++place;
    }
    if (tiff.size() % 2)
        tiff.append('\0');
    const quint64 start = quint64(tiff.size());
    // The new entry on its own, then put among the others.
    // (Its values go after the whole directory, one entry longer.)
    const auto [single, values] = directoryOf({entry}, r.bigEndian, r.big, start + entries * quint64(entryBytes));
    // The new directory at start holds entries + 1 entries, so its values begin after the count,
    // those entries and the next field. directoryOf, given start + entries × entry size, adds one
    // entry's worth itself and lands on that same place.
    raw.insert(raw.begin() + qsizetype(place), single.mid(countBytes, entryBytes));
    QByteArray directory;
    for (int k = 0; k < countBytes; ++k)
        directory.append(char(((entries + 1) >> (8 * (r.bigEndian ? countBytes - 1 - k : k))) & 0xff));
    for (const QByteArray& e : raw)
        directory.append(e);
    directory.append(QByteArray(r.big ? 8 : 4, '\0'));
    // The header is pointed at the new directory at the end of the file. The old directory stays
    // as unreferenced bytes, and the new one links to no next directory.
    write(tiff, r.big ? 8 : 4, r.big ? 8 : 4, start);
    return tiff + directory + values;
}

QByteArray slowToDecode(int rows)
{
    // Every strip, one row of a one-pixel-wide picture, points at the same stream, so the file
    // holds it once while a reader decodes it once per row.
    const QByteArray stream = NoOpStreams::packBitsAfterNoOps(1000000);
    const std::vector<TiffPiece> pieces(size_t(rows), TiffPiece{0, quint32(stream.size())});
    return greyTiffOfPieces(QSize(1, rows), QSize(), 1, COMPRESSION_PACKBITS, stream, pieces);
}

} // namespace TiffFixtures
