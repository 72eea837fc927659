#include "picturefiles/GifCheck.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int maxCodeBits = 12;
constexpr int tableSize = 1 << maxCodeBits;

int le16(const uchar* p)
{
    return p[0] | (p[1] << 8);
}

// Passes over sub-blocks up to and past their zero-length terminator,
// appending their bytes to `joined` when given, of a block the file cuts
// short as many as there are; false when the file ends first.
bool skipSubBlocks(const uchar* p, qint64 n, qint64* pos, std::vector<uchar>* joined = nullptr)
{
    while (*pos < n) {
        const int size = p[*pos];
        *pos += 1;
        if (size == 0)
            return true;
        const qint64 end = std::min(*pos + size, n);
        if (joined)
            joined->insert(joined->end(), p + *pos, p + end);
        if (end < *pos + size) {
            *pos = n;
            return false;
        }
        *pos = end;
    }
    return false;
}

} // namespace

bool GifCheck::decodesToExactly(const uchar* data, qint64 size, int minimumCodeSize, qint64 pixels)
{
    // The toolkit's reader takes every size up to the widest codes; at 12
    // the table is full from the start, its codes one bit wider.
    if (minimumCodeSize < 0 || minimumCodeSize > maxCodeBits)
        return false;
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    int codeSize = minimumCodeSize + 1;
    int nextCode = clearCode + 2;
    int growAt = clearCode * 2;
    // The length of each code's string: all a pixel count needs.
    std::array<int, tableSize> length;
    std::fill(length.begin(), length.begin() + clearCode, 1);
    bool first = true;
    int previous = 0;
    qint64 count = 0;
    // Codes past the last pixel of the frame: more pixels than it holds,
    // unless they are only the bits that pad the last byte of data that
    // has no end code, which read as codes all the same.
    bool past = false;

    const qint64 totalBits = size * 8;
    qint64 bit = 0;
    while (bit + codeSize <= totalBits) {
        // Codes are packed from the low bit of each byte up; one spans at
        // most three bytes.
        const qint64 start = bit;
        quint32 window = 0;
        const qint64 byte = bit >> 3;
        for (int k = 0; k < 3 && byte + k < size; ++k)
            window |= quint32(data[byte + k]) << (8 * k);
        const int code = int((window >> (bit & 7)) & ((1u << codeSize) - 1));
        bit += codeSize;

        if (code == clearCode) {
            codeSize = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            growAt = clearCode * 2;
            first = true;
            continue;
        }
        if (code == endCode)
            return !past && count == pixels;
        if (count == pixels && !past) {
            if (totalBits - start >= 8)
                return false;
            past = true;
        }
        // Past a minimum code size of 8 a code can name a pixel of 256 or
        // more: no palette holds one, and the toolkit's reader shows the
        // colour of its lowest byte.
        if (code < clearCode && code > 0xff)
            return false;
        if (first) {
            // After a clear the table is empty: only a single pixel can come.
            if (code > clearCode)
                return false;
            first = false;
            previous = code;
            if (!past)
                ++count;
            continue;
        }
        // A code may name the entry it makes itself (a string followed by
        // its own first pixel), never one beyond, nor one the full table
        // has no room to make.
        if (code > nextCode || (code == nextCode && nextCode >= tableSize))
            return false;
        const int made = code == nextCode ? length[size_t(previous)] + 1 : length[size_t(code)];
        if (nextCode < tableSize) {
            length[size_t(nextCode)] = length[size_t(previous)] + 1;
            ++nextCode;
            if (nextCode >= growAt && growAt < tableSize) {
                growAt *= 2;
                ++codeSize;
            }
        }
        previous = code;
        if (!past) {
            count += made;
            if (count > pixels)
                return false;
        }
    }
    // The data ends without an end code.
    return past || count == pixels;
}

GifCheck::Facts GifCheck::inspect(const QByteArray& bytes)
{
    Facts facts;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    if (n < 13)
        return facts;
    const int screenWidth = le16(p + 6);
    const int screenHeight = le16(p + 8);
    qint64 pos = 13;
    if (p[10] & 0x80)
        pos += 3 * (qint64(2) << (p[10] & 0x07));
    while (pos < n) {
        const uchar block = p[pos++];
        if (block == 0x21) {
            if (pos >= n)
                return facts;
            const uchar label = p[pos++];
            // The toolkit's reader takes the first block of a graphic
            // control or application extension by its length byte even
            // when that is zero; every other block ends at a zero.
            if (label == 0xf9 || label == 0xff) {
                if (pos >= n)
                    return facts;
                pos += 1 + p[pos];
            }
            if (!skipSubBlocks(p, n, &pos))
                return facts;
        } else if (block == 0x2c) {
            if (pos + 9 > n)
                return facts;
            const int left = le16(p + pos);
            const int top = le16(p + pos + 2);
            const int width = le16(p + pos + 4);
            const int height = le16(p + pos + 6);
            const uchar flags = p[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += 3 * (qint64(2) << (flags & 0x07));
            if (pos >= n)
                return facts;
            const int minimumCodeSize = p[pos++];
            // The reader's picture is made of this data alone, up to its
            // terminator or to the end of a file that cuts it: nothing
            // after it is read, whether there or not.
            std::vector<uchar> joined;
            skipSubBlocks(p, n, &pos, &joined);
            // The canvas as the toolkit's reader sizes it: a screen more
            // than ten times the image and past 16384 is disbelieved, an
            // empty one takes the image's extent.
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
            facts.canvas = QSize(canvasWidth, canvasHeight);
            facts.image = QSize(width, height);
            // The reader writes the pixels left of the canvas's right edge
            // and above its bottom one.
            const qint64 onWidth = std::max(0, std::min(left + width, canvasWidth) - left);
            const qint64 onHeight = std::max(0, std::min(top + height, canvasHeight) - top);
            facts.pixelsOffCanvas = qint64(width) * height - onWidth * onHeight;
            // An image of no pixels fills nothing: the picture would be
            // the canvas's colour alone.
            facts.firstImageWhole = width > 0 && height > 0
                && decodesToExactly(joined.data(), qint64(joined.size()), minimumCodeSize, qint64(width) * height);
            return facts;
        } else {
            // The trailer, or a byte that starts no block, before any
            // image: the reader has no picture to give.
            return facts;
        }
    }
    return facts;
}
