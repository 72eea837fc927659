// What the slowest legal picture of each coding costs the reading that
// decodes it, beside the limits DecoderLimits sets from its header: the
// CPU time and the peak memory of a child of this process that opens the
// file as the decoding process does (PictureFile::openInProcess), less
// those of a picture of one pixel. Each picture is noise, at the highest
// quality its coding has and without sub-sampling, over every byte its
// decoder makes (a tile's padding too): the content each decoder is
// slowest on. A few codings are measured again on coarse noise (a few
// levels a sample), which the byte-stream codings compress into the
// codes they decode slowest.
//
// For each, the model's cost (DecoderLimits::cost, in the figures its
// constants were set from) beside what was measured, and the allowance
// beside both: "factor" is the CPU allowance over the CPU used, which must
// be three at least; "mem factor" the memory allowance over the peak of
// the address space the reading wrote to (what the data limit counts,
// beside the process's own, which the floor holds).
//
//   ./build/bench/mirovane_decoder_limits          smaller pictures, a few minutes
//   ./build/bench/mirovane_decoder_limits --full   the full sizes too (16384 x 16384
//                                                  arithmetic JPEGs take minutes each)
//   ./build/bench/mirovane_decoder_limits NAME...  only the cases whose names hold one of these

#include "PictureFixtures.h"
#include "PngFixtures.h"
#include "picturefiles/DecoderLimits.h"
#include "picturefiles/DecoderSandbox.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/PictureHeader.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

// One measured file: the name printed and matched against the command line, the extension of its
// scratch file, the function that makes its bytes, and whether it runs only under --full.
struct Case
{
    QString name;
    QString extension;
    std::function<QByteArray()> make;
    bool full = false;
};

