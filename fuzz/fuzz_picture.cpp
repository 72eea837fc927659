// A fuzz target for one kind of picture file (MIROVANE_FUZZ_EXTENSION).
// The bytes become a file named with the kind's extension and go through
// PictureFile::open, the program's one way in, so every check before and
// after the decoder is on their way. A picture that opens must be within
// the program's limits; any other outcome but a FrameworkException is a
// finding, and so is a sanitizer's report or libFuzzer's limits of memory
// and time.

#include "platform/FrameworkException.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString* input = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // In memory where there is a memory file system: one file written per run.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/mirovane-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no folder for the inputs\n");
        std::abort();
    }
    input = new QString(dir.filePath(QStringLiteral("input." MIROVANE_FUZZ_EXTENSION)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(*input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
            std::fprintf(stderr, "the input could not be written\n");
            std::abort();
        }
    }
    try {
        const PicturePtr picture = PictureFile::open(*input);
        if (!picture || picture->width() < 1 || picture->height() < 1 || picture->width() > Picture::MaxSide
            || picture->height() > Picture::MaxSide) {
            std::fprintf(stderr, "a picture outside the limits opened\n");
            std::abort();
        }
    } catch (const FrameworkException&) {
    }
    return 0;
}
