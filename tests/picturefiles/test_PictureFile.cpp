#include "LowMemoryOpening.h"
#include "PictureFixtures.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "TiffFixtures.h"
#include "picturefiles/BmpReader.h"
#include "picturefiles/ChunkedFile.h"
#include "picturefiles/GifCheck.h"
#include "picturefiles/JpegReader.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using PictureFixtures::BmpCoding;
using PictureFixtures::BmpRecipe;
using PictureFixtures::bmpRecipe;
using PictureFixtures::withMasks;
using PictureFixtures::GifFrame;
using PictureFixtures::GifRecipe;
using PictureFixtures::GifTableFull;
using PictureFixtures::JpegColours;
using PictureFixtures::JpegRecipe;

namespace {

// The 7 x 5 fixture: white with red at (0,0), green (0,128,0) at (3,2) and
// blue at (6,4).
QImage fixtureImage()
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(3, 2, qRgb(0, 128, 0));
    image.setPixel(6, 4, qRgb(0, 0, 255));
    return image;
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    writer.write(image);
    return bytes;
}

using TestFiles::readBytes;
using TestFiles::writeBytes;

QString data(const char* name)
{
    return QStringLiteral(MIROVANE_TEST_DATA "/") + QLatin1String(name);
}

// What Qt's own reader makes of a file, as the program keeps pictures:
// the plain reference the program's decoders are held to.
PicturePtr qtReads(const QString& file)
{
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    return Picture::fromImage(image);
}

// Writes the bytes to the file and holds the program's reading of it to
// Qt's, pixel for pixel.
void readsAsQtDoes(const QString& file, const QByteArray& bytes)
{
    writeBytes(file, bytes);
    const PicturePtr expected = qtReads(file);
    QVERIFY2(expected, "Qt's reader refused the fixture");
    const PicturePtr picture = PictureFile::open(file);
    QString where;
    QVERIFY2(TestPictures::samePixels(*picture, *expected, &where), qPrintable(where));
}

// The message of the exception that opening the file throws; empty when
// it opened.
QString refusalOf(const QString& file)
{
    try {
        PictureFile::open(file);
    } catch (const FrameworkException& e) {
        return e.message();
    }
    return QString();
}

const QString damagedText = QStringLiteral("it may be damaged or cut short");

// What the program's BMP reader makes of the bytes' header and whether
// its check passes their pixel data, read from memory.
BmpReader::Result bmpCheck(const QByteArray& bytes, QSize* frame = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ChunkedFile chunks(buffer, copy.size());
    BmpReader reader(chunks);
    const BmpReader::Result header = reader.readHeader();
    if (frame)
        *frame = QSize(reader.width(), reader.height());
    return header != BmpReader::Result::Ok ? header : reader.checkPixels();
}

// A BMP's bytes with another frame written into its 40-byte header.
QByteArray withBmpFrame(QByteArray bytes, QSize frame)
{
    for (int k = 0; k < 4; ++k) {
        bytes[18 + k] = char(quint32(frame.width()) >> (8 * k));
        bytes[22 + k] = char(quint32(frame.height()) >> (8 * k));
    }
    return bytes;
}

// The BMP's bytes with another size of its pixel data written into its
// 40-byte header.
QByteArray withBmpDataSize(QByteArray bytes, quint32 size)
{
    for (int k = 0; k < 4; ++k)
        bytes[34 + k] = char(size >> (8 * k));
    return bytes;
}

// The bytes that pad each row of the recipe's pixels to four.
int bmpRowPadding(const BmpRecipe& recipe)
{
    const int bits = recipe.width * recipe.bits;
    return (bits + 31) / 32 * 4 - (bits + 7) / 8;
}

} // namespace

Q_DECLARE_METATYPE(PictureFixtures::BmpRecipe)
Q_DECLARE_METATYPE(PictureFixtures::JpegRecipe)
Q_DECLARE_METATYPE(PictureFixtures::GifRecipe)

class PictureFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // The bytes of a good file of each kind the program opens.
    QByteArray goodBytes(const QString& kind)
    {
        if (kind == QLatin1String("bmp"))
            return encode(fixtureImage(), "bmp");
        if (kind == QLatin1String("png"))
            return encode(fixtureImage(), "png");
        if (kind == QLatin1String("jpg"))
            return encode(fixtureImage(), "jpeg");
        if (kind == QLatin1String("tiff"))
            return encode(fixtureImage(), "tiff");
        if (kind == QLatin1String("gif"))
            return readBytes(data("sample7x5.gif"));
        if (kind == QLatin1String("pict")) {
            QString error;
            const QString pict = path(QStringLiteral("made.pict"));
            if (!PictReader::write(fixtureImage(), pict, &error))
                qWarning() << error;
            return readBytes(pict);
        }
        return QByteArray();
    }

