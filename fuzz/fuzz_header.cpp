// A fuzz target for the program's own reading of a picture's header
// (PictureHeader), which parses a file no decoder has judged yet in the
// program itself, and for the limits set from it (DecoderLimits). The
// bytes become a file, named as a PICT when they start as none of the
// other kinds (a PICT's first 512 bytes may hold anything), otherwise
// without a kind; its header is read and its limits set. Findings: a
// sanitizer's report, a reading past its bounds of reads and bytes, limits
// below their floors, and a file that opens (PictureFile::openInProcess)
// as a picture of another size than the header's frame: the program
// refuses such pixels, so the two must agree on every file the reading
// takes.

#include "picturefiles/DecoderLimits.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/PictureHeader.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString* named = nullptr;
QString* unnamed = nullptr;

bool startsAsAKind(const uint8_t* data, size_t size)
{
    const auto starts = [data, size](const char* bytes, size_t length) {
        return size >= length && std::memcmp(data, bytes, length) == 0;
    };
    return starts("BM", 2) || starts("\xff\xd8", 2) || starts("\x89PNG", 4) || starts("GIF8", 4) || starts("II", 2)
        || starts("MM", 2);
}

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/mirovane-fuzz-XXXXXX"));
    if (!dir.isValid())
        finding("no folder for the inputs");
    named = new QString(dir.filePath(QStringLiteral("input.pict")));
    unnamed = new QString(dir.filePath(QStringLiteral("input")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString& path = startsAsAKind(data, size) ? *unnamed : *named;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            finding("the input could not be written");
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        finding("the input could not be opened");
    const PictureHeader::Header header = PictureHeader::read(fd, path);
    ::close(fd);
    if (header.reads > PictureHeader::MostReads || header.bytesRead > PictureHeader::MostBytes)
        finding("the header's reading went past its bounds");
    const DecoderLimits::Allowance allowance = DecoderLimits::allowance(header);
    if (allowance.memoryBytes < DecoderLimits::MemoryFloor || allowance.cpuSeconds < DecoderLimits::CpuFloorSeconds)
        finding("limits below their floors");

    try {
        const PicturePtr picture = PictureFile::openInProcess(path);
        if (picture && picture->image().size() != header.frame) {
            std::fprintf(stderr, "opened as %d x %d, the header's frame %d x %d\n", picture->width(), picture->height(),
                         header.frame.width(), header.frame.height());
            finding("a picture opened at another size than its header's frame");
        }
    } catch (const FrameworkException&) {
    }
    return 0;
}
