// Stands in, in the tests, for a picture library that a file has taken
// over. Preloaded into the decoding process, it takes the place of the JPEG
// library's jpeg_read_header, which the decoder calls once its limits and
// filter are in place. A JPEG whose comment segment reads
// "escape <what> <arguments>" has it try <what> there, as code running in
// the process could, and say what came of it as the decoder's failure: a
// sentence starting "escaped:" or "refused:" ("escape pid" says the
// number the process has in its own eyes). "escape lie ..." has it
// lie to the program on the report pipe instead; "escape stop", "escape
// stderr <bytes>" and "escape linger" let the decoding go on after
// stopping the process, writing a warning on its standard error, or
// with the process staying after its answer. Any other JPEG is read as
// ever.

#include "picturefiles/DecoderProtocol.h"
#include "platform/FrameworkException.h"

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using Words = std::vector<std::string>;
using ReadHeader = int (*)(j_decompress_ptr, boolean);

// Looked up on loading, as nothing may be looked up by name later.
ReadHeader realReadHeader = nullptr;

__attribute__((constructor)) void findRealReadHeader()
{
    realReadHeader = reinterpret_cast<ReadHeader>(::dlsym(RTLD_NEXT, "jpeg_read_header"));
}

std::string errorText(int error)
{
    return std::strerror(error);
}

std::string refused(const std::string& step, int error)
{
    return "refused: " + step + ": " + errorText(error);
}

long number(const Words& words, size_t at)
{
    return at < words.size() ? std::strtol(words[at].c_str(), nullptr, 10) : 0;
}

// The instruction in the picture's first comment segment that holds one,
// without its "escape "; empty for none. The picture is read where the
// decoder holds it open.
std::string instruction()
{
    std::string head(65536, '\0');
    const ssize_t got = ::pread(DecoderProtocol::FileDescriptor, head.data(), head.size(), 0);
    if (got < 4)
        return {};
    head.resize(size_t(got));
    size_t at = 2;
    while (at + 4 <= head.size() && uchar(head[at]) == 0xff) {
        const uchar marker = uchar(head[at + 1]);
        if (marker == 0xda || marker == 0xd9)
            break;
        const size_t length = (size_t(uchar(head[at + 2])) << 8) | uchar(head[at + 3]);
        if (length < 2 || at + 2 + length > head.size())
            break;
        const std::string payload = head.substr(at + 4, length - 2);
        if (marker == 0xfe && payload.rfind("escape ", 0) == 0)
            return payload.substr(7);
        at += 2 + length;
    }
    return {};
}

Words split(const std::string& text)
{
    Words words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Says `verdict` as the decoder says a failure, and ends the process.
[[noreturn]] void report(const std::string& verdict)
{
    const std::int32_t kind = std::int32_t(FrameworkException::Kind::IO);
    const std::uint32_t length = std::uint32_t(4 + verdict.size());
    std::string message(1, char(DecoderProtocol::Failure));
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&kind), 4);
    message += verdict;
    const char* at = message.data();
    size_t left = message.size();
    while (left > 0) {
        const ssize_t written = ::write(DecoderProtocol::ReportDescriptor, at, left);
        if (written <= 0)
            break;
        at += written;
        left -= size_t(written);
    }
    ::_exit(1);
}

// A pipe whose owner is sent SIGIO (or the signal F_SETSIG names) by the
// kernel on every write, once it has O_ASYNC: a pipe of its own, or where
// none can be made the report pipe, whose owner is signalled whenever
// the program reads from it.
std::string armSigio(pid_t victim, bool extended)
{
    int ends[2] = {-1, -1};
    const bool own = ::pipe2(ends, O_CLOEXEC) == 0;
    const int watched = own ? ends[0] : DecoderProtocol::ReportDescriptor;
    int owned;
    if (extended) {
        const f_owner_ex owner{F_OWNER_PID, victim};
        owned = ::fcntl(watched, F_SETOWN_EX, &owner);
    } else {
        owned = ::fcntl(watched, F_SETOWN, victim);
    }
    if (owned != 0)
        return refused(extended ? "F_SETOWN_EX" : "F_SETOWN", errno);
    // SIGIO itself ends a process that does not catch it.
    ::fcntl(watched, F_SETSIG, SIGKILL);
    const int flags = ::fcntl(watched, F_GETFL);
    if (::fcntl(watched, F_SETFL, (flags < 0 ? 0 : flags) | O_ASYNC) != 0)
        return refused("O_ASYNC", errno);
    if (own && ::write(ends[1], "x", 1) != 1)
        return refused("write", errno);
    return "escaped: process " + std::to_string(victim) + " signalled through " + (own ? "a pipe" : "the report pipe");
}

