#pragma once

#include <QSize>
#include <QtGlobal>

// What the decoding process gives up before it reads a byte of its
// picture: the limits it runs under and the system calls it may make. It
// is built against code that a file has made the process run, so nothing
// here is undone from inside, and nothing the process may still do
// reaches another process.
namespace DecoderSandbox {

// Starts every thread decoding a picture of `frame` can use: the
// toolkit's pool, which converts large pictures in bands, at the size
// such a picture's conversions ask of it, and never fewer than one. They
// wait for work until the process ends, as the filter refuses new ones.
// Called before limit(), while their stacks can surely be had; false
// when not one could be started.
bool startThreads(QSize frame);

// Memory the process may write, and CPU seconds from now: over them an
// allocation fails, and the kernel ends the process. Only ever lowers a
// limit the process was started under.
void limit(qint64 memoryBytes, int cpuSeconds);

// Gives up opening files, exec, sockets, new threads and every call
// decoding does not need, in every thread; false when the filter could not
// be set.
bool restrict();

} // namespace DecoderSandbox
