#include "picturefiles/TiffCheck.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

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
    FillOrder = 266,
    StripOffsets = 273,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    PlanarConfiguration = 284,
    Predictor = 317,
    ColorMap = 320,
    TileWidth = 322,
    TileLength = 323,
    TileOffsets = 324,
    TileByteCounts = 325,
    JpegInterchangeFormat = 513,
    JpegInterchangeFormatLength = 514,
    YCbCrSubSampling = 530,
    ImageDepth = 32997,
    TileDepth = 32998,
};

constexpr Tag readTags[] = {ImageWidth,          ImageLength,    BitsPerSample,  Compression,
                            Photometric,         FillOrder,      StripOffsets,   SamplesPerPixel,
                            RowsPerStrip,        StripByteCounts, PlanarConfiguration, ColorMap,
                            TileWidth,           TileLength,     TileOffsets,    TileByteCounts,
                            Predictor,           JpegInterchangeFormat, JpegInterchangeFormatLength,
                            YCbCrSubSampling,    ImageDepth,     TileDepth};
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
    // Its place in the directory, which libtiff reads in order.
    quint64 index = 0;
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
    const uchar* bytes() const { return m_p; }
    // The bytes read so far, a byte read twice counted twice.
    quint64 read() const { return m_read; }
    void readMore(quint64 bytes) const { m_read += bytes; }

    // An unsigned number of `bytes` bytes at `at`, which holds() them.
    quint64 number(quint64 at, int bytes) const
    {
        m_read += quint64(bytes);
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
    mutable quint64 m_read = 0;
};

// The codings libtiff has a decoder for. It opens a file of any other and
// fails only at its first strip, after the frame was taken.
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

enum class JpegFrame { Missing, Huffman, Progressive, Arithmetic, Overlong };

struct JpegWalk
{
    JpegFrame frame = JpegFrame::Missing;
    // Where the frame header's marker is.
    quint64 at = 0;
    // The samples of the frame it declares, every component's; nought
    // where the header is cut short.
    quint64 samples = 0;
};

// The coding of the JPEG stream a strip or tile holds, from its frame
// header: a stream of its own, with only tables (never the frame header)
// shared in the directory. Missing when the stream does not open with its
// start marker and reach its frame header before any scan.
//
// The walk reads no more than `budget` bytes, and takes what it read off
// it: strips or tiles apart from each other are walked in at most the
// file's bytes together, and a file whose strips overlap so that their
// walks go over the same bytes again and again runs out (Overlong). A run
// of fill bytes is read through at once.
JpegWalk jpegFrame(const uchar* p, quint64 at, quint64 size, quint64& budget)
{
    const auto spend = [&budget](quint64 bytes) {
        if (bytes > budget)
            return false;
        budget -= bytes;
        return true;
    };
    const quint64 end = at + size;
    if (size < 2)
        return {};
    if (!spend(2))
        return {JpegFrame::Overlong};
    if (p[at] != 0xff || p[at + 1] != 0xd8)
        return {};
    quint64 pos = at + 2;
    while (pos + 2 <= end) {
        if (!spend(2))
            return {JpegFrame::Overlong};
        if (p[pos] != 0xff)
            return {};
        if (p[pos + 1] == 0xff) {
            // Fill: the marker follows the last of the run.
            const quint64 limit = std::min(end, pos + 2 + budget);
            quint64 next = pos + 2;
            while (next < limit && p[next] == 0xff)
                ++next;
            if (next == limit && limit < end) {
                budget = 0;
                return {JpegFrame::Overlong};
            }
            budget -= next - (pos + 2);
            if (next == end)
                return {};
            pos = next - 1;
        }
        const uchar marker = p[pos + 1];
        // Frame headers; C4 (Huffman tables), C8 and CC (arithmetic
        // conditioning) share the range.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            JpegWalk walk{marker >= 0xc9   ? JpegFrame::Arithmetic
                          : marker == 0xc2 ? JpegFrame::Progressive
                                           : JpegFrame::Huffman,
                          pos};
            // Its length, precision, lines, samples a line and components.
            if (pos + 10 <= end) {
                if (!spend(8))
                    return {JpegFrame::Overlong};
                const quint64 lines = (quint64(p[pos + 5]) << 8) | p[pos + 6];
                const quint64 columns = (quint64(p[pos + 7]) << 8) | p[pos + 8];
                walk.samples = lines * columns * p[pos + 9];
            }
            return walk;
        }
        if (marker == 0xda || marker == 0xd9)
            return {};
        if ((marker >= 0xd0 && marker <= 0xd8) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (pos + 4 > end)
            return {};
        if (!spend(2))
            return {JpegFrame::Overlong};
        const quint64 length = (quint64(p[pos + 2]) << 8) | p[pos + 3];
        if (length < 2)
            return {};
        pos += 2 + length;
    }
    return {};
}

