#include "picturefiles/TiffSamples.h"

#include "picturefiles/RowBands.h"
#include "platform/PixelMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

QSize TiffPlacement::shownSize(QSize stored, int orientation)
{
    return turns(orientation) ? stored.transposed() : stored;
}

TiffPlacement::TiffPlacement(QImage& target, QSize stored, int orientation)
{
    auto* bits = reinterpret_cast<quint32*>(target.bits());
    const std::ptrdiff_t line = target.bytesPerLine() / 4;
    const int w = stored.width();
    const int h = stored.height();
    // Where the stored origin shows, and where a step along a stored row
    // and down a stored column lead.
    int x0 = 0, y0 = 0;
    switch (orientation) {
    case 2: x0 = w - 1; m_stepX = -1; m_stepY = line; break;
    case 3: x0 = w - 1; y0 = h - 1; m_stepX = -1; m_stepY = -line; break;
    case 4: y0 = h - 1; m_stepX = 1; m_stepY = -line; break;
    // The stored rows are the shown columns: from the left (5, 8) or the
    // right (6, 7), each from the top (5, 6) or the bottom (7, 8).
    case 5: m_stepX = line; m_stepY = 1; break;
    case 6: x0 = h - 1; m_stepX = line; m_stepY = -1; break;
    case 7: x0 = h - 1; y0 = w - 1; m_stepX = -line; m_stepY = -1; break;
    case 8: y0 = w - 1; m_stepX = -line; m_stepY = 1; break;
    default: m_stepX = 1; m_stepY = line; break;
    }
    m_origin = bits + std::ptrdiff_t(y0) * line + x0;
}

namespace {

// sRGB's curve to 8-bit levels with no power for a pixel: the least
// linear light of each level from 1 up, and the level each 4096th of the
// range starts at. The curve rises by under a level over a 4096th, so a
// pixel's level is a step or so up the least lights from its 4096th's,
// and is the level its light rounds to.
struct SrgbLevels
{
    static constexpr int steps = 4096;
    double least[256];  // least[k]: the least light of level k + 1; past 255, none
    quint8 start[steps + 1];

