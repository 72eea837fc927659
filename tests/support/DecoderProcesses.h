#pragma once

#include <QList>
#include <sys/types.h>

// The decoding server this test process started, and its processes, seen
// from outside as a user would see them.
namespace DecoderProcesses {

// The processes whose parent is `parent` and that have not ended.
QList<pid_t> childrenOf(pid_t parent);

// The server, a child of this process; -1 where none runs.
pid_t server();

// The server's processes decoding a picture now: those holding one. The
// init of their PID namespace and the process waiting for the next
// request are not among them.
QList<pid_t> decoding();

} // namespace DecoderProcesses
