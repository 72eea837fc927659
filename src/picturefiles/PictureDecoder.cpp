#include "picturefiles/PictureDecoder.h"

#include "picturefiles/DecoderLimits.h"
#include "picturefiles/DecoderProtocol.h"
#include "picturefiles/DecoderReport.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/PictureHeader.h"
#include "platform/FrameworkException.h"
#include "platform/Sentence.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A server that has not started a decoding process this long after it was
// asked is not taking requests: it is ended, and another one asked.
constexpr int ServerAnswerMs = 2000;
// How long the server may take to say how a process it ran ended.
constexpr int EndToldMs = 2000;
// A decoding process whose CPU time has not moved for this long is stuck
// (waiting on nothing, or stopped), however busy the machine: a slow
// decoding on a loaded machine still moves.
constexpr int StallSeconds = 15;
// Where its CPU time cannot be read, the wall clock decides, with room
// for a busy machine.
constexpr int WallFloorSeconds = 20;

// A message from the decoding process is shown cut to about this many
// characters.
constexpr int ShownMessageLength = 600;

std::mutex settingsMutex;
PictureDecoder::TestSettings testSettings;

std::mutex runningMutex;
std::set<PictureDecoder::Cancel*> runningOpenings;

QString displayName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString systemReason(int error)
{
    return Sentence::ended(QString::fromLocal8Bit(std::strerror(error)));
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Above the descriptors a process is given, so that moving them into
// place never meets one of them.
int movedUp(int fd)
{
    if (fd < 0)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

bool signalled(int pidfd, int signal)
{
    return pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// Waits until `fd` is readable, `cancel` is, or `milliseconds` pass
// (-1: for ever); the readable one, or -1 when the time passed.
int waitFor(int fd, int cancel, int milliseconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        int left = -1;
        if (milliseconds >= 0) {
            left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left < 0)
                return -1;
        }
        pollfd waits[2] = {{fd, POLLIN, 0}, {cancel, POLLIN, 0}};
        const int ready = ::poll(waits, cancel >= 0 ? 2 : 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        if (ready == 0)
            return -1;
        if (cancel >= 0 && (waits[1].revents & POLLIN))
            return cancel;
        if (waits[0].revents & (POLLIN | POLLHUP | POLLERR))
            return fd;
    }
}

// The memory this machine can give now, from the kernel's own estimate,
// and no more than an address-space limit this program runs under, which
// the decoding processes inherit.
qint64 machineMemory()
{
    qint64 available = LLONG_MAX;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    qint64 value = 0;
    std::string unit;
    while (meminfo >> key >> value) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") {
            available = value * 1024;
            break;
        }
    }
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        available = std::min(available, qint64(limit.rlim_cur));
    return available;
}

// How many processes the kernel has ended for want of memory since the
// machine started.
qint64 memoryKills()
{
    std::ifstream vmstat("/proc/vmstat");
    std::string key;
    qint64 value = 0;
    while (vmstat >> key >> value) {
        if (key == "oom_kill")
            return value;
    }
    return -1;
}

// The CPU time a process has used, in clock ticks; -1 where it cannot be
// read.
qint64 cpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.read(1024);
    const qsizetype after = line.lastIndexOf(')');
    if (after < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(after + 2).split(' ');
    // The state is the first field after the name; user and system time
    // are the 12th and 13th after it.
    if (fields.size() < 13)
        return -1;
    bool userOk = false;
    bool systemOk = false;
    const qint64 user = fields[11].toLongLong(&userOk);
    const qint64 system = fields[12].toLongLong(&systemOk);
    return userOk && systemOk ? user + system : -1;
}

// A failure's text as the decoding process wrote it, made fit to show: no
// control or formatting characters, a bounded length, and the file named.
QString shownText(const QString& said, const QString& name)
{
    QString text;
    text.reserve(std::min<qsizetype>(said.size(), ShownMessageLength + 1));
    for (const QChar c : said) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_NotAssigned
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            text += QLatin1Char(' ');
            continue;
        }
        text += c;
    }
    text = text.simplified();
    if (text.size() > ShownMessageLength) {
        qsizetype cut = text.lastIndexOf(QLatin1Char(' '), ShownMessageLength);
        if (cut < ShownMessageLength / 2)
            cut = ShownMessageLength;
        text = text.left(cut) + QStringLiteral("…");
    }
    const QString quoted = QStringLiteral("“%1”").arg(name);
    if (!text.contains(quoted))
        text = QStringLiteral("%1: %2").arg(quoted, text);
    return text;
}

