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

// Readies, in a process that forks decoding processes, before it forks,
// what each of them restricts itself with: the filter, which takes a few
// milliseconds to make (as long as a small picture takes to decode), and
// into which each then only writes its own id; and the toolkit's thread
// pool, made and set up without a thread.
void prepareServer();

// Readies a decoding process, while it waits for the picture it will
// decode, for what it does once it has it: its filter made its own, and
// the one thread of the pool every picture needs on its way. False when
// the filter could not be made; restrict() then tries again.
bool prepare();

// Gives up opening files, exec, sockets, new threads and every call
// decoding does not need, in every thread; false when the filter could not
// be set.
bool restrict();

} // namespace DecoderSandbox
