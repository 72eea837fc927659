#pragma once

#include <functional>

// Runs one body on several threads at once: the calling thread and up to
// `threads` - 1 helpers, each given its index (the caller is 0). The body
// shares out its own work (an atomic counter is the usual way). Returns when
// every thread has finished; the first exception thrown by any of them is
// rethrown on the caller. When the system refuses a helper thread the work
// goes on with those that could be started.
namespace StereoParallel {

// The number of threads the machine runs at once (at least 1).
int hardwareThreads();

// Returns the number of threads that took part.
int run(int threads, const std::function<void(int index)>& body);

} // namespace StereoParallel
