/*
 * Opens a file in this process under an AddressSpaceCeiling and records how it went. The ceiling
 * lives only in the inner block, so it is lifted before the peak is read.
 */
#include "LowMemoryOpening.h"

#include "AddressSpaceCeiling.h"
#include "picturefiles/PictureFile.h"
#include "platform/PixelMemory.h"

LowMemoryOpening openWithin(const QString& file, qint64 headroom)
{
    LowMemoryOpening result;
    PixelMemory::releaseKept();
    PixelMemory::resetPeak();
    const size_t before = PixelMemory::reservedBytes();
    {
        AddressSpaceCeiling ceiling(headroom);
        result.limited = ceiling.active();
        try {
            result.opened = PictureFile::openInProcess(file) != nullptr;
        } catch (const FrameworkException& e) {
            result.kind = e.kind();
            result.message = e.message();
        }
    }
    // The peak was reset before the opening, so any rise above the starting count came from this
    // opening.
    result.tookPixelMemory = PixelMemory::peakReservedBytes() > before;
    return result;
}