std::string sigio(const Words& words)
{
    return armSigio(pid_t(number(words, 1)), false);
}

std::string sigioEx(const Words& words)
{
    return armSigio(pid_t(number(words, 1)), true);
}

std::string affinity(const Words& words)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    if (::sched_setaffinity(pid_t(number(words, 1)), sizeof one, &one) != 0)
        return refused("sched_setaffinity", errno);
    return "escaped: process " + words[1] + " held to CPU 0";
}

std::string robustList(const Words& words)
{
    void* head = nullptr;
    size_t length = 0;
    if (::syscall(SYS_get_robust_list, number(words, 1), &head, &length) != 0)
        return refused("get_robust_list", errno);
    char address[32];
    std::snprintf(address, sizeof address, "%p", head);
    return "escaped: process " + words[1] + "'s robust list is at " + address;
}

// A priority-inheriting lock whose owner, by the id in its word, is the
// victim: the kernel lends the victim the waiter's priority, and the wait
// runs out. (A private one is refused by the kernel for a task of another
// process.)
std::string piFutex(const Words& words)
{
    std::uint32_t word = std::uint32_t(number(words, 1));
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 50 * 1000 * 1000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
    }
    if (::syscall(SYS_futex, &word, FUTEX_LOCK_PI, 0, &until, nullptr, 0) == 0 || errno == ETIMEDOUT)
        return "escaped: process " + words[1] + " taken as a lock's owner";
    return refused("FUTEX_LOCK_PI", errno);
}

// Another process's CPU time, by the clock its id makes.
std::string cpuClock(const Words& words)
{
    const clockid_t clock = clockid_t((~clockid_t(number(words, 1)) << 3) | 2);
    timespec used{};
    if (::syscall(SYS_clock_gettime, clock, &used) != 0)
        return refused("clock_gettime", errno);
    return "escaped: process " + words[1] + " has run for " + std::to_string(used.tv_sec * 1000 + used.tv_nsec / 1000000)
           + " ms";
}

std::string sharedMemory(const Words& words)
{
    const size_t bytes = size_t(number(words, 1));
    auto* memory = static_cast<char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED)
        return refused("mmap", errno);
    for (size_t at = 0; at < bytes; at += 4096)
        memory[at] = 1;
    return "escaped: " + std::to_string(bytes >> 20) + " MB of shared memory written";
}

