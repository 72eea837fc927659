/*
 * Checks PictureHeader::read, which gives a file's kind, frame and coding from a bounded number of
 * reads, against what the program decodes. BMP, JPEG, PNG, GIF, TIFF and PICT fixtures are built
 * in memory, often altered by the helpers in the anonymous namespace. Each is written into one
 * temporary directory by written() and read back through headerOf(), which opens its own
 * descriptor as the program does. The first data-driven test also opens each file with
 * PictureFile::openInProcess and requires the header's frame to equal the decoded image's size.
 * The other tests check refusals, the read bounds, the untouched file offset and the coding
 * fields.
 */
#include "PictureFixtures.h"
#include "PngFixtures.h"
#include "TestFiles.h"
#include "TiffFixtures.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/PictureHeader.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

using PictureFixtures::BmpCoding;
using PictureFixtures::JpegColours;
using PictureFixtures::JpegRecipe;
using PictureHeader::Kind;
using TiffFixtures::SampleRecipe;
using TiffFixtures::TiffRecipe;

// Registers Kind with Qt's meta-type system, which QTest::addColumn<Kind> and QFETCH need in order
// to store and fetch it in a data table.
Q_DECLARE_METATYPE(PictureHeader::Kind)

namespace {

// A segment of a JPEG stream: its marker, its length and its data.
QByteArray jpegSegment(int marker, const QByteArray& data)
{
    QByteArray s;
    s.append(char(0xff));
    s.append(char(marker));
    // The length counts its own two bytes but not the marker, high byte first: 4 data bytes give
    // length 6, written 0x00 0x06. Every caller here keeps data at or under 65533 bytes, so the
    // length fits its 16 bits.
    const int length = int(data.size()) + 2;
    s.append(char(length >> 8));
    s.append(char(length & 0xff));
    return s + data;
}

// The JPEG with `bytes` put right after its start marker, before any of
// its own segments.
QByteArray withBeforeFrame(const QByteArray& jpeg, const QByteArray& bytes)
{
    // The first two bytes are the start marker, so whatever is inserted comes before the stream's
    // first segment; `bytes` are taken as given, whole segments or deliberately odd bytes.
    return jpeg.left(2) + bytes + jpeg.mid(2);
}

// Sets only these five fields; others such as scans and restartRows keep their defaults until a
// caller sets them afterwards.
JpegRecipe jpegRecipe(int width, int height, JpegColours colours, bool progressive = false, bool arithmetic = false)
{
    JpegRecipe r;
    r.width = width;
    r.height = height;
    r.colours = colours;
    r.progressive = progressive;
    r.arithmetic = arithmetic;
    return r;
}

// The GIF of the recipe, with `blocks` (whole extension blocks) put
// between its global palette and its first block.
QByteArray gifWithBlocks(const PictureFixtures::GifRecipe& recipe, const QByteArray& blocks)
{
    const QByteArray gif = PictureFixtures::gif(recipe);
    // bits is the smallest count, at least 1, for which 2^bits entries hold recipe.colours, and
    // the palette is taken to be that many entries of three bytes each.
    int bits = 1;
    while ((1 << bits) < recipe.colours)
        ++bits;
    // For 5 colours, bits is 3, giving 8 entries and a first block at 13 + 24 = 37; 2 or fewer
    // colours still give 2 entries and a start of 19.
    const int start = 13 + 3 * (1 << bits);
    return gif.left(start) + blocks + gif.mid(start);
}

// A comment extension of `bytes` bytes in sub-blocks of 255.
QByteArray gifComment(int bytes)
{
    QByteArray b("\x21\xfe", 2);
    // Each sub-block is a size byte followed by that many bytes, so 300000 bytes make 1176 full
    // blocks of 255 and a last one of 120.
    for (int left = bytes; left > 0; left -= 255) {
        const int size = std::min(left, 255);
        b.append(char(size));
        b.append(QByteArray(size, 'c'));
    }
    // A sub-block of size zero ends the extension; for bytes of 0 the loop adds nothing and this
    // terminator follows the opening two bytes directly.
    b.append('\0');
    return b;
}

// Sets only the screen and the first frame's rectangle, so the rectangle can lie inside the
// screen, beyond it, or against a screen of no size, as the rows below need.
PictureFixtures::GifRecipe gifRecipe(QSize screen, QRect image)
{
    PictureFixtures::GifRecipe r;
    r.screen = screen;
    r.frames[0].rect = image;
    return r;
}

// An empty tile size keeps the default layout without tiles; compression defaults to none.
SampleRecipe samples(QSize size, int orientation, QSize tile = QSize(), int compression = COMPRESSION_NONE)
{
    SampleRecipe r;
    r.size = size;
    r.orientation = orientation;
    r.tile = tile;
    r.compression = compression;
    return r;
}

TiffRecipe tiffRecipe(TiffFixtures::TiffKind kind, bool bigTiff, bool bigEndian, QSize tile = QSize())
{
    TiffRecipe r;
    r.kind = kind;
    r.bigTiff = bigTiff;
    r.bigEndian = bigEndian;
    r.tile = tile;
    return r;
}

} // namespace

class PictureHeaderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Every file goes into the one temporary directory, so a later row that uses the same name
    // replaces the earlier file.
    QString written(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        TestFiles::writeBytes(path, bytes);
        return path;
    }

    // The header of the file, read as the program reads it, with every
    // bound of the reading held.
    PictureHeader::Header headerOf(const QString& path)
    {
        // Opened read-only and closed on exec; if opening fails, a default-constructed Header is
        // returned instead of a failure.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        // The descriptor is closed only after read returns, so read works on a descriptor that it
        // does not close itself.
        const PictureHeader::Header header = PictureHeader::read(fd, path);
        ::close(fd);
        return header;
    }

    QByteArray pictByTheProgram(QSize size)
    {
        // Fills the image with a pattern that depends on both coordinates, so the written file
        // holds varied pixels rather than one colour.
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x * 7, y * 3, (x ^ y) * 5));
        const QString path = dir.filePath(QStringLiteral("made.pict"));
        QString error;
        // A failed write only logs a warning; whatever bytes are at the path are still returned.
        if (!PictReader::write(image, path, &error))
            qWarning() << error;
        return TestFiles::readBytes(path);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every test writes into dir, so a directory that could not be made stops the run first;
        // the graphics library is started once, before any picture is made or opened.
        QVERIFY(dir.isValid());
        PictureFixtures::startGraphicsLibrary();
    }

    // The program takes pixels of exactly the frame the header gives and
    // refuses any other, so every legal file's frame must be the size of
    // the picture its reading gives back: for every kind, every layout
    // that moves the frame or sizes it another way (rows from the top, the
    // core header's words, segments and fill before a JPEG's frame header,
    // a thumbnail's frame inside one of them, a GIF's canvas from its
    // screen or its first image, a TIFF turned by its orientation, in
    // either byte order, classic or BigTIFF, tiles, values kept far from
    // the directory, tags that come twice), read within the bounds.
    void everyLegalFilesFrameIsThePictureItOpensAs_data()
    {
        // Each row gives the name to write under, the bytes, and the kind the header must report;
        // names without a picture extension check that the content alone gives the kind.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Kind>("kind");

        using PictureFixtures::bmp;
        using PictureFixtures::bmpRecipe;
        // bmpRecipe is passed, in order, bits per pixel, coding, rows from the top, and the info
        // header's size, with 12 used for the core header.
        QTest::newRow("BMP bottom-up") << "a.bmp" << bmp(bmpRecipe(24)) << Kind::BMP;
        QTest::newRow("BMP top-down") << "a.bmp" << bmp(bmpRecipe(24, BmpCoding::Plain, true)) << Kind::BMP;
        QTest::newRow("BMP core header") << "a.bmp" << bmp(bmpRecipe(8, BmpCoding::Plain, false, 12)) << Kind::BMP;
        QTest::newRow("BMP core header, top-down") << "a.bmp" << bmp(bmpRecipe(24, BmpCoding::Plain, true, 12)) << Kind::BMP;
        QTest::newRow("BMP run-length") << "a.bmp" << bmp(bmpRecipe(8, BmpCoding::RunLength)) << Kind::BMP;
        QTest::newRow("BMP bit fields, version 5 header")
            << "a.bmp" << bmp(PictureFixtures::withMasks(bmpRecipe(32, BmpCoding::BitFields, false, 124), 0xff0000, 0xff00, 0xff, 0xff000000))
            << Kind::BMP;
        QTest::newRow("BMP named as no kind") << "a.dat" << bmp(bmpRecipe(4)) << Kind::BMP;

        using PictureFixtures::jpeg;
        // plain is the base for every row that inserts bytes before the frame, so each of those
        // files still opens as a 61 by 45 picture.
        const QByteArray plain = jpeg(jpegRecipe(61, 45, JpegColours::YCbCr420));
        QTest::newRow("JPEG 4:2:0") << "a.jpg" << plain << Kind::JPEG;
        QTest::newRow("JPEG 4:4:4") << "a.jpg" << jpeg(jpegRecipe(70, 9, JpegColours::YCbCr444)) << Kind::JPEG;
        QTest::newRow("JPEG grey") << "a.jpeg" << jpeg(jpegRecipe(17, 33, JpegColours::Grey)) << Kind::JPEG;
        QTest::newRow("JPEG CMYK") << "a.jpg" << jpeg(jpegRecipe(40, 23, JpegColours::Cmyk)) << Kind::JPEG;
        QTest::newRow("JPEG luma sampled 4 x 4") << "a.jpg" << [] {
            JpegRecipe r = jpegRecipe(77, 41, JpegColours::YCbCrLuma4x4);
            // The only row here that sets scans, to three.
            r.scans = 3;
            return jpeg(r);
        }() << Kind::JPEG;
        QTest::newRow("JPEG progressive") << "a.jpg" << jpeg(jpegRecipe(61, 45, JpegColours::YCbCr420, true)) << Kind::JPEG;
        QTest::newRow("JPEG arithmetic") << "a.jpg" << jpeg(jpegRecipe(61, 45, JpegColours::YCbCr444, false, true)) << Kind::JPEG;
        QTest::newRow("JPEG arithmetic, progressive")
            << "a.jpg" << jpeg(jpegRecipe(33, 65, JpegColours::YCbCr420, true, true)) << Kind::JPEG;
        QTest::newRow("JPEG with restart markers") << "a.jpg" << [] {
            JpegRecipe r = jpegRecipe(64, 64, JpegColours::YCbCr420);
            r.restartRows = 1;
            return jpeg(r);
        }() << Kind::JPEG;
        // An application segment holding a whole JPEG of another frame, as
        // a thumbnail is held.
        const QByteArray thumbnail = jpeg(jpegRecipe(8, 6, JpegColours::YCbCr444));
        QTest::newRow("JPEG with a thumbnail before its frame")
            << "a.jpg" << withBeforeFrame(plain, jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + thumbnail)) << Kind::JPEG;
        QByteArray large;
        // 120 segments of 65533 data bytes, 65537 bytes each with marker and length, put 7864440
        // bytes before the frame; the markers cycle through 14 values from 0xe1 and the data
        // through three byte values from 0xd8.
        for (int i = 0; i < 120; ++i)
            large += jpegSegment(0xe1 + i % 14, QByteArray(65533, char(0xd8 + i % 3)));
        QTest::newRow("JPEG with 7.5 MB of application segments before its frame")
            << "a.jpg" << withBeforeFrame(plain, large) << Kind::JPEG;
        QByteArray many;
        // Odd indexes give 0xfe segments and even ones 0xe5, each with 0 to 6 data bytes, so some
        // carry a length of exactly 2 and no data at all.
        for (int i = 0; i < 2000; ++i)
            many += jpegSegment(i % 2 ? 0xfe : 0xe5, QByteArray(i % 7, char(0xc0)));
        QTest::newRow("JPEG with 2000 short segments before its frame")
            << "a.jpg" << withBeforeFrame(plain, many) << Kind::JPEG;
        // libjpeg takes a length short of its own two bytes for nought in
        // an application segment or a comment, and passes over bytes other
        // than 0xff before a marker (with a warning), and fill.
        QTest::newRow("JPEG with odd bytes between its segments")
            << "a.jpg"
            << withBeforeFrame(plain, QByteArray("\xff\xe3\x00\x01", 4) + QByteArray("\xff\xfe\x00\x00", 4)
                                          + QByteArray("junk\xc0\x01", 6) + QByteArray("\xff\xff\xff\xff", 4)
                                          + QByteArray("\xff\x00", 2) + jpegSegment(0xe0, "JFIF"))
            << Kind::JPEG;
        QTest::newRow("JPEG named as no kind") << "a" << plain << Kind::JPEG;

        using PngFixtures::patternPng;
        QTest::newRow("PNG") << "a.png" << PngFixtures::png(patternPng(QSize(31, 17), PngFixtures::Rgb, 8)) << Kind::PNG;
        // Only the interlace flag differs from a default layout.
        PngFixtures::PngLayout interlaced;
        interlaced.interlaced = true;
        QTest::newRow("PNG interlaced")
            << "a.png" << PngFixtures::png(patternPng(QSize(13, 29), PngFixtures::Rgba, 16), interlaced) << Kind::PNG;
        QTest::newRow("PNG palette") << "a.png" << PngFixtures::png(patternPng(QSize(40, 3), PngFixtures::Palette, 4, true))
                                     << Kind::PNG;

        using PictureFixtures::gif;
        QTest::newRow("GIF") << "a.gif" << gif(PictureFixtures::GifRecipe()) << Kind::GIF;
        QTest::newRow("GIF, image inside its screen") << "a.gif" << gif(gifRecipe(QSize(80, 60), QRect(10, 5, 30, 20)))
                                                       << Kind::GIF;
        QTest::newRow("GIF, image off its screen") << "a.gif" << gif(gifRecipe(QSize(40, 30), QRect(30, 20, 25, 21)))
                                                    << Kind::GIF;
        QTest::newRow("GIF, empty screen") << "a.gif" << gif(gifRecipe(QSize(0, 0), QRect(7, 3, 25, 21))) << Kind::GIF;
        QTest::newRow("GIF, screen of no width") << "a.gif" << gif(gifRecipe(QSize(0, 50), QRect(7, 3, 25, 21)))
                                                  << Kind::GIF;
        // 16-bit sides are never more than ten times a frame and past
        // 16384: a screen as wide as a picture may be is believed over a
        // single pixel.
        QTest::newRow("GIF, a screen far wider than its image")
            << "a.gif" << gif(gifRecipe(QSize(32767, 2), QRect(0, 0, 1, 1))) << Kind::GIF;
        // The screen matches the image, while loop, comment and transparency add extensions ahead
        // of it; the two rows after the next reuse this recipe to insert more blocks.
        PictureFixtures::GifRecipe extended = gifRecipe(QSize(50, 40), QRect(0, 0, 50, 40));
        extended.loop = true;
        extended.comment = true;
        extended.frames[0].transparent = 3;
        QTest::newRow("GIF with extensions before its image") << "a.gif" << gif(extended) << Kind::GIF;
        QTest::newRow("GIF with 600 KB of comments before its image")
            << "a.gif" << gifWithBlocks(extended, gifComment(300000) + gifComment(300000)) << Kind::GIF;
        // The toolkit's reader takes a graphic control extension's first
        // block by its length even when that is nought.
        QTest::newRow("GIF with an empty graphic control block")
            << "a.gif" << gifWithBlocks(extended, QByteArray("\x21\xf9\x00\x04\x00\x00\x00\x00\x00", 9)) << Kind::GIF;
        QTest::newRow("GIF named as no kind") << "a.img" << gif(gifRecipe(QSize(0, 0), QRect(2, 2, 9, 9))) << Kind::GIF;

        using TiffFixtures::TiffKind;
        using TiffFixtures::tiffByLibrary;
        // tiffRecipe is passed, in order, the kind, BigTIFF or classic, big- or little-endian, and
        // an optional tile size.
        QTest::newRow("TIFF") << "a.tif" << tiffByLibrary(tiffRecipe(TiffKind::Rgb, false, false)) << Kind::TIFF;
        QTest::newRow("TIFF big-endian") << "a.tif" << tiffByLibrary(tiffRecipe(TiffKind::Grey, false, true)) << Kind::TIFF;
        QTest::newRow("BigTIFF") << "a.tiff" << tiffByLibrary(tiffRecipe(TiffKind::Rgba, true, false)) << Kind::TIFF;
        QTest::newRow("BigTIFF big-endian") << "a.tif" << tiffByLibrary(tiffRecipe(TiffKind::Palette, true, true))
                                             << Kind::TIFF;
        QTest::newRow("TIFF in tiles") << "a.tif" << tiffByLibrary(tiffRecipe(TiffKind::Rgb, false, false, QSize(16, 16)))
                                       << Kind::TIFF;
        QTest::newRow("BigTIFF big-endian in tiles")
            << "a.tif" << tiffByLibrary(tiffRecipe(TiffKind::Rgb, true, true, QSize(32, 16))) << Kind::TIFF;
        // Each of the eight orientations is tried without tiles and with one tile larger than the
        // whole picture: 256 by 128 against 40 by 23.
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QTest::addRow("TIFF of orientation %d", orientation)
                << "a.tif" << TiffFixtures::tiffOfSamples(samples(QSize(29, 19), orientation)) << Kind::TIFF;
            QTest::addRow("TIFF of orientation %d in tiles far larger", orientation)
                << "a.tif" << TiffFixtures::tiffOfSamples(samples(QSize(40, 23), orientation, QSize(256, 128))) << Kind::TIFF;
        }
        // Orientation 6 with LZMA, big-endian, 32-bit floating samples and alpha, so several
        // layouts are combined in one file.
        SampleRecipe bigEndianTurned = samples(QSize(35, 12), 6, QSize(), COMPRESSION_LZMA);
        bigEndianTurned.bigEndian = true;
        bigEndianTurned.bits = 32;
        bigEndianTurned.format = SAMPLEFORMAT_IEEEFP;
        bigEndianTurned.alpha = true;
        QTest::newRow("TIFF big-endian, floating point, turned")
            << "a.tif" << TiffFixtures::tiffOfSamples(bigEndianTurned) << Kind::TIFF;
        // turned, of orientation 5, is the base for the rows that rewrite or add entries; the
        // frame each must give comes from opening the file, not from this table.
        const QByteArray turned = TiffFixtures::tiffOfSamples(samples(QSize(29, 19), 5));
        // libtiff reads one value of any ordinary integer type, drops an
        // orientation it does not know, and keeps the first of two entries.
        QTest::newRow("TIFF, orientation in a long word")
            << "a.tif" << TiffFixtures::withTiffValues(turned, TIFFTAG_ORIENTATION, TIFF_LONG, {7}) << Kind::TIFF;
        QTest::newRow("TIFF, orientation of nine")
            << "a.tif" << TiffFixtures::withTiffValues(turned, TIFFTAG_ORIENTATION, TIFF_SHORT, {9}) << Kind::TIFF;
        QTest::newRow("TIFF, orientation of two values")
            << "a.tif" << TiffFixtures::withTiffValues(turned, TIFFTAG_ORIENTATION, TIFF_SHORT, {6, 6}) << Kind::TIFF;
        QTest::newRow("TIFF, a second orientation")
            << "a.tif" << TiffFixtures::withTiffEntry(turned, {TIFFTAG_ORIENTATION, TIFF_SHORT, {1}}, 30) << Kind::TIFF;
        QTest::newRow("TIFF, a second width")
            << "a.tif" << TiffFixtures::withTiffEntry(turned, {TIFFTAG_IMAGEWIDTH, TIFF_LONG, {3000}}, 30) << Kind::TIFF;
        QTest::newRow("TIFF, width in a short word")
            << "a.tif" << TiffFixtures::withTiffValues(turned, TIFFTAG_IMAGEWIDTH, TIFF_SHORT, {29}) << Kind::TIFF;
        // Values far from the directory, read where they are.
        const QByteArray rgb = TiffFixtures::tiffOfSamples(samples(QSize(29, 19), 8));
        // 300000 zero bytes appended to the file leave room for the three values to lie far from
        // the directory.
        QTest::newRow("TIFF, its bits a sample far past the directory")
            << "a.tif"
            << TiffFixtures::withTiffValues(rgb + QByteArray(300000, '\0'), TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {8, 8, 8})
            << Kind::TIFF;
        // 3000 entries of unknown tags are added, all of which the reading must step over within
        // its bounds.
        QTest::newRow("TIFF of 3000 more entries") << "a.tif" << TiffFixtures::withUnknownTiffTags(turned, 3000)
                                                   << Kind::TIFF;
        QTest::newRow("TIFF named as no kind") << "a.raw" << turned << Kind::TIFF;

        // (The library refuses the fourth of netpbm's pictures.)
        for (const char* name : {"heart", "pebbles", "shapes220", "shapes300"}) {
            // Each name fills in the path under the test data directory.
            QTest::addRow("PICT by netpbm, %s", name)
                << "a.pict" << TestFiles::readBytes(QStringLiteral(MIROVANE_TEST_DATA "/pict/netpbm-%1.pict").arg(QLatin1String(name)))
                << Kind::PICT;
        }
        // Two files written by PictReader::write, the second 3 pixels wide and 700 tall and named
        // with the .pct extension.
        QTest::newRow("PICT by the program") << "a.pict" << pictByTheProgram(QSize(45, 31)) << Kind::PICT;
        QTest::newRow("PICT by the program, tall") << "a.pct" << pictByTheProgram(QSize(3, 700)) << Kind::PICT;
        QTest::newRow("PICT by the library, indexed")
            << "a.pic" << PictureFixtures::pictByLibrary(QSize(20, 12), PictureFixtures::PictPixels::Indexed) << Kind::PICT;
        QTest::newRow("PICT version 1") << "a.pict" << PictureFixtures::pictVersion1(QSize(33, 9)) << Kind::PICT;
    }
    // The file is opened as the program opens it first; a fixture that throws fails the row with
    // the exception's message, since there is then no picture to compare against.
    void everyLegalFilesFrameIsThePictureItOpensAs()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(Kind, kind);
        const QString path = written(name, bytes);
        PicturePtr picture;
        try {
            picture = PictureFile::openInProcess(path);
        } catch (const FrameworkException& e) {
            QFAIL(qPrintable(QStringLiteral("the fixture does not open: ") + e.message()));
        }
        // The header is read afterwards through a separate descriptor on the same path.
        const PictureHeader::Header header = headerOf(path);
        QCOMPARE(header.kind, kind);
        // For a turned TIFF this is the size after turning, as theCodingIsReadWithTheFrame checks
        // with stored 100 by 30 and frame 30 by 100.
        QCOMPARE(header.frame, picture->image().size());
        // fileBytes must count the whole file, even where the reading stopped long before its end.
        QCOMPARE(header.fileBytes, qint64(bytes.size()));
        // read counts its own reads and bytes, and both must stay within its limits even for the
        // 7.5 MB and 3000-entry rows.
        QVERIFY(header.reads <= PictureHeader::MostReads);
        QVERIFY(header.bytesRead <= PictureHeader::MostBytes);
    }

    // Whatever the file, its header is read in a few reads of a few bytes:
    // where the bounds end before the frame is found, there is none, and
    // the reading is the one to judge the file.
    void headersPastTheBoundsHaveNoFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");

        // 400 segments of 6000 data bytes, 6004 bytes each, put 2401600 bytes before the frame.
        const QByteArray plain = PictureFixtures::jpeg(jpegRecipe(61, 45, JpegColours::YCbCr420));
        QByteArray segments;
        for (int i = 0; i < 400; ++i)
            segments += jpegSegment(0xe1, QByteArray(6000, 'x'));
        QTest::newRow("JPEG of 400 segments before its frame") << "a.jpg" << withBeforeFrame(plain, segments);
        // 2 << 20 is 2097152 bytes.
        QTest::newRow("JPEG of 2 MB of stray bytes before its frame")
            << "a.jpg" << withBeforeFrame(plain, QByteArray(2 << 20, '\x01'));
        QTest::newRow("JPEG of 2 MB of fill before its frame")
            << "a.jpg" << withBeforeFrame(plain, QByteArray(2 << 20, '\xff'));
        QTest::newRow("GIF of 2 MB of comments before its image")
            << "a.gif" << gifWithBlocks(PictureFixtures::GifRecipe(), gifComment(2 << 20));
        const QByteArray tiff = TiffFixtures::tiffOfSamples(samples(QSize(29, 19), 1));
        // 500000 shorts are a million bytes of values, far more than the 3 samples a pixel set
        // just before.
        std::vector<double> bits(500000, 8.0);
        QTest::newRow("TIFF of a million bytes of bits a sample")
            << "a.tif" << TiffFixtures::withTiffValues(TiffFixtures::withTiffValue(tiff, TIFFTAG_SAMPLESPERPIXEL, 3),
                                                      TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, bits);
    }
    void headersPastTheBoundsHaveNoFrame()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const PictureHeader::Header header = headerOf(written(name, bytes));
        // Once the bounds run out, the frame must be left invalid rather than guessed, and the
        // counts must still stay within their limits.
        QVERIFY(!header.frame.isValid());
        QVERIFY(header.reads <= PictureHeader::MostReads);
        QVERIFY(header.bytesRead <= PictureHeader::MostBytes);
    }

    // Content of none of the kinds is none, whatever its name; a file
    // named as a PICT is one, whatever its content; a header cut short or
    // claiming no pixels gives no frame.
    void filesOfNoKindOrNoFrameHaveNone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Kind>("kind");
        // The content matches none of the kinds, so the .png name does not make it a PNG.
        QTest::newRow("text named as a PNG") << "a.png" << QByteArray("P1\n2 2\n0 1 1 0\n") << Kind::None;
        QTest::newRow("empty") << "a.bmp" << QByteArray() << Kind::None;
        QTest::newRow("GIF of another version") << "a.gif" << QByteArray("GIF88a\x02\x00\x02\x00\x00\x00\x00", 13)
                                                 << Kind::None;
        QTest::newRow("a TIFF's start without its version") << "a.tif" << QByteArray("II\x2b\x01", 4) << Kind::None;
        // A valid JPEG, yet the .pict name makes its kind PICT, and read by PICT rules it gives no
        // frame.
        QTest::newRow("a JPEG named as a PICT")
            << "a.pict" << PictureFixtures::jpeg(jpegRecipe(61, 45, JpegColours::Grey)) << Kind::PICT;
        // Only the first 20 bytes are kept: the signature and the width, but not the height.
        QTest::newRow("PNG cut in its header") << "a.png" << PngFixtures::png(PngFixtures::patternPng(QSize(3, 3), 0, 8)).left(20)
                                               << Kind::PNG;
        QTest::newRow("BMP of no rows") << "a.bmp" << [] {
            QByteArray b = PictureFixtures::bmp(PictureFixtures::bmpRecipe(24));
            // Zeroes the four bytes from offset 22, the height when the info header follows the
            // 14-byte file header, so the picture has no rows.
            std::fill(b.begin() + 22, b.begin() + 26, '\0');
            return b;
        }() << Kind::BMP;
        QTest::newRow("BMP of an unknown header") << "a.bmp" << [] {
            QByteArray b = PictureFixtures::bmp(PictureFixtures::bmpRecipe(24));
            // Offset 14 holds the info header's size; 41 is not a size of any header the row name
            // accepts as known.
            b[14] = char(41);
            return b;
        }() << Kind::BMP;
        // The JFIF segment's length claims more data than the 11-byte file holds.
        QTest::newRow("JPEG ending before its frame") << "a.jpg" << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\0", 11)
                                                      << Kind::JPEG;
        QTest::newRow("JPEG with a scan before its frame")
            << "a.jpg" << withBeforeFrame(PictureFixtures::jpeg(jpegRecipe(8, 8, JpegColours::Grey)), "\xff\xda\x00\x02")
            << Kind::JPEG;
        // The stream ends straight after the screen descriptor, with no image block.
        QTest::newRow("GIF of no image") << "a.gif" << QByteArray("GIF89a\x02\x00\x02\x00\x00\x00\x00\x3b", 14) << Kind::GIF;
        // The directory offset, 65535, points far past the 8-byte file.
        QTest::newRow("TIFF of a directory past its end") << "a.tif" << QByteArray("II*\0\xff\xff\x00\x00", 8) << Kind::TIFF;
        // 520 zero bytes named .pict: the name gives the kind, but there is no frame.
        QTest::newRow("PICT too short for its frame") << "a.pict" << QByteArray(520, '\0') << Kind::PICT;
    }
    void filesOfNoKindOrNoFrameHaveNone()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(Kind, kind);
        const PictureHeader::Header header = headerOf(written(name, bytes));
        QCOMPARE(header.kind, kind);
        QVERIFY(!header.frame.isValid());
    }

    // The header is read without moving the file's offset, which the
    // decoding goes on from.
    void theFilesOffsetStaysWhereItWas()
    {
        const QString path = written(QStringLiteral("a.jpg"), PictureFixtures::jpeg(jpegRecipe(61, 45, JpegColours::Grey)));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // The offset is moved to 5 before reading, and the same descriptor must still stand at 5
        // afterwards, so the decoding that follows starts where it expects.
        QCOMPARE(::lseek(fd, 5, SEEK_SET), off_t(5));
        const PictureHeader::Header header = PictureHeader::read(fd, path);
        QCOMPARE(header.frame, QSize(61, 45));
        QCOMPARE(::lseek(fd, 0, SEEK_CUR), off_t(5));
        ::close(fd);
    }

    // What the limits are set from: the coding as its header tells it.
    void theCodingIsReadWithTheFrame()
    {
        // Progressive, arithmetic-coded and 4:2:0, so each coding flag and the sampling factors
        // are set.
        JpegRecipe progressive = jpegRecipe(64, 32, JpegColours::YCbCr420, true, true);
        const PictureHeader::Header jpeg = headerOf(written(QStringLiteral("a.jpg"), PictureFixtures::jpeg(progressive)));
        QVERIFY(jpeg.jpeg.progressive);
        QVERIFY(jpeg.jpeg.arithmetic);
        QCOMPARE(jpeg.jpeg.precision, 8);
        QCOMPARE(jpeg.jpeg.components, 3);
        // 4:2:0 shows as the first component sampled 2 by 2 and the second 1 across.
        QCOMPARE(jpeg.jpeg.horizontal[0], 2);
        QCOMPARE(jpeg.jpeg.vertical[0], 2);
        QCOMPARE(jpeg.jpeg.horizontal[1], 1);

        PngFixtures::PngLayout interlaced;
        interlaced.interlaced = true;
        const PictureHeader::Header png = headerOf(written(
            QStringLiteral("a.png"), PngFixtures::png(PngFixtures::patternPng(QSize(5, 5), PngFixtures::GreyAlpha, 16), interlaced)));
        QCOMPARE(png.png.bitDepth, 16);
        QCOMPARE(png.png.colourType, int(PngFixtures::GreyAlpha));
        QVERIFY(png.png.interlaced);

        const PictureHeader::Header gif =
            headerOf(written(QStringLiteral("a.gif"), PictureFixtures::gif(gifRecipe(QSize(90, 80), QRect(3, 4, 20, 10)))));
        QCOMPARE(gif.gif.image, QSize(20, 10));

        SampleRecipe r = samples(QSize(100, 30), 6, QSize(64, 32), COMPRESSION_LZMA);
        r.bits = 16;
        r.alpha = true;
        r.planes = true;
        const PictureHeader::Header tiff = headerOf(written(QStringLiteral("a.tif"), TiffFixtures::tiffOfSamples(r)));
        // The stored size stays 100 by 30 while orientation 6 turns the frame to 30 by 100; alpha
        // makes four samples and separate planes give planar configuration 2.
        QCOMPARE(tiff.tiff.stored, QSize(100, 30));
        QCOMPARE(tiff.frame, QSize(30, 100));
        QCOMPARE(tiff.tiff.compression, quint64(COMPRESSION_LZMA));
        QCOMPARE(tiff.tiff.bitsPerSample, quint64(16));
        QCOMPARE(tiff.tiff.samplesPerPixel, quint64(4));
        QCOMPARE(tiff.tiff.planar, quint64(2));
        QVERIFY(tiff.tiff.tiled);
        QCOMPARE(tiff.tiff.tileWidth, quint64(64));
        QCOMPARE(tiff.tiff.tileLength, quint64(32));

        const PictureHeader::Header bmp = headerOf(written(
            QStringLiteral("a.bmp"), PictureFixtures::bmp(PictureFixtures::bmpRecipe(8, BmpCoding::RunLength))));
        QCOMPARE(bmp.bmp.bits, 8);
        // Run-length coding of an 8-bit BMP reads back as compression 1.
        QCOMPARE(bmp.bmp.compression, 1);
    }
};

// Builds a main that needs no GUI application object; the moc output is included because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(PictureHeaderTest)
#include "test_PictureHeader.moc"
