#include "picturefiles/DecoderSandbox.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <memory>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace {

// The toolkit converts a picture in bands of this many pixels, each on a
// thread of its pool.
constexpr qint64 PixelsPerBand = qint64(1) << 16;
// A band's conversion goes a few calls deep with a row buffer of a few
// kilobytes: a stack of this size is ample, and is memory the process is
// charged for.
constexpr uint PoolStackBytes = 1u << 20;
// Address space the libraries reserve beyond the memory they write: the
// toolkit or the PICT library may map a few more modules once the limits
// are set, and the C library's allocator reserves 64 MB for a thread's
// arena (128 MB while it aligns it), which the pool's threads share.
constexpr qint64 ReservedBytes = qint64(256) << 20;

// The address space this process holds now; -1 when it cannot be read.
// (The kernel writes statm, pages and nothing else, in a fraction of the
// time it takes to write status.)
qint64 held()
{
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0)
        return -1;
    char text[128];
    const ssize_t got = ::read(statm, text, sizeof text - 1);
    ::close(statm);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    char* end = nullptr;
    const long long pages = std::strtoll(text, &end, 10);
    return end != text ? qint64(pages) * ::sysconf(_SC_PAGESIZE) : -1;
}

// Sets `resource` to `soft` and `hard` where each is below the limit the
// process has; never raises either.
void lower(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit now{};
    if (::getrlimit(resource, &now) != 0)
        return;
    struct rlimit lowered{std::min(now.rlim_cur, soft), std::min(now.rlim_max, hard)};
    lowered.rlim_cur = std::min(lowered.rlim_cur, lowered.rlim_max);
    ::setrlimit(resource, &lowered);
}

#if defined(__x86_64__)
// The C library asks fstat as newfstatat(fd, "", buffer, AT_EMPTY_PATH),
// which the filter cannot tell from a look-up of any path (it sees the
// path's address, not its text), so the call is trapped to here: done as
// fstat, which names a descriptor alone, and refused with any path.
void fstatInPlaceOfPath(int, siginfo_t* info, void* context)
{
    // The kernel's code for a signal sent by the filter.
    constexpr int BySeccomp = 1;
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    if (info->si_code != BySeccomp || info->si_syscall != SYS_newfstatat)
        return;
    const auto* path = reinterpret_cast<const char*>(registers[REG_RSI]);
    long result = -EPERM;
    if ((registers[REG_R10] & AT_EMPTY_PATH) && path && path[0] == '\0') {
        const int saved = errno;
        result = ::syscall(SYS_fstat, registers[REG_RDI], registers[REG_RDX]);
        if (result < 0)
            result = -errno;
        errno = saved;
    }
    registers[REG_RAX] = result;
}
#endif

// The threads the toolkit's pool has started for this process.
int poolThreads = 0;

// Parts run on the pool's threads as it starts them: each holds its thread
// until all have started, so that the pool starts a thread for every one.
// The gate outlives whichever of the asking and the parts ends last. A
// thread has made all it needs once it runs its part; past it, it goes
// back to the pool, and the filter holds for it wherever it is.
struct Gate
{
    QSemaphore started;
    QSemaphore go;
    int parts = 0;
};
std::shared_ptr<Gate> asked;

// The toolkit's pool, set up to keep its threads however long they wait,
// on small stacks. They run no event loop: each gets the toolkit's own
// event dispatcher, made in a fraction of the time of GLib's, and they
// allocate from one arena, as they allocate little. Done once, by the
// server before it forks where it can: the allocator's setting alone
// takes a millisecond in a process just forked, whose every page it
// writes is a fault.
QThreadPool* readyPool()
{
    static QThreadPool* const pool = [] {
        qputenv("QT_NO_GLIB", "1");
        ::mallopt(M_ARENA_MAX, 1);
        QThreadPool* made = QThreadPool::globalInstance();
        made->setExpiryTimeout(-1);
        made->setStackSize(PoolStackBytes);
        return made;
    }();
    return pool;
}

