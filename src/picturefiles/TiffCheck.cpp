#include "picturefiles/TiffCheck.h"

#include "picturefiles/TiffTags.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Tag = TiffTags::Tag;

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


struct JpegWalk
{
    enum class End {
        // The frame header, before any scan.
        Frame,
        // No frame header: the stream does not open with its start marker,
        // ends, or comes to a scan, its end or a marker libjpeg refuses
        // first.
        Missing,
        // Bytes other than a marker where libjpeg looks for one (stuffed
        // zeros, stray data), which it skips with a warning.
        Stray,
        // Out of budget.
        Overlong,
    };
    End end = End::Missing;
    // Every coefficient is held until the last scan, whatever the rows
    // asked for (SOF2, SOF6, SOF10, SOF14).
    bool progressive = false;
    // Arithmetic codes (SOF9 to SOF15), which go on making zeros where the
    // data ends.
    bool arithmetic = false;
    // Where the frame header's marker is.
    quint64 at = 0;
    // The samples of the frame it declares, every component's; nought
    // where the header is cut short.
    quint64 samples = 0;
};

// The frame header of the JPEG stream a strip or tile holds, walked to as
// libjpeg walks its markers (next_marker, read_markers): a stream of its
// own, with only tables (never the frame header) shared in the directory.
// A marker is a byte of 0xff, any more of them as fill, then its code;
// libjpeg skips anything else between markers, stuffed zeros among them,
// and warns, which is damage.
//
// The walk reads no more than `budget` bytes, and takes what it read off
// it: strips or tiles apart from each other are walked in at most the
// file's bytes together, and a file whose strips overlap so that their
// walks go over the same bytes again and again runs out (Overlong). A run
// of fill bytes is read through at once.
JpegWalk jpegFrame(const uchar* p, quint64 at, quint64 size, quint64& budget)
{
    using End = JpegWalk::End;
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
        return {End::Overlong};
    if (p[at] != 0xff || p[at + 1] != 0xd8)
        return {};
    quint64 pos = at + 2;
    while (pos + 2 <= end) {
        if (!spend(2))
            return {End::Overlong};
        if (p[pos] != 0xff)
            return {End::Stray};
        if (p[pos + 1] == 0xff) {
            // Fill: the marker follows the last of the run.
            const quint64 limit = std::min(end, pos + 2 + budget);
            quint64 next = pos + 2;
            while (next < limit && p[next] == 0xff)
                ++next;
            if (next == limit && limit < end) {
                budget = 0;
                return {End::Overlong};
            }
            budget -= next - (pos + 2);
            if (next == end)
                return {};
            pos = next - 1;
        }
        const uchar marker = p[pos + 1];
        if (marker == 0x00)
            return {End::Stray};
        // Frame headers; C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning) share the range.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            JpegWalk walk{End::Frame, (marker & 0x03) == 0x02, marker >= 0xc9, pos};
            // Its length, precision, lines, samples a line and components.
            if (pos + 10 <= end) {
                if (!spend(8))
                    return {End::Overlong};
                const quint64 lines = (quint64(p[pos + 5]) << 8) | p[pos + 6];
                const quint64 columns = (quint64(p[pos + 7]) << 8) | p[pos + 8];
                walk.samples = lines * columns * p[pos + 9];
            }
            return walk;
        }
        // Restart markers and TEM have no segment.
        if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        // Segments libjpeg reads or skips: Huffman and quantisation tables,
        // arithmetic conditioning, restart interval, line count,
        // application data and comments. A second start, a scan or the end
        // before the frame, and any other marker, it refuses.
        const bool segment = marker == 0xc4 || marker == 0xcc || (marker >= 0xdb && marker <= 0xdd)
                             || (marker >= 0xe0 && marker <= 0xef) || marker == 0xfe;
        if (!segment)
            return {};
        if (pos + 4 > end)
            return {};
        if (!spend(2))
            return {End::Overlong};
        const quint64 length = (quint64(p[pos + 2]) << 8) | p[pos + 3];
        if (length < 2)
            return {};
        pos += 2 + length;
    }
    return {};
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
bool mapLibtiffReads(const TiffTags& tags, const TiffTags::Entry& map)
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
            const std::optional<quint64> v = tags.at(map, i);
            if (!v || *v > 0xffff)
                return false;
        }
        return true;
    default:
        return false;
    }
}

