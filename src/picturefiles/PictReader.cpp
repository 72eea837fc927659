#include "picturefiles/PictReader.h"

#include "picturefiles/PictureFile.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"

#include <Magick++.h>
#include <magick/resource.h>
#include <algorithm>
#include <array>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unordered_set>
#include <vector>

namespace {

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, Picture::MaxSide);
        MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, Picture::MaxSide);
    });
}

// The library's limits are its own globals, set for each picture: one
// picture at a time goes through it.
std::mutex& libraryLock()
{
    static std::mutex lock;
    return lock;
}

int be16(const QByteArray& data, qint64 at)
{
    return (int(uchar(data[at])) << 8) | int(uchar(data[at + 1]));
}

qint64 be32(const QByteArray& data, qint64 at)
{
    return (qint64(be16(data, at)) << 16) | be16(data, at + 2);
}

qint16 signed16(const QByteArray& data, qint64 at)
{
    return qint16(be16(data, at));
}

// What the library takes for each pixel of an image it holds in memory: the
// pixel at its quantum depth and, always reserved beside it, a colour index.
constexpr qint64 libraryPixelBytes = qint64(sizeof(MagickLib::PixelPacket) + sizeof(MagickLib::IndexPacket));

// Beside its images: the row it unpacks into, its views' rows, comments
// and colour tables, all far below 64 MB; and the stacks of the threads it
// works with, made the first time it draws, which it cannot do without.
// (A thread's own allocation arena is address space alone: when there is
// none for it, the C library lends it another thread's.)
qint64 libraryWorkingBytes()
{
    static const qint64 bytes = [] {
        struct rlimit stack{};
        qint64 stackBytes = qint64(32) << 20;
        if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
            stackBytes = qint64(stack.rlim_cur) + (qint64(64) << 10);
        const qint64 threads = std::max<qint64>(1, MagickLib::GetMagickResourceLimit(MagickLib::ThreadsResource));
        return (qint64(64) << 20) + threads * stackBytes;
    }();
    return bytes;
}

// The length of a pixel map's row as the library reads it: the map's
// row bytes, their high bit a flag at 8 bits a pixel or fewer, or where
// that leaves nought, the row's pixels at their depth (32-bit pixels of
// three components without their pad byte).
qint64 libraryLineBytes(qint64 rowBytes, int depth, qint64 columns, int components)
{
    qint64 lineBytes = rowBytes;
    if (depth <= 8)
        lineBytes &= 0x7fff;
    if (lineBytes != 0)
        return lineBytes;
    if (depth == 16)
        return columns * 2;
    if (depth == 32)
        return columns * (components == 4 ? 4 : 3);
    return columns;
}

// What the library unpacks one row of a pixel map into: a row of its own
// for each of the tile's rows, every one cleared before the first is
// unpacked, a byte a pixel for indices and four for direct pixels, with
// the 0x8000 bit set however narrow the map. A row of the tile is 32 KB
// at least, whatever the map's pixels.
qint64 libraryUnpackedRowBytes(qint64 columns, bool direct)
{
    return (direct ? 4 * columns : columns) | 0x8000;
}

// Bytes in whole megabytes, rounded up.
qint64 megabytes(qint64 bytes)
{
    return (bytes + (qint64(1) << 20) - 1) >> 20;
}

// A rectangle as the library reads one: top, left, bottom, right.
struct Rectangle
{
    int top = 0, left = 0, bottom = 0, right = 0;

    // The library refuses a rectangle with a corner left of or above the
    // origin (it reads the words unsigned and refuses the high bit), or
    // upside down.
    bool taken() const { return top >= 0 && left >= 0 && bottom >= top && right >= left; }
    QSize size() const { return QSize(right - left, bottom - top); }
};

// The most pixels a picture's drawing steps may cover, beyond the canvas
// the library makes at its frame and its first clip rectangle. A picture
// draws one pixel map, or bands that cover the canvas once; with a mask or
// two beside it, or a QuickTime picture and the pixel map drawn in its
// place where QuickTime is missing, two or three times. Four times leaves
// room for all of them at once; the pixels beyond it (a tile of 128 x 128)
// let a tiny picture of many small steps open. A file that draws its
// canvas a thousand times over takes the library seconds of every core for
// a few hundred kilobytes; held to this, a step costs the library no more
// than the canvas it has made already.
qint64 mostDrawnPixels(qint64 canvas)
{
    return 4 * canvas + 16384;
}

// The rows the library unpacks to draw its canvas once, as many as the
// canvas has, each as long as a map no wider than the canvas unpacks
// into at most: four bytes a pixel, and 32 KB. (Setting the 0x8000 bit,
// as the library does, adds 32 KB or less, and may add more to a narrower
// map than to a wider one.)
qint64 canvasUnpackedRowBytes(QSize canvas)
{
    return qint64(canvas.height()) * (4 * qint64(canvas.width()) + 0x8000);
}

// The most memory the rows of one pixel map may take in the library: all
// of them are cleared before the first is unpacked, and freed after the
// last, so the largest map's rows stand beside the canvas. Four times the
// library's canvas, and 8192 rows of the 32 KB it gives each row however
// narrow the map (256 MB, about a second to clear): a map of 8192
// rows or fewer is within it whatever its width (its own pixels unpack to
// four bytes each at most, and it has no more of them than the frame, or
// the library refuses it). And the rows of a map of the whole canvas, at
// any height however narrow: the library's own writer makes such a map,
// and a picture of 64 x 32767 has it clear a gigabyte (the decoding's
// memory allowance holds them, DecoderLimits). A map one pixel wide and
// 32767 tall on a canvas it is far taller than is not within it.
qint64 mostMapRowBytes(QSize canvas)
{
    const qint64 pixels = canvas.isEmpty() ? 0 : qint64(canvas.width()) * canvas.height();
    return std::max(4 * pixels * libraryPixelBytes + (qint64(8192) << 15), canvasUnpackedRowBytes(canvas));
}

