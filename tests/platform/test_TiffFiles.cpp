#include "LowMemoryOpening.h"
#include "PictureFixtures.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "TiffFixtures.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"
#include "platform/PixelMemory.h"
#include "platform/TiffCheck.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using TestFiles::writeBytes;
using TiffFixtures::TiffCoding;
using TiffFixtures::TiffKind;
using TiffFixtures::TiffRecipe;

namespace {

// Tags of the first directory the tests rewrite.
constexpr int imageWidth = 256;
constexpr int imageLength = 257;
constexpr int compressionTag = 259;
constexpr int rowsPerStrip = 278;
constexpr int stripByteCounts = 279;
constexpr int colorMap = 320;

const QString damagedText = QStringLiteral("it may be damaged or cut short");

// A picture of 256 colours, every one of them used, in Qt's palette format.
QImage paletteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.append(PictureFixtures::paletteColour(i));
    image.setColorTable(colours);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x * 5 + y * 11 + (x * y) % 7) & 255));
    return image;
}

TiffRecipe recipe(TiffKind kind, TiffCoding coding = TiffCoding::None)
{
    TiffRecipe r;
    r.kind = kind;
    r.coding = coding;
    return r;
}

} // namespace

class TiffFilesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    // Every layout, kind of picture and coding the toolkit's reader takes
    // passes the check and opens as that reader shows it, pixel for pixel.
    void legalTiffsOpenAsQtReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage pattern = PictureFixtures::pattern(61, 45);
        QTest::newRow("Qt, colour") << TiffFixtures::tiffByQt(pattern);
        QTest::newRow("Qt, colour, LZW") << TiffFixtures::tiffByQt(pattern, true);
        QTest::newRow("Qt, palette") << TiffFixtures::tiffByQt(paletteImage(61, 45));
        QTest::newRow("Qt, palette, LZW") << TiffFixtures::tiffByQt(paletteImage(61, 45), true);
        QTest::newRow("Qt, grey") << TiffFixtures::tiffByQt(pattern.convertToFormat(QImage::Format_Grayscale8));
        QTest::newRow("Qt, one bit a pixel") << TiffFixtures::tiffByQt(pattern.convertToFormat(QImage::Format_Mono));
        QImage clear = pattern.convertToFormat(QImage::Format_ARGB32);
        for (int x = 10; x < 40; ++x)
            clear.setPixel(x, 20, qRgba(x, 0, 0, x * 4));
        QTest::newRow("Qt, transparency") << TiffFixtures::tiffByQt(clear);

        for (TiffCoding coding : {TiffCoding::None, TiffCoding::PackBits, TiffCoding::Lzw, TiffCoding::Deflate}) {
            const QString name = QStringLiteral("GraphicsMagick, %1, ")
                                     .arg(QStringList{"uncompressed", "PackBits", "LZW", "Deflate"}.at(int(coding)));
            QTest::newRow(qPrintable(name + "palette")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Palette, coding));
            TiffRecipe r = recipe(TiffKind::Palette, coding);
            r.colours = 16;
            QTest::newRow(qPrintable(name + "palette of 16, 4 bits")) << TiffFixtures::tiffByLibrary(r);
            QTest::newRow(qPrintable(name + "grey")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Grey, coding));
            QTest::newRow(qPrintable(name + "one bit")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Mono, coding));
            QTest::newRow(qPrintable(name + "colour")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Rgb, coding));
            QTest::newRow(qPrintable(name + "transparency")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Rgba, coding));
            r = recipe(TiffKind::Rgb, coding);
            r.rowsPerStrip = 4;
            QTest::newRow(qPrintable(name + "colour, strips of 4 rows")) << TiffFixtures::tiffByLibrary(r);
            r.rowsPerStrip = 1;
            r.kind = TiffKind::Palette;
            QTest::newRow(qPrintable(name + "palette, strips of 1 row")) << TiffFixtures::tiffByLibrary(r);
            // The library writes uncompressed colour tiles of four samples
            // a pixel and calls them three, which libtiff refuses.
            r = recipe(TiffKind::Rgb, coding);
            r.tile = QSize(16, 16);
            if (coding != TiffCoding::None)
                QTest::newRow(qPrintable(name + "colour, tiles of 16 x 16")) << TiffFixtures::tiffByLibrary(r);
            r.kind = TiffKind::Palette;
            r.tile = QSize(32, 16);
            QTest::newRow(qPrintable(name + "palette, tiles of 32 x 16")) << TiffFixtures::tiffByLibrary(r);
            r.kind = TiffKind::Grey;
            QTest::newRow(qPrintable(name + "grey, tiles of 32 x 16")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Rgb, coding);
            r.planes = true;
            r.rowsPerStrip = 8;
            QTest::newRow(qPrintable(name + "colour in three planes")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Rgb, coding);
            r.depth = 16;
            QTest::newRow(qPrintable(name + "colour, 16 bits a sample")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Palette, coding);
            r.bigEndian = true;
            r.rowsPerStrip = 8;
            QTest::newRow(qPrintable(name + "palette, big-endian")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(coding == TiffCoding::None ? TiffKind::Grey : TiffKind::Rgb, coding);
            r.bigEndian = true;
            r.tile = QSize(16, 16);
            QTest::newRow(qPrintable(name + "big-endian, tiles")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Palette, coding);
            r.bigTiff = true;
            r.rowsPerStrip = 8;
            QTest::newRow(qPrintable(name + "palette, BigTIFF")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(coding == TiffCoding::None ? TiffKind::Palette : TiffKind::Rgb, coding);
            r.bigTiff = true;
            r.bigEndian = true;
            r.tile = QSize(16, 32);
            QTest::newRow(qPrintable(name + "BigTIFF, big-endian, tiles")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Rgb, coding);
            r.pages = 3;
            QTest::newRow(qPrintable(name + "three pages")) << TiffFixtures::tiffByLibrary(r);
            // The highest ratios each coding reaches.
            r = recipe(TiffKind::Grey, coding);
            r.flat = true;
            r.size = QSize(1000, 300);
            QTest::newRow(qPrintable(name + "grey, one level throughout")) << TiffFixtures::tiffByLibrary(r);
        }
        QTest::newRow("GraphicsMagick, JPEG, colour") << TiffFixtures::tiffByLibrary(recipe(TiffKind::Rgb, TiffCoding::Jpeg));
        QTest::newRow("GraphicsMagick, JPEG, grey") << TiffFixtures::tiffByLibrary(recipe(TiffKind::Grey, TiffCoding::Jpeg));
        TiffRecipe jpeg = recipe(TiffKind::Rgb, TiffCoding::Jpeg);
        jpeg.tile = QSize(16, 16);
        QTest::newRow("GraphicsMagick, JPEG, colour, tiles") << TiffFixtures::tiffByLibrary(jpeg);
        // Whole JPEG streams as strips, Huffman- and arithmetic-coded.
        PictureFixtures::JpegRecipe grey;
        grey.colours = PictureFixtures::JpegColours::Grey;
        QTest::newRow("JPEG stream of grey levels as its strip")
            << TiffFixtures::greyTiffOfStrips(QSize(grey.width, grey.height), grey.height, 7, {PictureFixtures::jpeg(grey)});
        grey.arithmetic = true;
        QTest::newRow("arithmetic-coded JPEG stream as its strip")
            << TiffFixtures::greyTiffOfStrips(QSize(grey.width, grey.height), grey.height, 7, {PictureFixtures::jpeg(grey)});
        QTest::newRow("GraphicsMagick, group 4 fax") << TiffFixtures::tiffByLibrary(recipe(TiffKind::Mono, TiffCoding::Group4));
        TiffRecipe blank = recipe(TiffKind::Mono, TiffCoding::Group4);
        blank.flat = true;
        blank.size = QSize(3000, 2000);
        QTest::newRow("GraphicsMagick, group 4 fax, a blank page") << TiffFixtures::tiffByLibrary(blank);

        // A picture's one strip with its byte count left out or wrong, as
        // some writers leave it: libtiff works it out from the frame when
        // the data is uncompressed, and takes the rest of the file for
        // compressed data.
        QTest::newRow("Qt, colour, its byte count left out")
            << TiffFixtures::withTiffTag(TiffFixtures::tiffByQt(pattern), stripByteCounts, 65001);
        QTest::newRow("Qt, colour, a byte count of nought")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(pattern), stripByteCounts, 0);
        QTest::newRow("Qt, colour, a byte count past the end of the file")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(pattern), stripByteCounts, 1000000);
        QTest::newRow("Qt, colour, a byte count of one row")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(pattern), stripByteCounts, 61 * 3);
        QTest::newRow("Qt, colour, LZW, its byte count left out")
            << TiffFixtures::withTiffTag(TiffFixtures::tiffByQt(pattern, true), stripByteCounts, 65001);
        QTest::newRow("Qt, colour, LZW, a byte count of nought")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(pattern, true), stripByteCounts, 0);

        QImage flat(2000, 1000, QImage::Format_Grayscale8);
        flat.fill(77);
        QTest::newRow("Qt, grey, LZW, one level throughout") << TiffFixtures::tiffByQt(flat, true);
        std::vector<QByteArray> strips(40, TiffFixtures::deflatedZeros(2000 * 25));
        QTest::newRow("Deflate strips of zeros") << TiffFixtures::greyTiffOfStrips(QSize(2000, 1000), 25, 8, strips);
    }
    void legalTiffsOpenAsQtReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole, facts.fault);
        const QString file = path(QStringLiteral("legal.tif"));
        writeBytes(file, bytes);
        QImageReader reader(file);
        const QImage expected = reader.read();
        QVERIFY2(!expected.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(facts.size, expected.size());
        QString where;
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *Picture::fromImage(expected), &where),
                 qPrintable(where));
    }

    // A file cut anywhere in the first image (its strips or tiles, its
    // directory or the values the directory points at) is refused before
    // the toolkit's reader takes its frame, where libtiff would leave out
    // what it cannot read and show the rest: a palette picture without its
    // colour map in greys, missing strips as far as it got.
    void cutTiffsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        TiffRecipe palette = recipe(TiffKind::Palette, TiffCoding::Lzw);
        palette.size = QSize(300, 200);
        palette.rowsPerStrip = 16;
        TiffRecipe tiled = recipe(TiffKind::Rgb, TiffCoding::Deflate);
        tiled.size = QSize(300, 200);
        tiled.tile = QSize(64, 64);
        TiffRecipe bigTiff = tiled;
        bigTiff.bigTiff = true;
        bigTiff.bigEndian = true;
        const struct
        {
            const char* name;
            QByteArray whole;
        } files[] = {
            {"palette", TiffFixtures::tiffByLibrary(palette)},
            {"tiled", TiffFixtures::tiffByLibrary(tiled)},
            {"tiled BigTIFF, big-endian", TiffFixtures::tiffByLibrary(bigTiff)},
        };
        for (const auto& f : files) {
            const TiffFixtures::TiffData data = TiffFixtures::tiffData(f.whole);
            const TiffFixtures::TiffDirectory directory = TiffFixtures::tiffDirectory(f.whole);
            // The writer puts the data first, then the directory and the
            // values it points at.
            QVERIFY(data.pieces > 4 && data.end <= directory.start && directory.end < f.whole.size());
            const struct
            {
                const char* where;
                qsizetype size;
            } cuts[] = {
                {"in its first strip or tile", data.start + 10},
                {"halfway through its data", (data.start + data.end) / 2},
                {"in its last strip or tile", data.end - 3},
                {"right after its data", data.end},
                {"in its directory", (directory.start + directory.end) / 2},
                {"in the offset of the next directory", directory.end - 1},
                {"right after its directory", directory.end},
                {"halfway through the values the directory points at", (directory.end + f.whole.size()) / 2},
                {"a byte short", f.whole.size() - 1},
            };
            for (const auto& cut : cuts)
                QTest::newRow(qPrintable(QStringLiteral("%1, cut %2").arg(QLatin1String(f.name), QLatin1String(cut.where))))
                    << f.whole.left(cut.size);
        }

        // A palette picture of one strip whose colour map, the last value in
        // the file, is lost: libtiff shows it in grey levels.
        const QByteArray qtPalette = TiffFixtures::tiffByQt(paletteImage(300, 200));
        const TiffFixtures::TiffField map = TiffFixtures::tiffField(qtPalette, colorMap);
        QVERIFY(map.found && map.values + map.bytes == qtPalette.size());
        QTest::newRow("palette, its colour map gone") << qtPalette.left(map.values);
        QTest::newRow("palette, its colour map cut halfway") << qtPalette.left(map.values + map.bytes / 2);
        QTest::newRow("palette, its colour map a byte short") << qtPalette.left(qtPalette.size() - 1);
        // Whole files whose colour map libtiff ignores all the same.
        QTest::newRow("palette without a colour map") << TiffFixtures::withTiffTag(qtPalette, colorMap, 65000);
        QTest::newRow("palette whose colour map is an entry short")
            << TiffFixtures::withTiffCount(qtPalette, colorMap, 3 * 256 - 3);

        // Whole files whose strips or tiles do not cover the frame.
        const QByteArray strips = TiffFixtures::tiffByLibrary(palette);
        QTest::newRow("palette, strips claimed of 8 rows, written of 16")
            << TiffFixtures::withTiffValue(strips, rowsPerStrip, 8);
        QTest::newRow("palette, claiming twice its height") << TiffFixtures::withTiffValue(strips, imageLength, 400);
        QTest::newRow("tiled, claiming twice its width")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByLibrary(tiled), imageWidth, 600);
        // A JPEG strip that does not reach its frame header, which libjpeg
        // would fill in grey with a warning only had the header been in the
        // tables the strips share.
        TiffRecipe jpeg = recipe(TiffKind::Rgb, TiffCoding::Jpeg);
        jpeg.size = QSize(300, 200);
        jpeg.rowsPerStrip = 16;
        QByteArray headless = TiffFixtures::tiffByLibrary(jpeg);
        const qsizetype strip = qsizetype(TiffFixtures::tiffValues(headless, 273).at(2));
        headless[strip + 2] = char(0xff);
        headless[strip + 3] = char(0xd9);
        QTest::newRow("JPEG, a strip ending before its frame header") << headless;
        // A strip's byte count that libtiff would work out is worked out
        // here too, and must then fit the file.
        QTest::newRow("uncompressed colour, byte count nought, claiming twice its height")
            << TiffFixtures::withTiffValue(
                   TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(PictureFixtures::pattern(300, 200)), stripByteCounts, 0), imageLength, 400);
        QTest::newRow("uncompressed colour, claiming twice its height")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(PictureFixtures::pattern(300, 200)), imageLength, 400);
    }
    void cutTiffsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!TiffCheck::inspect(bytes).whole);
        const QString file = path(QStringLiteral("cut.tif"));
        writeBytes(file, bytes);
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.kind == FrameworkException::Kind::UnsupportedFormat && opening.message.contains(damagedText),
                 qPrintable(opening.message));
    }

    // A file of a few hundred bytes claiming a frame of hundreds of
    // megapixels is refused from its directory, with no more address space
    // to spare than 256 MB: the toolkit's reader would take the whole
    // frame first, and fail for want of it.
    void shortTiffsClaimingLargeFramesTakeNoMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QSize huge(30000, 30000);
        // The frame rewritten, in strips (where there are strips) of its
        // whole height, so that their number covers it.
        const auto claiming = [&huge](const QByteArray& tiff) {
            QByteArray bytes = TiffFixtures::withTiffValue(tiff, imageWidth, quint64(huge.width()));
            bytes = TiffFixtures::withTiffValue(bytes, imageLength, quint64(huge.height()));
            return TiffFixtures::withTiffValue(bytes, rowsPerStrip, quint64(huge.height()));
        };
        QTest::newRow("Qt's 7 x 5 colour picture, uncompressed") << claiming(TiffFixtures::tiffByQt(PictureFixtures::pattern(7, 5)));
        QTest::newRow("Qt's 16 x 16 grey picture, LZW")
            << claiming(TiffFixtures::tiffByQt(PictureFixtures::pattern(16, 16).convertToFormat(QImage::Format_Grayscale8), true));
        TiffRecipe r = recipe(TiffKind::Palette, TiffCoding::Lzw);
        r.size = QSize(16, 16);
        r.colours = 4;
        r.rowsPerStrip = 4;
        QTest::newRow("palette, LZW") << claiming(TiffFixtures::tiffByLibrary(r));
        r.kind = TiffKind::Grey;
        r.coding = TiffCoding::Deflate;
        r.rowsPerStrip = 0;
        r.bigTiff = true;
        QTest::newRow("grey, Deflate, BigTIFF") << claiming(TiffFixtures::tiffByLibrary(r));
        r = recipe(TiffKind::Grey, TiffCoding::PackBits);
        r.size = QSize(16, 16);
        r.tile = QSize(16, 16);
        r.bigEndian = true;
        r.flat = true;
        QTest::newRow("grey in one tile, PackBits, big-endian") << claiming(TiffFixtures::tiffByLibrary(r));
        // As 518- to 533-byte files found by fuzzing, each of which cost
        // 3 GB before libtiff found it could not decode its strips.
        QTest::newRow("a coding there is no decoder for")
            << TiffFixtures::withTiffValue(claiming(TiffFixtures::tiffByQt(PictureFixtures::pattern(7, 5))), compressionTag, 32772);
        r = recipe(TiffKind::Palette, TiffCoding::None);
        r.size = QSize(16, 16);
        r.colours = 16;
        const QByteArray fourBits = claiming(TiffFixtures::tiffByLibrary(r));
        QTest::newRow("fax codes for four bits a pixel") << TiffFixtures::withTiffValue(fourBits, compressionTag, 4);
        QTest::newRow("old-style JPEG") << TiffFixtures::withTiffValue(fourBits, compressionTag, 6);
        r = recipe(TiffKind::Mono, TiffCoding::Group4);
        r.size = QSize(16, 16);
        QTest::newRow("group 4 fax") << claiming(TiffFixtures::tiffByLibrary(r));
        r = recipe(TiffKind::Rgb, TiffCoding::Jpeg);
        r.size = QSize(16, 16);
        r.flat = true;
        QTest::newRow("JPEG in Huffman codes") << claiming(TiffFixtures::tiffByLibrary(r));
        QTest::newRow("one strip of Deflate zeros")
            << TiffFixtures::greyTiffOfStrips(huge, huge.height(), 8, {TiffFixtures::deflatedZeros(400)});
    }
    void shortTiffsClaimingLargeFramesTakeNoMemory()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY2(bytes.size() < 1000, qPrintable(QString::number(bytes.size())));
        QVERIFY(!TiffCheck::inspect(bytes).whole);
        const QString file = path(QStringLiteral("claiming.tif"));
        writeBytes(file, bytes);
        const LowMemoryOpening opening = openWithLittleMemory(file);
        if (!opening.limited)
            QSKIP("the address space cannot be limited here");
        QVERIFY2(opening.kind == FrameworkException::Kind::UnsupportedFormat && opening.message.contains(damagedText),
                 qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Whole data at the highest ratio a coding reaches is legal however
    // large its frame: with the memory there it opens, without it the
    // message says memory was short, never that the file is damaged.
    void legalTiffsOfLargeFramesAreShortOfMemoryNotDamaged()
    {
        const QSize size(16000, 16000);
        const int rows = 50;
        const std::vector<QByteArray> strips(size_t(size.height() / rows),
                                             TiffFixtures::deflatedZeros(qsizetype(size.width()) * rows));
        const QByteArray bytes = TiffFixtures::greyTiffOfStrips(size, rows, 8, strips);
        QVERIFY(bytes.size() < 1000 * 1000);
        QVERIFY(TiffCheck::inspect(bytes).whole);
        const QString file = path(QStringLiteral("large.tif"));
        writeBytes(file, bytes);
        const LowMemoryOpening opening = openWithLittleMemory(file);
        if (!opening.limited)
            QSKIP("the address space cannot be limited here");
        QVERIFY2(opening.kind == FrameworkException::Kind::OutOfMemory
                     && opening.message.contains(QStringLiteral("Not enough memory")),
                 qPrintable(opening.message));
    }

    // The least data a strip can hold: a bound no encoder can beat, and
    // one that whole data reaching each coding's real best still meets.
    void theLeastDataAStripHoldsIsBelowEachCodingsBest_data()
    {
        QTest::addColumn<quint64>("compression");
        QTest::addColumn<quint64>("decoded");
        QTest::addColumn<quint64>("rows");
        QTest::addColumn<quint64>("coded");
        // PackBits: 128 repeated bytes in 2.
        QTest::newRow("PackBits, runs of 128") << quint64(32773) << quint64(128 * 1000) << quint64(1000) << quint64(2 * 1000);
        // Deflate's limit: 258 bytes a match, two bits each.
        QTest::newRow("Deflate, the format's limit") << quint64(8) << quint64(258 * 4000) << quint64(1000) << quint64(1000);
        QTest::newRow("Deflate (old code), the format's limit") << quint64(32946) << quint64(258 * 4000) << quint64(1000) << quint64(1000);
        const QByteArray zeros = TiffFixtures::deflatedZeros(10 * 1000 * 1000);
        QTest::newRow("Deflate, zlib's best") << quint64(8) << quint64(10 * 1000 * 1000) << quint64(1000) << quint64(zeros.size());
        // LZW: codes of 12 bits, each naming a string of up to 4094 bytes
        // once the table is full.
        QTest::newRow("LZW, a full table of one byte's runs") << quint64(5) << quint64(4094 * 2000) << quint64(1000) << quint64(3 * 1000);
        QTest::newRow("no compression") << quint64(1) << quint64(5000) << quint64(10) << quint64(5000);
        QTest::newRow("JPEG, unbounded") << quint64(7) << quint64(1000 * 1000) << quint64(1000) << quint64(1);
        // Old-style JPEG: a bit for each block of 64 samples.
        QTest::newRow("old-style JPEG, a bit a block") << quint64(6) << quint64(64 * 8000) << quint64(1000) << quint64(1000);
        // Group 4 fax: a row like the one above it in a single bit.
        QTest::newRow("group 4 fax, a bit a row") << quint64(4) << quint64(4096 * 8000) << quint64(8000) << quint64(1000);
        QTest::newRow("group 3 fax, a bit a row") << quint64(3) << quint64(4096 * 8000) << quint64(8000) << quint64(1000);
    }
    void theLeastDataAStripHoldsIsBelowEachCodingsBest()
    {
        QFETCH(quint64, compression);
        QFETCH(quint64, decoded);
        QFETCH(quint64, rows);
        QFETCH(quint64, coded);
        QVERIFY(TiffCheck::leastCodedBytes(decoded, rows, compression) <= coded);
        QVERIFY(TiffCheck::leastCodedBytes(decoded, rows, compression) >= 1);
    }

};

QTEST_MAIN(TiffFilesTest)
#include "test_TiffFiles.moc"
