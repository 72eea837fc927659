#include "ChildProcess.h"
#include "PictureFixtures.h"
#include "PngFixtures.h"
#include "TestFiles.h"
#include "TiffFixtures.h"
#include "picturefiles/DecoderLimits.h"
#include "picturefiles/DecoderSandbox.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/PictureHeader.h"
#include "platform/FrameworkException.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

using PictureFixtures::JpegColours;
using PictureFixtures::JpegRecipe;
using PictureHeader::Header;
using PictureHeader::Kind;
using TiffFixtures::SampleRecipe;

namespace {

qint64 dataKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmData:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

SampleRecipe floats(QSize size, int bits, int compression, QSize tile = QSize())
{
    SampleRecipe r;
    r.size = size;
    r.bits = bits;
    r.format = SAMPLEFORMAT_IEEEFP;
    r.alpha = true;
    r.compression = compression;
    r.tile = tile;
    r.rowsPerStrip = 64;
    return r;
}

JpegRecipe jpegRecipe(QSize size, JpegColours colours, bool progressive, bool arithmetic)
{
    JpegRecipe r;
    r.width = size.width();
    r.height = size.height();
    r.colours = colours;
    r.progressive = progressive;
    r.arithmetic = arithmetic;
    return r;
}

QByteArray bmpWithAlpha(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image);
    return bytes;
}

QByteArray pictByTheProgram(const QString& folder, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(90, 20, 200));
    const QString path = folder + QStringLiteral("/made.pict");
    QString error;
    if (!PictReader::write(image, path, &error))
        qWarning() << error;
    return TestFiles::readBytes(path);
}

// Headers of one frame in two codings, the second the costlier.
Header tiffHeader(QSize frame, quint64 compression, quint64 bits, quint64 samples, quint64 format = 1)
{
    Header h;
    h.kind = Kind::TIFF;
    h.frame = frame;
    h.tiff.stored = frame;
    h.tiff.compression = compression;
    h.tiff.bitsPerSample = bits;
    h.tiff.samplesPerPixel = samples;
    h.tiff.sampleFormat = format;
    h.tiff.photometric = 2;
    h.tiff.rowsPerStrip = 16;
    return h;
}

Header jpegHeader(QSize frame, int marker, int sampling)
{
    Header h;
    h.kind = Kind::JPEG;
    h.frame = frame;
    h.jpeg.marker = marker;
    h.jpeg.progressive = (marker & 3) == 2;
    h.jpeg.arithmetic = marker >= 0xc9;
    h.jpeg.precision = 8;
    h.jpeg.components = 3;
    h.jpeg.horizontal = {sampling, 1, 1};
    h.jpeg.vertical = {sampling, 1, 1};
    return h;
}