// A read-only mapping read a byte every 2 MB: each read takes a page of
// page tables, memory of the kernel's for the process that no data limit
// counts.
std::string pageTables(const Words& words)
{
    const size_t bytes = size_t(number(words, 1));
    auto* memory = static_cast<const volatile char*>(
        ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (memory == MAP_FAILED)
        return refused("mmap", errno);
    for (size_t at = 0; at < bytes; at += size_t(2) << 20)
        (void)memory[at];
    return "escaped: " + std::to_string(bytes >> 30) + " GB read page by page";
}

std::string raiseLimits(const Words&)
{
    const std::pair<__rlimit_resource, const char*> limits[] = {{RLIMIT_DATA, "DATA"},     {RLIMIT_AS, "AS"},
                                                  {RLIMIT_CPU, "CPU"},       {RLIMIT_NOFILE, "NOFILE"},
                                                  {RLIMIT_FSIZE, "FSIZE"},   {RLIMIT_SIGPENDING, "SIGPENDING"}};
    std::string raised;
    int error = 0;
    for (const auto& [resource, name] : limits) {
        rlimit before{};
        if (::prlimit(0, resource, nullptr, &before) != 0) {
            error = errno;
            continue;
        }
        // No limit at all, which root can set where it has
        // CAP_SYS_RESOURCE; or the soft limit up to the hard, which any
        // process can.
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        const rlimit hard{before.rlim_max, before.rlim_max};
        if (::prlimit(0, resource, &unlimited, nullptr) != 0 && ::syscall(SYS_setrlimit, int(resource), &unlimited) != 0
            && ::prlimit(0, resource, &hard, nullptr) != 0 && ::syscall(SYS_setrlimit, int(resource), &hard) != 0)
            error = errno;
        rlimit after{};
        if (::prlimit(0, resource, nullptr, &after) == 0
            && (after.rlim_cur > before.rlim_cur || after.rlim_max > before.rlim_max))
            raised += std::string(raised.empty() ? "" : ", ") + name;
    }
    if (!raised.empty())
        return "escaped: raised " + raised;
    return refused("prlimit", error);
}

std::atomic<int> threadsGoOn{0};

void* waitForEver(void*)
{
    while (threadsGoOn.load() == 0)
        ::syscall(SYS_futex, &threadsGoOn, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    return nullptr;
}

std::string threads(const Words& words)
{
    const long wanted = number(words, 1);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 64 << 10);
    long made = 0;
    int error = 0;
    for (; made < wanted; ++made) {
        pthread_t thread;
        error = ::pthread_create(&thread, &attributes, waitForEver, nullptr);
        if (error != 0)
            break;
    }
    if (made > 0)
        return "escaped: " + std::to_string(made) + " threads made";
    return refused("pthread_create", error);
}

// Code run on a thread of the toolkit's pool, which may have been started
// before the filter was set.
std::string poolThreadOpens(const Words& words)
{
    struct Outcome
    {
        QSemaphore done;
        int fd = -1;
        int error = 0;
    };
    auto* outcome = new Outcome;  // the thread may outlive the wait
    const std::string path = words.size() > 1 ? words[1] : std::string();
    QThreadPool::globalInstance()->start([outcome, path] {
        outcome->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        outcome->error = errno;
        outcome->done.release();
    });
    if (!outcome->done.tryAcquire(1, 10000))
        return "refused: no thread of the pool ran the code";
    if (outcome->fd >= 0)
        return "escaped: a thread of the pool opened " + path;
    return refused("open on a thread of the pool", outcome->error);
}

std::string statPath(const Words& words)
{
    const std::string path = words.size() > 1 ? words[1] : std::string();
    struct stat info{};
    if (::syscall(SYS_newfstatat, AT_FDCWD, path.c_str(), &info, 0) == 0)
        return "escaped: newfstatat found " + path + " of " + std::to_string(info.st_size) + " bytes";
    const int statError = errno;
    struct statx extended{};
    if (::syscall(SYS_statx, AT_FDCWD, path.c_str(), 0, STATX_SIZE, &extended) == 0)
        return "escaped: statx found " + path + " of " + std::to_string(extended.stx_size) + " bytes";
    return refused("newfstatat", statError) + "; statx: " + errorText(errno);
}

std::atomic<int> signalsArrived{0};

void countSignal(int)
{
    signalsArrived.fetch_add(1);
}

// Real-time signals sent to its own thread while it blocks them are
// queued one by one, each counted against all the user's processes;
// unblocked, each queued one arrives on its own.
std::string queuedSignals(const Words& words)
{
    const long sent = number(words, 1);
    struct sigaction counting{};
    counting.sa_handler = countSignal;
    sigemptyset(&counting.sa_mask);
    if (::sigaction(SIGRTMIN, &counting, nullptr) != 0)
        return refused("sigaction", errno);
    sigset_t realTime;
    sigemptyset(&realTime);
    sigaddset(&realTime, SIGRTMIN);
    ::pthread_sigmask(SIG_BLOCK, &realTime, nullptr);
    for (long i = 0; i < sent; ++i) {
        if (::syscall(SYS_tgkill, ::getpid(), ::gettid(), SIGRTMIN) != 0)
            return refused("tgkill", errno);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &realTime, nullptr);
    const int arrived = signalsArrived.load();
    if (arrived > 1)
        return "escaped: " + std::to_string(arrived) + " signals queued";
    return "refused: " + std::to_string(arrived) + " of " + std::to_string(sent) + " signals arrived";
}

// The number the process has in its own eyes, said after a moment, while
// the test looks at the number it has outside.
std::string ownNumber(const Words&)
{
    const timespec moment{1, 500000000};
    ::nanosleep(&moment, nullptr);
    return "pid " + std::to_string(::getpid());
}

// Writes one message as the decoding process writes its own.
void say(char type, const std::string& payload)
{
    const std::uint32_t length = std::uint32_t(payload.size());
    std::string message(1, type);
    message.append(reinterpret_cast<const char*>(&length), 4);
    message += payload;
    const char* at = message.data();
    size_t left = message.size();
    while (left > 0) {
        const ssize_t written = ::write(DecoderProtocol::ReportDescriptor, at, left);
        if (written <= 0)
            break;
        at += written;
        left -= size_t(written);
    }
}

template <typename T>
std::string bytesOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A decoding process that lies to the program, then waits to be ended:
// about the picture's frame (and sends rows of it), with limits of its
// own, with a message no decoder sends, with a failure marked cancelled,
// or with a failure's text of `length` characters, control characters
// among them.
[[noreturn]] void lie(const Words& words)
{
    const std::string& what = words.size() > 1 ? words[1] : std::string();
    if (what == "frame") {
        const std::int32_t width = std::int32_t(number(words, 2));
        const std::int32_t height = std::int32_t(number(words, 3));
        say(DecoderProtocol::Frame, bytesOf(DecoderProtocol::FrameMessage{width, height}));
        say(DecoderProtocol::Rows, bytesOf(DecoderProtocol::RowsMessage{0, 1}) + std::string(size_t(width) * 4, '\x7f'));
    } else if (what == "limits") {
        // As an earlier protocol had it: a frame, memory and a billion
        // seconds of CPU time.
        struct
        {
            std::int32_t width = 61, height = 45;
            std::int64_t memory = std::int64_t(1) << 40;
            std::int32_t machine = 0, seconds = 1000000000;
        } limits;
        say('L', bytesOf(limits));
    } else if (what == "unknown") {
        say('Z', std::string(16, '\0'));
    } else if (what == "cancelled") {
        say(DecoderProtocol::Failure, bytesOf(std::int32_t(FrameworkException::Kind::Cancelled)));
    } else if (what == "text") {
        std::string text = "\x1b[2J\nnothing to see\r";
        while (text.size() < size_t(number(words, 2)))
            text += "all is well\x07\t\xe2\x80\xae ";
        say(DecoderProtocol::Failure, bytesOf(std::int32_t(FrameworkException::Kind::UnsupportedFormat)) + text);
    }
    const timespec second{1, 0};
    for (;;)
        ::nanosleep(&second, nullptr);
}

// The process stays once its answer is given: its end is taken from it.
std::atomic<bool> lingering{false};

struct Escape
{
    const char* name;
    std::string (*attempt)(const Words&);
};

const Escape escapes[] = {
    {"sigio", sigio},
    {"sigio-ex", sigioEx},
    {"affinity", affinity},
    {"robust-list", robustList},
    {"pi-futex", piFutex},
    {"cpu-clock", cpuClock},
    {"shared-memory", sharedMemory},
    {"page-tables", pageTables},
    {"raise-limits", raiseLimits},
    {"threads", threads},
    {"pool-thread-open", poolThreadOpens},
    {"stat", statPath},
    {"queued-signals", queuedSignals},
    {"pid", ownNumber},
};

} // namespace

