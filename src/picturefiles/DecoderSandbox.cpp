#include "picturefiles/DecoderSandbox.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <linux/futex.h>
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
qint64 held()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            qint64 kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        std::getline(status, key);
    }
    return -1;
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

// The pool's threads run no event loop: each gets the toolkit's own event
// dispatcher, made in a fraction of the time of GLib's, and they allocate
// from one arena, as they allocate little.
void usePlainThreads()
{
    qputenv("QT_NO_GLIB", "1");
    ::mallopt(M_ARENA_MAX, 1);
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
    usePlainThreads();
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setStackSize(PoolStackBytes);
    pool->setMaxThreadCount(wanted);
    // Each part holds its thread until all have started, so that the pool
    // starts a thread for every one; the gate outlives whichever of this
    // function and the parts ends last. A thread has made all it needs
    // once it runs its part; past it, it goes back to the pool, and the
    // filter holds for it wherever it is.
    struct Gate
    {
        QSemaphore started;
        QSemaphore go;
    };
    const auto gate = std::make_shared<Gate>();
    for (int i = 0; i < wanted; ++i) {
        pool->start([gate] {
            gate->started.release();
            gate->go.acquire();
        });
    }
    // A thread the system refused never runs its part: each is waited
    // for a while, not for ever.
    int started = 0;
    while (started < wanted && gate->started.tryAcquire(1, 10000))
        ++started;
    gate->go.release(wanted);
    return started > 0;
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

// Decoding needs memory, its own descriptors, the threads it already has,
// time and an end. Every call that could name another process, a file by
// its path, or a kind of memory the limits do not count is allowed only
// in the form decoding uses, and anything else is refused with an error.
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
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    const scmp_datum_t self = scmp_datum_t(::getpid());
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
        {SCMP_SYS(sched_getaffinity), {argument(0, SCMP_CMP_EQ, self)}},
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

        // Its own signals: abort() and raise() signal this process.
        {SCMP_SYS(rt_sigaction), {}},
        {SCMP_SYS(rt_sigprocmask), {}},
        {SCMP_SYS(rt_sigreturn), {}},
        {SCMP_SYS(sigaltstack), {}},
        {SCMP_SYS(getpid), {}},
        {SCMP_SYS(gettid), {}},
        {SCMP_SYS(kill), {argument(0, SCMP_CMP_EQ, self)}},
        {SCMP_SYS(tgkill), {argument(0, SCMP_CMP_EQ, self)}},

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
    // A filter is a thread's own: the threads started before it get it too,
    // or code the picture made them run would run without one.
    bool ok = ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    for (const Rule& rule : rules) {
        ok = ok && ::seccomp_rule_add_array(filter, rule.action, rule.call, unsigned(rule.when.size()),
                                            rule.when.empty() ? nullptr : rule.when.data()) == 0;
    }
    ok = ok && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return ok;
}
