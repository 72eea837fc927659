#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <functional>
#include <vector>

// Picture files made byte by byte for the tests: every kind of BMP the
// program reads, JPEGs in every coding the decoder knows, and the damaged
// and hostile files built from them (cut off, with a frame their data
// cannot fill, with a canvas past a reader's cap). Nothing is copied from
// anywhere; the same call gives the same bytes.
namespace PictureFixtures {

// ---- BMP

enum class BmpCoding { Plain, BitFields, RunLength };

struct BmpRecipe
{
    int width = 37;
    int height = 23;
    int bits = 24;               // 1, 4, 8, 16, 24 or 32
    BmpCoding coding = BmpCoding::Plain;
    bool topDown = false;
    int infoSize = 40;           // 12, 40, 108 or 124
    int paletteSize = 0;         // 0: the full 1 << bits entries
    quint32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha, for BitFields
    // Run-length files: end each row with an end-of-line code and the data
    // with an end-of-bitmap code; use literal runs and long runs.
    bool endCode = true;
    // Run-length files: jump over three pixels of the third row.
    bool jump = false;
    // The palette's size as the header gives it (-1: paletteSize); with a
    // larger one, the pixel data's offset says where the palette ends.
    int claimedColours = -1;
    // A short palette's pixels use this many indices past it.
    int indicesPastPalette = 2;
    // Run-length files: the end code after this many pixels, counted in
    // file order (-1: after all of them)...
    qint64 endAt = -1;
    // ... or, for the picture such a file shows, all the pixels with those
    // past that point in the palette's first colour.
    bool unreachedInFirstColour = false;
    // Bytes left off the end of the file.
    int cut = 0;
};

// A recipe of the default size with the given depth, coding, row order
// and header size.
BmpRecipe bmpRecipe(int bits, BmpCoding coding = BmpCoding::Plain, bool topDown = false, int infoSize = 40);
// The recipe with the bit-field masks given.
BmpRecipe withMasks(BmpRecipe recipe, quint32 red, quint32 green, quint32 blue, quint32 alpha = 0);

// A BMP of a fixed pattern, varied with the recipe; indices for palette
// pictures (a few past the palette when it is short), colours otherwise.
QByteArray bmp(const BmpRecipe& recipe);

// A run-length BMP (8 or 4 bits a pixel, rows bottom-up) of `frame` around
// the given codes, with the full palette of the other fixtures.
QByteArray runLengthBmp(int bits, QSize frame, const QByteArray& codes);

// Whole run-length codes of a few hundred bytes for any frame: three
// pixels of index 1 at the start of the bottom row, jumps with delta codes
// up to the top row, two pixels of index 2 there, and the end code.
QByteArray jumpingRunLengthCodes(int bits, QSize frame);

// The palette colour of an index in every palette fixture.
QRgb paletteColour(int index);

// ---- JPEG

// YCbCrLuma4x4 samples the luma 4 x 4 times as finely as each chroma: too
// many blocks for one scan of all three, so it needs a scan script
// (`scans`), whose scans then take a component each.
enum class JpegColours { YCbCr420, YCbCr444, YCbCrLuma4x4, Grey, Cmyk };

struct JpegRecipe
{
    int width = 61;
    int height = 45;
    JpegColours colours = JpegColours::YCbCr420;
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;  // a restart marker every that many MCU rows
    int quality = 90;
    // A scan script of this many scans in place of libjpeg's own, 0 for
    // none. Progressive: one DC scan (one a component where their blocks
    // are too many for one), then each AC coefficient alone, a component
    // at a time, sent at its coarsest and refined ten times, up to 694
    // scans a component. Sequential: a scan for each component, as many as
    // there are, each with Huffman tables of its own, so that any of them
    // can be moved or left out.
    int scans = 0;
};

// A JPEG of smooth shading with some detail, written by libjpeg.
QByteArray jpeg(const JpegRecipe& recipe);

// The same JPEG with its frame header rewritten to claim another size.
QByteArray withJpegFrame(QByteArray jpeg, int width, int height);

// The JPEG with the second half of its first scan's data gone: the
// picture's header, the first half of the scan, then the end marker.
QByteArray withHalfScanMissing(const QByteArray& jpeg);

// The JPEG's header and the first `kept` bytes of its first scan's data,
// followed by `ending` in place of the rest of the file.
QByteArray withScanCut(const QByteArray& jpeg, qsizetype kept, const QByteArray& ending);

// The JPEG with its last scan, header and data, sent `copies` times in
// all. A sequential scan of one component is taken again by the decoder
// as often as it comes.
QByteArray withLastScanRepeated(const QByteArray& jpeg, int copies);

// A scan's header, as the scan editing below picks scans by it.
struct JpegScanHeader
{
    QList<int> componentIds;
    int ss = 0;
    int se = 0;
    int ah = 0;
    int al = 0;
};

using JpegScanPick = std::function<bool(const JpegScanHeader&)>;

// The scans that code the component of this id alone.
JpegScanPick scansOf(int componentId);

// Where withScans puts the scans it picks: nowhere, after every other
// scan, or after the end of the picture.
enum class ScanPlace { Gone, Last, PastTheEnd };

// The JPEG with the scans that `pick` chooses moved to `place`, in their
// order, each with the tables written just before it (the tables of a
// progressive scan, or of a sequential one from the recipe's script, are
// its own); every other byte stays in place.
QByteArray withScans(const QByteArray& jpeg, const JpegScanPick& pick, ScanPlace place);

// The JPEG with comments holding `bytes` bytes in all just before its end
// marker: a larger file whose scans are as they were.
QByteArray withCommentsAtEnd(const QByteArray& jpeg, int bytes);

// ---- GIF

// A GIF whose logical screen is `screen` and whose one image is 2 x 2.
QByteArray gifOnScreen(QSize screen);

// What an LZW encoder does once its code table is full: start a new one
// with a clear code, or go on coding with the table it has.
enum class GifTableFull { Clear, KeepCoding };

struct GifFrame
{
    QRect rect{0, 0, 61, 45};   // where the image lies on the screen
    bool interlaced = false;
    int transparent = -1;       // an index shown transparent, by a graphic control extension
    int disposal = 0;           // what becomes of the image before the next one
    bool localPalette = false;  // a palette of its own (the global one reversed)
};

struct GifRecipe
{
    QSize screen{61, 45};
    int colours = 16;           // 2, 4, 8, ... 256
    std::vector<GifFrame> frames = std::vector<GifFrame>(1);
    bool loop = false;          // an application extension asking for endless looping
    bool comment = false;       // a comment extension before the first image
    // The LZW data of each image.
    bool clearFirst = true;     // open with a clear code
    bool endCode = true;        // close with an end code
    GifTableFull tableFull = GifTableFull::Clear;
    // How many of the first image's pixels its data codes: fewer than its
    // frame for a cut image, more for one that overruns it; -1 for all.
    qint64 codedPixels = -1;
    // The LZW minimum code size of every image; -1 for the smallest that
    // holds its colours (at least 2).
    int minimumCodeSize = -1;
};

// A GIF written byte by byte by the fixtures' own LZW encoder; every image
// holds a pattern of long runs, short repeats and noise, different for
// each frame, so the code table fills and grows in every way.
QByteArray gif(const GifRecipe& recipe);

// The LZW data of a run of palette indices, as the fixtures' GIFs code it.
QByteArray lzw(const std::vector<int>& indices, int minimumCodeSize, bool clearFirst, bool endCode,
               GifTableFull tableFull);

// The first image's LZW data, its sub-blocks joined; and the file with
// that data replaced (in sub-blocks of 255 bytes), everything else kept.
QByteArray firstGifImageData(const QByteArray& gif);
QByteArray withFirstGifImageData(const QByteArray& gif, const QByteArray& data);

// GraphicsMagick, started, with no limits of its own: the PICT reader
// leaves them at the last picture's size.
void startGraphicsLibrary();

// GIFs written by GraphicsMagick: one image per frame (pixels with alpha
// below 128 become the transparent colour), interlaced or not.
QByteArray gifByLibrary(const std::vector<QImage>& frames, bool interlaced);

// Where the first image ends: just past the zero-length block that closes
// its data; -1 when the file has no such image.
qsizetype firstGifImageEnd(const QByteArray& gif);

// A GIF of one image of `frame` on a 256-colour palette, its data given as
// it is (in sub-blocks of 255 bytes) under any minimum code size byte.
QByteArray gifOfData(QSize frame, int minimumCodeSize, const QByteArray& data);

// ---- TIFF

// A little-endian TIFF with the width and length in its first directory
// rewritten (the strips stay as they were).
QByteArray withTiffSize(QByteArray tiff, QSize size);

// ---- PICT

// A PICT of `size` (written by the program's own writer) whose header
// frame is changed to `frame`.
QByteArray pictWithFrame(QSize size, QSize frame);

// The same PICT with `opcodes` (whole 16-bit words) put before the clip
// rectangle that opens it, and without that rectangle when `clip` is false.
QByteArray pictWithOpcodesBeforeClip(QSize size, QSize frame, const QByteArray& opcodes, bool clip = true);

// ---- helpers

// The pattern picture the BMP and JPEG fixtures are drawn from.
QImage pattern(int width, int height);

// ---- PICT, by the library and by hand

// How GraphicsMagick writes a picture's pixels: 32-bit direct pixels, 8-bit
// indices into a colour table, or direct pixels with alpha.
enum class PictPixels { Direct, Indexed, DirectWithAlpha };

// The pattern picture of `size` as GraphicsMagick writes it: a header, its
// clip rectangle, one pixel map and the end.
QByteArray pictByLibrary(QSize size, PictPixels pixels);

// What GraphicsMagick's PICT decoder alone (with no check of the program's
// and no limit) makes of a PICT: the picture, opaque, or a null image when
// it refuses it or warns of damage.
QImage pictAsLibraryReads(const QByteArray& pict);

// Where the opcode after the clip rectangle that opens the PICT starts (the
// pixel map in the library's pictures); -1 without that clip.
qsizetype pictAfterClip(const QByteArray& pict);

// The PICT with `opcodes` put after its opening clip rectangle, before
// its pixels; in a version 2 picture they are whole words.
QByteArray pictWithOpcodesBeforePixels(const QByteArray& pict, const QByteArray& opcodes);

// The PICT with its frame and its opening clip rectangle both claiming `size`.
QByteArray pictClaiming(QByteArray pict, QSize size);

// A version 1 PICT of the pattern picture in black and white: a comment,
// the clip rectangle, `opcodes`, a bitmap (rows of fewer than 8 bytes stored
// as they are, longer ones packed) and the end.
QByteArray pictVersion1(QSize size, const QByteArray& opcodes = QByteArray());

// A version 2 PICT of `frame` whose one drawing is the JPEG of `recipe`, as
// a QuickTime compressed picture (its header and image description, then
// the JPEG's bytes).
QByteArray pictWithQuickTimeJpeg(QSize frame, const JpegRecipe& recipe);

// ---- PICT, opcode by opcode

// The PICT without the clip rectangle that opens it.
QByteArray pictWithoutClip(const QByteArray& pict);

// A version 2 PICT of `frame`: its header, its clip rectangle of the frame
// unless `clip` is false, `opcodes` (whole words) and the end.
QByteArray pictOfOpcodes(QSize frame, const QByteArray& opcodes, bool clip = true);

// A pixel map opcode of 8-bit indices into a table of two colours (dark
// red and pale blue), drawn at `bounds`, every row a run of `index`: rows
// of fewer than 8 bytes as they are, longer ones packed, their counts in a
// word above 250 bytes. Its rows are as many bytes as its width, made
// even, or `rowBytes` where that is given.
QByteArray pictIndexedMap(QRect bounds, int index, int rowBytes = 0);

// A pixel map opcode of 32-bit direct pixels, drawn at `bounds`, every
// pixel `colour`, as GraphicsMagick writes them: each row its red, green
// and blue components one after the other, packed unless that is fewer
// than 8 bytes, the counts in a word above 200 bytes.
QByteArray pictDirectMap(QRect bounds, QRgb colour);

// A colour pen pattern opcode whose colour table's size less one is
// `tableSize`, `hidden` (whole words) inside that table. The library takes
// the size for the length of the pattern's rows too, and reads four bytes
// a table entry where the format has eight; after the half it reads come
// two rows as it reads them, ended by counts of nought: counted in words,
// the next opcode it reads is the first of `hidden`, counted in bytes, the
// end of the picture. The format reads all of it as the table, and one
// row of two bytes after it.
QByteArray pictColourPatternHiding(int tableSize, const QByteArray& hidden);

} // namespace PictureFixtures
