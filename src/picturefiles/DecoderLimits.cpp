#include "picturefiles/DecoderLimits.h"

#include "picturefiles/PictReader.h"
#include "picturefiles/PngReader.h"

#include <algorithm>
#include <climits>

namespace {

using PictureHeader::Header;
using PictureHeader::Kind;

constexpr quint64 huge = quint64(1) << 62;

// Products and sums that stop far past any machine's memory or patience
// instead of wrapping: a hostile header's numbers multiply past 64 bits.
quint64 times(quint64 a, quint64 b)
{
    return b != 0 && a > huge / b ? huge : std::min(a * b, huge);
}

quint64 plus(quint64 a, quint64 b)
{
    return std::min(a + b, huge);
}

quint64 divideUp(quint64 a, quint64 b)
{
    return b == 0 ? 0 : a / b + (a % b != 0 ? 1 : 0);
}

quint64 pixelsOf(QSize size)
{
    return size.isValid() && !size.isEmpty() ? quint64(size.width()) * quint64(size.height()) : 0;
}

// What the slowest legal content of each coding costs, in nanoseconds of
// CPU a unit, on the machine the program was measured on
// (bench/decoder_limits.cpp); the allowance is CpuMargin times them.

// Every reading ends in a picture of 32-bit pixels laid over the matte
// and handed back down a pipe; the memory of the picture and of the image
// a reading makes before it, and a turned picture's raster beside it.
constexpr quint64 pictureNsPerPixel = 4;
constexpr quint64 pictureBytesPerPixel = 12;

// BMP: the program's own reader, a pixel at a time.
constexpr quint64 bmpNsPerPixel = 20;

// JPEG: libjpeg, by the samples of each component it decodes (its blocks
// whole), then upsampling and colour conversion a pixel. Noise at the
// highest quality without sub-sampling is the slowest content.
constexpr quint64 jpegNsPerSample = 30;
constexpr quint64 progressiveJpegNsPerSample = 75;
constexpr quint64 arithmeticJpegNsPerSample = 180;
constexpr quint64 jpegNsPerPixel = 10;
// The coefficients of every block, held whole for a progressive picture
// or one of several scans.
constexpr quint64 jpegCoefficientBytesPerSample = 2;

// PNG: libpng, by the bytes its rows inflate to, then a pixel at a time.
constexpr quint64 pngNsPerInflatedByte = 16;
constexpr quint64 pngNsPerPixel = 10;

// GIF: the check decodes the first image's codes, and the toolkit's reader
// again, a pixel at a time; then the canvas.
constexpr quint64 gifNsPerImagePixel = 60;
constexpr quint64 gifNsPerPixel = 10;

// TIFF: libtiff, by the bytes each decoder makes; and a byte it is fed.
constexpr quint64 tiffNsPerFedByte = 2;
constexpr quint64 tiffReadingNsPerMadeByte = 16;
constexpr quint64 tiffNsPerPixel = 16;

quint64 tiffNsPerMadeByte(const PictureHeader::Tiff& t)
{
    quint64 ns = 0;
    switch (t.compression) {
    case 1: ns = 1; break;                  // none
    case 32773: ns = 4; break;              // PackBits
    case 5: ns = 8; break;                  // LZW
    case 8: case 32946: ns = 8; break;      // Deflate
    case 50000: ns = 6; break;              // Zstandard
    case 34925: ns = 80; break;             // LZMA
    case 34887: ns = 30; break;             // LERC
    case 50001: ns = 30; break;             // WebP
    case 6: case 7: ns = 180; break;        // JPEG, old and new: the strips' own coding unknown here
    case 34661: ns = 200; break;            // JBIG
    case 2: case 3: case 4: case 32771: ns = 100; break;  // fax codes
    case 32909: ns = 20; break;             // PixarLog
    case 34676: case 34677: ns = 20; break; // SGI log
    default: ns = 200; break;               // NeXT, ThunderScan, and what libtiff cannot decode
    }
    ns += tiffReadingNsPerMadeByte;
    if (t.predictor == 2)
        ns += 4;
    else if (t.predictor == 3)
        ns += 8;
    return ns;
}

// The buffers a decoder holds beside the strip or tile it decodes into,
// in strips or tiles.
quint64 tiffCodecCopies(quint64 compression)
{
    switch (compression) {
    case 34887: return 3;  // LERC: its blob decoded whole, its mask, its own copy
    case 50001: return 3;  // WebP
    case 32909: return 2;  // PixarLog: 16-bit samples first
    case 6: case 7: return 2;  // JPEG: a progressive strip's coefficients
    default: return 1;
    }
}

struct Work
{
    quint64 ns = 0;
    quint64 bytes = 0;
};

Work bmpCost(const Header& h)
{
    const quint64 pixels = pixelsOf(h.frame);
    return {times(pixels, bmpNsPerPixel), 0};
}

Work jpegCost(const Header& h)
{
    const PictureHeader::Jpeg& j = h.jpeg;
    const int components = std::clamp(j.components, 0, int(PictureHeader::Jpeg::MostComponents));
    int across = 1;
    int down = 1;
    for (int c = 0; c < components; ++c) {
        across = std::max(across, j.horizontal[size_t(c)]);
        down = std::max(down, j.vertical[size_t(c)]);
    }
    const quint64 width = quint64(std::max(h.frame.width(), 0));
    const quint64 height = quint64(std::max(h.frame.height(), 0));
    // Each component's blocks, as libjpeg sizes them for its sampling.
    quint64 samples = 0;
    for (int c = 0; c < components; ++c) {
        const quint64 columns = divideUp(times(width, quint64(std::clamp(j.horizontal[size_t(c)], 1, 4))), quint64(across));
        const quint64 rows = divideUp(times(height, quint64(std::clamp(j.vertical[size_t(c)], 1, 4))), quint64(down));
        samples = plus(samples, times(times(divideUp(columns, 8), divideUp(rows, 8)), 64));
    }
    const quint64 perSample = j.arithmetic ? arithmeticJpegNsPerSample
                            : j.progressive ? progressiveJpegNsPerSample
                                            : jpegNsPerSample;
    return {plus(times(samples, perSample), times(pixelsOf(h.frame), jpegNsPerPixel)),
            times(samples, jpegCoefficientBytesPerSample)};
}

Work pngCost(const Header& h)
{
    const PictureHeader::Png& p = h.png;
    int channels = 4;
    switch (p.colourType) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    default: break;
    }
    const int bits = std::clamp(p.bitDepth, 1, 16) * channels;
    const quint64 inflated = quint64(std::max<qint64>(PngReader::filteredBytes(h.frame, bits, p.interlaced), 0));
    return {plus(times(inflated, pngNsPerInflatedByte), times(pixelsOf(h.frame), pngNsPerPixel)), 0};
}

