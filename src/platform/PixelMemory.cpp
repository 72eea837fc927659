#include "platform/PixelMemory.h"

#include <sys/mman.h>

namespace {

constexpr size_t hugePage = size_t(2) << 20;
// Below this glibc keeps freed blocks for reuse, which is faster still.
constexpr size_t hugeThreshold = size_t(32) << 20;

struct Mapping
{
    void* base;
    size_t length;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

} // namespace

QImage PixelMemory::allocate(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const size_t bytesPerLine = size_t(width) * 4;
    const size_t bytes = bytesPerLine * size_t(height);
    if (bytes < hugeThreshold || QImage::toPixelFormat(format).bitsPerPixel() != 32) {
        try {
            return QImage(width, height, format);
        } catch (const std::bad_alloc&) {
            return QImage();
        }
    }
    const size_t length = bytes + hugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return QImage();
    auto* aligned = reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(base) + hugePage - 1) & ~(uintptr_t(hugePage) - 1));
    madvise(aligned, bytes, MADV_HUGEPAGE);
    Mapping* mapping = nullptr;
    try {
        mapping = new Mapping{base, length};
    } catch (const std::bad_alloc&) {
        munmap(base, length);
        return QImage();
    }
    QImage image(aligned, width, height, qsizetype(bytesPerLine), format, unmap, mapping);
    if (image.isNull()) {
        unmap(mapping);
        return QImage();
    }
    return image;
}