TiffCheck::Facts refused(TiffCheck::Facts facts, const char* fault)
{
    facts.whole = false;
    facts.fault = fault;
    return facts;
}

// The work libtiff's decoders may do for a file before it is refused as
// taking far too long. libtiff's RGBA reading decodes each strip or tile
// the frame needs once, in order, and a decoder's time goes with the bytes
// it is fed and the pixels it makes. Some codings can be fed any number of
// bytes that make nothing (PackBits' no-op runs, LZW's clear codes,
// Deflate's empty stored blocks, JPEG's tables before its frame), so a
// stream shared by many strips costs its whole length again for each; and
// a tile is decoded whole, however little of it lies in the frame.
//
// Bytes fed: strips or tiles that lie apart feed each byte of the file
// once. Those that share a stream are blank ones a writer stored once, and
// a stream holds hardly more bytes than it makes in any coding (LZW, the
// worst, grows data that will not compress by half at most). Twice the
// file and twice the bytes made leave room for both, and for writers whose
// byte counts run on past their data; a one-row strip per row of a picture
// 32767 high, all on one stream of 0.7 MB that makes a pixel, is fed 24,000
// times its file.
constexpr quint64 fedPerFileByte = 2;
constexpr quint64 fedPerMadeByte = 2;

// Bytes made: strips make the frame's rows, and tiles are decoded whole
// however little of them lies in the frame. The bound is of what the
// picture shows, the frame at the bytes of its colour and alpha samples:
// libtiff decodes every sample of a strip or tile, and a pixel claiming
// thousands of samples beside them would have it decode thousands of
// frames for one. Four frames, for sub-sampled colour in strips shorter
// than its blocks (decoded a block high for each strip) and edge tiles
// padded out past a large picture; and a floor, under which no picture is
// refused: a few hundred megabytes, which libtiff decodes in well under a
// second, hold the tiles of 1536 to 4096 that some writers give a picture
// of 100 x 100, and a picture one row high in tiles of 1024. Tiles of
// 16 x 65488 across a picture one row 32767 wide make 2 GB; a pixel of
// 1000 samples in tiles of 16 x 1024 across it, 33 GB.
constexpr quint64 madePerFrameByte = 4;
constexpr quint64 madeFloor = quint64(256) << 20;

// What a decoded byte costs the decoder, in bytes of the quickest ones'
// work, so that the floor is about the same time in every coding. On a
// flat picture from as little data as each needs, libtiff makes a byte of
// most codings in two nanoseconds at most (Deflate behind a predictor);
// LZMA and LERC take twice that, and undoing the floating-point predictor
// adds two more; PixarLog takes 13, turning every sample through floating
// point. libjpeg's progressive decoding goes over every block again for
// each of up to 100 scans, and its arithmetic decoding, which goes on
// with zeros where the data ends, takes 40; libjbig decodes pixel by
// pixel, 45 a byte without typical prediction, from 94 bytes of data for
// a bitmap of 4096 x 4096.
constexpr quint64 slowJpegWork = 16;

quint64 codingWork(quint64 compression, quint64 predictor)
{
    const quint64 predicted = predictor == 3 ? 1 : 0;
    switch (compression) {
    case 34925:  // LZMA
    case 34887:  // LERC
        return 2 + predicted;
    case 32909:  // PixarLog
        return 8;
    case 34661:  // JBIG
        return 16;
    default:
        return 1 + predicted;
    }
}

