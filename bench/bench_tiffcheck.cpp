#include "BenchHarness.h"
#include "NoOpStreams.h"

#include "picturefiles/PictureFile.h"
#include "picturefiles/TiffCheck.h"
#include "platform/FrameworkException.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// libjpeg and libtiff come with the engine, which reads with them; here
// they write the streams of the tiles libtiff would take longest over.
#include <jpeglib.h>
#include <tiffio.h>

// The look over a TIFF before it is decoded, which no other picture can be
// opened beside: on a plain file of strips, and on files whose strips or
// tiles share their bytes, the size of each picture claimed. Its time must
// grow with the file's bytes, never with the strips times the bytes. And
// the program's opening of the files whose decoding libtiff would drag out
// far beyond their bytes and their frame, which the check refuses.
namespace {

using namespace NoOpStreams;

const std::vector<QSize> sizes = {{1000, 1000}, {2048, 2048}, {4096, 4096}};

void put(QByteArray& out, quint64 v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out.append(char((v >> (8 * k)) & 0xff));
}

struct Piece
{
    quint32 start;
    quint32 count;
};

struct Field
{
    quint16 tag;
    std::vector<quint32> values;
};

// A little-endian TIFF of grey levels: `data` after the header, its
// pieces as strips of `rows` rows, or as tiles of `tile` when not empty,
// the `extra` fields, and `unknownTags` entries no reader knows.
QByteArray greyTiff(QSize size, int rows, QSize tile, int compression, const QByteArray& data,
                    const std::vector<Piece>& pieces, int unknownTags = 0, const std::vector<Field>& extra = {})
{
    QByteArray tiff("II*\0\0\0\0\0", 8);
    tiff.append(data);
    if (tiff.size() % 2)
        tiff.append('\0');
    const quint32 directory = quint32(tiff.size());
    for (int k = 0; k < 4; ++k)
        tiff[4 + k] = char((directory >> (8 * k)) & 0xff);
    std::vector<quint32> offsets;
    std::vector<quint32> counts;
    for (const Piece& p : pieces) {
        offsets.push_back(8 + p.start);
        counts.push_back(p.count);
    }
    std::vector<Field> fields = {{256, {quint32(size.width())}}, {257, {quint32(size.height())}}, {258, {8}},
                                 {259, {quint32(compression)}},  {262, {1}},                      {277, {1}}};
    if (tile.isEmpty()) {
        fields.push_back({273, offsets});
        fields.push_back({278, {quint32(rows)}});
        fields.push_back({279, counts});
    } else {
        fields.push_back({322, {quint32(tile.width())}});
        fields.push_back({323, {quint32(tile.height())}});
        fields.push_back({324, offsets});
        fields.push_back({325, counts});
    }
    fields.insert(fields.end(), extra.begin(), extra.end());
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    for (int i = 0; i < unknownTags; ++i)
        fields.push_back({quint16(60000 + i), {quint32(i)}});
    quint32 outside = directory + 2 + quint32(fields.size()) * 12 + 4;
    QByteArray values;
    put(tiff, fields.size(), 2);
    for (const Field& f : fields) {
        put(tiff, f.tag, 2);
        put(tiff, 4, 2);
        put(tiff, f.values.size(), 4);
        if (f.values.size() == 1) {
            put(tiff, f.values.front(), 4);
        } else {
            put(tiff, outside + quint32(values.size()), 4);
            for (quint32 v : f.values)
                put(values, v, 4);
        }
    }
    put(tiff, 0, 4);
    return tiff + values;
}

// The check on the file, which must come out as `whole`.
std::function<void()> checks(const QByteArray& tiff, bool whole)
{
    if (TiffCheck::inspect(tiff).whole != whole)
        std::fprintf(stderr, "the TIFF check came out otherwise than the case expects\n");
    return [tiff] { TiffCheck::inspect(tiff); };
}

MIROVANE_BENCH("tiffcheck/uncompressed strips of 8 rows", sizes, [](QSize s) {
    const int rows = 8;
    const QByteArray data(qsizetype(s.width()) * s.height(), '\x40');
    std::vector<Piece> pieces;
    for (int top = 0; top < s.height(); top += rows)
        pieces.push_back({quint32(top * s.width()), quint32(std::min(rows, s.height() - top) * s.width())});
    return checks(greyTiff(s, rows, {}, 1, data, pieces), true);
});

// As many 16 x 16 JPEG tiles as the picture needs, all on one run of fill
// bytes of a byte a pixel over 16 before its frame header, which libtiff
// would go through again for each tile: refused after the walk.
MIROVANE_BENCH("tiffcheck/JPEG tiles on one run of fill bytes", sizes, [](QSize s) {
    const QByteArray frame("\xff\xc0\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);
    const QByteArray data = QByteArray("\xff\xd8", 2) + QByteArray(qsizetype(s.width()) * s.height() / 16, '\xff') + frame;
    const int tiles = ((s.width() + 15) / 16) * ((s.height() + 15) / 16);
    const std::vector<Piece> pieces(size_t(tiles), Piece{0, quint32(data.size())});
    return checks(greyTiff(s, 0, QSize(16, 16), 7, data, pieces), false);
});

// Each tile opens further into a row of start markers before the same
// run: every walk would go through the rest of them.
MIROVANE_BENCH("tiffcheck/JPEG tiles opening further into one run", sizes, [](QSize s) {
    const QByteArray frame("\xff\xc0\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);
    const int tiles = ((s.width() + 15) / 16) * ((s.height() + 15) / 16);
    const QByteArray data = QByteArray("\xff\xd8", 2).repeated(tiles)
                            + QByteArray(qsizetype(s.width()) * s.height() / 16, '\xff') + frame;
    std::vector<Piece> pieces;
    for (int i = 0; i < tiles; ++i)
        pieces.push_back({quint32(2 * i), quint32(data.size() - 2 * i)});
    return checks(greyTiff(s, 0, QSize(16, 16), 7, data, pieces), false);
});

// Deflate strips of 64 rows, every one on the same stream of zeros, of a
// picture eight times as high.
MIROVANE_BENCH("tiffcheck/Deflate strips on one stream", sizes, [](QSize s) {
    const QByteArray zeros = qCompress(QByteArray(qsizetype(s.width()) * 64, '\0'), 9).mid(4);
    const std::vector<Piece> pieces(size_t(s.height() * 8 / 64), Piece{0, quint32(zeros.size())});
    return checks(greyTiff(QSize(s.width(), s.height() / 8 * 64), 64, {}, 8, zeros, pieces), false);
});

// A first directory as long as libtiff reads, all but a few of its
// entries unknown; the size only names the case.
MIROVANE_BENCH("tiffcheck/4086 unknown tags", {QSize(1000, 1000)}, [](QSize) {
    const QByteArray data(64 * 64, '\x40');
    return checks(greyTiff(QSize(64, 64), 64, {}, 1, data, {Piece{0, 64 * 64}}, 4096 - 10), true);
});

// The same file opened whole, beside the check: libtiff reads the
// directory in the toolkit's reader, and takes each unknown tag into its
// table of tags one by one, sorting it again every time.
MIROVANE_BENCH("tiffcheck/4086 unknown tags, opened", {QSize(1000, 1000)}, [](QSize) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unknown-tags.tif"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(greyTiff(QSize(64, 64), 64, {}, 1, QByteArray(64 * 64, '\x40'), {Piece{0, 64 * 64}}, 4096 - 10));
    file.close();
    return [path] {
        try {
            PictureFile::open(path);
        } catch (const FrameworkException&) {
            std::fprintf(stderr, "the file with unknown tags did not open\n");
        }
    };
});

// One-row strips of a picture one pixel wide, all on one stream.
QByteArray stripsOnOneStream(int strips, int compression, const QByteArray& stream)
{
    const std::vector<Piece> pieces(size_t(strips), Piece{0, quint32(stream.size())});
    return greyTiff(QSize(1, strips), 1, {}, compression, stream, pieces);
}

// A blank grey JPEG tile, in arithmetic codes (unless `huffman`), and
// progressive in `scans` scans when not 0: the first scan of the DC levels,
// then each AC coefficient alone, sent at its coarsest and refined.
QByteArray blankJpegTile(QSize tile, int scans, bool huffman = false)
{
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(tile.width());
    c.image_height = JDIMENSION(tile.height());
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    std::vector<jpeg_scan_info> script;
    if (scans > 0) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        script.push_back(scan);
        for (int k = 1; k <= 63 && int(script.size()) < scans; ++k) {
            for (int al = 10; al >= 0 && int(script.size()) < scans; --al) {
                scan.Ss = k;
                scan.Se = k;
                scan.Ah = al == 10 ? 0 : al + 1;
                scan.Al = al;
                script.push_back(scan);
            }
        }
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    }
    c.arith_code = huffman ? FALSE : TRUE;
    jpeg_start_compress(&c, TRUE);
    const std::vector<JSAMPLE> row(size_t(tile.width()), 0x80);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row.data())};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// The stream of a blank grey tile as libtiff writes it in LZMA with a