using Facts = TiffCheck::Facts;

// The picture the first directory claims: its frame, its samples and how
// they are coded.
struct Frame
{
    quint64 width = 0;
    quint64 height = 0;
    quint64 bits = 0;
    quint64 samples = 0;
    quint64 compression = 1;
    quint64 planar = 1;
    quint64 photometric = huge;
    quint64 predictor = 1;
    // libtiff hands libjbig its stream with the bits of each byte reversed
    // unless the fill order is libjbig's own.
    bool jbigReversed = true;
    bool separate = false;
    // The colour samples a reading shows, and those with an alpha sample.
    quint64 colours = 0;
    quint64 shown = 0;
    // Sub-sampled colour difference samples come in blocks.
    bool blocks = false;
    quint64 across = 0;
    quint64 down = 0;

    // The bytes of a strip of `rows` rows, or a tile, as the decoder makes
    // them: sub-sampled colour difference samples in blocks, every other
    // picture in rows of whole bytes.
    quint64 decodedBytes(quint64 columns, quint64 rows) const
    {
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
    }

    // Of `decoded` bytes of a strip or tile, those of the samples shown.
    quint64 shownBytes(quint64 decoded) const
    {
        const bool unshown = !separate && !blocks && samples > shown;
        return unshown ? divideUp(times(decoded, shown), samples) : decoded;
    }
};

// The directory: the frame, its samples and coding, and the colour map of
// a palette picture, as libtiff takes them.
const char* readFrame(const TiffTags& tags, Facts& facts, Frame& f)
{
    const std::optional<quint64> width = tags.value(Tag::ImageWidth);
    const std::optional<quint64> height = tags.value(Tag::ImageLength);
    if (!width || !height || *width == 0 || *height == 0)
        return "the first directory has no frame";
    f.width = *width;
    f.height = *height;
    facts.size = QSize(int(std::min<quint64>(f.width, INT_MAX)), int(std::min<quint64>(f.height, INT_MAX)));

    f.bits = tags.valueOr(Tag::BitsPerSample, 1);
    f.samples = tags.valueOr(Tag::SamplesPerPixel, 1);
    f.compression = tags.valueOr(Tag::Compression, 1);
    f.planar = tags.valueOr(Tag::PlanarConfiguration, 1);
    f.photometric = tags.valueOr(Tag::Photometric, huge);
    f.predictor = tags.valueOr(Tag::Predictor, 1);
    f.jbigReversed = tags.valueOr(Tag::FillOrder, 1) != 2;
    if (f.bits == 0 || f.samples == 0)
        return "the first directory's samples cannot be read";
    f.separate = f.planar == 2 && f.samples > 1;
    f.colours = colourSamples(f.photometric, f.samples);
    f.shown = std::min(f.samples, f.colours + 1);
    facts.samplesPerPixel = f.samples;
    facts.samplesShown = f.shown;
    if (!decodable(f.compression))
        return "the strips are in a coding there is no decoder for";
    // libtiff's fax decoder takes one bit a pixel and nothing else.
    const bool fax = f.compression == 2 || f.compression == 3 || f.compression == 4 || f.compression == 32771;
    if (fax && f.bits != 1)
        return "fax codes for more than a bit a pixel";

    // A palette picture without its whole colour map would be read as
    // grey levels. libtiff reads the entries in order, and a map before
    // the depth it is sized by, or without one, it drops.
    if (f.photometric == 3) {
        const TiffTags::Entry& map = tags.entry(Tag::ColorMap);
        const TiffTags::Entry& depth = tags.entry(Tag::BitsPerSample);
        if (!map.present || !depth.present || depth.index > map.index || f.bits > 16
            || map.count != (quint64(3) << f.bits) || !mapLibtiffReads(tags, map))
            return "the palette picture has no whole colour map";
    }

    f.blocks = !f.separate && f.photometric == 6 && f.samples == 3 && f.compression != 7;
    if (f.blocks) {
        const std::optional<quint64> across = tags.value(Tag::YCbCrSubSampling);
        f.across = across.value_or(2);
        f.down = across ? tags.secondValue(Tag::YCbCrSubSampling).value_or(0) : 2;
    }
    return nullptr;
}

