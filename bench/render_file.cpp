// mirovane_render_file: one hidden-image stereogram from a file to a file,
// for timing the render process for process against Netpbm's pamstereogram
// on the very same files. It reads and writes the Netpbm formats that tool
// uses (8-bit PGM and PPM), so both sides do the same file work.
//
//   mirovane_render_file DEPTH.pgm TEXTURE.ppm OUT.ppm [THREADS]
//       renders with every option on (dots, overlay, Mid Point 40, inverted
//       distances 8 to 14 inches); THREADS 0 or absent means all cores
//   mirovane_render_file --make-depth WIDTH HEIGHT OUT.pgm
//   mirovane_render_file --make-texture OUT.ppm
//       write the benchmark's own depth map and 144 x 144 texture
//
// With MIROVANE_TIMING set it reports the time of each step on stderr.

#include "StereoBenchInputs.h"

#include "hiddenimage/HiddenImageThread.h"
#include "hiddenimage/StereoParallel.h"
#include "platform/PixelMemory.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: mirovane_render_file DEPTH.pgm TEXTURE.ppm OUT.ppm [THREADS]\n"
                 "       mirovane_render_file --make-depth WIDTH HEIGHT OUT.pgm\n"
                 "       mirovane_render_file --make-texture OUT.ppm\n");
    return 2;
}

// Splits rows 0..rows-1 into bands shared out among the threads.
template <typename Body>
void forBands(int rows, int threads, Body body)
{
    const int band = 16;
    std::atomic<int> next{0};
    StereoParallel::run(threads, [&](int) {
        for (int first; (first = next.fetch_add(band)) < rows;)
            body(first, std::min(rows, first + band));
    });
}

class MappedFile
{
public:
    explicit MappedFile(const char* path)
    {
        const int fd = ::open(path, O_RDONLY);
        struct stat info{};
        if (fd < 0 || fstat(fd, &info) != 0)
            throw std::runtime_error(std::string("cannot open ") + path);
        m_size = size_t(info.st_size);
        m_data = static_cast<const unsigned char*>(mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0));
        ::close(fd);
        if (m_data == MAP_FAILED)
            throw std::runtime_error(std::string("cannot read ") + path);
    }
    ~MappedFile() { munmap(const_cast<unsigned char*>(m_data), m_size); }
    const unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

// An 8-bit binary PGM (P5) or PPM (P6) as an opaque picture.
PicturePtr readNetpbm(const char* path, int threads)
{
    MappedFile file(path);
    const unsigned char* p = file.data();
    const unsigned char* end = p + file.size();
    auto number = [&]() {
        while (p < end && (std::isspace(*p) || *p == '#')) {
            if (*p == '#')
                while (p < end && *p != '\n')
                    ++p;
            else
                ++p;
        }
        long v = 0;
        while (p < end && std::isdigit(*p))
            v = v * 10 + (*p++ - '0');
        return v;
    };
    if (file.size() < 3 || p[0] != 'P' || (p[1] != '5' && p[1] != '6'))
        throw std::runtime_error(std::string(path) + ": not a binary PGM or PPM file");
    const int channels = p[1] == '5' ? 1 : 3;
    p += 2;
    const long w = number(), h = number(), maxval = number();
    ++p;  // the single whitespace before the pixels
    if (w < 1 || h < 1 || w > 32767 || h > 32767 || maxval != 255 || size_t(end - p) < size_t(w * h * channels))
        throw std::runtime_error(std::string(path) + ": unsupported size, depth or truncated file");
    QImage pixels = PixelMemory::allocate(int(w), int(h), QImage::Format_RGB32);
    if (pixels.isNull())
        throw std::runtime_error("out of memory");
    PicturePtr picture = Picture::fromImage(pixels);
    pixels = QImage();
    uchar* bits = picture->image().bits();
    const qsizetype stride = picture->image().bytesPerLine();
    const unsigned char* source = p;
    forBands(int(h), threads, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const unsigned char* in = source + size_t(y) * size_t(w) * size_t(channels);
            QRgb* out = reinterpret_cast<QRgb*>(bits + stride * y);
            if (channels == 1)
                for (long x = 0; x < w; ++x)
                    out[x] = 0xff000000u | (in[x] * 0x010101u);
            else
                for (long x = 0; x < w; ++x, in += 3)
                    out[x] = qRgb(in[0], in[1], in[2]);
        }
    });
    return picture;
}