class Registered
{
public:
    explicit Registered(PictureDecoder::Cancel* cancel) : m_cancel(cancel)
    {
        const std::lock_guard<std::mutex> lock(runningMutex);
        runningOpenings.insert(cancel);
    }
    ~Registered()
    {
        const std::lock_guard<std::mutex> lock(runningMutex);
        runningOpenings.erase(m_cancel);
    }

private:
    PictureDecoder::Cancel* m_cancel;
};

// The decoding server (mirovane-decoder --serve): started once the
// program's first window shows, or at the first opening, and again
// whenever one has ended or stopped answering; it ends when the program
// does.
class Server
{
public:
    // The decoder's path: that of the server running, or where the next
    // one would be started from.
    QString path()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_socket < 0)
            m_path = PictureDecoder::decoderPath();
        return m_path;
    }

    void prepare()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        QString why;
        if (m_socket < 0)
            start(&why);
    }

    // Hands the server one request with its three descriptors, never
    // waiting on it: a server whose socket is full is not taking requests,
    // and is replaced. `generation` tells which server took it.
    bool request(const QByteArray& words, const int fds[3], quint64* generation, QString* why)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_socket < 0 && !start(why))
                return false;
            alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
            iovec part{const_cast<char*>(words.constData()), size_t(words.size())};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(3 * sizeof(int));
            std::memcpy(CMSG_DATA(header), fds, 3 * sizeof(int));
            ssize_t sent;
            do {
                sent = ::sendmsg(m_socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            } while (sent < 0 && errno == EINTR);
            if (sent == ssize_t(words.size())) {
                *generation = m_generation;
                return true;
            }
            // The server has ended, or takes no more: once more with a new
            // one.
            stop();
        }
        *why = QStringLiteral("the picture decoder “%1” stopped taking pictures").arg(m_path);
        return false;
    }

    // The server that took a request has not answered it: it is ended,
    // unless another has already taken its place.
    void replace(quint64 generation)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (generation == m_generation)
            stop();
    }

    void setNamespaces(bool namespaces)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (namespaces != m_namespaces)
            stop();
        m_namespaces = namespaces;
    }

private:
    bool start(QString* why)
    {
        m_path = PictureDecoder::decoderPath();
        if (m_path.isEmpty()) {
            *why = QStringLiteral("the picture decoder “mirovane-decoder” was not found beside the program, nor where "
                                  "MIROVANE_DECODER points");
            return false;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        Descriptor mine(movedUp(ends[0]));
        Descriptor theirs(movedUp(ends[1]));
        QByteArray program = QFile::encodeName(m_path);
        QByteArray serve = QByteArrayLiteral("--serve");
        QByteArray alone = QByteArrayLiteral("--no-namespaces");
        std::vector<char*> argv{program.data(), serve.data()};
        if (!m_namespaces)
            argv.push_back(alone.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The program's own signal mask and handlers are not the decoder's.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        // The PICT library's worker threads wait for work asleep: spinning,
        // they would spend the process's CPU time, which is limited, on
        // nothing. Every symbol is bound once, in the server, so that no
        // decoding process binds them again page by page. And the
        // allocator puts its large blocks on huge pages: a decoding
        // process's memory is all new to it, and the PICT library clears
        // 32 KB for every row of even a small picture, a fault for each
        // page of it otherwise.
        std::vector<char*> environment;
        QByteArray tunables = QByteArrayLiteral("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
        for (char** variable = environ; *variable; ++variable) {
            if (std::strncmp(*variable, "GLIBC_TUNABLES=", 15) == 0)
                tunables += ':' + QByteArray(*variable + 15);
            else if (std::strncmp(*variable, "OMP_WAIT_POLICY=", 16) != 0 && std::strncmp(*variable, "LD_BIND_NOW=", 12) != 0)
                environment.push_back(*variable);
        }
        char passive[] = "OMP_WAIT_POLICY=PASSIVE";
        char bound[] = "LD_BIND_NOW=1";
        environment.push_back(passive);
        environment.push_back(bound);
        environment.push_back(tunables.data());
        environment.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            *why = QStringLiteral("the picture decoder “%1” could not be started: %2")
                       .arg(m_path, QString::fromLocal8Bit(std::strerror(spawned)));
            return false;
        }
        // This program's own child, not yet waited for: its number cannot
        // name another process here.
        m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        m_pid = pid;
        m_socket = mine.release();
        ++m_generation;
        return true;
    }

    void stop()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        if (m_pid > 0) {
            if (!signalled(m_pidfd, SIGKILL))
                ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (m_pidfd >= 0)
            ::close(m_pidfd);
        m_pidfd = -1;
        m_pid = -1;
    }

    std::mutex m_mutex;
    QString m_path;
    int m_socket = -1;
    int m_pidfd = -1;
    pid_t m_pid = -1;
    quint64 m_generation = 0;
    bool m_namespaces = true;
};

Server server;

// One opening's decoding process as the program sees it: its pidfd, its
// number (for its CPU time), how it ended, and what it said.
struct Process
{
    Descriptor pidfd;
    pid_t pid = -1;
    quint64 generation = 0;
    Descriptor status;
    Descriptor report;
    bool ended = false;        // the server told how
    DecoderProtocol::Ended end;
    bool serverGone = false;   // the server closed the status socket first

    void kill() const { signalled(pidfd.get(), SIGKILL); }

    // Takes what the server says on the status socket, when it says it.
    void readStatus()
    {
        if (ended || serverGone)
            return;
        DecoderProtocol::Ended told;
        const ssize_t got = ::recv(status.get(), &told, sizeof told, MSG_DONTWAIT);
        if (got == ssize_t(sizeof told)) {
            end = told;
            ended = true;
        } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            serverGone = true;
        }
    }
};

} // namespace