// A strip or tile the reading decodes: where it is, and what it makes.
struct Piece
{
    quint64 offset = 0;
    quint64 count = 0;
    quint64 rows = 0;
    quint64 decoded = 0;
};

// How the frame is laid in strips or tiles, and where libtiff finds them.
struct Pieces
{
    bool tiled = false;
    // The strips or tiles the reading decodes, those of a plane, and the
    // directory's entries that many take.
    quint64 needed = 0;
    quint64 perPlane = 0;
    quint64 entriesNeeded = 0;
    quint64 stripRows = 0;
    quint64 tileWidth = 0;
    quint64 tileRows = 0;
    quint64 tileBytes = 0;
    // A picture of several depth slices keeps each plane's tiles for all
    // of them together, the first slice's first; libtiff reads that one.
    quint64 slices = 1;
    TiffTags::Entry offsets;
    TiffTags::Entry counts;
    // libtiff works out the byte count of a picture's one strip.
    bool oneStrip = false;
    std::optional<quint64> recounted;

    // The directory's entry of the i-th strip or tile the reading takes,
    // plane by plane.
    quint64 entryOf(quint64 i) const { return (i / perPlane) * perPlane * slices + i % perPlane; }
    // The bytes of a whole strip, all its rows, or of a tile.
    quint64 pieceBytes(const Frame& f) const { return tiled ? tileBytes : f.decodedBytes(f.width, stripRows); }
};

// Of separate planes, both readings decode those of the colour samples
// and the alpha plane after them alone.
bool decodedPlane(const Frame& f, quint64 plane)
{
    return !f.separate || plane <= f.colours;
}

// libtiff's JBIG codec decodes whole strips alone, never a tile; and it
// decodes a picture in one strip alone, counted as it counts strips, tiles
// or not, failing at the first strip of any other before it reads one.
const char* jbigLaidOut(const TiffTags& tags, const Frame& f, const Pieces& s, Facts& facts)
{
    if (f.compression != 34661)
        return nullptr;
    if (s.tiled) {
        facts.notDecodable = QStringLiteral("a JBIG-coded picture in tiles");
        return "a JBIG-coded picture in tiles";
    }
    const quint64 rows = tags.valueOr(Tag::RowsPerStrip, 0xffffffffu);
    const quint64 strips =
        times(rows != 0 && rows != 0xffffffffu ? divideUp(f.height, rows) : 1, f.planar == 2 ? f.samples : 1);
    if (strips != 1) {
        facts.notDecodable = QStringLiteral("a JBIG-coded picture in %1 strips").arg(strips);
        return "a JBIG-coded picture in more than one strip";
    }
    return nullptr;
}

