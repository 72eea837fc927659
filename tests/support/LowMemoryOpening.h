#pragma once

#include "AddressSpaceCeiling.h"
#include "platform/FrameworkException.h"

#include <QString>
#include <QtGlobal>

// What opening a picture file cost with `headroom` bytes of address space
// to spare: whether it opened, how it failed, and whether it took pixel
// memory. A damaged file refused before the memory of the picture it
// claims was taken is refused as damaged under the ceiling; one that took
// it would have been short of memory. Where the address space cannot be
// limited (under an address sanitizer) `limited` is false and the file is
// opened all the same, its pixel memory counted: a test whose file could
// take that much memory for real skips first, when
// AddressSpaceCeiling::canBeSet() says no.
struct LowMemoryOpening
{
    bool opened = false;
    FrameworkException::Kind kind = FrameworkException::Kind::NilObject;
    QString message;
    bool limited = false;
    bool tookPixelMemory = false;
};

LowMemoryOpening openWithin(const QString& file, qint64 headroom);

// With 256 MB to spare: far less than the large pictures the tests claim.
inline LowMemoryOpening openWithLittleMemory(const QString& file)
{
    return openWithin(file, qint64(256) << 20);
}
