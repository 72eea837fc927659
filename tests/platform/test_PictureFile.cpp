/*
 * Writes picture files of every kind the program opens into a temporary folder and checks what
 * PictureFile makes of them. Good files all come from one 7 x 5 fixture: Qt encodes BMP, PNG, JPEG
 * and TIFF, GIF is read from the test data folder, and PICT is written by PictReader. The tests
 * check the loaded pixels. Damaged, mismatched, missing or oversized files must throw
 * FrameworkException, and damaged ones must name the file. A picture at the size limit must load.
 * Saving must flatten the mask over white and leave no file when the folder is missing.
 */
#include "platform/FrameworkException.h"
#include "platform/PictReader.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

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

// Encodes in memory at quality 100. Write errors are not checked, so a format the writer cannot
// produce gives an empty array, which the loading test rejects.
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

// A file that cannot be opened reads as empty, so a missing source shows up as empty bytes rather
// than as an error here.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// QVERIFY inside this helper returns only from the helper: the failure is recorded, but the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString data(const char* name)
{
    return QStringLiteral(MIROVANE_TEST_DATA "/") + QLatin1String(name);
}

} // namespace

// The temporary folder lives as long as the test object, so all tests share it and a later write
// to the same name overwrites an earlier one.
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
        // GIF comes from a stored file because Qt's image writer cannot produce GIF.
        if (kind == QLatin1String("gif"))
            return readFile(data("sample7x5.gif"));
        if (kind == QLatin1String("pict")) {
            QString error;
            const QString pict = path(QStringLiteral("made.pict"));
            // A failed PICT write only gives a warning; the bytes are then whatever the file
            // holds, possibly none.
            if (!PictReader::write(fixtureImage(), pict, &error))
                qWarning() << error;
            return readFile(pict);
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
        // Only JPEG is lossy, so its pixels are not compared one by one.
        QTest::newRow("jpg") << "jpg" << false;
    }
    void everyFormatLoadsItsPixels()
    {
        QFETCH(QString, kind);
        QFETCH(bool, exact);
        const QByteArray bytes = goodBytes(kind);
        QVERIFY(!bytes.isEmpty());
        const QString file = path(QStringLiteral("good.") + kind);
        writeFile(file, bytes);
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
                // The fixture has 32 white pixels out of 35, so requiring 20 above 200 in every
                // channel still holds after lossy encoding.
                if (qRed(got) > 200 && qGreen(got) > 200 && qBlue(got) > 200)
                    ++nearlyWhite;
            }
        // JPEG smears single coloured pixels; the white ground stays.
        QVERIFY(nearlyWhite >= 20);
    }

    // Each of the six kinds gets four damages, four Qt-writable kinds also get a cut in their
    // pixel data, and two rows give content that does not match the file name: 30 rows in all.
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
        // Truncation keeps two thirds of the file. Garbage keeps the length but repeats one byte.
        // Header keeps at most the first 30 bytes, or 530 for PICT.
        if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("truncated"))
            bytes.truncate(bytes.size() * 2 / 3);
        else if (damage == QLatin1String("garbage"))
            bytes = QByteArray(bytes.size(), '\x5a');
        else if (damage == QLatin1String("header"))
            bytes.truncate(std::min<qsizetype>(bytes.size(), kind == QLatin1String("pict") ? 530 : 30));
        else if (damage == QLatin1String("cut")) {
            // Varied pixels over 300 x 200 make enough pixel data that cutting the last fifth
            // lands inside it rather than in the header.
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
        // The name starts with bad-, and the catch requires the message to contain it, so a load
        // error must name the file.
        const QString file = path(QStringLiteral("bad-%1.%2").arg(damage, kind));
        writeFile(file, bytes);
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
        // Bytes 4 to 7 of the slice are the width at file offset 16; 0x00009c40 written big-endian
        // is the 40000 of the claim.
        ihdr[4] = 0; ihdr[5] = 0; ihdr[6] = char(0x9c); ihdr[7] = char(0x40);
        // A bitwise CRC-32 with the reflected polynomial, as PNG uses, taken over the chunk type
        // and the 13 header data bytes the slice holds.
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
        // The CRC goes big-endian into the four bytes right after the header data.
        png[29] = char(crc >> 24); png[30] = char(crc >> 16); png[31] = char(crc >> 8); png[32] = char(crc);
        const QString file = path(QStringLiteral("wide.png"));
        writeFile(file, png);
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
        // The far corner checks that the last pixel of the last row survives loading at the
        // largest allowed width.
        strip.setPixel(32766, 1, qRgb(1, 2, 3));
        const QString file = path(QStringLiteral("strip.png"));
        writeFile(file, encode(strip, "png"));
        PicturePtr picture = PictureFile::open(file);
        QCOMPARE(picture->size(), QSize(32767, 2));
        QCOMPARE(picture->pixel(32766, 1), qRgb(1, 2, 3));
    }

    void savingWritesWholeFilesOrNone()
    {
        PicturePtr picture = Picture::fromImage(fixtureImage());
        // Masked parts are saved over white.
        picture->mask().setPixel(0, 0, qRgb(255, 255, 255));
        const QString file = path(QStringLiteral("saved.bmp"));
        PictureFile::save(*picture, file, PictureFile::Format::BMP);
        PicturePtr back = PictureFile::open(file);
        // Red at (0,0) lies under the white mask pixel, so it must come back white, while unmasked
        // blue at (6,4) stays blue.
        QCOMPARE(back->pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(back->pixel(6, 4), qRgb(0, 0, 255));

        // A folder that does not exist: an error, and no file.
        const QString nowhere = path(QStringLiteral("no/such/folder/x.png"));
        QVERIFY_THROWS_EXCEPTION(FrameworkException, PictureFile::save(*picture, nowhere, PictureFile::Format::PNG));
        // The failed save must leave nothing behind at the target path.
        QVERIFY(!QFile::exists(nowhere));
    }
};

QTEST_MAIN(PictureFileTest)
#include "test_PictureFile.moc"