// The pieces: strips or tiles, how many the frame needs, and their
// offsets and byte counts as libtiff takes them.
const char* layPieces(const TiffTags& tags, const Frame& f, Facts& facts, Pieces& s)
{
    s.tiled = tags.entry(Tag::TileWidth).present || tags.entry(Tag::TileLength).present;
    if (s.tiled) {
        const std::optional<quint64> tileWidth = tags.value(Tag::TileWidth);
        const std::optional<quint64> tileLength = tags.value(Tag::TileLength);
        if (!tileWidth || !tileLength || *tileWidth == 0 || *tileLength == 0)
            return "the tiles have no size";
        s.tileWidth = *tileWidth;
        s.tileRows = *tileLength;
        s.perPlane = times(divideUp(f.width, s.tileWidth), divideUp(f.height, s.tileRows));
        s.tileBytes = f.decodedBytes(s.tileWidth, s.tileRows);
        // (A tile depth of nought libtiff refuses with the directory.)
        const quint64 depth = tags.valueOr(Tag::ImageDepth, 1);
        if (depth == 0)
            return "the tiles have no depth";
        s.slices = divideUp(depth, tags.valueOr(Tag::TileDepth, 1));
    } else {
        const quint64 rows = tags.valueOr(Tag::RowsPerStrip, 0xffffffffu);
        if (rows == 0)
            return "the strips have no rows";
        s.stripRows = std::min(rows, f.height);
        s.perPlane = divideUp(f.height, s.stripRows);
    }
    const quint64 planes = f.separate ? f.samples : 1;
    s.needed = times(s.perPlane, planes);
    // libtiff counts the strips or tiles of all slices and planes in 32
    // bits, and opens nothing when they are more.
    if (times(times(s.perPlane, s.slices), planes) > 0xffffffffu)
        return "more strips or tiles than libtiff counts";
    s.entriesNeeded = s.needed == 0 ? 0 : s.entryOf(s.needed - 1) + 1;

    s.offsets = tags.offsets();
    s.counts = tags.byteCounts();
    if (!s.offsets.present || s.offsets.count < s.entriesNeeded)
        return "the strips or tiles do not cover the frame";
    // libtiff works out the byte count of a picture's one strip where it is
    // left out, nought, or for uncompressed data, other than the frame's
    // bytes or past the end of the file, as writers have long left it: the
    // frame's bytes when uncompressed, the rest of the file otherwise.
    s.oneStrip = !s.tiled && s.needed == 1;
    if (!s.counts.present && !s.oneStrip && f.compression != 1)
        return "compressed strips without their byte counts";
    if (s.counts.present && s.counts.count < s.entriesNeeded)
        return "the strips or tiles do not cover the frame";
    // It works out again the byte counts of more than two uncompressed
    // strips or tiles of all samples together when the first two differ,
    // neither nought (some writers store the offsets there): a tile's
    // bytes each, or for strips the rows of the frame shared out evenly
    // among them, whole rows each, which are too few for the strips'
    // rows unless they share the frame's height evenly.
    if (s.counts.present && f.planar == 1 && f.compression == 1 && times(s.needed, s.slices) > 2) {
        const std::optional<quint64> count0 = tags.at(s.counts, 0);
        const std::optional<quint64> count1 = tags.at(s.counts, 1);
        if (count0 && count1 && *count0 != *count1 && *count0 != 0 && *count1 != 0) {
            // A row of sub-sampled blocks is shared by the rows it spans.
            const quint64 row = f.blocks ? (f.down != 0 ? f.decodedBytes(f.width, f.down) / f.down : 0)
                                         : f.decodedBytes(f.width, 1);
            s.recounted = s.tiled ? s.tileBytes : times(row, f.height / s.needed);
        }
    }

    return jbigLaidOut(tags, f, s, facts);
}