// The rows the library may clear beside those the canvas itself accounts
// for: about a second of its clearing. It clears fresh memory, each page
// touched first there, at 3.9 to 4.1 ns a byte on the machine the program
// was measured on (bench "pict/library clears map rows": 24 maps one pixel
// wide of 1024 and 2048 rows, 0.8 and 1.6 GB of rows, in 3.3 and 6.3 s).
constexpr qint64 clearedInASecond = qint64(256) << 20;

// The most bytes of rows the library may clear to unpack all of a
// picture's pixel maps into, as it clears them whatever is on them: five
// times the rows of the canvas drawn once, and about a second's more. A
// row costs the library 32 KB at least, so a picture drawn in tiles costs
// 32 KB for each row of each column of tiles: an 8 x 8 grid of 512 x 512
// direct maps has it clear 1.1 GB for a picture of 4096 x 4096, where one
// map of the whole picture takes 0.2 GB. Bands, and maps side by side up
// to five across, are within it at any size, and so is a grid of 8 x 8
// maps on a square picture of any size; a file of a few hundred kilobytes
// whose maps have the library clear far more than a second's worth for a
// small picture is not.
qint64 mostUnpackedRowBytes(QSize canvas)
{
    return 5 * canvasUnpackedRowBytes(canvas) + clearedInASecond;
}

// The opcodes as the library itself reads them, which is not always as the
// format lays them out: it passes over no text and no region (it reads
// their data as opcodes), reads half of a pattern's colour table, counts
// the reserved opcodes by other lengths, reads a byte more of a pixel
// map's mask, and goes on past a short QuickTime picture without its data.
// What it reads as opcodes there it draws like any other (a file can hide
// a clip rectangle in a text, and the library clears its canvas for it),
// so its drawing steps are counted on its own reading, from the version
// opcode to the end-of-picture opcode or the end of the file.
// Where the library finds a picture damaged before it unpacks a pixel map
// or a pattern's rows (a rectangle or a map's fields it refuses, a map of
// no pixels, rows claiming far more than the rest of the file), the
// reading stops as the library does: what follows is never drawn, and the
// picture is refused as damaged, not as costly, before the library starts
// (it would have made its whole canvas first). Where it would refuse the
// picture otherwise the reading goes on: whatever it then finds is never
// drawn, and counting it can only refuse a picture the library refuses
// too.
class LibraryReading
{
public:
    LibraryReading(const QByteArray& data, int version, QSize frame)
        : m_data(data), m_size(data.size()), m_version(version), m_frame(frame), m_canvas(frame)
    {
    }

    void run(qint64 at);

    // Every clip rectangle the library remakes its canvas by is one it
    // takes: the first of the frame's size (the canvas is the frame's
    // without one), later ones no larger.
    bool clipsAgree() const { return m_clipsAgree; }
    // The pixels its drawing steps cover: its pixel maps' tiles, the
    // QuickTime pictures scaled to the canvas, and the canvas remade and
    // cleared at every clip rectangle after the first.
    qint64 drawnPixels() const { return m_drawn; }
    // The bytes of the rows it unpacks its pixel maps' rows into, and the
    // most one map's rows take.
    qint64 unpackedRowBytes() const { return m_unpacked; }
    qint64 mapRowBytes() const { return m_largestMap; }
    // The library refuses the picture at a map or pattern before it
    // unpacks its rows.
    bool refusedAtAMap() const { return m_refused; }

private:
    // Reads as the library's do: past the end of the file a read gives
    // nothing, and from then on the picture has ended.
    int byte()
    {
        if (m_at >= m_size) {
            m_ended = true;
            return -1;
        }
        return uchar(m_data[m_at++]);
    }
    int word()
    {
        if (m_at + 2 > m_size) {
            m_at = m_size;
            m_ended = true;
            return 0;
        }
        const int v = be16(m_data, m_at);
        m_at += 2;
        return v;
    }
    qint64 longWord()
    {
        const qint64 high = word();
        return (high << 16) | word();
    }
    void skip(qint64 count)
    {
        if (count <= 0)
            return;
        if (count > m_size - m_at) {
            m_at = m_size;
            m_ended = true;
            return;
        }
        m_at += count;
    }
    Rectangle rectangle()
    {
        Rectangle r;
        r.top = qint16(word());
        r.left = qint16(word());
        r.bottom = qint16(word());
        r.right = qint16(word());
        return r;
    }
    // The library refuses the picture here.
    void refused()
    {
        m_ended = true;
        m_refused = true;
    }
    // As the library reads a pixel map's fields: whether it takes them.
    bool pixelMapFields(int* pixelSize, int* components);
    void draw(qint64 pixels) { m_drawn = std::min(m_drawn + std::max<qint64>(pixels, 0), qint64(1) << 62); }
    void unpack(qint64 bytes)
    {
        m_unpacked = std::min(m_unpacked + bytes, qint64(1) << 62);
        m_largestMap = std::max(m_largestMap, bytes);
    }

    void clip();
    void pattern();
    void pixelMap(int code);