PictureDecoder::Cancel::Cancel()
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        m_pipe[0] = m_pipe[1] = -1;
}

PictureDecoder::Cancel::~Cancel()
{
    if (m_pipe[0] >= 0)
        ::close(m_pipe[0]);
    if (m_pipe[1] >= 0)
        ::close(m_pipe[1]);
}

void PictureDecoder::Cancel::cancel()
{
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_pipe[1], &byte, 1);
    }
}

void PictureDecoder::cancelAll()
{
    const std::lock_guard<std::mutex> lock(runningMutex);
    for (Cancel* cancel : runningOpenings)
        cancel->cancel();
}

int PictureDecoder::running()
{
    const std::lock_guard<std::mutex> lock(runningMutex);
    return int(runningOpenings.size());
}

void PictureDecoder::prepare()
{
    server.prepare();
}

void PictureDecoder::setTestSettings(const TestSettings& settings)
{
    {
        const std::lock_guard<std::mutex> lock(settingsMutex);
        testSettings = settings;
    }
    server.setNamespaces(settings.namespaces);
}

QString PictureDecoder::decoderPath()
{
    const QByteArray named = qgetenv("MIROVANE_DECODER");
    if (!named.isEmpty())
        return QString::fromLocal8Bit(named);
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const QString beside = QFileInfo(QString::fromLocal8Bit(self, length)).absolutePath() + QStringLiteral("/mirovane-decoder");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef MIROVANE_DECODER_BUILT
    const QString built = QStringLiteral(MIROVANE_DECODER_BUILT);
    if (QFileInfo(built).isExecutable())
        return built;
#endif
    return QString();
}

PicturePtr PictureFile::open(const QString& path, QRgb matte)
{
    return PictureDecoder::open(path, matte);
}

namespace {

// Everything one opening needs to say what went wrong.
struct Opening
{
    QString name;
    QString path;
    QSize frame;  // as this program read it; invalid where it could not
    bool memoryIsMachine = false;
    int cpuSeconds = 0;

    QString sizeText() const { return QStringLiteral("%1 x %2").arg(frame.width()).arg(frame.height()); }
    bool sizeKnown() const { return frame.isValid() && !frame.isEmpty(); }

    FrameworkException cancelled() const
    {
        return FrameworkException::cancelled(QStringLiteral("The opening of “%1” was cancelled.").arg(name));
    }

    FrameworkException tooLong() const
    {
        if (sizeKnown()) {
            return FrameworkException::outOfBounds(
                QStringLiteral("“%1” would take far too long to open: decoding its picture of %2 pixels went on far longer "
                               "than such a picture needs.")
                    .arg(name, sizeText()));
        }
        return FrameworkException::outOfBounds(
            QStringLiteral("“%1” would take far too long to open: decoding it went on far longer than a picture needs.")
                .arg(name));
    }

