#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>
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
};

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

enum class JpegColours { YCbCr420, YCbCr444, Grey, Cmyk };

struct JpegRecipe
{
    int width = 61;
    int height = 45;
    JpegColours colours = JpegColours::YCbCr420;
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;  // a restart marker every that many MCU rows
    int quality = 90;
};

// A JPEG of smooth shading with some detail, written by libjpeg.
QByteArray jpeg(const JpegRecipe& recipe);

// The same JPEG with its frame header rewritten to claim another size.
QByteArray withJpegFrame(QByteArray jpeg, int width, int height);

// The JPEG with the second half of its first scan's data gone: the
// picture's header, the first half of the scan, then the end marker.
QByteArray withHalfScanMissing(const QByteArray& jpeg);

// ---- GIF

// A GIF whose logical screen is `screen` and whose one image is 2 x 2.
QByteArray gifOnScreen(QSize screen);

// ---- PICT

// A PICT of `size` (written by the program's own writer) whose header
// frame is changed to `frame`.
QByteArray pictWithFrame(QSize size, QSize frame);

// ---- helpers

// The pattern picture the BMP and JPEG fixtures are drawn from.
QImage pattern(int width, int height);

} // namespace PictureFixtures