    const QByteArray& m_data;
    const qint64 m_size;
    const int m_version;
    const QSize m_frame;
    QSize m_canvas;
    qint64 m_at = 0;
    bool m_ended = false;
    bool m_refused = false;
    bool m_clipped = false;
    bool m_clipsAgree = true;
    qint64 m_drawn = 0;
    qint64 m_unpacked = 0;
    qint64 m_largestMap = 0;
};

// What the library skips after each opcode up to 0xa1 that it reads by a
// length of its own: -1 for a word it reads and goes on after.
constexpr std::array<signed char, 0xa2> libraryLengths = [] {
    std::array<signed char, 0xa2> l{};
    const auto set = [&l](int from, int to, int length) {
        for (int c = from; c <= to; ++c)
            l[size_t(c)] = static_cast<signed char>(length);
    };
    set(0x02, 0x02, 8); set(0x03, 0x03, 2); set(0x04, 0x04, 1); set(0x05, 0x05, 2);
    set(0x06, 0x07, 4); set(0x08, 0x08, 2); set(0x09, 0x0a, 8); set(0x0b, 0x0c, 4);
    set(0x0d, 0x0d, 2); set(0x0e, 0x0f, 4); set(0x10, 0x10, 8); set(0x11, 0x11, 1);
    set(0x15, 0x16, 2); set(0x1a, 0x1b, 6); set(0x1d, 0x1d, 6); set(0x1f, 0x1f, 6);
    set(0x20, 0x20, 8); set(0x21, 0x21, 4); set(0x22, 0x22, 6); set(0x23, 0x23, 2);
    set(0x24, 0x27, -1); set(0x2c, 0x2f, -1);
    set(0x30, 0x37, 8); set(0x40, 0x47, 8); set(0x50, 0x57, 8);
    set(0x60, 0x67, 12); set(0x68, 0x6f, 4);
    set(0x92, 0x97, -1); set(0x9c, 0x9f, -1); set(0xa0, 0xa0, 2);
    return l;
}();

void LibraryReading::run(qint64 at)
{
    m_at = at;
    // Every opcode moves on by a byte at least.
    while (!m_ended) {
        int code;
        if (m_version == 1 || (m_at & 1)) { // in version 2, the pad byte
            code = byte();
            if (code < 0)
                break;
        }
        if (m_version == 2)
            code = word();
        if (m_ended)
            break;
        if (code <= 0xa1) {
            switch (code) {
            case 0x01:
                clip();
                break;
            case 0x12: case 0x13: case 0x14:
                pattern();
                break;
            case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
                skip(word() - 2);
                break;
            case 0x90: case 0x91: case 0x98: case 0x99: case 0x9a: case 0x9b:
                pixelMap(code);
                break;
            case 0xa1: { // a comment: its kind, its length, then a long word and the rest
                word();
                qint64 length = word();
                if (length == 0)
                    break;
                longWord();
                skip(length - std::min<qint64>(4, length));
                break;
            }
            default:
                if (libraryLengths[size_t(code)] < 0)
                    word();
                else
                    skip(libraryLengths[size_t(code)]);
                break;
            }
            continue;
        }
        if (code == 0x0c00) {
            skip(24);
            continue;
        }
        if ((code >= 0xb0 && code <= 0xcf) || (code >= 0x8000 && code <= 0x80ff))
            continue;
        if (code == 0x8200) {
            // Read, decoded and scaled to cover the canvas only when its
            // data is longer than its headers and ends before the file does.
            const qint64 length = longWord();
            if (length > 154 && m_size - m_at > length) {
                skip(length);
                draw(qint64(m_canvas.width()) * m_canvas.height());
            }
            continue;
        }
        if (code == 0xff || code == 0xffff)
            break;
        if ((code >= 0xd0 && code <= 0xfe) || code >= 0x8100)
            skip(word());
        else if (code >= 0x100 && code <= 0x7fff)
            skip((code >> 7) & 0xff);
    }
}

void LibraryReading::clip()
{
    const int length = word();
    if (length != 10) { // a region: passed over
        skip(length - 2);
        return;
    }
    const Rectangle r = rectangle();
    if (m_ended)
        return;
    // The first clip makes the canvas of the frame; a later one may make
    // it smaller, as a picture drawn in parts can, never larger than the
    // memory asked for the frame.
    const QSize size = r.size();
    const bool fits = m_clipped ? size.width() <= m_frame.width() && size.height() <= m_frame.height() : size == m_frame;
    if (!r.taken() || !fits) {
        m_clipsAgree = false;
        return;
    }
    // The canvas is made again, cleared, at the clip's size.
    m_canvas = r.size();
    if (m_clipped)
        draw(qint64(m_canvas.width()) * m_canvas.height());
    m_clipped = true;
}

void LibraryReading::pattern()
{
    const int kind = word();
    skip(8);
    if (kind == 2) {
        skip(5);
        return;
    }
    if (kind != 1)
        return refused();
    word();
    const Rectangle bounds = rectangle();
    if (!bounds.taken())
        return refused();
    int pixelSize = 0, components = 0;
    if (!pixelMapFields(&pixelSize, &components))
        return refused();
    longWord();
    word();
    // The colour table's size, four bytes an entry; the library takes the
    // size for the length of a row too, and its bounds' width for the
    // number of rows and their height for the length where that is nought.
    qint64 length = word();
    skip(4 * (length + 1));
    const qint64 rows = qint64(bounds.right) - bounds.left;
    if (pixelSize <= 8)
        length &= 0x7fff;
    if (length == 0)
        length = (qint64(bounds.bottom) - bounds.top) * (pixelSize == 16 ? 2 : 1);
    if (length < 8) {
        skip(length * rows);
        return;
    }
    // Each row is skipped a byte at a time, the count read again before
    // each byte, and the row count is that same counter. The count is a
    // word above 200 bytes a row, as for a pixel map's rows.
    for (qint64 j = 0; j < rows;) {
        if (m_ended)
            return;
        j = 0;
        for (;;) {
            const qint64 count = length > 200 ? word() : byte();
            if (j >= count || byte() < 0)
                break;
            ++j;
        }
        ++j;
    }
}

