#include "PictureFixtures.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "picturefiles/GifCheck.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

namespace {

// Codes of any width, packed from the low bit of each byte up.
class CodeWriter
{
public:
    void put(int code, int width)
    {
        for (int k = 0; k < width; ++k) {
            if (held_ == 0)
                bytes_.append('\0');
            if ((code >> k) & 1)
                bytes_[bytes_.size() - 1] = char(uchar(bytes_.back()) | (1 << held_));
            held_ = (held_ + 1) % 8;
        }
    }
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    int held_ = 0;
};

// LZW data of one colour, 0: a clear code, the first pixel, then `codes`
// codes each naming the entry the reader is about to make (a string one
// pixel longer than the last), or where that entry is still too wide for
// the codes, the last one made. The codes widen as the toolkit's reader
// widens them: once the entry it made reaches the next power of two. With
// no room for an entry in the table, the code names it all the same.
// `pixels` is what the data holds, were every entry it names made.
QByteArray namingTheNextEntry(int minimumCodeSize, int codes, qint64* pixels)
{
    const int clear = 1 << minimumCodeSize;
    int width = minimumCodeSize + 1;
    int next = clear + 2;
    int growAt = clear * 2;
    std::vector<qint64> length(4096, 1);
    CodeWriter out;
    out.put(clear, width);
    out.put(0, width);
    *pixels = 1;
    int previous = 0;
    for (int i = 0; i < codes; ++i) {
        int code = next;
        if (next < 4096 && next >= (1 << width))
            code = next - 1 >= clear + 2 ? next - 1 : 0;
        out.put(code, width);
        if (next >= 4096) {
            *pixels += i + 2;
            continue;
        }
        *pixels += code == next ? length[size_t(previous)] + 1 : length[size_t(code)];
        length[size_t(next)] = length[size_t(previous)] + 1;
        if (++next >= growAt && growAt < 4096) {
            growAt *= 2;
            ++width;
        }
        previous = code;
    }
    out.put(clear + 1, width);
    return out.bytes();
}

// LZW data of `pixels` pixels of colour 0, as few codes as a table of
// 4096 entries allows: each code names the entry about to be made, a
// pixel longer than the last, until the table is full; from then on the
// longest entry, some 3839 pixels a code at a minimum code size of 8.
QByteArray oneColour(qint64 pixels, int minimumCodeSize)
{
    const int clear = 1 << minimumCodeSize;
    int width = minimumCodeSize + 1;
    int next = clear + 2;
    int growAt = clear * 2;
    CodeWriter out;
    out.put(clear, width);
    out.put(0, width);
    qint64 left = pixels - 1;
    qint64 previous = 1;
    while (left > 0) {
        // Entry c holds c - clear pixels, every one made from the last.
        const qint64 made = next < 4096 ? std::min(previous + 1, left) : std::min<qint64>(4095 - clear, left);
        out.put(made == 1 ? 0 : clear + int(made), width);
        if (next < 4096 && ++next >= growAt && growAt < 4096) {
            growAt *= 2;
            ++width;
        }
        previous = made;
        left -= made;
    }
    out.put(clear + 1, width);
    return out.bytes();
}

void put16(QByteArray& bytes, qsizetype at, int value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

} // namespace

class GifCheckTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // The file opens, pixel for pixel as Qt's reader shows it, or is
    // refused as damaged.
    void opensAsQtDoesOrIsRefused(const QByteArray& bytes, bool opens)
    {
        const QString file = dir.filePath(QStringLiteral("check.gif"));
        TestFiles::writeBytes(file, bytes);
        if (!opens) {
            try {
                PictureFile::open(file);
                QFAIL("the file opened");
            } catch (const FrameworkException& e) {
                QVERIFY2(e.message().contains(QStringLiteral("damaged")), qPrintable(e.message()));
            }
            return;
        }
        QImageReader reader(file);
        const QImage expected = reader.read();
        QVERIFY2(!expected.isNull(), "Qt's reader refused the file");
        QString where;
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *Picture::fromImage(expected), &where),
                 qPrintable(where));
    }