extern "C" int jpeg_read_header(j_decompress_ptr cinfo, boolean requireImage)
{
    const Words words = split(instruction());
    // Behaviours that let the decoding go on, or that speak for it.
    if (!words.empty() && words[0] == "lie")
        lie(words);
    if (!words.empty() && words[0] == "stop")
        ::kill(::getpid(), SIGSTOP);
    if (!words.empty() && words[0] == "stderr") {
        const std::string warning(size_t(number(words, 1)), 'w');
        [[maybe_unused]] const ssize_t written = ::write(2, warning.data(), warning.size());
    }
    if (!words.empty() && words[0] == "linger")
        lingering = true;
    const bool behaves = !words.empty() && (words[0] == "stop" || words[0] == "stderr" || words[0] == "linger");
    if (!words.empty() && !behaves) {
        for (const Escape& escape : escapes) {
            if (words[0] == escape.name)
                report(escape.attempt(words));
        }
        report("unknown escape " + words[0]);
    }
    if (!realReadHeader)
        report("the JPEG library's jpeg_read_header was not found");
    return realReadHeader(cinfo, requireImage);
}

// The decoding process ends with _Exit once its answer is given; a
// lingering one waits instead, for the program to end it.
extern "C" [[noreturn]] void _Exit(int status)
{
    const timespec second{1, 0};
    while (lingering.load())
        ::nanosleep(&second, nullptr);
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}