bool LibraryReading::pixelMapFields(int* pixelSize, int* components)
{
    // Version, packing, resolutions and pixel type, then the fields it
    // checks, then the planes' offset, the colour table's and a reserved
    // long word.
    skip(18);
    *pixelSize = word();
    *components = word();
    const int componentSize = word();
    skip(12);
    return !m_ended && *pixelSize >= 1 && *pixelSize <= 32 && *components >= 1 && *components <= 4 && componentSize > 0;
}

void LibraryReading::pixelMap(int code)
{
    const bool direct = code == 0x9a || code == 0x9b;
    int rowBytes = 0;
    if (direct)
        skip(6);
    else
        rowBytes = word();
    const Rectangle bounds = rectangle();
    if (!bounds.taken())
        return refused();
    const bool pixMap = direct || (rowBytes & 0x8000);
    int pixelSize = 1, components = 1;
    if (pixMap && !pixelMapFields(&pixelSize, &components))
        return refused();
    if (!direct && pixMap) {
        skip(6);
        skip(8 * (qint64(word()) + 1));
    }
    const Rectangle source = rectangle();
    const Rectangle destination = rectangle();
    if (!source.taken() || !destination.taken())
        return refused();
    word();
    if (code & 1) { // a mask region, and a byte after it
        const int length = word();
        skip(length - 1);
    }
    if (m_ended)
        return;
    // A tile of no size is a copy of the canvas; one with no columns or no
    // rows the library refuses before it unpacks a row. (So it does one of
    // more pixels than the frame, for the limit it is given here; such a
    // map is not damaged, and is counted for what it costs the library
    // without that limit.)
    qint64 columns = qint64(bounds.right) - bounds.left;
    qint64 rows = qint64(bounds.bottom) - bounds.top;
    if (columns == 0 && rows == 0) {
        columns = m_canvas.width();
        rows = m_canvas.height();
    }
    if (columns == 0 || rows == 0)
        return refused();
    // Nor does it clear the rows of a map that would unpack to more than
    // 255 times what is left of the file (to more than what is left, for
    // rows it reads as they are).
    const qint64 lineBytes = libraryLineBytes(rowBytes, pixMap ? pixelSize : 1, columns, components);
    const qint64 rest = m_size - m_at;
    if (rows * lineBytes > (lineBytes < 8 ? 1 : 255) * rest)
        return refused();
    draw(columns * rows);
    unpack(rows * libraryUnpackedRowBytes(columns, direct));

    // The rows, as the library unpacks them.
    if (lineBytes < 8) {
        skip(rows * lineBytes);
        return;
    }
    for (qint64 y = 0; y < rows && !m_ended; ++y)
        skip(lineBytes > 200 ? word() : byte());
}

// How the rows of a pixel map are stored: as they are, `rowBytes` each, or
// packed, each row a byte count (of `countBytes`) and that many bytes that
// unpack to `rowBytes`.
struct Rows
{
    bool packed = false;
    qint64 rowBytes = 0;
    int countBytes = 1;

    bool operator==(const Rows&) const = default;
};

Rows stored(qint64 rowBytes)
{
    return Rows{false, rowBytes, 1};
}

Rows packed(qint64 rowBytes, bool wordCounts)
{
    return Rows{true, rowBytes, wordCounts ? 2 : 1};
}

// Follows a picture's opcodes, by their lengths, from the first after its
// header to its end-of-picture opcode, and finds whether every opcode's
// data lies inside the file.
//
// The rows of a pixel map are where writers and the library part: the
// format counts a row's packed bytes in a word when a row holds more than
// 250 bytes, the library (and what it writes itself) when it holds more
// than 200, with its own idea of a row's length; the format stores rows of
// fewer than 8 bytes as they are, the library decides that by its length
// too. Where the two readings differ both are followed (the format's
// first, unless only the library's rows look like packed rows), so that a
// picture written either way is found whole, and a cut one by neither.
class OpcodeWalk
{
public:
    OpcodeWalk(const QByteArray& data, int version, QSize canvas)
        : m_data(data), m_size(data.size()), m_version(version), m_canvas(canvas),
          m_canvasPixels(canvas.isEmpty() ? 0 : qint64(canvas.width()) * canvas.height()),
          // Far above what any picture takes: each opcode is read once and
          // each row of a map once per reading, a step a byte at most. A
          // file whose maps' other reading runs on through the maps after
          // it, read again from each, would take steps growing with the
          // square of its maps; held to this, it is refused after a few
          // steps a byte.
          m_budget(4 * m_size + (qint64(1) << 20))
    {
    }

    // Whether the opcodes from `at` lead whole to the end of the picture.
    bool run(qint64 at);

    // The largest drawing step on the way that was found whole.
    qint64 stepBytes() const { return m_stepBytes; }
    // The opcodes and rows read, every reading together.
    qint64 work() const { return std::min(m_work, m_budget); }

private:
    struct Step
    {
        enum Kind { Broken, End, Next } kind = Broken;
        std::array<qint64, 2> next{};  // where the next opcode may start
        int count = 0;
        qint64 cost = 0;                // the library's memory for this step
    };