// Writes P5 (grey, from the red channel) or P6, bands in parallel, each
// thread converting into one buffer of its own.
void writeNetpbm(const Picture& picture, const char* path, bool grey, int threads)
{
    const int w = picture.width(), h = picture.height();
    const int channels = grey ? 1 : 3;
    const std::string header = std::string(grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot write ") + path);
    const size_t rowBytes = size_t(w) * size_t(channels);
    const int band = 16;
    std::atomic<bool> failed{::write(fd, header.data(), header.size()) != ssize_t(header.size())};
    std::atomic<int> next{0};
    StereoParallel::run(threads, [&](int) {
        std::vector<unsigned char> buffer(rowBytes * size_t(band));
        for (int first; (first = next.fetch_add(band)) < h;) {
            const int last = std::min(h, first + band);
            unsigned char* out = buffer.data();
            for (int y = first; y < last; ++y) {
                const QRgb* in = picture.constScanLine(y);
                for (int x = 0; x < w; ++x) {
                    *out++ = uchar(qRed(in[x]));
                    if (!grey) {
                        *out++ = uchar(qGreen(in[x]));
                        *out++ = uchar(qBlue(in[x]));
                    }
                }
            }
            const size_t bytes = rowBytes * size_t(last - first);
            const off_t offset = off_t(header.size() + rowBytes * size_t(first));
            if (::pwrite(fd, buffer.data(), bytes, offset) != ssize_t(bytes))
                failed = true;
        }
    });
    if (::close(fd) != 0 || failed)
        throw std::runtime_error(std::string("cannot write ") + path);
}

} // namespace

int main(int argc, char* argv[])
{
    // Pictures reuse the memory of dropped ones, as in the program's window.
    const PixelMemory::Reuse reuse;
    try {
        const int cores = StereoParallel::hardwareThreads();
        if (argc == 5 && std::strcmp(argv[1], "--make-depth") == 0) {
            writeNetpbm(*StereoBenchInputs::depthMap(std::atoi(argv[2]), std::atoi(argv[3])), argv[4], true, cores);
            return 0;
        }
        if (argc == 3 && std::strcmp(argv[1], "--make-texture") == 0) {
            writeNetpbm(*StereoBenchInputs::texture(), argv[2], false, 1);
            return 0;
        }
        if (argc != 4 && argc != 5)
            return usage();
        const int threads = argc == 5 && std::atoi(argv[4]) > 0 ? std::atoi(argv[4]) : cores;
        const bool timing = std::getenv("MIROVANE_TIMING") != nullptr;
        QElapsedTimer clock;
        clock.start();
        auto step = [&](const char* what) {
            if (timing)
                std::fprintf(stderr, "%-8s %8.1f ms\n", what, clock.nsecsElapsed() / 1e6);
            clock.restart();
        };

        HiddenImageThread t;
        t.CheckBox1Value = true;
        t.CheckBox2Value = true;
        t.CheckBox3Value = true;
        t.Slider1Value = 8;
        t.Slider2Value = 14;
        t.Slider3Value = 40;
        t.pDepthMap = readNetpbm(argv[1], threads);
        t.pTexture = readNetpbm(argv[2], 1);
        t.pStareSpots = StereoBenchInputs::dot();
        t.ThreadCount = threads;
        step("read");
        t.RunHere();
        step("render");
        if (!t.ErrorMessage.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(t.ErrorMessage));
            return 1;
        }
        writeNetpbm(*t.pImage, argv[3], false, threads);
        step("write");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
