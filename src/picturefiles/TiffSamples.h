#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <tiffio.h>

class RowBands;

// Where each pixel of a TIFF's stored raster goes in the picture it shows.
// The Orientation tag names the corner the first stored row and column
// start from; 5 to 8 store the picture's columns as rows, so a frame of
// W x H stored shows as H x W.
class TiffPlacement
{
public:
    // The frame shown for a stored frame under the orientation (1 to 8).
    static QSize shownSize(QSize stored, int orientation);
    static bool turns(int orientation) { return orientation >= 5 && orientation <= 8; }

    // `target` is of the shown size, 32 bits a pixel.
    TiffPlacement(QImage& target, QSize stored, int orientation);

    // The place of the stored pixel (x, y), and the step to the next one
    // along the stored row.
    quint32* at(int x, int y) const { return m_origin + std::ptrdiff_t(x) * m_stepX + std::ptrdiff_t(y) * m_stepY; }
    std::ptrdiff_t step() const { return m_stepX; }

private:
    quint32* m_origin;
    std::ptrdiff_t m_stepX;
    std::ptrdiff_t m_stepY;
};

// CIE L*a*b* shown in sRGB as the CIE defines it: L*a*b* to XYZ relative
// to the picture's white, adapted to sRGB's white, D65, by the Bradford
// transform, then to linear sRGB and through sRGB's curve (IEC 61966-2-1),
// each channel clamped to what sRGB holds. a* = b* = 0 gives R = G = B,
// exactly, at sRGB's level of L*'s luminance: L* = 50 shows as 119, and
// 100 as 255. A row at a time, with no power worked out for a pixel.
class LabToSrgb
{
public:
    // The picture's white as its chromaticity x, y (the WhitePoint tag).
    // A white no light has (nought, say) is taken for D50, the white of
    // L*a*b* that names none.
    LabToSrgb(double whiteX, double whiteY);
    // Each of `count` pixels' L* (nought to 100), a* and b* (nought for
    // all where null) as 0xRRGGBB.
    void convert(const float* l, const float* a, const float* b, int count, quint32* out) const;

private:
    bool adaptFrom(const double white[3]);

    // What each of linear red, green and blue takes of X/Xw and Z/Zw (Xw
    // and Zw the white's) beside Y, whose share makes up the whole: each
    // row of the conversion takes the white to one, as nearly as the
    // standards' figures come, and so exactly here, so that equal X/Xw,
    // Y and Z/Zw give equal channels.
    double m_ofX[3] = {};
    double m_ofZ[3] = {};
};

// Reads the first image of a TIFF that libtiff's RGBA reading has no way
// to show, or shows wrongly, with libtiff's own tile and scan line reading
// and a conversion of its samples here: integers of any depth up to 32
// bits, floating point of 16, 24, 32 and 64 bits, in grey, RGB, palette
// (of up to 16 bits), CMYK and L*a*b* pictures, with an alpha sample, in
// separate planes or not, of up to 8 samples a pixel, in every
// orientation. The first extra sample is alpha whatever it says it is.
// Levels come out as GraphicsMagick scales them (integers by their most,
// floating point from SMinSampleValue to SMaxSampleValue, nought to one
// by default, clamped).
//
// Every L*a*b* picture is read here, through LabToSrgb: CIE L*a*b* of 8
// or 16 bits (a* and b* signed, in 256ths at 16 bits) or of floating
// point (L* from nought to 100, a* and b* as they are), and ICC L*a*b* of
// 8 or 16 bits (a* and b* from 128, or from 32768 in 256ths). So is alpha
// libtiff's RGBA reading drops or shows wrongly: beside 16-bit grey,
// palettes and CMYK, beside grey with an extra sample it takes for none,
// and grey whose nought is white in planes.
//
// Memory beyond the picture is a scan line (strips) or a tile (tiles) of
// each plane: a floating-point frame costs about what the same frame in 8
// bits costs. JBIG strips, which libtiff decodes whole or not at all, are
// read a whole strip of each plane at a time.
class TiffSampleReading
{
public:
    enum class Alpha { None, Plain, Premultiplied };

    // Looks over the directory of the open file's current image.
    explicit TiffSampleReading(TIFF* tif);
    TiffSampleReading(const TiffSampleReading&) = delete;
    TiffSampleReading& operator=(const TiffSampleReading&) = delete;

    // Whether this reading can show the picture's kind.
    bool shows() const { return m_shows; }
    // The directory is damaged (a palette without its colour map).
    bool damaged() const { return m_damaged; }
    // What the picture holds, in words for a message that names it: "an
    // RGB colour picture of 3 samples a pixel, each a 64-bit integer".
    QString kind() const;

    Alpha alpha() const { return m_alpha; }
    int photometric() const { return m_photometric; }
    QSize stored() const { return m_size; }
    int orientation() const { return m_orientation; }

    // Decodes the whole picture into `target`, of the shown size: opaque
    // pixels for Alpha::None, else ARGB of the alpha kind. Separate planes
    // in strips are read side by side, each through a file of its own
    // that `openAgain` gives (the same bytes opened again), so that each
    // decodes its strips in order. A tile of each plane is held at once,
    // at most `most` bytes together, as is a JBIG strip of each. False
    // when libtiff fails to decode, or the tiles or strips are over that.
    // Where `finished` is given (for `target`, the picture given back),
    // rows are told to it as they are made final: each row of strips, each
    // row of tiles, from the top of the file, and so upwards for the
    // orientations stored from the bottom; none of a turned picture, whose
    // rows are made a column at a time.
    bool read(QImage& target, const std::function<TIFF*()>& openAgain, qint64 most, RowBands* finished = nullptr);

private:
    struct Channel;
    void convertRun(const unsigned char* const* rows, int count, int x, int y, const TiffPlacement& place);
    void fetch(const Channel& channel, const unsigned char* row, int count, float* out) const;
    void fetchRaw(const Channel& channel, const unsigned char* row, int count, quint32* out) const;
    void fetchLab(const Channel& channel, int c, const unsigned char* row, int count, float* out) const;

    TIFF* m_tif;
    bool m_shows = false;
    bool m_damaged = false;
    QSize m_size;
    int m_orientation = 1;
    int m_photometric = 0;
    int m_bits = 0;
    int m_format = 1;
    int m_samples = 1;
    int m_extra = 0;
    bool m_separate = false;
    int m_compression = 1;
    int m_colours = 1;       // colour channels read
    int m_alphaSample = -1;  // the sample that holds alpha
    Alpha m_alpha = Alpha::None;
    double m_low = 0;
    double m_scale = 1;
    std::vector<quint32> m_palette;  // 0xRRGGBB for each entry
    std::optional<LabToSrgb> m_lab;
    std::vector<float> m_values;     // a run's channels, one after another
    std::vector<quint32> m_raw;
};
