#pragma once

#include "platform/Picture.h"

#include <QIODevice>
#include <QSize>

// Reads JPEG pictures with libjpeg straight into a picture's scan lines.
//
// A file is taken only when the decoder raises no warning about its data
// (a corrupt or cut-off scan, a missing end): such a picture would show
// grey where its data is missing. So would a component of the frame that
// no scan codes, of which the decoder says nothing: every component must
// be coded by a scan before the end of the picture (in progressive coding,
// its first DC coefficients), or the file is damaged. A frame that the
// file's compressed data cannot possibly fill, every block of every
// component counted, is refused before any pixel memory is taken, so a
// tiny file that claims an enormous frame costs nothing. So is a file of
// more than MaxScans scans: every scan is a pass of the decoder over all
// the blocks of its components, however few bytes it has.
class JpegReader
{
public:
    enum class Result { Ok, Damaged, TooLarge, TooManyScans, OutOfMemory };

    // Progressive writers make about 10 scans (libjpeg's progression makes
    // 10 for colour, 6 for grey, 18 for CMYK; the encoders that tune their
    // progression keep a subset of a few dozen candidate scans), and a
    // sequential picture has a scan for each component at most. The coding
    // allows far more, each AC coefficient alone with its refinements
    // coming to almost 700 for each component, and the decoding time grows
    // with them: past this many, the file is not what any writer makes,
    // and a hundred cost a few times what a writer's progression does.
    static constexpr int MaxScans = 100;

    // Reads from the device's current position to its end; `size` is the
    // number of bytes there. `frame` receives the frame's size when the
    // header could be read (also when the result is TooLarge), `scans` the
    // number of scans the decoder would take when their count is known
    // (also when the result is TooManyScans).
    static Result read(QIODevice& device, qint64 size, PicturePtr* picture, QSize* frame, int* scans = nullptr);

    // The fewest bytes of entropy-coded data that `blocks` 8 x 8 blocks of
    // a component take in the first scan that codes them: every block of
    // a sequential scan codes a DC difference and an end of block, of at
    // least one Huffman bit each; a progressive DC scan at least one bit a
    // block. Arithmetic coding has no such floor (it may even drop its
    // trailing zero bytes), so it gives 0. A frame needs the sum over all
    // its components.
    static qint64 leastScanBytes(qint64 blocks, bool progressive, bool arithmetic, bool dcOnly);
};