// Has the pool start threads up to `wanted`, without waiting for them.
void askThreads(int wanted)
{
    QThreadPool* pool = readyPool();
    pool->setMaxThreadCount(wanted);
    asked = std::make_shared<Gate>();
    asked->parts = wanted;
    for (int i = 0; i < wanted; ++i) {
        pool->start([gate = asked] {
            gate->started.release();
            gate->go.acquire();
        });
    }
}

// Waits until the threads asked for have started. A thread the system
// refused never runs its part: each is waited for a while, not for ever.
void awaitThreads()
{
    if (!asked)
        return;
    int started = 0;
    while (started < asked->parts && asked->started.tryAcquire(1, 10000))
        ++started;
    asked->go.release(asked->parts);
    asked.reset();
    poolThreads = std::max(poolThreads, started);
}

scmp_arg_cmp argument(unsigned int index, scmp_compare compare, scmp_datum_t value, scmp_datum_t mask = 0)
{
    // A masked comparison takes the mask first.
    if (compare == SCMP_CMP_MASKED_EQ)
        return scmp_arg_cmp{index, compare, mask, value};
    return scmp_arg_cmp{index, compare, value, 0};
}

} // namespace

// Threads are bounded by being made here, before the filter, which then
// refuses every new one: the limit on a user's processes binds no process
// of root's (the tests run as root), and counts all the user's processes,
// so it could neither bound the process nor be set to what it needs.
// The toolkit's pool converts a large picture on as many threads as it has
// bands, up to one a core, and starts a thread for a conversion when it
// has none, and the thread's work would then wait for ever; so it gets its
// threads now, kept however long they wait, and no more than those. The
// PICT library draws on one thread (PictReader::setUp), as its OpenMP
// runtime ends the process when a thread cannot be made.
bool DecoderSandbox::startThreads(QSize frame)
{
    const qint64 pixels = frame.isValid() ? qint64(frame.width()) * frame.height() : 0;
    const qint64 bands = std::min<qint64>(pixels / PixelsPerBand, frame.isValid() ? frame.height() : 0);
    const int wanted = int(std::clamp<qint64>(bands, 1, std::max(QThread::idealThreadCount(), 1)));
    awaitThreads();
    if (wanted > poolThreads) {
        askThreads(wanted);
        awaitThreads();
    }
    return poolThreads > 0;
}

void DecoderSandbox::limit(qint64 memoryBytes, int cpuSeconds)
{
    // The data limit counts the memory the process can write to (heap,
    // private mappings, thread stacks); shared mappings, which it does not
    // count, are refused by the filter. The address space bounds what the
    // data limit leaves out: mappings that cannot be written, among them
    // a huge read-only one whose page tables, touched page by page, would
    // take memory of their own; it leaves room for what the libraries
    // reserve and never write.
    // An address sanitizer's allocator maps terabytes of shadow memory and
    // ends the process when a mapping is refused, so a sanitizer build
    // runs without either.
#if !defined(__SANITIZE_ADDRESS__)
    const rlim_t memory = rlim_t(std::max<qint64>(memoryBytes, 1));
    lower(RLIMIT_DATA, memory, memory);
    const qint64 now = held();
    if (now >= 0) {
        const rlim_t space = rlim_t(now) + memory + rlim_t(ReservedBytes);
        lower(RLIMIT_AS, space, space);
    }
#else
    Q_UNUSED(memoryBytes);
#endif
    // Over the soft limit the kernel sends SIGXCPU, a second later SIGKILL.
    struct rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const rlim_t cpu = rlim_t(cpuSeconds) + rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec);
    lower(RLIMIT_CPU, cpu, cpu + 1);
    // Signals queued to the process count against all the user's
    // processes, whose own queued signals are refused once the count
    // passes their limit: decoding queues none.
    lower(RLIMIT_SIGPENDING, 0, 0);
}

