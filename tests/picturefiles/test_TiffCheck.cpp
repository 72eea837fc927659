#include "CapturedStandardError.h"
#include "LowMemoryOpening.h"
#include "NoOpStreams.h"
#include "PictureFixtures.h"
#include "TestFiles.h"
#include "TiffFixtures.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/TiffCheck.h"
#include "picturefiles/TiffTags.h"
#include "platform/FrameworkException.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <functional>
#include <tiffio.h>

using TestFiles::writeBytes;
using TiffFixtures::TiffCoding;
using TiffFixtures::TiffEntry;
using TiffFixtures::TiffKind;
using TiffFixtures::TiffPiece;
using TiffFixtures::TiffRecipe;

namespace {

using namespace NoOpStreams;

constexpr int imageWidthTag = 256;
constexpr int imageLengthTag = 257;
constexpr int bitsPerSampleTag = 258;
constexpr int fillOrderTag = 266;
constexpr int samplesPerPixelTag = 277;
constexpr int rowsPerStripTag = 278;
constexpr int stripOffsetsTag = 273;
constexpr int stripByteCountsTag = 279;
constexpr int colorMapTag = 320;
constexpr int tileWidthTag = 322;
constexpr int tileLengthTag = 323;
constexpr int tileOffsetsTag = 324;
constexpr int tileByteCountsTag = 325;

constexpr int uncompressed = 1;
constexpr int lzwCoding = 5;
constexpr int jpegCoding = 7;
constexpr int deflateCoding = 8;
constexpr int packBitsCoding = 32773;
constexpr int jbigCoding = 34661;
constexpr int lzmaCoding = 34925;
constexpr int zstdCoding = 50000;

const QString damagedText = QStringLiteral("it may be damaged or cut short");

// `count` pieces that all hold the same bytes, the whole of `data`.
std::vector<TiffPiece> allOn(const QByteArray& data, int count)
{
    return std::vector<TiffPiece>(size_t(count), TiffPiece{0, quint32(data.size())});
}

// A picture of 256 colours, every one of them used, in Qt's palette format.
QImage paletteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.append(PictureFixtures::paletteColour(i));
    image.setColorTable(colours);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x * 5 + y * 11 + (x * y) % 7) & 255));
    return image;
}

// The start of a Huffman-coded JPEG frame header, where the walk ends.
const QByteArray frameHeader("\xff\xc0\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);

// A picture of blank samples, written with libtiff's own calls: one
// strip of the whole frame, or one tile of it. Any samples, depth, kind
// and coding; the extra samples alpha first.
struct Blank
{
    QSize size{16, 16};
    bool tiled = false;
    int samples = 1;
    int bits = 8;
    int format = SAMPLEFORMAT_UINT;
    int photometric = PHOTOMETRIC_MINISBLACK;
    int extras = 0;
    int compression = COMPRESSION_NONE;
    int predictor = PREDICTOR_NONE;
    int planar = PLANARCONFIG_CONTIG;
    // Tiles of this size across the whole picture, each a stream of its
    // own, in place of one strip or tile of the picture's size.
    QSize tile;
};

QByteArray blankByLibtiff(const Blank& b)
{
    const TiffFixtures::KeptTiffHandlers handlers;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blank.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return QByteArray();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(b.size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(b.size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(b.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(b.samples));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(b.format));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(b.photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(b.planar));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(b.compression));
    if (b.predictor != PREDICTOR_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(b.predictor));
    if (b.extras > 0) {
        std::vector<uint16_t> kinds(size_t(b.extras), EXTRASAMPLE_UNSPECIFIED);
        kinds.front() = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(b.extras), kinds.data());
    }
    bool written = false;
    if (!b.tile.isEmpty()) {
        // Quick rather than small: the tiles are blank.
        if (b.compression == COMPRESSION_LZMA)
            TIFFSetField(tif, TIFFTAG_LZMAPRESET, 0);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(b.tile.width()));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(b.tile.height()));
        std::vector<uint8_t> pixels(size_t(TIFFTileSize(tif)), 0);
        written = true;
        for (int y = 0; y < b.size.height() && written; y += b.tile.height())
            for (int x = 0; x < b.size.width() && written; x += b.tile.width())
                written = TIFFWriteTile(tif, pixels.data(), uint32_t(x), uint32_t(y), 0, 0) >= 0;
    } else if (b.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(b.size.width()));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(b.size.height()));
        std::vector<uint8_t> pixels(size_t(TIFFTileSize(tif)), 0);
        written = TIFFWriteTile(tif, pixels.data(), 0, 0, 0, 0) >= 0;
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(b.size.height()));
        std::vector<uint8_t> pixels(size_t(TIFFStripSize(tif)), 0);
        written = TIFFWriteEncodedStrip(tif, 0, pixels.data(), tmsize_t(pixels.size())) >= 0;
    }
    TIFFClose(tif);
    QFile file(path);
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One tile of a blank grey picture of the tile's size, as libtiff writes
// it in the given coding with a horizontal predictor.
QByteArray blankTileByLibtiff(QSize tile, int compression)
{
    Blank b;
    b.size = tile;
    b.tiled = true;
    b.compression = compression;
    b.predictor = PREDICTOR_HORIZONTAL;
    return blankByLibtiff(b);
}

// The file with its first strip's or tile's stream moved to the end of
// the file and `padding` bytes after it counted in: enough data for the
// least the check asks of many strips or tiles sharing it.
QByteArray withStreamPadded(QByteArray tiff, int padding)
{
    const bool tiled = TiffFixtures::tiffField(tiff, tileOffsetsTag).found;
    const int offsetsTag = tiled ? tileOffsetsTag : stripOffsetsTag;
    const int countsTag = tiled ? tileByteCountsTag : stripByteCountsTag;
    const qsizetype at = qsizetype(TiffFixtures::tiffValues(tiff, offsetsTag).front());
    const qsizetype count = qsizetype(TiffFixtures::tiffValues(tiff, countsTag).front());
    const QByteArray stream = tiff.mid(at, count);
    const qsizetype end = tiff.size();
    tiff.append(stream);
    tiff.append(QByteArray(padding, '\0'));
    tiff = TiffFixtures::withTiffValues(tiff, offsetsTag, 4, {double(end)});
    return TiffFixtures::withTiffValues(tiff, countsTag, 4, {double(count + padding)});
}

// An RGB picture in tiles and separate planes, of `depth` slices each a
// pattern of its own, written by libtiff: the first slice's pattern is
// the same at every depth.
QByteArray deepByLibtiff(QSize size, QSize tile, int depth)
{
    const TiffFixtures::KeptTiffHandlers handlers;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return QByteArray();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    if (depth > 1)
        TIFFSetField(tif, TIFFTAG_IMAGEDEPTH, uint32_t(depth));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tile.width()));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(tile.height()));
    std::vector<uint8_t> pixels(size_t(TIFFTileSize(tif)));
    bool written = true;
    for (int z = 0; z < depth && written; ++z) {
        for (int s = 0; s < 3 && written; ++s) {
            for (int ty = 0; ty < size.height() && written; ty += tile.height()) {
                for (int tx = 0; tx < size.width() && written; tx += tile.width()) {
                    for (int y = 0; y < tile.height(); ++y)
                        for (int x = 0; x < tile.width(); ++x)
                            pixels[size_t(y) * size_t(tile.width()) + size_t(x)] =
                                uint8_t((tx + x) * (3 + s) + (ty + y) * 7 + z * 101);
                    written = TIFFWriteTile(tif, pixels.data(), uint32_t(tx), uint32_t(ty), uint32_t(z), uint16_t(s)) >= 0;
                }
            }
        }
    }
    TIFFClose(tif);
    QFile file(path);
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file with the tiles at `entries` of its tile offsets moved to one
// stream they all share: empty Deflate blocks before a pixel.
QByteArray withTilesOnOneStream(QByteArray tiff, int first, int count)
{
    std::vector<double> offsets;
    for (quint64 v : TiffFixtures::tiffValues(tiff, tileOffsetsTag))
        offsets.push_back(double(v));
    std::vector<double> counts;
    for (quint64 v : TiffFixtures::tiffValues(tiff, tileByteCountsTag))
        counts.push_back(double(v));
    const QByteArray stream = NoOpStreams::deflateAfterEmptyBlocks(65536);
    const double at = double(tiff.size());
    tiff.append(stream);
    for (int i = first; i < first + count; ++i) {
        offsets[size_t(i)] = at;
        counts[size_t(i)] = double(stream.size());
    }
    tiff = TiffFixtures::withTiffValues(tiff, tileOffsetsTag, 4, offsets);
    return TiffFixtures::withTiffValues(tiff, tileByteCountsTag, 4, counts);
}

// A bilevel picture of a pattern in one strip, written by libtiff in the
// coding and fill order given. libtiff hands JBIG data to libjbig and
// back with its bits reversed in the first fill order, which is libjbig's
// own in the second.
QByteArray bilevelByLibtiff(QSize size, int compression, int fillOrder = FILLORDER_MSB2LSB)
{
    const TiffFixtures::KeptTiffHandlers handlers;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bilevel.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return QByteArray();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(fillOrder));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(size.height()));
    const int rowBytes = (size.width() + 7) / 8;
    std::vector<uint8_t> bits(size_t(rowBytes) * size_t(size.height()), 0);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if ((x * 3 + y * 5 + x * y) % 7 < 3)
                bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    const bool written = TIFFWriteEncodedStrip(tif, 0, bits.data(), tmsize_t(bits.size())) >= 0;
    TIFFClose(tif);
    QFile file(path);
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uchar reversedBits(uchar v)
{
    uchar r = 0;
    for (int i = 0; i < 8; ++i)
        r = uchar(r | (((v >> i) & 1) << (7 - i)));
    return r;
}