    static Step broken() { return Step(); }
    static Step end()
    {
        Step s;
        s.kind = Step::End;
        return s;
    }
    Step to(qint64 at) const
    {
        Step s;
        if (at >= 0 && at <= m_size) {
            s.kind = Step::Next;
            s.next[0] = at;
            s.count = 1;
        }
        return s;
    }
    // Past `length` bytes of data at `at`.
    Step skip(qint64 at, qint64 length) const { return has(at, length) ? to(at + length) : broken(); }
    // Past data whose length, counted without itself, opens it in a word or a long word.
    Step skipCounted(qint64 at, int countBytes) const
    {
        if (!has(at, countBytes))
            return broken();
        const qint64 length = countBytes == 2 ? be16(m_data, at) : be32(m_data, at);
        return skip(at + countBytes, length);
    }
    // Past a region or polygon, whose size word counts itself.
    Step skipSized(qint64 at) const
    {
        if (!has(at, 2) || be16(m_data, at) < 2)
            return broken();
        return skip(at, be16(m_data, at));
    }

    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= m_size && count <= m_size - at; }

    Step step(qint64 at);
    Step text(qint64 at, int before) const;
    Step pattern(qint64 at);
    Step pixelMap(int code, qint64 at);
    qint64 rowsEnd(qint64 at, qint64 rows, const Rows& how, bool* plain);

    const QByteArray& m_data;
    const qint64 m_size;
    const int m_version;
    const QSize m_canvas;
    const qint64 m_canvasPixels;
    const qint64 m_budget;
    qint64 m_work = 0;
    qint64 m_stepBytes = 0;
};

bool OpcodeWalk::run(qint64 at)
{
    // A depth-first search over the readings of pixel maps. Where a walk
    // goes on from an opcode depends on nothing but where that opcode
    // starts, so a start found not to lead to the end never needs another
    // try, and no start is walked twice.
    struct Choice
    {
        Step step;
        int taken;
        size_t visited;  // the starts walked before it
        qint64 cost;     // the largest step up to and with it
    };
    std::vector<Choice> choices;
    std::vector<qint64> visited;
    std::unordered_set<qint64> failed;
    qint64 cost = 0;
    for (;;) {
        Step s;
        if (!failed.count(at))
            s = step(at);
        if (s.kind == Step::End) {
            m_stepBytes = cost;
            return true;
        }
        if (s.kind == Step::Next) {
            cost = std::max(cost, s.cost);
            if (!choices.empty())
                visited.push_back(at);
            if (s.count > 1)
                choices.push_back(Choice{s, 1, visited.size(), cost});
            at = s.next[0];
            continue;
        }
        for (;;) {
            if (choices.empty())
                return false;
            Choice& c = choices.back();
            for (size_t i = c.visited; i < visited.size(); ++i)
                failed.insert(visited[i]);
            visited.resize(c.visited);
            if (c.taken < c.step.count) {
                at = c.step.next[size_t(c.taken++)];
                cost = c.cost;
                break;
            }
            choices.pop_back();
        }
    }
}

OpcodeWalk::Step OpcodeWalk::step(qint64 at)
{
    if (++m_work > m_budget)
        return broken();
    int code;
    if (m_version == 2) {
        at += at & 1;  // opcodes start on even bytes, after a pad byte
        if (!has(at, 2))
            return broken();
        code = be16(m_data, at);
        at += 2;
    } else {
        if (!has(at, 1))
            return broken();
        code = uchar(m_data[at]);
        at += 1;
    }

    if (code == 0x00ff || (m_version == 2 && code == 0xffff)) // the end; the library takes either
        return end();
    if (code >= 0x0100 && code <= 0x7fff) // reserved: twice the high byte
        return skip(at, 2 * (code >> 8));
    if (code >= 0x8000 && code <= 0x80ff) // reserved, no data
        return to(at);
    if (code >= 0x8100) { // QuickTime pictures and reserved: a long word's length of data
        Step s = skipCounted(at, 4);
        // A compressed picture (a JPEG) becomes an image of its own, one
        // scaled to cover the canvas and the step between, none larger
        // than the canvas, and the decoder's own buffers.
        if (code == 0x8200)
            s.cost = m_canvasPixels * (3 * libraryPixelBytes + 8);
        return s;
    }

    switch (code) {
    case 0x00: case 0x17: case 0x18: case 0x19: case 0x1c: case 0x1e:
        return to(at);
    case 0x01: // clip region
        return skipSized(at);
    case 0x04: // text face
        return skip(at, 1);
    case 0x03: case 0x05: case 0x08: case 0x0d: case 0x15: case 0x16: case 0x23: case 0xa0:
        return skip(at, 2);
    case 0x06: case 0x07: case 0x0b: case 0x0c: case 0x0e: case 0x0f: case 0x21:
        return skip(at, 4);
    case 0x1a: case 0x1b: case 0x1d: case 0x1f: case 0x22:
        return skip(at, 6);
    case 0x02: case 0x09: case 0x0a: case 0x10: case 0x20:
        return skip(at, 8);
    case 0x11: // the version again: a byte, a word in version 2
        return skip(at, m_version == 2 ? 2 : 1);
    case 0x12: case 0x13: case 0x14: // colour patterns
        return pattern(at);
    case 0x28: // long text: where, then a counted string
        return text(at, 4);
    case 0x29: case 0x2a: // text a step right or down
        return text(at, 1);
    case 0x2b:
        return text(at, 2);
    case 0x24: case 0x25: case 0x26: case 0x27: case 0x2c: case 0x2d: case 0x2e: case 0x2f:
        return skipCounted(at, 2);
    case 0x90: case 0x91: case 0x98: case 0x99: case 0x9a: case 0x9b:
        return pixelMap(code, at);
    case 0xa1: // long comment: its kind, then counted data
        return has(at, 2) ? skipCounted(at + 2, 2) : broken();
    default:
        break;
    }
    if (code >= 0x30 && code <= 0x5f) // rectangles, rounded ones and ovals, or the same again
        return skip(at, (code & 0x08) ? 0 : 8);
    if (code >= 0x60 && code <= 0x6f) // arcs, or the same again with new angles
        return skip(at, (code & 0x08) ? 4 : 12);
    if (code >= 0x70 && code <= 0x8f) // polygons and regions, or the same again
        return (code & 0x08) ? to(at) : skipSized(at);
    if ((code >= 0x92 && code <= 0x97) || (code >= 0x9c && code <= 0x9f) || (code >= 0xa2 && code <= 0xaf))
        return skipCounted(at, 2);
    if (code >= 0xb0 && code <= 0xcf)
        return to(at);
    return skipCounted(at, 4); // 0xd0 to 0xfe
}

