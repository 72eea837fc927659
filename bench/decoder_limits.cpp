// What the slowest legal pictures of each reader cost the process that
// decodes them, beside the limits their size sets: the CPU time and the
// peak memory of the decoding process (less those of a picture of one
// pixel), per pixel of the picture. The limits in PictureDecoder.cpp are set from these figures,
// with room for a slower machine; a legal picture must never meet them.
//
//   ./build/bench/mirovane_decoder_limits

#include "BenchFiles.h"
#include "PictureFixtures.h"
#include "TiffFixtures.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PictureDecoder.h"
#include "picturefiles/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

struct Case
{
    const char* name;
    QSize frame;
    QSize decoded;  // whole tiles, where they are larger than the frame
    std::function<QByteArray()> make;
    const char* extension;
};

QByteArray written(const QImage& image, const char* format, const std::function<void(QImageWriter&)>& set = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (set)
        set(writer);
    writer.write(image);
    return bytes;
}

QByteArray samples(QSize size, int bits, int format, int compression, QSize tile, bool alpha)
{
    TiffFixtures::SampleRecipe r;
    r.size = size;
    r.photometric = PHOTOMETRIC_RGB;
    r.bits = bits;
    r.format = format;
    r.compression = compression;
    r.tile = tile;
    r.alpha = alpha;
    return TiffFixtures::tiffOfSamples(r);
}

// Runs the decoder on the file, as the program does but with no limits of
// its own, and gives its CPU seconds and peak resident bytes.
bool measure(const QString& path, double* seconds, qint64* peak)
{
    const QByteArray decoder = QFile::encodeName(PictureDecoder::decoderPath());
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int file = ::open(name.constData(), O_RDONLY);
        const int sink = ::open("/dev/null", O_WRONLY);
        if (file < 0 || sink < 0 || ::dup2(file, 3) < 0 || ::dup2(sink, 4) < 0)
            ::_exit(3);
        ::execl(decoder.constData(), "mirovane-decoder", "--name", name.constData(), "--cpu", "100000", "--memory",
                "1000000000000", static_cast<char*>(nullptr));
        ::_exit(3);
    }
    int status = 0;
    struct rusage used{};
    if (::wait4(pid, &status, 0, &used) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *seconds = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    *peak = qint64(used.ru_maxrss) * 1024;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const QImage photo = BenchFiles::photoLike(QSize(3000, 2000));
    const std::vector<Case> cases = {
        {"BMP 24-bit", {3000, 2000}, {}, [&] { return written(photo, "bmp"); }, "bmp"},
        {"JPEG progressive", {3000, 2000}, {}, [&] {
             return written(photo, "jpeg", [](QImageWriter& w) { w.setProgressiveScanWrite(true); w.setQuality(100); });
         }, "jpg"},
        {"PNG 16-bit RGBA", {3000, 2000}, {}, [&] { return written(photo.convertToFormat(QImage::Format_RGBA64), "png"); }, "png"},
        {"GIF", {2000, 2000}, {}, [] { return PictureFixtures::gifOnScreen(QSize(2000, 2000)); }, "gif"},
        {"PICT", {3000, 2000}, {}, [&] {
             const QString path = dir.filePath(QStringLiteral("made.pict"));
             QString error;
             PictReader::write(photo, path, &error);
             QFile file(path);
             return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
         }, "pict"},
        {"TIFF 16-bit RGBA, LZMA, tiles of 1024 on 32767 x 1", {32767, 1}, {32768, 1024},
         [] { return samples(QSize(32767, 1), 16, SAMPLEFORMAT_UINT, COMPRESSION_LZMA, QSize(1024, 1024), true); }, "tif"},
        {"TIFF 32-bit float RGB, Deflate, tiles of 1024 on 20000 x 100", {20000, 100}, {20480, 1024},
         [] { return samples(QSize(20000, 100), 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_ADOBE_DEFLATE, QSize(1024, 1024), false); }, "tif"},
        {"TIFF 16-bit RGBA, LZMA, one tile of 4096 on 300 x 300", {300, 300}, {4096, 4096},
         [] { return samples(QSize(300, 300), 16, SAMPLEFORMAT_UINT, COMPRESSION_LZMA, QSize(4096, 4096), true); }, "tif"},
        {"TIFF 16-bit RGBA, LZW, strips", {3000, 2000}, {}, [] {
             return samples(QSize(3000, 2000), 16, SAMPLEFORMAT_UINT, COMPRESSION_LZW, QSize(), true);
         }, "tif"},
    };

    double baseSeconds = 0;
    qint64 basePeak = 0;
    {
        const QString tiny = dir.filePath(QStringLiteral("tiny.bmp"));
        QFile file(tiny);
        file.open(QIODevice::WriteOnly);
        file.write(written(QImage(1, 1, QImage::Format_RGB32), "bmp"));
        file.close();
        measure(tiny, &baseSeconds, &basePeak);
    }
    std::printf("%-62s %11s %12s %10s %12s %10s %12s\n", "case", "size", "cpu s", "allowed s", "peak MB", "allowed MB",
                "peak B/px");
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("case.%1").arg(QLatin1String(c.extension)));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.make()) <= 0)
            return 1;
        file.close();
        double seconds = 0;
        qint64 peak = 0;
        const QSize decoded = c.decoded.isValid() ? c.decoded : c.frame;
        if (!measure(path, &seconds, &peak)) {
            std::printf("%-62s refused or failed\n", c.name);
            continue;
        }
        const qint64 pixels = qint64(c.frame.width()) * c.frame.height();
        seconds -= baseSeconds;
        std::printf("%-62s %5dx%-5d %12.2f %10d %12.0f %10.0f %12.1f\n", c.name, c.frame.width(), c.frame.height(), seconds,
                    PictureDecoder::cpuSecondsAllowed(c.frame, decoded), double(peak - basePeak) / (1 << 20),
                    double(PictureDecoder::memoryAllowance(c.frame, decoded)) / (1 << 20),
                    double(peak - basePeak) / double(pixels));
    }
    return 0;
}
