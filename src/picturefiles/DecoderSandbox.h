#pragma once

#include <QtGlobal>

// What the decoding process gives up before it reads a byte of its
// picture: the limits it runs under and the system calls it may make. It
// is built against code that a file has made the process run, so nothing
// here is undone from inside.
namespace DecoderSandbox {

// The memory this machine can give now, from the kernel's own estimate, and
// the address space a limit the process was started under still leaves.
qint64 machineAvailable();
qint64 inheritedRoom();

// Memory the process may write, and CPU seconds from now: over them an
// allocation fails, and the kernel ends the process.
void limit(qint64 memoryBytes, int cpuSeconds);

// Gives up opening files, exec, sockets and every call decoding does not
// need; false when the filter could not be set.
bool restrict();

} // namespace DecoderSandbox
