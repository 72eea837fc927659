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

    // Memory for data held whole while a picture is read: a file, or a
    // decoder's strip. Such data is written once, front to back, and its
    // first touch costs a fault a page as fresh pixels do: from
    // HugeBufferThreshold on, a buffer is a mapping of its own whose whole
    // 2 MiB stretches are on transparent huge pages, like the largest
    // pictures' blocks (a 73 MB TIFF took 17,800 faults on small pages and
    // twice the time to open); a smaller one is the allocator's. Contents
    // unspecified; never kept for reuse.
    class Buffer
    {
    public:
        Buffer() = default;
        // Null when the memory cannot be had.
        explicit Buffer(size_t bytes);
        ~Buffer();
        Buffer(Buffer&& other) noexcept;
        Buffer& operator=(Buffer&& other) noexcept;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        bool isNull() const { return m_data == nullptr; }
        char* data() const { return m_data; }
        size_t size() const { return m_size; }
        // Whether the buffer is a mapping advised onto huge pages.
        bool onHugePages() const { return m_mapped != 0; }

    private:
        void release();

        char* m_data = nullptr;
        size_t m_size = 0;
        // The mapping's length; 0 for the allocator's memory.
        size_t m_mapped = 0;
    };
    static constexpr size_t HugeBufferThreshold = size_t(2) << 20;
};

