#include "platform/PixelMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr size_t smallPage = size_t(64) << 10;
constexpr size_t hugePage = size_t(2) << 20;
// Huge pages only pay for the largest pictures: below this their faults
// cost more than the page walks they save.
constexpr size_t hugeThreshold = size_t(32) << 20;

struct Block
{
    void* base;          // the mapping
    size_t length;       // its length
    uchar* pixels;       // where the pixels start
    size_t capacity;     // bytes usable from `pixels`
};

// Blocks of pictures that are gone, oldest first. Pictures are made and
// dropped on any thread (the render worker's too), so it is locked.
struct Pool
{
    std::mutex lock;
    std::deque<Block*> kept;
    size_t keptBytes = 0;
    // Reuse objects alive: blocks are kept while there is one.
    int reuses = 0;
};

// Bytes mapped now and at most, counted outside the pool's lock: blocks
// are mapped and unmapped without it.
std::atomic<size_t> reserved{0};
std::atomic<size_t> peakReserved{0};

void countMapped(size_t length)
{
    const size_t now = reserved.fetch_add(length, std::memory_order_relaxed) + length;
    size_t peak = peakReserved.load(std::memory_order_relaxed);
    while (now > peak && !peakReserved.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

Pool& pool()
{
    static Pool* const p = new Pool; // outlives every picture, even static ones
    return *p;
}

void unmapBlock(Block* block)
{
    munmap(block->base, block->length);
    reserved.fetch_sub(block->length, std::memory_order_relaxed);
    delete block;
}

// Where the pixels of the n-th block start within its first page. Blocks
// that all started on a page boundary would put the same column of two
// pictures of one width at addresses 4 KiB apart, so that reading one while
// writing the other (a render reads its depth map and writes its result)
// keeps mistaking the load for a dependence on the store; staggered starts
// keep them apart, as an allocator's own placement does.
size_t blockOffset()
{
    static std::atomic<unsigned> mapped{0};
    const unsigned n = mapped.fetch_add(1, std::memory_order_relaxed);
    return size_t((n * 23u) % 64u) * 64u;
}

Block* mapBlock(size_t bytes)
{
    const bool huge = bytes >= hugeThreshold;
    const size_t unit = huge ? hugePage : smallPage;
    const size_t offset = blockOffset();
    const size_t capacity = (bytes + offset + unit - 1) / unit * unit;
    // Huge pages need 2 MiB alignment, which mmap does not promise.
    const size_t length = huge ? capacity + hugePage : capacity;
    // Reserved like any allocation: a picture the machine cannot hold is
    // refused here, where it can be reported, not granted and then ended
    // by the kernel on its first touch.
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    countMapped(length);
    auto* start = static_cast<uchar*>(base);
    if (huge) {
        start = reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(base) + hugePage - 1) & ~(uintptr_t(hugePage) - 1));
        madvise(start, capacity, MADV_HUGEPAGE);
    }
    Block* block = new (std::nothrow) Block{base, length, start + offset, capacity - offset};
    if (!block) {
        munmap(base, length);
        reserved.fetch_sub(length, std::memory_order_relaxed);
    }
    return block;
}

// The smallest kept block that holds `bytes` without wasting more than
// as much again; the caller owns it from then on.
Block* takeKept(size_t bytes)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    auto best = p.kept.end();
    for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
        const size_t c = (*it)->capacity;
        if (c >= bytes && c / 2 <= bytes && (best == p.kept.end() || c < (*best)->capacity))
            best = it;
    }
    if (best == p.kept.end())
        return nullptr;
    Block* block = *best;
    p.kept.erase(best);
    p.keptBytes -= block->capacity;
    return block;
}

// Keeps the block for reuse, dropping the oldest kept blocks beyond the limit.
void keep(void* info)
{
    auto* block = static_cast<Block*>(info);
    if (block->capacity > PixelMemory::KeptLimit) {
        unmapBlock(block);
        return;
    }
    std::deque<Block*> dropped;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.reuses == 0) {
            dropped.push_back(block);
        } else {
            p.kept.push_back(block);
            p.keptBytes += block->capacity;
        }
        while (p.keptBytes > PixelMemory::KeptLimit) {
            Block* oldest = p.kept.front();
            p.kept.pop_front();
            p.keptBytes -= oldest->capacity;
            dropped.push_back(oldest);
        }
    }
    for (Block* b : dropped)
        unmapBlock(b);
}

} // namespace

QImage PixelMemory::allocate(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const int bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
    const size_t bytesPerLine = size_t(width) * 4;
    const size_t bytes = bytesPerLine * size_t(height);
    if (bytes < PoolThreshold || bitsPerPixel != 32) {
        try {
            return QImage(width, height, format);
        } catch (const std::bad_alloc&) {
            return QImage();
        }
    }
    Block* block = takeKept(bytes);
    if (!block)
        block = mapBlock(bytes);
    if (!block)
        return QImage();
    QImage image(block->pixels, width, height, qsizetype(bytesPerLine), format, keep, block);
    if (image.isNull()) {
        keep(block);
        return QImage();
    }
    return image;
}

size_t PixelMemory::keptBytes()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.keptBytes;
}

void PixelMemory::releaseKept()
{
    std::deque<Block*> dropped;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        dropped.swap(p.kept);
        p.keptBytes = 0;
    }
    for (Block* b : dropped)
        unmapBlock(b);
}

PixelMemory::Reuse::Reuse()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    ++p.reuses;
}

PixelMemory::Reuse::~Reuse()
{
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        if (--p.reuses > 0)
            return;
    }
    releaseKept();
}

size_t PixelMemory::reservedBytes()
{
    return reserved.load(std::memory_order_relaxed);
}

size_t PixelMemory::peakReservedBytes()
{
    return peakReserved.load(std::memory_order_relaxed);
}

void PixelMemory::resetPeak()
{
    peakReserved.store(reserved.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

PixelMemory::Buffer::Buffer(size_t bytes)
{
    if (bytes < HugeBufferThreshold) {
        m_data = static_cast<char*>(std::malloc(std::max<size_t>(bytes, 1)));
        m_size = m_data ? bytes : 0;
        return;
    }
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t length = (bytes + page - 1) / page * page;
    // Huge pages need 2 MiB alignment, which mmap does not promise: the
    // mapping is made that much longer, and what lies outside the aligned
    // stretch is given back at once.
    void* base = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return;
    auto* const first = static_cast<char*>(base);
    auto* const start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + hugePage - 1) & ~(uintptr_t(hugePage) - 1));
    const size_t head = size_t(start - first);
    if (head > 0)
        munmap(first, head);
    if (hugePage - head > 0)
        munmap(start + length, hugePage - head);
    // The tail short of a whole huge page stays on small pages: a huge
    // one would make and clear 2 MiB for the last few bytes of a file.
    madvise(start, length / hugePage * hugePage, MADV_HUGEPAGE);
    m_data = start;
    m_size = bytes;
    m_mapped = length;
}

PixelMemory::Buffer::~Buffer()
{
    release();
}

PixelMemory::Buffer::Buffer(Buffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0))
{
}

PixelMemory::Buffer& PixelMemory::Buffer::operator=(Buffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void PixelMemory::Buffer::release()
{
    if (m_mapped != 0)
        munmap(m_data, m_mapped);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}
