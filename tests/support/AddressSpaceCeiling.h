#pragma once

#include <QtGlobal>
#include <sys/resource.h>

// For its lifetime, lets the process reserve only `headroom` bytes of
// address space beyond what it holds now: any larger reservation fails as
// on a machine without the memory. Only the soft limit is lowered, so it
// goes back up when the object goes. Inactive (and the test should skip)
// where the process's address space cannot be read or is already beyond
// any sensible limit, as under an address sanitizer.
class AddressSpaceCeiling
{
public:
    explicit AddressSpaceCeiling(qint64 headroom);
    ~AddressSpaceCeiling();

    AddressSpaceCeiling(const AddressSpaceCeiling&) = delete;
    AddressSpaceCeiling& operator=(const AddressSpaceCeiling&) = delete;

    bool active() const { return m_active; }

    // The address space the process holds now, from /proc/self/status;
    // -1 when it cannot be read.
    static qint64 held();

private:
    struct rlimit m_saved{};
    bool m_active = false;
};