// In a process of its own, set up as the decoding process is: reads the
// first picture, starts the threads reading the second's frame may use and
// sets the decoding's limits (DecoderSandbox), its data limit the given
// bytes over what it then holds, then reads the second. Says why it could
// not.
int decodeWithin(const QStringList& arguments)
{
    if (arguments.size() != 4)
        return 4;
    QTextStream out(stdout);
    try {
        PictReader::setUp();
        PictureFile::openInProcess(arguments.at(0));
        const QString path = arguments.at(1);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const QSize frame = PictureHeader::read(fd, path).frame;
        ::close(fd);
        if (!DecoderSandbox::startThreads(frame))
            return 5;
        const qint64 data = dataKilobytes();
        if (data < 0)
            return 3;
        DecoderSandbox::limit(data * 1024 + arguments.at(3).toLongLong(), arguments.at(2).toInt());
        PictureFile::openInProcess(path);
    } catch (const FrameworkException& e) {
        out << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(PictureHeader::Header)

class DecoderLimitsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString written(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        TestFiles::writeBytes(path, bytes);
        return path;
    }

    Header headerOf(const QString& path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const Header header = PictureHeader::read(fd, path);
        ::close(fd);
        return header;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        PictureFixtures::startGraphicsLibrary();
    }

    // A legal picture decodes within its allowance beyond what the
    // process holds of its own: in a child of this process that has read a
    // picture of the same kind and coding, one pixel or a few (its
    // libraries, threads and their memory set up, as the floor holds
    // them), its data limit that memory and the allowance over the floor,
    // its CPU limit the allowance. Pictures whose own memory is far above
    // the process's: whole tiles far larger than their frame in
    // floating point, the codecs that keep copies of a tile (LERC), every
    // coefficient of a progressive JPEG, a turned TIFF's raster, a GIF
    // held whole, a PICT's canvas and the rows of a tall pixel map.
    void legalPicturesDecodeWithinTheirAllowance_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("warm");

        using TiffFixtures::tiffOfSamples;
        QTest::newRow("TIFF 32-bit float RGBA LZMA, a tile of 1024 on 100 x 100")
            << "tif" << tiffOfSamples(floats(QSize(100, 100), 32, COMPRESSION_LZMA, QSize(1024, 1024)))
            << tiffOfSamples(floats(QSize(1, 1), 32, COMPRESSION_LZMA, QSize(16, 16)));
        QTest::newRow("TIFF 64-bit float RGBA LERC, a tile of 1024 on 100 x 100")
            << "tif" << tiffOfSamples(floats(QSize(100, 100), 64, COMPRESSION_LERC, QSize(1024, 1024)))
            << tiffOfSamples(floats(QSize(1, 1), 64, COMPRESSION_LERC, QSize(16, 16)));
        QTest::newRow("TIFF 64-bit float RGBA Deflate strips")
            << "tif" << tiffOfSamples(floats(QSize(1000, 700), 64, COMPRESSION_ADOBE_DEFLATE))
            << tiffOfSamples(floats(QSize(1, 1), 64, COMPRESSION_ADOBE_DEFLATE));
        SampleRecipe planes = floats(QSize(900, 800), 16, COMPRESSION_LZW, QSize(256, 256));
        planes.format = SAMPLEFORMAT_UINT;
        planes.planes = true;
        SampleRecipe warmPlanes = planes;
        warmPlanes.size = QSize(1, 1);
        QTest::newRow("TIFF 16-bit RGBA LZW in tiles of planes") << "tif" << tiffOfSamples(planes) << tiffOfSamples(warmPlanes);
        SampleRecipe turned;
        turned.size = QSize(2000, 1500);
        turned.orientation = 6;
        turned.rowsPerStrip = 32;
        SampleRecipe warmTurned = turned;
        warmTurned.size = QSize(2, 2);
        QTest::newRow("TIFF turned") << "tif" << tiffOfSamples(turned) << tiffOfSamples(warmTurned);

        using PictureFixtures::jpeg;
        QTest::newRow("JPEG progressive 4:4:4")
            << "jpg" << jpeg(jpegRecipe(QSize(2000, 1500), JpegColours::YCbCr444, true, false))
            << jpeg(jpegRecipe(QSize(8, 8), JpegColours::YCbCr444, true, false));
        QTest::newRow("JPEG arithmetic progressive 4:2:0")
            << "jpg" << jpeg(jpegRecipe(QSize(2000, 1500), JpegColours::YCbCr420, true, true))
            << jpeg(jpegRecipe(QSize(8, 8), JpegColours::YCbCr420, true, true));
        QTest::newRow("JPEG CMYK") << "jpg" << jpeg(jpegRecipe(QSize(1500, 1500), JpegColours::Cmyk, false, false))
                                   << jpeg(jpegRecipe(QSize(8, 8), JpegColours::Cmyk, false, false));

        PngFixtures::PngLayout interlaced;
        interlaced.interlaced = true;
        QTest::newRow("PNG 16-bit RGBA interlaced")
            << "png" << PngFixtures::png(PngFixtures::patternPng(QSize(1500, 1000), PngFixtures::Rgba, 16), interlaced)
            << PngFixtures::png(PngFixtures::patternPng(QSize(2, 2), PngFixtures::Rgba, 16), interlaced);
        QTest::newRow("PNG palette with alpha")
            << "png" << PngFixtures::png(PngFixtures::patternPng(QSize(1500, 1000), PngFixtures::Palette, 8, true))
            << PngFixtures::png(PngFixtures::patternPng(QSize(2, 2), PngFixtures::Palette, 8, true));

        PictureFixtures::GifRecipe gif;
        gif.screen = QSize(1500, 1200);
        gif.frames[0].rect = QRect(0, 0, 1500, 1200);
        gif.colours = 256;
        PictureFixtures::GifRecipe warmGif = gif;
        warmGif.screen = QSize(2, 2);
        warmGif.frames[0].rect = QRect(0, 0, 2, 2);
        QTest::newRow("GIF") << "gif" << PictureFixtures::gif(gif) << PictureFixtures::gif(warmGif);

        QTest::newRow("BMP with alpha") << "bmp" << bmpWithAlpha(QSize(2000, 1500)) << bmpWithAlpha(QSize(1, 1));

        QTest::newRow("PICT by the library") << "pict" << pictByTheProgram(dir.path(), QSize(1200, 900))
                                             << pictByTheProgram(dir.path(), QSize(16, 4));
        QTest::newRow("PICT of a map one pixel wide, 6000 tall")
            << "pict"
            << PictureFixtures::pictOfOpcodes(QSize(1, 6000), PictureFixtures::pictIndexedMap(QRect(0, 0, 1, 6000), 1))
            << PictureFixtures::pictOfOpcodes(QSize(1, 2), PictureFixtures::pictIndexedMap(QRect(0, 0, 1, 2), 1));
    }
    void legalPicturesDecodeWithinTheirAllowance()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, warm);
        const QString path = written(QStringLiteral("picture.") + extension, bytes);
        const QString warmPath = written(QStringLiteral("warm.") + extension, warm);
        const DecoderLimits::Allowance allowed = DecoderLimits::allowance(headerOf(path));
        QVERIFY(allowed.memoryBytes > DecoderLimits::MemoryFloor);

        // A program of its own: a child forked from this one could find a
        // lock held by one of its threads.
        const ChildProcess::Result result = ChildProcess::runUnderFileSizeLimit(
            qint64(1) << 40, QStringLiteral("decode"),
            {warmPath, path, QString::number(allowed.cpuSeconds), QString::number(allowed.memoryBytes - DecoderLimits::MemoryFloor)});
        QVERIFY2(result.exitedNormally, qPrintable(result.output));
        QVERIFY2(result.exitCode == 0, qPrintable(QStringLiteral("%1: %2").arg(result.exitCode).arg(result.output)));
    }

    // Of two pictures of one frame, the one whose coding makes its
    // decoders work more is allowed more time: more bits a sample, a
    // slower coding, floating point behind its predictor, whole tiles far
    // past the frame, separate planes of a tile each; a JPEG's coding and
    // its sampling; PNG's depth; a GIF's image decoded off its canvas; a
    // PICT's rows; and the file itself where the reading holds it whole.
    void theAllowanceGrowsWithTheWorkOfTheCoding_data()
    {
        QTest::addColumn<Header>("cheaper");
        QTest::addColumn<Header>("costlier");
        const QSize frame(4000, 3000);
        QTest::newRow("TIFF Deflate 8-bit, LZMA 8-bit")
            << tiffHeader(frame, COMPRESSION_ADOBE_DEFLATE, 8, 3) << tiffHeader(frame, COMPRESSION_LZMA, 8, 3);
        QTest::newRow("TIFF LZMA 8-bit, LZMA 32-bit floats")
            << tiffHeader(frame, COMPRESSION_LZMA, 8, 3) << tiffHeader(frame, COMPRESSION_LZMA, 32, 4, 3);
        Header predicted = tiffHeader(frame, COMPRESSION_ADOBE_DEFLATE, 32, 4, 3);
        predicted.tiff.predictor = 3;
        QTest::newRow("TIFF Deflate floats, behind the float predictor")
            << tiffHeader(frame, COMPRESSION_ADOBE_DEFLATE, 32, 4, 3) << predicted;
        Header tiled = tiffHeader(QSize(300, 300), COMPRESSION_LZMA, 16, 4);
        tiled.tiff.tiled = true;
        tiled.tiff.tileWidth = 4096;
        tiled.tiff.tileLength = 4096;
        QTest::newRow("TIFF strips, one tile of 4096") << tiffHeader(QSize(300, 300), COMPRESSION_LZMA, 16, 4) << tiled;
        Header deep = tiled;
        deep.tiff.tileDepth = 2;
        deep.tiff.imageDepth = 2;
        QTest::newRow("TIFF a tile, two slices deep") << tiled << deep;
        Header uncompressed = tiffHeader(frame, COMPRESSION_NONE, 8, 3);
        Header bigger = uncompressed;
        bigger.fileBytes = qint64(3) << 30;
        QTest::newRow("TIFF a larger file") << uncompressed << bigger;

        QTest::newRow("JPEG sequential, progressive") << jpegHeader(frame, 0xc0, 1) << jpegHeader(frame, 0xc2, 1);
        QTest::newRow("JPEG progressive, arithmetic") << jpegHeader(frame, 0xc2, 1) << jpegHeader(frame, 0xc9, 1);
        QTest::newRow("JPEG 4:2:0, 4:4:4") << jpegHeader(frame, 0xc0, 2) << jpegHeader(frame, 0xc0, 1);

        Header png8;
        png8.kind = Kind::PNG;
        png8.frame = frame;
        png8.png.bitDepth = 8;
        png8.png.colourType = 2;
        Header png16 = png8;
        png16.png.bitDepth = 16;
        png16.png.colourType = 6;
        QTest::newRow("PNG 8-bit RGB, 16-bit RGBA") << png8 << png16;

        Header gif;
        gif.kind = Kind::GIF;
        gif.frame = QSize(1000, 1000);
        gif.gif.image = QSize(1000, 1000);
        Header offCanvas = gif;
        offCanvas.gif.image = QSize(20000, 20000);
        QTest::newRow("GIF an image mostly off its canvas") << gif << offCanvas;

        Header pict;
        pict.kind = Kind::PICT;
        pict.frame = QSize(100, 100);
        Header tall = pict;
        tall.frame = QSize(1, 10000);
        QTest::newRow("PICT of as many pixels, far taller") << pict << tall;
    }
    void theAllowanceGrowsWithTheWorkOfTheCoding()
    {
        QFETCH(Header, cheaper);
        QFETCH(Header, costlier);
        QVERIFY(DecoderLimits::cost(cheaper).cpuNanoseconds < DecoderLimits::cost(costlier).cpuNanoseconds);
        QVERIFY(DecoderLimits::allowance(cheaper).cpuSeconds <= DecoderLimits::allowance(costlier).cpuSeconds);
        QVERIFY(DecoderLimits::allowance(cheaper).memoryBytes <= DecoderLimits::allowance(costlier).memoryBytes);
    }

    // The allowance is what PictReader's checks let a PICT of the frame
    // cost: every picture they pass is within it.
    void aPictsAllowanceHoldsWhatItsChecksAdmit()
    {
        for (const QSize frame : {QSize(1, 32767), QSize(64, 32767), QSize(2, 2), QSize(4000, 3000), QSize(32767, 32767)}) {
            Header h;
            h.kind = Kind::PICT;
            h.frame = frame;
            const PictReader::Bounds bounds = PictReader::bounds(frame);
            QVERIFY(DecoderLimits::cost(h).memoryBytes >= bounds.memoryBytes);
            QVERIFY(DecoderLimits::allowance(h).memoryBytes >= DecoderLimits::MemoryFloor + bounds.memoryBytes);
        }
    }

    // A header's numbers, whatever they are, give limits of at least the
    // floors and no overflow: a hostile directory's tiles and samples
    // multiply far past 64 bits.
    void hostileHeadersGiveFiniteLimits_data()
    {
        QTest::addColumn<Header>("header");
        Header tiff = tiffHeader(QSize(32768, 32768), 99999, 65535, 65535);
        tiff.tiff.tiled = true;
        tiff.tiff.tileWidth = 0xffffffffu;
        tiff.tiff.tileLength = 0xffffffffu;
        tiff.tiff.tileDepth = 0xffffffffu;
        tiff.tiff.planar = 2;
        tiff.fileBytes = LLONG_MAX;
        QTest::newRow("TIFF of the largest tiles") << tiff;
        Header noFrame = tiff;
        noFrame.frame = QSize();
        noFrame.tiff.stored = QSize();
        QTest::newRow("TIFF without a frame") << noFrame;
        Header jpeg = jpegHeader(QSize(32768, 32768), 0xca, 15);
        jpeg.jpeg.components = 255;
        QTest::newRow("JPEG of every component and factor") << jpeg;
        Header gif;
        gif.kind = Kind::GIF;
        gif.frame = QSize(32768, 32768);
        gif.gif.image = QSize(65535, 65535);
        gif.fileBytes = LLONG_MAX;
        QTest::newRow("GIF") << gif;
        Header pict;
        pict.kind = Kind::PICT;
        pict.frame = QSize(32768, 32768);
        pict.fileBytes = LLONG_MAX;
        QTest::newRow("PICT") << pict;
        QTest::newRow("nothing") << Header();
    }
    void hostileHeadersGiveFiniteLimits()
    {
        QFETCH(Header, header);
        const DecoderLimits::Allowance allowed = DecoderLimits::allowance(header);
        QVERIFY(allowed.cpuSeconds >= DecoderLimits::CpuFloorSeconds);
        QVERIFY(allowed.cpuSeconds <= INT_MAX / 4);
        QVERIFY(allowed.memoryBytes >= DecoderLimits::MemoryFloor);
    }
};

int main(int argc, char* argv[])
{
    int exitCode = 0;
    if (ChildProcess::runChildRole(argc, argv, {{QStringLiteral("decode"), decodeWithin}}, &exitCode))
        return exitCode;
    QGuiApplication app(argc, argv);
    DecoderLimitsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_DecoderLimits.moc"
