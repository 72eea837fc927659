#include "picturefiles/BmpReader.h"

#include "picturefiles/ChunkedFile.h"
#include "picturefiles/RowBands.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int fileHeaderSize = 14;
constexpr int compressionNone = 0;
constexpr int compressionRle8 = 1;
constexpr int compressionRle4 = 2;
constexpr int compressionBitFields = 3;

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint32 le16(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8);
}

bool knownInfoSize(quint32 size)
{
    // The OS/2 1.x core header, the Windows headers from version 3 to 5 and
    // the two Adobe variants of version 3 that carry their masks inside.
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

} // namespace

void BmpReader::Channel::set(quint32 m)
{
    mask = m;
    shift = 0;
    if (m == 0) {
        max = 0;
        return;
    }
    while (((m >> shift) & 1u) == 0)
        ++shift;
    max = m >> shift;
}

int BmpReader::Channel::expand(quint32 value) const
{
    const quint32 v = (value & mask) >> shift;
    if (max <= 255) {
        // Fields of up to 8 bits are widened as other readers of these
        // files have always done it (a 5-bit 31 becomes 248), so a picture
        // opens with the colours it always had.
        return int(v * (256 / (max + 1)));
    }
    // Wider fields keep their top 8 bits.
    int bits = 0;
    while (bits < 32 && (max >> bits) != 0)
        ++bits;
    return int(v >> (bits - 8));
}

BmpReader::Result BmpReader::readHeader()
{
    if (!m_file.ensure(fileHeaderSize + 4)) {
        const bool magic = m_file.available() >= 2 && m_file.data()[0] == 'B' && m_file.data()[1] == 'M';
        return magic ? Result::Damaged : Result::NotBmp;
    }
    const uchar* p = m_file.data();
    if (p[0] != 'B' || p[1] != 'M')
        return Result::NotBmp;
    const quint32 offBits = le32(p + 10);
    const quint32 infoSize = le32(p + 14);
    if (!knownInfoSize(infoSize) || !m_file.ensure(fileHeaderSize + infoSize))
        return Result::Damaged;
    p = m_file.data() + fileHeaderSize;

    qint64 width = 0;
    qint64 height = 0;
    quint32 planes = 0;
    quint32 colorsUsed = 0;
    int entrySize = 4;
    quint32 masks[4] = {0, 0, 0, 0};
    if (infoSize == 12) {
        width = qint16(le16(p + 4));
        height = qint16(le16(p + 6));
        planes = le16(p + 8);
        m_bits = int(le16(p + 10));
        m_compression = compressionNone;
        entrySize = 3;
    } else {
        width = qint32(le32(p + 4));
        height = qint32(le32(p + 8));
        planes = le16(p + 12);
        m_bits = int(le16(p + 14));
        m_compression = int(le32(p + 16));
        m_dataSize = le32(p + 20);
        colorsUsed = le32(p + 32);
        if (infoSize >= 52) {
            masks[0] = le32(p + 40);
            masks[1] = le32(p + 44);
            masks[2] = le32(p + 48);
        }
        if (infoSize >= 56)
            masks[3] = le32(p + 52);
    }
    m_file.consume(fileHeaderSize + infoSize);

    if (planes != 1)
        return Result::Damaged;
    if (m_bits != 1 && m_bits != 4 && m_bits != 8 && m_bits != 16 && m_bits != 24 && m_bits != 32)
        return Result::Damaged;
    const bool compressionFits = m_compression == compressionNone
        || (m_compression == compressionRle8 && m_bits == 8)
        || (m_compression == compressionRle4 && m_bits == 4)
        // In the OS/2 2.x header the same number means another coding.
        || (m_compression == compressionBitFields && (m_bits == 16 || m_bits == 32) && infoSize != 64);
    if (!compressionFits)
        return Result::Damaged;
    if (width < 1 || height == 0)
        return Result::Damaged;
    m_topDown = height < 0;
    const qint64 rows = height < 0 ? -height : height;
    m_width = int(std::min<qint64>(width, std::numeric_limits<int>::max()));
    m_height = int(std::min<qint64>(rows, std::numeric_limits<int>::max()));

    if (m_compression == compressionBitFields) {
        if (infoSize == 40) {
            if (!m_file.ensure(12))
                return Result::Damaged;
            masks[0] = le32(m_file.data());
            masks[1] = le32(m_file.data() + 4);
            masks[2] = le32(m_file.data() + 8);
            m_file.consume(12);
        }
        m_red.set(masks[0]);
        m_green.set(masks[1]);
        m_blue.set(masks[2]);
        m_alpha.set(masks[3]);
        m_alphaMask = masks[3];
    } else if (m_bits == 16) {
        m_red.set(0x7c00u);
        m_green.set(0x03e0u);
        m_blue.set(0x001fu);
    }

    if (m_bits <= 8) {
        const quint64 colours = colorsUsed ? colorsUsed : (1u << m_bits);
        if (colours > 256)
            return Result::Damaged;
        m_paletteClaimed = int(colours);
        m_paletteKept = int(colours);
        // An offset that comes before the palette's end (but after its
        // start, where some writers leave it whatever the palette) marks
        // where the pixels start: the palette is the whole entries before
        // it. Pixels that use the entries it lacks are refused.
        const qint64 start = m_file.position();
        if (qint64(offBits) > start && qint64(offBits) < start + qint64(colours) * entrySize)
            m_paletteKept = int((qint64(offBits) - start) / entrySize);
        const qint64 bytes = qint64(m_paletteKept) * entrySize;
        if (!m_file.ensure(bytes))
            return Result::Damaged;
        const uchar* entry = m_file.data();
        // Indices past the palette show black.
        m_palette.fill(0xff000000u);
        for (int i = 0; i < m_paletteKept; ++i, entry += entrySize)
            m_palette[size_t(i)] = qRgb(entry[2], entry[1], entry[0]);
        m_file.consume(bytes);
    }

    // An offset that points back into the headers is ignored: the pixels
    // then follow the palette.
    if (qint64(offBits) > m_file.position() && !m_file.skip(qint64(offBits) - m_file.position()))
        return Result::Damaged;
    return Result::Ok;
}

