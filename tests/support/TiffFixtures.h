#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>
#include <vector>

#include <tiffio.h>

// TIFF files for the tests: written by GraphicsMagick (libtiff underneath)
// in every layout the toolkit's reader takes, by libtiff itself in the
// layouts that reader gets wrong, put together byte by byte where a test
// needs a layout no writer makes, and taken apart to find the places to
// cut or rewrite. The same call gives the same bytes.
namespace TiffFixtures {

enum class TiffKind { Palette, Grey, Mono, Rgb, Rgba };
enum class TiffCoding { None, PackBits, Lzw, Deflate, Jpeg, Group4 };

struct TiffRecipe
{
    QSize size{61, 45};
    TiffKind kind = TiffKind::Rgb;
    TiffCoding coding = TiffCoding::None;
    int colours = 256;       // palette pictures: 16 or fewer give 4 bits a pixel
    int depth = 8;           // bits a sample: 8, or 16 for grey and colour
    int rowsPerStrip = 0;    // 0: the library's choice
    QSize tile;              // tiles of this size in place of strips
    bool bigEndian = false;
    bool bigTiff = false;
    bool planes = false;     // each sample in a plane of its own
    bool flat = false;       // one colour throughout, in place of the pattern
    int pages = 1;           // more than one: each a different picture
};

// The file GraphicsMagick writes for the recipe.
QByteArray tiffByLibrary(const TiffRecipe& recipe);

// A file written with libtiff's own writing calls, strip by strip or tile
// by tile: the fixtures' pattern in the recipe's kind, with a band of
// graded transparency for RGBA, samples of 16 bits carrying low bits of
// their own. Bilevel pictures are white-is-zero, as fax pictures are.
struct LibtiffRecipe
{
    QSize size{61, 45};
    TiffKind kind = TiffKind::Rgb;
    int compression = 1;      // the Compression tag's value (COMPRESSION_* of tiffio.h)
    int depth = 8;            // bits a sample: 8, or 16 for grey and colour
    int rowsPerStrip = 8;
    QSize tile;               // tiles of this size in place of strips
    bool planes = false;      // each sample in a plane of its own
    int alpha = 2;            // RGBA: the ExtraSamples value (1 associated, 2 unassociated)
    bool greyAlpha = false;   // grey or palette: an alpha sample after the first, of that kind
    QByteArray software;      // a Software tag, when not empty
};
QByteArray tiffByLibtiff(const LibtiffRecipe& recipe);

// A TIFF of any kind of samples, written with libtiff strip by strip or
// tile by tile: every depth of integers and of floating point, every
// kind of picture, an alpha sample, separate planes, any orientation.
// The first two colour channels of RGB, CMYK and L*a*b* run as ramps
// across and down, so that no two pixels of such a picture of up to 256 x
// 256 match; the others, grey and alpha run through patterns of levels,
// alpha from nought to whole. L*a*b* runs L* from nought to 100 across,
// a* from -60 to 60 down, b* through a pattern as wide.
struct SampleRecipe
{
    QSize size{29, 19};
    // MINISBLACK, MINISWHITE, RGB, PALETTE, SEPARATED (CMYK), CIELAB,
    // ICCLAB (integers alone) or YCBCR (not subsampled).
    int photometric = PHOTOMETRIC_RGB;
    int bits = 8;
    int format = SAMPLEFORMAT_UINT;   // SAMPLEFORMAT_IEEEFP; other formats take the integers' bits
    // L*a*b*: a WhitePoint tag of this chromaticity when whiteY is above
    // nought; a* and b* of nought throughout when `neutral` holds. Floating
    // point holds L*, a* and b* as they are.
    double whiteX = 0;
    double whiteY = 0;
    bool neutral = false;
    bool alpha = false;               // an extra sample after the colour ones
    int alphaKind = EXTRASAMPLE_UNASSALPHA;
    int extras = 1;                   // with alpha: the extra samples, those after it unspecified
    bool planes = false;
    QSize tile;                       // tiles of this size in place of strips
    int rowsPerStrip = 5;
    int compression = COMPRESSION_NONE;
    int orientation = 0;              // the Orientation tag; 0 for none
    bool bigEndian = false;
    // Floating point: the span the samples take where integers run from
    // nought to their most, and the SMinSampleValue and SMaxSampleValue
    // tags when `range` holds.
    double low = 0;
    double high = 1;
    bool range = false;
};
QByteArray tiffOfSamples(const SampleRecipe& recipe);

// A pixel of the recipe's picture as its file stores it, each sample in
// the units TIFF defines for it: integers from nought to one of their
// most, floating point as it is (for recipes of nought to one), L* from
// nought to 100 and a*, b* as they are, from either L*a*b* encoding; for
// a palette, the red, green and blue of its entry in the colour map.
// Associated colour is as stored. Alpha apart, one without an alpha
// sample.
struct DefinedPixel
{
    std::vector<double> colour;
    double alpha = 1;
};
DefinedPixel definedPixel(const SampleRecipe& recipe, int x, int y);

// What GraphicsMagick's TIFF reader alone (with no check of the program's)
// makes of the first image, turned to RGB, as 16-bit RGBA not associated
// (Format_RGBA64); a null image when it refuses the file or reports an
// error. Turned as its Orientation tag says when `oriented` holds, as the
// library's -auto-orient shows it; else the stored raster, as it reads it.
QImage tiffAsLibraryReads(const QByteArray& tiff, bool oriented = false);

// The first image as libtiff's RGBA reading shows it, rows from the top
// (TIFFReadRGBAImageOriented), as Format_ARGB32_Premultiplied: libtiff
// gives associated colour for every picture but grey with alpha. Null
// where libtiff refuses the file.
QImage rgbaReading(const QByteArray& tiff);

// Leaves GraphicsMagick's libtiff message handlers in place for the whole
// process, as a TIFF written by that library leaves them: what a program
// that uses the library for other pictures lives with.
void leaveGraphicsLibraryTiffHandlers();

// The file Qt's own writer makes of the picture, uncompressed or in LZW.
QByteArray tiffByQt(const QImage& image, bool lzw = false);

// A TIFF of 8-bit grey levels put together byte by byte: its header, the
// strips as given, then its directory and the strips' offsets and byte
// counts. Whatever the strips hold, the directory claims `size`.
QByteArray greyTiffOfStrips(QSize size, int rowsPerStrip, int compression, const std::vector<QByteArray>& strips);

// A TIFF of 8-bit grey levels whose strips or tiles (when `tile` is not
// empty) lie where the pieces say: each a start within `data`, which
// follows the header, and a byte count. Pieces may share their bytes.
struct TiffPiece
{
    quint32 start = 0;
    quint32 count = 0;
};
QByteArray greyTiffOfPieces(QSize size, QSize tile, int rowsPerStrip, int compression, const QByteArray& data,
                            const std::vector<TiffPiece>& pieces);

// Deflate data of `bytes` zero bytes, as a TIFF strip holds it.
QByteArray deflatedZeros(qsizetype bytes);

// An entry of the first directory, read back: where its values lie in the
// file (inside the entry when they fit), and the file offset of the entry.
struct TiffField
{
    bool found = false;
    int type = 0;
    quint64 count = 0;
    qsizetype entry = 0;
    qsizetype values = 0;
    qsizetype bytes = 0;  // of all its values
};

// Where the first directory lies, from its entry count to the end of the
// offset of the next one.
struct TiffDirectory
{
    qsizetype start = 0;
    qsizetype end = 0;
};

TiffDirectory tiffDirectory(const QByteArray& tiff);
TiffField tiffField(const QByteArray& tiff, int tag);
// The integer values of a field of the first directory.
std::vector<quint64> tiffValues(const QByteArray& tiff, int tag);

// The file with the first value of a field rewritten (which must be an
// integer kept in its entry), or its count, or its tag number.
QByteArray withTiffValue(QByteArray tiff, int tag, quint64 value);
QByteArray withTiffCount(QByteArray tiff, int tag, quint64 count);
QByteArray withTiffTag(QByteArray tiff, int tag, int newTag);
// The file with a field of the first directory given a type and values of
// its own: in its entry when they fit, where they were when they take as
// many bytes, else after the end of the file.
// Integer types take the values as whole numbers (negative ones in two's
// complement), rationals over 1.
QByteArray withTiffValues(QByteArray tiff, int tag, int type, const std::vector<double>& values);
// The file with `count` more entries in its first directory, of tags no
// reader knows (a classic little-endian file): the directory is written
// again at the end of the file.
QByteArray withUnknownTiffTags(QByteArray tiff, int count);
// The file with two entries of the first directory in each other's place.
QByteArray withTiffEntriesSwapped(QByteArray tiff, int tag, int otherTag);

// Where the first image's strips or tiles lie: from the first one's start
// to the last one's end.
struct TiffData
{
    qsizetype start = 0;
    qsizetype end = 0;
    int pieces = 0;
};
TiffData tiffData(const QByteArray& tiff);

// An entry of a directory put together by hand: its tag and type, and its
// values as stored (integers whole, negative ones in two's complement;
// one value of 0 for a type no reader knows), counted by `count` when it
// is not negative.
struct TiffEntry
{
    int tag = 0;
    int type = 3;
    std::vector<quint64> values;
    qint64 count = -1;
};

// A classic little-endian TIFF of the entries in the order given, the
// order a reader meets them in, whatever their tags: `data` follows the
// 8-byte header (so that its first byte is at offset 8), then the
// directory, then the values too long for their entries.
QByteArray tiffOfEntries(const std::vector<TiffEntry>& entries, const QByteArray& data);

// The file with one more entry in its first directory, at `position`
// among the entries (in the order of its tag where it is negative): the
// directory is written again at the end of the file, its values after it.
QByteArray withTiffEntry(QByteArray tiff, const TiffEntry& entry, int position = -1);

// libtiff's message handlers for the whole process, put back as they were
// when this goes. GraphicsMagick sets them to its own, which abort, and
// leaves them so once its own reading or writing of a TIFF is over: the
// next message of libtiff's reading the tests compare with would end the
// tests.
class KeptTiffHandlers
{
public:
    KeptTiffHandlers()
        : m_error(TIFFSetErrorHandler(nullptr))
        , m_warning(TIFFSetWarningHandler(nullptr))
        , m_errorExt(TIFFSetErrorHandlerExt(nullptr))
        , m_warningExt(TIFFSetWarningHandlerExt(nullptr))
    {
        restore();
    }
    ~KeptTiffHandlers() { restore(); }
    KeptTiffHandlers(const KeptTiffHandlers&) = delete;
    KeptTiffHandlers& operator=(const KeptTiffHandlers&) = delete;

private:
    void restore() const
    {
        TIFFSetErrorHandler(m_error);
        TIFFSetWarningHandler(m_warning);
        TIFFSetErrorHandlerExt(m_errorExt);
        TIFFSetWarningHandlerExt(m_warningExt);
    }

    TIFFErrorHandler m_error;
    TIFFErrorHandler m_warning;
    TIFFErrorHandlerExt m_errorExt;
    TIFFErrorHandlerExt m_warningExt;
};

// The file of one uncompressed strip (a classic little-endian file) with
// that strip coded in JBIG, as libtiff decodes it: a bitmap of the strip's
// rows, each of its bytes' bits, written by libtiff. Empty where the file
// is not of one strip.
QByteArray withStripInJbig(const QByteArray& tiff);

// A grey picture one pixel wide of `rows` one-row strips, all on one
// stream of PackBits runs that repeat nothing: libtiff goes through the
// whole stream again for each strip, seconds of work for every thousand
// rows. The TIFF check refuses it at once; the decoding process's tests
// skip the check to have a decoder that runs on.
QByteArray slowToDecode(int rows);

} // namespace TiffFixtures