// horizontal predictor.
QByteArray blankLzmaTile(QSize tile)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("tile.tif")));
    TIFF* tif = TIFFOpen(path.constData(), "w");
    if (!tif)
        return QByteArray();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(tile.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(tile.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZMA);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tile.width()));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(tile.height()));
    std::vector<uint8_t> pixels(size_t(tile.width()) * size_t(tile.height()), 0x80);
    TIFFWriteTile(tif, pixels.data(), 0, 0, 0, 0);
    TIFFClose(tif);
    tif = TIFFOpen(path.constData(), "r");
    if (!tif)
        return QByteArray();
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    const bool found = TIFFGetField(tif, TIFFTAG_TILEOFFSETS, &offsets) && TIFFGetField(tif, TIFFTAG_TILEBYTECOUNTS, &counts);
    const qsizetype at = found ? qsizetype(offsets[0]) : 0;
    const qsizetype count = found ? qsizetype(counts[0]) : 0;
    TIFFClose(tif);
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().mid(at, count) : QByteArray();
}

// A picture of one row, `width` wide, in tiles of 16 x 65488 (as high as
// a JPEG frame goes, in steps of 16) all on one stream. The stream is
// made as long as the least data of the frame asks, a byte a tile, with a
// comment after a JPEG's start or zeros after the end of anything else.
const QSize tallTile(16, 65488);

