#include "picturefiles/PngReader.h"

#include "picturefiles/ChunkedFile.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/RowBands.h"
#include "platform/FrameworkException.h"
#include "platform/PixelMemory.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <png.h>

namespace {

// libpng refuses any chunk but IDAT longer than this. It is libpng's own
// default, set here so that a library built with another (or none) takes
// the same files; the ancillary chunks it would allow to grow that large
// are passed over unread, so none of them costs memory.
constexpr png_alloc_size_t mostChunkBytes = 8000000;

// The walk reads chunk headers through a buffer of this size, and seeks
// over data that reaches past it.
constexpr qint64 walkBufferSize = qint64(16) << 10;

quint32 bigEndian32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Samples a pixel for a legal pair of colour type and depth; 0 otherwise.
int channelsOf(int colourType, int depth)
{
    switch (colourType) {
    case 0: return (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? 1 : 0;
    case 3: return (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? 1 : 0;
    case 2: return (depth == 8 || depth == 16) ? 3 : 0;
    case 4: return (depth == 8 || depth == 16) ? 2 : 0;
    case 6: return (depth == 8 || depth == 16) ? 4 : 0;
    default: return 0;
    }
}

// Bytes of a file at given places, through one small buffer.
class ChunkWalker
{
public:
    ChunkWalker(QIODevice& device, qint64 size) : m_device(device), m_origin(device.pos()), m_size(size) {}

    // The `count` bytes (at most the buffer's size) at `offset` from the
    // start; null when the file ends first.
    const uchar* at(qint64 offset, qint64 count)
    {
        if (offset < 0 || count > m_size - offset)
            return nullptr;
        if (offset >= m_start && offset + count <= m_start + m_filled)
            return m_buffer.data() + (offset - m_start);
        if (!m_device.seek(m_origin + offset))
            return nullptr;
        m_buffer.resize(size_t(walkBufferSize));
        const qint64 want = std::min(walkBufferSize, m_size - offset);
        qint64 got = 0;
        while (got < want) {
            const qint64 n = m_device.read(reinterpret_cast<char*>(m_buffer.data()) + got, want - got);
            if (n <= 0)
                break;
            got += n;
        }
        m_bytesRead += got;
        m_start = offset;
        m_filled = got;
        return got >= count ? m_buffer.data() : nullptr;
    }
    qint64 bytesRead() const { return m_bytesRead; }

private:
    QIODevice& m_device;
    qint64 m_origin;
    qint64 m_size;
    std::vector<uchar> m_buffer;
    qint64 m_start = 0;
    qint64 m_filled = 0;
    qint64 m_bytesRead = 0;
};

void walkChunks(ChunkWalker& file, qint64 size, PngReader::Walk& walk)
{
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const uchar* head = file.at(0, 8 + 8 + 13);
    if (!head || std::memcmp(head, signature, 8) != 0 || bigEndian32(head + 8) != 13
        || std::memcmp(head + 12, "IHDR", 4) != 0)
        return;
    const uchar* ihdr = head + 16;
    const quint32 width = bigEndian32(ihdr);
    const quint32 height = bigEndian32(ihdr + 4);
    const int depth = ihdr[8];
    const int channels = channelsOf(ihdr[9], depth);
    const int interlace = ihdr[12];
    if (width < 1 || height < 1 || width > 0x7fffffffu || height > 0x7fffffffu || channels == 0 || interlace > 1)
        return;
    walk.header = true;
    walk.frame = QSize(int(width), int(height));
    walk.bitsPerPixel = channels * depth;
    walk.interlaced = interlace == 1;

    // Each step passes over at least the twelve bytes of a chunk's length,
    // type and CRC, so the walk takes a step for every twelve bytes at most.
    enum { Before, Inside, After } data = Before;
    qint64 at = 8 + 8 + 13 + 4;
    for (;;) {
        const uchar* chunk = file.at(at, 8);
        if (!chunk)
            return;
        const quint32 length = bigEndian32(chunk);
        if (length > 0x7fffffffu)
            return;
        const qint64 dataAt = at + 8;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
            walk.endCrcAt = dataAt + length;
            walk.whole = walk.endCrcAt <= size;
            return;
        }
        // libpng inflates the image from the IDAT chunks that follow one
        // another; data in a later run is no part of it.
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            if (data != After) {
                data = Inside;
                walk.dataBytes += length;
            }
        } else if (data == Inside) {
            data = After;
        }
        at = dataAt + length + 4;
    }
}

// Everything the decoding touches lives here, outside the function that
// calls setjmp, so nothing it changes is lost when an error jumps back.
struct Decoding
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    ChunkedFile* file = nullptr;
    qint64 endCrcAt = -1;
    QSize claimed;
    bool allocationFailed = false;
    PngReader::Result failure = PngReader::Result::Damaged;