BmpReader::Result BmpReader::readPixels(QImage& out, RowBands* finished)
{
    if (out.width() != m_width || out.height() != m_height || out.depth() != 32)
        return Result::Damaged;
    const bool rle = m_compression == compressionRle8 || m_compression == compressionRle4;
    const Result result = rle ? runLength<true>(&out, finished) : uncompressed<true>(&out, finished);
    if (result == Result::Ok && finished)
        finished->finish();
    return result;
}

BmpReader::Result BmpReader::checkPixels()
{
    const qint64 start = m_file.position();
    const bool rle = m_compression == compressionRle8 || m_compression == compressionRle4;
    const Result walked = rle ? runLength<false>(nullptr) : uncompressed<false>(nullptr);
    if (walked != Result::Ok)
        return walked;
    return m_file.rewindTo(start) ? Result::Ok : Result::Damaged;
}

void BmpReader::convertRow(const uchar* in, QRgb* out) const
{
    const int w = m_width;
    switch (m_bits) {
    case 1:
        for (int x = 0; x < w; ++x)
            out[x] = m_palette[(in[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int x = 0; x < w; ++x)
            out[x] = m_palette[(x & 1) ? (in[x >> 1] & 0x0f) : (in[x >> 1] >> 4)];
        break;
    case 8:
        for (int x = 0; x < w; ++x)
            out[x] = m_palette[in[x]];
        break;
    case 24:
        for (int x = 0; x < w; ++x, in += 3)
            out[x] = 0xff000000u | (quint32(in[2]) << 16) | (quint32(in[1]) << 8) | in[0];
        break;
    case 32:
        if (m_compression == compressionNone) {
            for (int x = 0; x < w; ++x, in += 4)
                out[x] = 0xff000000u | (quint32(in[2]) << 16) | (quint32(in[1]) << 8) | in[0];
            break;
        }
        if (m_red.max == 255 && m_green.max == 255 && m_blue.max == 255 && (m_alphaMask == 0 || m_alpha.max == 255)) {
            // Whole bytes in some order: no scaling needed.
            const int rs = m_red.shift, gs = m_green.shift, bs = m_blue.shift, as = m_alpha.shift;
            for (int x = 0; x < w; ++x, in += 4) {
                const quint32 c = le32(in);
                const quint32 a = m_alphaMask ? ((c >> as) & 0xffu) : 0xffu;
                out[x] = (a << 24) | (((c >> rs) & 0xffu) << 16) | (((c >> gs) & 0xffu) << 8) | ((c >> bs) & 0xffu);
            }
            break;
        }
        for (int x = 0; x < w; ++x, in += 4) {
            const quint32 c = le32(in);
            out[x] = qRgba(m_red.expand(c), m_green.expand(c), m_blue.expand(c), m_alphaMask ? m_alpha.expand(c) : 255);
        }
        break;
    default: // 16
        for (int x = 0; x < w; ++x, in += 2) {
            const quint32 c = le16(in);
            out[x] = qRgba(m_red.expand(c), m_green.expand(c), m_blue.expand(c), m_alphaMask ? m_alpha.expand(c) : 255);
        }
        break;
    }
}

bool BmpReader::rowUsesMissingEntries(const uchar* in) const
{
    const int w = m_width;
    switch (m_bits) {
    case 1:
        for (int x = 0; x < w; ++x) {
            if (missingEntry((in[x >> 3] >> (7 - (x & 7))) & 1))
                return true;
        }
        return false;
    case 4:
        for (int x = 0; x < w; ++x) {
            if (missingEntry((x & 1) ? (in[x >> 1] & 0x0f) : (in[x >> 1] >> 4)))
                return true;
        }
        return false;
    case 8:
        for (int x = 0; x < w; ++x) {
            if (missingEntry(in[x]))
                return true;
        }
        return false;
    default:
        return false;
    }
}

template <bool MakePixels>
BmpReader::Result BmpReader::uncompressed(QImage* out, RowBands* finished)
{
    const qint64 stride = ((qint64(m_width) * m_bits + 31) / 32) * 4;
    // The last row in the file may stop at its last pixel's byte, without
    // the bytes that would pad it to four.
    const qint64 lastRow = (qint64(m_width) * m_bits + 7) / 8;
    // A file too short for its rows is known before a single pixel is made.
    const qint64 remaining = m_file.remaining();
    if (remaining < lastRow || (remaining - lastRow) / stride < m_height - 1)
        return Result::Damaged;
    const bool shortPalette = m_paletteKept < m_paletteClaimed;
    if constexpr (!MakePixels) {
        // Only the indices of a short palette's pixels are worth reading.
        if (!shortPalette)
            return Result::Ok;
    }
    // Every 16-bit value maps through one table: the division of the
    // channel expansion is done 65,536 times, not once a pixel.
    std::vector<QRgb> table;
    if (MakePixels && m_bits == 16) {
        table.resize(65536);
        for (quint32 c = 0; c < 65536; ++c)
            table[c] = qRgba(m_red.expand(c), m_green.expand(c), m_blue.expand(c), m_alphaMask ? m_alpha.expand(c) : 255);
    }
    for (int r = 0; r < m_height; ++r) {
        const qint64 bytes = r == m_height - 1 ? lastRow : stride;
        if (!m_file.ensure(bytes))
            return Result::Damaged;
        const uchar* in = m_file.data();
        if (shortPalette && rowUsesMissingEntries(in))
            return Result::Damaged;
        if constexpr (MakePixels) {
            const int y = m_topDown ? r : m_height - 1 - r;
            QRgb* line = reinterpret_cast<QRgb*>(out->scanLine(y));
            if (!table.empty()) {
                for (int x = 0; x < m_width; ++x, in += 2)
                    line[x] = table[le16(in)];
            } else {
                convertRow(in, line);
            }
            if (finished)
                finished->done(y, 1);
        }
        m_file.consume(bytes);
    }
    return Result::Ok;
}

template <bool MakePixels>
BmpReader::Result BmpReader::runLength(QImage* out, RowBands* finished)
{
    const bool eightBits = m_compression == compressionRle8;
    const bool shortPalette = m_paletteKept < m_paletteClaimed;
    const int w = m_width;
    const int h = m_height;
    const qint64 start = m_file.position();
    auto line = [&](int y) { return reinterpret_cast<QRgb*>(out->scanLine(m_topDown ? y : h - 1 - y)); };
    // Pixels that the data skips (by an early end of line or of the
    // bitmap, or a jump) show the palette's first colour. Each row is
    // filled with it when the codes first reach it, not the whole picture
    // beforehand: the codes never go back up, so the rows before that one
    // are final then, and the picture's memory is touched row by row, once.
    int filled = 0;  // rows filled, in the file's order
    int told = 0;    // of those, rows told final
    const auto finalUpTo = [&](int end) {
        if (finished && end > told) {
            finished->done(m_topDown ? told : h - end, end - told);
            told = end;
        }
    };
    const auto reach = [&](int row) {
        if (row < filled)
            return;
        for (; filled <= row; ++filled)
            std::fill_n(line(filled), w, m_palette[0]);
        finalUpTo(row);
    };
    // The codes are done: every row not reached keeps the first colour.
    const auto whole = [&] {
        if constexpr (MakePixels) {
            reach(h - 1);
            finalUpTo(h);
        }
        return Result::Ok;
    };
    int x = 0;
    int y = 0;
    while (y < h) {
        if (!m_file.ensure(2))
            return Result::Damaged;
        const int first = m_file.data()[0];
        const int second = m_file.data()[1];
        m_file.consume(2);
        if (first > 0) {
            // A run: `first` pixels of one index, or of two alternating ones.
            const int n = std::min(first, w - x);
            if (shortPalette && n > 0
                && (eightBits ? missingEntry(second) : (missingEntry(second >> 4) || (n > 1 && missingEntry(second & 0x0f)))))
                return Result::Damaged;
            if constexpr (MakePixels) {
                reach(y);
                QRgb* p = line(y) + x;
                if (eightBits) {
                    std::fill(p, p + n, m_palette[second]);
                } else {
                    const QRgb even = m_palette[second >> 4];
                    const QRgb odd = m_palette[second & 0x0f];
                    for (int i = 0; i < n; ++i)
                        p[i] = (i & 1) ? odd : even;
                }
            }
            x += n;
            continue;
        }
        if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            if (y == h - 1)
                return whole();
            // An end of the bitmap before its last row leaves the rest in
            // the first colour, as a jump over it would. But where the
            // header says the codes go on past it (by more than padding to
            // whole 32-bit words), it is a damaged code amid the data.
            if (m_dataSize != 0) {
                const qint64 end = std::min(start + qint64(m_dataSize), m_file.size());
                if (end - m_file.position() > 3)
                    return Result::Damaged;
            }
            return whole();
        } else if (second == 2) {
            if (!m_file.ensure(2))
                return Result::Damaged;
            x += m_file.data()[0];
            y += m_file.data()[1];
            m_file.consume(2);
            // A jump past the edge stops at the last column or row.
            if (x >= w)
                x = w - 1;
            if (y >= h)
                y = h - 1;
        } else {
            // Literal pixels, padded to a whole number of 16-bit words.
            const int count = second;
            const int bytes = eightBits ? count : (count + 1) / 2;
            if (!m_file.ensure(bytes))
                return Result::Damaged;
            const uchar* in = m_file.data();
            const int n = std::min(count, w - x);
            const auto index = [&](int i) { return eightBits ? in[i] : ((i & 1) ? (in[i >> 1] & 0x0f) : (in[i >> 1] >> 4)); };
            if (shortPalette) {
                for (int i = 0; i < n; ++i) {
                    if (missingEntry(index(i)))
                        return Result::Damaged;
                }
            }
            if constexpr (MakePixels) {
                reach(y);
                QRgb* p = line(y) + x;
                for (int i = 0; i < n; ++i)
                    p[i] = m_palette[index(i)];
            }
            x += n;
            m_file.consume(bytes);
            if ((bytes & 1) && m_file.ensure(1))
                m_file.consume(1);
        }
    }
    // Every row has ended; the data must still close with its end code,
    // or the file was cut short.
    if (!m_file.ensure(2) || m_file.data()[0] != 0 || m_file.data()[1] != 1)
        return Result::Damaged;
    return whole();
}