Work gifCost(const Header& h)
{
    // The file is read whole, and the first image's data joined again for
    // the check.
    return {plus(times(pixelsOf(h.gif.image), gifNsPerImagePixel), times(pixelsOf(h.frame), gifNsPerPixel)),
            times(quint64(h.fileBytes), 2)};
}

// The bytes libtiff's decoders make for the readings: every sample of
// every whole strip or tile the frame needs, all the slices of a tile's
// depth, in each plane the readings decode (the colour planes and an
// alpha plane, five at most); and the bytes of one strip or tile.
struct Made
{
    quint64 bytes = 0;
    quint64 piece = 0;
    quint64 piecesHeld = 1;
};

Made tiffMade(const PictureHeader::Tiff& t)
{
    Made m;
    const quint64 width = pixelsOf(t.stored) ? quint64(t.stored.width()) : 0;
    const quint64 height = pixelsOf(t.stored) ? quint64(t.stored.height()) : 0;
    const quint64 samples = std::max<quint64>(t.samplesPerPixel, 1);
    const bool separate = t.planar == 2 && samples > 1;
    const quint64 planes = separate ? std::min<quint64>(samples, 5) : 1;
    const quint64 bits = std::max<quint64>(t.bitsPerSample, 1);
    // Sub-sampled colour difference samples come in blocks.
    const bool blocks = !separate && t.photometric == 6 && samples == 3 && t.compression != 7;
    const quint64 across = blocks ? std::clamp<quint64>(t.subsamplingAcross, 1, 4) : 1;
    const quint64 down = blocks ? std::clamp<quint64>(t.subsamplingDown, 1, 4) : 1;
    const auto bytesOf = [&](quint64 columns, quint64 rows) {
        if (blocks) {
            const quint64 row = divideUp(times(times(divideUp(columns, across), across * down + 2), bits), 8);
            return times(row, divideUp(rows, down));
        }
        return times(divideUp(times(times(columns, bits), separate ? 1 : samples), 8), rows);
    };
    quint64 pieces = 0;
    if (t.tiled) {
        const quint64 tileWidth = std::max<quint64>(t.tileWidth, 1);
        const quint64 tileLength = std::max<quint64>(t.tileLength, 1);
        m.piece = times(bytesOf(tileWidth, tileLength), std::max<quint64>(t.tileDepth, 1));
        pieces = times(divideUp(width, tileWidth), divideUp(height, tileLength));
    } else {
        const quint64 rows = std::clamp<quint64>(t.rowsPerStrip, 1, std::max<quint64>(height, 1));
        m.piece = bytesOf(width, rows);
        pieces = divideUp(height, rows);
    }
    m.piecesHeld = planes;
    m.bytes = times(times(pieces, planes), m.piece);
    return m;
}

