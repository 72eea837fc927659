#include "hiddenimage/StereoParallel.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace StereoParallel {

int hardwareThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

int run(int threads, const std::function<void(int index)>& body)
{
    if (threads < 1)
        threads = 1;
    std::mutex errorMutex;
    std::exception_ptr firstError;
    auto guarded = [&](int index) {
        try {
            body(index);
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorMutex);
            if (!firstError)
                firstError = std::current_exception();
        }
    };

    std::vector<std::thread> helpers;
    try {
        helpers.reserve(size_t(threads - 1));
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back(guarded, i);
    } catch (const std::system_error&) {
        // Fewer threads only means slower: the body shares its work out.
    } catch (const std::bad_alloc&) {
    }
    guarded(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (firstError)
        std::rethrow_exception(firstError);
    return int(helpers.size()) + 1;
}

} // namespace StereoParallel
