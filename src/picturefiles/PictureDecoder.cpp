#include "picturefiles/PictureDecoder.h"

#include "picturefiles/DecoderProtocol.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"
#include "platform/Sentence.h"

#include <QByteArray>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Set from bench/decoder_limits.cpp, which runs the decoder on the slowest
// legal pictures of each reader: at most about 35 bytes of memory a pixel
// (PICT), 150 ns of CPU a pixel (PICT) and 0.8 s for a picture of one
// tile of 4096 x 4096 in 16-bit RGBA LZMA, on an eight-core virtual
// machine. The allowances are several times those, for slower machines.
constexpr qint64 MemoryFloor = qint64(768) << 20;
constexpr qint64 MemoryPerPixel = 96;
// A tile is decoded whole into a buffer of its own, up to 64-bit samples.
constexpr qint64 MemoryPerDecodedPixel = 32;
constexpr int CpuFloorSeconds = 3;
constexpr qint64 CpuNanosecondsPerPixel = 400;
// The PICT library unpacks every row of a pixel map into 32 KB and more,
// however narrow the picture, and its reading lets the maps clear five
// canvases of such rows, at about 4 ns a byte.
constexpr qint64 CpuNanosecondsPerRow = 1000000;
// A process that stops using its CPU (stuck in a system call) is ended
// after this, or twice its CPU time if that is longer.
constexpr int StallSeconds = 20;

std::mutex settingsMutex;
PictureDecoder::TestSettings testSettings;

std::mutex runningMutex;
std::set<PictureDecoder::Cancel*> runningOpenings;