    FrameworkException notEnoughMemory() const
    {
        return FrameworkException::outOfMemory(QStringLiteral("Not enough memory to open “%1”.").arg(name));
    }

    // Memory the process could not have: the machine's, or far more than
    // the picture's own allowance, which no legal file of that picture
    // needs.
    FrameworkException memoryFailure(const QString& said) const
    {
        if (memoryIsMachine)
            return said.isEmpty() ? notEnoughMemory() : FrameworkException::outOfMemory(shownText(said, name));
        if (sizeKnown()) {
            return FrameworkException::outOfBounds(
                QStringLiteral("“%1” needs far more memory than its picture of %2 pixels; it may be damaged.")
                    .arg(name, sizeText()));
        }
        return FrameworkException::outOfBounds(
            QStringLiteral("“%1” needs far more memory than a picture; it may be damaged.").arg(name));
    }

    // The kernel ended the process for want of the machine's memory.
    FrameworkException endedForMemory() const
    {
        return FrameworkException::outOfMemory(
            QStringLiteral("Not enough memory to open “%1”: the system ended its decoding for want of memory.").arg(name));
    }

    FrameworkException libraryStopped() const
    {
        // A library that cannot have its memory often aborts rather than
        // failing; where the machine's memory was what bounded the
        // process, that is the likely reason.
        if (memoryIsMachine && sizeKnown()) {
            return FrameworkException::outOfMemory(
                QStringLiteral("Not enough memory to open “%1”: the picture library stopped on its picture of %2 pixels, "
                               "most likely for want of memory.")
                    .arg(name, sizeText()));
        }
        return FrameworkException::unsupportedFormat(
            QStringLiteral("“%1” could not be read: the picture library stopped on it. It may be damaged.").arg(name));
    }

    FrameworkException endedFromOutside() const
    {
        return FrameworkException::io(
            QStringLiteral("“%1” could not be read: its decoding was ended by another program.").arg(name));
    }

    FrameworkException decoderEnded() const
    {
        return FrameworkException::io(
            QStringLiteral("“%1” could not be read: the picture decoder ended while reading it.").arg(name));
    }

    FrameworkException stalled() const
    {
        return FrameworkException::outOfBounds(
            QStringLiteral("“%1” could not be read: reading it stalled, and it was given up.").arg(name));
    }

    // A picture this program cannot tell the size of itself is none of
    // the kinds it opens, or damaged: what the decoding process made of it
    // is not taken.
    FrameworkException notReadable() const
    {
        PictureFile::Format named = PictureFile::Format::BMP;
        const QString kind = PictureFile::formatFromFileName(path, &named) ? PictureFile::formatName(named)
                                                                         : QStringLiteral("BMP, JPEG, GIF, PNG, TIFF or PICT");
        return FrameworkException::unsupportedFormat(
            QStringLiteral("“%1” is not a readable %2 picture; it may be damaged or cut short.").arg(name, kind));
    }
};

FrameworkException noDecoder(const QString& what)
{
    return FrameworkException::io(QStringLiteral("Pictures cannot be opened: %1").arg(Sentence::ended(what)));
}

// Asks the server for a decoding process until one has started, giving up
// a server that does not answer and asking a new one; the process's
// report pipe, status socket and pidfd.
Process startProcess(const Opening& opening, const QByteArray& request, int file, int cancel)
{
    const QString decoder = server.path();
    for (int attempt = 0; attempt < 3; ++attempt) {
        int reportPipe[2];
        if (::pipe2(reportPipe, O_CLOEXEC) != 0)
            throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2").arg(opening.name, systemReason(errno)));
        Process process;
        process.report.reset(movedUp(reportPipe[0]));
        Descriptor reportWrite(movedUp(reportPipe[1]));
        int statusEnds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, statusEnds) != 0)
            throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2").arg(opening.name, systemReason(errno)));
        process.status.reset(statusEnds[0]);
        Descriptor statusTheirs(statusEnds[1]);
        if (process.report.get() < 0 || reportWrite.get() < 0)
            throw opening.notEnoughMemory();
        // Room for many rows at a time: the pixels come this way.
        ::fcntl(process.report.get(), F_SETPIPE_SZ, 1 << 20);

        const int handed[3] = {file, reportWrite.get(), statusTheirs.get()};
        QString why;
        if (!server.request(request, handed, &process.generation, &why))
            throw noDecoder(why);
        reportWrite.reset();
        statusTheirs.reset();