// The i-th strip or tile the reading takes; none where the directory
// cannot say where it is.
std::optional<Piece> pieceAt(const TiffTags& tags, const TiffBytes& file, const Frame& f, const Pieces& s, quint64 i)
{
    Piece p;
    p.decoded = s.tileBytes;
    p.rows = s.tileRows;
    if (!s.tiled) {
        const quint64 top = (i % s.perPlane) * s.stripRows;
        p.rows = std::min(s.stripRows, f.height - top);
        p.decoded = f.decodedBytes(f.width, p.rows);
    }
    const std::optional<quint64> offset = tags.at(s.offsets, s.entryOf(i));
    std::optional<quint64> count = s.recounted       ? s.recounted
                                   : s.counts.present ? tags.at(s.counts, s.entryOf(i))
                                                      : std::optional<quint64>(p.decoded);
    if (s.oneStrip && offset && *offset != 0) {
        const quint64 rest = *offset < file.size() ? file.size() - *offset : 0;
        const bool uncompressed = f.compression == 1;
        if (!s.counts.present || !count || *count == 0 || (uncompressed && (*count > rest || *count < p.decoded)))
            count = uncompressed ? p.decoded : rest;
    }
    if (!offset || !count)
        return std::nullopt;
    p.offset = *offset;
    p.count = *count;
    return p;
}

// What a strip or tile asks of its data and of its decoder, after its
// coding's own header.
struct Coded
{
    // The fewest bytes it can make its pixels from.
    quint64 least = 0;
    // What a byte it makes costs its decoder.
    quint64 weight = 1;
    // The bytes its decoder makes.
    quint64 decoded = 0;
};

// The JPEG frames found, by the strip's offset, so that a tile shared by
// many is walked once; and what the walks may still read.
struct JpegWalks
{
    std::unordered_map<quint64, JpegWalk> frames;
    quint64 budget = 0;
};

// JPEG has a bound only in Huffman codes, which its frame header tells.
const char* readJpegHeader(const TiffBytes& file, const Piece& p, JpegWalks& walks, Coded& c)
{
    JpegWalk walk;
    const auto known = walks.frames.find(p.offset);
    if (known != walks.frames.end()) {
        if (known->second.at + 2 <= p.offset + p.count)
            walk = known->second;
    } else {
        const quint64 before = walks.budget;
        walk = jpegFrame(file.bytes(), p.offset, p.count, walks.budget);
        file.readMore(before - walks.budget);
        if (walk.end == JpegWalk::End::Overlong)
            return "JPEG strips or tiles overlapping over and over";
        if (walk.end == JpegWalk::End::Stray)
            return "a JPEG strip or tile with stray bytes where a marker belongs";
        if (walk.end == JpegWalk::End::Frame)
            walks.frames.emplace(p.offset, walk);
    }
    if (walk.end != JpegWalk::End::Frame)
        return "a JPEG strip or tile without its frame header";
    if (!walk.arithmetic)
        c.least = huffmanJpegBytes(p.decoded);
    if (walk.progressive || walk.arithmetic)
        c.weight = std::max(c.weight, slowJpegWork);
    // libtiff lets the last strip's frame run on below the picture (a
    // writer's whole last strip), and libjpeg decodes all of a progressive
    // frame, holding every coefficient of it, before the first row: a
    // strip of a few rows could claim 65535.
    if (walk.progressive)
        c.decoded = std::max(c.decoded, walk.samples);
    return nullptr;
}

// libjbig takes the memory of the bitmap a stream's header declares,
// whatever libtiff asked of it: the strip's own alone may be declared.
const char* readJbigHeader(const TiffBytes& file, const Frame& f, const Piece& p)
{
    if (p.count < 20)
        return "a JBIG strip or tile too short for its header";
    file.readMore(20);
    const JbigHeader header = jbigHeader(file.bytes() + p.offset, f.jbigReversed);
    if (header.lowestLayer != 0 || header.planes != 1 || header.height != p.rows
        || times(divideUp(header.width, 8), header.height) != p.decoded)
        return "a JBIG strip or tile declaring a bitmap other than its own";
    return nullptr;
}

