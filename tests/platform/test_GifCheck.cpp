#include "PictureFixtures.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "platform/FrameworkException.h"
#include "platform/GifCheck.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"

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
};

QTEST_MAIN(GifCheckTest)
#include "test_GifCheck.moc"