// The colour samples of a pixel, as libtiff's RGBA reading and the sample
// reading take them: one for grey and palette pictures (and masks), three
// for RGB, YCbCr and L*a*b*, four for separated inks. Where the kind is
// none they know, nothing is decoded; four leaves every sample of a known
// kind room.
quint64 colourSamples(quint64 photometric, quint64 samples)
{
    switch (photometric) {
    case 0:      // white is zero
    case 1:      // black is zero
    case 3:      // palette
    case 4:      // transparency mask
    case 32844:  // LogL
        return 1;
    case 2:      // RGB
    case 6:      // YCbCr
    case 8:      // CIE L*a*b*
    case 9:      // ICC L*a*b*
    case 10:     // ITU L*a*b*
    case 32845:  // LogLuv
        return 3;
    case 5:      // separated inks
        return 4;
    case huge:   // none given: libtiff takes three samples or more for RGB
        return samples >= 3 ? 3 : 1;
    default:
        return 4;
    }
}

// The 20-byte header a JBIG stream opens with, as libjbig reads it: the
// lowest resolution layer it holds, the planes of its bitmap, and the
// bitmap's size at full resolution. libjbig takes memory for every plane
// of that bitmap the moment it has read the header, and ends the program
// when it cannot have it; libtiff hands it the stream with its bits
// reversed unless the file's fill order is that of libjbig's own.
struct JbigHeader
{
    int lowestLayer = 0;
    int planes = 0;
    quint64 width = 0;
    quint64 height = 0;
};

JbigHeader jbigHeader(const uchar* p, bool reversed)
{
    uchar b[20];
    for (int i = 0; i < 20; ++i) {
        uchar v = p[i];
        if (reversed) {
            v = uchar(((v & 0xf0) >> 4) | ((v & 0x0f) << 4));
            v = uchar(((v & 0xcc) >> 2) | ((v & 0x33) << 2));
            v = uchar(((v & 0xaa) >> 1) | ((v & 0x55) << 1));
        }
        b[i] = v;
    }
    const auto be32 = [&b](int at) {
        return (quint64(b[at]) << 24) | (quint64(b[at + 1]) << 16) | (quint64(b[at + 2]) << 8) | quint64(b[at + 3]);
    };
    return JbigHeader{b[0], b[2], be32(4), be32(8)};
}

