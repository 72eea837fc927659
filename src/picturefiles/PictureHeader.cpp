#include "picturefiles/PictureHeader.h"

#include "picturefiles/PictureFile.h"
#include "picturefiles/TiffSamples.h"
#include "picturefiles/TiffTags.h"
#include "platform/Picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using PictureHeader::Header;
using PictureHeader::Jpeg;
using PictureHeader::Kind;

// The reads of one header, each within the file, all within the bounds.
class Reads
{
public:
    Reads(int fd, qint64 size, Header& header) : m_fd(fd), m_size(size), m_header(header) {}

    qint64 size() const { return m_size; }

    // Exactly `count` bytes at `at`, or false: past the end of the file,
    // past the bounds, or a failed read.
    bool read(qint64 at, void* into, qint64 count)
    {
        if (at < 0 || count < 0 || at > m_size || count > m_size - at)
            return false;
        if (m_header.reads >= PictureHeader::MostReads || count > PictureHeader::MostBytes - m_header.bytesRead)
            return false;
        ++m_header.reads;
        m_header.bytesRead += count;
        auto* out = static_cast<char*>(into);
        while (count > 0) {
            const ssize_t got = ::pread(m_fd, out, size_t(count), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            out += got;
            at += got;
            count -= got;
        }
        return true;
    }

private:
    const int m_fd;
    const qint64 m_size;
    Header& m_header;
};

// The file a byte at a time, read in small windows: for walks that pass
// over most of what they meet.
class Window
{
public:
    explicit Window(Reads& reads) : m_reads(reads) {}