Work tiffCost(const Header& h)
{
    const PictureHeader::Tiff& t = h.tiff;
    const Made made = tiffMade(t);
    const quint64 file = quint64(std::max<qint64>(h.fileBytes, 0));
    // Fed the file's bytes and what it makes twice over at most (TiffCheck).
    const quint64 fed = plus(times(file, 2), times(made.bytes, 2));
    const quint64 ns = plus(plus(times(made.bytes, tiffNsPerMadeByte(t)), times(fed, tiffNsPerFedByte)),
                            times(pixelsOf(h.frame), tiffNsPerPixel));
    const quint64 pieces = times(times(made.piece, made.piecesHeld), 1 + tiffCodecCopies(t.compression));
    return {ns, plus(file, pieces)};
}

Work pictCost(const Header& h)
{
    const PictReader::Bounds bounds = PictReader::bounds(h.frame);
    constexpr quint64 nsPerClearedByte = 5;
    constexpr quint64 nsPerDrawnPixel = 40;
    const quint64 ns = plus(times(quint64(std::max<qint64>(bounds.clearedBytes, 0)), nsPerClearedByte),
                            times(quint64(std::max<qint64>(bounds.drawnPixels, 0)), nsPerDrawnPixel));
    return {ns, plus(quint64(std::max<qint64>(h.fileBytes, 0)), quint64(std::max<qint64>(bounds.memoryBytes, 0)))};
}

} // namespace

DecoderLimits::Cost DecoderLimits::cost(const PictureHeader::Header& header)
{
    Work c;
    switch (header.kind) {
    case Kind::BMP: c = bmpCost(header); break;
    case Kind::JPEG: c = jpegCost(header); break;
    case Kind::PNG: c = pngCost(header); break;
    case Kind::GIF: c = gifCost(header); break;
    case Kind::TIFF: c = tiffCost(header); break;
    case Kind::PICT: c = pictCost(header); break;
    case Kind::None: break;
    }
    const quint64 pixels = pixelsOf(header.frame);
    c.ns = plus(c.ns, times(pixels, pictureNsPerPixel));
    c.bytes = plus(c.bytes, times(pixels, pictureBytesPerPixel));
    return Cost{qint64(c.ns), qint64(c.bytes)};
}

DecoderLimits::Allowance DecoderLimits::allowance(const PictureHeader::Header& header)
{
    const Cost c = cost(header);
    Allowance a;
    const quint64 nanoseconds = times(quint64(c.cpuNanoseconds), CpuMargin);
    a.cpuSeconds = int(std::min<quint64>(CpuFloorSeconds + divideUp(nanoseconds, 1000000000), INT_MAX / 4));
    a.memoryBytes = qint64(plus(quint64(MemoryFloor), times(quint64(c.memoryBytes), MemoryMarginPercent) / 100));
    return a;
}
