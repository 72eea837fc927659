// mirovane-decoder: decodes picture files for the program, in processes
// the program can lose. The program starts it once as a server
// (`--serve`), which loads the libraries and forks one decoding process
// for each picture (DecoderProtocol.h). A decoding process takes the
// limits the program set, gives up opening files, exec, sockets and every
// call that could reach another process, and only then reads its file.

#include "picturefiles/DecoderProtocol.h"
#include "picturefiles/DecoderSandbox.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace DecoderProtocol;

struct Arguments
{
    QString path;
    QRgb matte = 0xffffffffu;
    bool unchecked = false;
    int cpuSeconds = 0;
    qint64 memoryBytes = 0;
    QSize frame;
    QByteArray tryOpen;
};

bool parseArguments(const std::vector<char*>& words, Arguments* out)
{
    for (size_t i = 0; i < words.size(); ++i) {
        const QByteArray word = words[i];
        const bool hasValue = i + 1 < words.size();
        if (word == "--name" && hasValue)
            out->path = QFile::decodeName(words[++i]);
        else if (word == "--matte" && hasValue)
            out->matte = QRgb(QByteArray(words[++i]).toUInt(nullptr, 16));
        else if (word == "--unchecked")
            out->unchecked = true;
        else if (word == "--cpu" && hasValue)
            out->cpuSeconds = QByteArray(words[++i]).toInt();
        else if (word == "--memory" && hasValue)
            out->memoryBytes = QByteArray(words[++i]).toLongLong();
        else if (word == "--frame" && i + 2 < words.size()) {
            const int width = QByteArray(words[++i]).toInt();
            out->frame = QSize(width, QByteArray(words[++i]).toInt());
        } else if (word == "--try-open" && hasValue)
            out->tryOpen = words[++i];
        else
            return false;
    }
    return !out->path.isEmpty() && out->cpuSeconds > 0 && out->memoryBytes > 0;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

void send(Type type, const void* payload, std::uint32_t length)
{
    char head[5];
    head[0] = char(type);
    std::memcpy(head + 1, &length, 4);
    writeAll(ReportDescriptor, head, sizeof head);
    writeAll(ReportDescriptor, static_cast<const char*>(payload), length);
}

[[noreturn]] void fail(FrameworkException::Kind kind, const QString& message)
{
    QByteArray payload(4, '\0');
    const std::int32_t k = std::int32_t(kind);
    std::memcpy(payload.data(), &k, 4);
    payload += message.toUtf8().left(MaxMessage - 4);
    send(Failure, payload.constData(), std::uint32_t(payload.size()));
    std::_Exit(1);
}

// Hands the picture on as the reading makes it: the frame once the checks
// passed, then rows as they become final, each band given up here once it
// is in the pipe, so that the two processes together hold about one
// picture. What the reading did not hand on as it went follows at the
// end.
class HandOn : public PictureFile::Progress
{
public:
    void decoding(QSize frame) override
    {
        if (m_framed || frame.isEmpty())
            return;
        m_framed = true;
        m_frame = frame;
        m_told.assign(size_t(frame.height()), false);
        FrameMessage message{frame.width(), frame.height()};
        send(Frame, &message, sizeof message);
    }

    void rowsDone(const QImage& image, int first, int count) override
    {
        if (!m_framed || image.size() != m_frame || image.depth() != 32 || first < 0 || count < 1
            || first + count > m_frame.height())
            return;
        if (m_toldBits && m_toldBits != image.constBits())
            return;
        m_toldBits = image.constBits();
        sendRows(image, first, count);
    }

    // The whole picture, once read: the frame if the reading did not tell
    // it, the rows not yet sent, and the end.
    void finish(const QImage& image)
    {
        decoding(image.size());
        if (image.size() != m_frame) {
            // A reading that told one frame and gave another: the program
            // refuses rows that do not fit what it was told.
            FrameMessage message{image.width(), image.height()};
            send(Frame, &message, sizeof message);
        }
        int y = 0;
        while (y < image.height()) {
            if (m_told[size_t(y)]) {
                ++y;
                continue;
            }
            int end = y;
            while (end < image.height() && !m_told[size_t(end)] && end - y < bandRows(image))
                ++end;
            sendRows(image, y, end - y);
            y = end;
        }
        send(Done, nullptr, 0);
    }

private:
    // Bands of about a megabyte: few messages, and memory given up often.
    static int bandRows(const QImage& image) { return std::max(1, int((qint64(1) << 20) / std::max<qint64>(image.bytesPerLine(), 1))); }

    void sendRows(const QImage& image, int first, int count)
    {
        for (int y = first; y < first + count; ++y) {
            if (m_told[size_t(y)])
                return;  // each row once: the program refuses a second
        }
        RowsMessage message{first, count};
        send(Rows, &message, sizeof message);
        const qint64 rowBytes = qint64(image.width()) * 4;
        const uchar* start = image.constScanLine(first);
        const qint64 bytes = rowBytes * count;
        if (image.bytesPerLine() == rowBytes && bytes >= (qint64(64) << 10)) {
            // The pipe takes the pages themselves; the only copy is the
            // program's reading of them. Told rows are never written
            // again, so the pages stay as they were while in the pipe.
            const char* at = reinterpret_cast<const char*>(start);
            size_t left = size_t(bytes);
            while (left > 0) {
                iovec part{const_cast<char*>(at), left};
                const ssize_t given = ::vmsplice(ReportDescriptor, &part, 1, 0);
                if (given < 0 && errno == EINTR)
                    continue;
                if (given <= 0)
                    break;
                at += given;
                left -= size_t(given);
            }
            writeAll(ReportDescriptor, at, left);
        } else if (image.bytesPerLine() == rowBytes) {
            writeAll(ReportDescriptor, reinterpret_cast<const char*>(start), size_t(bytes));
        } else {
            for (int y = first; y < first + count; ++y)
                writeAll(ReportDescriptor, reinterpret_cast<const char*>(image.constScanLine(y)), size_t(rowBytes));
        }
        for (int y = first; y < first + count; ++y)
            m_told[size_t(y)] = true;
        giveUp(image, first, count);
    }

    // The memory of the rows sent so far around these ones goes back to the
    // system: the pipe holds what it has not yet passed on, and the reading
    // never looks at these rows again. In whole stretches of a huge page,
    // which a large picture lies on: giving up part of one would have the
    // kernel split it, which costs more than the decoding.
    void giveUp(const QImage& image, int first, int count)
    {
        if (image.bytesPerLine() != qint64(image.width()) * 4)
            return;
        int low = first;
        while (low > 0 && m_told[size_t(low - 1)])
            --low;
        int high = first + count;
        while (high < image.height() && m_told[size_t(high)])
            ++high;
        constexpr uintptr_t stretch = uintptr_t(2) << 20;
        const auto from = (reinterpret_cast<uintptr_t>(image.constScanLine(low)) + stretch - 1) & ~(stretch - 1);
        const auto to = (reinterpret_cast<uintptr_t>(image.constScanLine(high - 1)) + uintptr_t(image.bytesPerLine())) & ~(stretch - 1);
        if (to > from)
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }

    bool m_framed = false;
    QSize m_frame;
    std::vector<bool> m_told;
    const uchar* m_toldBits = nullptr;
};

// Decodes the picture the request names, on the descriptors it came with;
// never returns.
[[noreturn]] void decodeOne(const std::vector<char*>& words, const int handed[2])
{
    // Its descriptors are its own: the file and the report pipe above any
    // a library can open, and standard streams that lead nowhere. Above
    // both places first, so that moving one never overwrites the other.
    const int file = ::fcntl(handed[0], F_DUPFD, ReportDescriptor + 1);
    const int report = ::fcntl(handed[1], F_DUPFD, ReportDescriptor + 1);
    if (file < 0 || report < 0 || ::dup2(file, FileDescriptor) < 0 || ::dup2(report, ReportDescriptor) < 0)
        std::_Exit(1);
    ::close_range(3, FileDescriptor - 1, 0);
    ::close_range(ReportDescriptor + 1, ~0U, 0);
    struct rlimit descriptors{DescriptorLimit, DescriptorLimit};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);

    Arguments arguments;
    if (!parseArguments(words, &arguments))
        fail(FrameworkException::Kind::IO, QStringLiteral("The picture decoder was started wrongly."));
    const int flags = ::fcntl(FileDescriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(FileDescriptor, F_SETFL, flags & ~O_NONBLOCK);

    // Before any limit, while their stacks can surely be had.
    if (!DecoderSandbox::startThreads(arguments.frame))
        fail(FrameworkException::Kind::IO, QStringLiteral("The picture decoder could not restrict itself."));
    DecoderSandbox::limit(arguments.memoryBytes, arguments.cpuSeconds);
    // The PICT library catches these to clean up and exit; the program
    // tells a limit by the signal that ends the process.
    for (const int signal : {SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::signal(signal, SIG_DFL);
    if (!DecoderSandbox::restrict())
        fail(FrameworkException::Kind::IO, QStringLiteral("The picture decoder could not restrict itself."));

    if (!arguments.tryOpen.isEmpty()) {
        const int opened = ::open(arguments.tryOpen.constData(), O_RDONLY | O_CLOEXEC);
        const int error = errno;
        fail(FrameworkException::Kind::IO, opened >= 0 ? QStringLiteral("opened")
                                                       : QStringLiteral("refused: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }

    PictureFile::setChecksSkipped(arguments.unchecked);
    HandOn handOn;
    PictureFile::setProgress(&handOn);
    try {
        QFile file;
        if (!file.open(FileDescriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            fail(FrameworkException::Kind::IO, QStringLiteral("The picture decoder was given no file."));
        PicturePtr picture = PictureFile::read(file, arguments.path, arguments.matte);
        if (picture->hasAlpha() || picture->hasMask())
            picture = picture->copy32();
        handOn.finish(picture->image());
        // Ended with the picture still held: its pages may still be in the
        // pipe.
        std::_Exit(0);
    } catch (const FrameworkException& e) {
        fail(e.kind(), e.message());
    } catch (const std::bad_alloc&) {
        fail(FrameworkException::Kind::OutOfMemory, QString());
    }
    // The libraries' own clean-up at exit has nothing to give back.
    std::_Exit(0);
}

// A page first written after the fork is a fault, and on a virtual
// machine a fault costs far more than the work on the page: the memory an
// opening's first steps write (the stack, the allocator's pages, the
// toolkit's file objects) is written once while the process waits, and
// the allocator keeps what it was given.
void warmUp()
{
    volatile char stack[128 << 10];
    for (size_t i = 0; i < sizeof stack; i += 4096)
        stack[i] = 0;
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
        const size_t size = size_t(1024) << (i % 6);
        void* block = std::malloc(size);
        if (block)
            std::memset(block, 0, size);
        blocks.push_back(block);
    }
    for (void* block : blocks)
        std::free(block);
    QFile file;
    file.open(0, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    file.peek(16);
}

// A decoding process is forked before the request it will serve, and
// waits for it on a socket of its own: what starting one costs is paid
// while the previous picture is decoded, or while the user looks at the
// window, not by the opening.
[[noreturn]] void awaitRequest(int socket, int nothing, pid_t server)
{
    // Ended with the server that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (server > 0 && ::getppid() != server)
        std::_Exit(1);
    // Nothing of the server's comes along: its socket to the program,
    // other processes' status sockets, the namespace's lifeline.
    for (int stream = 0; stream < 3; ++stream)
        ::dup2(nothing, stream);
    ::close_range(3, socket - 1, 0);
    ::close_range(socket + 1, ~0U, 0);
    ::signal(SIGPIPE, SIG_IGN);
    struct rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // Nothing is written to any file.
    ::setrlimit(RLIMIT_FSIZE, &none);

    warmUp();
    DecoderSandbox::prepare();

    static char request[8192];
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    iovec part{request, sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    int fds[2] = {-1, -1};
    const cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS
        && header->cmsg_len == CMSG_LEN(2 * sizeof(int)))
        std::memcpy(fds, CMSG_DATA(header), sizeof fds);
    if (fds[0] < 0 || fds[1] < 0 || request[got - 1] != '\0')
        std::_Exit(1);
    ::close(socket);
    std::vector<char*> words;
    for (char* word = request; word < request + got; word += std::strlen(word) + 1)
        words.push_back(word);
    decodeOne(words, fds);
}

// Where the system lets this process have namespaces of its own, the
// decoding processes run in new user, PID, network and IPC namespaces:
// no process outside them exists for a decoding process, and it has no
// network and no shared memory of the user's. The server itself stays in
// the program's PID namespace; a small first process there is the new
// namespace's init, and when the server ends it ends, and takes every
// decoding process with it. Where namespaces are refused (containers,
// hardened kernels), the filter alone holds.
// Returns the init's process id, or 0 where there is no new PID namespace.
pid_t enterNamespaces()
{
    constexpr int wanted = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC;
    if (::unshare(wanted) != 0 && ::unshare(wanted & ~CLONE_NEWUSER) != 0)
        return 0;
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0)
        return 0;
    const pid_t init = ::fork();
    if (init == 0) {
        ::close(alive[1]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The server may have ended before the line above: then its end of
        // the pipe is closed too.
        pollfd gone{alive[0], POLLIN, 0};
        if (::poll(&gone, 1, 0) != 0)
            std::_Exit(0);
        ::close_range(0, ~0U, 0);
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, nullptr);
        for (;;) {
            // Whatever the server leaves behind when it ends is reaped
            // here, for the moment until this process is ended too.
            if (::waitpid(-1, nullptr, 0) < 0 && errno == ECHILD)
                ::pause();
        }
    }
    ::close(alive[0]);
    // Kept open: its closing tells the init the server has gone. Above the
    // descriptors a request brings.
    if (::fcntl(alive[1], F_DUPFD_CLOEXEC, 200) >= 0)
        ::close(alive[1]);
    return std::max(init, 0);
}

// The program's socket is descriptor 3. The server ends when the program
// closes it, and takes its decoding processes along.
[[noreturn]] void serve(int argc, char** argv)
{
    constexpr int Socket = 3;
    ::close_range(Socket + 1, ~0U, 0);
    ::signal(SIGPIPE, SIG_IGN);
    bool namespaces = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-namespaces") == 0)
            namespaces = false;
    }
    // When the machine runs out of memory, the kernel ends a decoding
    // process (each inherits this) before the program whose picture it is.
    if (FILE* adjust = std::fopen("/proc/self/oom_score_adj", "w")) {
        std::fputs("1000", adjust);
        std::fclose(adjust);
    }
    // A new user namespace needs a process of one thread: first of all.
    const pid_t init = namespaces ? enterNamespaces() : 0;
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    // The toolkit and its image plugins, loaded once for every decoding
    // process; the server starts no thread, so it forks whole.
    static int applicationArgc = 1;
    new QCoreApplication(applicationArgc, argv);
    QImageReader::supportedImageFormats();
    for (const char* format : {"gif", "jpeg", "png", "bmp", "tiff"}) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.canRead();
    }
    // The PICT library's tables too; it draws on one thread.
    PictReader::setUp();
    // The filter (and the filter library's question to the kernel of what
    // it offers) and the thread pool, made once here rather than in every
    // decoding process.
    DecoderSandbox::prepareServer();

    // A decoding process in a PID namespace of its own sees no parent; one
    // without checks that the server is still its parent.
    const pid_t server = init > 0 ? 0 : ::getpid();
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &children, nullptr);
    const int childEnded = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    // Each decoding process's status socket, and its pidfd for the end.
    struct Child
    {
        int status = -1;
        int pidfd = -1;
    };
    std::map<pid_t, Child> running;
    // The process that will take the next request.
    struct Spare
    {
        pid_t pid = -1;
        int socket = -1;
        int pidfd = -1;
    } spare;
    const auto dropSpare = [&] {
        if (spare.pidfd >= 0) {
            ::syscall(SYS_pidfd_send_signal, spare.pidfd, SIGKILL, nullptr, 0);
            ::close(spare.pidfd);
        }
        if (spare.socket >= 0)
            ::close(spare.socket);
        spare = Spare{};
    };
    const auto makeSpare = [&] {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::sigprocmask(SIG_UNBLOCK, &children, nullptr);
            awaitRequest(ends[1], nothing, server);
        }
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            return;
        }
        spare = Spare{pid, ends[0], int(::syscall(SYS_pidfd_open, pid, 0))};
    };
    const auto endAll = [&] {
        dropSpare();
        for (const auto& [pid, child] : running) {
            if (child.pidfd >= 0)
                ::syscall(SYS_pidfd_send_signal, child.pidfd, SIGKILL, nullptr, 0);
        }
        std::_Exit(0);
    };
    makeSpare();
    for (;;) {
        pollfd waits[2] = {{Socket, POLLIN, 0}, {childEnded, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0)
            continue;
        if (waits[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(childEnded, &info, sizeof info) == sizeof info) {
            }
            int status = 0;
            struct rusage used{};
            pid_t ended;
            while ((ended = ::wait4(-1, &status, WNOHANG, &used)) > 0) {
                // Without its init, the namespace takes no new process: a
                // new server will make another.
                if (ended == init)
                    endAll();
                if (ended == spare.pid) {
                    spare.pid = -1;
                    dropSpare();
                }
                const auto found = running.find(ended);
                if (found == running.end())
                    continue;
                Ended message;
                message.status = status;
                message.cpuMicroseconds = (qint64(used.ru_utime.tv_sec) + used.ru_stime.tv_sec) * 1000000
                                          + used.ru_utime.tv_usec + used.ru_stime.tv_usec;
                ::send(found->second.status, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL);
                ::close(found->second.status);
                if (found->second.pidfd >= 0)
                    ::close(found->second.pidfd);
                running.erase(found);
            }
        }
        if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char request[8192];
        alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
        iovec part{request, sizeof request};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(Socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            endAll();
        if (got < 0)
            continue;
        int fds[3] = {-1, -1, -1};
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS
            && header->cmsg_len == CMSG_LEN(3 * sizeof(int)))
            std::memcpy(fds, CMSG_DATA(header), sizeof fds);
        if (fds[0] < 0 || fds[1] < 0 || fds[2] < 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || request[got - 1] != '\0') {
            for (const int fd : fds) {
                if (fd >= 0)
                    ::close(fd);
            }
            continue;
        }
        // The waiting process takes the request; one that has gone is
        // replaced at once.
        pid_t pid = -1;
        int pidfd = -1;
        for (int attempt = 0; attempt < 2 && pid < 0; ++attempt) {
            if (spare.pid <= 0)
                makeSpare();
            if (spare.pid <= 0)
                break;
            alignas(cmsghdr) char passing[CMSG_SPACE(2 * sizeof(int))] = {};
            iovec words{request, size_t(got)};
            msghdr onward{};
            onward.msg_iov = &words;
            onward.msg_iovlen = 1;
            onward.msg_control = passing;
            onward.msg_controllen = sizeof passing;
            cmsghdr* descriptors = CMSG_FIRSTHDR(&onward);
            descriptors->cmsg_level = SOL_SOCKET;
            descriptors->cmsg_type = SCM_RIGHTS;
            descriptors->cmsg_len = CMSG_LEN(2 * sizeof(int));
            std::memcpy(CMSG_DATA(descriptors), fds, 2 * sizeof(int));
            if (::sendmsg(spare.socket, &onward, MSG_DONTWAIT | MSG_NOSIGNAL) == got) {
                pid = spare.pid;
                pidfd = spare.pidfd;
                ::close(spare.socket);
                spare = Spare{};
            } else {
                dropSpare();
            }
        }
        ::close(fds[0]);
        ::close(fds[1]);
        Started started;
        started.pid = pid;
        // The program signals the process through its pidfd, never by a
        // number that may by then name another process.
        alignas(cmsghdr) char handed[CMSG_SPACE(sizeof(int))] = {};
        iovec said{&started, sizeof started};
        msghdr answer{};
        answer.msg_iov = &said;
        answer.msg_iovlen = 1;
        if (pidfd >= 0) {
            answer.msg_control = handed;
            answer.msg_controllen = sizeof handed;
            cmsghdr* passed = CMSG_FIRSTHDR(&answer);
            passed->cmsg_level = SOL_SOCKET;
            passed->cmsg_type = SCM_RIGHTS;
            passed->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(passed), &pidfd, sizeof pidfd);
        }
        ::sendmsg(fds[2], &answer, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (pid > 0) {
            running[pid] = Child{fds[2], pidfd};
        } else {
            ::close(fds[2]);
        }
        // The next one, once this request has its answer.
        makeSpare();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) {
        struct stat socket{};
        if (::fstat(3, &socket) == 0 && S_ISSOCK(socket.st_mode))
            serve(argc, argv);
    }
    std::fprintf(stderr, "mirovane-decoder is started by Mirovane to read picture files.\n");
    return 2;
}