OpcodeWalk::Step OpcodeWalk::text(qint64 at, int before) const
{
    if (!has(at, before + 1))
        return broken();
    return skip(at + before + 1, uchar(m_data[at + before]));
}

OpcodeWalk::Step OpcodeWalk::pattern(qint64 at)
{
    // Its kind and the old black-and-white pattern, then a colour for a
    // dithered one, or a pixel map (without its base address), colour
    // table and rows.
    if (!has(at, 10))
        return broken();
    const int kind = be16(m_data, at);
    at += 10;
    if (kind == 2)
        return skip(at, 6);
    if (kind != 1 || !has(at, 46))
        return broken();
    const qint64 rowBytes = be16(m_data, at) & 0x3fff;
    const qint64 rows = qint64(signed16(m_data, at + 6)) - signed16(m_data, at + 2);
    at += 46;
    if (!has(at, 8) || rows < 0)
        return broken();
    at += 8 + 8 * (qint64(be16(m_data, at + 6)) + 1);
    bool plain = true;
    return to(rowsEnd(at, rows, rowBytes < 8 ? stored(rowBytes) : packed(rowBytes, rowBytes > 250), &plain));
}

OpcodeWalk::Step OpcodeWalk::pixelMap(int code, qint64 at)
{
    const bool direct = code == 0x9a || code == 0x9b;
    if (direct)
        at += 4; // base address
    if (!has(at, 10))
        return broken();
    const int rowBytesWord = be16(m_data, at);
    const qint64 columns = qint64(signed16(m_data, at + 8)) - signed16(m_data, at + 4);
    const qint64 rows = qint64(signed16(m_data, at + 6)) - signed16(m_data, at + 2);
    at += 10;
    const bool pixMap = direct || (rowBytesWord & 0x8000);
    int packType = 0, pixelSize = 1, components = 1;
    if (pixMap) {
        if (!has(at, 36))
            return broken();
        packType = be16(m_data, at + 2);
        pixelSize = be16(m_data, at + 18);
        components = be16(m_data, at + 20);
        at += 36;
        if (!direct) { // its colour table: seed, flags, entries less one, entries
            if (!has(at, 8))
                return broken();
            at += 8 + 8 * (qint64(be16(m_data, at + 6)) + 1);
        }
    }
    at += 18; // source and destination rectangles, transfer mode
    if (code & 1) { // a mask region
        const Step region = skipSized(at);
        if (region.kind != Step::Next)
            return broken();
        at = region.next[0];
    }
    if (!has(at, 0) || rows < 0 || columns < 0)
        return broken();
    // The library takes a map of no size for a copy of its canvas, and
    // reads as many rows.
    qint64 tileColumns = columns, tileRows = rows;
    if (columns == 0 && rows == 0) {
        tileColumns = m_canvas.width();
        tileRows = m_canvas.height();
    }

    // As the format stores the rows.
    const qint64 rowBytes = rowBytesWord & 0x3fff;
    Rows written;
    if (rowBytes < 8 || (direct && packType == 1))
        written = stored(rowBytes);
    else if (direct && packType == 2) // 32-bit pixels without their pad byte
        written = stored(3 * columns);
    else
        written = packed(rowBytes, rowBytes > 250);
    // As the library reads them, with its own length of a row.
    const qint64 lineBytes = libraryLineBytes(direct ? 0 : rowBytesWord, pixMap ? pixelSize : 1, tileColumns, components);
    const Rows read = lineBytes < 8 ? stored(lineBytes) : packed(lineBytes, lineBytes > 200);

    struct Found
    {
        qint64 end;
        bool plain;
    };
    std::array<Found, 2> found{};
    int count = 0;
    const std::array<Rows, 2> readings{written, read};
    const std::array<qint64, 2> rowCounts{rows, tileRows};
    for (size_t i = 0; i < (written == read && rows == tileRows ? 1u : 2u); ++i) {
        bool plain = true;
        const qint64 end = rowsEnd(at, rowCounts[i], readings[i], &plain);
        if (end >= 0 && (count == 0 || found[0].end != end))
            found[size_t(count++)] = Found{end, plain};
    }
    if (count == 0)
        return broken();
    if (count == 2 && found[1].plain && !found[0].plain)
        std::swap(found[0], found[1]);
    Step s;
    s.kind = Step::Next;
    s.count = count;
    for (int i = 0; i < count; ++i)
        s.next[size_t(i)] = found[size_t(i)].end;
    // The library makes a tile of the map (none larger than the canvas)
    // and unpacks its rows into rows of its own, 32 KB and more each.
    const qint64 tile = tileColumns * tileRows;
    if (tile <= m_canvasPixels)
        s.cost = tile * libraryPixelBytes + tileRows * libraryUnpackedRowBytes(tileColumns, direct) + 65792;
    return s;
}