    SrgbLevels()
    {
        for (int k = 0; k < 255; ++k) {
            const double v = (k + 0.5) / 255.0;
            least[k] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
        least[255] = HUGE_VAL;
        int k = 0;
        for (int i = 0; i <= steps; ++i) {
            while (double(i) / steps >= least[k])
                ++k;
            start[i] = quint8(k);
        }
    }

    // Light from nought to one.
    int of(double light) const
    {
        int k = start[int(light * steps)];
        while (light >= least[k])
            ++k;
        return k;
    }
};

const SrgbLevels& srgbLevels()
{
    static const SrgbLevels levels;
    return levels;
}

// The CIE's inverse of L*a*b*'s companding: the share of the white's X, Y
// or Z that f stands for, a cube above 6/29 and a line below.
double relativeOf(double f)
{
    constexpr double kappa = 24389.0 / 27.0;
    return f > 6.0 / 29.0 ? f * f * f : (116.0 * f - 16.0) / kappa;
}

// Light clamped to what sRGB holds: nought for light that is not a
// number.
double clampedLight(double v)
{
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

float halfToFloat(quint16 h)
{
    const int sign = h >> 15;
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    float v;
    if (exponent == 0)
        v = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? 0.0F : HUGE_VALF;  // not a number shows as nought
    else
        v = std::ldexp(float(mantissa + 1024), exponent - 25);
    return sign ? -v : v;
}

// A sign, seven bits of exponent biased by 63, sixteen of mantissa.
float float24ToFloat(quint32 v)
{
    if ((v & 0xffffff) == 0)
        return 0;
    const int exponent = (v >> 16) & 0x7f;
    const float magnitude = std::ldexp(float((v & 0xffff) | 0x10000), exponent - 63 - 16);
    return (v & 0x800000) ? -magnitude : magnitude;
}

// Hands each of `count` floating-point samples of a channel (the
// `index`th of every `stride` in a row) to `put` with its place, each
// depth in a loop of its own.
template <typename Put>
void eachFloat(int bits, const unsigned char* row, size_t stride, size_t index, int count, Put put)
{
    const auto each = [&](auto valueAt) {
        for (int i = 0; i < count; ++i)
            put(i, valueAt(size_t(i) * stride + index));
    };
    switch (bits) {
    case 16:
        each([row](size_t at) {
            quint16 h;
            std::memcpy(&h, row + at * 2, 2);
            return double(halfToFloat(h));
        });
        break;
    case 24:
        each([row](size_t at) {
            const unsigned char* p = row + at * 3;
            return double(float24ToFloat(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16)));
        });
        break;
    case 32:
        each([row](size_t at) {
            float f;
            std::memcpy(&f, row + at * 4, 4);
            return double(f);
        });
        break;
    default:
        each([row](size_t at) {
            double d;
            std::memcpy(&d, row + at * 8, 8);
            return d;
        });
        break;
    }
}

quint32 bitsAt(const unsigned char* row, quint64 bit, int count)
{
    // Five bytes hold any 32 bits from any bit of the first; the buffers
    // are padded for the bytes past the last sample.
    const unsigned char* p = row + (bit >> 3);
    quint64 window = 0;
    for (int i = 0; i < 5; ++i)
        window = (window << 8) | p[i];
    const int shift = 40 - int(bit & 7) - count;
    return quint32((window >> shift) & ((quint64(1) << count) - 1));
}

// A buffer for a decoded strip or tile, with `pad` zero bytes after it;
// a JBIG strip may be a whole fax page, and goes on huge pages.
PixelMemory::Buffer pieceBuffer(size_t bytes, size_t pad)
{
    PixelMemory::Buffer buffer(bytes + pad);
    if (buffer.isNull())
        throw std::bad_alloc();
    std::memset(buffer.data() + bytes, 0, pad);
    return buffer;
}

const unsigned char* piece(const PixelMemory::Buffer& buffer)
{
    return reinterpret_cast<const unsigned char*>(buffer.data());
}

int level(float v)
{
    return int(v * 255.0F + 0.5F);
}

// A kind of picture, with its article.
const char* photometricName(int photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: return "a grey picture";
    case PHOTOMETRIC_RGB: return "an RGB colour picture";
    case PHOTOMETRIC_PALETTE: return "a palette picture";
    case PHOTOMETRIC_MASK: return "a transparency mask";
    case PHOTOMETRIC_SEPARATED: return "a picture of separated inks";
    case PHOTOMETRIC_YCBCR: return "a YCbCr colour picture";
    case PHOTOMETRIC_CIELAB: return "a CIE L*a*b* colour picture";
    case PHOTOMETRIC_ICCLAB: return "an ICC L*a*b* colour picture";
    case PHOTOMETRIC_ITULAB: return "an ITU L*a*b* colour picture";
    case PHOTOMETRIC_CFA: return "a colour filter array";
    case PHOTOMETRIC_LOGL: return "a LogL picture";
    case PHOTOMETRIC_LOGLUV: return "a LogLuv picture";
    default: return nullptr;
    }
}

} // namespace

LabToSrgb::LabToSrgb(double whiteX, double whiteY)
{
    if (whiteX > 0.0 && whiteY > 0.0 && whiteX + whiteY < 1.0) {
        const double white[3] = {whiteX / whiteY, 1.0, (1.0 - whiteX - whiteY) / whiteY};
        if (adaptFrom(white))
            return;
    }
    // D50 as ICC profiles take it.
    static constexpr double d50[3] = {0.9642, 1.0, 0.8249};
    adaptFrom(d50);
}

