#include "platform/TiffCheck.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr quint64 huge = ~quint64(0);

// Products and sums that stop at the largest value instead of wrapping:
// a frame's byte counts can be far past 64 bits for a hostile directory,
// and then no file holds them.
quint64 times(quint64 a, quint64 b)
{
    return b != 0 && a > huge / b ? huge : a * b;
}

quint64 plus(quint64 a, quint64 b)
{
    return a > huge - b ? huge : a + b;
}

quint64 divideUp(quint64 a, quint64 b)
{
    return a / b + (a % b != 0 ? 1 : 0);
}

// The tags the check reads. libtiff takes the first of a tag that comes
// twice and ignores the others.
enum Tag : quint16 {
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    Photometric = 262,
    StripOffsets = 273,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    PlanarConfiguration = 284,
    ColorMap = 320,
    TileWidth = 322,
    TileLength = 323,
    TileOffsets = 324,
    TileByteCounts = 325,
    JpegInterchangeFormat = 513,
    JpegInterchangeFormatLength = 514,
    YCbCrSubSampling = 530,
};

constexpr Tag readTags[] = {ImageWidth,          ImageLength,    BitsPerSample,  Compression,
                            Photometric,         StripOffsets,   SamplesPerPixel, RowsPerStrip,
                            StripByteCounts,     PlanarConfiguration, ColorMap,  TileWidth,
                            TileLength,          TileOffsets,    TileByteCounts, JpegInterchangeFormat,
                            JpegInterchangeFormatLength, YCbCrSubSampling};
constexpr int readTagCount = int(sizeof(readTags) / sizeof(readTags[0]));

// The bytes of one value of each field type; 0 for types libtiff does not
// know, whose entries it ignores.
int typeSize(quint16 type)
{
    switch (type) {
    case 1:   // BYTE
    case 2:   // ASCII
    case 6:   // SBYTE
    case 7:   // UNDEFINED
        return 1;
    case 3:   // SHORT
    case 8:   // SSHORT
        return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
        return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
    case 16:  // LONG8
    case 17:  // SLONG8
    case 18:  // IFD8
        return 8;
    default:
        return 0;
    }
}

struct Entry
{
    bool present = false;
    quint16 type = 0;
    quint64 count = 0;
    // Where the values are: in the entry itself, or where it points.
    quint64 at = 0;
};

class File
{
public:
    File(const QByteArray& data)
        : m_p(reinterpret_cast<const uchar*>(data.constData()))
        , m_size(quint64(data.size()))
    {
    }

    quint64 size() const { return m_size; }
    bool holds(quint64 at, quint64 length) const { return at <= m_size && length <= m_size - at; }

    void setBigEndian(bool big) { m_bigEndian = big; }
    // An unsigned number of `bytes` bytes at `at`, which holds() them.
    quint64 number(quint64 at, int bytes) const
    {
        quint64 v = 0;
        for (int k = 0; k < bytes; ++k) {
            const quint64 byte = m_p[at + quint64(k)];
            v |= byte << (8 * (m_bigEndian ? bytes - 1 - k : k));
        }
        return v;
    }

    // The index-th value of an entry as an unsigned integer; none for a
    // type that is not an integer, a negative value or one past the entry.
    std::optional<quint64> value(const Entry& e, quint64 index) const
    {
        if (!e.present || index >= e.count)
            return std::nullopt;
        bool isSigned = false;
        int bytes = 0;
        switch (e.type) {
        case 6: isSigned = true; [[fallthrough]];
        case 1: bytes = 1; break;
        case 8: isSigned = true; [[fallthrough]];
        case 3: bytes = 2; break;
        case 9: isSigned = true; [[fallthrough]];
        case 4:
        case 13: bytes = 4; break;
        case 17: isSigned = true; [[fallthrough]];
        case 16:
        case 18: bytes = 8; break;
        default: return std::nullopt;
        }
        const quint64 at = e.at + index * quint64(bytes);
        if (!holds(at, quint64(bytes)))
            return std::nullopt;
        const quint64 v = number(at, bytes);
        if (isSigned && (v >> (8 * bytes - 1)) != 0)
            return std::nullopt;
        return v;
    }

private:
    const uchar* m_p;
    quint64 m_size;
    bool m_bigEndian = false;
};