namespace {

// Decoding needs memory, its own descriptors, the threads it already has,
// time and an end. Every call that could name another process, a file by
// its path, or a kind of memory the limits do not count is allowed only
// in the form decoding uses, and anything else is refused with an error.
scmp_filter_ctx rulesForAnyProcess()
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return nullptr;
    struct Rule
    {
        int call;
        std::vector<scmp_arg_cmp> when;
        uint32_t action = SCMP_ACT_ALLOW;
    };
    std::vector<Rule> rules = {
        // Memory, all of it private: the data limit does not count shared
        // mappings (nor anonymous shared memory), grow-down mappings are
        // counted as a stack rather than as data, huge pages come from a
        // pool of the machine's and locked pages from memory no other
        // process can get back. None is had here, and the process is
        // handed none. Private mappings, made or remade (a moved mapping
        // keeps its kind), are counted whatever they hold.
        {SCMP_SYS(brk), {}},
        {SCMP_SYS(mmap), {argument(3, SCMP_CMP_MASKED_EQ, MAP_PRIVATE, MAP_TYPE | MAP_GROWSDOWN | MAP_HUGETLB | MAP_LOCKED)}},
        {SCMP_SYS(munmap), {}},
        {SCMP_SYS(mremap), {argument(3, SCMP_CMP_MASKED_EQ, 0, ~scmp_datum_t(MREMAP_MAYMOVE))}},
        {SCMP_SYS(mprotect), {}},
        // Reading ahead, giving pages back and the allocators' hints on
        // huge pages and core dumps; never merging pages with other
        // processes' (a way to learn what their pages hold), nor, as root,
        // poisoning or taking a page of the machine's memory offline.
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_NORMAL)}},
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_RANDOM)}},
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_SEQUENTIAL)}},
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_WILLNEED)}},
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_DONTNEED)}},
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_FREE)}},
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_HUGEPAGE)}},
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_NOHUGEPAGE)}},
        {SCMP_SYS(madvise), {argument(2, SCMP_CMP_EQ, MADV_DONTDUMP)}},

        // Waiting on and waking this process's own threads, private or
        // not, with either clock. The priority-inheriting operations are
        // left out: they take the task whose id is in the futex word,
        // whatever process it is in, as the lock's owner, and lend it
        // their priority.
        {SCMP_SYS(futex), {argument(1, SCMP_CMP_MASKED_EQ, FUTEX_WAIT, ~scmp_datum_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME) & 0xffffffffu)}},
        {SCMP_SYS(futex), {argument(1, SCMP_CMP_MASKED_EQ, FUTEX_WAKE, ~scmp_datum_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME) & 0xffffffffu)}},
        {SCMP_SYS(futex), {argument(1, SCMP_CMP_MASKED_EQ, FUTEX_REQUEUE, ~scmp_datum_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME) & 0xffffffffu)}},
        {SCMP_SYS(futex), {argument(1, SCMP_CMP_MASKED_EQ, FUTEX_CMP_REQUEUE, ~scmp_datum_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME) & 0xffffffffu)}},
        {SCMP_SYS(futex), {argument(1, SCMP_CMP_MASKED_EQ, FUTEX_WAKE_OP, ~scmp_datum_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME) & 0xffffffffu)}},
        {SCMP_SYS(futex), {argument(1, SCMP_CMP_MASKED_EQ, FUTEX_WAIT_BITSET, ~scmp_datum_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME) & 0xffffffffu)}},
        {SCMP_SYS(futex), {argument(1, SCMP_CMP_MASKED_EQ, FUTEX_WAKE_BITSET, ~scmp_datum_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME) & 0xffffffffu)}},
        {SCMP_SYS(sched_yield), {}},
        // The CPUs this process may run on (the toolkit's count of its
        // cores), asked of itself; setting any is left out.
        {SCMP_SYS(sched_getaffinity), {argument(0, SCMP_CMP_EQ, 0)}},
        {SCMP_SYS(exit), {}},
        {SCMP_SYS(exit_group), {}},
        {SCMP_SYS(restart_syscall), {}},
        // The machine's clocks and this process's own CPU time; a clock
        // below nought is a CPU-time clock by a process's id, any
        // process's.
        {SCMP_SYS(clock_gettime), {argument(0, SCMP_CMP_LE, CLOCK_TAI)}},
        {SCMP_SYS(clock_getres), {argument(0, SCMP_CMP_LE, CLOCK_TAI)}},
        {SCMP_SYS(clock_nanosleep), {argument(0, SCMP_CMP_LE, CLOCK_TAI)}},
        {SCMP_SYS(gettimeofday), {}},
        {SCMP_SYS(nanosleep), {}},
        {SCMP_SYS(getrandom), {}},

        // Its own descriptors: the picture, the pipe the pixels go back
        // on, and those the process was started with.
        {SCMP_SYS(read), {}},
        {SCMP_SYS(readv), {}},
        {SCMP_SYS(pread64), {}},
        {SCMP_SYS(write), {}},
        {SCMP_SYS(writev), {}},
        {SCMP_SYS(lseek), {}},
        {SCMP_SYS(close), {}},
        {SCMP_SYS(dup), {}},
        // The pixels' pages handed to the pipe, as the hand-back does it.
        {SCMP_SYS(vmsplice), {argument(3, SCMP_CMP_EQ, 0)}},
        // fstat, and newfstatat and statx only as fstat: the toolkit asks
        // statx first, and on ENOSYS the C library's fstat, which the trap
        // above makes the descriptor's own fstat.
        {SCMP_SYS(fstat), {}},