// False for a white some cone of the eye would not answer, which nothing
// adapts from.
bool LabToSrgb::adaptFrom(const double white[3])
{
    using Matrix = double[3][3];
    // The Bradford transform's cone responses, and back.
    static constexpr Matrix bradford = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    static constexpr Matrix bradfordInverse = {
        {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
    // XYZ relative to D65 to linear sRGB, as IEC 61966-2-1 gives it.
    static constexpr Matrix toSrgb = {
        {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
    // D65 from the chromaticity sRGB gives it.
    const double d65[3] = {0.3127 / 0.3290, 1.0, (1.0 - 0.3127 - 0.3290) / 0.3290};
    double gain[3];
    for (int i = 0; i < 3; ++i) {
        const double from = bradford[i][0] * white[0] + bradford[i][1] * white[1] + bradford[i][2] * white[2];
        const double to = bradford[i][0] * d65[0] + bradford[i][1] * d65[1] + bradford[i][2] * d65[2];
        if (!(from > 0.0))
            return false;
        gain[i] = to / from;
    }
    Matrix adapt{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                adapt[i][j] += bradfordInverse[i][k] * gain[k] * bradford[k][j];
    // Linear sRGB from X, Y and Z each as a share of the white's.
    for (int c = 0; c < 3; ++c) {
        double row[3] = {};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                row[j] += toSrgb[c][k] * adapt[k][j] * white[j];
        m_ofX[c] = row[0];
        m_ofZ[c] = row[2];
    }
    return true;
}

void LabToSrgb::convert(const float* l, const float* a, const float* b, int count, quint32* out) const
{
    const SrgbLevels& levels = srgbLevels();
    for (int i = 0; i < count; ++i) {
        const double fy = (double(l[i]) + 16.0) / 116.0;
        const double y = relativeOf(fy);
        const double x = a ? relativeOf(fy + double(a[i]) / 500.0) - y : 0.0;
        const double z = b ? relativeOf(fy - double(b[i]) / 200.0) - y : 0.0;
        quint32 rgb = 0;
        for (int c = 0; c < 3; ++c)
            rgb = (rgb << 8) | quint32(levels.of(clampedLight(y + m_ofX[c] * x + m_ofZ[c] * z)));
        out[i] = rgb;
    }
}

// One sample of each pixel: the `index`th of `stride` in a row.
struct TiffSampleReading::Channel
{
    int plane = 0;
    int index = 0;
    int stride = 1;
};

TiffSampleReading::TiffSampleReading(TIFF* tif) : m_tif(tif)
{
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0, bits = 1, format = SAMPLEFORMAT_UINT, samples = 1, planar = PLANARCONFIG_CONTIG,
             compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT, extraCount = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    m_size = QSize(int(width), int(height));
    m_orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    m_bits = bits;
    m_format = format;
    m_samples = samples;
    m_extra = std::min<int>(extraCount, samples);
    m_separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
    m_compression = compression;
    if (!hasPhotometric)
        photometric = samples - m_extra >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    m_photometric = photometric;

    const bool integers = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT || format == SAMPLEFORMAT_VOID;
    const bool floats = format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 24 || bits == 32 || bits == 64);
    if (!(integers && bits >= 1 && bits <= 32) && !floats)
        return;
    // libjpeg here decodes 8-bit samples alone.
    if ((compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) && bits != 8)
        return;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        m_colours = 1;
        break;
    case PHOTOMETRIC_RGB:
        m_colours = 3;
        break;
    case PHOTOMETRIC_PALETTE: {
        if (format != SAMPLEFORMAT_UINT || bits > 16)
            return;
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
            m_damaged = true;
            return;
        }
        const size_t entries = size_t(1) << bits;
        // A map of 8-bit levels, as some writers make, is taken as such.
        bool eightBit = true;
        for (size_t i = 0; i < entries && eightBit; ++i)
            eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
        const auto to8 = [eightBit](uint16_t v) { return eightBit ? quint32(v) : (quint32(v) * 255 + 32767) / 65535; };
        m_palette.resize(entries);
        for (size_t i = 0; i < entries; ++i)
            m_palette[i] = (to8(red[i]) << 16) | (to8(green[i]) << 8) | to8(blue[i]);
        m_colours = 1;
        break;
    }
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
        if (inks != INKSET_CMYK)
            return;
        m_colours = 4;
        break;
    }
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: {
        if (!(integers && (bits == 8 || bits == 16)) && !(floats && photometric == PHOTOMETRIC_CIELAB))
            return;
        m_colours = samples - m_extra >= 3 ? 3 : 1;
        // D50 where the file names no white, or names one no light has.
        float* whitePoint = nullptr;
        if (TIFFGetField(tif, TIFFTAG_WHITEPOINT, &whitePoint) && whitePoint)
            m_lab.emplace(whitePoint[0], whitePoint[1]);
        else
            m_lab.emplace(0.0, 0.0);
        break;
    }
    default:
        return;
    }
    // GraphicsMagick reads no more samples a pixel; a row of many more
    // would take memory with nothing to show for it.
    if (samples < m_colours || samples > 8)
        return;

    // The first extra sample is alpha, whatever it says it is; unspecified
    // is taken as plain alpha, as libtiff's RGBA reading of such files has
    // always opened. Four samples of RGB without a word of extra ones are
    // associated alpha, as libtiff and GraphicsMagick take them.
    if (samples > m_colours && (m_extra > 0 || (photometric == PHOTOMETRIC_RGB && samples == 4))) {
        m_alphaSample = m_colours;
        const int alphaKind = m_extra > 0 && extraKinds ? extraKinds[0] : EXTRASAMPLE_ASSOCALPHA;
        const bool associated = alphaKind == EXTRASAMPLE_ASSOCALPHA
            && (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK
                || photometric == PHOTOMETRIC_MINISWHITE);
        m_alpha = associated ? Alpha::Premultiplied : Alpha::Plain;
    }

    if (floats) {
        double low = 0.0, high = 1.0;
        TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &low);
        TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &high);
        if (!(high > low) || !std::isfinite(high - low))
            low = 0.0, high = 1.0;
        m_low = low;
        m_scale = 1.0 / (high - low);
    }
    m_shows = true;
}