qint64 OpcodeWalk::rowsEnd(qint64 at, qint64 rows, const Rows& how, bool* plain)
{
    if (!how.packed)
        return has(at, rows * how.rowBytes) ? at + rows * how.rowBytes : -1;
    // Packing never makes a row much longer than it was (by one byte in
    // 128); a row that claims far more is read with the wrong counts.
    const qint64 most = how.rowBytes + how.rowBytes / 64 + 2;
    for (qint64 y = 0; y < rows; ++y) {
        if (++m_work > m_budget || !has(at, how.countBytes))
            return -1;
        const qint64 count = how.countBytes == 2 ? be16(m_data, at) : uchar(m_data[at]);
        // No row of 8 bytes or more packs into fewer than two.
        if (count < 2)
            return -1;
        if (count > most)
            *plain = false;
        at += how.countBytes;
        if (!has(at, count))
            return -1;
        at += count;
    }
    return at;
}

// Whether `bytes` of memory can be had now: reserved as the program
// reserves its own pictures' memory, and given back at once.
bool canHold(qint64 bytes)
{
    if (bytes <= 0)
        return true;
    void* probe = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, size_t(bytes));
    return true;
}

// Nothing the library does for one picture may take more memory than
// `memory` nor make an image larger than `pixels`, and no pixels go to a
// file on disk: what it cannot hold in memory it refuses.
void limitTo(qint64 pixels, qint64 memory)
{
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, pixels);
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, memory);
    MagickLib::SetMagickResourceLimit(MagickLib::MapResource, 0);
    MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, 0);
}

} // namespace

PictReader::Frame PictReader::frame(const QByteArray& data)
{
    Frame result;
    // A 512-byte preamble, the picture's length, its frame, then the
    // version opcode after any padding.
    if (data.size() < 512 + 2 + 8 + 2)
        return result;
    const int top = signed16(data, 514), left = signed16(data, 516);
    const int bottom = signed16(data, 518), right = signed16(data, 520);
    result.size = QSize(right - left, bottom - top);
    qint64 at = 522;
    while (at < data.size() && data[at] == 0)
        ++at;
    if (at + 2 > data.size() || uchar(data[at]) != 0x11)
        return result;
    const int version = uchar(data[at + 1]);
    at += 2;
    if (version == 2) {
        if (at >= data.size() || uchar(data[at]) != 0xff)
            return result;
        at += 1;
    } else if (version != 1) {
        return result;
    }
    result.valid = true;
    result.frameTaken = Rectangle{top, left, bottom, right}.taken();
    LibraryReading reading(data, version, result.size);
    reading.run(at);
    result.clipsAgree = reading.clipsAgree();
    result.drawnPixels = reading.drawnPixels();
    result.unpackedRowBytes = reading.unpackedRowBytes();
    result.mapRowBytes = reading.mapRowBytes();
    result.refusedAtAMap = reading.refusedAtAMap();
    OpcodeWalk walk(data, version, result.size);
    result.whole = walk.run(at);
    result.stepBytes = walk.stepBytes();
    result.walkWork = walk.work();
    return result;
}

PictReader::Bounds PictReader::bounds(QSize frame)
{
    Bounds b;
    if (frame.isEmpty())
        return b;
    const qint64 canvas = qint64(frame.width()) * frame.height();
    // The largest drawing step: a QuickTime picture scaled to the canvas,
    // or a map's tile, no larger than the canvas, and its rows.
    const qint64 quickTime = canvas * (3 * libraryPixelBytes + 8);
    const qint64 map = canvas * libraryPixelBytes + mostMapRowBytes(frame) + 65792;
    b.memoryBytes = canvas * libraryPixelBytes + std::max(quickTime, map);
    b.clearedBytes = mostUnpackedRowBytes(frame);
    b.drawnPixels = canvas + mostDrawnPixels(canvas);
    return b;
}

qint64 PictReader::libraryBytes(const Frame& frame)
{
    const qint64 canvas = frame.size.isEmpty() ? 0 : qint64(frame.size.width()) * frame.size.height();
    initialiseOnce();
    return canvas * libraryPixelBytes + frame.stepBytes + libraryWorkingBytes();
}

