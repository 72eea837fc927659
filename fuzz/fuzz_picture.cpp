// A fuzz target for one kind of picture file (MIROVANE_FUZZ_EXTENSION).
// The bytes become a file named with the kind's extension and go through
// PictureFile::openInProcess, the reading the decoding process does for
// the program, so every check before and after the decoder is on their
// way, in this process, where the sanitizers see it. A picture that opens must be within
// the program's limits; any other outcome but a FrameworkException is a
// finding, and so is a sanitizer's report or libFuzzer's limits of memory
// and time. For TIFF, so is a message of libtiff's that reaches the handlers
// set for the whole process while libtiff reads the file (its RGBA reading
// or its reading of samples): each reading keeps its messages to itself,
// since another library's handlers may end the program.

#include "picturefiles/PictureFile.h"
#include "picturefiles/TiffCheck.h"
#include "picturefiles/TiffReader.h"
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
#include <tiffio.h>

namespace {

QString* input = nullptr;

const bool isTiff = std::strcmp(MIROVANE_FUZZ_EXTENSION, "tiff") == 0;
int escaped = 0;

void countMessage(const char*, const char*, va_list)
{
    ++escaped;
}

// A TIFF whose reading let a message out is a finding, once libtiff's own
// reading (and not the check before it) is found to have let it out.
void checkTiffMessages(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
    if (!facts.whole)
        return;
    escaped = 0;
    PicturePtr picture;
    QImage transparent;
    QSize frame;
    TiffReader::read(bytes, facts.size, facts.largestPiece, &picture, &transparent, &frame);
    if (escaped > 0) {
        std::fprintf(stderr, "a libtiff message reached the process-wide handlers\n");
        std::abort();
    }
}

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
    if (isTiff) {
        TIFFSetErrorHandler(countMessage);
        TIFFSetWarningHandler(countMessage);
        TIFFSetErrorHandlerExt(nullptr);
        TIFFSetWarningHandlerExt(nullptr);
    }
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
    escaped = 0;
    try {
        const PicturePtr picture = PictureFile::openInProcess(*input);
        if (!picture || picture->width() < 1 || picture->height() < 1 || picture->width() > Picture::MaxSide
            || picture->height() > Picture::MaxSide) {
            std::fprintf(stderr, "a picture outside the limits opened\n");
            std::abort();
        }
    } catch (const FrameworkException&) {
    }
    if (isTiff && escaped > 0)
        checkTiffMessages(data, size);
    return 0;
}
