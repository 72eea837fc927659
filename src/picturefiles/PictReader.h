#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Reads QuickDraw PICT pictures, which Qt cannot, through GraphicsMagick.
// The library is asked for the PICT decoder alone, never to guess a format.
class PictReader
{
public:
    enum class Failure
    {
        None,
        Damaged,  // not a whole picture, or one the library would not draw
        Size,     // a frame outside the program's limits
        Memory,   // a whole picture this machine cannot hold
        // Legal pictures that would cost the library far more than what
        // they show: one that paints over its canvas many times, one with
        // a pixel map whose rows alone take far more memory than the
        // picture, and one whose maps have it clear far more rows than
        // drawing the picture needs.
        Painting,
        MapMemory,
        Unpacking,
    };

    struct Frame;

    // Returns the picture, or a null image with `error` and `why` set, and
    // in `walked` what the walks found of it. The library starts only on a
    // picture whose opcodes lead whole to its end, none of whose pixel maps
    // it would refuse before unpacking it, whose frame agrees with
    // every clip rectangle the library sizes its canvas by (the frame is
    // the canvas of a picture without one), whose drawing covers its
    // canvas a few times at most, none of whose pixel maps has the library
    // clear rows of far more memory than the picture's, whose maps' rows
    // all together take about a second to clear beyond the rows of a few
    // canvases, and whose memory
    // (the library's canvas and largest drawing step, and the picture
    // given back) can be had: a small file that claims a huge frame is
    // refused at once, as damaged or as too large for this machine, never
    // after the library made that canvas.
    static QImage read(const QByteArray& data, QString* error, Failure* why = nullptr, Frame* walked = nullptr);

    // What the picture's header and opcodes say of it.
    struct Frame
    {
        bool valid = false;  // a header with a known version
        QSize size;          // the picture frame
        // The library takes the frame: no corner left of or above the
        // origin, not upside down.
        bool frameTaken = false;
        // Every clip rectangle the library remakes its canvas by, on its
        // own reading of the opcodes, is one it takes: the first of the
        // frame's size, later ones no larger.
        bool clipsAgree = false;
        // Every opcode's data lies inside the file, from the header to the
        // end-of-picture opcode.
        bool whole = false;
        // The most memory, in bytes, that one drawing step takes in the
        // library beside its canvas: the tile of a pixel map with the
        // buffer its rows are unpacked into, or a picture embedded whole.
        qint64 stepBytes = 0;
        // The pixels the library's drawing steps cover, on its own reading
        // of the opcodes, beyond making its canvas: its pixel maps' tiles,
        // its QuickTime pictures scaled to the canvas, and its canvas made
        // again at each clip rectangle after the first.
        qint64 drawnPixels = 0;
        // The bytes of the rows the library unpacks its pixel maps into,
        // on its own reading of the opcodes: each row of a map's tile 32 KB
        // and more, however narrow the map. All the maps together, and the
        // most of them one map takes (the library clears all of a map's
        // rows before it unpacks the first, and frees them after its last).
        qint64 unpackedRowBytes = 0;
        qint64 mapRowBytes = 0;
        // On the library's reading, a pixel map or a colour pattern whose
        // rectangles or fields it refuses, before it unpacks a row: it
        // refuses the picture there, after making its canvas.
        bool refusedAtAMap = false;
        // The opcodes and rows the walk read to find the picture whole,
        // every reading of its pixel maps' rows together.
        qint64 walkWork = 0;
    };
    static Frame frame(const QByteArray& data);

    // The most memory, in bytes, the library holds at once to draw a whole
    // picture of that frame: its canvas and its largest drawing step.
    static qint64 libraryBytes(const Frame& frame);

    // The most a picture of this frame may cost the library and still be
    // drawn, as the checks above bound it: the memory it holds at once
    // beside its working memory (its canvas and its largest drawing
    // step, the rows of one map among them), the bytes of rows it clears
    // to unpack its pixel maps into, and the pixels its drawing covers,
    // the canvas's own among them.
    struct Bounds
    {
        qint64 memoryBytes = 0;
        qint64 clearedBytes = 0;
        qint64 drawnPixels = 0;
    };
    static Bounds bounds(QSize frame);

    // Sets the library up, as the first reading or writing would: for a
    // process that forks readers, once, before it forks.
    static void setUp();

    // Writes a PICT file (used to make fixtures and samples).
    static bool write(const QImage& image, const QString& path, QString* error);
};