private Q_SLOTS:
    void everyFormatLoadsItsPixels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("exact");
        QTest::newRow("bmp") << "bmp" << true;
        QTest::newRow("png") << "png" << true;
        QTest::newRow("gif") << "gif" << true;
        QTest::newRow("tiff") << "tiff" << true;
        QTest::newRow("pict") << "pict" << true;
        QTest::newRow("jpg") << "jpg" << false;
    }
    void everyFormatLoadsItsPixels()
    {
        QFETCH(QString, kind);
        QFETCH(bool, exact);
        const QByteArray bytes = goodBytes(kind);
        QVERIFY(!bytes.isEmpty());
        const QString file = path(QStringLiteral("good.") + kind);
        writeBytes(file, bytes);
        PicturePtr picture = PictureFile::open(file);
        QVERIFY(picture);
        QCOMPARE(picture->size(), QSize(7, 5));
        QVERIFY(!picture->hasAlpha());
        const QImage expected = fixtureImage();
        int nearlyWhite = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const QRgb got = picture->pixel(x, y);
                if (exact)
                    QCOMPARE(got, expected.pixel(x, y));
                if (qRed(got) > 200 && qGreen(got) > 200 && qBlue(got) > 200)
                    ++nearlyWhite;
            }
        // JPEG smears single coloured pixels; the white ground stays.
        QVERIFY(nearlyWhite >= 20);
    }

    void badFilesGiveAnErrorNotAPicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage");
        const QStringList kinds = {"bmp", "png", "gif", "jpg", "tiff", "pict"};
        for (const QString& kind : kinds) {
            QTest::newRow(qPrintable(kind + " empty")) << kind << "empty";
            QTest::newRow(qPrintable(kind + " truncated")) << kind << "truncated";
            QTest::newRow(qPrintable(kind + " garbage")) << kind << "garbage";
            QTest::newRow(qPrintable(kind + " header only")) << kind << "header";
        }
        for (const QString& kind : {QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("tiff")})
            QTest::newRow(qPrintable(kind + " cut in its pixel data")) << kind << "cut";
        QTest::newRow("png named bmp") << "bmp" << "mismatch";
        QTest::newRow("text named jpg") << "jpg" << "text";
    }
    void badFilesGiveAnErrorNotAPicture()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        QByteArray bytes = goodBytes(kind);
        if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("truncated"))
            bytes.truncate(bytes.size() * 2 / 3);
        else if (damage == QLatin1String("garbage"))
            bytes = QByteArray(bytes.size(), '\x5a');
        else if (damage == QLatin1String("header"))
            bytes.truncate(std::min<qsizetype>(bytes.size(), kind == QLatin1String("pict") ? 530 : 30));
        else if (damage == QLatin1String("cut")) {
            QImage big(300, 200, QImage::Format_RGB32);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x)
                    big.setPixel(x, y, qRgb(x % 256, (x * y) % 256, y));
            bytes = encode(big, kind == QLatin1String("jpg") ? "jpeg" : kind.toLatin1().constData());
            bytes.truncate(bytes.size() - bytes.size() / 5);
        } else if (damage == QLatin1String("mismatch"))
            bytes = goodBytes(QStringLiteral("png"));
        else if (damage == QLatin1String("text"))
            bytes = "This is not a picture.\n";
        const QString file = path(QStringLiteral("bad-%1.%2").arg(damage, kind));
        writeBytes(file, bytes);
        try {
            PicturePtr picture = PictureFile::open(file);
            QFAIL(qPrintable(QStringLiteral("a %1 %2 file loaded as %3 x %4")
                                 .arg(damage, kind).arg(picture->width()).arg(picture->height())));
        } catch (const FrameworkException& e) {
            QVERIFY(!e.message().isEmpty());
            QVERIFY(e.message().contains(QStringLiteral("bad-")));
        }
    }

    void missingFilesAndFoldersAreReported()
    {
        QVERIFY_THROWS_EXCEPTION(FrameworkException, PictureFile::open(path(QStringLiteral("nothing.bmp"))));
        QVERIFY_THROWS_EXCEPTION(FrameworkException, PictureFile::open(dir.path()));
    }

    void picturesBeyondTheLimitsAreRefusedBeforeDecoding()
    {
        // A PNG header that claims 40000 x 1 pixels: refused from its
        // header, without trying to allocate the pixels.
        QByteArray png = encode(QImage(1, 1, QImage::Format_RGB32), "png");
        // Width is the big-endian word at offset 16; the header's CRC must
        // stay valid for a decoder to look further, so rebuild it.
        QByteArray ihdr = png.mid(12, 17);
        ihdr[4] = 0; ihdr[5] = 0; ihdr[6] = char(0x9c); ihdr[7] = char(0x40);
        const quint32 crc = [&] {
            quint32 c = 0xffffffffu;
            for (char ch : ihdr) {
                c ^= quint8(ch);
                for (int k = 0; k < 8; ++k)
                    c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            }
            return c ^ 0xffffffffu;
        }();
        png.replace(12, 17, ihdr);
        png[29] = char(crc >> 24); png[30] = char(crc >> 16); png[31] = char(crc >> 8); png[32] = char(crc);
        const QString file = path(QStringLiteral("wide.png"));
        writeBytes(file, png);
        try {
            PictureFile::open(file);
            QFAIL("a 40000-pixel-wide picture loaded");
        } catch (const FrameworkException& e) {
            QVERIFY2(e.message().contains(QStringLiteral("32767")), qPrintable(e.message()));
        }
    }

    void thePicturesAtTheLimitLoad()
    {
        QImage strip(32767, 2, QImage::Format_RGB32);
        strip.fill(Qt::black);
        strip.setPixel(32766, 1, qRgb(1, 2, 3));
        const QString file = path(QStringLiteral("strip.png"));
        writeBytes(file, encode(strip, "png"));
        PicturePtr picture = PictureFile::open(file);
        QCOMPARE(picture->size(), QSize(32767, 2));
        QCOMPARE(picture->pixel(32766, 1), qRgb(1, 2, 3));
    }

    // The program's BMP decoder gives Qt's pixels for every kind of BMP
    // that both read.
    void bmpFilesMatchQtsReader_data()
    {
        QTest::addColumn<BmpRecipe>("recipe");
        for (int bits : {1, 4, 8}) {
            QTest::newRow(qPrintable(QStringLiteral("%1-bit").arg(bits))) << bmpRecipe(bits);
            QTest::newRow(qPrintable(QStringLiteral("%1-bit top-down").arg(bits))) << bmpRecipe(bits, BmpCoding::Plain, true);
        }
        BmpRecipe shortPalette = bmpRecipe(8);
        shortPalette.paletteSize = 20;
        QTest::newRow("8-bit, indices past a short palette") << shortPalette;
        BmpRecipe shortPalette4 = bmpRecipe(4);
        shortPalette4.paletteSize = 6;
        QTest::newRow("4-bit, short palette") << shortPalette4;
        QTest::newRow("OS/2 core header, 8-bit") << bmpRecipe(8, BmpCoding::Plain, false, 12);
        QTest::newRow("OS/2 core header, 24-bit") << bmpRecipe(24, BmpCoding::Plain, false, 12);
        QTest::newRow("16-bit 5-5-5") << bmpRecipe(16);
        QTest::newRow("16-bit fields 5-6-5") << withMasks(bmpRecipe(16, BmpCoding::BitFields), 0xf800, 0x07e0, 0x001f);
        QTest::newRow("16-bit fields 4-4-4-4 in a v5 header")
            << withMasks(bmpRecipe(16, BmpCoding::BitFields, false, 124), 0x0f00, 0x00f0, 0x000f, 0xf000);
        QTest::newRow("24-bit") << bmpRecipe(24);
        QTest::newRow("24-bit top-down") << bmpRecipe(24, BmpCoding::Plain, true);
        BmpRecipe narrow = bmpRecipe(24);
        narrow.width = 1;
        QTest::newRow("24-bit, one pixel wide") << narrow;
        QTest::newRow("24-bit in a v4 header") << bmpRecipe(24, BmpCoding::Plain, false, 108);
        QTest::newRow("32-bit") << bmpRecipe(32);
        QTest::newRow("32-bit fields") << withMasks(bmpRecipe(32, BmpCoding::BitFields), 0xff0000, 0xff00, 0xff);
        QTest::newRow("32-bit fields, bytes reversed") << withMasks(bmpRecipe(32, BmpCoding::BitFields), 0xff, 0xff00, 0xff0000);
        QTest::newRow("32-bit fields with alpha, v5 header")
            << withMasks(bmpRecipe(32, BmpCoding::BitFields, true, 124), 0xff0000, 0xff00, 0xff, 0xff000000u);
        QTest::newRow("run-length 8-bit") << bmpRecipe(8, BmpCoding::RunLength);
        QTest::newRow("run-length 4-bit") << bmpRecipe(4, BmpCoding::RunLength);
        QTest::newRow("run-length 8-bit top-down") << bmpRecipe(8, BmpCoding::RunLength, true);
        // The last row in the file without the bytes that pad it to four.
        for (int bits : {1, 8}) {
            for (bool topDown : {false, true}) {
                BmpRecipe unpadded = bmpRecipe(bits, BmpCoding::Plain, topDown);
                unpadded.cut = bmpRowPadding(unpadded);
                QTest::newRow(qPrintable(QStringLiteral("%1-bit%2, last row without its padding")
                                             .arg(bits)
                                             .arg(topDown ? QStringLiteral(" top-down") : QString())))
                    << unpadded;
            }
        }
        BmpRecipe partly = bmpRecipe(8);
        partly.cut = 1;
        QTest::newRow("8-bit, last row without one of its three padding bytes") << partly;
    }
    void bmpFilesMatchQtsReader()
    {
        QFETCH(BmpRecipe, recipe);
        readsAsQtDoes(path(QStringLiteral("kind.bmp")), PictureFixtures::bmp(recipe));
    }

    // Files whose pixels are all there, though Qt's reader does not show
    // them whole, open as a plain file of the same picture reads in Qt: the
    // last row without its padding where Qt's reader wants the whole row
    // before it converts it (it shows the row in the first colour, or as
    // its memory held it); run-length data that ends early with its end code, the rest in
    // the palette's first colour as jumped-over pixels are (Qt's reader
    // leaves it as its memory held it); and a palette shorter than the
    // header says, the pixel data's offset telling where it ends (Qt's
    // reader takes the missing entries from the pixels, then reads the
    // pixels from past them).
    void bmpsWhosePixelsAreAllThereOpenWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("reference");
        const struct
        {
            const char* name;
            BmpRecipe recipe;
        } unpadded[] = {
            {"4-bit", bmpRecipe(4)},
            {"16-bit 5-5-5", bmpRecipe(16)},
            {"16-bit fields 5-6-5", withMasks(bmpRecipe(16, BmpCoding::BitFields), 0xf800, 0x07e0, 0x001f)},
            {"24-bit", bmpRecipe(24)},
            {"24-bit top-down", bmpRecipe(24, BmpCoding::Plain, true)},
            {"OS/2 core header, 24-bit", bmpRecipe(24, BmpCoding::Plain, false, 12)},
        };
        for (const auto& kind : unpadded) {
            BmpRecipe cut = kind.recipe;
            cut.cut = bmpRowPadding(cut);
            QTest::newRow(qPrintable(QLatin1String(kind.name) + QStringLiteral(", last row without its padding")))
                << PictureFixtures::bmp(cut) << PictureFixtures::bmp(kind.recipe);
        }

        for (int bits : {8, 4}) {
            const QString kind = QStringLiteral("run-length %1-bit").arg(bits);
            const BmpRecipe recipe = bmpRecipe(bits, BmpCoding::RunLength);
            const auto endingAt = [&recipe](qint64 pixels, bool topDown = false) {
                BmpRecipe early = recipe;
                early.topDown = topDown;
                early.endAt = pixels;
                BmpRecipe shown = early;
                shown.unreachedInFirstColour = true;
                return std::make_pair(PictureFixtures::bmp(early), PictureFixtures::bmp(shown));
            };
            const int w = recipe.width;
            const struct
            {
                const char* where;
                qint64 pixels;
                bool topDown;
            } ends[] = {
                {"after its fifth row", 5 * w, false},
                {"amid its twelfth row", 11 * w + 20, false},
                {"a pixel short of its last row", qint64(recipe.height - 1) * w - 1, false},
                {"with nothing but its end code", 0, false},
                {"after its fifth row", 5 * w, true},
            };
            for (const auto& end : ends) {
                const auto [bytes, reference] = endingAt(end.pixels, end.topDown);
                QTest::newRow(qPrintable(kind + (end.topDown ? QStringLiteral(" top-down") : QString()) + QStringLiteral(", ending ")
                                         + QLatin1String(end.where)))
                    << bytes << reference;
            }
            const auto [bytes, reference] = endingAt(5 * w);
            QTest::newRow(qPrintable(kind + QStringLiteral(", ending early, bytes after its data")))
                << bytes + QByteArray(64, '\0') << reference;
            const quint32 codes = quint32(bytes.size() - (14 + 40 + (4 << bits)));
            QTest::newRow(qPrintable(kind + QStringLiteral(", ending early, its data padded to whole words")))
                << withBmpDataSize(bytes + QByteArray(2, '\0'), codes + 2) << reference;
            QTest::newRow(qPrintable(kind + QStringLiteral(", ending early, bytes after its data of no given size")))
                << withBmpDataSize(bytes + QByteArray(64, '\0'), 0) << reference;
        }

        const struct
        {
            const char* name;
            BmpRecipe recipe;
            int kept;
            int claimed;
        } palettes[] = {
            {"8-bit", bmpRecipe(8), 20, 0},
            {"8-bit", bmpRecipe(8), 20, 30},
            {"8-bit top-down", bmpRecipe(8, BmpCoding::Plain, true), 20, 0},
            // Past the reader's buffer: the check reads the file again.
            {"8-bit, 700 x 400", [] {
                 BmpRecipe wide = bmpRecipe(8);
                 wide.width = 700;
                 wide.height = 400;
                 return wide;
             }(), 20, 0},
            {"4-bit", bmpRecipe(4), 6, 0},
            {"1-bit", bmpRecipe(1), 1, 0},
            {"run-length 8-bit", bmpRecipe(8, BmpCoding::RunLength), 20, 0},
            {"run-length 4-bit", bmpRecipe(4, BmpCoding::RunLength), 6, 0},
        };
        for (const auto& kind : palettes) {
            BmpRecipe reference = kind.recipe;
            reference.paletteSize = kind.kept;
            reference.indicesPastPalette = 0;
            BmpRecipe claiming = reference;
            claiming.claimedColours = kind.claimed;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 of %3 colours")
                                         .arg(QLatin1String(kind.name))
                                         .arg(kind.kept)
                                         .arg(kind.claimed ? kind.claimed : 1 << kind.recipe.bits)))
                << PictureFixtures::bmp(claiming) << PictureFixtures::bmp(reference);
        }
        BmpRecipe core = bmpRecipe(8, BmpCoding::Plain, false, 12);
        core.paletteSize = 20;
        core.indicesPastPalette = 0;
        BmpRecipe coreShown = core;
        coreShown.infoSize = 40;
        QTest::newRow("OS/2 core header, 8-bit, 20 of 256 colours") << PictureFixtures::bmp(core) << PictureFixtures::bmp(coreShown);
        // Two bytes of a 21st entry, then the pixels where the offset says.
        BmpRecipe twenty = bmpRecipe(8);
        twenty.paletteSize = 20;
        twenty.indicesPastPalette = 0;
        BmpRecipe claiming = twenty;
        claiming.claimedColours = 0;
        QByteArray partEntry = PictureFixtures::bmp(claiming);
        partEntry.insert(14 + 40 + 20 * 4, QByteArray("\x01\x02", 2));
        partEntry[10] = char(quint8(partEntry[10]) + 2);
        QTest::newRow("8-bit, 20 of 256 colours and part of another") << partEntry << PictureFixtures::bmp(twenty);
        // Offsets that some writers leave at the palette's start or at 0
        // whatever the palette: the pixels follow the whole palette, as in
        // Qt's reader.
        const QByteArray full = PictureFixtures::bmp(bmpRecipe(8));
        for (quint8 offset : {quint8(54), quint8(0)}) {
            QByteArray atStart = full;
            atStart[10] = char(offset);
            atStart[11] = 0;
            QTest::newRow(qPrintable(QStringLiteral("8-bit, its offset %1").arg(offset))) << atStart << full;
        }
    }
    void bmpsWhosePixelsAreAllThereOpenWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, reference);
        const QString shown = path(QStringLiteral("reference.bmp"));
        writeBytes(shown, reference);
        const PicturePtr expected = qtReads(shown);
        QVERIFY2(expected, "Qt's reader refused the reference");
        const QString file = path(QStringLiteral("whole.bmp"));
        writeBytes(file, bytes);
        PicturePtr picture;
        try {
            picture = PictureFile::open(file);
        } catch (const FrameworkException& e) {
            QFAIL(qPrintable(e.message()));
        }
        QString where;
        QVERIFY2(TestPictures::samePixels(*picture, *expected, &where), qPrintable(where));
    }

    // libjpeg read directly gives Qt's pixels, in every coding.
    void jpegFilesMatchQtsReader_data()
    {
        QTest::addColumn<JpegRecipe>("recipe");
        JpegRecipe recipe;
        QTest::newRow("baseline 4:2:0") << recipe;
        recipe.colours = JpegColours::YCbCr444;
        QTest::newRow("baseline 4:4:4") << recipe;
        recipe.colours = JpegColours::Grey;
        QTest::newRow("grey") << recipe;
        recipe.colours = JpegColours::Cmyk;
        QTest::newRow("CMYK") << recipe;
        recipe = JpegRecipe();
        recipe.progressive = true;
        QTest::newRow("progressive") << recipe;
        recipe.arithmetic = true;
        QTest::newRow("progressive, arithmetic coding") << recipe;
        recipe.progressive = false;
        QTest::newRow("arithmetic coding") << recipe;
        recipe = JpegRecipe();
        recipe.restartRows = 1;
        QTest::newRow("restart markers") << recipe;
        recipe.arithmetic = true;
        QTest::newRow("arithmetic coding, restart markers") << recipe;
        recipe = JpegRecipe();
        recipe.width = 1;
        recipe.height = 1;
        QTest::newRow("one pixel") << recipe;
        recipe.width = 300;
        recipe.height = 17;
        QTest::newRow("wide strip") << recipe;
    }
    void jpegFilesMatchQtsReader()
    {
        QFETCH(JpegRecipe, recipe);
        readsAsQtDoes(path(QStringLiteral("kind.jpg")), PictureFixtures::jpeg(recipe));
    }

    // Scans may code the components in any order, a few at a time or one
    // by one, and a progressive picture may end before a component's AC
    // coefficients come (libjpeg's writer allows such a script, and its
    // decoder shows the blocks flat): as long as every component has a
    // scan, in progressive coding one of its first DC coefficients, the
    // file opens as Qt's reader shows it.
    void jpegsCodingEveryComponentOpen_data()
    {
        using PictureFixtures::jpeg;
        using PictureFixtures::ScanPlace;
        using PictureFixtures::scansOf;
        using PictureFixtures::withScans;
        QTest::addColumn<QByteArray>("bytes");
        JpegRecipe recipe;
        recipe.scans = 3;
        QTest::newRow("a scan a component") << jpeg(recipe);
        recipe.colours = JpegColours::YCbCrLuma4x4;
        QTest::newRow("luma sampled 4 x 4, a scan a component") << jpeg(recipe);
        QTest::newRow("luma sampled 4 x 4, its scan last") << withScans(jpeg(recipe), scansOf(1), ScanPlace::Last);
        recipe.arithmetic = true;
        QTest::newRow("arithmetic coding, luma sampled 4 x 4, its scan last")
            << withScans(jpeg(recipe), scansOf(1), ScanPlace::Last);
        recipe.arithmetic = false;
        recipe.colours = JpegColours::Cmyk;
        recipe.scans = 4;
        QTest::newRow("CMYK, a scan a component, cyan's last") << withScans(jpeg(recipe), scansOf('C'), ScanPlace::Last);

        // The DC coefficients of each component, then the first two AC
        // coefficients of each at their coarsest and refined.
        recipe.colours = JpegColours::YCbCrLuma4x4;
        recipe.progressive = true;
        recipe.scans = 3 + 2 * 3 * 11;
        QTest::newRow("progressive, luma sampled 4 x 4") << jpeg(recipe);
        QTest::newRow("progressive, luma sampled 4 x 4, its scans last")
            << withScans(jpeg(recipe), scansOf(1), ScanPlace::Last);
        recipe.arithmetic = true;
        QTest::newRow("progressive, arithmetic coding, luma sampled 4 x 4, its scans last")
            << withScans(jpeg(recipe), scansOf(1), ScanPlace::Last);

        recipe = JpegRecipe();
        recipe.progressive = true;
        QTest::newRow("libjpeg's progression without the second chroma's AC scans")
            << withScans(jpeg(recipe), scansOf(3), ScanPlace::Gone);
        recipe.scans = 1;
        QTest::newRow("progressive, the DC coefficients alone") << jpeg(recipe);
    }
    void jpegsCodingEveryComponentOpen()
    {
        QFETCH(QByteArray, bytes);
        readsAsQtDoes(path(QStringLiteral("scans.jpg")), bytes);
    }

    // Where Qt's reader differs from the program's on purpose: fields wider
    // than 8 bits keep their top bits (Qt's reader makes them black), and
    // pixels that run-length data jumps over show the palette's first
    // colour (Qt's reader leaves whatever its memory held).
    void bmpCasesQtsReaderGetsWrong()
    {
        const QString wide = path(QStringLiteral("ten bits.bmp"));
        writeBytes(wide, PictureFixtures::bmp(withMasks(bmpRecipe(32, BmpCoding::BitFields), 0x3ff00000, 0x000ffc00, 0x3ff)));
        QString where;
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(wide), *Picture::fromImage(PictureFixtures::pattern(37, 23)), &where),
                 qPrintable(where));

        BmpRecipe recipe = bmpRecipe(8, BmpCoding::RunLength);
        const QString whole = path(QStringLiteral("whole.bmp"));
        writeBytes(whole, PictureFixtures::bmp(recipe));
        recipe.jump = true;
        const QString jumped = path(QStringLiteral("jumped.bmp"));
        writeBytes(jumped, PictureFixtures::bmp(recipe));
        PicturePtr expected = PictureFile::open(whole);
        const QRgb first = qRgb(11, 40, 90);  // the fixtures' palette colour 0
        for (int x = 2; x < 5; ++x)
            expected->setPixel(x, 20, first);
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(jumped), *expected, &where), qPrintable(where));
    }

    // Run-length data cut short of its end code, uncompressed data cut
    // short of a row's pixels and palettes without the entries the pixels
    // use are refused, where a lenient reader shows the missing pixels in
    // the first colour or black.
    void cutOrDamagedBmpsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Pictures of more than 64 KB of pixels: memory taken for them
        // would show.
        const auto large = [](BmpRecipe recipe) {
            recipe.width = 161;
            recipe.height = 120;
            return recipe;
        };
        for (int bits : {8, 4}) {
            BmpRecipe recipe = bmpRecipe(bits, BmpCoding::RunLength);
            recipe.width = 320;
            recipe.height = 200;
            const QByteArray whole = PictureFixtures::bmp(recipe);
            for (double kept : {0.4, 0.7, 0.997}) {
                QTest::newRow(qPrintable(QStringLiteral("run-length %1-bit cut at %2").arg(bits).arg(kept)))
                    << whole.left(qsizetype(whole.size() * kept));
            }
            // Only the end-of-bitmap code is gone, and with it the end of
            // the last row.
            QTest::newRow(qPrintable(QStringLiteral("run-length %1-bit without its end code").arg(bits)))
                << whole.left(whole.size() - 2);
            // Every row ended, but the file stops short of its end code.
            recipe.endCode = false;
            QTest::newRow(qPrintable(QStringLiteral("run-length %1-bit, last row ended, no end code").arg(bits)))
                << PictureFixtures::bmp(recipe);
            // The end code comes before the rows do.
            QByteArray early = whole;
            const qsizetype pixels = 14 + 40 + (qsizetype(4) << bits);
            early[pixels] = 0;
            early[pixels + 1] = 1;
            QTest::newRow(qPrintable(QStringLiteral("run-length %1-bit ending in its first row").arg(bits))) << early;
            // An end code after five rows, and the header's size of the
            // data says two more codes follow it.
            recipe.endCode = true;
            recipe.endAt = 5 * recipe.width;
            const QByteArray ending = PictureFixtures::bmp(recipe);
            const quint32 codes = quint32(ending.size() - pixels);
            QTest::newRow(qPrintable(QStringLiteral("run-length %1-bit ending early, its data going on").arg(bits)))
                << withBmpDataSize(ending + QByteArray(4, '\0'), codes + 4);
            recipe.endCode = false;
            QTest::newRow(qPrintable(QStringLiteral("run-length %1-bit stopping early without its end code").arg(bits)))
                << PictureFixtures::bmp(recipe);
        }
        const QByteArray plain = PictureFixtures::bmp(bmpRecipe(24));
        // The last row one byte short of its pixels, its padding gone too.
        for (const BmpRecipe& recipe : {bmpRecipe(1), bmpRecipe(4), bmpRecipe(8), bmpRecipe(16), bmpRecipe(24),
                                        bmpRecipe(24, BmpCoding::Plain, true), bmpRecipe(32)}) {
            BmpRecipe cut = large(recipe);
            cut.cut = bmpRowPadding(cut) + 1;
            QTest::newRow(qPrintable(QStringLiteral("%1-bit%2 one pixel byte short")
                                         .arg(recipe.bits)
                                         .arg(recipe.topDown ? QStringLiteral(" top-down") : QString())))
                << PictureFixtures::bmp(cut);
        }
        const QByteArray palette = PictureFixtures::bmp(bmpRecipe(8));
        QTest::newRow("cut inside the palette") << palette.left(14 + 40 + 500);
        QByteArray planes = plain;
        planes[26] = 2;
        QTest::newRow("two planes") << planes;
        QByteArray bits = plain;
        bits[28] = 7;
        QTest::newRow("7 bits a pixel") << bits;
        QByteArray coding = plain;
        coding[30] = 1;
        QTest::newRow("24-bit claiming run-length coding") << coding;
        QByteArray colours = palette;
        colours[46] = char(0x01);
        colours[47] = char(0x01);
        QTest::newRow("palette of 257 colours") << colours;
        // A palette shorter than the header says, the pixels using entries
        // it lacks.
        const struct
        {
            const char* name;
            BmpRecipe recipe;
            int kept;
            int past;
        } palettes[] = {
            {"8-bit", bmpRecipe(8), 20, 1},
            {"4-bit", bmpRecipe(4), 6, 2},
            {"1-bit", bmpRecipe(1), 1, 1},
            {"run-length 8-bit", bmpRecipe(8, BmpCoding::RunLength), 20, 1},
            {"run-length 4-bit", bmpRecipe(4, BmpCoding::RunLength), 6, 1},
        };
        for (const auto& kind : palettes) {
            BmpRecipe recipe = large(kind.recipe);
            recipe.paletteSize = kind.kept;
            recipe.claimedColours = 0;
            recipe.indicesPastPalette = kind.past;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 of %3 colours, pixels of %4 more")
                                         .arg(QLatin1String(kind.name))
                                         .arg(kind.kept)
                                         .arg(1 << recipe.bits)
                                         .arg(kind.past)))
                << PictureFixtures::bmp(recipe);
        }
    }
    void cutOrDamagedBmpsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("damaged.bmp"));
        writeBytes(file, bytes);
        // Found out before the picture's memory is taken.
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Run-length codes are walked before the picture's memory is taken: a
    // short stream claiming a large frame is refused without a byte of it.
    void shortRunLengthBmpsTakeNoPixelMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (int bits : {8, 4}) {
            const QString kind = QStringLiteral("run-length %1-bit").arg(bits);
            const QSize frame(24000, 21000);
            const QByteArray codes = PictureFixtures::jumpingRunLengthCodes(bits, frame);
            const QByteArray whole = PictureFixtures::runLengthBmp(bits, frame, codes);
            const qsizetype start = whole.size() - codes.size();
            const struct
            {
                const char* where;
                qsizetype size;
            } cuts[] = {
                {"before its first code", start},
                {"inside its first code", start + 1},
                {"after its first run", start + 2},
                {"inside its first jump", start + 7},
                {"halfway", start + codes.size() / 2},
                {"before its last row", whole.size() - 4},
                {"before its end code", whole.size() - 2},
                {"inside its end code", whole.size() - 1},
            };
            for (const auto& cut : cuts)
                QTest::newRow(qPrintable(kind + QStringLiteral(", 24000 x 21000, cut ") + QLatin1String(cut.where)))
                    << whole.left(cut.size);

            // One run and an end of line a row, cut at 30 KB of its 131.
            QByteArray rows;
            for (int r = 0; r < 32767; ++r)
                rows.append(QByteArray("\xff\x12\x00\x00", 4));
            rows.append(QByteArray("\x00\x01", 2));
            QTest::newRow(qPrintable(kind + QStringLiteral(", 32767 x 32767, cut at 30 KB")))
                << PictureFixtures::runLengthBmp(bits, QSize(32767, 32767), rows).left(30 * 1024);

            // A small picture's file, cut at 150 bytes, its header claiming
            // a frame of half a gigapixel.
            QTest::newRow(qPrintable(kind + QStringLiteral(", 150 bytes claiming 22273 x 22247")))
                << withBmpFrame(PictureFixtures::bmp(bmpRecipe(bits, BmpCoding::RunLength)), QSize(22273, 22247)).left(150);
        }
        QTest::newRow("24-bit, 600 bytes claiming 20000 x 20000")
            << withBmpFrame(PictureFixtures::bmp(bmpRecipe(24)), QSize(20000, 20000)).left(600);
    }
    void shortRunLengthBmpsTakeNoPixelMemory()
    {
        QFETCH(QByteArray, bytes);
        QSize frame;
        QCOMPARE(bmpCheck(bytes, &frame), BmpReader::Result::Damaged);
        QVERIFY(qint64(frame.width()) * frame.height() >= qint64(20000) * 20000);
        const QString file = path(QStringLiteral("short.bmp"));
        writeBytes(file, bytes);
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Whole run-length data that jumps over most of its frame with delta
    // codes is legal however large its frame: the check passes it, and it
    // opens with the pixels jumped over in the palette's first colour.
    void runLengthBmpsThatJumpToTheirEndOpen_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("8-bit") << 8;
        QTest::newRow("4-bit") << 4;
    }
    void runLengthBmpsThatJumpToTheirEndOpen()
    {
        QFETCH(int, bits);
        const QSize large(24000, 21000);
        QSize frame;
        QCOMPARE(bmpCheck(PictureFixtures::runLengthBmp(bits, large, PictureFixtures::jumpingRunLengthCodes(bits, large)), &frame),
                 BmpReader::Result::Ok);
        QCOMPARE(frame, large);

        const QSize size(600, 700);
        const QString file = path(QStringLiteral("jumping.bmp"));
        writeBytes(file, PictureFixtures::runLengthBmp(bits, size, PictureFixtures::jumpingRunLengthCodes(bits, size)));
        const PicturePtr expected = Picture::create(size.width(), size.height());
        expected->fill(PictureFixtures::paletteColour(0));
        for (int x = 0; x < 3; ++x)
            expected->setPixel(x, size.height() - 1, PictureFixtures::paletteColour(1));
        for (int x = 0; x < 2; ++x)
            expected->setPixel(x, 0, PictureFixtures::paletteColour(2));
        QString where;
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *expected, &where), qPrintable(where));
    }

    // A walk over the data and back: the bytes read again are the same,
    // from the buffer or, past it, from the file.
    void chunkedFilesGoBackToEarlierPositions_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("ahead");
        QTest::addColumn<int>("back");
        QTest::newRow("within the first fill") << 5000 << 4000 << 100;
        QTest::newRow("to the very start") << 5000 << 5000 << 0;
        QTest::newRow("nowhere") << 5000 << 300 << 300;
        QTest::newRow("past several fills") << 1500000 << 1400000 << 54;
        QTest::newRow("into the fill before") << 1500000 << 300000 << 250000;
        QTest::newRow("just behind a fill") << 1500000 << 262145 << 262143;
    }
    void chunkedFilesGoBackToEarlierPositions()
    {
        QFETCH(int, size);
        QFETCH(int, ahead);
        QFETCH(int, back);
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 251) & 0xff);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ChunkedFile chunks(buffer, size);
        // Steps of an odd size, so that fills fall in the middle of one.
        for (int at = 0; at < ahead;) {
            const int step = std::min(ahead - at, 777);
            QVERIFY(chunks.ensure(step));
            chunks.consume(step);
            at += step;
        }
        QVERIFY(!chunks.rewindTo(ahead + 1));
        QVERIFY(chunks.rewindTo(back));
        QCOMPARE(chunks.position(), qint64(back));
        const int rest = std::min(size - back, 3000);
        QVERIFY(chunks.ensure(rest));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(chunks.data()), rest), bytes.mid(back, rest));
    }

    // A JPEG whose decoder warns of missing or corrupt data is damaged;
    // one whose frame its data could never fill is refused before the
    // frame's pixels are taken, as fast as a good file of its size opens.
    void damagedJpegsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fast");
        JpegRecipe big;
        big.width = 400;
        big.height = 300;
        QTest::newRow("half the scan data gone") << PictureFixtures::withHalfScanMissing(PictureFixtures::jpeg(big)) << false;
        big.progressive = true;
        QTest::newRow("progressive, cut off") << PictureFixtures::jpeg(big).left(PictureFixtures::jpeg(big).size() * 3 / 4)
                                              << false;
        JpegRecipe small;
        small.width = 64;
        small.height = 64;
        QTest::newRow("1 KB claiming 32767 x 32767")
            << PictureFixtures::withJpegFrame(PictureFixtures::jpeg(small), 32767, 32767) << true;
        QTest::newRow("claiming 32767 x 64") << PictureFixtures::withJpegFrame(PictureFixtures::jpeg(small), 32767, 64) << true;
        small.progressive = true;
        QTest::newRow("progressive, claiming 32767 x 32767")
            << PictureFixtures::withJpegFrame(PictureFixtures::jpeg(small), 32767, 32767) << true;
        small.progressive = false;
        small.colours = JpegColours::Grey;
        QTest::newRow("grey, claiming 20000 x 20000")
            << PictureFixtures::withJpegFrame(PictureFixtures::jpeg(small), 20000, 20000) << true;
        // Every component of the frame is coded, the small ones first; the
        // comments make the file larger than the least data of the first
        // scan (64 KB sequential, 32 KB progressive), not of the frame.
        small.colours = JpegColours::YCbCrLuma4x4;
        for (const bool progressive : {false, true}) {
            small.progressive = progressive;
            small.scans = progressive ? 3 + 3 * 11 : 3;
            const QByteArray lumaLast = PictureFixtures::withScans(PictureFixtures::jpeg(small), PictureFixtures::scansOf(1),
                                                                   PictureFixtures::ScanPlace::Last);
            QTest::newRow(progressive ? "progressive, luma sampled 4 x 4 and scanned last, claiming 16384 x 16384"
                                      : "luma sampled 4 x 4 and scanned last, claiming 16384 x 16384")
                << PictureFixtures::withCommentsAtEnd(PictureFixtures::withJpegFrame(lumaLast, 16384, 16384),
                                                      progressive ? 50000 : 100000)
                << true;
        }
    }
    void damagedJpegsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fast);
        const QString file = path(QStringLiteral("damaged.jpg"));
        writeBytes(file, bytes);
        QVERIFY(refusalOf(file).contains(damagedText));
        if (!fast)
            return;
        // Found out before the memory of the frame it claims is taken.
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // A component of the frame that no scan codes (in progressive coding,
    // whose first DC coefficients no scan codes) keeps the decoder's zero
    // coefficients, and libjpeg shows it as flat grey without a word:
    // such a file is damaged, and found so before the frame's pixels, or
    // the coefficients of a picture of many scans, are taken. Sixteen
    // luma blocks to each chroma's make an MCU too large for one scan of
    // all three, so each component has scans of its own.
    void jpegsLeavingAComponentUncodedAreRefused_data()
    {
        using PictureFixtures::jpeg;
        using PictureFixtures::ScanPlace;
        using PictureFixtures::scansOf;
        using PictureFixtures::withCommentsAtEnd;
        using PictureFixtures::withJpegFrame;
        using PictureFixtures::withScans;
        QTest::addColumn<QByteArray>("bytes");
        // Whether Qt's reader, libjpeg underneath, shows the file.
        QTest::addColumn<bool>("shown");
        JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 64;
        recipe.colours = JpegColours::YCbCrLuma4x4;
        recipe.scans = 3;
        const QByteArray sequential = jpeg(recipe);
        QTest::newRow("the luma's scan left out") << withScans(sequential, scansOf(1), ScanPlace::Gone) << true;
        QTest::newRow("the second chroma's scan left out") << withScans(sequential, scansOf(3), ScanPlace::Gone) << true;
        QTest::newRow("the luma's scan after the end of the picture")
            << withScans(sequential, scansOf(1), ScanPlace::PastTheEnd) << true;
        // At 16384 x 16384 the comments make the file larger than the least
        // data of the whole frame (1152 KB sequential, 576 KB progressive):
        // only the missing scan gives it away.
        QTest::newRow("the luma's scan left out, claiming 16384 x 16384")
            << withCommentsAtEnd(withJpegFrame(withScans(sequential, scansOf(1), ScanPlace::Gone), 16384, 16384),
                                 1200000)
            << false;
        recipe.arithmetic = true;
        QTest::newRow("arithmetic coding, the luma's scan left out")
            << withScans(jpeg(recipe), scansOf(1), ScanPlace::Gone) << true;
        recipe.arithmetic = false;
        recipe.colours = JpegColours::Cmyk;
        recipe.scans = 4;
        QTest::newRow("CMYK, black's scan left out") << withScans(jpeg(recipe), scansOf('K'), ScanPlace::Gone) << true;

        recipe.colours = JpegColours::YCbCrLuma4x4;
        recipe.progressive = true;
        recipe.scans = 3 + 3 * 11;
        const QByteArray progressive = jpeg(recipe);
        const auto lumaDc = [](const PictureFixtures::JpegScanHeader& scan) {
            return scan.componentIds == QList<int>{1} && scan.ss == 0;
        };
        QTest::newRow("progressive, the luma's scans left out")
            << withScans(progressive, scansOf(1), ScanPlace::Gone) << true;
        QTest::newRow("progressive, the luma's scans after the end of the picture")
            << withScans(progressive, scansOf(1), ScanPlace::PastTheEnd) << true;
        QTest::newRow("progressive, the luma's DC scan left out, its AC scans kept")
            << withScans(progressive, lumaDc, ScanPlace::Gone) << true;
        QTest::newRow("progressive, the luma's DC scan left out, claiming 16384 x 16384")
            << withCommentsAtEnd(withJpegFrame(withScans(progressive, lumaDc, ScanPlace::Gone), 16384, 16384), 600000)
            << false;
        recipe.arithmetic = true;
        QTest::newRow("progressive, arithmetic coding, the luma's scans left out")
            << withScans(jpeg(recipe), scansOf(1), ScanPlace::Gone) << true;
    }
    void jpegsLeavingAComponentUncodedAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);
        const QString file = path(QStringLiteral("uncoded.jpg"));
        writeBytes(file, bytes);
        if (shown)
            QVERIFY2(qtReads(file), "Qt's reader refused the fixture");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Arithmetic-coded data has no floor of bytes a block, and its decoder
    // reads whatever stops the data as zeros to the end of the frame; a
    // scan that stops where no scan can end is refused before the frame's
    // pixels, or a progressive picture's coefficients, are taken: none of
    // the pixel memory, and no more than 256 MB of address space, where
    // decoding each of these would take 1 to 2 GB and seconds.
    void damagedArithmeticJpegsTakeNoPixelMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 64;
        recipe.arithmetic = true;
        for (bool progressive : {false, true}) {
            recipe.progressive = progressive;
            const QString kind = progressive ? QStringLiteral("progressive, ") : QString();
            const QByteArray claiming = PictureFixtures::withJpegFrame(PictureFixtures::jpeg(recipe), 32767, 16467);
            QTest::newRow(qPrintable(kind + QStringLiteral("its scan running into a start of picture")))
                << PictureFixtures::withScanCut(claiming, 20, QByteArray("\xff\xd8\xff\xd9", 4));
            QTest::newRow(qPrintable(kind + QStringLiteral("its scan running into a frame header")))
                << PictureFixtures::withScanCut(claiming, 9, QByteArray("\xff\xc9\x00\x0b", 4));
            QTest::newRow(qPrintable(kind + QStringLiteral("its scan running to the end of the file")))
                << PictureFixtures::withScanCut(claiming, 30, QByteArray());
            QTest::newRow(qPrintable(kind + QStringLiteral("its scan ending in application data, then a start of picture")))
                << PictureFixtures::withScanCut(claiming, 12, QByteArray("\xff\xe1\x00\x05ggg\xff\xd8\xff\xd9", 11));
            QTest::newRow(qPrintable(kind + QStringLiteral("its scan ending in a comment longer than the file")))
                << PictureFixtures::withScanCut(claiming, 12, QByteArray("\xff\xfe\x01\x00gg\xff\xd9", 8));
        }
    }
    void damagedArithmeticJpegsTakeNoPixelMemory()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("arithmetic.jpg"));
        writeBytes(file, bytes);
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    void theLeastDataAFrameNeedsFollowsItsCoding()
    {
        // 4096 x 4096 blocks: a 32767-pixel square of one component.
        const qint64 blocks = qint64(4096) * 4096;
        QCOMPARE(JpegReader::leastScanBytes(blocks, false, false, false), blocks / 4);
        QCOMPARE(JpegReader::leastScanBytes(blocks, true, false, true), blocks / 8);
        QCOMPARE(JpegReader::leastScanBytes(blocks, false, false, true), blocks / 8);
        QCOMPARE(JpegReader::leastScanBytes(blocks, false, true, false), qint64(0));
    }

    // Every scan is a pass of the decoder over its components' blocks,
    // however few bytes it has. The scans are counted before decoding:
    // the progressions writers make open with their pixels, and a file of
    // more scans than the limit is refused before its pixels are taken,
    // saying why.
    void jpegScansAreCountedAgainstALimit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("opens");
        JpegRecipe recipe;
        recipe.width = 67;
        recipe.height = 41;
        QTest::newRow("baseline") << PictureFixtures::jpeg(recipe) << 1 << true;
        recipe.progressive = true;
        QTest::newRow("libjpeg's progression, colour") << PictureFixtures::jpeg(recipe) << 10 << true;
        {
            // Lengths the decoder takes as nought.
            QByteArray bytes = PictureFixtures::jpeg(recipe);
            bytes.insert(bytes.lastIndexOf("\xff\xda"), QByteArray("\xff\xfe\x00\x00\xff\xe0\x00\x01", 8));
            QTest::newRow("an empty comment and application segment before the last scan") << bytes << 10 << true;
        }
        recipe.arithmetic = true;
        QTest::newRow("libjpeg's progression, arithmetic coding") << PictureFixtures::jpeg(recipe) << 10 << true;
        recipe.arithmetic = false;
        recipe.colours = JpegColours::Grey;
        QTest::newRow("libjpeg's progression, grey") << PictureFixtures::jpeg(recipe) << 6 << true;
        recipe.colours = JpegColours::Cmyk;
        QTest::newRow("libjpeg's progression, CMYK") << PictureFixtures::jpeg(recipe) << 18 << true;
        {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setProgressiveScanWrite(true);
            QVERIFY(writer.write(PictureFixtures::pattern(67, 41)));
            QTest::newRow("Qt's progressive writer") << bytes << 10 << true;
        }
        recipe.progressive = false;
        recipe.colours = JpegColours::YCbCr420;
        recipe.scans = 3;
        const QByteArray nonInterleaved = PictureFixtures::jpeg(recipe);
        QTest::newRow("sequential, a scan a component") << nonInterleaved << 3 << true;
        QTest::newRow("sequential, the last scan sent 200 times")
            << PictureFixtures::withLastScanRepeated(nonInterleaved, 200) << 202 << false;

        recipe.progressive = true;
        recipe.colours = JpegColours::Grey;
        recipe.scans = JpegReader::MaxScans;
        QTest::newRow("as many scans as the limit") << PictureFixtures::jpeg(recipe) << JpegReader::MaxScans << true;
        recipe.scans = JpegReader::MaxScans + 1;
        QTest::newRow("one scan past the limit") << PictureFixtures::jpeg(recipe) << JpegReader::MaxScans + 1 << false;
        recipe.scans = 694;
        QTest::newRow("each AC coefficient alone, refined ten times") << PictureFixtures::jpeg(recipe) << 694 << false;
        recipe.arithmetic = true;
        QTest::newRow("the same, arithmetic coding") << PictureFixtures::jpeg(recipe) << 694 << false;
        recipe.arithmetic = false;
        recipe.colours = JpegColours::YCbCr420;
        recipe.scans = 2080;
        QTest::newRow("the same, colour") << PictureFixtures::jpeg(recipe) << 2080 << false;
        recipe.restartRows = 1;
        QTest::newRow("the same, restart markers") << PictureFixtures::jpeg(recipe) << 2080 << false;
    }
    void jpegScansAreCountedAgainstALimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, scans);
        QFETCH(bool, opens);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        PicturePtr read;
        int counted = 0;
        const JpegReader::Result result = JpegReader::read(buffer, bytes.size(), &read, nullptr, &counted);
        QCOMPARE(counted, scans);
        QCOMPARE(result, opens ? JpegReader::Result::Ok : JpegReader::Result::TooManyScans);

        const QString file = path(QStringLiteral("scans.jpg"));
        if (opens) {
            readsAsQtDoes(file, bytes);
            return;
        }
        writeBytes(file, bytes);
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QCOMPARE(opening.kind, FrameworkException::Kind::OutOfBounds);
        QCOMPARE(opening.message, QStringLiteral("“scans.jpg” is a JPEG picture of %1 scans; pictures of more than %2 "
                                                 "scans are not opened, as decoding them would take far too long.")
                                      .arg(scans)
                                      .arg(JpegReader::MaxScans));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Legal pictures past the toolkit's own pixel cap open, or are called
    // too large for this program, never damaged.
    void bmpsPastTheToolkitsPixelCapOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::newRow("16385 x 16385 run-length") << "rle" << QSize(16385, 16385);
        QTest::newRow("32767 x 8200 one bit a pixel") << "mono" << QSize(32767, 8200);
    }
    void bmpsPastTheToolkitsPixelCapOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        const int w = size.width(), h = size.height();
        QByteArray pixels;
        QByteArray palette("\x00\x00\x00\x00\xff\xff\xff\x00", 8);
        if (kind == QLatin1String("rle")) {
            // Rows of long runs, alternately black and white from the bottom.
            for (int r = 0; r < h; ++r) {
                for (int left = w; left > 0; left -= 255) {
                    pixels.append(char(std::min(255, left)));
                    pixels.append(char(r & 1));
                }
                pixels.append(QByteArray("\x00\x00", 2));
            }
            pixels.append(QByteArray("\x00\x01", 2));
            palette.append(QByteArray(254 * 4, '\0'));
        } else {
            // Every row black but its last pixel, which is white.
            const int stride = ((w + 31) / 32) * 4;
            QByteArray row(stride, '\0');
            row[(w - 1) / 8] = char(0x80 >> ((w - 1) % 8));
            for (int r = 0; r < h; ++r)
                pixels.append(row);
        }
        const int bits = kind == QLatin1String("rle") ? 8 : 1;
        QByteArray file("BM");
        auto put32 = [&](quint32 v) { for (int k = 0; k < 4; ++k) file.append(char(v >> (8 * k))); };
        auto put16 = [&](quint32 v) { file.append(char(v)); file.append(char(v >> 8)); };
        const quint32 offset = quint32(14 + 40 + palette.size());
        put32(offset + quint32(pixels.size()));
        put32(0);
        put32(offset);
        put32(40);
        put32(quint32(w));
        put32(quint32(h));
        put16(1);
        put16(quint32(bits));
        put32(bits == 8 ? 1 : 0);
        put32(quint32(pixels.size()));
        put32(2835);
        put32(2835);
        put32(0);
        put32(0);
        const QString name = path(QStringLiteral("large.bmp"));
        writeBytes(name, file + palette + pixels);
        PicturePtr picture = PictureFile::open(name);
        QCOMPARE(picture->size(), size);
        if (bits == 8) {
            QCOMPARE(picture->pixel(0, h - 1), qRgb(0, 0, 0));        // the first row in the file
            QCOMPARE(picture->pixel(w - 1, h - 2), qRgb(255, 255, 255));
            QCOMPARE(picture->pixel(w / 2, 0), qRgb(0, 0, 0));        // the last, an even one
        } else {
            QCOMPARE(picture->pixel(w - 1, 0), qRgb(255, 255, 255));
            QCOMPARE(picture->pixel(w - 2, h - 1), qRgb(0, 0, 0));
        }
    }

    // GIFs of every kind the check could wrongly refuse open as Qt's
    // reader reads them: the fixtures' own encoder in all its ways, and
    // GraphicsMagick's.
    void legalGifsOpenAsQtReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        GifRecipe recipe;
        QTest::newRow("16 colours") << PictureFixtures::gif(recipe);
        for (int colours : {2, 4, 256}) {
            recipe = GifRecipe();
            recipe.colours = colours;
            QTest::newRow(qPrintable(QStringLiteral("%1 colours").arg(colours))) << PictureFixtures::gif(recipe);
        }
        recipe = GifRecipe();
        recipe.colours = 256;
        recipe.screen = QSize(200, 150);
        recipe.frames[0].rect = QRect(0, 0, 200, 150);
        QTest::newRow("code table full, cleared") << PictureFixtures::gif(recipe);
        recipe.tableFull = GifTableFull::KeepCoding;
        QTest::newRow("code table full, kept") << PictureFixtures::gif(recipe);
        recipe.endCode = false;
        QTest::newRow("code table full, kept, no end code") << PictureFixtures::gif(recipe);
        // Wider than the format's minimum code sizes, which the toolkit's
        // reader takes all the same: at 12 every code is a pixel.
        for (int codeSize : {9, 11, 12}) {
            recipe = GifRecipe();
            recipe.colours = 256;
            recipe.screen = QSize(200, 150);
            recipe.frames[0].rect = QRect(0, 0, 200, 150);
            recipe.minimumCodeSize = codeSize;
            QTest::newRow(qPrintable(QStringLiteral("minimum code size %1").arg(codeSize))) << PictureFixtures::gif(recipe);
        }
        recipe = GifRecipe();
        recipe.clearFirst = false;
        QTest::newRow("no clear code first") << PictureFixtures::gif(recipe);
        for (int colours : {2, 16}) {
            recipe = GifRecipe();
            recipe.colours = colours;
            recipe.endCode = false;
            QTest::newRow(qPrintable(QStringLiteral("%1 colours, no end code").arg(colours))) << PictureFixtures::gif(recipe);
        }
        for (int height : {45, 5, 2}) {
            recipe = GifRecipe();
            recipe.screen = QSize(61, height);
            recipe.frames[0].rect = QRect(0, 0, 61, height);
            recipe.frames[0].interlaced = true;
            QTest::newRow(qPrintable(QStringLiteral("interlaced, %1 rows").arg(height))) << PictureFixtures::gif(recipe);
        }
        recipe = GifRecipe();
        recipe.frames[0].transparent = 3;
        QTest::newRow("a transparent colour") << PictureFixtures::gif(recipe);
        recipe = GifRecipe();
        recipe.frames[0].localPalette = true;
        QTest::newRow("a palette of its own") << PictureFixtures::gif(recipe);
        recipe = GifRecipe();
        recipe.frames[0].rect = QRect(10, 7, 30, 20);
        QTest::newRow("screen larger than its image") << PictureFixtures::gif(recipe);
        recipe.frames[0].transparent = 5;
        recipe.frames[0].interlaced = true;
        QTest::newRow("screen larger than its interlaced, transparent image") << PictureFixtures::gif(recipe);
        recipe = GifRecipe();
        recipe.frames[0].rect = QRect(0, 0, 40, 30);
        recipe.screen = QSize(0, 0);
        QTest::newRow("empty screen") << PictureFixtures::gif(recipe);
        recipe = GifRecipe();
        GifFrame second;
        second.rect = QRect(5, 5, 20, 10);
        second.disposal = 2;
        second.transparent = 1;
        GifFrame third;
        third.interlaced = true;
        third.localPalette = true;
        recipe.frames[0].disposal = 1;
        recipe.frames.push_back(second);
        recipe.frames.push_back(third);
        recipe.loop = true;
        recipe.comment = true;
        QTest::newRow("three frames, looping, with a comment") << PictureFixtures::gif(recipe);
        for (QSize size : {QSize(1, 1), QSize(300, 1), QSize(1, 300)}) {
            recipe = GifRecipe();
            recipe.screen = size;
            recipe.frames[0].rect = QRect(QPoint(0, 0), size);
            QTest::newRow(qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())))
                << PictureFixtures::gif(recipe);
        }

        const QImage first = PictureFixtures::pattern(61, 45);
        QTest::newRow("GraphicsMagick") << PictureFixtures::gifByLibrary({first}, false);
        QTest::newRow("GraphicsMagick, interlaced") << PictureFixtures::gifByLibrary({first}, true);
        QImage clear = first.convertToFormat(QImage::Format_ARGB32);
        for (int y = 10; y < 30; ++y)
            for (int x = 20; x < 50; ++x)
                clear.setPixel(x, y, 0u);
        QTest::newRow("GraphicsMagick, transparent") << PictureFixtures::gifByLibrary({clear}, false);
        QTest::newRow("GraphicsMagick, three frames")
            << PictureFixtures::gifByLibrary({first, clear, first.mirrored(true, false)}, false);

        // Whatever comes after the first image's data, or fails to: the
        // reader's picture is that image alone.
        const QByteArray single = PictureFixtures::gif(GifRecipe());
        QTest::newRow("no trailer") << single.chopped(1);
        QTest::newRow("a stray zero before the trailer") << single.chopped(1) + QByteArray(1, '\0') + ';';
        QTest::newRow("bytes of no block after the image") << single.chopped(1) + QByteArray("\x00\x00\x7fjunk", 8);
        QTest::newRow("a comment cut short after the image")
            << single.chopped(1) + QByteArray("\x21\xfe\x20only some of it", 18);
        // As small icons are written: a minimum code size of 8 over a
        // palette of four, and no trailer.
        recipe = GifRecipe();
        recipe.colours = 4;
        recipe.minimumCodeSize = 8;
        recipe.screen = QSize(11, 11);
        recipe.frames[0].rect = QRect(0, 0, 11, 11);
        recipe.frames[0].transparent = 3;
        QTest::newRow("an icon of four colours in 8-bit codes, no trailer") << PictureFixtures::gif(recipe).chopped(1);
        GifRecipe two;
        two.frames.push_back(GifFrame());
        two.frames[1].rect = QRect(3, 4, 30, 20);
        const QByteArray both = PictureFixtures::gif(two);
        const qsizetype firstEnd = PictureFixtures::firstGifImageEnd(both);
        QVERIFY(firstEnd > 0 && firstEnd < both.size());
        const struct
        {
            const char* where;
            qsizetype kept;
        } cuts[] = {
            {"before the zero block that ends its first image's data", firstEnd - 1},
            {"after its first image", firstEnd},
            {"in the second image's graphic control", firstEnd + 4},
            {"in the second image's descriptor", firstEnd + 8 + 5},
            {"in the second image's data", (firstEnd + both.size()) / 2},
            {"before its trailer", both.size() - 1},
        };
        for (const auto& cut : cuts)
            QTest::newRow(qPrintable(QStringLiteral("two frames, cut %1").arg(QLatin1String(cut.where)))) << both.left(cut.kept);
        const QByteArray padded = PictureFixtures::withFirstGifImageData(
            both, PictureFixtures::firstGifImageData(both) + QByteArray(20, '\x55'));
        QTest::newRow("two frames, cut in the bytes after its first image's end code")
            << padded.left(PictureFixtures::firstGifImageEnd(padded) - 11);
    }
    void legalGifsOpenAsQtReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(GifCheck::inspect(bytes).whole());
        readsAsQtDoes(path(QStringLiteral("legal.gif")), bytes);
    }

    // Each cut of a GIF before its first image's pixels are all there is
    // refused: of the file anywhere up to there, and of the first image's
    // data alone, its end blocks kept, where the toolkit's reader would
    // show the missing pixels in the canvas's colour. (Cuts after them are
    // among the legal files.)
    void cutGifsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        GifRecipe two;
        GifFrame second;
        second.rect = QRect(3, 4, 30, 20);
        two.frames.push_back(second);
        const QByteArray whole = PictureFixtures::gif(two);
        const qsizetype firstEnd = PictureFixtures::firstGifImageEnd(whole);
        QVERIFY(firstEnd > 0);
        for (double kept : {0.02, 0.1, 0.2, 0.4, 0.6, 0.8, 0.95}) {
            QTest::newRow(qPrintable(QStringLiteral("file cut at %1 of its first image").arg(kept)))
                << whole.left(qsizetype(firstEnd * kept));
        }
        // Four bytes hold more than the end code and the bits that pad it.
        QTest::newRow("file cut four bytes before its first image's data ends") << whole.left(firstEnd - 1 - 4);

        const QByteArray data = PictureFixtures::firstGifImageData(whole);
        for (double kept : {0.0, 0.1, 0.5, 0.9, 0.97}) {
            QTest::newRow(qPrintable(QStringLiteral("first image's data cut at %1").arg(kept)))
                << PictureFixtures::withFirstGifImageData(whole, data.left(qsizetype(data.size() * kept)));
        }

        const qint64 pixels = 61 * 45;
        const struct
        {
            const char* what;
            qint64 coded;
            bool endCode;
        } codings[] = {
            {"no pixel", 0, true},
            {"one pixel", 1, true},
            {"half the pixels", pixels / 2, true},
            {"all but one pixel", pixels - 1, true},
            {"all but one pixel, no end code", pixels - 1, false},
            {"one pixel more than its frame", pixels + 1, true},
            {"a row more than its frame", pixels + 61, false},
        };
        for (const auto& coding : codings) {
            GifRecipe recipe = two;
            recipe.codedPixels = coding.coded;
            recipe.endCode = coding.endCode;
            QTest::newRow(qPrintable(QStringLiteral("first image's data coding %1").arg(QLatin1String(coding.what))))
                << PictureFixtures::gif(recipe);
        }
        GifRecipe tall;
        tall.screen = QSize(60, 110);
        tall.frames[0].rect = QRect(0, 0, 60, 110);
        tall.codedPixels = 60 * 110 * 11 / 100;
        QTest::newRow("60 x 110, 89% of its pixels missing") << PictureFixtures::gif(tall);
        tall.frames[0].interlaced = true;
        QTest::newRow("60 x 110 interlaced, 89% of its pixels missing") << PictureFixtures::gif(tall);
        for (QSize empty : {QSize(30, 0), QSize(0, 20), QSize(0, 0)}) {
            GifRecipe none;
            none.frames[0].rect = QRect(QPoint(0, 12288), empty);
            QTest::newRow(qPrintable(QStringLiteral("an image of %1 x %2 pixels").arg(empty.width()).arg(empty.height())))
                << PictureFixtures::gif(none);
        }
    }
    void cutGifsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!GifCheck::inspect(bytes).whole());
        const QString file = path(QStringLiteral("cut.gif"));
        writeBytes(file, bytes);
        const QString message = refusalOf(file);
        QVERIFY2(message.contains(damagedText), qPrintable(message));
    }

    // A GIF of a few dozen or hundred bytes claiming a frame of hundreds of
    // megapixels is refused from its data, before any of the frame's memory
    // is taken: with no more address space to spare than 256 MB, where any
    // attempt on the frame would fail and say memory was short.
    void shortGifsClaimingLargeFramesTakeNoMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const struct
        {
            QSize screen;
            QSize frame;
            int colours;
            qint64 coded;
        } claims[] = {
            {{26357, 7175}, {26357, 7175}, 2, 3},
            {{0, 0}, {26357, 7175}, 2, 8},
            {{18759, 10297}, {18759, 10297}, 16, 40},
            {{20001, 20001}, {20001, 20001}, 16, 500},
            {{30000, 30000}, {20001, 20001}, 256, 300},
        };
        for (const auto& claim : claims) {
            GifRecipe recipe;
            recipe.screen = claim.screen;
            recipe.frames[0].rect = QRect(QPoint(0, 0), claim.frame);
            recipe.colours = claim.colours;
            recipe.codedPixels = claim.coded;
            const QByteArray bytes = PictureFixtures::gif(recipe);
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes, frame %2 x %3 on a screen of %4 x %5")
                                         .arg(bytes.size()).arg(claim.frame.width()).arg(claim.frame.height())
                                         .arg(claim.screen.width()).arg(claim.screen.height())))
                << bytes;
        }
    }
    void shortGifsClaimingLargeFramesTakeNoMemory()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(bytes.size() < 1000);
        const QString file = path(QStringLiteral("claiming.gif"));
        writeBytes(file, bytes);
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.kind == FrameworkException::Kind::UnsupportedFormat && opening.message.contains(damagedText),
                 qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // The toolkit's readers fail alike on damaged data and on memory they
    // could not get: a damaged file that claims a large picture, with the
    // memory for it there, is called damaged, never short of memory.
    void damagedFilesClaimingLargePicturesAreCalledDamaged_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        // A 2 x 2 image's file, its image claiming the whole screen and a
        // minimum code size past the widest codes there are.
        QByteArray gif = PictureFixtures::gifOnScreen(QSize(18759, 10297));
        const qsizetype image = 13 + 6;  // after the header and two colours
        gif.replace(image + 5, 4, gif.mid(6, 4));
        gif[image + 10] = char(13);
        QTest::newRow("GIF claiming 18759 x 10297, its codes too wide") << "gif" << gif;
        GifRecipe recipe;
        recipe.screen = QSize(18759, 10297);
        recipe.frames[0].rect = QRect(0, 0, 18759, 10297);
        recipe.codedPixels = 30;
        QTest::newRow("GIF claiming 18759 x 10297, 30 pixels coded") << "gif" << PictureFixtures::gif(recipe);
        QTest::newRow("TIFF claiming 10000 x 10000, strips of 7 x 5")
            << "tiff" << PictureFixtures::withTiffSize(encode(fixtureImage(), "tiff"), QSize(10000, 10000));
    }
    void damagedFilesClaimingLargePicturesAreCalledDamaged()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("claiming.") + extension);
        writeBytes(file, bytes);
        const QString message = refusalOf(file);
        QVERIFY2(message.contains(damagedText), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("memory")), qPrintable(message));
    }

    // Where the memory of a legal picture cannot be had, the message says
    // so: here with no more address space to spare than 256 MB.
    void legalPicturesWithoutTheMemoryGiveTheMemoryMessage_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("GIF on a screen of 16000 x 16000") << "gif" << PictureFixtures::gifOnScreen(QSize(16000, 16000));
        GifRecipe recipe;
        recipe.screen = QSize(16000, 9000);
        recipe.frames[0].rect = QRect(4000, 3000, 61, 45);
        recipe.frames[0].transparent = 2;
        QTest::newRow("GIF of a transparent image on a screen of 16000 x 9000") << "gif" << PictureFixtures::gif(recipe);
        const QSize size(16000, 16000);
        QTest::newRow("run-length BMP of 16000 x 16000")
            << "bmp" << PictureFixtures::runLengthBmp(8, size, PictureFixtures::jumpingRunLengthCodes(8, size));
        QTest::newRow("run-length BMP of 16000 x 16000 ending at once")
            << "bmp" << PictureFixtures::runLengthBmp(8, size, QByteArray("\x00\x01", 2));
        // As in files found by fuzzing: a few runs, eight rows ended, and
        // the end code, in a frame of 32766 x 29959.
        QByteArray early("\xc8\x05\x03\x07\x01\x09", 6);
        for (int row = 0; row < 8; ++row)
            early.append(QByteArray("\x00\x00", 2));
        early.append(QByteArray("\x00\x01", 2));
        QTest::newRow("run-length BMP of 32766 x 29959 ending in its ninth row")
            << "bmp" << PictureFixtures::runLengthBmp(8, QSize(32766, 29959), early);
    }
    void legalPicturesWithoutTheMemoryGiveTheMemoryMessage()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("legal.") + extension);
        writeBytes(file, bytes);
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.kind == FrameworkException::Kind::OutOfMemory, qPrintable(opening.message));
        QVERIFY2(opening.message.contains(QStringLiteral("Not enough memory")), qPrintable(opening.message));
    }

    // The pixel count of LZW data, to the pixel: streams of every length
    // and code size, the table filled and cleared or kept, with and
    // without an end code, count exactly their pixels and no other number.
    void lzwDataIsCountedToThePixel_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("codeSize");
        QTest::addColumn<qint64>("pixels");
        QTest::addColumn<bool>("endCode");
        for (int codeSize : {2, 4, 8}) {
            const int colours = 1 << codeSize;
            for (int count : {1, 2, 3, 7, 100, 5000, 120000}) {
                std::vector<int> indices;
                for (int i = 0; i < count; ++i)
                    indices.push_back(((i * 7) ^ (i / 13) ^ (i % 5 == 0 ? 0 : i / 3)) % colours);
                for (GifTableFull full : {GifTableFull::Clear, GifTableFull::KeepCoding}) {
                    if (full == GifTableFull::KeepCoding && count < 5000)
                        continue;
                    for (bool endCode : {true, false}) {
                        QTest::newRow(qPrintable(QStringLiteral("%1 pixels, %2-bit codes%3%4")
                                                     .arg(count).arg(codeSize)
                                                     .arg(full == GifTableFull::KeepCoding ? ", table kept" : "")
                                                     .arg(endCode ? "" : ", no end code")))
                            << PictureFixtures::lzw(indices, codeSize, true, endCode, full) << codeSize << qint64(count)
                            << endCode;
                    }
                }
            }
        }
        // One colour throughout: each code a pixel longer than the last,
        // every one made of itself (a string and its own first pixel).
        QTest::newRow("one colour, 100000 pixels")
            << PictureFixtures::lzw(std::vector<int>(100000, 3), 2, true, true, GifTableFull::Clear) << 2 << qint64(100000)
            << true;
        QTest::newRow("nothing but a clear and an end code")
            << PictureFixtures::lzw({}, 2, true, true, GifTableFull::Clear) << 2 << qint64(0) << true;
    }
    void lzwDataIsCountedToThePixel()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, codeSize);
        QFETCH(qint64, pixels);
        const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
        QFETCH(bool, endCode);
        QVERIFY(GifCheck::decodesToExactly(bytes, data.size(), codeSize, pixels));
        if (endCode) {
            QVERIFY(!GifCheck::decodesToExactly(bytes, data.size(), codeSize, pixels + 1));
            if (pixels > 0)
                QVERIFY(!GifCheck::decodesToExactly(bytes, data.size(), codeSize, pixels - 1));
        } else {
            // Without an end code the bits that pad the last byte read as
            // codes as well, each at most a pixel when zero: no more than
            // two of them fit.
            QVERIFY(!GifCheck::decodesToExactly(bytes, data.size(), codeSize, pixels + 3));
        }
        // Four bytes hold more than an end code and the padding before it,
        // so a file four bytes short has lost pixels.
        if (data.size() > 4)
            QVERIFY(!GifCheck::decodesToExactly(bytes, data.size() - 4, codeSize, pixels));
    }

    // Codes no encoder makes are refused wherever they come.
    void invalidLzwCodesAreRefused_data()
    {
        QTest::addColumn<QList<int>>("codes");
        // 2-bit pixels: clear 4, end 5, the first entry 6; 3-bit codes.
        QTest::newRow("a table code first") << QList<int>{4, 6, 5};
        QTest::newRow("a table code right after a clear") << QList<int>{4, 1, 2, 4, 7, 5};
        QTest::newRow("a code past the next entry") << QList<int>{4, 1, 7, 5};
        QTest::newRow("a code past the next entry, later") << QList<int>{4, 1, 2, 3, 2, 1, 6, 7, 1, 11, 5};
        QTest::newRow("a minimum code size past 12") << QList<int>{};
    }
    void invalidLzwCodesAreRefused()
    {
        QFETCH(QList<int>, codes);
        if (codes.isEmpty()) {
            const uchar data[] = {0x4c, 0x01};
            QVERIFY(!GifCheck::decodesToExactly(data, 2, 13, 1));
            return;
        }
        QByteArray data;
        quint32 acc = 0;
        int held = 0;
        for (int code : codes) {
            acc |= quint32(code) << held;
            held += 3;
        }
        for (; held > 0; held -= 8, acc >>= 8)
            data.append(char(acc & 0xff));
        // Counted as far as the bad code goes, each stream would be whole
        // at some count below ten.
        for (qint64 pixels = 0; pixels < 10; ++pixels)
            QVERIFY(!GifCheck::decodesToExactly(reinterpret_cast<const uchar*>(data.constData()), data.size(), 2, pixels));
    }

    void gifCanvasesPastTheToolkitsCapAreTooLargeNotDamaged()
    {
        const QString small = path(QStringLiteral("screen.gif"));
        writeBytes(small, PictureFixtures::gifOnScreen(QSize(300, 200)));
        QCOMPARE(PictureFile::open(small)->size(), QSize(300, 200));

        const QString big = path(QStringLiteral("big screen.gif"));
        writeBytes(big, PictureFixtures::gifOnScreen(QSize(16384, 16384)));
        const QString message = refusalOf(big);
        QVERIFY2(message.contains(QStringLiteral("too large")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("damaged")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("16384 x 16384")));
        // Told from the file's header, before the canvas's memory is taken.
        const LowMemoryOpening opening = openWithLittleMemory(big);
        QCOMPARE(opening.message, message);
        QVERIFY(!opening.tookPixelMemory);
    }

    // The toolkit's GIF reader tells a size beforehand that need not be the
    // canvas it makes; one past the program's limits is refused from the
    // file's header, not after the reader made it (half a gigabyte here).
    void gifCanvasesPastTheLimitsAreRefusedFromTheHeader()
    {
        GifRecipe recipe;
        recipe.screen = QSize(46097, 2827);
        recipe.frames[0].rect = QRect(0, 0, 2, 2);
        const QString file = path(QStringLiteral("wide screen.gif"));
        writeBytes(file, PictureFixtures::gif(recipe));
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        const QString& message = opening.message;
        QVERIFY2(message.contains(QStringLiteral("46097 x 2827")) && message.contains(QStringLiteral("32767")),
                 qPrintable(message));
    }

    // A small PICT whose frame claims far more than the picture it holds
    // is refused before the library makes a canvas of the frame's size.
    void pictFramesThatDisagreeWithTheirPictureAreRefusedFast()
    {
        const QString good = path(QStringLiteral("good.pict"));
        writeBytes(good, PictureFixtures::pictWithFrame(QSize(64, 48), QSize(64, 48)));
        QCOMPARE(PictureFile::open(good)->size(), QSize(64, 48));

        const QString hostile = path(QStringLiteral("hostile.pict"));
        writeBytes(hostile, PictureFixtures::pictWithFrame(QSize(64, 48), QSize(32767, 32767)));
        // Found out before the library makes a canvas of the frame.
        const LowMemoryOpening opening = openWithLittleMemory(hostile);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));

        const QString tooLarge = path(QStringLiteral("wide.pict"));
        writeBytes(tooLarge, PictureFixtures::pictWithFrame(QSize(64, 48), QSize(40000, 48)));
        QVERIFY(refusalOf(tooLarge).contains(QStringLiteral("32767")));
    }

    // A picture opens with its clip rectangle, or without one on a canvas
    // of its frame, as the library shows it; one with a clip the library
    // refuses is refused only after the library made the frame's canvas,
    // and so is refused before the library starts. Comments and no-ops may
    // come first, as some writers put them.
    void pictsOpenWithTheirClip_data()
    {
        QTest::addColumn<QByteArray>("opcodes");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<bool>("opens");
        QTest::newRow("as written") << QByteArray() << true << true;
        QTest::newRow("a short comment first") << QByteArray("\x00\xa0\x00\x64", 4) << true << true;
        QTest::newRow("a long comment first") << QByteArray("\x00\xa1\x00\x64\x00\x04text", 10) << true << true;
        QTest::newRow("a hundred no-ops first") << QByteArray(200, '\0') << true << true;
        // The library refuses it as well, but after making the frame's canvas.
        QTest::newRow("a clip from -32767 to 32767")
            << QByteArray("\x00\x01\x00\x0a\x80\x01\x80\x01\x7f\xff\x7f\xff", 12) << false << false;
        QTest::newRow("no clip") << QByteArray() << false << true;
        // As in a 591-byte file found by fuzzing, whose frame of 12288 x 32767
        // cost 3 GB of the library's memory and 2 s before the library
        // refused its clip.
        QTest::newRow("a clip with its bottom above its top")
            << QByteArray("\x00\x01\x00\x0a\x00\xff\xe3\xc7\xab\x70\x8c\xa8", 12) << false << false;
        QTest::newRow("a clip of no width") << QByteArray("\x00\x01\x00\x0a\x00\x00\x00\x10\x00\x30\x00\x10", 12)
                                            << false << false;
        QTest::newRow("a clip wholly left of and above the origin")
            << QByteArray("\x00\x01\x00\x0a\xff\x00\xff\x00\xff\x30\xff\x40", 12) << false << false;
        // The library's end of the picture: a blank canvas.
        QTest::newRow("a reserved opcode in place of the clip") << QByteArray("\xff\xff\x00\x00", 4) << false << true;
        QTest::newRow("a comment and no clip") << QByteArray("\x00\xa0\x00\x64", 4) << false << true;
    }
    void pictsOpenWithTheirClip()
    {
        QFETCH(QByteArray, opcodes);
        QFETCH(bool, clip);
        QFETCH(bool, opens);
        const QSize size(64, 48);
        const QString file = path(QStringLiteral("opening.pict"));
        const QByteArray bytes = PictureFixtures::pictWithOpcodesBeforeClip(size, size, opcodes, clip);
        writeBytes(file, bytes);
        if (opens) {
            const QImage shown = PictureFixtures::pictAsLibraryReads(bytes);
            QVERIFY(!shown.isNull());
            QString where;
            QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *Picture::fromImage(shown), &where), qPrintable(where));
            return;
        }
        QVERIFY(refusalOf(file).contains(damagedText));
        // The same with a frame of 17840 x 21577 (a 636-byte file found by
        // fuzzing came out of the library as a blank picture of that size,
        // for 4 s and 4.5 GB), refused with no more than 256 MB of address
        // space to spare.
        writeBytes(file, PictureFixtures::pictWithOpcodesBeforeClip(size, QSize(17840, 21577), opcodes, clip));
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
    }

    // Bytes changed at random never crash the program or give a picture
    // outside its limits: each file opens whole or is refused.
    void fuzzedFilesOpenOrAreRefused_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bmp 24-bit") << "bmp" << PictureFixtures::bmp(bmpRecipe(24));
        QTest::newRow("bmp run-length 8-bit") << "bmp" << PictureFixtures::bmp(bmpRecipe(8, BmpCoding::RunLength));
        QTest::newRow("bmp run-length 4-bit") << "bmp" << PictureFixtures::bmp(bmpRecipe(4, BmpCoding::RunLength));
        QTest::newRow("bmp 16-bit fields")
            << "bmp" << PictureFixtures::bmp(withMasks(bmpRecipe(16, BmpCoding::BitFields), 0xf800, 0x07e0, 0x001f));
        QTest::newRow("jpeg") << "jpg" << PictureFixtures::jpeg(JpegRecipe());
        JpegRecipe progressive;
        progressive.progressive = true;
        QTest::newRow("jpeg progressive") << "jpg" << PictureFixtures::jpeg(progressive);
        QTest::newRow("gif") << "gif" << PictureFixtures::gifOnScreen(QSize(40, 30));
        QTest::newRow("pict") << "pict" << PictureFixtures::pictWithFrame(QSize(20, 10), QSize(20, 10));
        using namespace TiffFixtures;
        TiffRecipe tiff;
        tiff.kind = TiffKind::Palette;
        tiff.coding = TiffCoding::Lzw;
        tiff.size = QSize(20, 12);
        tiff.rowsPerStrip = 4;
        QTest::newRow("tiff palette, LZW") << "tif" << tiffByLibrary(tiff);
        tiff.kind = TiffKind::Rgb;
        tiff.coding = TiffCoding::Deflate;
        tiff.rowsPerStrip = 0;
        tiff.tile = QSize(16, 16);
        QTest::newRow("tiff tiled, Deflate") << "tif" << tiffByLibrary(tiff);
        tiff.bigTiff = true;
        tiff.bigEndian = true;
        tiff.tile = QSize();
        QTest::newRow("tiff BigTIFF, big-endian") << "tif" << tiffByLibrary(tiff);
        QTest::newRow("tiff by Qt, palette")
            << "tif" << tiffByQt(PictureFixtures::pattern(20, 12).convertToFormat(QImage::Format_Indexed8));
    }
    void fuzzedFilesOpenOrAreRefused()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QRandomGenerator rng(7);
        const QString file = path(QStringLiteral("fuzzed.") + extension);
        for (int round = 0; round < 150; ++round) {
            QByteArray changed = bytes;
            const int edits = 1 + int(rng.bounded(4));
            for (int i = 0; i < edits; ++i)
                changed[int(rng.bounded(quint32(changed.size())))] = char(rng.bounded(256));
            if (round % 5 == 4)
                changed.truncate(int(rng.bounded(quint32(changed.size()))) + 1);
            writeBytes(file, changed);
            try {
                const PicturePtr picture = PictureFile::open(file);
                QVERIFY(picture->width() >= 1 && picture->width() <= Picture::MaxSide);
                QVERIFY(picture->height() >= 1 && picture->height() <= Picture::MaxSide);
            } catch (const FrameworkException& e) {
                QVERIFY(!e.message().isEmpty());
            }
        }
    }

    void pipesAreNotOpened()
    {
        const QString fifo = path(QStringLiteral("pipe.bmp"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!refusalOf(fifo).isEmpty());
    }

    void savingWritesWholeFilesOrNone()
    {
        PicturePtr picture = Picture::fromImage(fixtureImage());
        // Masked parts are saved over white.
        picture->mask().setPixel(0, 0, qRgb(255, 255, 255));
        const QString file = path(QStringLiteral("saved.bmp"));
        PictureFile::save(*picture, file, PictureFile::Format::BMP);
        PicturePtr back = PictureFile::open(file);
        QCOMPARE(back->pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(back->pixel(6, 4), qRgb(0, 0, 255));

        // A folder that does not exist: an error, and no file.
        const QString nowhere = path(QStringLiteral("no/such/folder/x.png"));
        QVERIFY_THROWS_EXCEPTION(FrameworkException, PictureFile::save(*picture, nowhere, PictureFile::Format::PNG));
        QVERIFY(!QFile::exists(nowhere));
    }
};

QTEST_MAIN(PictureFileTest)
#include "test_PictureFile.moc"