QByteArray tallTilesOnOneStream(int width, int compression, QByteArray stream, const std::vector<Field>& extra = {})
{
    const int tiles = (width + tallTile.width() - 1) / tallTile.width();
    const int more = std::max(0, tiles - int(stream.size()));
    if (more > 0 && compression == 7) {
        QByteArray comment("\xff\xfe", 2);
        comment.append(char((more + 2) >> 8));
        comment.append(char((more + 2) & 0xff));
        stream.insert(2, comment + QByteArray(more, ' '));
    } else if (more > 0) {
        stream.append(QByteArray(more, '\0'));
    }
    const std::vector<Piece> pieces(size_t(tiles), Piece{0, quint32(stream.size())});
    return greyTiff(QSize(width, 1), 0, tallTile, compression, stream, pieces, 0, extra);
}

// One-row strips of a picture eight times as many as the size's rows (at
// most 32767), all on one stream of a byte for 32 of the size's pixels
// that makes one pixel: the file grows with the pixels, the bytes libtiff
// would feed its decoder with their square.
QByteArray oneRowStripsFor(QSize s, int compression, QByteArray (*stream)(int))
{
    return stripsOnOneStream(std::min(32767, s.height() * 8), compression,
                             stream(int(qsizetype(s.width()) * s.height() / 32)));
}

MIROVANE_BENCH("tiffcheck/one-row strips on one stream, PackBits", sizes, [](QSize s) {
    return checks(oneRowStripsFor(s, 32773, packBitsAfterNoOps), false);
});

MIROVANE_BENCH("tiffcheck/one-row strips on one stream, JPEG", sizes, [](QSize s) {
    return checks(oneRowStripsFor(s, 7, jpegAfterTables), false);
});

// Tiles of 16 x 65488 across a picture of one row eight times the size's
// width (at most 32767), all on one arithmetic-coded JPEG stream.
MIROVANE_BENCH("tiffcheck/tiles of 16 x 65488 on one stream", sizes, [](QSize s) {
    static const QByteArray stream = blankJpegTile(tallTile, 0);
    return checks(tallTilesOnOneStream(std::min(32767, s.width() * 8), 7, stream), false);
});