// Each coding's own header, JPEG's and JBIG's, and the least data the
// strip or tile can hold in its coding.
const char* readCodedHeader(const TiffBytes& file, const Frame& f, const Piece& p, JpegWalks& walks, Coded& c)
{
    c.least = TiffCheck::leastCodedBytes(p.decoded, p.rows, f.compression);
    c.weight = codingWork(f.compression, f.predictor);
    c.decoded = p.decoded;
    const char* fault = f.compression == 7       ? readJpegHeader(file, p, walks, c)
                        : f.compression == 34661 ? readJbigHeader(file, f, p)
                                                 : nullptr;
    if (fault)
        return fault;
    if (p.count < c.least)
        return "a strip or tile is too short for its pixels";
    return nullptr;
}

// The sums over the strips or tiles, as libtiff reads them. The least data
// of the whole frame must be in the bytes they hold, each byte counted once
// however many of them share it: strips pointing at one run would each
// pass on their own, and the frame would be taken for the data of one.
// While the strips come in the order of their offsets, as writers put
// them, the bytes they hold are summed as they come; others are sorted
// after. And the bytes the decoders are fed and make, strip by strip or
// tile by tile: libtiff bounds what it feeds by the bytes of a whole
// strip, all its rows, or of a tile.
struct Sums
{
    quint64 leastOfFrame = 0;
    quint64 held = 0;
    quint64 fed = 0;
    quint64 made = 0;
    // What the decoders would make were the samples no reading shows not
    // there; both counted at what each byte costs its decoder.
    quint64 madeWork = 0;
    quint64 madeShownWork = 0;
    quint64 mostWork = 1;
    quint64 reach = 0;
    quint64 lastOffset = 0;
    bool ordered = true;

    void add(const Frame& f, const Pieces& s, quint64 i, const Piece& p, const Coded& c, Facts& facts)
    {
        leastOfFrame = plus(leastOfFrame, c.least);
        if (decodedPlane(f, i / s.perPlane)) {
            fed = plus(fed, bytesFed(p.count, s.pieceBytes(f)));
            made = plus(made, p.decoded);
            madeWork = plus(madeWork, times(c.decoded, c.weight));
            madeShownWork = plus(madeShownWork, times(f.shownBytes(c.decoded), c.weight));
            mostWork = std::max(mostWork, c.weight);
            facts.largestPiece = std::max(facts.largestPiece, p.decoded);
        }
        const quint64 end = p.offset + p.count;
        if (ordered && p.offset >= lastOffset) {
            if (end > std::max(p.offset, reach))
                held += end - std::max(p.offset, reach);
            reach = std::max(reach, end);
            lastOffset = p.offset;
        } else {
            ordered = false;
        }
    }
};

// The bytes the strips or tiles hold together, each counted once, when
// they did not come in the order of their offsets.
quint64 bytesHeldSorted(const TiffTags& tags, const TiffBytes& file, const Frame& f, const Pieces& s)
{
    std::vector<std::pair<quint64, quint64>> spans;
    spans.reserve(size_t(s.needed));
    for (quint64 i = 0; i < s.needed; ++i) {
        const Piece p = *pieceAt(tags, file, f, s, i);
        spans.emplace_back(p.offset, p.offset + p.count);
    }
    std::sort(spans.begin(), spans.end());
    quint64 held = 0;
    quint64 reach = 0;
    for (const auto& [from, to] : spans) {
        if (to > std::max(from, reach))
            held += to - std::max(from, reach);
        reach = std::max(reach, to);
    }
    return held;
}

// What the decoders may make before the picture is refused as taking far
// too long: a few frames of what it shows at each coding's cost, over the
// floor. A picture laid in whole tiles of up to 4096 a side, as writers
// lay thin pictures in tiles of 1024, may make its tiles' shown samples
// whole at its coding's cost, however little of them its frame takes;
// tiles taller or wider than that on a thin picture are no writer's.
constexpr quint64 largestWholeTile = 4096;