// The bytes libtiff hands the decoder for a strip or tile of `count`
// bytes whose whole rows, or whole tile, decode to `pieceBytes`: all of
// them, whether other strips share them or not, but a count over a
// megabyte and ten times the piece's bytes is cut to ten times them and
// 4096 (TIFFFillStrip, TIFFFillTile).
quint64 bytesFed(quint64 count, quint64 pieceBytes)
{
    if (count > (quint64(1) << 20) && pieceBytes != 0 && (count - 4096) / 10 > pieceBytes)
        return plus(times(pieceBytes, 10), 4096);
    return count;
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

namespace {

// libtiff reads a colour map only as 16-bit values: of an integer type,
// each within 0..65535. It drops one of any other type, or with a value
// outside, and reads an 8-bit palette picture without its map as grey
// levels.
bool mapLibtiffReads(const File& file, const Entry& map)
{
    switch (map.type) {
    case 1:   // BYTE
    case 3:   // SHORT
        return true;
    case 6:   // SBYTE
    case 8:   // SSHORT
    case 4:   // LONG
    case 9:   // SLONG
    case 16:  // LONG8
    case 17:  // SLONG8
        for (quint64 i = 0; i < map.count; ++i) {
            const std::optional<quint64> v = file.value(map, i);
            if (!v || *v > 0xffff)
                return false;
        }
        return true;
    default:
        return false;
    }
}

TiffCheck::Facts examine(const QByteArray& data, const File& file)
{
    using Facts = TiffCheck::Facts;
    Facts facts;
    if (!file.holds(0, 8))
        return facts;
    const bool little = data.startsWith("II");
    if (!little && !data.startsWith("MM"))
        return facts;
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
    // libtiff takes a directory of more entries for a wrong offset, and
    // opens nothing.
    if (entries > 4096)
        return refused(facts, "the first directory has more entries than libtiff reads");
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
        e.index = i;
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
    const std::optional<quint64> fillOrder = first(FillOrder, 1);
    if (!bitsPerSample || !samplesPerPixel || !compression || !planar || !photometric || *bitsPerSample == 0
        || *samplesPerPixel == 0)
        return refused(facts, "the first directory's samples cannot be read");
    const quint64 bits = *bitsPerSample;
    const quint64 samples = *samplesPerPixel;
    const bool separate = *planar == 2 && samples > 1;
    // The samples a reading shows: the colour ones and an alpha sample.
    const quint64 colours = colourSamples(*photometric, samples);
    const quint64 shown = std::min(samples, colours + 1);
    facts.samplesPerPixel = samples;
    facts.samplesShown = shown;
    if (!decodable(*compression))
        return refused(facts, "the strips are in a coding there is no decoder for");
    // libtiff's fax decoder takes one bit a pixel and nothing else.
    const bool fax = *compression == 2 || *compression == 3 || *compression == 4 || *compression == 32771;
    if (fax && bits != 1)
        return refused(facts, "fax codes for more than a bit a pixel");

    // A palette picture without its whole colour map would be read as
    // grey levels. libtiff reads the entries in order, and a map before
    // the depth it is sized by, or without one, it drops.
    if (*photometric == 3) {
        const Entry& map = entry(ColorMap);
        const Entry& depth = entry(BitsPerSample);
        if (!map.present || !depth.present || depth.index > map.index || bits > 16
            || map.count != (quint64(3) << bits) || !mapLibtiffReads(file, map))
            return refused(facts, "the palette picture has no whole colour map");
    }

    // Sub-sampled colour difference samples come in blocks.
    const bool blocks = !separate && *photometric == 6 && samples == 3 && *compression != 7;
    quint64 across = 0;
    quint64 down = 0;
    if (blocks) {
        const Entry& sub = entry(YCbCrSubSampling);
        across = sub.present ? file.value(sub, 0).value_or(0) : 2;
        down = sub.present ? file.value(sub, 1).value_or(0) : 2;
    }
    // The bytes of a strip of `rows` rows, or a tile, as the decoder makes
    // them: sub-sampled colour difference samples in blocks, every other
    // picture in rows of whole bytes.
    const auto decodedBytes = [&](quint64 columns, quint64 rows) -> quint64 {
        if (blocks) {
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
    // A picture of several depth slices keeps each plane's tiles for all
    // of them together, the first slice's first; libtiff reads that one.
    quint64 slices = 1;
    if (tiled) {
        const std::optional<quint64> tileWidth = file.value(entry(TileWidth), 0);
        const std::optional<quint64> tileLength = file.value(entry(TileLength), 0);
        if (!tileWidth || !tileLength || *tileWidth == 0 || *tileLength == 0)
            return refused(facts, "the tiles have no size");
        perPlane = times(divideUp(*width, *tileWidth), divideUp(*height, *tileLength));
        tileBytes = decodedBytes(*tileWidth, *tileLength);
        const std::optional<quint64> depth = first(ImageDepth, 1);
        std::optional<quint64> tileDepth = first(TileDepth, 1);
        // libtiff drops a tile depth of nought.
        if (tileDepth && *tileDepth == 0)
            tileDepth = 1;
        if (!depth || !tileDepth || *depth == 0)
            return refused(facts, "the tiles have no depth");
        slices = divideUp(*depth, *tileDepth);
    } else {
        const std::optional<quint64> rows = first(RowsPerStrip, 0xffffffffu);
        if (!rows || *rows == 0)
            return refused(facts, "the strips have no rows");
        stripRows = std::min(*rows, *height);
        perPlane = divideUp(*height, stripRows);
    }
    const quint64 planes = separate ? samples : 1;
    needed = times(perPlane, planes);
    // libtiff counts the strips or tiles of all slices and planes in 32
    // bits, and opens nothing when they are more.
    if (times(times(perPlane, slices), planes) > 0xffffffffu)
        return refused(facts, "more strips or tiles than libtiff counts");
    // The directory's entry of the i-th strip or tile the reading takes,
    // plane by plane.
    const auto entryOf = [&](quint64 i) { return (i / perPlane) * perPlane * slices + i % perPlane; };
    const quint64 entriesNeeded = needed == 0 ? 0 : entryOf(needed - 1) + 1;
    // Of separate planes, both readings decode those of the colour samples
    // and the alpha plane after them alone.
    const auto decodedPlane = [&](quint64 plane) { return !separate || plane <= colours; };

    // libtiff takes strip and tile offsets from either tag, and so their
    // byte counts.
    const auto either = [&](Tag own, Tag other) -> const Entry& { return entry(own).present ? entry(own) : entry(other); };
    const Entry& offsets = tiled ? either(TileOffsets, StripOffsets) : either(StripOffsets, TileOffsets);
    const Entry& counts = tiled ? either(TileByteCounts, StripByteCounts) : either(StripByteCounts, TileByteCounts);
    if (!offsets.present || offsets.count < entriesNeeded)
        return refused(facts, "the strips or tiles do not cover the frame");
    // libtiff works out the byte count of a picture's one strip where it is
    // left out, nought, or for uncompressed data, other than the frame's
    // bytes or past the end of the file, as writers have long left it: the
    // frame's bytes when uncompressed, the rest of the file otherwise.
    const bool oneStrip = !tiled && needed == 1;
    if (!counts.present && !oneStrip && *compression != 1)
        return refused(facts, "compressed strips without their byte counts");
    if (counts.present && counts.count < entriesNeeded)
        return refused(facts, "the strips or tiles do not cover the frame");
    // It works out again the byte counts of more than two uncompressed
    // strips or tiles of all samples together when the first two differ,
    // neither nought (some writers store the offsets there): a tile's
    // bytes each, or for strips the rows of the frame shared out evenly
    // among them, whole rows each, which are too few for the strips'
    // rows unless they share the frame's height evenly.
    std::optional<quint64> recounted;
    if (counts.present && *planar == 1 && *compression == 1 && times(needed, slices) > 2) {
        const std::optional<quint64> count0 = file.value(counts, 0);
        const std::optional<quint64> count1 = file.value(counts, 1);
        if (count0 && count1 && *count0 != *count1 && *count0 != 0 && *count1 != 0) {
            // A row of sub-sampled blocks is shared by the rows it spans.
            const quint64 row = blocks ? (down != 0 ? decodedBytes(*width, down) / down : 0) : decodedBytes(*width, 1);
            recounted = tiled ? tileBytes : times(row, *height / needed);
        }
    }

    // libtiff decodes JBIG in one strip alone, counted as it counts
    // strips, tiles or not, and fails at the first strip of any other
    // before it reads one.
    if (*compression == 34661) {
        const std::optional<quint64> rows = first(RowsPerStrip, 0xffffffffu);
        const quint64 strips = times(rows && *rows != 0 && *rows != 0xffffffffu ? divideUp(*height, *rows) : 1,
                                     *planar == 2 ? samples : 1);
        if (strips != 1) {
            facts = refused(facts, "a JBIG-coded picture in more than one strip");
            facts.notDecodable = QStringLiteral("a JBIG-coded picture in %1 strips").arg(strips);
            return facts;
        }
    }

    struct Piece
    {
        quint64 offset = 0;
        quint64 count = 0;
        quint64 rows = 0;
        quint64 decoded = 0;
    };
    const quint64 tileRows = tiled ? *file.value(entry(TileLength), 0) : 0;
    const auto piece = [&](quint64 i) -> std::optional<Piece> {
        Piece p;
        p.decoded = tileBytes;
        p.rows = tileRows;
        if (!tiled) {
            const quint64 top = (i % perPlane) * stripRows;
            p.rows = std::min(stripRows, *height - top);
            p.decoded = decodedBytes(*width, p.rows);
        }
        const std::optional<quint64> offset = file.value(offsets, entryOf(i));
        std::optional<quint64> count = recounted ? recounted
                                       : counts.present ? file.value(counts, entryOf(i))
                                                        : std::optional<quint64>(p.decoded);
        if (oneStrip && offset && *offset != 0) {
            const quint64 rest = *offset < file.size() ? file.size() - *offset : 0;
            const bool uncompressed = *compression == 1;
            if (!counts.present || !count || *count == 0 || (uncompressed && (*count > rest || *count < p.decoded)))
                count = uncompressed ? p.decoded : rest;
        }
        if (!offset || !count)
            return std::nullopt;
        p.offset = *offset;
        p.count = *count;
        return p;
    };

    // The least data of the whole frame must be in the bytes the strips or
    // tiles hold, each byte counted once however many of them share it:
    // strips pointing at one run would each pass on their own, and the
    // frame would be taken for the data of one. While the strips come in
    // the order of their offsets, as writers put them, the bytes they
    // hold are summed as they come; others are sorted first.
    quint64 leastOfFrame = 0;
    quint64 held = 0;
    // The bytes the decoders are fed and make, strip by strip or tile by
    // tile as libtiff reads them. libtiff bounds what it feeds by the bytes
    // of a whole strip, all its rows, or of a tile. The JPEG tables of the
    // directory are fed once, when the decoder is set up, and kept for
    // every strip.
    quint64 fed = 0;
    quint64 made = 0;
    // What the decoders would make were the samples no reading shows not
    // there; both counted at what each byte costs its decoder.
    quint64 madeWork = 0;
    quint64 madeShownWork = 0;
    const quint64 work = codingWork(*compression, first(Predictor, 1).value_or(1));
    quint64 mostWork = work;
    const quint64 pieceBytes = tiled ? tileBytes : decodedBytes(*width, stripRows);
    quint64 reach = 0;
    quint64 lastOffset = 0;
    bool ordered = true;
    // The JPEG frames found, by the strip's offset: a tile shared by many
    // is walked once.
    std::unordered_map<quint64, JpegWalk> frames;
    quint64 walkBudget = file.size();
    for (quint64 i = 0; i < needed; ++i) {
        const std::optional<Piece> p = piece(i);
        if (!p || p->count == 0)
            return refused(facts, "a strip or tile has no data");
        if (!file.holds(p->offset, p->count))
            return refused(facts, "a strip or tile lies past the end of the file");
        quint64 least = TiffCheck::leastCodedBytes(p->decoded, p->rows, *compression);
        quint64 weight = work;
        // What the decoder makes for the strip or tile.
        quint64 decoded = p->decoded;
        // JPEG has a bound only in Huffman codes, which its frame header
        // tells.
        if (*compression == 7) {
            JpegFrame frame = JpegFrame::Missing;
            quint64 frameSamples = 0;
            const auto known = frames.find(p->offset);
            if (known != frames.end()) {
                if (known->second.at + 2 <= p->offset + p->count) {
                    frame = known->second.frame;
                    frameSamples = known->second.samples;
                }
            } else {
                const quint64 before = walkBudget;
                const JpegWalk walk = jpegFrame(file.bytes(), p->offset, p->count, walkBudget);
                file.readMore(before - walkBudget);
                if (walk.frame == JpegFrame::Overlong)
                    return refused(facts, "JPEG strips or tiles overlapping over and over");
                if (walk.frame != JpegFrame::Missing)
                    frames.emplace(p->offset, walk);
                frame = walk.frame;
                frameSamples = walk.samples;
            }
            if (frame == JpegFrame::Missing)
                return refused(facts, "a JPEG strip or tile without its frame header");
            if (frame == JpegFrame::Huffman || frame == JpegFrame::Progressive)
                least = huffmanJpegBytes(p->decoded);
            if (frame == JpegFrame::Progressive || frame == JpegFrame::Arithmetic)
                weight = std::max(weight, slowJpegWork);
            // libtiff lets the last strip's frame run on below the picture
            // (a writer's whole last strip), and libjpeg decodes all of a
            // progressive frame, holding every coefficient of it, before
            // the first row: a strip of a few rows could claim 65535.
            if (frame == JpegFrame::Progressive)
                decoded = std::max(decoded, frameSamples);
        }
        // libjbig takes the memory of the bitmap a stream's header
        // declares, whatever libtiff asked of it: the strip's own alone
        // may be declared.
        if (*compression == 34661) {
            if (p->count < 20)
                return refused(facts, "a JBIG strip or tile too short for its header");
            file.readMore(20);
            const JbigHeader header = jbigHeader(file.bytes() + p->offset, !(fillOrder && *fillOrder == 2));
            if (header.lowestLayer != 0 || header.planes != 1 || header.height != p->rows
                || times(divideUp(header.width, 8), header.height) != p->decoded)
                return refused(facts, "a JBIG strip or tile declaring a bitmap other than its own");
        }
        if (p->count < least)
            return refused(facts, "a strip or tile is too short for its pixels");
        leastOfFrame = plus(leastOfFrame, least);
        if (decodedPlane(i / perPlane)) {
            fed = plus(fed, bytesFed(p->count, pieceBytes));
            made = plus(made, p->decoded);
            madeWork = plus(madeWork, times(decoded, weight));
            const bool unshown = !separate && !blocks && samples > shown;
            const quint64 shownBytes = unshown ? divideUp(times(decoded, shown), samples) : decoded;
            madeShownWork = plus(madeShownWork, times(shownBytes, weight));
            mostWork = std::max(mostWork, weight);
            facts.largestPiece = std::max(facts.largestPiece, p->decoded);
        }
        const quint64 end = p->offset + p->count;
        if (ordered && p->offset >= lastOffset) {
            if (end > std::max(p->offset, reach))
                held += end - std::max(p->offset, reach);
            reach = std::max(reach, end);
            lastOffset = p->offset;
        } else {
            ordered = false;
        }
    }
    if (!ordered && leastOfFrame > 0) {
        // No more than the file holds, or none of it needs sorting.
        if (leastOfFrame > file.size())
            return refused(facts, "strips or tiles sharing their bytes, too few for the frame");
        std::vector<std::pair<quint64, quint64>> spans;
        spans.reserve(size_t(needed));
        for (quint64 i = 0; i < needed; ++i) {
            const Piece p = *piece(i);
            spans.emplace_back(p.offset, p.offset + p.count);
        }
        std::sort(spans.begin(), spans.end());
        held = 0;
        reach = 0;
        for (const auto& [from, to] : spans) {
            if (to > std::max(from, reach))
                held += to - std::max(from, reach);
            reach = std::max(reach, to);
        }
    }
    if (held < leastOfFrame)
        return refused(facts, "strips or tiles sharing their bytes, too few for the frame");

    // Old-style JPEG keeps a whole JPEG stream at an offset of its own.
    if (entry(JpegInterchangeFormat).present) {
        const std::optional<quint64> at = file.value(entry(JpegInterchangeFormat), 0);
        const std::optional<quint64> length =
            entry(JpegInterchangeFormatLength).present ? file.value(entry(JpegInterchangeFormatLength), 0) : 1;
        if (!at || !length || !file.holds(*at, std::max<quint64>(*length, 1)))
            return refused(facts, "the JPEG stream lies past the end of the file");
    }

    // The frame as it shows, at the bytes of its colour and alpha samples.
    const quint64 shownFrameBytes = blocks     ? decodedBytes(*width, *height)
                                    : separate ? times(decodedBytes(*width, *height), shown)
                                               : times(divideUp(times(times(*width, bits), shown), 8), *height);
    const quint64 mostMade = plus(times(times(shownFrameBytes, madePerFrameByte), mostWork), madeFloor);
    if (madeWork > mostMade) {
        facts = refused(facts, "strips or tiles making far more than the picture shows");
        facts.tooLongToDecode = true;
        facts.unshownSamples = madeShownWork <= mostMade;
        return facts;
    }
    if (fed > plus(times(file.size(), fedPerFileByte), times(made, fedPerMadeByte))) {
        facts = refused(facts, "strips or tiles feeding their decoders the same bytes over and over");
        facts.tooLongToDecode = true;
        return facts;
    }

    facts.whole = true;
    facts.fault = nullptr;
    return facts;
}

} // namespace

TiffCheck::Facts TiffCheck::inspect(const QByteArray& data)
{
    File file(data);
    file.setBigEndian(data.startsWith("MM"));
    Facts facts = examine(data, file);
    facts.bytesRead = file.read();
    return facts;
}
