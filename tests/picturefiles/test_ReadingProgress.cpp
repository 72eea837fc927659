/*
 * Checks that reading a picture file tells a listener the picture's frame size and then each band
 * of rows as the reader makes them, for BMP, JPEG, PNG, TIFF, GIF and PICT files built by the
 * fixtures at 320 by 600. A Recorder is put in place through Listening only while a reading runs.
 * It copies each band it is told and overwrites that band with the poison. The tests then hold the
 * recorded facts against a reading made with no listener: the size told once and first, every row
 * told once, bands no smaller than RowBands::LeastBytes, and the picture left poisoned. A second
 * test checks that files the readers refuse tell nothing at all.
 */
#include "PictureFixtures.h"
#include "PngFixtures.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "TiffFixtures.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/RowBands.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <vector>

using PictureFixtures::BmpCoding;
using PictureFixtures::JpegColours;
using PictureFixtures::JpegRecipe;
using TestFiles::writeBytes;

namespace {

// What no reader makes of an opaque picture: its alpha is not whole.
constexpr QRgb poison = 0x135a7c9eu;

// A listener that does what the decoding process does with what it is
// told: each band of rows is copied as it is told, and its memory given
// up, which here means overwritten with the poison, as given-up pages read
// back as nought there. A reader that reads or writes a row after telling
// it, or tells rows of another image than the picture it gives back,
// shows in the picture.
class Recorder : public PictureFile::Progress
{
public:
    // One rowsDone call as it came: its first row, its row count and the image's bytesPerLine
    // then, so count times bytesPerLine is the band's size in bytes, held against
    // RowBands::LeastBytes.
    struct Band
    {
        int first;
        int count;
        qsizetype bytesPerLine;
    };

    // Counts the calls and keeps the last frame. It also notes PixelMemory::reservedBytes at that
    // moment, so the test can see whether the picture's memory was already taken when the size was
    // told.
    void decoding(QSize frame) override
    {
        ++decodings;
        this->frame = frame;
        reservedAtDecoding = PixelMemory::reservedBytes();
    }

    // The first band fixes which pixels are expected, makes copies of the same size and format,
    // and starts a tally of nought for each row. A later band of other bits or another size only
    // sets otherImage. A band reaching past the image only sets outOfRange: with 600 rows, first
    // 590 and count 20 gives 610, which is flagged and neither copied nor tallied.
    void rowsDone(const QImage& image, int first, int count) override
    {
        // A band told before decoding is flagged but still recorded and copied.
        if (decodings == 0)
            rowsBeforeDecoding = true;
        if (!bits) {
            bits = image.constBits();
            copies = QImage(image.size(), image.format());
            times.assign(size_t(image.height()), 0);
        } else if (image.constBits() != bits || image.size() != copies.size()) {
            otherImage = true;
            return;
        }
        if (first < 0 || count <= 0 || first + count > image.height()) {
            outOfRange = true;
            return;
        }
        bands.push_back({first, count, image.bytesPerLine()});
        // Written through the bits the reader handed over: a copy of the
        // image would detach from them.
        auto* memory = const_cast<uchar*>(image.constBits());
        for (int y = first; y < first + count; ++y) {
            // The test wants each row told exactly once; a second telling of a row shows here as
            // 2.
            ++times[size_t(y)];
            uchar* row = memory + qsizetype(y) * image.bytesPerLine();
            // The copy and the poison both take each pixel as four bytes, one QRgb, so the copies
            // are whole rows of a 32-bit image.
            std::memcpy(copies.scanLine(y), row, size_t(image.width()) * 4);
            std::fill_n(reinterpret_cast<QRgb*>(row), image.width(), poison);
        }
    }

