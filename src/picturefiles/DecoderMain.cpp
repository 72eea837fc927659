// mirovane-decoder: decodes one picture file for the program, in a process
// the program can lose. It is handed the open file, a pipe to report on
// and shared memory for the pixels (DecoderProtocol.h); it reads the
// picture's header, sets its own limits from the size found there, sets
// up the libraries while it may still open files, then gives up opening
// files, exec, sockets and more, and decodes.

#include "picturefiles/DecoderProtocol.h"
#include "picturefiles/DecoderSandbox.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PictureDecoder.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/PictureHeader.h"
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
#include <fstream>
#include <map>
#include <poll.h>
#include <vector>
#include <seccomp.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace DecoderProtocol;

struct Arguments
{
    QString path;
    QRgb matte = 0xffffffffu;
    bool unchecked = false;
    int cpuSeconds = 0;
    qint64 memoryBytes = 0;
    bool memoryIsMachine = false;
    QByteArray tryOpen;
};

bool parseArguments(int argc, char** argv, Arguments* out)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--name" && hasValue)
            out->path = QFile::decodeName(argv[++i]);
        else if (word == "--matte" && hasValue)
            out->matte = QRgb(QByteArray(argv[++i]).toUInt(nullptr, 16));
        else if (word == "--unchecked")
            out->unchecked = true;
        else if (word == "--cpu" && hasValue)
            out->cpuSeconds = QByteArray(argv[++i]).toInt();
        else if (word == "--memory" && hasValue)
            out->memoryBytes = QByteArray(argv[++i]).toLongLong();
        else if (word == "--memory-is-machine")
            out->memoryIsMachine = true;
        else if (word == "--try-open" && hasValue)
            out->tryOpen = argv[++i];
        else
            return false;
    }
    return !out->path.isEmpty();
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

// The libraries load what they need (the toolkit's image plugins, the PICT
// decoder's tables) the first time they meet a file; once files cannot be
// opened that would fail, so each is met once first.
void setUpLibraries(const Arguments& arguments)
{
    QImageReader::supportedImageFormats();
    QByteArray head(64, '\0');
    const ssize_t got = ::pread(FileDescriptor, head.data(), size_t(head.size()), 0);
    head.resize(std::max<ssize_t>(got, 0));
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    QImageReader probe(&buffer);
    probe.setDecideFormatFromContent(true);
    probe.format();
    for (const char* format : {"gif", "jpeg", "png", "bmp", "tiff"}) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.canRead();
    }

    PictureFile::Format named = PictureFile::Format::BMP;
    if (!PictureFile::formatFromFileName(arguments.path, &named) || named != PictureFile::Format::PICT)
        return;
    const int scratch = ::memfd_create("mirovane-pict", MFD_CLOEXEC);
    if (scratch < 0)
        return;
    QImage tiny(2, 2, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QString error;
    if (PictReader::write(tiny, QStringLiteral("/proc/self/fd/%1").arg(scratch), &error)) {
        struct stat info{};
        if (::fstat(scratch, &info) == 0 && info.st_size > 0 && info.st_size < (1 << 20)) {
            QByteArray data(qsizetype(info.st_size), '\0');
            if (::pread(scratch, data.data(), size_t(data.size()), 0) == info.st_size)
                PictReader::read(data, &error);
        }
    }
    ::close(scratch);
}

// The pixels follow their size down the pipe: a copy the program reads
// straight into the picture it keeps, cheaper here than shared memory,
// whose every page is new to both processes.
void handBack(const Picture& picture)
{
    const QImage& image = picture.image();
    PixelsMessage message;
    message.width = image.width();
    message.height = image.height();
    send(Pixels, &message, sizeof message);
    const qint64 rowBytes = qint64(image.width()) * 4;
    if (image.bytesPerLine() == rowBytes && rowBytes * image.height() >= (qint64(1) << 20)) {
        // The pipe takes the pages themselves, so the only copy is the
        // program's reading of them. A large picture's memory is a mapping
        // of its own, and the process ends without touching or freeing
        // it; a small one shares its pages with the heap, which goes on
        // changing, so its bytes are copied.
        const char* at = reinterpret_cast<const char*>(image.constBits());
        size_t left = size_t(rowBytes * image.height());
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
        return;
    }
    for (int y = 0; y < image.height(); ++y)
        writeAll(ReportDescriptor, reinterpret_cast<const char*>(image.constScanLine(y)), size_t(rowBytes));
}