// Noise, the same on every run: every byte random, or `levels` levels of
// it (0 for all of them).
class Noise
{
public:
    explicit Noise(int levels = 0) : m_levels(levels) {}
    // With levels set, picks one of `levels` evenly spaced values from 0. At 5 levels the step is
    // 255 / 4 = 63, giving 0, 63, 126, 189 and 252. At 200 levels the step is 1, so values stop at
    // 199. Without levels, each byte is the low byte of a fresh 32-bit draw.
    quint8 byte() { return m_levels ? quint8(m_random.bounded(m_levels) * (255 / std::max(m_levels - 1, 1))) : quint8(m_random.generate()); }
    void fill(uchar* bytes, qsizetype count)
    {
        if (m_levels) {
            for (qsizetype i = 0; i < count; ++i)
                bytes[i] = byte();
            return;
        }
        // Full noise takes four bytes from each draw, copied with memcpy so the buffer needs no
        // alignment. The last count % 4 bytes fall back to one draw each.
        qsizetype i = 0;
        for (; i + 4 <= count; i += 4) {
            const quint32 v = m_random.generate();
            std::memcpy(bytes + i, &v, 4);
        }
        for (; i < count; ++i)
            bytes[i] = byte();
    }
    // A value in [0, 1): with levels it is k / levels for k below levels, so 5 levels give 0, 0.2,
    // 0.4, 0.6 and 0.8.
    double unit() { return m_levels ? double(m_random.bounded(m_levels)) / m_levels : m_random.generateDouble(); }

private:
    int m_levels;
    // Fixed seed: every Noise starts the same sequence, so each case makes the same file on every
    // run.
    QRandomGenerator m_random{20240611};
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// main sets this to its temporary directory before any case is made. tiffNoise, pictByLibrary and
// write all put their files here, so none of them may run before that.
QTemporaryDir* scratch = nullptr;

// ---- TIFF, written with libtiff strip by strip or tile by tile

struct TiffNoise
{
    QSize size;
    int bits = 8;
    int format = SAMPLEFORMAT_UINT;
    int photometric = PHOTOMETRIC_RGB;
    int samples = 3;
    bool alpha = false;       // the last sample is alpha
    int compression = COMPRESSION_NONE;
    // 1 writes no Predictor tag; any other value is written as given.
    int predictor = 1;
    // An invalid size, the default, writes strips; a valid one writes tiles of this size.
    QSize tile;
    int rowsPerStrip = 0;     // 0: about 64 KB a strip
    int levels = 0;           // coarse noise
    int quality = 100;        // JPEG, WebP
    bool lossless = false;    // WebP
    int lercCompression = 0;  // LERC's own Deflate or Zstandard after it
};

// Writes noise.tif in the scratch directory and returns its bytes. Returns empty when libtiff
// can't open the file or any strip or tile write fails. The "w8" mode asks libtiff for BigTIFF.
// Every strip or tile gets fresh noise from one Noise, so tile padding beyond the frame is noise
// too.
QByteArray tiffNoise(const TiffNoise& r)
{
    const QString path = scratch->filePath(QStringLiteral("noise.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w8");
    if (!tif)
        return QByteArray();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(r.size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(r.size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(r.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(r.samples));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(r.format));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(r.photometric));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(r.compression));
    if (r.alpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    if (r.predictor != 1)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(r.predictor));
    // Only the codec named by compression gets its own settings, and LERC's extra compression is
    // set only when it is non-zero.
    switch (r.compression) {
    case COMPRESSION_JPEG:
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, r.quality);
        break;
    case COMPRESSION_WEBP:
        TIFFSetField(tif, TIFFTAG_WEBP_LEVEL, r.quality);
        TIFFSetField(tif, TIFFTAG_WEBP_LOSSLESS, r.lossless ? 1 : 0);
        break;
    case COMPRESSION_LERC:
        if (r.lercCompression)
            TIFFSetField(tif, TIFFTAG_LERC_ADD_COMPRESSION, r.lercCompression);
        break;
    case COMPRESSION_PIXARLOG:
        TIFFSetField(tif, TIFFTAG_PIXARLOGDATAFMT, r.bits == 16 ? PIXARLOGDATAFMT_16BIT : PIXARLOGDATAFMT_8BIT);
        break;
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
        TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
        break;
    default:
        break;
    }
    Noise noise(r.levels);
    // Float samples get unit() values in [0, 1) rather than raw bytes. Any bit depth other than 32
    // is filled as 64-bit doubles.
    const bool floats = r.format == SAMPLEFORMAT_IEEEFP;
    const auto fill = [&](uchar* bytes, qsizetype count) {
        if (!floats) {
            noise.fill(bytes, count);
            return;
        }
        if (r.bits == 32) {
            auto* f = reinterpret_cast<float*>(bytes);
            for (qsizetype i = 0; i < count / 4; ++i)
                f[i] = float(noise.unit());
        } else {
            auto* d = reinterpret_cast<double*>(bytes);
            for (qsizetype i = 0; i < count / 8; ++i)
                d[i] = noise.unit();
        }
    };
    bool ok = true;
    if (r.tile.isValid()) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(r.tile.width()));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(r.tile.height()));
        // One buffer of a whole tile, refilled before each write, so edge tiles go out in full
        // with noise past the frame.
        std::vector<uchar> tile(size_t(TIFFTileSize(tif)));
        for (int y = 0; y < r.size.height() && ok; y += r.tile.height()) {
            for (int x = 0; x < r.size.width() && ok; x += r.tile.width()) {
                fill(tile.data(), qsizetype(tile.size()));
                ok = TIFFWriteTile(tif, tile.data(), uint32_t(x), uint32_t(y), 0, 0) >= 0;
            }
        }
    } else {
        const tmsize_t row = TIFFScanlineSize(tif);
        // Without a set height, a strip holds as many rows as fit in 64 KiB, and at least one. An
        // 8-bit RGB row of 2048 pixels is 6144 bytes, which gives 10 rows a strip.
        const int rows = r.rowsPerStrip > 0 ? r.rowsPerStrip : std::max<int>(1, int((64 << 10) / std::max<tmsize_t>(row, 1)));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
        std::vector<uchar> strip(size_t(row) * size_t(rows));
        // s counts strips. The last strip is short when the height isn't a multiple of rows: 2048
        // rows in strips of 10 end with one strip of 8 rows.
        for (int y = 0, s = 0; y < r.size.height() && ok; y += rows, ++s) {
            const int n = std::min(rows, r.size.height() - y);
            fill(strip.data(), qsizetype(row) * n);
            // A failed write returns -1, and ok then ends both loops.
            ok = TIFFWriteEncodedStrip(tif, uint32_t(s), strip.data(), row * n) >= 0;
        }
    }
    TIFFClose(tif);
    return ok ? fileBytes(path) : QByteArray();
}