    int decodings = 0;
    QSize frame;
    // Held against the count taken just before the reading began.
    size_t reservedAtDecoding = 0;
    bool rowsBeforeDecoding = false;
    bool otherImage = false;
    bool outOfRange = false;
    // Where the first band's pixels live; the test compares it with the picture given back to show
    // the rows told were that picture's own.
    const uchar* bits = nullptr;
    // The picture assembled from the rows as they were told, before they were poisoned.
    QImage copies;
    std::vector<int> times;
    std::vector<Band> bands;
};

// The listener for the readings of this thread while it lives.
class Listening
{
public:
    // Sets the listener on construction and clears it to nullptr on destruction, so a reading that
    // throws still leaves later readings with none. Copying is deleted so the clearing happens
    // only once.
    explicit Listening(PictureFile::Progress* progress) { PictureFile::setProgress(progress); }
    ~Listening() { PictureFile::setProgress(nullptr); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
};

// Large enough for several bands of rows.
constexpr int wide = 320;
constexpr int high = 600;

// The fixtures' BMP recipe for these bits, coding and row order, with its size forced to wide by
// high.
PictureFixtures::BmpRecipe bmp(int bits, BmpCoding coding = BmpCoding::Plain, bool topDown = false)
{
    PictureFixtures::BmpRecipe r = PictureFixtures::bmpRecipe(bits, coding, topDown);
    r.width = wide;
    r.height = high;
    return r;
}

// A JPEG recipe of wide by high in the given colours, sequential unless progressive is asked for.
JpegRecipe jpeg(JpegColours colours, bool progressive = false)
{
    JpegRecipe r;
    r.width = wide;
    r.height = high;
    r.colours = colours;
    r.progressive = progressive;
    return r;
}

// A PNG of the fixtures' pattern at wide by high. Colour type, depth and transparency shape the
// pixels, and interlacing only the layout of the file.
QByteArray png(int colourType, int depth, bool interlaced = false, bool transparency = false)
{
    PngFixtures::PngLayout layout;
    layout.interlaced = interlaced;
    return PngFixtures::png(PngFixtures::patternPng(QSize(wide, high), colourType, depth, transparency), layout);
}

// Seven rows to a strip means strips seldom end where bands do. The 600 rows make 85 whole strips
// and a last strip of 5 rows.
TiffFixtures::SampleRecipe samples(int photometric, int bits, int format = SAMPLEFORMAT_UINT)
{
    TiffFixtures::SampleRecipe r;
    r.size = QSize(wide, high);
    r.photometric = photometric;
    r.bits = bits;
    r.format = format;
    r.rowsPerStrip = 7;
    return r;
}

// A recipe for a TIFF written through libtiff at wide by high. The tile size is left empty unless
// one is given.
TiffFixtures::LibtiffRecipe libtiff(TiffFixtures::TiffKind kind, int compression, QSize tile = QSize())
{
    TiffFixtures::LibtiffRecipe r;
    r.size = QSize(wide, high);
    r.kind = kind;
    r.compression = compression;
    r.tile = tile;
    return r;
}

} // namespace

// Every file is written into dir, which lasts for the whole run; path joins a name onto it.
class ReadingProgressTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    // Stops the run at once if the temporary folder could not be made, and starts the graphics
    // library before any reading.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        PictureFixtures::startGraphicsLibrary();
    }

    // A reading tells its listener the picture's size once, before
    // anything else and before it takes the picture's memory. Where the
    // reader makes the rows of the picture it gives back in order (opaque
    // pictures read straight into it), it tells every row once, in bands
    // of at least RowBands::LeastBytes but for the last, of that very
    // picture's memory, and never touches a row again: the picture made
    // of the rows as told equals the reading with no listener, pixel for
    // pixel, and the rows still hold what the listener left there. A
    // picture made again afterwards (laid over its matte, turned) tells
    // no row.
    void readingsTellTheirRowsAsTheyMakeThem_data()
    {
        // The extension decides which reader opens the file. streams says whether the rows are
        // expected to be told as they are made (true) or not at all (false).
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("streams");
        const QString bmpFile = QStringLiteral("bmp");
        QTest::newRow("BMP, 24 bits, bottom-up") << PictureFixtures::bmp(bmp(24)) << bmpFile << true;
        QTest::newRow("BMP, 24 bits, top-down") << PictureFixtures::bmp(bmp(24, BmpCoding::Plain, true)) << bmpFile << true;
        QTest::newRow("BMP, 16 bits, top-down") << PictureFixtures::bmp(bmp(16, BmpCoding::Plain, true)) << bmpFile << true;
        QTest::newRow("BMP, 8 bits, bottom-up") << PictureFixtures::bmp(bmp(8)) << bmpFile << true;
        {
            PictureFixtures::BmpRecipe r = bmp(8, BmpCoding::RunLength);
            r.jump = true;
            QTest::newRow("BMP, run-length, 8 bits, with a jump") << PictureFixtures::bmp(r) << bmpFile << true;
        }
        {
            PictureFixtures::BmpRecipe r = bmp(4, BmpCoding::RunLength, true);
            QTest::newRow("BMP, run-length, 4 bits, top-down") << PictureFixtures::bmp(r) << bmpFile << true;
        }
        {
            // Rows the codes never reach are told at the end.
            PictureFixtures::BmpRecipe r = bmp(8, BmpCoding::RunLength);
            // A third of the pixels: 320 times 600 over 3 is 64000, so the codes stop at row 200
            // and the remaining two thirds of the rows come only at the end.
            r.endAt = qint64(wide) * high / 3;
            QTest::newRow("BMP, run-length, ended a third of the way") << PictureFixtures::bmp(r) << bmpFile << true;
        }
        QTest::newRow("BMP, run-length, jumping to the top row")
            << PictureFixtures::runLengthBmp(8, QSize(wide, high), PictureFixtures::jumpingRunLengthCodes(8, QSize(wide, high)))
            << bmpFile << true;
        {
            PictureFixtures::BmpRecipe r = PictureFixtures::withMasks(bmp(32, BmpCoding::BitFields), 0x00ff0000u, 0x0000ff00u,
                                                                      0x000000ffu, 0xff000000u);
            r.infoSize = 108;
            // Four masks with alpha: not opaque, so no rows are expected to be told.
            QTest::newRow("BMP, bit fields with alpha") << PictureFixtures::bmp(r) << bmpFile << false;
        }

        const QString jpegFile = QStringLiteral("jpg");
        QTest::newRow("JPEG, sequential") << PictureFixtures::jpeg(jpeg(JpegColours::YCbCr420)) << jpegFile << true;
        QTest::newRow("JPEG, progressive") << PictureFixtures::jpeg(jpeg(JpegColours::YCbCr420, true)) << jpegFile << true;
        QTest::newRow("JPEG, grey") << PictureFixtures::jpeg(jpeg(JpegColours::Grey)) << jpegFile << true;
        QTest::newRow("JPEG, CMYK") << PictureFixtures::jpeg(jpeg(JpegColours::Cmyk)) << jpegFile << true;

        const QString pngFile = QStringLiteral("png");
        using namespace PngFixtures;
        QTest::newRow("PNG, colour") << png(Rgb, 8) << pngFile << true;
        QTest::newRow("PNG, colour, 16 bits") << png(Rgb, 16) << pngFile << true;
        QTest::newRow("PNG, palette") << png(Palette, 8) << pngFile << true;
        QTest::newRow("PNG, grey, 2 bits") << png(Grey, 2) << pngFile << true;
        // Interlaced rows are not made in order, and alpha makes a picture not opaque, so these
        // three tell no rows.
        QTest::newRow("PNG, colour, interlaced") << png(Rgb, 8, true) << pngFile << false;
        QTest::newRow("PNG, colour and alpha") << png(Rgba, 8) << pngFile << false;
        QTest::newRow("PNG, palette with alpha") << png(Palette, 8, false, true) << pngFile << false;

        const QString tiffFile = QStringLiteral("tif");
        using TiffFixtures::TiffKind;
        {
            TiffFixtures::TiffRecipe r;
            r.size = QSize(wide, high);
            r.coding = TiffFixtures::TiffCoding::Lzw;
            QTest::newRow("TIFF, colour, LZW strips") << TiffFixtures::tiffByLibrary(r) << tiffFile << true;
            r.size = QSize(1000, 800);
            r.coding = TiffFixtures::TiffCoding::None;
            // Over 2 MB: read whole into memory on huge pages.
            QTest::newRow("TIFF, colour, a large file") << TiffFixtures::tiffByLibrary(r) << tiffFile << true;
            r.size = QSize(wide, high);
            r.kind = TiffKind::Palette;
            // All 600 rows in one strip.
            r.rowsPerStrip = high;
            QTest::newRow("TIFF, palette, one strip") << TiffFixtures::tiffByLibrary(r) << tiffFile << true;
        }
        QTest::newRow("TIFF, colour, tiles")
            << TiffFixtures::tiffByLibtiff(libtiff(TiffKind::Rgb, COMPRESSION_ADOBE_DEFLATE, QSize(64, 48))) << tiffFile << true;
        QTest::newRow("TIFF, grey, 16 bits, tiles")
            << TiffFixtures::tiffByLibtiff([] {
                   auto r = libtiff(TiffKind::Grey, COMPRESSION_NONE, QSize(32, 32));
                   r.depth = 16;
                   return r;
               }())
            << tiffFile << true;
        {
            auto r = libtiff(TiffKind::Rgb, COMPRESSION_LZW);
            r.planes = true;
            QTest::newRow("TIFF, colour, separate planes") << TiffFixtures::tiffByLibtiff(r) << tiffFile << true;
        }
        QTest::newRow("TIFF, colour and alpha") << TiffFixtures::tiffByLibtiff(libtiff(TiffKind::Rgba, COMPRESSION_LZW))
                                                << tiffFile << false;
        // Mirrored or flipped pictures still tell their rows; orientations 6 and 8 turn the
        // picture, which is made again afterwards, so they tell none.
        for (int orientation : {2, 3, 4}) {
            TiffFixtures::SampleRecipe r = samples(PHOTOMETRIC_RGB, 8);
            r.orientation = orientation;
            QTest::addRow("TIFF, colour, orientation %d", orientation) << TiffFixtures::tiffOfSamples(r) << tiffFile << true;
        }
        {
            TiffFixtures::SampleRecipe r = samples(PHOTOMETRIC_RGB, 8);
            r.orientation = 6;
            QTest::newRow("TIFF, colour, turned") << TiffFixtures::tiffOfSamples(r) << tiffFile << false;
        }
        QTest::newRow("TIFF samples, CMYK, 16 bits") << TiffFixtures::tiffOfSamples(samples(PHOTOMETRIC_SEPARATED, 16))
                                                   << tiffFile << true;
        QTest::newRow("TIFF samples, CIE L*a*b*") << TiffFixtures::tiffOfSamples(samples(PHOTOMETRIC_CIELAB, 8)) << tiffFile
                                                << true;
        {
            TiffFixtures::SampleRecipe r = samples(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP);
            r.planes = true;
            QTest::newRow("TIFF samples, floating point, separate planes") << TiffFixtures::tiffOfSamples(r) << tiffFile
                                                                         << true;
            r.planes = false;
            r.tile = QSize(48, 32);
            r.orientation = 3;
            QTest::newRow("TIFF samples, floating point, tiles, from the bottom") << TiffFixtures::tiffOfSamples(r)
                                                                                << tiffFile << true;
            r.tile = QSize();
            r.orientation = 8;
            QTest::newRow("TIFF samples, floating point, turned") << TiffFixtures::tiffOfSamples(r) << tiffFile << false;
        }
        {
            TiffFixtures::SampleRecipe r = samples(PHOTOMETRIC_SEPARATED, 16);
            r.rowsPerStrip = high;
            QTest::newRow("TIFF samples, CMYK, 16 bits, a JBIG strip")
                << TiffFixtures::withStripInJbig(TiffFixtures::tiffOfSamples(r)) << tiffFile << true;
            // The same CMYK samples with alpha added: not opaque, so no rows.
            r.alpha = true;
            QTest::newRow("TIFF samples, CMYK and alpha") << TiffFixtures::tiffOfSamples(r) << tiffFile << false;
        }

        {
            PictureFixtures::GifRecipe r;
            r.screen = QSize(wide, high);
            // A frame smaller than the screen, set in from its corner.
            r.frames[0].rect = QRect(10, 20, 200, 300);
            QTest::newRow("GIF") << PictureFixtures::gif(r) << QStringLiteral("gif") << false;
        }
        // Only 80 rows high.
        QTest::newRow("PICT") << PictureFixtures::pictByLibrary(QSize(wide, 80), PictureFixtures::PictPixels::Direct)
                              << QStringLiteral("pict") << false;
    }
    // Each row first reads the file with no listener, as the picture to match. It then reads the
    // file again with the Recorder in place, inside a block so the listener is gone before the
    // checks run. A FrameworkException from the second reading fails the test with its message.
    void readingsTellTheirRowsAsTheyMakeThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QFETCH(bool, streams);
        QVERIFY(!bytes.isEmpty());
        const QString file = path(QStringLiteral("picture.") + extension);
        writeBytes(file, bytes);
        const PicturePtr plain = PictureFile::openInProcess(file);

        Recorder recorder;
        const size_t before = PixelMemory::reservedBytes();
        PicturePtr picture;
        {
            Listening listening(&recorder);
            try {
                picture = PictureFile::openInProcess(file);
            } catch (const FrameworkException& e) {
                QFAIL(qPrintable(e.message()));
            }
        }
        QCOMPARE(recorder.decodings, 1);
        QCOMPARE(recorder.frame, picture->size());
        // The plain picture is still held, so an equal count means the second picture's memory had
        // not yet been taken when its size was told.
        QCOMPARE(recorder.reservedAtDecoding, before);
        QVERIFY(!recorder.rowsBeforeDecoding);
        QVERIFY(!recorder.otherImage);
        QVERIFY(!recorder.outOfRange);
        // Bands must come exactly where the row says they stream, and none where it does not.
        QCOMPARE(!recorder.bands.empty(), streams);

        QString where;
        // A reading that tells no rows need only match the plain reading.
        if (!streams) {
            QVERIFY2(TestPictures::samePixels(*picture, *plain, &where), qPrintable(where));
            return;
        }
        // The bands were of the very picture given back, not of a buffer copied into it later.
        QCOMPARE(recorder.bits, picture->image().constBits());
        for (int y = 0; y < picture->height(); ++y)
            QVERIFY2(recorder.times[size_t(y)] == 1, qPrintable(QStringLiteral("row %1 told %2 times").arg(y).arg(recorder.times[size_t(y)])));
        // Every band but the last must hold at least RowBands::LeastBytes.
        for (size_t i = 0; i + 1 < recorder.bands.size(); ++i) {
            const Recorder::Band& band = recorder.bands[i];
            QVERIFY2(band.count * band.bytesPerLine >= RowBands::LeastBytes,
                     qPrintable(QStringLiteral("a band of %1 rows from row %2").arg(band.count).arg(band.first)));
        }
        // Left as the listener left them, in the picture given back.
        QCOMPARE(TestPictures::countOf(*picture, poison), picture->width() * picture->height());
        // The rows as told, put together, must equal the plain reading pixel for pixel.
        const PicturePtr told = Picture::fromImage(recorder.copies);
        QVERIFY2(TestPictures::samePixels(*told, *plain, &where), qPrintable(where));
    }

    // The checks that refuse a file come before the decoding: nothing of a
    // file they refuse is told.
    void refusedFilesTellNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        {
            PictureFixtures::BmpRecipe r = bmp(24);
            // The BMP is cut short at the recipe's cut of 1000.
            r.cut = 1000;
            QTest::newRow("BMP, cut short") << PictureFixtures::bmp(r) << QStringLiteral("bmp");
        }
        // The frame claims 20000 by 20000, more than the coded data can fill.
        QTest::newRow("JPEG, a frame its data cannot fill")
            << PictureFixtures::withJpegFrame(PictureFixtures::jpeg(jpeg(JpegColours::YCbCr420)), 20000, 20000)
            << QStringLiteral("jpg");
        {
            const QByteArray whole = png(PngFixtures::Rgb, 8);
            // Only the first half of the PNG's bytes.
            QTest::newRow("PNG, cut short") << whole.left(whole.size() / 2) << QStringLiteral("png");
        }
        {
            TiffFixtures::TiffRecipe r;
            r.size = QSize(wide, high);
            QTest::newRow("TIFF, a frame its strips cannot fill")
                << PictureFixtures::withTiffSize(TiffFixtures::tiffByLibrary(r), QSize(wide, high * 4)) << QStringLiteral("tif");
        }
        {
            PictureFixtures::GifRecipe r;
            r.screen = QSize(wide, high);
            r.frames[0].rect = QRect(0, 0, wide, high);
            // The GIF codes only half of the frame's pixels.
            r.codedPixels = qint64(wide) * high / 2;
            QTest::newRow("GIF, cut short") << PictureFixtures::gif(r) << QStringLiteral("gif");
        }
        QTest::newRow("PICT, a frame its clip does not match")
            << PictureFixtures::pictWithFrame(QSize(wide, 80), QSize(wide, 800)) << QStringLiteral("pict");
    }
    // The listener stays in place for the whole attempt. The reading must throw, and must have
    // told neither a size nor a band before it did.
    void refusedFilesTellNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        const QString file = path(QStringLiteral("refused.") + extension);
        writeBytes(file, bytes);
        Recorder recorder;
        Listening listening(&recorder);
        QVERIFY_THROWS_EXCEPTION(FrameworkException, PictureFile::openInProcess(file));
        QCOMPARE(recorder.decodings, 0);
        QVERIFY(recorder.bands.empty());
    }
};

// Makes the test application and its main, which runs every slot of ReadingProgressTest.
QTEST_MAIN(ReadingProgressTest)
#include "test_ReadingProgress.moc"
