// What the decoding process costs an opening as a user meets it, beside
// the same reading inside the program:
//   - the first opening of a small picture of each kind, the server having
//     been started when the program's window showed a second before
//     (each kind in a fresh program);
//   - the memory both processes hold at once while a large picture is
//     opened, against the reading in a program of its own.
//
//   ./build/bench/mirovane_decoder_openings [side of the large picture]

#include "BenchFiles.h"
#include "PictureFixtures.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PictureDecoder.h"
#include "picturefiles/PictureFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString fileOf(const QString& folder, QSize size, const QString& kind)
{
    const QString path = QDir(folder).filePath(QStringLiteral("picture-%1x%2.%3").arg(size.width()).arg(size.height()).arg(kind));
    if (QFile::exists(path))
        return path;
    const QImage picture = BenchFiles::photoLike(size);
    bool written = false;
    if (kind == QLatin1String("gif")) {
        QFile file(path);
        written = file.open(QIODevice::WriteOnly) && file.write(PictureFixtures::gifOnScreen(size)) > 0;
    } else if (kind == QLatin1String("pict")) {
        QString error;
        written = PictReader::write(picture, path, &error);
    } else {
        QImageWriter writer(path, kind.toLatin1());
        writer.setQuality(90);
        if (kind == QLatin1String("tif"))
            writer.setCompression(1);
        written = writer.write(picture);
    }
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

// Anonymous memory a process holds now, in bytes; -1 once it is gone.
qint64 anonymousBytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

// The processes whose parent is `parent`.
QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            found << pid;
    }
    return found;
}

// The most anonymous memory the processes `watched` says held together
// while `work` ran, above what they held before it.
qint64 peakWhile(const std::function<QList<pid_t>()>& watched, const std::function<void()>& work)
{
    const auto sum = [&] {
        qint64 total = 0;
        for (const pid_t pid : watched())
            total += std::max<qint64>(anonymousBytes(pid), 0);
        return total;
    };
    const qint64 before = sum();
    std::atomic<bool> over{false};
    std::atomic<qint64> peak{before};
    std::thread sampler([&] {
        while (!over.load()) {
            peak = std::max(peak.load(), sum());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    work();
    over = true;
    sampler.join();
    return peak - before;
}

int firstOpening(const QString& path)
{
    PictureDecoder::prepare();
    // The user looks at the window before choosing a picture.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto start = Clock::now();
    PictureFile::open(path);
    const double through = millisecondsSince(start);
    double here = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto again = Clock::now();
        PictureFile::openInProcess(path);
        here = std::min(here, millisecondsSince(again));
    }
    std::printf("%-28s %10.1f %10.1f %10.1f\n", qPrintable(QFileInfo(path).suffix()), through, here, through - here);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--first"))
        return firstOpening(arguments[2]);
    const int side = arguments.size() > 1 ? arguments[1].toInt() : 16384;

    QTemporaryDir folder;
    std::printf("First opening of a 64 x 64 picture, the server started a second before (ms)\n");
    std::printf("%-28s %10s %10s %10s\n", "kind", "through", "here", "more");
    for (const char* kind : {"bmp", "jpg", "png", "gif", "tif", "pict"}) {
        const QString path = fileOf(folder.path(), QSize(64, 64), QString::fromLatin1(kind));
        QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--first"), path});
    }

    std::printf("\nMemory held at once opening a %d x %d picture (MB of anonymous memory)\n", side, side);
    std::printf("%-28s %10s %10s %10s %10s\n", "kind", "here", "through", "ratio", "ms through");
    for (const char* kind : {"bmp", "jpg", "png", "tif"}) {
        const QString path = fileOf(folder.path(), QSize(side, side), QString::fromLatin1(kind));
        // In a program of its own, that starts with nothing else held.
        qint64 here = 0;
        {
            int channel[2];
            if (::pipe(channel) != 0)
                return 1;
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(channel[0]);
                const qint64 peak = peakWhile([] { return QList<pid_t>{::getpid()}; }, [&] { PictureFile::openInProcess(path); });
                [[maybe_unused]] const ssize_t written = ::write(channel[1], &peak, sizeof peak);
                ::_exit(0);
            }
            ::close(channel[1]);
            [[maybe_unused]] const ssize_t got = ::read(channel[0], &here, sizeof here);
            ::close(channel[0]);
            ::waitpid(child, nullptr, 0);
        }
        PictureFile::open(fileOf(folder.path(), QSize(64, 64), QStringLiteral("bmp")));
        const pid_t self = ::getpid();
        const auto start = Clock::now();
        double took = 0;
        const qint64 through = peakWhile(
            [self] {
                // This program, and every process of the server's but the
                // server itself, whose memory is there before and after.
                QList<pid_t> all{self};
                for (const pid_t server : childrenOf(self))
                    all += childrenOf(server);
                return all;
            },
            [&] {
                PictureFile::open(path);
                took = millisecondsSince(start);
            });
        std::printf("%-28s %10.0f %10.0f %10.2f %10.0f\n", kind, double(here) / (1 << 20), double(through) / (1 << 20),
                    double(through) / double(std::max<qint64>(here, 1)), took);
    }
    return 0;
}