quint64 mostMadeWork(const Frame& f, const Pieces& s, quint64 mostWork)
{
    // The frame as it shows, at the bytes of its colour and alpha samples.
    const quint64 shownFrameBytes = f.blocks     ? f.decodedBytes(f.width, f.height)
                                    : f.separate ? times(f.decodedBytes(f.width, f.height), f.shown)
                                                 : times(divideUp(times(times(f.width, f.bits), f.shown), 8), f.height);
    quint64 most = plus(times(times(shownFrameBytes, madePerFrameByte), mostWork), madeFloor);
    if (s.tiled && s.tileWidth <= largestWholeTile && s.tileRows <= largestWholeTile) {
        const quint64 shownTiles = times(times(f.shownBytes(s.tileBytes), s.perPlane), f.separate ? f.shown : 1);
        most = std::max(most, times(shownTiles, mostWork));
    }
    return most;
}

// The sums: the bytes shared by the strips or tiles, the old-style JPEG
// stream, and the work of the decoders.
const char* checkSums(const TiffTags& tags, const TiffBytes& file, const Frame& f, const Pieces& s, const Sums& sums,
                      Facts& facts)
{
    quint64 held = sums.held;
    if (!sums.ordered && sums.leastOfFrame > 0) {
        // No more than the file holds, or none of it needs sorting.
        if (sums.leastOfFrame > file.size())
            return "strips or tiles sharing their bytes, too few for the frame";
        held = bytesHeldSorted(tags, file, f, s);
    }
    if (held < sums.leastOfFrame)
        return "strips or tiles sharing their bytes, too few for the frame";

    // Old-style JPEG keeps a whole JPEG stream at an offset of its own.
    if (const std::optional<quint64> at = tags.value(Tag::JpegInterchangeFormat)) {
        const quint64 length = tags.valueOr(Tag::JpegInterchangeFormatLength, 1);
        if (!file.holds(*at, std::max<quint64>(length, 1)))
            return "the JPEG stream lies past the end of the file";
    }

    const quint64 mostMade = mostMadeWork(f, s, sums.mostWork);
    if (sums.madeWork > mostMade) {
        facts.tooLongToDecode = true;
        facts.unshownSamples = sums.madeShownWork <= mostMade;
        return "strips or tiles making far more than the picture shows";
    }
    if (sums.fed > plus(times(file.size(), fedPerFileByte), times(sums.made, fedPerMadeByte))) {
        facts.tooLongToDecode = true;
        return "strips or tiles feeding their decoders the same bytes over and over";
    }
    return nullptr;
}

// The first image's directory, then its strips or tiles, each coding's own
// header in each of them, and the sums over them all, in that order: the
// first fault found is the one told.
const char* examine(const TiffTags& tags, const TiffBytes& file, Facts& facts)
{
    if (tags.fault())
        return tags.fault();
    Frame f;
    if (const char* fault = readFrame(tags, facts, f))
        return fault;
    Pieces s;
    if (const char* fault = layPieces(tags, f, facts, s))
        return fault;

    Sums sums;
    sums.mostWork = codingWork(f.compression, f.predictor);
    JpegWalks walks;
    walks.budget = file.size();
    for (quint64 i = 0; i < s.needed; ++i) {
        const std::optional<Piece> p = pieceAt(tags, file, f, s, i);
        if (!p || p->count == 0)
            return "a strip or tile has no data";
        if (!file.holds(p->offset, p->count))
            return "a strip or tile lies past the end of the file";
        Coded c;
        if (const char* fault = readCodedHeader(file, f, *p, walks, c))
            return fault;
        sums.add(f, s, i, *p, c, facts);
    }
    return checkSums(tags, file, f, s, sums, facts);
}

} // namespace

TiffCheck::Facts TiffCheck::inspect(const QByteArray& data)
{
    const TiffBytes file(data);
    const TiffTags tags(file);
    Facts facts;
    if (tags.isTiff()) {
        const char* fault = examine(tags, file, facts);
        facts.whole = fault == nullptr;
        facts.fault = fault;
    }
    facts.bytesRead = file.read();
    return facts;
}
