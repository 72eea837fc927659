#include "BenchHarness.h"

#include "picturefiles/PictureFile.h"
#include "picturefiles/TiffCheck.h"
#include "platform/FrameworkException.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// The look over a TIFF before it is decoded, which no other picture can be
// opened beside: on a plain file of strips, and on files whose strips or
// tiles share their bytes, the size of each picture claimed. Its time must
// grow with the file's bytes, never with the strips times the bytes.
namespace {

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

// A little-endian TIFF of grey levels: `data` after the header, its
// pieces as strips of `rows` rows, or as tiles of `tile` square when not
// 0, and `unknownTags` entries no reader knows.
QByteArray greyTiff(QSize size, int rows, int tile, int compression, const QByteArray& data,
                    const std::vector<Piece>& pieces, int unknownTags = 0)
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
    struct Field
    {
        quint16 tag;
        std::vector<quint32> values;
    };
    std::vector<Field> fields = {{256, {quint32(size.width())}}, {257, {quint32(size.height())}}, {258, {8}},
                                 {259, {quint32(compression)}},  {262, {1}},                      {277, {1}}};
    if (tile == 0) {
        fields.push_back({273, offsets});
        fields.push_back({278, {quint32(rows)}});
        fields.push_back({279, counts});
    } else {
        fields.push_back({322, {quint32(tile)}});
        fields.push_back({323, {quint32(tile)}});
        fields.push_back({324, offsets});
        fields.push_back({325, counts});
    }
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
    return checks(greyTiff(s, rows, 0, 1, data, pieces), true);
});

// As many 16 x 16 JPEG tiles as the picture needs, all on one run of fill
// bytes of a byte a pixel over 16 before its frame header.
MIROVANE_BENCH("tiffcheck/JPEG tiles on one run of fill bytes", sizes, [](QSize s) {
    const QByteArray frame("\xff\xc0\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);
    const QByteArray data = QByteArray("\xff\xd8", 2) + QByteArray(qsizetype(s.width()) * s.height() / 16, '\xff') + frame;
    const int tiles = ((s.width() + 15) / 16) * ((s.height() + 15) / 16);
    const std::vector<Piece> pieces(size_t(tiles), Piece{0, quint32(data.size())});
    return checks(greyTiff(s, 0, 16, 7, data, pieces), true);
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
    return checks(greyTiff(s, 0, 16, 7, data, pieces), false);
});

// Deflate strips of 64 rows, every one on the same stream of zeros, of a
// picture eight times as high.
MIROVANE_BENCH("tiffcheck/Deflate strips on one stream", sizes, [](QSize s) {
    const QByteArray zeros = qCompress(QByteArray(qsizetype(s.width()) * 64, '\0'), 9).mid(4);
    const std::vector<Piece> pieces(size_t(s.height() * 8 / 64), Piece{0, quint32(zeros.size())});
    return checks(greyTiff(QSize(s.width(), s.height() / 8 * 64), 64, 0, 8, zeros, pieces), false);
});

// A first directory as long as libtiff reads, all but a few of its
// entries unknown; the size only names the case.
MIROVANE_BENCH("tiffcheck/4086 unknown tags", {QSize(1000, 1000)}, [](QSize) {
    const QByteArray data(64 * 64, '\x40');
    return checks(greyTiff(QSize(64, 64), 64, 0, 1, data, {Piece{0, 64 * 64}}, 4096 - 10), true);
});

// The same file opened whole, beside the check: libtiff reads the
// directory in the toolkit's reader, and takes each unknown tag into its
// table of tags one by one, sorting it again every time.
MIROVANE_BENCH("tiffcheck/4086 unknown tags, opened", {QSize(1000, 1000)}, [](QSize) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unknown-tags.tif"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(greyTiff(QSize(64, 64), 64, 0, 1, QByteArray(64 * 64, '\x40'), {Piece{0, 64 * 64}}, 4096 - 10));
    file.close();
    return [path] {
        try {
            PictureFile::open(path);
        } catch (const FrameworkException&) {
            std::fprintf(stderr, "the file with unknown tags did not open\n");
        }
    };
});

} // namespace