        const int ready = waitFor(process.status.get(), cancel, ServerAnswerMs);
        if (ready == cancel && cancel >= 0)
            throw opening.cancelled();
        if (ready < 0) {
            // A server that does not answer (stopped, or stuck) is ended,
            // and the opening goes on with a new one.
            server.replace(process.generation);
            continue;
        }
        DecoderProtocol::Started started;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        iovec part{&started, sizeof started};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(process.status.get(), &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        const cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
        if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS
            && header->cmsg_len == CMSG_LEN(sizeof(int))) {
            int pidfd = -1;
            std::memcpy(&pidfd, CMSG_DATA(header), sizeof pidfd);
            process.pidfd.reset(pidfd);
        }
        if (got != ssize_t(sizeof started) || started.pid <= 0 || process.pidfd.get() < 0) {
            if (got <= 0)
                server.replace(process.generation);
            throw noDecoder(QStringLiteral("the picture decoder “%1” could not start a process to read “%2”")
                                .arg(decoder, opening.name));
        }
        process.pid = started.pid;
        return process;
    }
    throw noDecoder(QStringLiteral("the picture decoder “%1” did not answer").arg(decoder));
}

// How the process ended, where it said nothing that ended the reading.
FrameworkException endOf(const Opening& opening, const Process& process, qint64 memoryKillsBefore)
{
    if (!process.ended)
        return process.serverGone ? opening.decoderEnded() : opening.libraryStopped();
    const int status = process.end.status;
    if (!WIFSIGNALED(status))
        return opening.libraryStopped();
    const int signal = WTERMSIG(status);
    if (signal == SIGXCPU)
        return opening.tooLong();
    if (signal == SIGKILL) {
        // The kernel ends a process at its hard CPU limit a second past
        // the soft one, where it was told with SIGXCPU.
        if (process.end.cpuMicroseconds + 100000 >= qint64(opening.cpuSeconds) * 1000000)
            return opening.tooLong();
        const qint64 kills = memoryKills();
        if (memoryKillsBefore >= 0 && kills > memoryKillsBefore)
            return opening.endedForMemory();
        return opening.endedFromOutside();
    }
    return opening.libraryStopped();
}

} // namespace

