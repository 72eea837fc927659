#pragma once

#include <QImage>
#include <QRgb>
#include <array>

class ChunkedFile;
class RowBands;

// Reads BMP pictures: uncompressed 1, 4, 8, 16, 24 and 32 bits a pixel,
// bit fields, 8- and 4-bit run-length data, rows bottom-up or top-down.
//
// Unlike a reader that stops quietly where the data ends, this one takes a
// file only when every pixel is there: uncompressed data must hold all
// rows (the last may lack the bytes that pad it to four), run-length data
// must close with its end-of-bitmap code, and a palette shorter than the
// header says (cut short by the pixel data's offset) must hold every entry
// the pixels use. Pixels are written straight into the caller's 32-bit
// scan lines.
class BmpReader
{
public:
    enum class Result { Ok, NotBmp, Damaged };

    explicit BmpReader(ChunkedFile& file) : m_file(file) {}

    // Reads the file header, the info header, the bit fields and the
    // palette, and leaves the file at the first byte of the pixel data.
    Result readHeader();

    int width() const { return m_width; }
    int height() const { return m_height; }
    // True when the pixels carry an alpha channel (bit fields with an
    // alpha mask); they are then written as QImage::Format_ARGB32.
    bool hasAlpha() const { return m_alphaMask != 0; }

    // Checks that the pixel data is all there, without making a pixel:
    // uncompressed data must hold every row; run-length codes are walked
    // to their end-of-bitmap code; a short palette's missing entries are
    // looked for in the pixels; all by the same rules readPixels() decodes
    // by. Called after readHeader() and before the picture's memory is
    // taken, so that a short file claiming a large frame is refused for the
    // price of reading it. Leaves the file where it was.
    Result checkPixels();

    // Writes every pixel of `out`, which must be width() x height() pixels
    // of 32 bits (RGB32, or ARGB32 when hasAlpha()). Where `finished` is
    // given, `out` is the picture the reading gives back, and each row is
    // told to it once it is final: in the file's order, upwards for rows
    // stored bottom-up.
    Result readPixels(QImage& out, RowBands* finished = nullptr);

private:
    struct Channel
    {
        quint32 mask = 0;
        int shift = 0;
        quint32 max = 0;
        void set(quint32 m);
        int expand(quint32 value) const;
    };

    // Decode the pixels into `out`, or with no picture only check them;
    // one set of rules for both, so that data the check passes is data the
    // decoding takes.
    template <bool MakePixels>
    Result uncompressed(QImage* out, RowBands* finished = nullptr);
    template <bool MakePixels>
    Result runLength(QImage* out, RowBands* finished = nullptr);
    void convertRow(const uchar* in, QRgb* out) const;
    // True for an index the header gives the palette but the file does not.
    bool missingEntry(int index) const { return index >= m_paletteKept && index < m_paletteClaimed; }
    bool rowUsesMissingEntries(const uchar* in) const;

    ChunkedFile& m_file;
    int m_width = 0;
    int m_height = 0;
    bool m_topDown = false;
    int m_bits = 0;
    int m_compression = 0;
    quint32 m_alphaMask = 0;
    // The size of the pixel data as the header gives it; 0 when not given.
    quint32 m_dataSize = 0;
    // Palette entries that the header claims and that the file holds.
    int m_paletteClaimed = 0;
    int m_paletteKept = 0;
    Channel m_red, m_green, m_blue, m_alpha;
    std::array<QRgb, 256> m_palette{};
};