// A JBIG file's one strip, as libjbig reads it, rewritten by `change` and
// put back as libtiff keeps it.
QByteArray withJbigStream(QByteArray tiff, const std::function<void(QByteArray&)>& change)
{
    const std::vector<quint64> order = TiffFixtures::tiffValues(tiff, fillOrderTag);
    const bool reversed = order.empty() || order.front() != FILLORDER_LSB2MSB;
    const qsizetype at = qsizetype(TiffFixtures::tiffValues(tiff, stripOffsetsTag).front());
    const qsizetype count = qsizetype(TiffFixtures::tiffValues(tiff, stripByteCountsTag).front());
    QByteArray stream = tiff.mid(at, count);
    const auto turn = [reversed](QByteArray& bytes) {
        if (reversed)
            for (char& c : bytes)
                c = char(reversedBits(uchar(c)));
    };
    turn(stream);
    change(stream);
    turn(stream);
    if (stream.size() == count) {
        tiff.replace(at, count, stream);
        return tiff;
    }
    // Longer or shorter: at the end of the file.
    const qsizetype end = tiff.size();
    tiff.append(stream);
    tiff = TiffFixtures::withTiffValues(tiff, stripOffsetsTag, 4, {double(end)});
    return TiffFixtures::withTiffValues(tiff, stripByteCountsTag, 4, {double(stream.size())});
}

void putBigEndian(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char((value >> (24 - 8 * k)) & 0xff);
}

// The JBIG header of the stream declaring another bitmap: its width and
// height, and the planes of it.
QByteArray withJbigBitmap(const QByteArray& tiff, quint32 width, quint32 height, int planes = 1)
{
    return withJbigStream(tiff, [=](QByteArray& stream) {
        stream[2] = char(planes);
        putBigEndian(stream, 4, width);
        putBigEndian(stream, 8, height);
    });
}

// The file of one strip of one row made to claim `height` rows, each in a
// strip of its own on the one row's stream.
QByteArray withStripShared(QByteArray tiff, int height)
{
    const double offset = double(TiffFixtures::tiffValues(tiff, stripOffsetsTag).front());
    const double count = double(TiffFixtures::tiffValues(tiff, stripByteCountsTag).front());
    tiff = TiffFixtures::withTiffValue(tiff, imageLengthTag, quint64(height));
    tiff = TiffFixtures::withTiffValue(tiff, rowsPerStripTag, 1);
    tiff = TiffFixtures::withTiffValues(tiff, stripOffsetsTag, 4, std::vector<double>(size_t(height), offset));
    return TiffFixtures::withTiffValues(tiff, stripByteCountsTag, 4, std::vector<double>(size_t(height), count));
}

// The file of one tile made to claim `frame`, every tile the frame needs
// on the one tile's stream.
QByteArray withTileShared(QByteArray tiff, QSize frame)
{
    const quint64 tileWidth = TiffFixtures::tiffValues(tiff, 322).front();
    const quint64 tileLength = TiffFixtures::tiffValues(tiff, 323).front();
    const size_t tiles = size_t((quint64(frame.width()) + tileWidth - 1) / tileWidth)
                         * size_t((quint64(frame.height()) + tileLength - 1) / tileLength);
    const double offset = double(TiffFixtures::tiffValues(tiff, tileOffsetsTag).front());
    const double count = double(TiffFixtures::tiffValues(tiff, tileByteCountsTag).front());
    tiff = TiffFixtures::withTiffValue(tiff, imageWidthTag, quint64(frame.width()));
    tiff = TiffFixtures::withTiffValue(tiff, imageLengthTag, quint64(frame.height()));
    tiff = TiffFixtures::withTiffValues(tiff, tileOffsetsTag, 4, std::vector<double>(tiles, offset));
    return TiffFixtures::withTiffValues(tiff, tileByteCountsTag, 4, std::vector<double>(tiles, count));
}

// The place of the first entry of `tag` among those of the file's first
// directory (a classic one).
int entryIndex(const QByteArray& tiff, int tag)
{
    return int((TiffFixtures::tiffField(tiff, tag).entry - TiffFixtures::tiffDirectory(tiff).start - 2) / 12);
}

// The first strip's bytes.
QByteArray firstStrip(const QByteArray& tiff)
{
    return tiff.mid(qsizetype(TiffFixtures::tiffValues(tiff, stripOffsetsTag).front()),
                    qsizetype(TiffFixtures::tiffValues(tiff, stripByteCountsTag).front()));
}

// The entries of a grey picture of 8 x 8 in one uncompressed strip, in
// the order of their tags, over 128 bytes of data: the strip at offset 8,
// another picture's after it, at 72.
std::vector<TiffEntry> greyEntries()
{
    return {{imageWidthTag, 3, {8}},  {imageLengthTag, 3, {8}},    {bitsPerSampleTag, 3, {8}},
            {259, 3, {1}},            {262, 3, {1}},               {stripOffsetsTag, 4, {8}},
            {samplesPerPixelTag, 3, {1}}, {rowsPerStripTag, 3, {8}}, {stripByteCountsTag, 4, {64}}};
}

const QByteArray greyData = QByteArray(64, '\x20') + QByteArray(64, '\x60');

// The grey picture's entries with these in place of those of their tags,
// or among them in the order of the tags; then, in the order given, those
// of `more`, each put in before the first entry of a higher tag.
QByteArray greyWith(const std::vector<TiffEntry>& replacing, const std::vector<TiffEntry>& more = {})
{
    std::vector<TiffEntry> entries = greyEntries();
    for (const TiffEntry& e : replacing) {
        const auto same = std::find_if(entries.begin(), entries.end(), [&e](const TiffEntry& o) { return o.tag == e.tag; });
        if (same != entries.end())
            *same = e;
        else
            entries.insert(std::find_if(entries.begin(), entries.end(), [&e](const TiffEntry& o) { return o.tag > e.tag; }), e);
    }
    for (const TiffEntry& e : more)
        entries.insert(std::find_if(entries.begin(), entries.end(), [&e](const TiffEntry& o) { return o.tag > e.tag; }), e);
    return TiffFixtures::tiffOfEntries(entries, greyData);
}

// What libtiff itself takes of a tag of the file's first directory: -1
// where it reads no directory, 0 where it keeps none of the tag; for the
// strip offsets and byte counts, the first strip's.
qint64 libtiffTakes(const QString& path, int tag)
{
    const TiffFixtures::KeptTiffHandlers kept;
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return -1;
    qint64 value = 0;
    uint32_t wide = 0;
    uint16_t narrow = 0;
    switch (tag) {
    case stripOffsetsTag:
        value = qint64(TIFFGetStrileOffset(tif, 0));
        break;
    case stripByteCountsTag:
        value = qint64(TIFFGetStrileByteCount(tif, 0));
        break;
    case imageWidthTag:
    case imageLengthTag:
    case rowsPerStripTag:
    case tileWidthTag:
    case tileLengthTag:
    case 32997:
    case 32998:
        value = TIFFGetField(tif, ttag_t(tag), &wide) ? qint64(wide) : 0;
        break;
    default:
        value = TIFFGetField(tif, ttag_t(tag), &narrow) ? qint64(narrow) : 0;
    }
    TIFFClose(tif);
    return value;
}

// The same, as the check's reading of the directory takes it.
qint64 checkTakes(const QByteArray& bytes, int tag)
{
    const TiffBytes file(bytes);
    const TiffTags tags(file);
    if (tags.fault())
        return -1;
    const std::optional<quint64> v = tag == stripOffsetsTag      ? tags.at(tags.offsets(), 0)
                                     : tag == stripByteCountsTag ? tags.at(tags.byteCounts(), 0)
                                                                 : tags.value(TiffTags::Tag(tag));
    return v ? qint64(*v) : 0;
}

} // namespace

class TiffCheckTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    QImage qtReads(const QByteArray& bytes, const QString& name)
    {
        const QString file = path(name);
        writeBytes(file, bytes);
        return QImageReader(file).read();
    }

    // The check of a file that libtiff would decode far beyond its bytes
    // or its frame, or not, and the file written for the rows that open.
    // One it refuses the program refuses too, as taking far too long and
    // before any pixel memory is taken.
    QString checkedForDecoding(const QByteArray& bytes, bool whole, const QString& name)
    {
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        [&] {
            QVERIFY2(facts.whole == whole, facts.fault ? facts.fault : "whole");
            QCOMPARE(facts.tooLongToDecode, !whole);
            QVERIFY(facts.bytesRead <= 3 * quint64(bytes.size()));
        }();
        const QString file = path(name);
        writeBytes(file, bytes);
        if (whole || QTest::currentTestFailed())
            return file;
        const LowMemoryOpening opening = openWithLittleMemory(file);
        [&] {
            QVERIFY(!opening.opened);
            QVERIFY2(opening.message.contains(QLatin1String("would take far too long")), qPrintable(opening.message));
            QVERIFY(!opening.tookPixelMemory);
        }();
        return file;
    }

    // The row's file through checkedForDecoding(), and one it finds whole
    // opened at the size its directory claims.
    void checkedThenOpened(const QString& name)
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        const QString file = checkedForDecoding(bytes, whole, name);
        if (!whole || QTest::currentTestFailed())
            return;
        QCOMPARE(PictureFile::open(file)->image().size(), TiffCheck::inspect(bytes).size);
    }