QString TiffSampleReading::kind() const
{
    const char* name = photometricName(m_photometric);
    const QString picture = name ? QLatin1String(name)
                                 : QStringLiteral("a picture of photometric interpretation %1").arg(m_photometric);
    QString sample;
    switch (m_format) {
    case SAMPLEFORMAT_INT: sample = QStringLiteral("a %1-bit signed integer"); break;
    case SAMPLEFORMAT_IEEEFP: sample = QStringLiteral("a %1-bit floating-point number"); break;
    case SAMPLEFORMAT_VOID: sample = QStringLiteral("%1 bits of untyped data"); break;
    case SAMPLEFORMAT_COMPLEXINT: sample = QStringLiteral("a %1-bit complex integer"); break;
    case SAMPLEFORMAT_COMPLEXIEEEFP: sample = QStringLiteral("a %1-bit complex floating-point number"); break;
    default: sample = QStringLiteral("a %1-bit integer"); break;
    }
    QString text = QStringLiteral("%1 of %2 a pixel, each %3")
                       .arg(picture, m_samples == 1 ? QStringLiteral("1 sample") : QStringLiteral("%1 samples").arg(m_samples),
                            sample.arg(m_bits));
    if (m_separate)
        text += QStringLiteral(", in separate planes");
    if (m_compression == COMPRESSION_JPEG || m_compression == COMPRESSION_OJPEG)
        text += QStringLiteral(", compressed as JPEG");
    return text;
}

void TiffSampleReading::fetch(const Channel& channel, const unsigned char* row, int count, float* out) const
{
    const int stride = channel.stride;
    const int index = channel.index;
    if (m_format == SAMPLEFORMAT_IEEEFP) {
        eachFloat(m_bits, row, size_t(stride), size_t(index), count, [&](int i, double value) {
            const double v = (value - m_low) * m_scale;
            out[i] = std::isnan(v) ? 0.0F : float(std::clamp(v, 0.0, 1.0));
        });
        return;
    }
    switch (m_bits) {
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = float(row[size_t(i) * size_t(stride) + size_t(index)]) * (1.0F / 255.0F);
        return;
    case 16:
        for (int i = 0; i < count; ++i) {
            quint16 v;
            std::memcpy(&v, row + (size_t(i) * size_t(stride) + size_t(index)) * 2, 2);
            out[i] = float(v) * (1.0F / 65535.0F);
        }
        return;
    case 24:
        for (int i = 0; i < count; ++i) {
            const unsigned char* p = row + (size_t(i) * size_t(stride) + size_t(index)) * 3;
            out[i] = float(double(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16)) / 16777215.0);
        }
        return;
    case 32:
        for (int i = 0; i < count; ++i) {
            quint32 v;
            std::memcpy(&v, row + (size_t(i) * size_t(stride) + size_t(index)) * 4, 4);
            out[i] = float(double(v) / 4294967295.0);
        }
        return;
    default: {
        const float most = float((quint64(1) << m_bits) - 1);
        for (int i = 0; i < count; ++i)
            out[i] = float(bitsAt(row, (quint64(i) * quint64(stride) + quint64(index)) * quint64(m_bits), m_bits)) / most;
        return;
    }
    }
}