// The codings libtiff has a decoder for. It opens a file of any other and
// fails only at its first strip, after the toolkit's reader took the frame.
bool decodable(quint64 compression)
{
    switch (compression) {
    case 1:      // none
    case 2:      // CCITT modified Huffman
    case 3:      // CCITT group 3 fax
    case 4:      // CCITT group 4 fax
    case 5:      // LZW
    case 6:      // old-style JPEG
    case 7:      // JPEG
    case 8:      // Deflate
    case 32766:  // NeXT
    case 32771:  // CCITT modified Huffman, word-aligned
    case 32773:  // PackBits
    case 32809:  // ThunderScan
    case 32909:  // Pixar log
    case 32946:  // Deflate, the old code
    case 34661:  // JBIG
    case 34676:  // SGI log
    case 34677:  // SGI log, 24 bits
    case 34887:  // LERC
    case 34925:  // LZMA
    case 50000:  // Zstandard
    case 50001:  // WebP
        return true;
    default:
        return false;
    }
}

// JPEG in Huffman codes takes a bit at least for each block of 64
// samples, whose samples decode to 512 bytes at most (four luminance
// blocks to two of colour at the widest sub-sampling, 12 bits a sample);
// a margin on top.
quint64 huffmanJpegBytes(quint64 decoded)
{
    return divideUp(decoded, 4096);
}

enum class JpegFrame { Missing, Huffman, Arithmetic };

// The coding of the JPEG stream a strip or tile holds, from its frame
// header: a stream of its own, with only tables (never the frame header)
// shared in the directory. Missing when the stream does not open with its
// start marker and reach its frame header before any scan.
JpegFrame jpegFrame(const uchar* p, quint64 at, quint64 size)
{
    const quint64 end = at + size;
    if (size < 2 || p[at] != 0xff || p[at + 1] != 0xd8)
        return JpegFrame::Missing;
    quint64 pos = at + 2;
    while (pos + 2 <= end) {
        if (p[pos] != 0xff)
            return JpegFrame::Missing;
        const uchar marker = p[pos + 1];
        if (marker == 0xff) {  // fill
            ++pos;
            continue;
        }
        // Frame headers; C4 (Huffman tables), C8 and CC (arithmetic
        // conditioning) share the range.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return marker >= 0xc9 ? JpegFrame::Arithmetic : JpegFrame::Huffman;
        if (marker == 0xda || marker == 0xd9)
            return JpegFrame::Missing;
        if ((marker >= 0xd0 && marker <= 0xd8) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (pos + 4 > end)
            return JpegFrame::Missing;
        const quint64 length = (quint64(p[pos + 2]) << 8) | p[pos + 3];
        if (length < 2)
            return JpegFrame::Missing;
        pos += 2 + length;
    }
    return JpegFrame::Missing;
}

TiffCheck::Facts refused(TiffCheck::Facts facts, const char* fault)
{
    facts.whole = false;
    facts.fault = fault;
    return facts;
}

} // namespace

quint64 TiffCheck::leastCodedBytes(quint64 decoded, quint64 rows, quint64 compression)
{
    if (decoded == 0)
        return 0;
    switch (compression) {
    case 1:      // none
        return decoded;
    case 32773:  // PackBits: two bytes repeat one byte at most 128 times
        return divideUp(decoded, 64);
    case 5:      // LZW: a code of at least 9 bits names a string shorter than 4096 bytes
        return divideUp(decoded, 4096);
    case 8:      // Deflate: two bits at least for each match of at most 258 bytes,
    case 32946:  // 1032 bytes to the byte; a margin on top
        return divideUp(decoded, 2048);
    case 6:      // Old-style JPEG knows only Huffman codes
        return huffmanJpegBytes(decoded);
    case 2:      // The fax codes: every row has a code of a bit at least
    case 3:
    case 4:
    case 32771:
        return std::max<quint64>(divideUp(rows, 8), 1);
    default:
        return 1;
    }
}

