#pragma once

#include <functional>

// Runs one body on several threads at once: the calling thread and up to
// `threads` - 1 helpers from a pool kept for the program's life, each given
// an index of its own (the caller is 0, helpers count up from 1). The body
// shares out its own work (an atomic counter is the usual way), so it must
// not count on any helper taking part: helpers join only while the caller is
// still in the body, and a run that starts while another is going on runs
// on its caller alone. Returns when the caller's body and every helper that
// joined have finished; the first exception thrown by any of them is
// rethrown on the caller.
namespace StereoParallel {

// The number of threads the machine runs at once (at least 1).
int hardwareThreads();

// Returns the number of threads that took part.
int run(int threads, const std::function<void(int index)>& body);

} // namespace StereoParallel