#if defined(__x86_64__)
        {SCMP_SYS(newfstatat), {}, SCMP_ACT_TRAP},
#else
        {SCMP_SYS(newfstatat), {argument(3, SCMP_CMP_EQ, AT_EMPTY_PATH)}},
#endif
        {SCMP_SYS(statx), {}, SCMP_ACT_ERRNO(ENOSYS)},
        // A descriptor's flags read, and copied. Nothing that signals an
        // owner (F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE, F_NOTIFY, and
        // O_ASYNC through F_SETFL, which sends SIGIO, or any signal, to any
        // process), no file locks, no larger pipe buffers (as root, memory
        // no limit counts), and no F_SETFL at all: a file description
        // is shared with the program, whose reading its flags change.
        {SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, F_GETFD)}},
        {SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, F_SETFD)}},
        {SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, F_GETFL)}},
        {SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, F_DUPFD)}},
        {SCMP_SYS(fcntl), {argument(1, SCMP_CMP_EQ, F_DUPFD_CLOEXEC)}},

        // Its own signals (abort() and raise() signal the process itself:
        // restrict() allows that for the process it restricts).
        {SCMP_SYS(rt_sigaction), {}},
        {SCMP_SYS(rt_sigprocmask), {}},
        {SCMP_SYS(rt_sigreturn), {}},
        {SCMP_SYS(sigaltstack), {}},
        {SCMP_SYS(getpid), {}},
        {SCMP_SYS(gettid), {}},

        // What the PICT library reads of its own use and of the machine.
        // Limits are read, never set: as root, a hard limit can be raised.
        {SCMP_SYS(getrusage), {}},
        {SCMP_SYS(times), {}},
        {SCMP_SYS(sysinfo), {}},
        {SCMP_SYS(getrlimit), {}},
        {SCMP_SYS(prlimit64), {argument(0, SCMP_CMP_EQ, 0), argument(2, SCMP_CMP_EQ, 0)}},
    };
    // Left out, besides opening files, exec, sockets and tracing: clone and
    // clone3, so no thread or process; get_robust_list, sched_setaffinity
    // and membarrier, which name or reach other processes; and what only a
    // new thread needs (rseq, set_robust_list, its wake-up eventfd or pipe).
    bool ok = true;
    for (const Rule& rule : rules) {
        ok = ok && ::seccomp_rule_add_array(filter, rule.action, rule.call, unsigned(rule.when.size()),
                                            rule.when.empty() ? nullptr : rule.when.data()) == 0;
    }
    if (!ok) {
        ::seccomp_release(filter);
        return nullptr;
    }
    return filter;
}

