/*
 * Reads a picture file's header from an open descriptor to learn the size the picture shows
 * without decoding it, plus, for tiled TIFF, the larger area its decoding covers.
 * PictureHeader::read picks the format by a PICT extension first, and otherwise by the leading
 * bytes, then hands off to one per-format reader. Each reader reads at fixed offsets with readAt
 * and turns raw numbers into a QSize through sized. A short read or unknown content gives an
 * invalid QSize.
 */
#include "picturefiles/PictureHeader.h"

#include "picturefiles/GifCheck.h"
#include "picturefiles/PictureFile.h"

#include <QByteArray>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads exactly `size` bytes at `offset`, or fails.
bool readAt(int fd, qint64 offset, void* into, qint64 size)
{
    // Negative values would turn into huge size_t and off_t values once they reach pread.
    if (offset < 0 || size < 0)
        return false;
    auto* out = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size_t(size), off_t(offset));
        // A zero return means end of file before `size` bytes arrived, and a negative one means an
        // error; both fail, so a truncated header never yields partly filled bytes.
        if (got <= 0)
            return false;
        out += got;
        offset += got;
        size -= got;
    }
    return true;
}

// The big forms take the first byte as most significant, and the little forms take the last.
quint32 big16(const uchar* p) { return quint32(p[0]) << 8 | p[1]; }
quint32 big32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint32 little16(const uchar* p) { return quint32(p[1]) << 8 | p[0]; }
quint32 little32(const uchar* p) { return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]; }

QSize sized(qint64 width, qint64 height)
{
    // A zero or negative side becomes an invalid QSize, which callers treat as unknown.
    if (width < 1 || height < 1)
        return QSize();
    // Beyond the program's limits the reading refuses at once; the limits
    // need only a size that is never smaller than what is decoded.
    const qint64 cap = qint64(Picture::MaxSide) + 1;
    // For example, a width of three times MaxSide becomes MaxSide + 1. That is still over the
    // limit, and the conversion to int cannot overflow.
    return QSize(int(std::min(width, cap)), int(std::min(height, cap)));
}

QSize bmpFrame(int fd)
{
    uchar h[26];
    if (!readAt(fd, 0, h, sizeof h))
        return QSize();
    // A header size of 12 means the core header, with 16-bit sides at 18 and 20; any other size is
    // read as 32-bit signed sides.
    const quint32 headerSize = little32(h + 14);
    if (headerSize == 12)
        return sized(little16(h + 18), little16(h + 20));
    // A negative BMP height marks rows stored top-down, so only its magnitude counts.
    const qint64 height = qint32(little32(h + 22));
    return sized(qint32(little32(h + 18)), height < 0 ? -height : height);
}

// Markers as libjpeg finds them: fill bytes skipped, segments by their
// length, up to the first frame header.
QSize jpegFrame(int fd, qint64 fileSize)
{
    // The scan starts past the two-byte start-of-image marker.
    qint64 pos = 2;
    // The cap of 100000 steps bounds the loop on files packed with fill bytes or tiny segments.
    for (int segments = 0; segments < 100000 && pos + 2 <= fileSize; ++segments) {
        uchar m[2];
        if (!readAt(fd, pos, m, 2))
            return QSize();
        if (m[0] != 0xff) {
            ++pos;
            continue;
        }
        if (m[1] == 0xff) {
            ++pos;
            continue;
        }
        const uchar marker = m[1];
        pos += 2;
        // These markers carry no length, so only their two bytes are skipped.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        // An end of image or start of scan before any frame header leaves no size.
        if (marker == 0xd9 || marker == 0xda)
            return QSize();
        uchar segment[7];
        if (!readAt(fd, pos, segment, 2))
            return QSize();
        const quint32 length = big16(segment);
        // Start-of-frame markers, excluding C4, C8 and CC. After the length come precision (1),
        // height (2) and width (2), so height sits at 3 and width at 5.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            if (!readAt(fd, pos, segment, sizeof segment))
                return QSize();
            return sized(big16(segment + 5), big16(segment + 3));
        }
        // The length counts its own two bytes; anything below 2 would not advance pos.
        if (length < 2)
            return QSize();
        pos += length;
    }
    return QSize();
}

QSize pngFrame(int fd)
{
    uchar h[24];
    if (!readAt(fd, 0, h, sizeof h))
        return QSize();
    // Offsets 16 and 20 hold the width and height that follow the 8-byte signature and the first
    // chunk's length and type.
    return sized(big32(h + 16), big32(h + 20));
}

QSize gifFrame(int fd, qint64 fileSize)
{
    // The canvas the toolkit's reader makes can be larger than the
    // screen the header declares; the GIF check knows it.
    constexpr qint64 wholeAtMost = qint64(64) << 20;
    // Files up to 64 MiB are read whole for GifCheck. Larger files, or files without a canvas,
    // fall back to the logical screen size at 6 and 8.
    if (fileSize <= wholeAtMost) {
        QByteArray data(fileSize, Qt::Uninitialized);
        if (readAt(fd, 0, data.data(), fileSize)) {
            const GifCheck::Facts facts = GifCheck::inspect(data);
            if (facts.canvas.isValid() && !facts.canvas.isEmpty())
                return sized(facts.canvas.width(), facts.canvas.height());
        }
    }
    uchar h[10];
    if (!readAt(fd, 0, h, sizeof h))
        return QSize();
    return sized(little16(h + 6), little16(h + 8));
}