    // The byte at `at`; -1 past the end of the file or the bounds.
    int byte(qint64 at)
    {
        if (at < m_start || at >= m_start + m_filled) {
            if (at < 0 || at >= m_reads.size())
                return -1;
            const qint64 count = std::min<qint64>(sizeof m_bytes, m_reads.size() - at);
            if (!m_reads.read(at, m_bytes, count))
                return -1;
            m_start = at;
            m_filled = count;
        }
        return m_bytes[at - m_start];
    }
    // A big-endian word at `at`; -1 where the file or the bounds end first.
    int big16(qint64 at)
    {
        const int high = byte(at);
        const int low = high < 0 ? -1 : byte(at + 1);
        return low < 0 ? -1 : (high << 8) | low;
    }
    int little16(qint64 at)
    {
        const int low = byte(at);
        const int high = low < 0 ? -1 : byte(at + 1);
        return high < 0 ? -1 : (high << 8) | low;
    }

private:
    Reads& m_reads;
    qint64 m_start = 0;
    qint64 m_filled = 0;
    uchar m_bytes[4096];
};

quint32 little16(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8; }
quint32 little32(const uchar* p) { return little16(p) | little16(p + 2) << 16; }
quint32 big16(const uchar* p) { return quint32(p[0]) << 8 | p[1]; }
quint32 big32(const uchar* p) { return big16(p) << 16 | big16(p + 2); }

// A frame of at least a pixel, each side past the program's limit given
// as one past it.
QSize sized(qint64 width, qint64 height)
{
    if (width < 1 || height < 1)
        return QSize();
    const qint64 cap = qint64(Picture::MaxSide) + 1;
    return QSize(int(std::min(width, cap)), int(std::min(height, cap)));
}

// As BmpReader reads the file header and the info header: the core
// header's sides in signed words, the others' in signed long words, a
// negative height for rows from the top.
void readBmp(Reads& reads, Header& header)
{
    uchar h[14 + 40] = {};
    const qint64 count = std::min<qint64>(sizeof h, reads.size());
    if (count < 14 + 12 || !reads.read(0, h, count))
        return;
    const quint32 infoSize = little32(h + 14);
    qint64 width = 0;
    qint64 height = 0;
    if (infoSize == 12) {
        width = qint16(little16(h + 18));
        height = qint16(little16(h + 20));
        header.bmp.bits = int(little16(h + 24));
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108
               || infoSize == 124) {
        if (count < qint64(sizeof h))
            return;
        width = qint32(little32(h + 18));
        height = qint32(little32(h + 22));
        header.bmp.bits = int(little16(h + 28));
        header.bmp.compression = int(std::min<quint32>(little32(h + 30), 0xffff));
    } else {
        return;
    }
    if (height == 0)
        return;
    header.frame = sized(width, height < 0 ? -height : height);
}

// The first frame header, its markers walked as libjpeg walks them
// (next_marker, read_markers): any bytes but 0xff before a marker and a
// stuffed zero after one are passed over (libjpeg only warns), a run of
// 0xff is fill, and each segment is passed over by its length, which
// libjpeg takes as nought for application data, comments and a line count
// where it is less than the two bytes of the length itself. A second
// start, a scan or the end before a frame, or a marker libjpeg does not
// know, and there is none.
void readJpeg(Reads& reads, Header& header)
{
    Window file(reads);
    qint64 at = 2;
    for (;;) {
        int c = file.byte(at++);
        while (c >= 0 && c != 0xff)
            c = file.byte(at++);
        while (c == 0xff)
            c = file.byte(at++);
        if (c < 0)
            return;
        if (c == 0)
            continue;
        const int marker = c;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        const bool shortIsEmpty = marker == 0xdc || marker == 0xfe || (marker >= 0xe0 && marker <= 0xef);
        const bool segment = shortIsEmpty || marker == 0xc4 || marker == 0xcc || marker == 0xdb || marker == 0xdd;
        if (!frame && !segment)
            return;
        const int length = file.big16(at);
        if (length < 0)
            return;
        if (!frame) {
            if (length < 2 && !shortIsEmpty)
                return;
            at += std::max(length, 2);
            continue;
        }
        Jpeg& jpeg = header.jpeg;
        jpeg.marker = marker;
        jpeg.progressive = (marker & 0x03) == 0x02;
        jpeg.lossless = (marker & 0x03) == 0x03;
        jpeg.arithmetic = marker >= 0xc9;
        jpeg.precision = file.byte(at + 2);
        const int lines = file.big16(at + 3);
        const int columns = file.big16(at + 5);
        jpeg.components = file.byte(at + 7);
        if (jpeg.precision < 0 || lines < 0 || columns < 0 || jpeg.components < 0)
            return;
        for (int i = 0; i < std::min(jpeg.components, int(Jpeg::MostComponents)); ++i) {
            const int factors = file.byte(at + 8 + 3 * i + 1);
            if (factors < 0)
                return;
            jpeg.horizontal[size_t(i)] = factors >> 4;
            jpeg.vertical[size_t(i)] = factors & 0x0f;
        }
        header.frame = sized(columns, lines);
        return;
    }
}

void readPng(Reads& reads, Header& header)
{
    uchar h[8 + 8 + 13];
    if (!reads.read(0, h, sizeof h) || big32(h + 8) != 13 || std::memcmp(h + 12, "IHDR", 4) != 0)
        return;
    const quint32 width = big32(h + 16);
    const quint32 height = big32(h + 20);
    if (width > 0x7fffffffu || height > 0x7fffffffu)
        return;
    header.png.bitDepth = h[24];
    header.png.colourType = h[25];
    header.png.interlaced = h[28] == 1;
    header.frame = sized(width, height);
}

// The canvas the toolkit's reader makes, walked to as it walks the blocks
// and sized as it sizes it (GifCheck): the logical screen, of which a side
// more than ten times the first image's and past 16384 is disbelieved
// (which a screen of 16-bit sides never is), and where that leaves nought,
// the image's extent. Only the blocks before the first image are read.
void readGif(Reads& reads, Header& header)
{
    Window file(reads);
    const int screenWidth = file.little16(6);
    const int screenHeight = file.little16(8);
    const int flags = file.byte(10);
    if (screenWidth < 0 || screenHeight < 0 || flags < 0)
        return;
    qint64 at = 13;
    if (flags & 0x80)
        at += 3 * (qint64(2) << (flags & 0x07));
    // Sub-blocks up to and past their terminator.
    const auto passSubBlocks = [&file, &at] {
        for (;;) {
            const int size = file.byte(at++);
            if (size <= 0)
                return size == 0;
            at += size;
        }
    };
    for (;;) {
        const int block = file.byte(at++);
        if (block == 0x21) {
            const int label = file.byte(at++);
            if (label < 0)
                return;
            // The reader takes the first block of a graphic control or
            // application extension by its length byte even when that is
            // nought.
            if (label == 0xf9 || label == 0xff) {
                const int size = file.byte(at++);
                if (size < 0)
                    return;
                at += size;
            }
            if (!passSubBlocks())
                return;
            continue;
        }
        if (block != 0x2c)
            return;
        const int left = file.little16(at);
        const int top = file.little16(at + 2);
        const int width = file.little16(at + 4);
        const int height = file.little16(at + 6);
        if (left < 0 || top < 0 || width < 0 || height < 0)
            return;
        int canvasWidth = screenWidth;
        int canvasHeight = screenHeight;
        if (canvasWidth / 10 > std::max(width, 16384))
            canvasWidth = -1;
        if (canvasHeight / 10 > std::max(height, 16384))
            canvasHeight = -1;
        if (canvasWidth <= 0)
            canvasWidth = left + width;
        if (canvasHeight <= 0)
            canvasHeight = top + height;
        header.gif.image = QSize(width, height);
        header.frame = sized(canvasWidth, canvasHeight);
        return;
    }
}

// The first directory as libtiff reads it (TiffTags), from its header,
// the directory read whole and the values it keeps elsewhere: TiffTags
// goes over the parts read, and where it wants a value outside them, a
// part from there is read and it goes over them again, a few times at
// most.
void readTiff(Reads& reads, Header& header)
{
    constexpr int mostRounds = 6;
    constexpr qint64 partBytes = qint64(64) << 10;
    std::vector<TiffBytes::Part> parts;
    const auto readPart = [&](qint64 at, qint64 count) {
        count = std::min(count, reads.size() - std::min(at, reads.size()));
        TiffBytes::Part part;
        part.at = quint64(at);
        part.bytes.resize(count);
        if (count <= 0 || !reads.read(at, part.bytes.data(), count))
            return false;
        parts.push_back(std::move(part));
        return true;
    };
    if (!readPart(0, 16))
        return;
    {
        // The directory's entries, as many as libtiff reads at most, and
        // the offset after them.
        const TiffBytes head(quint64(reads.size()), parts);
        const bool big = head.holds(0, 4) && head.number(2, 2) == 43;
        const quint64 directory = big ? head.number(8, 8) : head.number(4, 4);
        const qint64 most = big ? 8 + 4096 * 20 + 8 : 2 + 4096 * 12 + 4;
        if (directory >= quint64(reads.size()))
            return;
        const TiffBytes::Part& first = parts.front();
        if (directory >= first.at + quint64(first.bytes.size()) && !readPart(qint64(directory), most))
            return;
    }
    for (int round = 0; round < mostRounds; ++round) {
        const TiffBytes file(quint64(reads.size()), parts);
        const TiffTags tags(file);
        if (const std::optional<quint64> missing = file.missing()) {
            if (!readPart(qint64(*missing), partBytes))
                return;
            continue;
        }
        if (tags.fault())
            return;
        const std::optional<quint64> width = tags.value(TiffTags::ImageWidth);
        const std::optional<quint64> height = tags.value(TiffTags::ImageLength);
        if (!width || !height)
            return;
        PictureHeader::Tiff& tiff = header.tiff;
        tiff.stored = sized(qint64(*width), qint64(*height));
        tiff.orientation = int(tags.valueOr(TiffTags::Orientation, 1));
        tiff.compression = tags.valueOr(TiffTags::Compression, 1);
        tiff.predictor = tags.valueOr(TiffTags::Predictor, 1);
        tiff.bitsPerSample = tags.valueOr(TiffTags::BitsPerSample, 1);
        tiff.samplesPerPixel = tags.valueOr(TiffTags::SamplesPerPixel, 1);
        tiff.sampleFormat = tags.valueOr(TiffTags::SampleFormat, 1);
        tiff.planar = tags.valueOr(TiffTags::PlanarConfiguration, 1);
        tiff.photometric = tags.valueOr(TiffTags::Photometric, ~quint64(0));
        tiff.tiled = tags.entry(TiffTags::TileWidth).present || tags.entry(TiffTags::TileLength).present;
        tiff.tileWidth = tags.valueOr(TiffTags::TileWidth, 0);
        tiff.tileLength = tags.valueOr(TiffTags::TileLength, 0);
        tiff.tileDepth = tags.valueOr(TiffTags::TileDepth, 1);
        tiff.imageDepth = tags.valueOr(TiffTags::ImageDepth, 1);
        tiff.rowsPerStrip = tags.valueOr(TiffTags::RowsPerStrip, 0xffffffffu);
        if (const std::optional<quint64> across = tags.value(TiffTags::YCbCrSubSampling)) {
            tiff.subsamplingAcross = *across;
            tiff.subsamplingDown = tags.secondValue(TiffTags::YCbCrSubSampling).value_or(0);
        }
        header.frame = TiffPlacement::turns(tiff.orientation) ? tiff.stored.transposed() : tiff.stored;
        return;
    }
}

// The frame at the start of the picture, after the 512 bytes of the
// preamble and the picture's length: top, left, bottom and right in
// signed words, as PictReader takes it for the library.
void readPict(Reads& reads, Header& header)
{
    uchar h[10];
    if (!reads.read(512, h, sizeof h))
        return;
    const qint64 top = qint16(big16(h + 2));
    const qint64 left = qint16(big16(h + 4));
    const qint64 bottom = qint16(big16(h + 6));
    const qint64 right = qint16(big16(h + 8));
    header.frame = sized(right - left, bottom - top);
}

// The kinds as the reading tells them by their first bytes.
Kind sniff(const uchar* head, qint64 count)
{
    const auto starts = [head, count](const char* bytes, qint64 length) {
        return count >= length && std::memcmp(head, bytes, size_t(length)) == 0;
    };
    if (starts("BM", 2))
        return Kind::BMP;
    if (starts("\xff\xd8", 2))
        return Kind::JPEG;
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return Kind::PNG;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return Kind::GIF;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return Kind::TIFF;
    return Kind::None;
}

} // namespace

PictureHeader::Header PictureHeader::read(int fd, const QString& path)
{
    Header header;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return header;
    header.fileBytes = info.st_size;
    Reads reads(fd, info.st_size, header);
    PictureFile::Format named = PictureFile::Format::BMP;
    if (PictureFile::formatFromFileName(path, &named) && named == PictureFile::Format::PICT) {
        header.kind = Kind::PICT;
        readPict(reads, header);
        return header;
    }
    uchar head[8] = {};
    const qint64 count = std::min<qint64>(sizeof head, info.st_size);
    if (!reads.read(0, head, count))
        return header;
    header.kind = sniff(head, count);
    switch (header.kind) {
    case Kind::BMP: readBmp(reads, header); break;
    case Kind::JPEG: readJpeg(reads, header); break;
    case Kind::PNG: readPng(reads, header); break;
    case Kind::GIF: readGif(reads, header); break;
    case Kind::TIFF: readTiff(reads, header); break;
    default: break;
    }
    return header;
}