QImage PictReader::read(const QByteArray& data, QString* error, Failure* why, Frame* walked)
{
    initialiseOnce();
    auto fail = [error, why](Failure failure, const QString& message) {
        if (error)
            *error = message;
        if (why)
            *why = failure;
        return QImage();
    };
    if (why)
        *why = Failure::None;
    const Frame f = frame(data);
    if (walked)
        *walked = f;
    if (!f.valid)
        return fail(Failure::Damaged, QStringLiteral("The picture's header is damaged."));
    const int width = f.size.width();
    const int height = f.size.height();
    if (width < 1 || height < 1 || width > Picture::MaxSide || height > Picture::MaxSide)
        return fail(Failure::Size, QStringLiteral("The picture is %1 x %2 pixels; pictures must be 1 to %3 pixels a side.")
                                       .arg(width).arg(height).arg(Picture::MaxSide));
    // The library makes its canvas at the frame's size, and again at each
    // clip rectangle's, which it refuses only after making the frame's: a
    // clip it refuses, or one that disagrees with the frame and so claims
    // pixels the file does not hold, would cost the frame's whole size for
    // nothing. A picture need not have a clip.
    if (!f.frameTaken)
        return fail(Failure::Damaged, QStringLiteral("The picture's frame is damaged."));
    if (!f.clipsAgree)
        return fail(Failure::Damaged, QStringLiteral("The picture's frame does not match the picture it holds."));
    // The library makes its canvas before it reads a single opcode, and
    // finds a cut picture out only at its end.
    if (!f.whole)
        return fail(Failure::Damaged, QStringLiteral("The picture's drawing is cut short or damaged."));
    // Nor does it check a pixel map's rectangles and fields (a corner with
    // the high bit set, no bits a pixel) before it has made its canvas:
    // a few hundred bytes on a large frame cost seconds and half a
    // gigabyte to be refused.
    if (f.refusedAtAMap)
        return fail(Failure::Damaged, QStringLiteral("A pixel map or pattern of the picture is damaged."));
    // What the library would spend on a legal picture, beyond what it
    // shows: the time to draw its canvas many times over or to clear far
    // more rows than it draws, or the memory of one map's rows.
    const qint64 pixels = qint64(width) * height;
    if (f.drawnPixels > mostDrawnPixels(pixels))
        return fail(Failure::Painting, QStringLiteral("The picture paints over its whole area %1 times; drawing it would "
                                                      "take far too long.")
                                           .arg((f.drawnPixels + pixels - 1) / pixels));
    if (f.mapRowBytes > mostMapRowBytes(f.size))
        return fail(Failure::MapMemory, QStringLiteral("A pixel map of the picture takes %1 MB to unpack its rows into; "
                                                       "drawing it would take far too much memory.")
                                            .arg(megabytes(f.mapRowBytes)));
    if (f.unpackedRowBytes > mostUnpackedRowBytes(f.size))
        return fail(Failure::Unpacking, QStringLiteral("The picture's pixel maps take %1 MB of rows to unpack into; drawing "
                                                       "it would take far too long.")
                                            .arg(megabytes(f.unpackedRowBytes)));

    // Everything the library takes and the picture given back must be
    // there before the library starts: short of memory, it could only give
    // up on a picture after taking most of it, or be given memory that is
    // not there and end the program when it fills it.
    const qint64 library = libraryBytes(f);
    const auto noMemory = [&fail] {
        return fail(Failure::Memory, QStringLiteral("Not enough memory to open the picture."));
    };
    if (!canHold(library + pixels * 4))
        return noMemory();
    PictureFile::tellDecoding(f.size);
    QImage result = PixelMemory::allocate(width, height, QImage::Format_RGB32);
    if (result.isNull())
        return noMemory();

    std::lock_guard<std::mutex> lock(libraryLock());
    limitTo(pixels, library);
    try {
        // The decoder named outright ("PICT:" before the file's name): told
        // the format any other way, the library still goes by the file's
        // first bytes, which in a PICT are a preamble that may hold anything,
        // another kind of picture too.
        MagickLib::ExceptionInfo exception;
        MagickLib::GetExceptionInfo(&exception);
        MagickLib::ImageInfo* info = MagickLib::CloneImageInfo(nullptr);
        qstrncpy(info->filename, "PICT:", sizeof(info->filename));
        MagickLib::Image* decoded = MagickLib::BlobToImage(info, data.constData(), size_t(data.size()), &exception);
        MagickLib::DestroyImageInfo(info);
        // A warning too: the library goes on past damage it reports so.
        if (exception.severity != MagickLib::UndefinedException || !decoded) {
            const QString why = QString::fromLocal8Bit(exception.reason ? exception.reason : "The picture cannot be read.");
            if (decoded)
                MagickLib::DestroyImageList(decoded);
            MagickLib::DestroyExceptionInfo(&exception);
            return fail(Failure::Damaged, why);
        }
        MagickLib::DestroyExceptionInfo(&exception);
        Magick::Image image(decoded);
        if (static_cast<int>(image.columns()) != width || static_cast<int>(image.rows()) != height)
            return fail(Failure::Damaged, QStringLiteral("The picture's data does not match its size."));
        for (int y = 0; y < height; ++y) {
            // Read one row at a time through the C++ interface: the library's
            // pixel type differs with its quantum depth.
            image.write(0, y, static_cast<unsigned>(width), 1, "BGRA", Magick::CharPixel, result.scanLine(y));
            QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
        }
        return result;
    } catch (const std::exception& e) {
        return fail(Failure::Damaged, QString::fromLocal8Bit(e.what()));
    }
}

bool PictReader::write(const QImage& image, const QString& path, QString* error)
{
    initialiseOnce();
    std::lock_guard<std::mutex> lock(libraryLock());
    const qint64 pixels = qint64(image.width()) * image.height();
    limitTo(pixels, pixels * 24 + libraryWorkingBytes());
    try {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        QByteArray packed;
        packed.reserve(rgb.width() * rgb.height() * 3);
        for (int y = 0; y < rgb.height(); ++y)
            packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        Magick::Image out(static_cast<unsigned>(rgb.width()), static_cast<unsigned>(rgb.height()), "RGB",
                          Magick::CharPixel, packed.constData());
        out.magick("PICT");
        out.write(path.toLocal8Bit().toStdString());
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

void PictReader::setUp()
{
    initialiseOnce();
    // A process that forks readers restricts them, and they can start no
    // thread once restricted: the OpenMP runtime would start the library's
    // at its first drawing, and end the process when it could not.
    MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
}
