#pragma once

#include <QImage>
#include <cstddef>

// Pixel storage for pictures of 64 KiB and more.
//
// Fresh memory from the system costs one page fault per 4 KiB on its first
// touch, and on a virtual machine a fault costs far more than the pixel work
// on the page: a turn of a 2000 x 2000 picture spent nearly all its time in
// faults. So while work goes on (see Reuse), the blocks of pictures that are
// gone are kept, up to a limit, and handed to the next picture that fits,
// already mapped. The largest blocks are placed on transparent huge pages,
// where one fault covers 2 MiB.
class PixelMemory
{
public:
    // A new image of the given size and format, contents unspecified; a
    // null image when the memory cannot be had.
    static QImage allocate(int width, int height, QImage::Format format);

    // Bytes held for reuse, at most KeptLimit.
    static size_t keptBytes();
    // Gives every kept block back to the system.
    static void releaseKept();

    // Reuse pays while some piece of work goes on, and kept blocks are only
    // a cost once it is over: blocks are kept while a Reuse lives (a
    // document window holds one while it is open). When the last one goes,
    // every kept block goes back to the system, and so do the blocks of
    // pictures dropped after it.
    class Reuse
    {
    public:
        Reuse();
        ~Reuse();
        Reuse(const Reuse&) = delete;
        Reuse& operator=(const Reuse&) = delete;
    };

    // Bytes reserved from the system for pixels now (pictures' blocks and
    // kept ones), and the most reserved at once since resetPeak(): what a
    // piece of work cost in pixel memory, even when it gave all of it back.
    static size_t reservedBytes();
    static size_t peakReservedBytes();
    static void resetPeak();

    static constexpr size_t PoolThreshold = size_t(64) << 10;
    static constexpr size_t KeptLimit = size_t(384) << 20;
};

