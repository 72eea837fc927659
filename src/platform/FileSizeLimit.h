#pragma once

// A write past the process's file-size limit (ulimit -f) raises SIGXFSZ,
// which ends the program and every unsaved window with it. Ignored, the
// write fails with its own error instead and is reported like any other
// failed save. Called first thing at start-up.
namespace FileSizeLimit {

void failWritesInsteadOfEnding();

} // namespace FileSizeLimit