void TiffSampleReading::fetchRaw(const Channel& channel, const unsigned char* row, int count, quint32* out) const
{
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t(i) * size_t(channel.stride) + size_t(channel.index);
        switch (m_bits) {
        case 8: out[i] = row[at]; break;
        case 16: {
            quint16 v;
            std::memcpy(&v, row + at * 2, 2);
            out[i] = v;
            break;
        }
        default: out[i] = bitsAt(row, quint64(at) * quint64(m_bits), m_bits); break;
        }
    }
}

// L* from nought to 100, a* and b* (`c` 1 and 2) as they are.
void TiffSampleReading::fetchLab(const Channel& channel, int c, const unsigned char* row, int count, float* out) const
{
    const size_t stride = size_t(channel.stride);
    const size_t index = size_t(channel.index);
    if (m_format == SAMPLEFORMAT_IEEEFP) {
        // Far past any colour, and still a float.
        eachFloat(m_bits, row, stride, index, count, [out](int i, double v) {
            out[i] = std::isnan(v) ? 0.0F : float(std::clamp(v, -1e6, 1e6));
        });
        return;
    }
    // ICC L*a*b* stores a* and b* from half their range, CIE L*a*b* signed.
    const bool fromHalf = m_photometric == PHOTOMETRIC_ICCLAB;
    if (m_bits == 8) {
        const unsigned char* p = row + index;
        if (c == 0) {
            for (int i = 0; i < count; ++i)
                out[i] = float(p[size_t(i) * stride]) * (100.0F / 255.0F);
        } else if (fromHalf) {
            for (int i = 0; i < count; ++i)
                out[i] = float(int(p[size_t(i) * stride]) - 128);
        } else {
            for (int i = 0; i < count; ++i)
                out[i] = float(qint8(p[size_t(i) * stride]));
        }
        return;
    }
    const auto each = [&](auto of) {
        for (int i = 0; i < count; ++i) {
            quint16 v;
            std::memcpy(&v, row + (size_t(i) * stride + index) * 2, 2);
            out[i] = of(v);
        }
    };
    if (c == 0)
        each([](quint16 v) { return float(v) * (100.0F / 65535.0F); });
    else if (fromHalf)
        each([](quint16 v) { return float(int(v) - 32768) * (1.0F / 256.0F); });
    else
        each([](quint16 v) { return float(qint16(v)) * (1.0F / 256.0F); });
}