PicturePtr PictureDecoder::open(const QString& path, QRgb matte, Cancel* cancel)
{
    const QString name = displayName(path);
    PictureFile::refuseMissingOrFolder(path);

    // Opened once, without waiting for a writer, and judged by what was
    // opened: a pipe or a device put in the file's place after it was
    // chosen is refused at once, never read.
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2").arg(name, systemReason(errno)));
    struct stat opened{};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        throw FrameworkException::io(QStringLiteral("“%1” is not a file that can be opened as a picture.").arg(name));
    if (opened.st_size == 0)
        throw FrameworkException::unsupportedFormat(QStringLiteral("“%1” is empty.").arg(name));
    file.reset(movedUp(file.release()));

    TestSettings settings;
    {
        const std::lock_guard<std::mutex> lock(settingsMutex);
        settings = testSettings;
    }

    // The frame, and the limits, are this program's own reading of the
    // file: nothing the decoding process says of them is believed.
    const PictureHeader::Header header = PictureHeader::read(file.get(), path);
    Opening opening;
    opening.name = name;
    opening.path = path;
    if (header.frame.isValid() && !header.frame.isEmpty())
        opening.frame = header.frame;
    const DecoderLimits::Allowance limits = DecoderLimits::allowance(header);
    const qint64 allowance = settings.memoryBytes > 0 ? settings.memoryBytes : limits.memoryBytes;
    const qint64 machine = machineMemory();
    const qint64 memory = std::max<qint64>(std::min(allowance, machine), 1);
    opening.memoryIsMachine = settings.memoryIsMachine || machine < allowance;
    opening.cpuSeconds = settings.cpuSeconds > 0 ? settings.cpuSeconds : limits.cpuSeconds;

    if (server.path().isEmpty())
        throw noDecoder(QStringLiteral("the picture decoder “mirovane-decoder” was not found beside the program, nor "
                                       "where MIROVANE_DECODER points"));

    QList<QByteArray> arguments{QByteArrayLiteral("--name"), QFile::encodeName(path),
                                QByteArrayLiteral("--matte"), QByteArray::number(matte, 16),
                                QByteArrayLiteral("--cpu"), QByteArray::number(opening.cpuSeconds),
                                QByteArrayLiteral("--memory"), QByteArray::number(memory)};
    if (opening.sizeKnown()) {
        arguments << QByteArrayLiteral("--frame") << QByteArray::number(opening.frame.width())
                  << QByteArray::number(opening.frame.height());
    }
    if (settings.checksSkipped)
        arguments << QByteArrayLiteral("--unchecked");
    if (!settings.tryOpen.isEmpty())
        arguments << QByteArrayLiteral("--try-open") << QFile::encodeName(settings.tryOpen);
    QByteArray request;
    for (const QByteArray& argument : arguments)
        request += argument + '\0';

    // Registered before the process starts, so that quitting meanwhile
    // ends it too.
    Cancel ownCancel;
    Cancel* const watched = cancel ? cancel : &ownCancel;
    const Registered registered(watched);
    const qint64 memoryKillsBefore = memoryKills();
    Process process = startProcess(opening, request, file.get(), watched->descriptor());
    file.reset();
    // Whatever ends the opening from here ends the process at once: no
    // process outlives its answer.
    struct EndedAtLast
    {
        const Process& process;
        ~EndedAtLast() { process.kill(); }
    } endedAtLast{process};

    // Everything the process says, until it closes its end. Its CPU time
    // is looked at every second: one that does not move for long is a
    // process stuck, whatever the machine's load.
    DecoderReport reading(opening.frame);
    const auto started = Clock::now();
    auto lastProgress = started;
    qint64 lastTicks = -1;
    bool ticksReadable = true;
    auto nextLook = started + std::chrono::seconds(1);
    bool reportOpen = true;
    while (reportOpen) {
        if (watched->cancelled())
            throw opening.cancelled();
        const auto now = Clock::now();
        if (now >= nextLook) {
            nextLook = now + std::chrono::seconds(1);
            const qint64 ticks = ticksReadable ? cpuTicks(process.pid) : -1;
            if (ticks < 0) {
                ticksReadable = false;
            } else if (ticks != lastTicks) {
                lastTicks = ticks;
                lastProgress = now;
            }
            const auto quiet = now - (ticksReadable ? lastProgress : started);
            const auto allowed = ticksReadable ? std::chrono::seconds(settings.stallSeconds > 0 ? settings.stallSeconds : StallSeconds)
                                               : std::chrono::seconds(std::max(WallFloorSeconds, 2 * opening.cpuSeconds + 5));
            if (quiet >= allowed)
                throw opening.stalled();
        }
        pollfd waits[3] = {{process.report.get(), POLLIN, 0}, {watched->descriptor(), POLLIN, 0}, {process.status.get(), POLLIN, 0}};
        const int timeout = int(std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(nextLook - Clock::now()).count()));
        const int ready = ::poll(waits, 3, timeout);
        if (ready < 0 && errno != EINTR)
            throw opening.libraryStopped();
        if (ready <= 0)
            continue;
        if (waits[2].revents & (POLLIN | POLLHUP | POLLERR))
            process.readStatus();
        if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        try {
            reportOpen = reading.readFrom(process.report.get());
        } catch (const std::bad_alloc&) {
            throw opening.notEnoughMemory();
        }
        switch (reading.state()) {
        case DecoderReport::State::Going:
            continue;
        case DecoderReport::State::Done:
            return reading.picture();
        case DecoderReport::State::Failed:
            if (reading.failureKind() == FrameworkException::Kind::OutOfMemory)
                throw opening.memoryFailure(reading.failure());
            if (reading.failure().trimmed().isEmpty())
                throw opening.libraryStopped();
            throw FrameworkException(reading.failureKind(), shownText(reading.failure(), name));
        case DecoderReport::State::Broken:
            throw opening.libraryStopped();
        case DecoderReport::State::NotOurs:
            throw opening.notReadable();
        }
    }

    // The process closed its end without an answer: the server says how
    // it ended.
    const auto until = Clock::now() + std::chrono::milliseconds(EndToldMs);
    while (!process.ended && !process.serverGone) {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0) {
            // A server that does not say is not trusted with the next
            // opening either.
            server.replace(process.generation);
            break;
        }
        const int ready = waitFor(process.status.get(), watched->descriptor(), left);
        if (ready == watched->descriptor() && ready >= 0)
            throw opening.cancelled();
        if (ready == process.status.get())
            process.readStatus();
    }
    throw endOf(opening, process, memoryKillsBefore);
}