    // Palette pictures and grey ones of 8 bits or fewer come from libpng
    // as a byte a pixel, at the front of each scan line, and go through
    // this table to their colours.
    bool indexed = false;
    std::array<QRgb, 256> table{};
    int passes = 1;

    PicturePtr picture;
    QImage transparent;
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    std::optional<RowBands> finished;

    ~Decoding()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }

    // Copies the next `length` bytes of the file; false when it ends first.
    bool take(uchar* out, size_t length) noexcept
    {
        ChunkedFile& f = *file;
        // The CRC of a last chunk cut off after its type: libpng's other
        // users take it, and so this reading does.
        if (f.position() == endCrcAt && length == 4 && f.size() - f.position() < 4) {
            static const uchar endCrc[4] = {0xae, 0x42, 0x60, 0x82};
            std::memcpy(out, endCrc, 4);
            f.skip(f.size() - f.position());
            return true;
        }
        while (length > 0) {
            if (f.available() == 0 && !f.fill())
                return false;
            const size_t step = std::min(length, size_t(f.available()));
            std::memcpy(out, f.data(), step);
            f.consume(qint64(step));
            out += step;
            length -= step;
        }
        return true;
    }
};

// zlib's own memory, for its inflate state and its window, comes through
// libpng's allocation too, which on failure only warns ("Out of memory")
// and hands zlib nothing; zlib answers Z_MEM_ERROR, which libpng raises as
// an error in zlib's words for it, with or without the chunk's name
// before them ("IDAT: insufficient memory"). No damage of the data reads
// so.
bool zlibHadNoMemory(png_const_charp message)
{
    return message && std::strstr(message, "insufficient memory") != nullptr;
}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* d = static_cast<Decoding*>(png_get_error_ptr(png));
    if (d->allocationFailed || zlibHadNoMemory(message))
        d->failure = PngReader::Result::OutOfMemory;
    std::longjmp(d->jump, 1);
}

// libpng goes on past an allocation it only warns of: the failure was
// that call's alone, and an error after it is the data's, but for zlib's
// word that it had no memory (above).
void onWarning(png_structp png, png_const_charp)
{
    static_cast<Decoding*>(png_get_error_ptr(png))->allocationFailed = false;
}

// Only the allocation just made tells: libpng raises its error for memory
// it cannot have straight after the call that failed.
png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    void* memory = std::malloc(size);
    static_cast<Decoding*>(png_get_mem_ptr(png))->allocationFailed = memory == nullptr;
    return memory;
}

void release(png_structp, png_voidp memory)
{
    std::free(memory);
}

void readData(png_structp png, png_bytep out, size_t length)
{
    if (!static_cast<Decoding*>(png_get_io_ptr(png))->take(out, length))
        png_error(png, "the file ends early");
}