QString displayName(const QString& path)
{
    return QFileInfo(path).fileName();
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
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

// Above the descriptors the process is given, so that moving them into
// place never meets one of them.
int movedUp(int fd)
{
    if (fd < 0)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// What the decoding process said, as it said it.
struct Report
{
    bool hasLimits = false;
    DecoderProtocol::LimitsMessage limits;
    bool hasPixels = false;
    DecoderProtocol::PixelsMessage pixels;
    bool hasFailure = false;
    FrameworkException::Kind failureKind = FrameworkException::Kind::UnsupportedFormat;
    QString failure;
};

// Takes the whole messages at the start of `bytes` into `report`, up to
// and including a Pixels message, whose rows follow; `used` says how many
// bytes they were. False on a message no decoder sends (the process is
// not trusted to speak well).
bool take(const QByteArray& bytes, Report* report, qsizetype* used)
{
    qsizetype pos = 0;
    while (pos + 5 <= bytes.size() && !report->hasPixels) {
        const auto type = std::uint8_t(bytes[pos]);
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.constData() + pos + 1, 4);
        if (length > DecoderProtocol::MaxMessage)
            return false;
        if (pos + 5 + qsizetype(length) > bytes.size())
            break;
        const char* payload = bytes.constData() + pos + 5;
        pos += 5 + length;
        if (type == DecoderProtocol::Limits && length == sizeof(DecoderProtocol::LimitsMessage) && !report->hasLimits) {
            std::memcpy(&report->limits, payload, length);
            report->hasLimits = true;
        } else if (type == DecoderProtocol::Pixels && length == sizeof(DecoderProtocol::PixelsMessage)) {
            std::memcpy(&report->pixels, payload, length);
            report->hasPixels = true;
        } else if (type == DecoderProtocol::Failure && length >= 4 && !report->hasFailure) {
            std::int32_t kind = 0;
            std::memcpy(&kind, payload, 4);
            const bool known = kind >= int(FrameworkException::Kind::NilObject) && kind <= int(FrameworkException::Kind::Cancelled);
            report->failureKind = known ? FrameworkException::Kind(kind) : FrameworkException::Kind::UnsupportedFormat;
            report->failure = QString::fromUtf8(payload + 4, qsizetype(length) - 4);
            report->hasFailure = true;
        } else {
            return false;
        }
    }
    *used = pos;
    return true;
}

QString sizeText(const DecoderProtocol::LimitsMessage& limits)
{
    return QStringLiteral("%1 x %2").arg(limits.width).arg(limits.height);
}

bool sizeKnown(const Report& report)
{
    return report.hasLimits && report.limits.width > 0 && report.limits.height > 0;
}

FrameworkException tooLong(const QString& name, const Report& report)
{
    if (sizeKnown(report)) {
        return FrameworkException::outOfBounds(
            QStringLiteral("“%1” would take far too long to open: decoding its picture of %2 pixels went on far longer "
                           "than such a picture needs.")
                .arg(name, sizeText(report.limits)));
    }
    return FrameworkException::outOfBounds(
        QStringLiteral("“%1” would take far too long to open: decoding it went on far longer than a picture needs.").arg(name));
}

FrameworkException notEnoughMemory(const QString& name)
{
    return FrameworkException::outOfMemory(QStringLiteral("Not enough memory to open “%1”.").arg(name));
}

// Memory the process could not have: the machine's, or far more than the
// picture's own allowance, which no legal file of that picture needs.
FrameworkException memoryFailure(const QString& name, const Report& report)
{
    if (!report.hasLimits || report.limits.memoryIsMachine)
        return report.failure.isEmpty() ? notEnoughMemory(name) : FrameworkException::outOfMemory(report.failure);
    if (sizeKnown(report)) {
        return FrameworkException::outOfBounds(
            QStringLiteral("“%1” needs far more memory than its picture of %2 pixels; it may be damaged.")
                .arg(name, sizeText(report.limits)));
    }
    return FrameworkException::outOfBounds(
        QStringLiteral("“%1” needs far more memory than a picture; it may be damaged.").arg(name));
}

FrameworkException libraryStopped(const QString& name, const Report& report)
{
    // A library that cannot have its memory often aborts rather than
    // failing; where the machine's memory was what bounded the process,
    // that is the likely reason.
    if (report.hasLimits && report.limits.memoryIsMachine && sizeKnown(report)) {
        return FrameworkException::outOfMemory(
            QStringLiteral("Not enough memory to open “%1”: the picture library stopped on its picture of %2 pixels, "
                           "most likely for want of memory.")
                .arg(name, sizeText(report.limits)));
    }
    return FrameworkException::unsupportedFormat(
        QStringLiteral("“%1” could not be read: the picture library stopped on it. It may be damaged.").arg(name));
}

FrameworkException noDecoder(const QString& what)
{
    return FrameworkException::io(QStringLiteral("Pictures cannot be opened: %1").arg(Sentence::ended(what)));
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


// Reads exactly `size` bytes, waiting at most `milliseconds` in all.
bool readExactly(int fd, void* into, size_t size, int milliseconds)
{
    auto* out = static_cast<char*>(into);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = ::read(fd, out, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= size_t(got);
    }
    return true;
}

// The decoding server (mirovane-decoder --serve): started at the first
// opening, and again should it end; it ends when the program does.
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

    // Hands the server one request with its four descriptors.
    bool request(const QByteArray& words, const int fds[3], QString* why)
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
                sent = ::sendmsg(m_socket, &message, MSG_NOSIGNAL);
            } while (sent < 0 && errno == EINTR);
            if (sent == ssize_t(words.size()))
                return true;
            // The server has ended: once more with a new one.
            stop();
        }
        *why = QStringLiteral("the picture decoder “%1” stopped taking pictures").arg(m_path);
        return false;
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
        char* argv[] = {program.data(), serve.data(), nullptr};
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
        // nothing.
        std::vector<char*> environment;
        for (char** variable = environ; *variable; ++variable) {
            if (std::strncmp(*variable, "OMP_WAIT_POLICY=", 16) != 0)
                environment.push_back(*variable);
        }
        char passive[] = "OMP_WAIT_POLICY=PASSIVE";
        environment.push_back(passive);
        environment.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            *why = QStringLiteral("the picture decoder “%1” could not be started: %2")
                       .arg(m_path, QString::fromLocal8Bit(std::strerror(spawned)));
            return false;
        }
        m_pid = pid;
        m_socket = mine.release();
        return true;
    }

    void stop()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
    }

    std::mutex m_mutex;
    QString m_path;
    int m_socket = -1;
    pid_t m_pid = -1;
};

Server server;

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

void PictureDecoder::setTestSettings(const TestSettings& settings)
{
    const std::lock_guard<std::mutex> lock(settingsMutex);
    testSettings = settings;
}