// The program opening a file, which it should refuse or open whole as
// `refused` says; a run that does otherwise says so.
std::function<void()> opening(const QByteArray& tiff, const char* name, bool refused)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".tif"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(tiff);
    file.close();
    return [path, refused] {
        try {
            PictureFile::open(path);
            if (refused)
                std::fprintf(stderr, "a file libtiff would take far too long over opened\n");
        } catch (const FrameworkException& e) {
            if (!refused)
                std::fprintf(stderr, "a file under the floor was refused: %s\n", qPrintable(e.message()));
        }
    };
}

// The program opening the largest of these files: libtiff would take
// seconds to a minute on each, the check refuses them first.
std::function<void()> opens(const QByteArray& tiff, const char* name)
{
    return opening(tiff, name, true);
}

const std::vector<QSize> one = {QSize(1000, 1000)};

MIROVANE_BENCH("tiffcheck/32767 strips on 0.7 MB PackBits, opened", one, [](QSize) {
    return opens(stripsOnOneStream(32767, 32773, packBitsAfterNoOps(700000)), "packbits");
});

MIROVANE_BENCH("tiffcheck/32767 strips on 0.7 MB LZW, opened", one, [](QSize) {
    return opens(stripsOnOneStream(32767, 5, lzwAfterClearCodes(700000)), "lzw");
});

MIROVANE_BENCH("tiffcheck/32767 strips on 0.7 MB Deflate, opened", one, [](QSize) {
    return opens(stripsOnOneStream(32767, 8, deflateAfterEmptyBlocks(700000)), "deflate");
});

MIROVANE_BENCH("tiffcheck/32767 strips on 0.7 MB JPEG, opened", one, [](QSize) {
    return opens(stripsOnOneStream(32767, 7, jpegAfterTables(700000)), "jpeg");
});

MIROVANE_BENCH("tiffcheck/2048 tall tiles, arithmetic JPEG, opened", one, [](QSize) {
    return opens(tallTilesOnOneStream(32767, 7, blankJpegTile(tallTile, 0)), "arithmetic");
});

MIROVANE_BENCH("tiffcheck/2048 tall tiles, LZMA, predictor, opened", one, [](QSize) {
    return opens(tallTilesOnOneStream(32767, 34925, blankLzmaTile(tallTile), {{317, {2}}}), "lzma");
});

MIROVANE_BENCH("tiffcheck/2048 tall tiles, 99 scans, opened", one, [](QSize) {
    return opens(tallTilesOnOneStream(32767, 7, blankJpegTile(tallTile, 99)), "progressive");
});

// Just under the floor of what any picture may make, at each coding's
// cost: tall tiles on one stream across a picture one row high, as many as
// the floor lets through, which the program opens. Each should take well
// under a second.
std::function<void()> opensWhole(const QByteArray& tiff, const char* name)
{
    return opening(tiff, name, false);
}

// 1 MB a tile: 120 tiles at twice the cost of a byte, 15 at sixteen times.
MIROVANE_BENCH("tiffcheck/120 tall tiles, LZMA, predictor, under the floor, opened", one, [](QSize) {
    return opensWhole(tallTilesOnOneStream(120 * 16, 34925, blankLzmaTile(tallTile), {{317, {2}}}), "lzma-floor");
});

MIROVANE_BENCH("tiffcheck/15 tall tiles, arithmetic JPEG, under the floor, opened", one, [](QSize) {
    return opensWhole(tallTilesOnOneStream(15 * 16, 7, blankJpegTile(tallTile, 0)), "arithmetic-floor");
});

MIROVANE_BENCH("tiffcheck/15 tall tiles, 99 scans, under the floor, opened", one, [](QSize) {
    return opensWhole(tallTilesOnOneStream(15 * 16, 7, blankJpegTile(tallTile, 99)), "progressive-floor");
});

// The fault files the check once let through, as the program opens them:
// each should be refused at once, where libtiff would take seconds to
// minutes and a gigabyte.

// One-row strips on one stream of a megabyte of no-op runs, whose
// StripByteCounts take two bytes of it each and whose TileByteCounts after
// them, which libtiff takes, the whole of it.
MIROVANE_BENCH("tiffcheck/32767 strips on 1 MB PackBits by TileByteCounts, opened", one, [](QSize) {
    const QByteArray stream = packBitsAfterNoOps(1000000);
    const std::vector<Piece> pieces(32767, Piece{0, 2});
    const std::vector<quint32> lengths(32767, quint32(stream.size()));
    return opens(greyTiff(QSize(1, 32767), 1, {}, 32773, stream, pieces, 0, {{325, lengths}}), "packbits-tile-counts");
});