// The colours of a palette picture's indices or a grey picture's levels.
// An index past the palette shows the palette's first colour, as the
// toolkit's reader showed it; a grey key past the depth's levels makes
// nothing transparent. True when some colour is not opaque.
bool makeTable(Decoding* d, int colourType, int depth)
{
    std::array<QRgb, 256>& table = d->table;
    const int levels = 1 << depth;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    const bool keyed = png_get_tRNS(d->png, d->info, &alphas, &alphaCount, &key) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (!png_get_PLTE(d->png, d->info, &palette, &count) || count < 1)
            png_error(d->png, "no palette");
        if (!keyed || !alphas)
            alphaCount = 0;
        for (int i = 0; i < 256; ++i) {
            const int entry = i < count ? i : 0;
            const int alpha = entry < alphaCount ? alphas[entry] : 255;
            table[size_t(i)] = qRgba(palette[entry].red, palette[entry].green, palette[entry].blue, alpha);
        }
    } else {
        for (int i = 0; i < 256; ++i) {
            const int level = i < levels ? i * 255 / (levels - 1) : 0;
            table[size_t(i)] = qRgb(level, level, level);
        }
        if (keyed && key && key->gray < levels)
            table[key->gray] = 0;
    }
    return std::any_of(table.begin(), table.begin() + levels, [](QRgb c) { return qAlpha(c) != 255; });
}

// Turns the row's bytes, one a pixel at its front, into its colours, from
// the right so that no byte is overwritten before it is read.
void expandRow(uchar* row, int width, const std::array<QRgb, 256>& table)
{
    QRgb* out = reinterpret_cast<QRgb*>(row);
    for (int x = width - 1; x >= 0; --x)
        out[x] = table[row[x]];
}

// Sets libpng's transformations so that every row lands as 32-bit pixels
// in memory order of QImage's 32-bit formats, or as a byte a pixel for the
// table, and takes the memory of the picture.
void start(Decoding* d)
{
    png_structp png = d->png;
    png_set_read_fn(png, d, readData);
    png_set_user_limits(png, Picture::MaxSide, Picture::MaxSide);
    png_set_chunk_malloc_max(png, mostChunkBytes);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
    // Some writers' data refers back past the window their stream header
    // declares; the toolkit's reader took such files, and so does this one.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
    // Every ancillary chunk but the colour key: the picture shows no
    // gamma, colour space or text, and none is inflated or kept. Should a
    // library pass any of them on all the same, it keeps none (1 is
    // libpng's "no room left"; 0 would be no limit at all).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(png, 1);
    png_read_info(png, d->info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(png, d->info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    // The walk's frame is the one its data was held to.
    if (QSize(int(width), int(height)) != d->claimed)
        png_error(png, "the frame changed");

    bool transparent = false;
    d->indexed = colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && depth <= 8);
    if (d->indexed) {
        transparent = makeTable(d, colourType, depth);
        if (depth < 8)
            png_set_packing(png);
    } else {
        transparent = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, d->info, PNG_INFO_tRNS) != 0;
        // The colour key becomes alpha, compared at the file's depth.
        if (transparent)
            png_set_expand(png);
        if (depth == 16)
            png_set_scale_16(png);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        png_set_bgr(png);
        if (!transparent)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
        if (transparent)
            png_set_swap_alpha(png);
        else
            png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    }
    d->passes = png_set_interlace_handling(png);
    png_read_update_info(png, d->info);
    if (png_get_rowbytes(png, d->info) != size_t(width) * (d->indexed ? 1 : 4))
        png_error(png, "unexpected row size");

    if (!transparent) {
        d->picture = Picture::createToOverwrite(int(width), int(height));
        d->bits = d->picture->image().bits();
        d->bytesPerLine = d->picture->image().bytesPerLine();
    } else {
        d->transparent = PixelMemory::allocate(int(width), int(height), QImage::Format_ARGB32);
        if (d->transparent.isNull()) {
            d->failure = PngReader::Result::OutOfMemory;
            png_error(png, "no memory for the picture");
        }
        d->bits = d->transparent.bits();
        d->bytesPerLine = d->transparent.bytesPerLine();
    }
}

