#include "picturefiles/DecoderSandbox.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sched.h>
#include <seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// The memory this machine can give now, from the kernel's own estimate.
qint64 DecoderSandbox::machineAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    qint64 value = 0;
    std::string unit;
    while (meminfo >> key >> value) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:")
            return value * 1024;
    }
    return LLONG_MAX;
}

// The address space this process may still take under a limit it was
// started with (a ceiling the user or a test set): memory it cannot have
// whatever the picture.
qint64 DecoderSandbox::inheritedRoom()
{
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return LLONG_MAX;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            qint64 kilobytes = 0;
            status >> kilobytes;
            return qint64(limit.rlim_cur) - kilobytes * 1024;
        }
        std::getline(status, key);
    }
    return qint64(limit.rlim_cur);
}

void DecoderSandbox::limit(qint64 memoryBytes, int cpuSeconds)
{
    // The data limit counts the memory the process can write to (heap,
    // anonymous mappings, thread stacks), not address space the libraries
    // and the allocator reserve but never touch.
    // An address sanitizer's allocator maps terabytes of shadow memory and
    // ends the process when a mapping is refused, so a sanitizer build
    // runs without it.
#if !defined(__SANITIZE_ADDRESS__)
    const rlim_t memory = rlim_t(std::max<qint64>(memoryBytes, 1));
    struct rlimit data{memory, memory};
    ::setrlimit(RLIMIT_DATA, &data);
#else
    Q_UNUSED(memoryBytes);
#endif
    // Over the soft limit the kernel sends SIGXCPU, a second later SIGKILL.
    struct rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const rlim_t cpu = rlim_t(cpuSeconds) + rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec);
    struct rlimit seconds{cpu, cpu + 1};
    ::setrlimit(RLIMIT_CPU, &seconds);
}

// Decoding needs memory, its own descriptors, threads, time and an end;
// anything else is refused with an error, and opening files, exec,
// sockets and tracing are never among what is allowed.
bool DecoderSandbox::restrict()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    const int allowed[] = {
        SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(vmsplice), SCMP_SYS(pread64), SCMP_SYS(pwrite64),
        SCMP_SYS(preadv), SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx),
        SCMP_SYS(fcntl), SCMP_SYS(ftruncate), SCMP_SYS(dup),
        SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise),
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(get_robust_list), SCMP_SYS(rseq),
        SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(sched_setaffinity),
        SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(getuid), SCMP_SYS(geteuid),
        SCMP_SYS(getgid), SCMP_SYS(getegid),
        SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
        SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep),
        SCMP_SYS(clock_nanosleep), SCMP_SYS(getrandom), SCMP_SYS(getrusage), SCMP_SYS(getrlimit),
        SCMP_SYS(sysinfo), SCMP_SYS(times), SCMP_SYS(uname), SCMP_SYS(membarrier),
        SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(restart_syscall),
        // Each thread the toolkit starts (its pool converts large pictures
        // in bands) makes itself a wake-up pipe or eventfd, and aborts
        // without one; neither reaches anything outside the process.
        SCMP_SYS(eventfd2), SCMP_SYS(pipe2), SCMP_SYS(poll), SCMP_SYS(ppoll),
    };
    bool ok = true;
    for (const int call : allowed)
        ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // Limits may be read, and lowered by the allocator's own checks, of
    // this process only.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, 0)) == 0;
    // abort() and raise() signal this process itself.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid()))) == 0;
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid()))) == 0;
    // Threads (GraphicsMagick's OpenMP workers), never a new process: clone
    // only with CLONE_THREAD; clone3 hides its flags from the filter, so it
    // is refused as unknown, and the C library falls back to clone.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                  SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    ok = ok && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return ok;
}