TiffNoise samples(QSize size, int bits, int format, int samples, int compression, QSize tile = QSize())
{
    TiffNoise r;
    r.size = size;
    r.bits = bits;
    r.format = format;
    r.samples = samples;
    // Four samples always make the last one alpha.
    r.alpha = samples == 4;
    r.compression = compression;
    r.tile = tile;
    return r;
}

TiffNoise withPredictor(TiffNoise r, int predictor)
{
    r.predictor = predictor;
    return r;
}

TiffNoise coarse(TiffNoise r, int levels)
{
    r.levels = levels;
    return r;
}

TiffNoise bilevel(QSize size, int compression)
{
    // One bit and one sample a pixel, with white as zero.
    TiffNoise r = samples(size, 1, SAMPLEFORMAT_UINT, 1, compression);
    r.photometric = PHOTOMETRIC_MINISWHITE;
    // libtiff writes JBIG in one strip alone.
    if (compression == COMPRESSION_JBIG)
        r.rowsPerStrip = size.height();
    return r;
}

// ---- JPEG, written with libjpeg: noise in every sample, no sub-sampling

QByteArray jpegNoise(QSize size, int components, bool progressive, bool arithmetic, int quality = 100)
{
    // libjpeg allocates the output buffer through its memory destination; the bytes are copied out
    // and the buffer freed after the compressor is destroyed.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.input_components = components;
    // One component is grey, four are CMYK, and any other count is RGB.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline tables, which keeps each quantization value within 1 to 255.
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Every component gets sampling factors of 1 x 1, so none is sub-sampled.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Noise noise;
    std::vector<JSAMPLE> row(size_t(size.width()) * size_t(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        noise.fill(row.data(), qsizetype(row.size()));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// ---- PNG, BMP, GIF, PICT

QByteArray pngNoise(QSize size, int colourType, int depth, bool interlaced, int levels = 0)
{
    // A palette picture gets 2^depth entries. Each sample is two noise bytes masked to depth bits,
    // so at a depth of 8 or less only one of the two bytes survives the mask.
    PngFixtures::PngPicture p;
    p.size = size;
    p.colourType = colourType;
    p.depth = depth;
    if (colourType == PngFixtures::Palette) {
        for (int i = 0; i < (1 << depth); ++i)
            p.palette.push_back(qRgb(i, 255 - i, i * 7));
    }
    Noise noise(levels);
    p.samples.resize(size_t(size.width()) * size_t(size.height()) * size_t(PngFixtures::channelsOf(colourType)));
    for (quint16& s : p.samples)
        s = quint16(((noise.byte() << 8) | noise.byte()) & ((1 << depth) - 1));
    PngFixtures::PngLayout layout;
    layout.interlaced = interlaced;
    // Level 9 is zlib's strongest compression.
    layout.level = 9;
    return PngFixtures::png(p, layout);
}

// Fills every byte of each scan line, including the unused top byte of Format_RGB32.
QImage noiseImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    Noise noise;
    for (int y = 0; y < size.height(); ++y)
        noise.fill(image.scanLine(y), image.bytesPerLine());
    return image;
}

QByteArray written(const QImage& image, const char* format)
{
    // The writer's result is not checked; an empty result shows in main as a case that could not
    // be made.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QByteArray gifNoise(QSize size)
{
    Noise noise;
    // Indices are full noise bytes from 0 to 255, matching the 8-bit code size given to the LZW
    // encoder.
    std::vector<int> indices(size_t(size.width()) * size_t(size.height()));
    for (int& i : indices)
        i = noise.byte();
    return PictureFixtures::gifOfData(size, 8, PictureFixtures::lzw(indices, 8, true, true, PictureFixtures::GifTableFull::Clear));
}

QByteArray pictByLibrary(const QImage& image)
{
    const QString path = scratch->filePath(QStringLiteral("made.pict"));
    QString error;
    // On failure this returns empty, and the error text is not used.
    if (!PictReader::write(image, path, &error))
        return QByteArray();
    return fileBytes(path);
}

// One-column maps the whole height of a picture of 2 x 32767, side by
// side and over each other: the rows the library clears for them (32 KB a
// row however narrow) are as many as the PICT check lets a picture of
// that frame have it clear.
QByteArray pictOfTallMaps(int maps, int rows)
{
    QByteArray opcodes;
    for (int i = 0; i < maps; ++i)
        opcodes += PictureFixtures::pictIndexedMap(QRect(i % 2, 0, 1, rows), i % 2);
    return PictureFixtures::pictOfOpcodes(QSize(2, rows), opcodes);
}

// ---- measuring

struct Measured
{
    // True only when the child exited with status 0.
    bool opened = false;
    // The child's user plus system CPU time.
    double seconds = 0;
    // The peak of the memory the child wrote to (what the data limit
    // counts) and of its resident memory, over what it had at its start.
    qint64 peakData = 0;
    qint64 peakResident = 0;
};

// Reads a field of this process's status or, given a pid, of another's, and returns its first
// number in kB. Returns 0 when the file can't be opened or has no such key, so a child that has
// already ended reads as 0 and never raises a maximum.
qint64 statusKilobytes(const char* key, pid_t pid = 0)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray want = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(want))
            return line.mid(want.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Opens the file in a child of this process and measures it there: its
// CPU time, and its memory as this process looks at it every few
// milliseconds (the kernel keeps no peak of the written memory), and as
// the kernel's peak of its resident memory.
Measured measure(const QString& path)
{
    // The child sends two messages: its VmData and VmRSS before opening, and its VmHWM after. The
    // parent reads the first before polling and the second after the child has ended, while the
    // pipe still holds it.
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        // The threads the decoding process starts for the frame, and no
        // others (the PICT library draws on one).
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // Threads are started for the frame the header gives, before the start figures are taken.
        // Their memory is therefore already in the baseline and drops out of the differences.
        DecoderSandbox::startThreads(PictureHeader::read(fd, path).frame);
        ::close(fd);
        const qint64 start[2] = {statusKilobytes("VmData"), statusKilobytes("VmRSS")};
        [[maybe_unused]] const ssize_t n = ::write(pipe[1], start, sizeof start);
        bool opened = false;
        try {
            // Any exception counts as not opened. _exit skips destructors and atexit handlers, and
            // the exit status 0 or 2 carries the result to the parent.
            opened = PictureFile::openInProcess(path) != nullptr;
        } catch (...) {
        }
        // VmHWM is the child's peak resident size since it began; nothing here resets it.
        const qint64 peak = statusKilobytes("VmHWM");
        [[maybe_unused]] const ssize_t m = ::write(pipe[1], &peak, sizeof peak);
        ::_exit(opened ? 0 : 2);
    }
    ::close(pipe[1]);
    Measured m;
    qint64 start[2] = {0, 0};
    // Blocks until the child has sent its start figures, so polling begins after its baseline.
    [[maybe_unused]] const ssize_t n = ::read(pipe[0], start, sizeof start);
    qint64 peakData = start[0];
    int status = 0;
    struct rusage used{};
    // Polls every 2 ms. wait4 with WNOHANG returns 0 while the child runs and its pid once it has
    // ended, with its resource use filled in. A negative value returns m with opened still false.
    // Each poll samples VmData, since the kernel keeps no peak of it, so the data peak is the
    // highest sample.
    for (;;) {
        const pid_t ended = ::wait4(pid, &status, WNOHANG, &used);
        if (ended == pid)
            break;
        if (ended < 0)
            return m;
        peakData = std::max(peakData, statusKilobytes("VmData", pid));
        ::usleep(2000);
    }
    // If the second read gets nothing, the peak stays at the start figure and the resident growth
    // is zero.
    qint64 peakResident = start[1];
    [[maybe_unused]] const ssize_t r = ::read(pipe[0], &peakResident, sizeof peakResident);
    ::close(pipe[0]);
    m.opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // For example, 1 s 500000 µs of user time and 0 s 250000 µs of system time give 1.75 s.
    m.seconds = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    // Growth over the child's own start figures, converted from kB to bytes.
    m.peakData = (peakData - start[0]) * 1024;
    m.peakResident = (peakResident - start[1]) * 1024;
    return m;
}

// Reads the header the way the child does, so the cost and allowance in main come from what the
// decoding sees.
PictureHeader::Header headerOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const PictureHeader::Header header = PictureHeader::read(fd, path);
    ::close(fd);
    return header;
}

// Returns an empty path when the file can't be opened or not every byte is written; main counts
// that as a case that could not be made.
QString write(const QString& name, const QByteArray& bytes)
{
    const QString path = scratch->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // Line-buffered stdout, so each row shows as soon as its case ends, even when the output goes
    // to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    // Points at a local that lives until main returns, and it is set before any case is made or
    // measured.
    scratch = &dir;
    PictReader::setUp();
    bool full = false;
    QStringList only;
    // --full anywhere adds the full cases. Every other argument is a name fragment, and a case
    // runs when its name contains any of them.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0)
            full = true;
        else
            only << QString::fromLocal8Bit(argv[i]);
    }

    using namespace PngFixtures;
    // oneTile on small puts a 4096 x 4096 tile over a 300 x 300 picture, so most decoded bytes are
    // padding, all of it noise.
    const QSize oneTile(4096, 4096);
    const QSize small(300, 300);
    const QSize square(2048, 2048);
    const QSize big(8192, 8192);
    const QSize jpegSide(16384, 16384);
    const int u = SAMPLEFORMAT_UINT;
    const int f = SAMPLEFORMAT_IEEEFP;
    // A true after the maker marks a case that runs only under --full.
    std::vector<Case> cases = {
        // One tile of 4096 x 4096, all noise, on a picture of 300 x 300.
        {"TIFF 16-bit RGBA LZMA, one tile of 4096 on 300 x 300", "tif",
         [=] { return tiffNoise(samples(small, 16, u, 4, COMPRESSION_LZMA, oneTile)); }},
        {"TIFF 32-bit float RGBA LZMA, one tile of 4096 on 300 x 300", "tif",
         [=] { return tiffNoise(samples(small, 32, f, 4, COMPRESSION_LZMA, oneTile)); }},
        {"TIFF 64-bit float RGBA Deflate, float predictor, one tile of 4096", "tif",
         [=] { return tiffNoise(withPredictor(samples(small, 64, f, 4, COMPRESSION_ADOBE_DEFLATE, oneTile), 3)); }},
        {"TIFF 64-bit float RGBA LERC, one tile of 4096 on 300 x 300", "tif",
         [=] { return tiffNoise(samples(small, 64, f, 4, COMPRESSION_LERC, oneTile)); }},
        {"TIFF 32-bit float RGBA LERC and Zstandard, one tile of 4096", "tif",
         [=] {
             TiffNoise r = samples(small, 32, f, 4, COMPRESSION_LERC, oneTile);
             // LERC with Zstandard applied after it.
             r.lercCompression = LERC_ADD_COMPRESSION_ZSTD;
             return tiffNoise(r);
         }},
        // Strips.
        {"TIFF 16-bit RGBA LZMA strips, 8192 x 8192", "tif",
         [=] { return tiffNoise(samples(big, 16, u, 4, COMPRESSION_LZMA)); }, true},
        {"TIFF 32-bit float RGBA LZMA strips, 8192 x 8192", "tif",
         [=] { return tiffNoise(samples(big, 32, f, 4, COMPRESSION_LZMA)); }, true},
        {"TIFF 16-bit RGBA LZMA strips", "tif", [=] { return tiffNoise(samples(square, 16, u, 4, COMPRESSION_LZMA)); }},
        {"TIFF 16-bit RGBA LZMA strips, coarse", "tif",
         [=] { return tiffNoise(coarse(samples(square, 16, u, 4, COMPRESSION_LZMA), 5)); }},
        {"TIFF 8-bit RGB LZMA strips, 128 levels", "tif",
         [=] { return tiffNoise(coarse(samples(square, 8, u, 3, COMPRESSION_LZMA), 128)); }},
        {"TIFF 8-bit RGB LZMA strips, 200 levels", "tif",
         [=] { return tiffNoise(coarse(samples(square, 8, u, 3, COMPRESSION_LZMA), 200)); }},
        {"TIFF 8-bit RGB LZMA strips, 32 levels", "tif",
         [=] { return tiffNoise(coarse(samples(square, 8, u, 3, COMPRESSION_LZMA), 32)); }},
        {"TIFF 64-bit float RGBA LZMA strips", "tif",
         [=] { return tiffNoise(samples(QSize(1024, 1024), 64, f, 4, COMPRESSION_LZMA)); }},
        {"TIFF 32-bit float RGBA LZMA strips", "tif", [=] { return tiffNoise(samples(square, 32, f, 4, COMPRESSION_LZMA)); }},
        {"TIFF 32-bit float RGBA LZMA strips, float predictor", "tif",
         [=] { return tiffNoise(withPredictor(samples(square, 32, f, 4, COMPRESSION_LZMA), 3)); }},
        {"TIFF 8-bit RGB uncompressed", "tif", [=] { return tiffNoise(samples(square, 8, u, 3, COMPRESSION_NONE)); }},
        {"TIFF 16-bit RGBA uncompressed", "tif", [=] { return tiffNoise(samples(square, 16, u, 4, COMPRESSION_NONE)); }},
        {"TIFF 8-bit RGB PackBits, coarse", "tif",
         [=] { return tiffNoise(coarse(samples(square, 8, u, 3, COMPRESSION_PACKBITS), 2)); }},
        {"TIFF 8-bit RGB LZW", "tif", [=] { return tiffNoise(samples(square, 8, u, 3, COMPRESSION_LZW)); }},
        {"TIFF 8-bit RGB LZW, coarse", "tif", [=] { return tiffNoise(coarse(samples(square, 8, u, 3, COMPRESSION_LZW), 5)); }},
        {"TIFF 16-bit RGBA LZW, predictor", "tif",
         [=] { return tiffNoise(withPredictor(samples(square, 16, u, 4, COMPRESSION_LZW), 2)); }},
        {"TIFF 8-bit RGB Deflate, coarse", "tif",
         [=] { return tiffNoise(coarse(samples(square, 8, u, 3, COMPRESSION_ADOBE_DEFLATE), 5)); }},
        {"TIFF 16-bit RGBA Deflate, predictor", "tif",
         [=] { return tiffNoise(withPredictor(samples(square, 16, u, 4, COMPRESSION_ADOBE_DEFLATE), 2)); }},
        {"TIFF 32-bit float RGBA Deflate, float predictor", "tif",
         [=] { return tiffNoise(withPredictor(samples(square, 32, f, 4, COMPRESSION_ADOBE_DEFLATE), 3)); }},
        {"TIFF 64-bit float RGBA Deflate, float predictor, strips", "tif",
         [=] { return tiffNoise(withPredictor(samples(QSize(1024, 1024), 64, f, 4, COMPRESSION_ADOBE_DEFLATE), 3)); }},
        {"TIFF 16-bit RGBA Zstandard, coarse", "tif",
         [=] { return tiffNoise(coarse(samples(square, 16, u, 4, COMPRESSION_ZSTD), 5)); }},
        {"TIFF 32-bit float RGBA Zstandard, float predictor", "tif",
         [=] { return tiffNoise(withPredictor(samples(square, 32, f, 4, COMPRESSION_ZSTD), 3)); }},
        {"TIFF 32-bit float RGBA LERC strips", "tif", [=] { return tiffNoise(samples(square, 32, f, 4, COMPRESSION_LERC)); }},
        {"TIFF 8-bit RGBA WebP lossless", "tif",
         [=] {
             TiffNoise r = samples(square, 8, u, 4, COMPRESSION_WEBP);
             r.lossless = true;
             return tiffNoise(r);
         }},
        {"TIFF 8-bit RGB WebP at quality 100", "tif", [=] { return tiffNoise(samples(square, 8, u, 3, COMPRESSION_WEBP)); }},
        {"TIFF 8-bit RGB JPEG at quality 100", "tif",
         [=] {
             TiffNoise r = samples(square, 8, u, 3, COMPRESSION_JPEG);
             // A fixed 64 rows a strip in place of the 64 KiB rule.
             r.rowsPerStrip = 64;
             return tiffNoise(r);
         }},
        {"TIFF 16-bit RGB PixarLog", "tif", [=] { return tiffNoise(samples(square, 16, u, 3, COMPRESSION_PIXARLOG)); }},
        {"TIFF float LogLuv", "tif",
         [=] {
             TiffNoise r = samples(square, 32, f, 3, COMPRESSION_SGILOG);
             // SGILOG data is written as LogLuv.
             r.photometric = PHOTOMETRIC_LOGLUV;
             return tiffNoise(r);
         }},
        {"TIFF bilevel JBIG", "tif", [=] { return tiffNoise(bilevel(QSize(4096, 4096), COMPRESSION_JBIG)); }},
        {"TIFF bilevel CCITT group 3", "tif", [=] { return tiffNoise(bilevel(QSize(4096, 4096), COMPRESSION_CCITTFAX3)); }},
        {"TIFF bilevel CCITT group 4", "tif", [=] { return tiffNoise(bilevel(QSize(4096, 4096), COMPRESSION_CCITTFAX4)); }},
        // JPEG: noise at quality 100 in three full components.
        {"JPEG arithmetic, 16384 x 16384", "jpg", [=] { return jpegNoise(jpegSide, 3, false, true); }, true},
        {"JPEG arithmetic progressive, 16384 x 16384", "jpg", [=] { return jpegNoise(jpegSide, 3, true, true); }, true},
        {"JPEG progressive, 16384 x 16384", "jpg", [=] { return jpegNoise(jpegSide, 3, true, false); }, true},
        {"JPEG sequential", "jpg", [=] { return jpegNoise(square, 3, false, false); }},
        {"JPEG progressive", "jpg", [=] { return jpegNoise(square, 3, true, false); }},
        {"JPEG arithmetic", "jpg", [=] { return jpegNoise(square, 3, false, true); }},
        {"JPEG arithmetic progressive", "jpg", [=] { return jpegNoise(square, 3, true, true); }},
        {"JPEG CMYK progressive", "jpg", [=] { return jpegNoise(square, 4, true, false); }},
        {"JPEG grey arithmetic progressive", "jpg", [=] { return jpegNoise(square, 1, true, true); }},
        // PNG, BMP, GIF.
        {"PNG 16-bit RGBA", "png", [=] { return pngNoise(square, Rgba, 16, false); }},
        {"PNG 16-bit RGBA, coarse", "png", [=] { return pngNoise(square, Rgba, 16, false, 5); }},
        {"PNG 8-bit RGB interlaced, coarse", "png", [=] { return pngNoise(square, Rgb, 8, true, 5); }},
        {"PNG 1-bit grey", "png", [=] { return pngNoise(QSize(8192, 4096), Grey, 1, false); }},
        {"PNG 8-bit palette, coarse", "png", [=] { return pngNoise(square, Palette, 8, false, 7); }},
        {"BMP 24-bit", "bmp", [=] { return written(noiseImage(square), "bmp"); }},
        {"GIF 256 colours", "gif", [=] { return gifNoise(square); }},
        // PICT, by GraphicsMagick, and of maps as many and as tall as the check admits.
        {"PICT by the library", "pict", [=] { return pictByLibrary(noiseImage(square)); }},
        {"PICT by the library, 64 x 32767", "pict", [=] { return pictByLibrary(noiseImage(QSize(64, 32767))); }},
        {"PICT of 14 one-column maps of 8192 rows on 2 x 32767", "pict",
         [=] {
             // Fourteen maps of 8192 rows in two columns, each pair 4000 rows below the last. The
             // last pair starts at row 24000 and ends at row 32191, inside the 32767-row frame.
             QByteArray opcodes;
             for (int i = 0; i < 14; ++i)
                 opcodes += PictureFixtures::pictIndexedMap(QRect(i % 2, (i / 2) * 4000, 1, 8192), i % 2);
             return PictureFixtures::pictOfOpcodes(QSize(2, 32767), opcodes);
         }},
        {"PICT of 5 one-column maps of 32767 rows on 2 x 32767", "pict", [=] { return pictOfTallMaps(5, 32767); }},
    };

    double baseSeconds = 0;
    qint64 baseData = 0;
    qint64 baseResident = 0;
    {
        // The baseline is the same measuring of a 1 x 1 BMP. Its time and memory are taken off
        // every case, so each row shows what the picture itself adds.
        const Measured base = measure(write(QStringLiteral("tiny.bmp"), written(QImage(1, 1, QImage::Format_RGB32), "bmp")));
        baseSeconds = base.seconds;
        baseData = base.peakData;
        baseResident = base.peakResident;
    }
    std::printf("%-66s %11s %8s %8s %8s %6s %8s %8s %8s %9s %5s\n", "case", "frame", "cpu s", "model s", "allowed", "factor",
                "data MB", "rss MB", "model MB", "allowed", "mem f");
    for (const Case& c : cases) {
        if (c.full && !full)
            continue;
        // With fragments given, a case whose name contains none of them is skipped.
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString& o) { return c.name.contains(o); }))
            continue;
        const QByteArray bytes = c.make();
        const QString path = write(QStringLiteral("case.") + c.extension, bytes);
        if (bytes.isEmpty() || path.isEmpty()) {
            std::printf("%-66s could not be made\n", qPrintable(c.name));
            continue;
        }
        const PictureHeader::Header header = headerOf(path);
        const DecoderLimits::Cost cost = DecoderLimits::cost(header);
        const DecoderLimits::Allowance allowed = DecoderLimits::allowance(header);
        const Measured m = measure(path);
        // Refused or failed cases print no figures. opened is also false when the child ended by a
        // signal or could not be waited on.
        if (!m.opened) {
            std::printf("%-66s refused or failed\n", qPrintable(c.name));
            continue;
        }
        // Floored at 1 ms so that allowed over seconds stays finite. With an allowance of 4 s and
        // 0.5 s used, the factor is 8.0.
        const double seconds = std::max(m.seconds - baseSeconds, 0.001);
        // Differences that fall below the baseline are clamped to 0.
        const double data = double(std::max<qint64>(m.peakData - baseData, 0));
        const double resident = double(std::max<qint64>(m.peakResident - baseResident, 0));
        // The memory factor divides by at least 1 MiB. A case writing 0.3 MiB with 64 MiB allowed
        // shows 64.0, not 213.
        std::printf("%-66s %5dx%-5d %8.2f %8.2f %8d %6.1f %8.0f %8.0f %8.0f %9.0f %5.1f\n", qPrintable(c.name),
                    header.frame.width(), header.frame.height(), seconds, double(cost.cpuNanoseconds) / 1e9,
                    allowed.cpuSeconds, allowed.cpuSeconds / seconds, data / (1 << 20), resident / (1 << 20),
                    double(cost.memoryBytes) / (1 << 20), double(allowed.memoryBytes) / (1 << 20),
                    double(allowed.memoryBytes) / std::max(data, double(1 << 20)));
        // Each case writes to case.<extension>, and removing it after measuring keeps one case's
        // file from being left beside the next.
        QFile::remove(path);
    }
    return 0;
}