private Q_SLOTS:
    // Every minimum code size a file can carry, with data that names the
    // next entry of the table again and again. The toolkit's reader takes
    // sizes up to 12; at 12 its table is full from the start, so the entry
    // named is never made. Sizes 0 and 1 widen their codes a code later
    // than the usual encoders do, as the toolkit's reader reads them: data
    // widened the usual way does not decode whole there.
    void everyMinimumCodeSizeStaysInItsTable_data()
    {
        QTest::addColumn<int>("codeSize");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("pixels");
        QTest::addColumn<bool>("decodes");
        for (int codeSize = 0; codeSize <= 15; ++codeSize) {
            qint64 pixels = 0;
            const QByteArray data = namingTheNextEntry(codeSize, 60, &pixels);
            QTest::newRow(qPrintable(QStringLiteral("%1").arg(codeSize))) << codeSize << data << pixels << (codeSize < 12);
        }
        for (int codeSize : {0, 1}) {
            const std::vector<int> zeros(1891, 0);
            QTest::newRow(qPrintable(QStringLiteral("%1, widened the usual way").arg(codeSize)))
                << codeSize << PictureFixtures::lzw(zeros, codeSize, true, true, PictureFixtures::GifTableFull::Clear)
                << qint64(zeros.size()) << false;
        }
        QTest::newRow("255") << 255 << QByteArray(64, '\x5a') << qint64(100) << false;
    }
    void everyMinimumCodeSizeStaysInItsTable()
    {
        QFETCH(int, codeSize);
        QFETCH(QByteArray, data);
        QFETCH(qint64, pixels);
        QFETCH(bool, decodes);
        const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
        QCOMPARE(GifCheck::decodesToExactly(bytes, data.size(), codeSize, pixels), decodes);
        QVERIFY(!GifCheck::decodesToExactly(bytes, data.size(), codeSize, pixels + 1));
        opensAsQtDoesOrIsRefused(PictureFixtures::gifOfData(QSize(int(pixels), 1), codeSize, data), decodes);
    }

    // Past a minimum code size of 8 a code can name a pixel of 256 or more,
    // which no palette holds; the toolkit's reader keeps its lowest byte
    // and shows another colour. Only pixels of a byte are there.
    void pixelsPastAByteAreRefused_data()
    {
        QTest::addColumn<int>("codeSize");
        QTest::addColumn<int>("pixel");
        QTest::addColumn<bool>("decodes");
        for (int codeSize : {9, 11, 12}) {
            const int clear = 1 << codeSize;
            const struct
            {
                int pixel;
                bool decodes;
            } cases[] = {{17, true}, {255, true}, {256, false}, {clear - 1, false}};
            for (const auto& c : cases) {
                QTest::newRow(qPrintable(QStringLiteral("%1-bit, pixel %2").arg(codeSize).arg(c.pixel)))
                    << codeSize << c.pixel << c.decodes;
            }
        }
    }
    void pixelsPastAByteAreRefused()
    {
        QFETCH(int, codeSize);
        QFETCH(int, pixel);
        QFETCH(bool, decodes);
        const int clear = 1 << codeSize;
        // Few enough codes that none widens.
        CodeWriter out;
        for (int code : {clear, 3, 200, pixel, 7, clear + 1})
            out.put(code, codeSize + 1);
        const QByteArray data = out.bytes();
        QCOMPARE(GifCheck::decodesToExactly(reinterpret_cast<const uchar*>(data.constData()), data.size(), codeSize, 4),
                 decodes);
        opensAsQtDoesOrIsRefused(PictureFixtures::gifOfData(QSize(2, 2), codeSize, data), decodes);
    }

    // The toolkit's reader decodes every pixel of the image, those off its
    // canvas too, while the canvas is all the memory it takes: a file of a
    // few kilobytes, an image of a single colour on a screen of one pixel,
    // would cost a second for every 300 million pixels of image. An image
    // whose pixels off the canvas are more than the canvas's own, and than
    // a moment's work, is refused before it is decoded.
    void imagesMostlyOffTheirCanvasAreRefused_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QRect>("image");
        QTest::addColumn<qint64>("offCanvas");
        QTest::addColumn<bool>("opens");
        const qint64 free = GifCheck::FreeOffCanvasPixels;
        QTest::newRow("4200 x 4200 on one pixel") << QSize(1, 1) << QRect(0, 0, 4200, 4200) << qint64(4200) * 4200 - 1 << false;
        QTest::newRow("4096 x 4096 on one pixel") << QSize(1, 1) << QRect(0, 0, 4096, 4096) << free - 1 << true;
        QTest::newRow("4097 x 4096 on one pixel") << QSize(1, 1) << QRect(0, 0, 4097, 4096) << free + 4095 << false;
        QTest::newRow("4200 x 4200 on a row of 4200") << QSize(4200, 1) << QRect(0, 0, 4200, 4200) << qint64(4200) * 4199 << false;
        QTest::newRow("4200 x 4200 on a screen of 3000 x 3000")
            << QSize(3000, 3000) << QRect(0, 0, 4200, 4200) << qint64(4200) * 4200 - 3000 * 3000 << true;
        QTest::newRow("4200 x 4200 on an empty screen") << QSize(0, 0) << QRect(0, 0, 4200, 4200) << qint64(0) << true;
        QTest::newRow("4200 x 4200 below a screen of 4200 x 10")
            << QSize(4200, 10) << QRect(0, 10, 4200, 4200) << qint64(4200) * 4200 << false;
        // Past the free pixels, as many off the canvas as on it.
        QTest::newRow("4500 x 8000 half off a screen of 4500 x 4000")
            << QSize(4500, 4000) << QRect(0, 0, 4500, 8000) << qint64(4500) * 4000 << true;
        QTest::newRow("4500 x 8001 on a screen of 4500 x 4000")
            << QSize(4500, 4000) << QRect(0, 0, 4500, 8001) << qint64(4500) * 4001 << false;
    }
    void imagesMostlyOffTheirCanvasAreRefused()
    {
        QFETCH(QSize, screen);
        QFETCH(QRect, image);
        QFETCH(qint64, offCanvas);
        QFETCH(bool, opens);
        QByteArray gif = PictureFixtures::gifOfData(image.size(), 8, oneColour(qint64(image.width()) * image.height(), 8));
        put16(gif, 6, screen.width());
        put16(gif, 8, screen.height());
        const qsizetype descriptor = 13 + 3 * 256;
        QCOMPARE(gif[descriptor], '\x2c');
        put16(gif, descriptor + 1, image.left());
        put16(gif, descriptor + 3, image.top());

        const GifCheck::Facts facts = GifCheck::inspect(gif);
        QVERIFY(facts.whole());
        QCOMPARE(facts.image, image.size());
        QCOMPARE(facts.pixelsOffCanvas, offCanvas);
        QCOMPARE(facts.mostlyOffCanvas(), !opens);

        const QString file = dir.filePath(QStringLiteral("off canvas.gif"));
        TestFiles::writeBytes(file, gif);
        if (opens) {
            const QImage expected = QImageReader(file).read();
            QVERIFY2(!expected.isNull(), "Qt's reader refused the file");
            QString where;
            QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *Picture::fromImage(expected), &where),
                     qPrintable(where));
            return;
        }
        try {
            PictureFile::open(file);
            QFAIL("the file opened");
        } catch (const FrameworkException& e) {
            QCOMPARE(e.kind(), FrameworkException::Kind::OutOfBounds);
            QCOMPARE(e.message(), QStringLiteral("“off canvas.gif” holds an image of %1 x %2 pixels, mostly off its screen "
                                                 "of %3 x %4; such pictures are not opened, as decoding them would take "
                                                 "far too long.")
                                      .arg(image.width())
                                      .arg(image.height())
                                      .arg(facts.canvas.width())
                                      .arg(facts.canvas.height()));
        }
    }
};

QTEST_MAIN(GifCheckTest)
#include "test_GifCheck.moc"