void TiffSampleReading::convertRun(const unsigned char* const* rows, int count, int x, int y, const TiffPlacement& place)
{
    const int channels = m_colours + (m_alphaSample >= 0 ? 1 : 0);
    const auto channelOf = [this](int c) {
        Channel ch;
        if (m_separate)
            ch.plane = c;
        else
            ch.index = c, ch.stride = m_samples;
        return ch;
    };
    const bool lab = m_lab.has_value();
    float* values = m_values.data();
    for (int c = 0; c < channels; ++c) {
        const Channel ch = channelOf(c == m_colours ? m_alphaSample : c);
        if (m_photometric == PHOTOMETRIC_PALETTE && c < m_colours)
            fetchRaw(ch, rows[ch.plane], count, m_raw.data() + size_t(c) * size_t(count));
        else if (lab && c < m_colours)
            fetchLab(ch, c, rows[ch.plane], count, values + size_t(c) * size_t(count));
        else
            fetch(ch, rows[ch.plane], count, values + size_t(c) * size_t(count));
    }
    // L*a*b* is turned to sRGB for the whole run at once.
    if (lab) {
        const bool chroma = m_colours == 3;
        m_lab->convert(values, chroma ? values + size_t(count) : nullptr, chroma ? values + 2 * size_t(count) : nullptr, count,
                       m_raw.data());
    }
    const float* alpha = m_alphaSample >= 0 ? values + size_t(m_colours) * size_t(count) : nullptr;
    const quint32* raw0 = m_raw.data();
    quint32* out = place.at(x, y);
    const std::ptrdiff_t step = place.step();
    for (int i = 0; i < count; ++i, out += step) {
        int r, g, b;
        switch (m_photometric) {
        case PHOTOMETRIC_MINISWHITE:
            r = g = b = level(1.0F - values[i]);
            break;
        case PHOTOMETRIC_MINISBLACK:
            r = g = b = level(values[i]);
            break;
        case PHOTOMETRIC_PALETTE: {
            const quint32 c = m_palette[raw0[i]];
            r = int(c >> 16);
            g = int((c >> 8) & 0xff);
            b = int(c & 0xff);
            break;
        }
        case PHOTOMETRIC_SEPARATED: {
            const float white = 1.0F - values[3 * count + i];
            r = level((1.0F - values[i]) * white);
            g = level((1.0F - values[count + i]) * white);
            b = level((1.0F - values[2 * count + i]) * white);
            break;
        }
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB: {
            const quint32 c = raw0[i];
            r = int(c >> 16);
            g = int((c >> 8) & 0xff);
            b = int(c & 0xff);
            break;
        }
        default:
            r = level(values[i]);
            g = level(values[count + i]);
            b = level(values[2 * count + i]);
            break;
        }
        int a = 255;
        if (alpha) {
            a = level(alpha[i]);
            if (m_alpha == Alpha::Premultiplied) {
                // Associated colour can be no brighter than its alpha.
                r = std::min(r, a);
                g = std::min(g, a);
                b = std::min(b, a);
            }
        }
        *out = (quint32(a) << 24) | (quint32(r) << 16) | (quint32(g) << 8) | quint32(b);
    }
}