// The JPEG stream with its frame header claiming `columns` x `lines`.
QByteArray withFrameClaiming(QByteArray jpeg, int columns, int lines)
{
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        const uchar m = uchar(jpeg[i + 1]);
        if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            jpeg[i + 5] = char(lines >> 8);
            jpeg[i + 6] = char(lines & 0xff);
            jpeg[i + 7] = char(columns >> 8);
            jpeg[i + 8] = char(columns & 0xff);
            break;
        }
        i += 2 + ((uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]));
    }
    return jpeg;
}

// A strip of 8 rows whose arithmetic-coded progressive frame (SOF10)
// claims 65488: libjpeg holds every coefficient of it.
MIROVANE_BENCH("tiffcheck/arithmetic progressive strip claiming 8192 x 65488, opened", one, [](QSize) {
    const QByteArray stream = withFrameClaiming(blankJpegTile(QSize(8192, 8), 2), 8192, 65488);
    return opens(greyTiff(QSize(8192, 8), 8, {}, 7, stream, {Piece{0, quint32(stream.size())}}), "sof10");
});

// A stuffed zero after the start marker, whose two bytes after it, read as
// a segment's length, went past a progressive frame claiming 8192 x 65488
// to a small sequential one; libjpeg skips the zero and finds the large.
MIROVANE_BENCH("tiffcheck/stuffed zero ahead of a progressive frame claiming 8192 x 65488, opened", one, [](QSize) {
    const QByteArray frame = withFrameClaiming(blankJpegTile(QSize(64, 16), 2, true), 8192, 65488).mid(2);
    const int length = int(frame.size()) + 2;
    QByteArray stream("\xff\xd8\xff\x00", 4);
    stream.append(char(length >> 8));
    stream.append(char(length & 0xff));
    stream.append(frame);
    stream.append(QByteArray("\xff\xc0\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13));
    return opens(greyTiff(QSize(8192, 16), 16, {}, 7, stream, {Piece{0, quint32(stream.size())}}), "stuffed-zero");
});

// Thin pictures that writers lay in tiles of 1024 x 1024, blank, each
// tile a stream of its own, written by libtiff; the program opens them.
QByteArray thinInTiles(QSize size, int samples, int bits, int format, int compression, int predictor)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("thin.tif")));
    TIFF* tif = TIFFOpen(path.constData(), "w");
    if (!tif)
        return QByteArray();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(format));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    if (samples == 4) {
        const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &alpha);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    if (predictor != PREDICTOR_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(predictor));
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(1024));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(1024));
    std::vector<uint8_t> pixels(size_t(TIFFTileSize(tif)), 0);
    for (int y = 0; y < size.height(); y += 1024)
        for (int x = 0; x < size.width(); x += 1024)
            TIFFWriteTile(tif, pixels.data(), uint32_t(x), uint32_t(y), 0, 0);
    TIFFClose(tif);
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

MIROVANE_BENCH("tiffcheck/20000 x 100 RGB of floats, Deflate tiles of 1024, predicted, opened", one, [](QSize) {
    return opensWhole(thinInTiles(QSize(20000, 100), 3, 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_ADOBE_DEFLATE,
                                  PREDICTOR_FLOATINGPOINT),
                      "thin-deflate");
});

MIROVANE_BENCH("tiffcheck/20000 x 100 RGB of floats, LZMA tiles of 1024, predicted, opened", one, [](QSize) {
    return opensWhole(
        thinInTiles(QSize(20000, 100), 3, 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_LZMA, PREDICTOR_FLOATINGPOINT),
        "thin-lzma");
});

MIROVANE_BENCH("tiffcheck/32767 x 1 RGBA of 16 bits, LZMA tiles of 1024, opened", one, [](QSize) {
    return opensWhole(thinInTiles(QSize(32767, 1), 4, 16, SAMPLEFORMAT_UINT, COMPRESSION_LZMA, PREDICTOR_HORIZONTAL),
                      "thin-rgba");
});

} // namespace
