/*
 * Sets the whole process to ignore SIGXFSZ, so oversized writes return errors.
 */
#include "platform/FileSizeLimit.h"

#include <csignal>

namespace FileSizeLimit {

void failWritesInsteadOfEnding()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace FileSizeLimit