bool TiffSampleReading::read(QImage& target, const std::function<TIFF*()>& openAgain, qint64 most, RowBands* finished)
{
    const TiffPlacement place(target, m_size, m_orientation);
    const int width = m_size.width();
    const int height = m_size.height();
    if (TiffPlacement::turns(m_orientation))
        finished = nullptr;
    // Stored rows `top` to `top + count - 1` are made.
    const bool upwards = m_orientation == ORIENTATION_BOTRIGHT || m_orientation == ORIENTATION_BOTLEFT;
    const auto made = [&](int top, int count) {
        if (finished)
            finished->done(upwards ? height - top - count : top, count);
    };
    const auto whole = [&] {
        if (finished)
            finished->finish();
        return true;
    };
    const int channels = m_colours + (m_alphaSample >= 0 ? 1 : 0);
    const int planes = m_separate ? std::max(channels, m_alphaSample + 1) : 1;
    // Bytes past the last sample, for reading bits a few bytes at a time.
    constexpr size_t pad = 8;

    if (TIFFIsTiled(m_tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileBytes = TIFFTileSize(m_tif);
        const tmsize_t rowBytes = TIFFTileRowSize(m_tif);
        if (tw == 0 || th == 0 || tileBytes <= 0 || rowBytes <= 0)
            return false;
        // A tile far larger than the frame would take its memory for
        // pixels that are not there; libtiff refuses such a strip.
        if (most > 0 && qint64(tileBytes) > most / planes)
            return false;
        m_values.resize(size_t(channels) * tw);
        m_raw.resize(size_t(channels) * tw);
        std::vector<PixelMemory::Buffer> tiles;
        for (int p = 0; p < planes; ++p)
            tiles.push_back(pieceBuffer(size_t(tileBytes), pad));
        std::vector<const unsigned char*> rows(static_cast<size_t>(planes));
        for (uint32_t ty = 0; ty < uint32_t(height); ty += th) {
            for (uint32_t tx = 0; tx < uint32_t(width); tx += tw) {
                for (int p = 0; p < planes; ++p) {
                    if (TIFFReadEncodedTile(m_tif, TIFFComputeTile(m_tif, tx, ty, 0, uint16_t(p)), tiles[size_t(p)].data(),
                                            tileBytes) < 0)
                        return false;
                }
                const int columns = int(std::min<uint32_t>(tw, uint32_t(width) - tx));
                const int lines = int(std::min<uint32_t>(th, uint32_t(height) - ty));
                for (int r = 0; r < lines; ++r) {
                    for (int p = 0; p < planes; ++p)
                        rows[size_t(p)] = piece(tiles[size_t(p)]) + size_t(r) * size_t(rowBytes);
                    convertRun(rows.data(), columns, int(tx), int(ty) + r, place);
                }
            }
            made(int(ty), int(std::min<uint32_t>(th, uint32_t(height) - ty)));
        }
        return whole();
    }

    const tmsize_t lineBytes = TIFFScanlineSize(m_tif);
    if (lineBytes <= 0)
        return false;
    m_values.resize(size_t(channels) * size_t(width));
    m_raw.resize(size_t(channels) * size_t(width));

    // libtiff's JBIG decoder has no scan line reading ("scanline decoding
    // is not implemented"): it decodes a strip whole or not at all. Such
    // strips are read whole, a strip of each plane at once.
    if (m_compression == COMPRESSION_JBIG) {
        uint32_t stripRows = 0;
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
        stripRows = std::clamp<uint32_t>(stripRows, 1, uint32_t(height));
        const tmsize_t stripBytes = TIFFVStripSize(m_tif, stripRows);
        if (stripBytes <= 0 || (most > 0 && qint64(stripBytes) > most / planes))
            return false;
        const uint32_t perPlane = TIFFNumberOfStrips(m_tif) / uint32_t(m_separate ? m_samples : 1);
        std::vector<PixelMemory::Buffer> strips;
        for (int p = 0; p < planes; ++p)
            strips.push_back(pieceBuffer(size_t(stripBytes), pad));
        std::vector<const unsigned char*> rows(static_cast<size_t>(planes));
        for (uint32_t top = 0; top < uint32_t(height); top += stripRows) {
            const uint32_t strip = top / stripRows;
            const int lines = int(std::min<uint32_t>(stripRows, uint32_t(height) - top));
            for (int p = 0; p < planes; ++p) {
                // The rows of a short last strip, and no more.
                const tmsize_t want = tmsize_t(lines) * lineBytes;
                if (strip >= perPlane
                    || TIFFReadEncodedStrip(m_tif, strip + uint32_t(p) * perPlane, strips[size_t(p)].data(), want) < want)
                    return false;
            }
            for (int r = 0; r < lines; ++r) {
                for (int p = 0; p < planes; ++p)
                    rows[size_t(p)] = piece(strips[size_t(p)]) + size_t(r) * size_t(lineBytes);
                convertRun(rows.data(), width, 0, int(top) + r, place);
            }
            made(int(top), lines);
        }
        return whole();
    }

    // Other strips, a scan line at a time: libtiff decodes each strip once,
    // in order, however many rows it holds. A file of separate planes is
    // read through a file of its own for each plane after the first.
    struct Close
    {
        void operator()(TIFF* tif) const { TIFFClose(tif); }
    };
    // Room for every handle first: a vector growing between the opening
    // and the taking over of a file would lose the file if it threw.
    std::vector<std::unique_ptr<TIFF, Close>> others;
    others.reserve(size_t(planes));
    std::vector<TIFF*> files(size_t(planes), m_tif);
    for (int p = 1; p < planes; ++p) {
        others.emplace_back(openAgain());
        if (!others.back())
            return false;
        files[size_t(p)] = others.back().get();
    }
    std::vector<std::vector<unsigned char>> lines(size_t(planes), std::vector<unsigned char>(size_t(lineBytes) + pad));
    std::vector<const unsigned char*> rows(static_cast<size_t>(planes));
    for (int p = 0; p < planes; ++p)
        rows[size_t(p)] = lines[size_t(p)].data();
    for (int y = 0; y < height; ++y) {
        for (int p = 0; p < planes; ++p) {
            if (TIFFReadScanline(files[size_t(p)], lines[size_t(p)].data(), uint32_t(y), uint16_t(p)) < 0)
                return false;
        }
        convertRun(rows.data(), width, 0, y, place);
        made(y, 1);
    }
    return whole();
}