private Q_SLOTS:
    // The least data of the whole frame must be in the bytes its strips or
    // tiles hold, a byte shared by several counted once: strips sharing
    // one run each hold enough for their own pixels, and together a few
    // kilobytes claimed gigabytes. A refused file is refused before its
    // frame is taken; strips that share their bytes and still hold enough
    // for all of them, or come in another order than their offsets, open.
    void bytesSharedByStripsCountOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");

        const QByteArray zeros = TiffFixtures::deflatedZeros(32767 * 64);
        QTest::newRow("Deflate strips of 32767 x 32767 on one stream")
            << TiffFixtures::greyTiffOfPieces(QSize(32767, 32767), {}, 64, deflateCoding, zeros, allOn(zeros, 512)) << false;
        std::vector<TiffPiece> own;
        for (int i = 0; i < 512; ++i)
            own.push_back({quint32(i * zeros.size()), quint32(zeros.size())});
        QTest::newRow("Deflate strips of 32767 x 1024, each on a stream of its own")
            << TiffFixtures::greyTiffOfPieces(QSize(32767, 1024), {}, 2, deflateCoding, zeros.repeated(512), own) << true;
        const QByteArray run(16384 * 8, '\x40');
        QTest::newRow("uncompressed strips of 16384 x 16384 on one run")
            << TiffFixtures::greyTiffOfPieces(QSize(16384, 16384), {}, 8, uncompressed, run, allOn(run, 2048)) << false;
        const QByteArray tileZeros = TiffFixtures::deflatedZeros(256 * 256);
        QTest::newRow("Deflate tiles of 30000 x 30000 on one stream")
            << TiffFixtures::greyTiffOfPieces(QSize(30000, 30000), QSize(256, 256), 0, deflateCoding, tileZeros,
                                              allOn(tileZeros, 118 * 118))
            << false;

        // 64 x 64 grey levels in strips of 8 rows, 512 bytes each.
        QByteArray rows(64 * 64, '\0');
        for (int i = 0; i < rows.size(); ++i)
            rows[i] = char((i * 7) & 255);
        std::vector<TiffPiece> halfOver;
        std::vector<TiffPiece> backwards;
        for (int i = 0; i < 8; ++i) {
            halfOver.push_back({quint32(i * 256), 512});
            backwards.push_back({quint32((7 - i) * 512), 512});
        }
        QTest::newRow("uncompressed strips, each half over the next")
            << TiffFixtures::greyTiffOfPieces(QSize(64, 64), {}, 8, uncompressed, rows, halfOver) << false;
        QTest::newRow("uncompressed strips, the last first")
            << TiffFixtures::greyTiffOfPieces(QSize(64, 64), {}, 8, uncompressed, rows, backwards) << true;
        backwards[3] = backwards[5];
        QTest::newRow("uncompressed strips, the last first, two on the same bytes")
            << TiffFixtures::greyTiffOfPieces(QSize(64, 64), {}, 8, uncompressed, rows, backwards) << false;

        // Blank tiles on one stream that holds enough for all of them.
        const QByteArray blank = TiffFixtures::deflatedZeros(16 * 16);
        QVERIFY(blank.size() >= 4);
        QTest::newRow("four blank Deflate tiles on one stream")
            << TiffFixtures::greyTiffOfPieces(QSize(32, 32), QSize(16, 16), 0, deflateCoding, blank, allOn(blank, 4)) << true;
    }
    void bytesSharedByStripsCountOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole == whole, facts.fault ? facts.fault : "whole");
        const QString file = path(QStringLiteral("shared.tif"));
        writeBytes(file, bytes);
        if (whole) {
            QImageReader reader(file);
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.size(), facts.size);
            return;
        }
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.kind == FrameworkException::Kind::UnsupportedFormat && opening.message.contains(damagedText),
                 qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // libtiff feeds each strip its whole stream, shared or not, and some
    // codings can be fed any number of bytes that make nothing: one-row
    // strips all on one long stream that makes a pixel after its padding
    // cost the stream's length for every row, a small file thousands of
    // times over. They are refused before libtiff starts, and the same
    // streams each under a strip of its own open, as does a stream whose
    // byte count runs far past its pixel, which libtiff cuts short.
    void decodersFedOneStreamOverAndOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("grey");

        const struct
        {
            const char* name;
            int compression;
            QByteArray (*stream)(int);
            int grey;
        } codings[] = {
            {"PackBits runs of 0x80", packBitsCoding, packBitsAfterNoOps, 0x42},
            {"LZW clear codes", lzwCoding, lzwAfterClearCodes, 0x42},
            {"Deflate empty stored blocks", deflateCoding, deflateAfterEmptyBlocks, 0x42},
            {"JPEG tables before the frame", jpegCoding, jpegAfterTables, 0x80},
        };
        for (const auto& c : codings) {
            const QByteArray stream = c.stream(16384);
            QTest::newRow(qPrintable(QStringLiteral("%1: 2048 one-row strips on one stream").arg(QLatin1String(c.name))))
                << TiffFixtures::greyTiffOfPieces(QSize(1, 2048), {}, 1, c.compression, stream, allOn(stream, 2048))
                << false << 0;
            std::vector<TiffPiece> own;
            for (int i = 0; i < 64; ++i)
                own.push_back({quint32(i * stream.size()), quint32(stream.size())});
            QTest::newRow(qPrintable(QStringLiteral("%1: 64 one-row strips, each on a stream of its own").arg(QLatin1String(c.name))))
                << TiffFixtures::greyTiffOfPieces(QSize(1, 64), {}, 1, c.compression, stream.repeated(64), own) << true
                << c.grey;
        }
        // libtiff hands a decoder no more than ten times a strip's bytes and
        // 4096 of a count over a megabyte.
        const QByteArray runsOn = packBitsAfterNoOps(0) + QByteArray(1100000, '\x80');
        QTest::newRow("PackBits: 256 one-row strips on one stream whose count runs on past its pixel")
            << TiffFixtures::greyTiffOfPieces(QSize(1, 256), {}, 1, packBitsCoding, runsOn, allOn(runsOn, 256)) << true
            << 0x42;

        // libtiff takes the byte counts from the later of StripByteCounts
        // and TileByteCounts, strips or tiles: the check once took those of
        // the strips alone, and let through one-row strips whose
        // TileByteCounts after them claimed a megabyte of no-op runs each.
        const QByteArray padded = packBitsAfterNoOps(16384);
        const QByteArray shortCounts = TiffFixtures::greyTiffOfPieces(QSize(1, 2048), {}, 1, packBitsCoding, padded,
                                                                      std::vector<TiffPiece>(2048, TiffPiece{0, 2}));
        QTest::newRow("PackBits: 2048 one-row strips on one stream, its length in TileByteCounts after StripByteCounts")
            << TiffFixtures::withTiffEntry(shortCounts,
                                           {tileByteCountsTag, 4, std::vector<quint64>(2048, quint64(padded.size()))})
            << false << 0;
        std::vector<TiffPiece> own;
        for (int i = 0; i < 64; ++i)
            own.push_back({quint32(i * padded.size()), quint32(padded.size())});
        const QByteArray apart =
            TiffFixtures::greyTiffOfPieces(QSize(1, 64), {}, 1, packBitsCoding, padded.repeated(64), own);
        const std::vector<quint64> lengths(64, quint64(padded.size()));
        QTest::newRow("PackBits: 64 one-row strips, StripByteCounts of nought, TileByteCounts after them")
            << TiffFixtures::withTiffEntry(
                   TiffFixtures::withTiffValues(apart, stripByteCountsTag, 4, std::vector<double>(64, 0)),
                   {tileByteCountsTag, 4, lengths})
            << true << 0x42;
        QTest::newRow("PackBits: 64 one-row strips, TileByteCounts of nought ahead of StripByteCounts")
            << TiffFixtures::withTiffEntry(apart, {tileByteCountsTag, 4, std::vector<quint64>(64, 0)},
                                           entryIndex(apart, stripByteCountsTag))
            << true << 0x42;
    }
    void decodersFedOneStreamOverAndOver()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(int, grey);
        const QString file = checkedForDecoding(bytes, whole, QStringLiteral("fed.tif"));
        if (!whole || QTest::currentTestFailed())
            return;
        const PicturePtr picture = PictureFile::open(file);
        QCOMPARE(picture->image().size(), TiffCheck::inspect(bytes).size);
        for (int y = 0; y < picture->image().height(); ++y)
            QCOMPARE(picture->image().pixel(0, y), qRgb(grey, grey, grey));
    }

    // A tile is decoded whole, however little of it lies in the frame:
    // tiles far larger than a picture of one row, all on one small
    // stream, make gigabytes of pixels for a few kilobytes of file and a
    // few of frame, in codings whose data cannot be bounded by the pixels
    // it makes. They are refused; edge tiles padded as writers pad them,
    // blank tiles sharing a stream, writers' own tiled files and tiles far
    // larger than a small picture, under the floor of what any picture may
    // make, open. The floor is of work: libjpeg's arithmetic and
    // progressive decoding take many times as long for a byte.
    void tilesFarLargerThanThePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");

        const QSize tall(16, 65488);
        const QSize row(1024, 1);
        const auto onOneStream = [&](const QByteArray& stream) {
            return TiffFixtures::greyTiffOfPieces(row, tall, 0, jpegCoding, stream, allOn(stream, 64));
        };
        PictureFixtures::JpegRecipe arithmetic;
        arithmetic.width = tall.width();
        arithmetic.height = tall.height();
        arithmetic.colours = PictureFixtures::JpegColours::Grey;
        arithmetic.arithmetic = true;
        QTest::newRow("arithmetic JPEG tiles of 16 x 65488, a picture of 1024 x 1")
            << onOneStream(PictureFixtures::jpeg(arithmetic)) << false;
        PictureFixtures::JpegRecipe progressive = arithmetic;
        progressive.arithmetic = false;
        progressive.progressive = true;
        progressive.scans = 99;
        QTest::newRow("progressive JPEG tiles of 99 scans, 16 x 65488, a picture of 1024 x 1")
            << onOneStream(PictureFixtures::jpeg(progressive)) << false;
        const QByteArray lzma = blankTileByLibtiff(tall, lzmaCoding);
        QVERIFY(!lzma.isEmpty());
        QTest::newRow("LZMA tiles with a predictor, 16 x 65488, a picture of 4096 x 1")
            << withTileShared(lzma, QSize(4096, 1)) << false;
        QTest::newRow("LZMA tiles with a predictor, 16 x 65488, a picture of 1024 x 1")
            << withTileShared(lzma, row) << true;

        // Padded edge tiles, blank ones on one stream, as large as allowed.
        const QByteArray blank = blankTileByLibtiff(QSize(1024, 1024), lzmaCoding);
        QTest::newRow("LZMA tiles with a predictor, 1024 x 1024, a picture of 32767 x 1")
            << withTileShared(blank, QSize(32767, 1)) << true;
        QTest::newRow("LZMA tiles with a predictor, 1024 x 1024, a picture of 1 x 32767")
            << withTileShared(blank, QSize(1, 32767)) << true;
        // The least data of the frame asks a shared stream to hold a little
        // for every tile: the tile's zeros stored, 4 KB.
        const QByteArray stored = qCompress(QByteArray(64 * 64, '\0'), 0).mid(4);
        QTest::newRow("blank Deflate tiles of 64 x 64 on one stream, a picture of 1024 x 1024")
            << TiffFixtures::greyTiffOfPieces(QSize(1024, 1024), QSize(64, 64), 0, deflateCoding, stored,
                                              allOn(stored, 256))
            << true;

        const auto byLibtiff = [](TiffKind kind, QSize size, QSize tile, int compression, bool planes = false,
                                  int depth = 8) {
            TiffFixtures::LibtiffRecipe r;
            r.kind = kind;
            r.size = size;
            r.tile = tile;
            r.compression = compression;
            r.planes = planes;
            r.depth = depth;
            return TiffFixtures::tiffByLibtiff(r);
        };
        TiffFixtures::LibtiffRecipe strip;
        strip.kind = TiffKind::Grey;
        strip.size = QSize(32767, 1);
        strip.compression = deflateCoding;
        QTest::newRow("libtiff, 32767 x 1 in one strip, which makes its row alone")
            << TiffFixtures::tiffByLibtiff(strip) << true;
        QTest::newRow("libtiff, 1 x 1 in one tile of 256 x 256")
            << byLibtiff(TiffKind::Grey, QSize(1, 1), QSize(256, 256), deflateCoding) << true;
        QTest::newRow("libtiff, 300 x 1 in tiles of 256 x 256")
            << byLibtiff(TiffKind::Rgb, QSize(300, 1), QSize(256, 256), lzwCoding) << true;
        QTest::newRow("libtiff, 1 x 300 in tiles of 256 x 256")
            << byLibtiff(TiffKind::Rgb, QSize(1, 300), QSize(256, 256), lzwCoding) << true;
        QTest::newRow("libtiff, 1000 x 3 in JPEG tiles of 128 x 128")
            << byLibtiff(TiffKind::Rgb, QSize(1000, 3), QSize(128, 128), jpegCoding) << true;
        QTest::newRow("libtiff, 61 x 45 colour and alpha of 16 bits in planes, tiles of 512 x 512")
            << byLibtiff(TiffKind::Rgba, QSize(61, 45), QSize(512, 512), deflateCoding, true, 16) << true;
        for (const int side : {1536, 2048, 4096}) {
            QTest::newRow(qPrintable(QStringLiteral("libtiff, 100 x 100 in a tile of %1 x %1").arg(side)))
                << byLibtiff(TiffKind::Rgb, QSize(100, 100), QSize(side, side), deflateCoding) << true;
        }
        // Thin pictures laid in whole tiles of 1024 by their writers, the
        // tiles of each its own stream, open however little of the tiles
        // their frame takes.
        Blank thin;
        thin.size = QSize(20000, 100);
        thin.tile = QSize(1024, 1024);
        thin.samples = 3;
        thin.bits = 32;
        thin.format = SAMPLEFORMAT_IEEEFP;
        thin.photometric = PHOTOMETRIC_RGB;
        thin.predictor = PREDICTOR_FLOATINGPOINT;
        thin.compression = COMPRESSION_ADOBE_DEFLATE;
        QTest::newRow("libtiff, 20000 x 100 RGB of 32-bit floats in Deflate tiles of 1024 x 1024, predicted")
            << blankByLibtiff(thin) << true;
        thin.compression = COMPRESSION_LZMA;
        QTest::newRow("libtiff, 20000 x 100 RGB of 32-bit floats in LZMA tiles of 1024 x 1024, predicted")
            << blankByLibtiff(thin) << true;
        Blank rgba;
        rgba.size = QSize(32767, 1);
        rgba.tile = QSize(1024, 1024);
        rgba.samples = 4;
        rgba.extras = 1;
        rgba.bits = 16;
        rgba.photometric = PHOTOMETRIC_RGB;
        rgba.compression = COMPRESSION_LZMA;
        QTest::newRow("libtiff, 32767 x 1 RGBA of 16 bits in LZMA tiles of 1024 x 1024")
            << blankByLibtiff(rgba) << true;
        for (const int side : {128, 256, 512}) {
            TiffRecipe r;
            r.kind = TiffKind::Rgb;
            r.size = QSize(700, 45);
            r.coding = TiffCoding::Deflate;
            r.tile = QSize(side, side);
            QTest::newRow(qPrintable(QStringLiteral("GraphicsMagick, 700 x 45 in tiles of %1 x %1").arg(side)))
                << TiffFixtures::tiffByLibrary(r) << true;
        }
    }
    void tilesFarLargerThanThePicture() { checkedThenOpened(QStringLiteral("tiles.tif")); }

    // libjbig takes the memory of the bitmap a stream's header declares,
    // and ends the program when it cannot have it: a strip of a few bytes
    // declaring a bitmap of 2^30 x 65536 ended it at once, and larger ones
    // than the strip's took gigabytes before libtiff refused them. A strip
    // declaring any bitmap but its own is damaged, in both fill orders,
    // with nothing printed; so is a stream a later marker cuts shorter than
    // its header said, which libtiff only warns of. libtiff decodes JBIG in
    // one strip alone: a picture in more is named.
    void jbigStripsDeclareTheirOwnBitmap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("refusal");

        const QSize size(8, 8);
        for (const int order : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
            const QString fill = order == FILLORDER_MSB2LSB ? QStringLiteral("first fill order")
                                                            : QStringLiteral("second fill order");
            const QByteArray jbig = bilevelByLibtiff(size, jbigCoding, order);
            const QByteArray plain = bilevelByLibtiff(size, uncompressed, order);
            QVERIFY(!jbig.isEmpty() && !plain.isEmpty());
            const auto row = [&](const char* name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), fill)));
            };
            *row("8 x 8 as libtiff writes it") << jbig << plain << QString();
            const struct
            {
                const char* name;
                quint32 width;
                quint32 height;
                int planes;
            } declared[] = {
                {"declaring 8 x 65536", 8, 65536, 1},
                {"declaring 65536 x 65536", 65536, 65536, 1},
                {"declaring 2^30 x 8", 1u << 30, 8, 1},
                {"declaring 2^30 x 65536", 1u << 30, 65536, 1},
                {"declaring 8 x 4", 8, 4, 1},
                {"declaring 9 x 8", 9, 8, 1},
                {"declaring two planes of 8 x 8", 8, 8, 2},
            };
            for (const auto& d : declared)
                *row(d.name) << withJbigBitmap(jbig, d.width, d.height, d.planes) << plain << damagedText;
            // A height the header leaves open, cut by a marker at the end.
            const QByteArray cut = withJbigStream(jbig, [](QByteArray& stream) {
                stream[19] = char(uchar(stream[19]) | 0x20);
                stream.append(QByteArray("\xff\x05\x00\x00\x00\x04", 6));
            });
            *row("its height cut to 4 by a marker") << cut << plain << damagedText;
            *row("cut after its header") << withJbigStream(jbig, [](QByteArray& stream) { stream.truncate(20); })
                                         << plain << damagedText;
            *row("cut inside its header") << withJbigStream(jbig, [](QByteArray& stream) { stream.truncate(19); })
                                          << plain << damagedText;
        }
        // Two strips of four rows on the one stream.
        QByteArray two = bilevelByLibtiff(size, jbigCoding);
        two = TiffFixtures::withTiffValue(two, rowsPerStripTag, 4);
        const double offset = double(TiffFixtures::tiffValues(two, stripOffsetsTag).front());
        const double count = double(TiffFixtures::tiffValues(two, stripByteCountsTag).front());
        two = TiffFixtures::withTiffValues(two, stripOffsetsTag, 4, {offset, offset});
        two = TiffFixtures::withTiffValues(two, stripByteCountsTag, 4, {count, count});
        QTest::newRow("8 x 8 in two strips") << two << bilevelByLibtiff(size, uncompressed)
                                             << QStringLiteral("holds a JBIG-coded picture in 2 strips, which this "
                                                               "program cannot show.");

        // libtiff's JBIG codec decodes strips alone, never a tile.
        QByteArray tiled = bilevelByLibtiff(QSize(16, 16), jbigCoding);
        tiled = TiffFixtures::withTiffTag(tiled, stripOffsetsTag, tileOffsetsTag);
        tiled = TiffFixtures::withTiffTag(tiled, stripByteCountsTag, tileByteCountsTag);
        tiled = TiffFixtures::withTiffTag(tiled, rowsPerStripTag, tileLengthTag);
        tiled = TiffFixtures::withTiffEntry(tiled, {tileWidthTag, 3, {16}});
        QVERIFY(TiffFixtures::rgbaReading(tiled).isNull());
        QTest::newRow("16 x 16 in a tile") << tiled << bilevelByLibtiff(QSize(16, 16), uncompressed)
                                           << QStringLiteral("holds a JBIG-coded picture in tiles, which this program "
                                                             "cannot show.");

        // libtiff takes a strip's offset from the later of StripOffsets and
        // TileOffsets: a picture of one strip with both, the later at a
        // stream declaring 2^30 x 65536, ended the program.
        const QByteArray jbig = bilevelByLibtiff(size, jbigCoding);
        const QByteArray plain = bilevelByLibtiff(size, uncompressed);
        const quint64 own = TiffFixtures::tiffValues(jbig, stripOffsetsTag).front();
        QByteArray both = jbig;
        if (both.size() % 2)
            both.append('\0');
        const quint64 hugeAt = quint64(both.size());
        both.append(firstStrip(withJbigBitmap(jbig, 1u << 30, 65536)));
        QTest::newRow("8 x 8, TileOffsets after StripOffsets at a stream declaring 2^30 x 65536")
            << TiffFixtures::withTiffEntry(both, {tileOffsetsTag, 4, {hugeAt}}) << plain << damagedText;
        QTest::newRow("8 x 8, StripOffsets at a stream declaring 2^30 x 65536, TileOffsets after it at its own")
            << TiffFixtures::withTiffValues(TiffFixtures::withTiffEntry(both, {tileOffsetsTag, 4, {own}}),
                                            stripOffsetsTag, 4, {double(hugeAt)})
            << plain << QString();
        QTest::newRow("8 x 8, TileOffsets ahead of StripOffsets at a stream declaring 2^30 x 65536")
            << TiffFixtures::withTiffEntry(both, {tileOffsetsTag, 4, {hugeAt}}, entryIndex(both, stripOffsetsTag))
            << plain << QString();

        // libtiff reads a fill order as one value of an integer type, the
        // first entry of the tag whatever its type: where it drops one of
        // 2, it hands libjbig the header reversed, which ended the program.
        const QByteArray second = bilevelByLibtiff(size, jbigCoding, FILLORDER_LSB2MSB);
        const QByteArray secondPlain = bilevelByLibtiff(size, uncompressed, FILLORDER_LSB2MSB);
        QTest::newRow("second fill order in two values")
            << TiffFixtures::withTiffValues(second, fillOrderTag, 3, {2, 2}) << secondPlain << damagedText;
        QTest::newRow("second fill order of type IFD")
            << TiffFixtures::withTiffValues(second, fillOrderTag, 13, {2}) << secondPlain << damagedText;
        QTest::newRow("second fill order after a FillOrder of a type no reader knows")
            << TiffFixtures::withTiffEntry(second, {fillOrderTag, 99, {2}}, entryIndex(second, fillOrderTag))
            << secondPlain << damagedText;
        QTest::newRow("second fill order of type LONG")
            << TiffFixtures::withTiffValues(second, fillOrderTag, 4, {2}) << secondPlain << QString();
        QTest::newRow("second fill order, then a FillOrder of 1 of type IFD")
            << TiffFixtures::withTiffEntry(second, {fillOrderTag, 13, {1}}, entryIndex(second, fillOrderTag) + 1)
            << secondPlain << QString();
    }
    void jbigStripsDeclareTheirOwnBitmap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, plain);
        QFETCH(QString, refusal);
        const QString file = path(QStringLiteral("bilevel.tif"));
        writeBytes(file, bytes);
        if (!refusal.isEmpty()) {
            // With little memory to spare, as the bitmaps declared would
            // take it all.
            CapturedStandardError printed;
            const LowMemoryOpening opening = openWithLittleMemory(file);
            QCOMPARE(printed.text(), QByteArray());
            QVERIFY(!opening.opened);
            QVERIFY2(opening.message.contains(refusal), qPrintable(opening.message));
            QVERIFY(!opening.tookPixelMemory);
            return;
        }
        CapturedStandardError printed;
        const PicturePtr picture = PictureFile::open(file);
        QCOMPARE(printed.text(), QByteArray());
        const QString other = path(QStringLiteral("plain.tif"));
        writeBytes(other, plain);
        QCOMPARE(picture->image(), PictureFile::open(other)->image());
    }

    // libtiff decodes every sample of a strip or tile, and the readings
    // show a pixel's colour and one alpha sample: a small file whose
    // pixels claim thousands of samples beside them, or whose tiles far
    // larger than the picture are of 64-bit floating point, kept libtiff
    // busy for minutes on a picture of a few kilobytes. What is made is
    // held to a few frames of what the picture shows, and a floor, or to
    // its whole tiles where they are of up to 4096 a side; a
    // picture refused for the samples it does not show says so, and one
    // whose directory claims an absurd count of samples is never said to
    // be short of memory. Small pictures of many samples open.
    void samplesNoReadingShowsAreHeldToAnAllowance_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");

        const QString unshown = QStringLiteral("decoding the samples that are not shown would take far too long");
        const QString tooLong = QStringLiteral("would take far too long");
        Blank many;
        many.size = QSize(16, 1024);
        many.tiled = true;
        many.samples = 1000;
        many.extras = 999;
        many.compression = zstdCoding;
        QTest::newRow("grey and 999 extra samples, Zstandard tiles of 16 x 1024 across 4096 x 1")
            << withTileShared(blankByLibtiff(many), QSize(4096, 1)) << unshown;
        Blank row;
        row.size = QSize(512, 1);
        row.samples = 4000;
        row.extras = 3999;
        row.compression = zstdCoding;
        QTest::newRow("grey and 3999 extra samples, 512 x 256 in one-row strips on one Zstandard stream")
            << withStripShared(withStreamPadded(blankByLibtiff(row), 256), 256) << unshown;
        row.size = QSize(128, 1);
        row.samples = 65535;
        row.extras = 65534;
        QTest::newRow("grey and 65534 extra samples, 128 x 64 in one-row strips on one Zstandard stream")
            << withStripShared(withStreamPadded(blankByLibtiff(row), 64), 64) << unshown;

        Blank floats;
        floats.size = QSize(16, 1024);
        floats.tiled = true;
        floats.bits = 64;
        floats.format = SAMPLEFORMAT_IEEEFP;
        floats.photometric = PHOTOMETRIC_RGB;
        floats.samples = 8;
        floats.extras = 5;
        floats.compression = lzmaCoding;
        floats.predictor = PREDICTOR_FLOATINGPOINT;
        QTest::newRow("8 samples of 64-bit floats, LZMA tiles of 16 x 1024 across 2048 x 1")
            << withTileShared(withStreamPadded(blankByLibtiff(floats), 128), QSize(2048, 1)) << tooLong;
        floats.samples = 4;
        floats.extras = 1;
        // Whole tiles of up to 4096 a side of samples that all show are
        // what a picture laid in them makes, however thin; taller ones are
        // no writer's.
        QTest::newRow("RGBA of 64-bit floats, LZMA tiles of 16 x 1024 across 4096 x 1")
            << withTileShared(withStreamPadded(blankByLibtiff(floats), 256), QSize(4096, 1)) << QString();
        floats.size = QSize(16, 8192);
        QTest::newRow("RGBA of 64-bit floats, LZMA tiles of 16 x 8192 across 4096 x 1")
            << withTileShared(withStreamPadded(blankByLibtiff(floats), 256), QSize(4096, 1)) << tooLong;

        // The directory claims far more samples than its one strip holds.
        TiffFixtures::LibtiffRecipe palette;
        palette.kind = TiffKind::Palette;
        palette.compression = zstdCoding;
        for (const int side : {100, 10}) {
            palette.size = QSize(side, side);
            palette.rowsPerStrip = side;
            const QByteArray bytes =
                TiffFixtures::withTiffValue(TiffFixtures::tiffByLibtiff(palette), samplesPerPixelTag, 56321);
            QTest::newRow(qPrintable(QStringLiteral("palette, %1 x %1 in Zstandard, of 56321 samples a pixel").arg(side)))
                << bytes << (side == 100 ? QStringLiteral("of 56321 samples each, of which at most 2 can be shown")
                                         : damagedText);
        }

        many.size = QSize(16, 16);
        many.tiled = false;
        QTest::newRow("grey and 999 extra samples, 16 x 16") << blankByLibtiff(many) << QString();
        floats.size = QSize(64, 64);
        floats.tiled = false;
        floats.samples = 8;
        floats.extras = 5;
        QTest::newRow("8 samples of 64-bit floats, 64 x 64") << blankByLibtiff(floats) << QString();
    }
    void samplesNoReadingShowsAreHeldToAnAllowance()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QVERIFY(!bytes.isEmpty());
        const QString file = path(QStringLiteral("samples.tif"));
        writeBytes(file, bytes);
        if (refusal.isEmpty()) {
            QVERIFY(TiffCheck::inspect(bytes).whole);
            const PicturePtr picture = PictureFile::open(file);
            QCOMPARE(picture->image().size(), TiffCheck::inspect(bytes).size);
            return;
        }
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY(!opening.opened);
        QVERIFY2(opening.message.contains(refusal), qPrintable(opening.message));
        QVERIFY2(!opening.message.contains(QLatin1String("memory")), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // The largest legal kinds keep passing the check, whatever they make:
    // up to 8 samples of 64 bits a pixel, 2 GB and more of a frame.
    void largeLegalKindsPassTheCheck_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        Blank b;
        b.size = QSize(8192, 1);
        b.bits = 64;
        b.format = SAMPLEFORMAT_IEEEFP;
        b.compression = zstdCoding;
        const struct
        {
            const char* name;
            int photometric;
            int samples;
            int extras;
        } kinds[] = {
            {"RGBA of 64-bit floats", PHOTOMETRIC_RGB, 4, 1},
            {"RGB and 5 extra samples of 64-bit floats", PHOTOMETRIC_RGB, 8, 5},
            {"grey and 7 extra samples of 64-bit floats", PHOTOMETRIC_MINISBLACK, 8, 7},
            {"CMYK and alpha of 64-bit floats", PHOTOMETRIC_SEPARATED, 5, 1},
        };
        for (const auto& k : kinds) {
            b.photometric = k.photometric;
            b.samples = k.samples;
            b.extras = k.extras;
            QTest::newRow(qPrintable(QStringLiteral("%1, 8192 x 8192").arg(QLatin1String(k.name))))
                << withStripShared(withStreamPadded(blankByLibtiff(b), 8192), 8192);
        }
    }
    void largeLegalKindsPassTheCheck()
    {
        QFETCH(QByteArray, bytes);
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole, facts.fault);
        QCOMPARE(facts.size, QSize(8192, 8192));
    }

    // A picture of several depth slices keeps each plane's tiles for all
    // the slices together, and libtiff reads the first slice's of each:
    // plane 2's at entries the check once never walked, so that tiles all
    // on one long stream there opened after seconds, though refused at the
    // entries it walked. The first slice opens as it shows alone.
    void deepPicturesAreWalkedWhereLibtiffReads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");

        const QByteArray deep = deepByLibtiff(QSize(64, 64), QSize(16, 16), 2);
        QVERIFY(!deep.isEmpty());
        QTest::newRow("64 x 64 in two slices") << deep << true;
        // 16 tiles a slice, 32 a plane.
        QTest::newRow("plane 2's first slice on one stream") << withTilesOnOneStream(deep, 64, 16) << false;
        QTest::newRow("plane 1's first slice on one stream") << withTilesOnOneStream(deep, 32, 16) << false;
        QTest::newRow("plane 2's second slice on one stream") << withTilesOnOneStream(deep, 80, 16) << true;
    }
    void deepPicturesAreWalkedWhereLibtiffReads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        const QString file = checkedForDecoding(bytes, whole, QStringLiteral("deep.tif"));
        if (!whole || QTest::currentTestFailed())
            return;
        const QString flat = path(QStringLiteral("flat.tif"));
        writeBytes(flat, deepByLibtiff(QSize(64, 64), QSize(16, 16), 1));
        QCOMPARE(PictureFile::open(file)->image(), PictureFile::open(flat)->image());
    }

    // libtiff lets the last strip's JPEG frame run on below the picture,
    // as writers that store a whole last strip make it, and libjpeg
    // decodes a progressive frame whole, holding all its coefficients,
    // before its first row: a strip of 8 rows claiming 65488 took a
    // gigabyte and seconds for a file of 22 KB. Such a frame counts as
    // what libjpeg makes of it; a sequential one, decoded only as far as
    // the rows asked for, and a whole last strip as writers store it, open.
    void jpegFramesRunningOnPastTheLastStrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");

        PictureFixtures::JpegRecipe r;
        r.width = 1024;
        r.height = 8;
        r.colours = PictureFixtures::JpegColours::Grey;
        r.progressive = true;
        const auto claiming = [](const PictureFixtures::JpegRecipe& recipe, int lines) {
            const QByteArray stream = PictureFixtures::withJpegFrame(PictureFixtures::jpeg(recipe), recipe.width, lines);
            return TiffFixtures::greyTiffOfStrips(QSize(recipe.width, recipe.height), recipe.height, jpegCoding, {stream});
        };
        QTest::newRow("progressive, 1024 x 8 claiming 65488 rows") << claiming(r, 65488) << false;
        r.progressive = false;
        QTest::newRow("sequential, 1024 x 8 claiming 65488 rows") << claiming(r, 65488) << true;
        // 40 rows in strips of 16, the last stored whole.
        r.progressive = true;
        r.width = 64;
        r.height = 16;
        const QByteArray whole = PictureFixtures::jpeg(r);
        QTest::newRow("progressive, 64 x 40 in strips of 16, the last stored whole")
            << TiffFixtures::greyTiffOfStrips(QSize(64, 40), 16, jpegCoding, {whole, whole, whole}) << true;

        // Every progressive frame is held whole, in arithmetic codes
        // (SOF10) as in Huffman codes: such a strip was counted as its own
        // rows, and took seconds and a gigabyte.
        r.arithmetic = true;
        r.width = 8192;
        r.height = 8;
        QTest::newRow("arithmetic progressive, 8192 x 8 claiming 65488 rows") << claiming(r, 65488) << false;
        r.width = 64;
        r.height = 16;
        const QByteArray arithmetic = PictureFixtures::jpeg(r);
        QTest::newRow("arithmetic progressive, 64 x 40 in strips of 16, the last stored whole")
            << TiffFixtures::greyTiffOfStrips(QSize(64, 40), 16, jpegCoding, {arithmetic, arithmetic, arithmetic})
            << true;
    }
    void jpegFramesRunningOnPastTheLastStrip() { checkedThenOpened(QStringLiteral("frames.tif")); }

    // The check reads each byte of the file a few times at most, however
    // many strips or tiles share it or begin in it: the walk of JPEG
    // strips to their frame headers once went over a shared run of fill
    // bytes again for every tile.
    void theCheckReadsEachByteAFewTimes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");

        // libtiff would go through the run again for every tile: refused,
        // but only after the walk.
        const QByteArray fill = QByteArray("\xff\xd8", 2) + QByteArray(65536, '\xff') + frameHeader;
        QTest::newRow("4096 JPEG tiles on one run of fill bytes")
            << TiffFixtures::greyTiffOfPieces(QSize(1024, 1024), QSize(16, 16), 0, jpegCoding, fill, allOn(fill, 4096)) << false;
        const QByteArray shortFill = QByteArray("\xff\xd8", 2) + QByteArray(4096, '\xff') + frameHeader;
        QTest::newRow("256 JPEG tiles on one short run of fill bytes")
            << TiffFixtures::greyTiffOfPieces(QSize(1024, 1024), QSize(64, 64), 0, jpegCoding, shortFill,
                                              allOn(shortFill, 256))
            << true;

        // Tile i opens at the i-th start marker of a row of them, and each
        // walks through all the others and the run after them.
        const QByteArray starts = QByteArray("\xff\xd8", 2).repeated(4096) + QByteArray(65536, '\xff') + frameHeader;
        std::vector<TiffPiece> chained;
        for (int i = 0; i < 4096; ++i)
            chained.push_back({quint32(2 * i), quint32(starts.size() - 2 * i)});
        QTest::newRow("4096 JPEG tiles each opening further into one run")
            << TiffFixtures::greyTiffOfPieces(QSize(1024, 1024), QSize(16, 16), 0, jpegCoding, starts, chained) << false;

        const QByteArray rows(64 * 64, '\x20');
        std::vector<TiffPiece> strips;
        for (int i = 0; i < 64; ++i)
            strips.push_back({quint32((63 - i) * 64), 64});
        const QByteArray grey = TiffFixtures::greyTiffOfPieces(QSize(64, 64), {}, 1, uncompressed, rows, strips);
        QTest::newRow("strips of a row, the last first") << grey << true;
        QTest::newRow("a directory of 4000 tags no reader knows") << TiffFixtures::withUnknownTiffTags(grey, 4000) << true;
    }
    void theCheckReadsEachByteAFewTimes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole == whole, facts.fault ? facts.fault : "whole");
        QVERIFY2(facts.bytesRead <= 3 * quint64(bytes.size()),
                 qPrintable(QStringLiteral("%1 bytes read of %2").arg(facts.bytesRead).arg(bytes.size())));
    }

    // libtiff reads no directory of more than 4096 entries, and the toolkit's
    // reader opens nothing of such a file.
    void directoriesOfMoreEntriesThanLibtiffReadsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        const QByteArray rows(64 * 64, '\x20');
        std::vector<TiffPiece> strips;
        for (int i = 0; i < 8; ++i)
            strips.push_back({quint32(i * 512), 512});
        const QByteArray grey = TiffFixtures::greyTiffOfPieces(QSize(64, 64), {}, 8, uncompressed, rows, strips);
        const int entries = int(TiffFixtures::tiffDirectory(grey).end - TiffFixtures::tiffDirectory(grey).start - 6) / 12;
        QTest::newRow("4096 entries") << TiffFixtures::withUnknownTiffTags(grey, 4096 - entries) << true;
        QTest::newRow("4097 entries") << TiffFixtures::withUnknownTiffTags(grey, 4097 - entries) << false;
    }
    void directoriesOfMoreEntriesThanLibtiffReadsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QCOMPARE(TiffCheck::inspect(bytes).whole, whole);
        QCOMPARE(!qtReads(bytes, QStringLiteral("entries.tif")).isNull(), whole);
    }

    // libtiff reads a colour map only as 16-bit values, and drops any
    // other with a warning: the picture then opens whole in grey levels.
    // The same palette picture with its map in each type, taken exactly
    // when libtiff takes it.
    void colourMapsAreTakenAsLibtiffTakesThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");

        const QByteArray palette = TiffFixtures::tiffByQt(paletteImage(61, 45));
        QCOMPARE(TiffFixtures::tiffField(palette, colorMapTag).type, 3);
        std::vector<double> map;
        for (quint64 v : TiffFixtures::tiffValues(palette, colorMapTag))
            map.push_back(double(v));
        const auto scaled = [&map](double divisor) {
            std::vector<double> values;
            for (double v : map)
                values.push_back(std::floor(v / divisor));
            return values;
        };
        const auto withFirst = [](std::vector<double> values, double first) {
            values.front() = first;
            return values;
        };
        const struct
        {
            const char* name;
            int type;
            std::vector<double> values;
            bool taken;
        } maps[] = {
            {"SHORT", 3, map, true},
            {"BYTE", 1, scaled(256), true},
            {"SBYTE", 6, scaled(512), true},
            {"SBYTE, one below nought", 6, withFirst(scaled(512), -1), false},
            {"SSHORT", 8, scaled(2), true},
            {"SSHORT, one below nought", 8, withFirst(scaled(2), -3), false},
            {"LONG", 4, map, true},
            {"LONG, one of 65535", 4, withFirst(map, 65535), true},
            {"LONG, one of 65536", 4, withFirst(map, 65536), false},
            {"SLONG", 9, map, true},
            {"SLONG, one below nought", 9, withFirst(map, -1), false},
            {"LONG8", 16, map, true},
            {"LONG8, one of 65536", 16, withFirst(map, 65536), false},
            {"SLONG8", 17, map, true},
            {"SLONG8, one below nought", 17, withFirst(map, -1), false},
            {"IFD", 13, map, false},
            {"IFD8", 18, map, false},
            {"UNDEFINED", 7, scaled(256), false},
            {"ASCII", 2, scaled(256), false},
            {"FLOAT", 11, map, false},
            {"DOUBLE", 12, map, false},
            {"RATIONAL", 5, map, false},
            {"SRATIONAL", 10, map, false},
        };
        for (const auto& m : maps)
            QTest::newRow(m.name) << TiffFixtures::withTiffValues(palette, colorMapTag, m.type, m.values) << m.taken;
        // libtiff reads the entries in order, and sizes the map by the
        // depth read before it.
        QTest::newRow("SHORT, ahead of the depth")
            << TiffFixtures::withTiffEntriesSwapped(palette, bitsPerSampleTag, colorMapTag) << false;
    }
    void colourMapsAreTakenAsLibtiffTakesThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        QCOMPARE(TiffCheck::inspect(bytes).whole, taken);
        const QImage image = qtReads(bytes, QStringLiteral("palette.tif"));
        QVERIFY(!image.isNull());
        QCOMPARE(image.format() == QImage::Format_Indexed8, taken);
    }

    // libtiff works out again the byte counts of an uncompressed picture of
    // more than two strips or tiles whose first two differ, as some writers
    // store the offsets there; it shares the frame's rows evenly among the
    // strips. A picture so worked out opens whole where its pixels are in
    // the file, and only there.
    void byteCountsLibtiffWorksOutAgain_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<bool>("whole");

        const auto countsAreOffsets = [](const QByteArray& tiff) {
            const bool tiled = TiffFixtures::tiffField(tiff, tileOffsetsTag).found;
            const int offsetsTag = tiled ? tileOffsetsTag : stripOffsetsTag;
            std::vector<double> offsets;
            for (quint64 v : TiffFixtures::tiffValues(tiff, offsetsTag))
                offsets.push_back(double(v));
            return TiffFixtures::withTiffValues(tiff, tiled ? tileByteCountsTag : stripByteCountsTag,
                                                TiffFixtures::tiffField(tiff, offsetsTag).type, offsets);
        };
        const auto made = [](TiffKind kind, QSize size, int rows, TiffCoding coding = TiffCoding::None) {
            TiffRecipe r;
            r.kind = kind;
            r.size = size;
            r.rowsPerStrip = rows;
            r.coding = coding;
            return TiffFixtures::tiffByLibrary(r);
        };
        for (const auto& [name, kind] : {std::pair{"grey", TiffKind::Grey}, std::pair{"colour", TiffKind::Rgb},
                                         std::pair{"palette", TiffKind::Palette}}) {
            const QByteArray tiff = made(kind, QSize(61, 48), 8);
            QTest::newRow(qPrintable(QStringLiteral("%1, 48 rows in strips of 8").arg(QLatin1String(name))))
                << countsAreOffsets(tiff) << tiff << true;
        }
        TiffRecipe tiles;
        tiles.kind = TiffKind::Grey;
        tiles.size = QSize(61, 45);
        tiles.tile = QSize(16, 16);
        const QByteArray tiled = TiffFixtures::tiffByLibrary(tiles);
        QTest::newRow("grey, tiles of 16 x 16") << countsAreOffsets(tiled) << tiled << true;
        const QByteArray grey = made(TiffKind::Grey, QSize(61, 48), 8);
        std::vector<double> wild = {7, 9};
        for (int i = 2; i < 6; ++i)
            wild.push_back(1e9);
        QTest::newRow("grey, counts past the end of the file")
            << TiffFixtures::withTiffValues(grey, stripByteCountsTag, 4, wild) << grey << true;

        // Refused: the rows shared out fall short of each strip's, the
        // last strip's pixels are not all in the file, or libtiff keeps the
        // counts.
        const QByteArray uneven = made(TiffKind::Grey, QSize(61, 45), 8);
        QTest::newRow("grey, 45 rows in strips of 8") << countsAreOffsets(uneven) << uneven << false;
        // Its counts first, which may take more room, then its last strip
        // moved to the end, each in place.
        QByteArray moved = countsAreOffsets(grey);
        std::vector<double> offsets;
        for (quint64 v : TiffFixtures::tiffValues(moved, stripOffsetsTag))
            offsets.push_back(double(v));
        offsets.back() = double(moved.size() - 61 * 8 + 1);
        const int type = TiffFixtures::tiffField(moved, stripOffsetsTag).type;
        moved = TiffFixtures::withTiffValues(moved, stripOffsetsTag, type, offsets);
        moved = TiffFixtures::withTiffValues(moved, stripByteCountsTag, type, offsets);
        QCOMPARE(TiffFixtures::tiffValues(moved, stripByteCountsTag).back(), quint64(moved.size() - 61 * 8 + 1));
        QTest::newRow("grey, the last strip's rows a byte past the end") << moved << grey << false;
        const QByteArray two = made(TiffKind::Grey, QSize(61, 16), 8);
        QTest::newRow("grey, two strips") << countsAreOffsets(two) << two << false;
        std::vector<double> same(6, 61);
        QTest::newRow("grey, the first two counts alike")
            << TiffFixtures::withTiffValues(grey, stripByteCountsTag, 4, same) << grey << false;
        const QByteArray lzw = made(TiffKind::Grey, QSize(61, 48), 8, TiffCoding::Lzw);
        QTest::newRow("grey, LZW") << countsAreOffsets(lzw) << lzw << false;
        TiffRecipe planes;
        planes.size = QSize(61, 48);
        planes.rowsPerStrip = 8;
        planes.planes = true;
        const QByteArray planar = TiffFixtures::tiffByLibrary(planes);
        QTest::newRow("colour in three planes") << countsAreOffsets(planar) << planar << false;
    }
    void byteCountsLibtiffWorksOutAgain()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, original);
        QFETCH(bool, whole);
        QVERIFY(TiffCheck::inspect(original).whole);
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole == whole, facts.fault ? facts.fault : "whole");
        const QImage image = qtReads(bytes, QStringLiteral("recounted.tif"));
        QCOMPARE(!image.isNull(), whole);
        if (whole)
            QCOMPARE(image, qtReads(original, QStringLiteral("original.tif")));
    }

    // libtiff reads the first directory by rules of its own
    // (TIFFReadDirectory), and the check takes each value as libtiff
    // does: of a tag twice, the first entry, whatever its type; of a tag
    // of one value, one value of an ordinary integer type within its
    // range, or none (and its default) where libtiff drops it; no
    // directory where libtiff cannot read a tag it cannot do without; of
    // StripOffsets and TileOffsets, and of their byte counts, the later.
    // Each row is what libtiff itself takes of the file.
    void theDirectoryIsReadAsLibtiffReadsIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("tag");
        QTest::addColumn<qint64>("taken");

        // What is taken: -1 for no directory, 0 for none of the tag.
        const qint64 none = 0;
        const qint64 noDirectory = -1;
        const auto row = [](const char* name, const QByteArray& bytes, int tag, qint64 taken) {
            QTest::newRow(name) << bytes << tag << taken;
        };
        const quint64 rational2 = (quint64(1) << 32) | 2;  // 2 over 1

        // A tag of one value.
        const struct
        {
            const char* name;
            int type;
            std::vector<quint64> values;
            qint64 taken;
        } fillOrders[] = {
            {"FillOrder 2, SHORT", 3, {2}, 2},
            {"FillOrder 2, BYTE", 1, {2}, 2},
            {"FillOrder 2, SSHORT", 8, {2}, 2},
            {"FillOrder 2, LONG", 4, {2}, 2},
            {"FillOrder 2, SLONG", 9, {2}, 2},
            {"FillOrder 2, LONG8", 16, {2}, 2},
            {"FillOrder 2, SLONG8", 17, {2}, 2},
            {"FillOrder 2 in two values", 3, {2, 2}, none},
            {"FillOrder 2, IFD", 13, {2}, none},
            {"FillOrder 2, IFD8", 18, {2}, none},
            {"FillOrder 2, UNDEFINED", 7, {2}, none},
            {"FillOrder 2, RATIONAL", 5, {rational2}, none},
            {"FillOrder -2, SSHORT", 8, {0xfffe}, none},
            {"FillOrder 65538, LONG", 4, {65538}, none},
            {"FillOrder 3, outside the two", 3, {3}, none},
        };
        for (const auto& f : fillOrders)
            row(f.name, greyWith({{fillOrderTag, f.type, f.values}}), fillOrderTag, f.taken);
        row("FillOrder 2, of no value", greyWith({{fillOrderTag, 3, {2}, 0}}), fillOrderTag, none);
        row("Photometric 1 in two values", greyWith({{262, 3, {1, 1}}}), 262, none);

        // A tag twice: its first entry.
        row("FillOrder 1, then 2", greyWith({{fillOrderTag, 3, {1}}}, {{fillOrderTag, 3, {2}}}), fillOrderTag, 1);
        row("FillOrder 2, then 1 of type IFD", greyWith({{fillOrderTag, 3, {2}}}, {{fillOrderTag, 13, {1}}}),
            fillOrderTag, 2);
        row("FillOrder of a type no reader knows, then 2", greyWith({{fillOrderTag, 99, {2}}}, {{fillOrderTag, 3, {2}}}),
            fillOrderTag, none);
        row("ImageWidth 8, then 16", greyWith({}, {{imageWidthTag, 3, {16}}}), imageWidthTag, 8);

        // Tags libtiff cannot do without.
        row("ImageWidth in two values", greyWith({{imageWidthTag, 3, {8, 8}}}), imageWidthTag, noDirectory);
        row("ImageWidth, IFD", greyWith({{imageWidthTag, 13, {8}}}), imageWidthTag, noDirectory);
        row("ImageWidth of a type no reader knows, then 8",
            greyWith({{imageWidthTag, 99, {8}}}, {{imageWidthTag, 3, {8}}}), imageWidthTag, noDirectory);
        row("RowsPerStrip 8, LONG8", greyWith({{rowsPerStripTag, 16, {8}}}), rowsPerStripTag, 8);
        row("RowsPerStrip 0", greyWith({{rowsPerStripTag, 3, {0}}}), rowsPerStripTag, noDirectory);
        row("PlanarConfiguration 3", greyWith({{284, 3, {3}}}), 284, noDirectory);
        row("TileDepth 0", greyWith({}, {{32998, 4, {0}}}), 32998, noDirectory);
        row("SamplesPerPixel 0", greyWith({{samplesPerPixelTag, 3, {0}}}), samplesPerPixelTag, noDirectory);
        row("BitsPerSample 8, RATIONAL", greyWith({{bitsPerSampleTag, 5, {(quint64(1) << 32) | 8}}}), bitsPerSampleTag,
            noDirectory);
        row("BitsPerSample 8 and 16, one sample", greyWith({{bitsPerSampleTag, 3, {8, 16}}}), bitsPerSampleTag, 8);
        row("Compression 1 and 5, one sample", greyWith({{259, 3, {1, 5}}}), 259, 1);
        row("Compression 1, FLOAT", greyWith({{259, 11, {0x3f800000}}}), 259, noDirectory);

        // StripOffsets and TileOffsets, StripByteCounts and TileByteCounts:
        // the later of each pair.
        const QByteArray grey = greyWith({});
        row("StripOffsets, then TileOffsets", greyWith({}, {{tileOffsetsTag, 4, {72}}}), stripOffsetsTag, 72);
        row("TileOffsets, then StripOffsets",
            TiffFixtures::withTiffEntry(grey, {tileOffsetsTag, 4, {72}}, entryIndex(grey, stripOffsetsTag)),
            stripOffsetsTag, 8);
        row("StripOffsets, TileOffsets, then StripOffsets again",
            TiffFixtures::withTiffEntry(greyWith({}, {{tileOffsetsTag, 4, {72}}}), {stripOffsetsTag, 4, {8}}, 100),
            stripOffsetsTag, 72);
        row("StripOffsets of a type no reader knows, then TileOffsets",
            greyWith({{stripOffsetsTag, 99, {8}}}, {{tileOffsetsTag, 4, {72}}}), stripOffsetsTag, 72);
        row("StripOffsets, then TileOffsets of a type no reader knows", greyWith({}, {{tileOffsetsTag, 99, {72}}}),
            stripOffsetsTag, noDirectory);
        row("StripOffsets, IFD", greyWith({{stripOffsetsTag, 13, {8}}}), stripOffsetsTag, noDirectory);
        row("StripByteCounts, then TileByteCounts", greyWith({}, {{tileByteCountsTag, 4, {128}}}), stripByteCountsTag,
            128);
        row("TileByteCounts, then StripByteCounts",
            TiffFixtures::withTiffEntry(grey, {tileByteCountsTag, 4, {128}}, entryIndex(grey, stripByteCountsTag)),
            stripByteCountsTag, 64);
    }
    void theDirectoryIsReadAsLibtiffReadsIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, tag);
        QFETCH(qint64, taken);
        const QString file = path(QStringLiteral("directory.tif"));
        writeBytes(file, bytes);
        QCOMPARE(libtiffTakes(file, tag), taken);
        QCOMPARE(checkTakes(bytes, tag), taken);
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole == (taken != -1), facts.fault ? facts.fault : "whole");
    }

    // Every entry of a directory given each type, known or not, and counts
    // of none to more than the file holds: the check passes none of them
    // that libtiff reads no directory of, and reads each byte a few times.
    void directoriesTheCheckPassesLibtiffReads()
    {
        const QByteArray grey = greyWith({{fillOrderTag, 3, {1}}, {284, 3, {1}}});
        const int entries = int(greyEntries().size()) + 2;
        const QString file = path(QStringLiteral("mutated.tif"));
        QStringList wrong;
        for (int e = 0; e < entries; ++e) {
            const qsizetype at = TiffFixtures::tiffDirectory(grey).start + 2 + e * 12;
            for (const int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 99}) {
                for (const quint32 count : {0u, 1u, 2u, 3u, 4097u, 0xffffffffu}) {
                    QByteArray bytes = grey;
                    bytes[at + 2] = char(type & 0xff);
                    bytes[at + 3] = char(type >> 8);
                    for (int k = 0; k < 4; ++k)
                        bytes[at + 4 + k] = char((count >> (8 * k)) & 0xff);
                    const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
                    QVERIFY(facts.bytesRead <= 3 * quint64(bytes.size()));
                    if (!facts.whole)
                        continue;
                    writeBytes(file, bytes);
                    if (libtiffTakes(file, imageWidthTag) == -1)
                        wrong << QStringLiteral("entry %1 of type %2, count %3").arg(e).arg(type).arg(count);
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    }

    // libjpeg finds the frame header of a strip's stream by its markers: a
    // byte of 0xff, any more as fill, then its code. Anything else where
    // a marker belongs it skips with a warning, a stuffed zero too, which
    // is damage: the check once took a stuffed zero for a segment and went
    // by its "length" past a progressive frame claiming 8192 x 65488 to a
    // small one, and libjpeg decoded the large one for seconds and a
    // gigabyte. Refused before libtiff starts; fill bytes are fine.
    void jpegMarkersAreWalkedAsLibjpegWalksThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");

        PictureFixtures::JpegRecipe r;
        r.width = 64;
        r.height = 16;
        r.colours = PictureFixtures::JpegColours::Grey;
        r.progressive = true;
        const QByteArray jpeg = PictureFixtures::jpeg(r);
        const QByteArray start("\xff\xd8", 2);
        QVERIFY(jpeg.startsWith(start));
        const QByteArray rest = jpeg.mid(2);
        const auto strip = [](QSize size, const QByteArray& stream) {
            return TiffFixtures::greyTiffOfStrips(size, size.height(), jpegCoding, {stream});
        };
        QTest::newRow("progressive 64 x 16 as written") << strip(QSize(64, 16), jpeg) << true;
        QTest::newRow("fill bytes ahead of its first marker")
            << strip(QSize(64, 16), start + QByteArray(100, '\xff') + rest) << true;

        const QByteArray claiming = PictureFixtures::withJpegFrame(jpeg, 8192, 65488).mid(2);
        const int length = int(claiming.size()) + 2;
        const QByteArray stuffed = start + QByteArray("\xff\x00", 2) + char(length >> 8) + char(length & 0xff)
                                   + claiming + frameHeader;
        QTest::newRow("a stuffed zero ahead of a progressive frame claiming 8192 x 65488")
            << strip(QSize(8192, 16), stuffed) << false;
        QTest::newRow("a stray byte ahead of its first marker") << strip(QSize(64, 16), start + "\x42" + rest) << false;
        QTest::newRow("a second start marker") << strip(QSize(64, 16), start + start + rest) << false;
    }
    void jpegMarkersAreWalkedAsLibjpegWalksThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole == whole, facts.fault ? facts.fault : "whole");
        const QString file = path(QStringLiteral("markers.tif"));
        writeBytes(file, bytes);
        if (whole) {
            QCOMPARE(PictureFile::open(file)->image().size(), facts.size);
            return;
        }
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY(!opening.opened);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }
};

QTEST_MAIN(TiffCheckTest)
#include "test_TiffCheck.moc"