// Decodes the picture on descriptors 3 and 4 as `arguments` say; never
// returns.
[[noreturn]] void decodeOne(int argc, char** argv)
{
    // Ended with whoever started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Nothing the program held open by mistake comes along.
    ::close_range(ReportDescriptor + 1, ~0U, 0);
    struct rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    struct rlimit descriptors{32, 32};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);

    Arguments arguments;
    if (!parseArguments(argc, argv, &arguments))
        fail(FrameworkException::Kind::IO, QStringLiteral("The picture decoder was started wrongly."));
    const int flags = ::fcntl(FileDescriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(FileDescriptor, F_SETFL, flags & ~O_NONBLOCK);

    const PictureHeader::Header header = PictureHeader::read(FileDescriptor, arguments.path);
    // Before any limit, while their stacks can surely be had.
    const bool threaded = DecoderSandbox::startThreads(header.frame);
    LimitsMessage limits;
    if (header.frame.isValid() && !header.frame.isEmpty()) {
        limits.width = header.frame.width();
        limits.height = header.frame.height();
    }
    const qint64 allowance = arguments.memoryBytes > 0 ? arguments.memoryBytes
                                                       : PictureDecoder::memoryAllowance(header.frame, header.decoded);
    const qint64 machine = std::min(DecoderSandbox::machineAvailable(), DecoderSandbox::inheritedRoom());
    limits.memoryBytes = std::max<qint64>(std::min(allowance, machine), 1);
    limits.memoryIsMachine = arguments.memoryIsMachine || machine < allowance;
    limits.cpuSeconds = arguments.cpuSeconds > 0 ? arguments.cpuSeconds
                                                 : PictureDecoder::cpuSecondsAllowed(header.frame, header.decoded);
    DecoderSandbox::limit(limits.memoryBytes, limits.cpuSeconds);
    send(Limits, &limits, sizeof limits);

    setUpLibraries(arguments);
    // The PICT library catches these to clean up and exit; the program
    // tells a limit by the signal that ends the process.
    for (const int signal : {SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::signal(signal, SIG_DFL);
    // Nothing is written to any file from here on.
    struct rlimit written{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &written);
    if (!threaded || !DecoderSandbox::restrict())
        fail(FrameworkException::Kind::IO, QStringLiteral("The picture decoder could not restrict itself."));

    if (!arguments.tryOpen.isEmpty()) {
        const int opened = ::open(arguments.tryOpen.constData(), O_RDONLY | O_CLOEXEC);
        const int error = errno;
        fail(FrameworkException::Kind::IO, opened >= 0 ? QStringLiteral("opened")
                                                       : QStringLiteral("refused: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }

    PictureFile::setChecksSkipped(arguments.unchecked);
    try {
        QFile file;
        if (!file.open(FileDescriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            fail(FrameworkException::Kind::IO, QStringLiteral("The picture decoder was given no file."));
        PicturePtr picture = PictureFile::read(file, arguments.path, arguments.matte);
        if (picture->hasAlpha() || picture->hasMask())
            picture = picture->copy32();
        handBack(*picture);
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

// Starting a process that loads the toolkit and the picture libraries
// costs far more than decoding a small picture, so the program starts
// one server, which loads them once and forks a decoding process for
// each picture. A request is one datagram on the socket at descriptor 3:
// the arguments, each ended by a nought, with three descriptors (the file,
// the report pipe and a status pipe). On the status
// pipe the server writes the new process's id, and once it has ended, its
// wait status. The server ends when the program closes its socket, and
// takes its decoding processes along.
[[noreturn]] void serve(char** argv)
{
    constexpr int Socket = 3;
    ::close_range(Socket + 1, ~0U, 0);
    ::signal(SIGPIPE, SIG_IGN);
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
    // The PICT library's tables too; it starts its threads only when it
    // first draws, in a decoding process.
    PictReader::setUp();
    DecoderSandbox::prepareThreads();

    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &children, nullptr);
    const int childEnded = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    std::map<pid_t, int> statusPipes;
    for (;;) {
        pollfd waits[2] = {{Socket, POLLIN, 0}, {childEnded, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0)
            continue;
        if (waits[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(childEnded, &info, sizeof info) == sizeof info) {
            }
            int status = 0;
            pid_t ended;
            while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
                const auto found = statusPipes.find(ended);
                if (found == statusPipes.end())
                    continue;
                writeAll(found->second, reinterpret_cast<const char*>(&status), sizeof status);
                ::close(found->second);
                statusPipes.erase(found);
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
        const ssize_t got = ::recvmsg(Socket, &message, MSG_CMSG_CLOEXEC);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            for (const auto& [pid, pipe] : statusPipes)
                ::kill(pid, SIGKILL);
            std::_Exit(0);
        }
        if (got < 0)
            continue;
        int fds[3] = {-1, -1, -1};
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS
            && header->cmsg_len == CMSG_LEN(3 * sizeof(int)))
            std::memcpy(fds, CMSG_DATA(header), sizeof fds);
        if (fds[0] < 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || request[got - 1] != '\0') {
            for (const int fd : fds)
                if (fd >= 0)
                    ::close(fd);
            continue;
        }
        std::vector<char*> words{argv[0]};
        for (char* word = request; word < request + got; word += std::strlen(word) + 1)
            words.push_back(word);
        words.push_back(nullptr);

        const pid_t pid = ::fork();
        if (pid == 0) {
            ::sigprocmask(SIG_UNBLOCK, &children, nullptr);
            ::signal(SIGPIPE, SIG_IGN);
            const int moved[2] = {FileDescriptor, ReportDescriptor};
            // Above every descriptor in use first, so that none is
            // overwritten before it is moved.
            int high[2];
            for (int i = 0; i < 2; ++i)
                high[i] = ::fcntl(fds[i], F_DUPFD, 64);
            for (int i = 0; i < 2; ++i)
                ::dup2(high[i], moved[i]);
            decodeOne(int(words.size()) - 1, words.data());
        }
        for (int i = 0; i < 2; ++i)
            ::close(fds[i]);
        const std::int32_t told = pid;
        writeAll(fds[2], reinterpret_cast<const char*>(&told), sizeof told);
        if (pid > 0) {
            statusPipes[pid] = fds[2];
        } else {
            ::close(fds[2]);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0)
        serve(argv);
    struct stat report{};
    if (::fstat(ReportDescriptor, &report) != 0 || ::fstat(FileDescriptor, &report) != 0) {
        std::fprintf(stderr, "mirovane-decoder is started by Mirovane to read one picture file.\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    decodeOne(argc, argv);
}