// The first image's width and length, of the first entries of those tags
// (the one libtiff keeps), and the area of its whole tiles.
QSize tiffFrame(int fd, qint64 fileSize, QSize* decoded)
{
    uchar h[16];
    if (!readAt(fd, 0, h, sizeof h))
        return QSize();
    const bool little = h[0] == 'I';
    const auto u16 = [little](const uchar* p) { return little ? little16(p) : big16(p); };
    const auto u32 = [little](const uchar* p) { return little ? little32(p) : big32(p); };
    const auto u64 = [&](const uchar* p) {
        return little ? quint64(u32(p + 4)) << 32 | u32(p) : quint64(u32(p)) << 32 | u32(p + 4);
    };
    // Version 43 means 8-byte offsets and counts with 20-byte entries; any other value is read as
    // the classic layout.
    const bool big = u16(h + 2) == 43;
    const quint64 ifd = big ? u64(h + 8) : u32(h + 4);
    const int countSize = big ? 8 : 2;
    const int entrySize = big ? 20 : 12;
    if (ifd >= quint64(fileSize))
        return QSize();
    uchar countBytes[8];
    if (!readAt(fd, qint64(ifd), countBytes, countSize))
        return QSize();
    // The entry count is capped at 4096 so the buffer stays bounded; a count that runs past the
    // file makes readAt fail.
    const quint64 count = std::min<quint64>(big ? u64(countBytes) : u16(countBytes), 4096);
    QByteArray entries(qint64(count) * entrySize, Qt::Uninitialized);
    if (!readAt(fd, qint64(ifd) + countSize, entries.data(), entries.size()))
        return QSize();
    qint64 width = -1;
    qint64 height = -1;
    qint64 tileWidth = -1;
    qint64 tileLength = -1;
    qint64 orientation = -1;
    for (quint64 i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const uchar*>(entries.constData()) + i * entrySize;
        const quint32 tag = u16(e);
        if (tag != 256 && tag != 257 && tag != 274 && tag != 322 && tag != 323)
            continue;
        const quint32 type = u16(e + 2);
        // The value lies inline after the tag (2), type (2) and count (4 or 8).
        const uchar* value = e + (big ? 12 : 8);
        qint64 v = -1;
        // Only types 3, 4 and, in BigTIFF, 16 give a value; any other type leaves -1.
        if (type == 3)
            v = u16(value);
        else if (type == 4)
            v = u32(value);
        else if (type == 16 && big)
            v = qint64(std::min<quint64>(u64(value), quint64(1) << 40));
        qint64& slot = tag == 256 ? width : tag == 257 ? height : tag == 274 ? orientation : tag == 322 ? tileWidth : tileLength;
        // The first entry for each tag wins, and later duplicates are ignored.
        if (slot < 0)
            slot = v;
    }
    // Orientations 5 to 8 store the picture turned: it shows transposed.
    const bool turned = orientation >= 5 && orientation <= 8;
    const QSize frame = turned ? sized(height, width) : sized(width, height);
    *decoded = sized(width, height);
    if (decoded->isValid() && tileWidth > 0 && tileLength > 0) {
        // Tiles of more than 4096 a side on a smaller picture the check
        // refuses as absurd.
        const auto whole = [](qint64 side, qint64 tile) {
            tile = std::min<qint64>(tile, 4096);
            // For example, a side of 1000 with tiles of 256 rounds up to 4 tiles, which is 1024.
            return std::min<qint64>((side + tile - 1) / tile * tile, qint64(1) << 20);
        };
        *decoded = QSize(int(whole(decoded->width(), tileWidth)), int(whole(decoded->height(), tileLength)));
    }
    return frame;
}

QSize pictFrame(int fd)
{
    uchar h[10];
    // The frame rectangle is read past the file's first 512 bytes and a 2-byte size, as top, left,
    // bottom and right, each signed 16-bit.
    if (!readAt(fd, 512, h, sizeof h))
        return QSize();
    const qint64 top = qint16(big16(h + 2));
    const qint64 left = qint16(big16(h + 4));
    const qint64 bottom = qint16(big16(h + 6));
    const qint64 right = qint16(big16(h + 8));
    // For example, a left of 10 and a right of 650 give a width of 640.
    return sized(right - left, bottom - top);
}

} // namespace

PictureHeader::Header PictureHeader::read(int fd, const QString& path)
{
    Header header;
    // The lambda lets each failure return early, while tiffFrame can still fill header.decoded.
    header.frame = [&] {
        struct stat info{};
        if (::fstat(fd, &info) != 0)
            return QSize();
        const qint64 fileSize = info.st_size;
        PictureFile::Format named = PictureFile::Format::BMP;
        // PICT is chosen by its extension alone, ahead of any check of the content.
        if (PictureFile::formatFromFileName(path, &named) && named == PictureFile::Format::PICT)
            return pictFrame(fd);
        uchar head[4] = {};
        if (!readAt(fd, 0, head, sizeof head))
            return QSize();
        if (head[0] == 'B' && head[1] == 'M')
            return bmpFrame(fd);
        if (head[0] == 0xff && head[1] == 0xd8)
            return jpegFrame(fd, fileSize);
        if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
            return pngFrame(fd);
        if (head[0] == 'G' && head[1] == 'I' && head[2] == 'F')
            return gifFrame(fd, fileSize);
        if ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))
            return tiffFrame(fd, fileSize, &header.decoded);
        // Content that matches none of the signatures yields an invalid frame.
        return QSize();
    }();
    // Only the TIFF reader sets decoded; for every other format it equals the frame.
    if (!header.decoded.isValid())
        header.decoded = header.frame;
    return header;
}