TiffCheck::Facts TiffCheck::inspect(const QByteArray& data)
{
    Facts facts;
    File file(data);
    if (!file.holds(0, 8))
        return facts;
    const bool little = data.startsWith("II");
    if (!little && !data.startsWith("MM"))
        return facts;
    file.setBigEndian(!little);
    const quint64 version = file.number(2, 2);
    if (version != 42 && version != 43)
        return facts;
    const bool big = version == 43;
    quint64 directory = 0;
    if (big) {
        // The size of an offset, always 8, and a word of zero.
        if (!file.holds(0, 16) || file.number(4, 2) != 8 || file.number(6, 2) != 0)
            return refused(facts, "not a BigTIFF header");
        directory = file.number(8, 8);
    } else {
        directory = file.number(4, 4);
    }

    // The directory: its count of entries, the entries and the offset of
    // the next directory.
    const int countBytes = big ? 8 : 2;
    const quint64 entryBytes = big ? 20 : 12;
    const int offsetBytes = big ? 8 : 4;
    if (directory == 0 || !file.holds(directory, quint64(countBytes)))
        return refused(facts, "the first directory lies past the end of the file");
    const quint64 entries = file.number(directory, countBytes);
    if (!file.holds(plus(directory, quint64(countBytes)), plus(times(entries, entryBytes), quint64(offsetBytes))))
        return refused(facts, "the first directory is cut off");

    Entry found[readTagCount];
    const auto slot = [](quint16 tag) {
        for (int i = 0; i < readTagCount; ++i)
            if (readTags[i] == tag)
                return i;
        return -1;
    };
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 at = directory + quint64(countBytes) + i * entryBytes;
        const quint16 tag = quint16(file.number(at, 2));
        Entry e;
        e.present = true;
        e.type = quint16(file.number(at + 2, 2));
        e.count = file.number(at + 4, big ? 8 : 4);
        const quint64 field = at + (big ? 12 : 8);
        const int size = typeSize(e.type);
        if (size == 0)
            continue;
        // Values that fit the entry's last field are kept there; others
        // where it points, which must be within the file, whatever the tag:
        // libtiff drops a tag whose values it cannot read, and goes on as
        // if the file had never had it.
        const quint64 bytes = times(e.count, quint64(size));
        if (bytes <= quint64(offsetBytes)) {
            e.at = field;
        } else {
            e.at = file.number(field, offsetBytes);
            if (!file.holds(e.at, bytes))
                return refused(facts, "a value of the first directory lies past the end of the file");
        }
        const int s = slot(tag);
        if (s >= 0 && !found[s].present)
            found[s] = e;
    }
    const auto entry = [&](Tag tag) -> const Entry& { return found[slot(tag)]; };
    const auto first = [&](Tag tag, quint64 absent) -> std::optional<quint64> {
        const Entry& e = entry(tag);
        return e.present ? file.value(e, 0) : std::optional<quint64>(absent);
    };

    const std::optional<quint64> width = file.value(entry(ImageWidth), 0);
    const std::optional<quint64> height = file.value(entry(ImageLength), 0);
    if (!width || !height || *width == 0 || *height == 0)
        return refused(facts, "the first directory has no frame");
    facts.size = QSize(int(std::min<quint64>(*width, INT_MAX)), int(std::min<quint64>(*height, INT_MAX)));

    const std::optional<quint64> bitsPerSample = first(BitsPerSample, 1);
    const std::optional<quint64> samplesPerPixel = first(SamplesPerPixel, 1);
    const std::optional<quint64> compression = first(Compression, 1);
    const std::optional<quint64> planar = first(PlanarConfiguration, 1);
    const std::optional<quint64> photometric = first(Photometric, huge);
    if (!bitsPerSample || !samplesPerPixel || !compression || !planar || !photometric || *bitsPerSample == 0
        || *samplesPerPixel == 0)
        return refused(facts, "the first directory's samples cannot be read");
    const quint64 bits = *bitsPerSample;
    const quint64 samples = *samplesPerPixel;
    const bool separate = *planar == 2 && samples > 1;
    if (!decodable(*compression))
        return refused(facts, "the strips are in a coding there is no decoder for");
    // libtiff's fax decoder takes one bit a pixel and nothing else.
    const bool fax = *compression == 2 || *compression == 3 || *compression == 4 || *compression == 32771;
    if (fax && bits != 1)
        return refused(facts, "fax codes for more than a bit a pixel");

    // A palette picture without its whole colour map would be read as
    // grey levels.
    if (*photometric == 3) {
        const Entry& map = entry(ColorMap);
        if (!map.present || bits > 16 || map.count != (quint64(3) << bits))
            return refused(facts, "the palette picture has no whole colour map");
    }

    // The bytes of a strip of `rows` rows, or a tile, as the decoder makes
    // them: sub-sampled colour difference samples in blocks, every other
    // picture in rows of whole bytes.
    const auto decodedBytes = [&](quint64 columns, quint64 rows) -> quint64 {
        if (!separate && *photometric == 6 && samples == 3 && *compression != 7) {
            const Entry& sub = entry(YCbCrSubSampling);
            const quint64 across = sub.present ? file.value(sub, 0).value_or(0) : 2;
            const quint64 down = sub.present ? file.value(sub, 1).value_or(0) : 2;
            const auto valid = [](quint64 f) { return f == 1 || f == 2 || f == 4; };
            if (!valid(across) || !valid(down))
                return 0;
            const quint64 block = across * down + 2;
            const quint64 row = divideUp(times(times(divideUp(columns, across), block), bits), 8);
            return times(row, divideUp(rows, down));
        }
        const quint64 row = divideUp(times(times(columns, bits), separate ? 1 : samples), 8);
        return times(row, rows);
    };

    // Strips or tiles, and how many the frame needs.
    const bool tiled = entry(TileWidth).present || entry(TileLength).present;
    quint64 needed = 0;
    quint64 perPlane = 0;
    quint64 stripRows = 0;
    quint64 tileBytes = 0;
    if (tiled) {
        const std::optional<quint64> tileWidth = file.value(entry(TileWidth), 0);
        const std::optional<quint64> tileLength = file.value(entry(TileLength), 0);
        if (!tileWidth || !tileLength || *tileWidth == 0 || *tileLength == 0)
            return refused(facts, "the tiles have no size");
        perPlane = times(divideUp(*width, *tileWidth), divideUp(*height, *tileLength));
        tileBytes = decodedBytes(*tileWidth, *tileLength);
    } else {
        const std::optional<quint64> rows = first(RowsPerStrip, 0xffffffffu);
        if (!rows || *rows == 0)
            return refused(facts, "the strips have no rows");
        stripRows = std::min(*rows, *height);
        perPlane = divideUp(*height, stripRows);
    }
    needed = times(perPlane, separate ? samples : 1);

    // libtiff takes strip and tile offsets from either tag, and so their
    // byte counts.
    const auto either = [&](Tag own, Tag other) -> const Entry& { return entry(own).present ? entry(own) : entry(other); };
    const Entry& offsets = tiled ? either(TileOffsets, StripOffsets) : either(StripOffsets, TileOffsets);
    const Entry& counts = tiled ? either(TileByteCounts, StripByteCounts) : either(StripByteCounts, TileByteCounts);
    if (!offsets.present || offsets.count < needed)
        return refused(facts, "the strips or tiles do not cover the frame");
    // libtiff works out the byte count of a picture's one strip where it is
    // left out, nought, or for uncompressed data, other than the frame's
    // bytes or past the end of the file, as writers have long left it: the
    // frame's bytes when uncompressed, the rest of the file otherwise. Of
    // several strips it works out none.
    const bool oneStrip = !tiled && needed == 1;
    if (!counts.present && !oneStrip && *compression != 1)
        return refused(facts, "compressed strips without their byte counts");
    if (counts.present && counts.count < needed)
        return refused(facts, "the strips or tiles do not cover the frame");

    const quint64 tileRows = tiled ? *file.value(entry(TileLength), 0) : 0;
    for (quint64 i = 0; i < needed; ++i) {
        quint64 decoded = tileBytes;
        quint64 rows = tileRows;
        if (!tiled) {
            const quint64 top = (i % perPlane) * stripRows;
            rows = std::min(stripRows, *height - top);
            decoded = decodedBytes(*width, rows);
        }
        const std::optional<quint64> offset = file.value(offsets, i);
        std::optional<quint64> count = counts.present ? file.value(counts, i) : std::optional<quint64>(decoded);
        if (oneStrip && offset && *offset != 0) {
            const quint64 rest = *offset < file.size() ? file.size() - *offset : 0;
            const bool uncompressed = *compression == 1;
            if (!counts.present || !count || *count == 0 || (uncompressed && (*count > rest || *count < decoded)))
                count = uncompressed ? decoded : rest;
        }
        if (!offset || !count || *count == 0)
            return refused(facts, "a strip or tile has no data");
        if (!file.holds(*offset, *count))
            return refused(facts, "a strip or tile lies past the end of the file");
        quint64 least = leastCodedBytes(decoded, rows, *compression);
        // JPEG has a bound only in Huffman codes, which its frame header
        // tells.
        if (*compression == 7) {
            const JpegFrame frame = jpegFrame(reinterpret_cast<const uchar*>(data.constData()), *offset, *count);
            if (frame == JpegFrame::Missing)
                return refused(facts, "a JPEG strip or tile without its frame header");
            if (frame == JpegFrame::Huffman)
                least = huffmanJpegBytes(decoded);
        }
        if (*count < least)
            return refused(facts, "a strip or tile is too short for its pixels");
    }

    // Old-style JPEG keeps a whole JPEG stream at an offset of its own.
    if (entry(JpegInterchangeFormat).present) {
        const std::optional<quint64> at = file.value(entry(JpegInterchangeFormat), 0);
        const std::optional<quint64> length =
            entry(JpegInterchangeFormatLength).present ? file.value(entry(JpegInterchangeFormatLength), 0) : 1;
        if (!at || !length || !file.holds(*at, std::max<quint64>(*length, 1)))
            return refused(facts, "the JPEG stream lies past the end of the file");
    }

    facts.whole = true;
    facts.fault = nullptr;
    return facts;
}