namespace {

qint64 pixelsOf(QSize frame)
{
    return frame.isValid() ? qint64(frame.width()) * frame.height() : 0;
}

} // namespace

qint64 PictureDecoder::memoryAllowance(QSize frame, QSize decoded)
{
    return MemoryFloor + MemoryPerPixel * pixelsOf(frame) + MemoryPerDecodedPixel * pixelsOf(decoded);
}

int PictureDecoder::cpuSecondsAllowed(QSize frame, QSize decoded)
{
    const qint64 rows = frame.isValid() ? frame.height() : 0;
    const qint64 nanoseconds = CpuNanosecondsPerPixel * std::max(pixelsOf(frame), pixelsOf(decoded)) + CpuNanosecondsPerRow * rows;
    const qint64 seconds = CpuFloorSeconds + (nanoseconds + 999999999) / 1000000000;
    return int(std::min<qint64>(seconds, INT_MAX / 4));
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

PicturePtr PictureDecoder::open(const QString& path, QRgb matte, Cancel* cancel)
{
    const QString name = displayName(path);
    PictureFile::refuseMissingOrFolder(path);

    // Opened once, without waiting for a writer, and judged by what was
    // opened: a pipe or a device put in the file's place after it was
    // chosen is refused at once, never read.
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2")
                                         .arg(name, Sentence::ended(QString::fromLocal8Bit(std::strerror(errno)))));
    }
    struct stat opened{};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        throw FrameworkException::io(QStringLiteral("“%1” is not a file that can be opened as a picture.").arg(name));
    if (opened.st_size == 0)
        throw FrameworkException::unsupportedFormat(QStringLiteral("“%1” is empty.").arg(name));
    file.reset(movedUp(file.release()));

    const QString decoder = server.path();
    if (decoder.isEmpty())
        throw noDecoder(QStringLiteral("the picture decoder “mirovane-decoder” was not found beside the program, nor "
                                       "where MIROVANE_DECODER points"));

    int reportPipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC) != 0)
        throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2").arg(name, Sentence::ended(QString::fromLocal8Bit(std::strerror(errno)))));
    Descriptor reportRead(movedUp(reportPipe[0]));
    Descriptor reportWrite(movedUp(reportPipe[1]));
    if (file.get() < 0 || reportRead.get() < 0 || reportWrite.get() < 0)
        throw notEnoughMemory(name);
    // Room for many rows at a time: the pixels come this way.
    ::fcntl(reportRead.get(), F_SETPIPE_SZ, 1 << 20);

    TestSettings settings;
    {
        const std::lock_guard<std::mutex> lock(settingsMutex);
        settings = testSettings;
    }
    QList<QByteArray> arguments{QByteArrayLiteral("--name"), QFile::encodeName(path), QByteArrayLiteral("--matte"),
                                QByteArray::number(matte, 16)};
    if (settings.checksSkipped)
        arguments << QByteArrayLiteral("--unchecked");
    if (settings.cpuSeconds > 0)
        arguments << QByteArrayLiteral("--cpu") << QByteArray::number(settings.cpuSeconds);
    if (settings.memoryBytes > 0)
        arguments << QByteArrayLiteral("--memory") << QByteArray::number(settings.memoryBytes);
    if (settings.memoryIsMachine)
        arguments << QByteArrayLiteral("--memory-is-machine");
    if (!settings.tryOpen.isEmpty())
        arguments << QByteArrayLiteral("--try-open") << QFile::encodeName(settings.tryOpen);
    QByteArray request;
    for (const QByteArray& argument : arguments)
        request += argument + '\0';

    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) != 0)
        throw notEnoughMemory(name);
    Descriptor statusRead(statusPipe[0]);
    Descriptor statusWrite(statusPipe[1]);
    const int handed[3] = {file.get(), reportWrite.get(), statusWrite.get()};
    // Registered before the process starts, so that quitting meanwhile
    // ends it too.
    Cancel ownCancel;
    Cancel* const watched = cancel ? cancel : &ownCancel;
    const Registered registered(watched);
    QString why;
    if (!server.request(request, handed, &why))
        throw noDecoder(why);
    reportWrite.reset();
    statusWrite.reset();
    file.reset();
    std::int32_t pid = -1;
    if (!readExactly(statusRead.get(), &pid, sizeof pid, 10000) || pid <= 0)
        throw noDecoder(QStringLiteral("the picture decoder “%1” could not start a process to read “%2”").arg(decoder, name));

    // Everything the process says, until it closes its end; it is ended
    // at once on a cancel, and when it has run far past its time. The
    // pixels that follow their size are read straight into the picture.
    Report report;
    QByteArray said;
    PicturePtr picture;
    uchar* pixelsAt = nullptr;
    qint64 pixelsLeft = 0;
    bool ended = false;  // by this process
    bool cancelled = false;
    bool stalled = false;
    bool spoke = true;   // the process said what it was let say
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (watched->cancelled()) {
            ended = cancelled = true;
            break;
        }
        const int cpu = report.hasLimits ? std::max(report.limits.cpuSeconds, 1) : CpuFloorSeconds;
        const auto allowed = std::chrono::seconds(std::max(StallSeconds, 2 * cpu + 5));
        const auto spent = std::chrono::steady_clock::now() - started;
        if (spent >= allowed) {
            ended = true;
            stalled = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(allowed - spent).count();
        pollfd waits[2] = {{reportRead.get(), POLLIN, 0}, {watched->descriptor(), POLLIN, 0}};
        const int ready = ::poll(waits, watched->descriptor() >= 0 ? 2 : 1, int(std::min<qint64>(left, 1000)) + 1);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0 || !(waits[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        if (pixelsLeft > 0) {
            const ssize_t got = ::read(reportRead.get(), pixelsAt, size_t(std::min<qint64>(pixelsLeft, 1 << 20)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            pixelsAt += got;
            pixelsLeft -= got;
            // The picture is whole: the process's end adds nothing to it.
            if (pixelsLeft == 0)
                return picture;
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(reportRead.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        said.append(buffer, got);
        qsizetype used = 0;
        spoke = take(said, &report, &used);
        said.remove(0, used);
        if (!spoke) {
            ended = true;
            break;
        }
        if (report.hasPixels && !picture) {
            const DecoderProtocol::PixelsMessage& p = report.pixels;
            if (p.width < 1 || p.height < 1 || p.width > Picture::MaxSide || p.height > Picture::MaxSide) {
                spoke = false;
                ended = true;
                break;
            }
            // What the program cannot hold is said as the program would
            // say it reading the file itself.
            try {
                picture = Picture::createToOverwrite(p.width, p.height);
            } catch (...) {
                ::kill(pid, SIGKILL);
                throw;
            }
            // Rows of 32-bit pixels lie end to end in the picture's memory.
            pixelsAt = picture->image().bits();
            pixelsLeft = qint64(p.width) * p.height * 4;
            const qint64 early = std::min<qint64>(said.size(), pixelsLeft);
            std::memcpy(pixelsAt, said.constData(), size_t(early));
            pixelsAt += early;
            pixelsLeft -= early;
            said.remove(0, early);
        }
    }
    if (ended)
        ::kill(pid, SIGKILL);
    // The server tells how the process ended, once it has.
    int status = 0;
    if (!readExactly(statusRead.get(), &status, sizeof status, 30000)) {
        ::kill(pid, SIGKILL);
        status = SIGKILL;
    }
    if (cancelled)
        throw FrameworkException::cancelled(QStringLiteral("The opening of “%1” was cancelled.").arg(name));

    if (stalled) {
        throw FrameworkException::outOfBounds(
            QStringLiteral("“%1” could not be read: reading it stalled, and it was given up.").arg(name));
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU || (signal == SIGKILL && report.hasLimits))
            throw tooLong(name, report);
        throw libraryStopped(name, report);
    }
    if (report.hasFailure) {
        if (report.failureKind == FrameworkException::Kind::OutOfMemory)
            throw memoryFailure(name, report);
        throw FrameworkException(report.failureKind, report.failure);
    }
    if (spoke && WIFEXITED(status) && WEXITSTATUS(status) == 0 && picture && pixelsLeft == 0)
        return picture;
    throw libraryStopped(name, report);
}
