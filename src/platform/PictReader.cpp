#include "platform/PictReader.h"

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

// Walks the opcodes that open a picture, up to its first clip rectangle,
// the rectangle the library sizes the picture by in the end. Nothing is
// found (false) when another opcode comes first, or the clip is one the
// library refuses.
bool firstClip(const QByteArray& data, qint64 at, int version, QSize* clip)
{
    const qint64 n = data.size();
    // Every step moves on by a byte at least.
    for (;;) {
        int code;
        if (version == 2) {
            at += at & 1;
            if (at + 2 > n)
                return false;
            code = be16(data, at);
            at += 2;
        } else {
            if (at + 1 > n)
                return false;
            code = uchar(data[at]);
            at += 1;
        }
        switch (code) {
        case 0x0000: // nothing
        case 0x001e: // default highlight
            break;
        case 0x0c00: // version 2 header
            at += 24;
            break;
        case 0x00a0: // short comment: its kind
            at += 2;
            break;
        case 0x00a1: // long comment: its kind, its length and its data
            if (at + 4 > n)
                return false;
            at += 4 + be16(data, at + 2);
            break;
        case 0x0001: {
            if (at + 2 > n)
                return false;
            const int length = be16(data, at);
            if (length != 10 || at + 10 > n)
                return false;
            const int top = signed16(data, at + 2), left = signed16(data, at + 4);
            const int bottom = signed16(data, at + 6), right = signed16(data, at + 8);
            // The library refuses a clip with a corner left of or above the
            // origin, or upside down, but only after making the canvas of
            // the frame.
            if (top < 0 || left < 0 || bottom < top || right < left)
                return false;
            *clip = QSize(right - left, bottom - top);
            return true;
        }
        default:
            return false;
        }
    }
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
    OpcodeWalk(const QByteArray& data, int version, qint64 canvasPixels)
        : m_data(data), m_size(data.size()), m_version(version), m_canvasPixels(canvasPixels),
          // Far above what any picture takes (each opcode and row is read
          // once per reading); only files made to send the walk round in
          // circles run out of it.
          m_work(64 * m_size + (qint64(1) << 20))
    {
    }

    // Whether the opcodes from `at` lead whole to the end of the picture.
    bool run(qint64 at);

    // The largest drawing step on the way that was found whole.
    qint64 stepBytes() const { return m_stepBytes; }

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
    const qint64 m_canvasPixels;
    qint64 m_work;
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
    if (--m_work < 0)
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
    const int depth = pixMap ? pixelSize : 1;
    qint64 lineBytes = direct ? 0 : rowBytesWord;
    if (depth <= 8)
        lineBytes &= 0x7fff;
    qint64 width = columns;
    if (depth == 16)
        width *= 2;
    else if (depth == 32)
        width *= components == 4 ? 4 : 3;
    if (lineBytes == 0)
        lineBytes = width;
    const Rows read = lineBytes < 8 ? stored(lineBytes) : packed(lineBytes, lineBytes > 200);

    struct Found
    {
        qint64 end;
        bool plain;
    };
    std::array<Found, 2> found{};
    int count = 0;
    const std::array<Rows, 2> readings{written, read};
    for (size_t i = 0; i < (written == read ? 1u : 2u); ++i) {
        bool plain = true;
        const qint64 end = rowsEnd(at, rows, readings[i], &plain);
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
    // and unpacks its rows into a buffer of four bytes a pixel for direct
    // pixels, one for indices, and 32 KB more a row.
    const qint64 tile = columns * rows;
    if (tile <= m_canvasPixels)
        s.cost = tile * libraryPixelBytes + rows * ((direct ? 4 * columns : columns) | 0x8000) + 65792;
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
        if (--m_work < 0 || !has(at, how.countBytes))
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
    result.hasClip = firstClip(data, at, version, &result.clip);
    const qint64 canvas = result.size.isEmpty() ? 0 : qint64(result.size.width()) * result.size.height();
    OpcodeWalk walk(data, version, canvas);
    result.whole = walk.run(at);
    result.stepBytes = walk.stepBytes();
    return result;
}

qint64 PictReader::libraryBytes(const Frame& frame)
{
    const qint64 canvas = frame.size.isEmpty() ? 0 : qint64(frame.size.width()) * frame.size.height();
    initialiseOnce();
    return canvas * libraryPixelBytes + frame.stepBytes + libraryWorkingBytes();
}

QImage PictReader::read(const QByteArray& data, QString* error, Failure* why)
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
    if (!f.valid)
        return fail(Failure::Damaged, QStringLiteral("The picture's header is damaged."));
    const int width = f.size.width();
    const int height = f.size.height();
    if (width < 1 || height < 1 || width > Picture::MaxSide || height > Picture::MaxSide)
        return fail(Failure::Size, QStringLiteral("The picture is %1 x %2 pixels; pictures must be 1 to %3 pixels a side.")
                                       .arg(width).arg(height).arg(Picture::MaxSide));
    // The library makes its canvas first at the frame's size and then at the
    // clip's; a frame that disagrees with the clip claims pixels the file
    // does not hold, and would cost its whole size for nothing.
    if (!f.hasClip || f.clip != f.size)
        return fail(Failure::Damaged, QStringLiteral("The picture's frame does not match the picture it holds."));
    // The library makes its canvas before it reads a single opcode, and
    // finds a cut picture out only at its end.
    if (!f.whole)
        return fail(Failure::Damaged, QStringLiteral("The picture's drawing is cut short or damaged."));

    // Everything the library takes and the picture given back must be
    // there before the library starts: short of memory, it could only give
    // up on a picture after taking most of it, or be given memory that is
    // not there and end the program when it fills it.
    const qint64 pixels = qint64(width) * height;
    const qint64 library = libraryBytes(f);
    const auto noMemory = [&fail] {
        return fail(Failure::Memory, QStringLiteral("Not enough memory to open the picture."));
    };
    if (!canHold(library + pixels * 4))
        return noMemory();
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
