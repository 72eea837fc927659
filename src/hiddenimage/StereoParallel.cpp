#include "hiddenimage/StereoParallel.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace StereoParallel {
namespace {

int hardwareThreadCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

// One run's share-out: helpers join it until it is full or closed.
struct Task
{
    const std::function<void(int)>* body = nullptr;
    int helpersWanted = 0;
    int started = 0;
    int finished = 0;
    bool closed = false;
    std::exception_ptr error;
};

// Helper threads made once and kept for the program's life: starting
// threads for every render would cost more than a small render takes. The
// caller waits only for helpers that actually took part, so a helper the
// system schedules late never holds a render up.
class Pool
{
public:
    static Pool& instance()
    {
        // Never destroyed: its threads wait on it until the process ends.
        static Pool* pool = new Pool;
        return *pool;
    }

    int run(int threads, const std::function<void(int)>& body)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Task task;
        task.body = &body;
        const bool free = m_task == nullptr;
        if (free) {
            // More threads than the machine runs at once would only take turns.
            ensureHelpers(std::min(threads, hardwareThreadCount()) - 1);
            task.helpersWanted = std::min(threads - 1, int(m_helpers.size()));
            m_task = &task;
            m_wake.notify_all();
        }
        lock.unlock();

        std::exception_ptr error;
        try {
            body(0);
        } catch (...) {
            error = std::current_exception();
        }

        lock.lock();
        if (free) {
            task.closed = true;
            m_task = nullptr;
            m_done.wait(lock, [&] { return task.finished == task.started; });
        }
        if (!error)
            error = task.error;
        const int took = task.started + 1;
        lock.unlock();
        if (error)
            std::rethrow_exception(error);
        return took;
    }

private:
    void ensureHelpers(int wanted)
    {
        while (int(m_helpers.size()) < wanted) {
            try {
                m_helpers.emplace_back([this] { helperLoop(); });
            } catch (const std::system_error&) {
                // Fewer threads only means slower: the body shares its work out.
                return;
            } catch (const std::bad_alloc&) {
                return;
            }
        }
    }

    void helperLoop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] {
                return m_task && !m_task->closed && m_task->started < m_task->helpersWanted;
            });
            Task& task = *m_task;
            const int index = ++task.started;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*task.body)(index);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !task.error)
                task.error = error;
            ++task.finished;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    Task* m_task = nullptr;
    std::vector<std::thread> m_helpers;
};

} // namespace

int hardwareThreads()
{
    return hardwareThreadCount();
}

int run(int threads, const std::function<void(int index)>& body)
{
    if (threads <= 1) {
        body(0);
        return 1;
    }
    return Pool::instance().run(threads, body);
}

} // namespace StereoParallel