// The filter as the kernel takes it, and whether it names the stand-in
// below in place of this process.
std::vector<sock_filter> program;
bool programForAnyProcess = false;

// What a program made for any process names in place of the process it
// restricts: above any process id the kernel gives (at most 2^22).
constexpr scmp_datum_t StandIn = 0x5eed5eed;

// The filter as the kernel takes it: the rules for any process, and those
// that name `self` as the process itself.
std::vector<sock_filter> programFor(scmp_datum_t self)
{
    scmp_filter_ctx filter = rulesForAnyProcess();
    if (!filter)
        return {};
    // abort() and raise() signal this process itself, and no other.
    const scmp_arg_cmp itself = argument(0, SCMP_CMP_EQ, self);
    bool ok = ::seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, &itself) == 0
              && ::seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, &itself) == 0;
    // Written to a pipe, not a file: the process may write no file. The
    // kernel loads no program over 4096 instructions, which fills half the
    // pipe; one that does not fit is refused rather than waited on.
    std::vector<sock_filter> made;
    int exported[2] = {-1, -1};
    if (ok && ::pipe2(exported, O_CLOEXEC | O_NONBLOCK) == 0 && ::seccomp_export_bpf(filter, exported[1]) == 0) {
        made.resize(BPF_MAXINSNS + 1);
        const ssize_t bytes = ::read(exported[0], made.data(), made.size() * sizeof(sock_filter));
        const bool whole = bytes > 0 && size_t(bytes) % sizeof(sock_filter) == 0 && size_t(bytes) < made.size() * sizeof(sock_filter);
        made.resize(whole ? size_t(bytes) / sizeof(sock_filter) : 0);
    }
    for (const int end : exported) {
        if (end >= 0)
            ::close(end);
    }
    ::seccomp_release(filter);
    return made;
}

// The program made for any process, made this process's own: the stand-in
// is compared in the lower half of the argument (the upper half with
// nought) by each rule that names it, and becomes this process's id there.
bool madeOwn(std::vector<sock_filter>* made)
{
    const std::uint32_t self = std::uint32_t(::getpid());
    int named = 0;
    for (sock_filter& step : *made) {
        if (BPF_CLASS(step.code) == BPF_JMP && BPF_SRC(step.code) == BPF_K && step.k == StandIn) {
            step.k = self;
            ++named;
        }
    }
    return named > 0;
}

} // namespace

void DecoderSandbox::prepareServer()
{
    program = programFor(StandIn);
    programForAnyProcess = !program.empty();
    readyPool();
}

bool DecoderSandbox::prepare()
{
    // The thread starts while the filter is made its own, and while the
    // process waits; startThreads() waits for it.
    askThreads(1);
    if (!programForAnyProcess || !madeOwn(&program))
        program = programFor(scmp_datum_t(::getpid()));
    programForAnyProcess = false;
    return !program.empty();
}

bool DecoderSandbox::restrict()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
#if defined(__x86_64__)
    struct sigaction trap{};
    trap.sa_sigaction = fstatInPlaceOfPath;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    if (::sigaction(SIGSYS, &trap, nullptr) != 0)
        return false;
#endif
    if (programForAnyProcess || program.empty()) {
        program = programFor(scmp_datum_t(::getpid()));
        programForAnyProcess = false;
    }
    // A filter is a thread's own: the threads started before it get it too,
    // or code the picture made them run would run without one.
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return !program.empty() && program.size() <= BPF_MAXINSNS
           && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}