// Every pass of an interlaced picture writes its own pixels of the same
// scan lines; after the last, every pixel has been written once.
void readRows(Decoding* d)
{
    const int width = d->claimed.width();
    const int height = d->claimed.height();
    // The rows of a picture in one pass are final as they come, when the
    // picture is the one given back.
    if (d->passes == 1 && d->picture)
        d->finished.emplace(d->picture->image());
    for (int pass = 0; pass < d->passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            uchar* row = d->bits + y * d->bytesPerLine;
            png_read_row(d->png, row, nullptr);
            if (d->indexed && d->passes == 1)
                expandRow(row, width, d->table);
            if (d->finished)
                d->finished->done(y, 1);
        }
    }
    if (d->finished)
        d->finished->finish();
    if (d->indexed && d->passes > 1) {
        for (int y = 0; y < height; ++y)
            expandRow(d->bits + y * d->bytesPerLine, width, d->table);
    }
    // On to IEND, so that a bad CRC of the last data, or a cut-off end,
    // is found as the toolkit's reader found it.
    png_read_end(d->png, nullptr);
}

bool decode(Decoding* d)
{
    if (setjmp(d->jump))
        return false;
    d->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, d, onError, onWarning, d, allocate, release);
    if (d->png)
        d->info = png_create_info_struct(d->png);
    if (!d->info) {
        if (d->allocationFailed)
            d->failure = PngReader::Result::OutOfMemory;
        return false;
    }
    start(d);
    readRows(d);
    return true;
}

} // namespace

qint64 PngReader::filteredBytes(QSize frame, int bitsPerPixel, bool interlaced)
{
    const auto rows = [bitsPerPixel](qint64 width, qint64 height) -> qint64 {
        if (width <= 0 || height <= 0)
            return 0;
        return height * (1 + (width * bitsPerPixel + 7) / 8);
    };
    if (!interlaced)
        return rows(frame.width(), frame.height());
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto& p : passes) {
        const qint64 width = (qint64(frame.width()) - p[0] + p[2] - 1) / p[2];
        const qint64 height = (qint64(frame.height()) - p[1] + p[3] - 1) / p[3];
        total += rows(width, height);
    }
    return total;
}

PngReader::Walk PngReader::walk(QIODevice& device, qint64 size)
{
    Walk result;
    const qint64 origin = device.pos();
    ChunkWalker file(device, size);
    walkChunks(file, size, result);
    result.bytesRead = file.bytesRead();
    device.seek(origin);
    return result;
}

PngReader::Result PngReader::read(QIODevice& device, qint64 size, PicturePtr* picture, QImage* transparent, QSize* frame)
{
    std::unique_ptr<Decoding> d;
    bool ok = false;
    try {
        const Walk w = walk(device, size);
        if (!w.header)
            return Result::Damaged;
        if (frame)
            *frame = w.frame;
        if (w.frame.width() > Picture::MaxSide || w.frame.height() > Picture::MaxSide)
            return Result::TooLarge;
        if (!w.whole || w.dataBytes < leastDataBytes(w.frame, w.bitsPerPixel, w.interlaced))
            return Result::Damaged;
        PictureFile::tellDecoding(w.frame);
        d = std::make_unique<Decoding>();
        d->claimed = w.frame;
        d->endCrcAt = w.endCrcAt;
        ChunkedFile file(device, size);
        d->file = &file;
        ok = decode(d.get());
        d->file = nullptr;
    } catch (const FrameworkException& e) {
        if (e.kind() == FrameworkException::Kind::OutOfMemory)
            return Result::OutOfMemory;
        throw;
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
    if (!ok)
        return d->failure;
    if (d->picture)
        *picture = std::move(d->picture);
    else
        *transparent = std::move(d->transparent);
    return Result::Ok;
}
