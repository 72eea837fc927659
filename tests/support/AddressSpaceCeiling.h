#pragma once

#include <QtGlobal>
#include <sys/resource.h>

// For its lifetime, lets the process reserve only `headroom` bytes of
// address space beyond what it holds now: any larger reservation fails as
// on a machine without the memory. Only the soft limit is lowered, so it
// goes back up when the object goes.
//
// Inactive where the process's address space cannot be read, where the
// hard limit is below the ceiling, and under an address or thread
// sanitizer: the sanitizer reserves terabytes of shadow memory up front,
// and its allocator ends the process on a reservation refused rather than
// failing it, so no ceiling there means what it means elsewhere. A test
// that relies on the ceiling asks canBeSet() and skips before it opens a
// large picture: without a ceiling the picture would be opened for real.
class AddressSpaceCeiling
{
public:
    explicit AddressSpaceCeiling(qint64 headroom);
    ~AddressSpaceCeiling();

    AddressSpaceCeiling(const AddressSpaceCeiling&) = delete;
    AddressSpaceCeiling& operator=(const AddressSpaceCeiling&) = delete;

    bool active() const { return m_active; }

    // Whether a ceiling of a few hundred megabytes to spare can be set in
    // this process now, found by setting one and taking it away again.
    static bool canBeSet();

    // The address space the process holds now, from /proc/self/status;
    // -1 when it cannot be read.
    static qint64 held();

private:
    struct rlimit m_saved{};
    bool m_active = false;
};
