#include "LowMemoryOpening.h"
#include "PictureFixtures.h"
#include "TestFiles.h"
#include "TestPictures.h"

#include "picturefiles/PictReader.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <initializer_list>

using PictureFixtures::PictPixels;
using TestFiles::readBytes;
using TestFiles::writeBytes;

namespace {

// Big-endian words, as a PICT's opcodes and their data are written.
QByteArray words(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values) {
        out.append(char((v >> 8) & 0xff));
        out.append(char(v & 0xff));
    }
    return out;
}

// Made once with netpbm's ppmtopict from the program's samples (Heart,
// Pebbles, and strips of Shapes 201, 220 and 300 pixels wide): 8-bit
// pictures whose rows are packed with byte counts, or with word counts
// where the format wants bytes (220), or the other way round (201).
QString netpbm(const char* name)
{
    return QStringLiteral(MIROVANE_TEST_DATA "/pict/netpbm-") + QLatin1String(name) + QStringLiteral(".pict");
}

QString sample(const char* kindAndName)
{
    // From the test data's absolute place: a compiler cache may name the
    // source by a relative path, which leads elsewhere from the test's own
    // folder.
    return QStringLiteral(MIROVANE_TEST_DATA "/../../resources/Samples/") + QLatin1String(kindAndName);
}

const QString damagedText = QStringLiteral("it may be damaged or cut short");

// The memory the reader asks for before the library starts: the library's
// and the picture's own.
qint64 memoryAskedFor(const QByteArray& pict)
{
    const PictReader::Frame frame = PictReader::frame(pict);
    return PictReader::libraryBytes(frame) + qint64(frame.size.width()) * frame.size.height() * 4;
}

// Opcodes with data of every kind the walk knows, whole, as a version 2
// picture holds them (each padded to a whole word): where in each a length
// word or long word claims its data (-1: none), and whether the library
// skips it as the format does (it reads no text, region or colour pattern,
// and some reserved opcodes by other lengths).
struct Opcode
{
    const char* name;
    QByteArray bytes;
    int lengthAt;
    bool librarySkips;
};

std::vector<Opcode> version2Opcodes()
{
    // A colour pattern: its kind and old pattern, an 8 x 8 pixel map of 8
    // bits (its row bytes, bounds and the map's fields), a table of two
    // colours, and its rows of 8 bytes, each packed as one run.
    const QByteArray colourPattern = words({0x0013, 1, 0, 0, 0, 0,
                                            0x8008, 0, 0, 8, 8,
                                            0, 0, 0, 0, 0x48, 0, 0x48, 0, 0, 8, 1, 8, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 1, 0, 0, 0, 0, 1, 0xffff, 0xffff, 0xffff})
                                     + QByteArray("\x02\xf9\x01", 3).repeated(8);
    return {
        {"no-op", words({0x0000}), -1, true},
        {"text face and pad byte", words({0x0004, 0x0100}), -1, true},
        {"fill pattern", words({0x000a, 0x55aa, 0x55aa, 0x55aa, 0x55aa}), -1, true},
        {"foreground colour", words({0x001a, 0xffff, 0x8000, 0x0000}), -1, true},
        {"default highlight", words({0x001e}), -1, true},
        {"line", words({0x0020, 1, 2, 3, 4}), -1, true},
        {"short line from", words({0x0023, 0x0102}), -1, true},
        {"reserved, counted in a word", words({0x0024, 4, 1, 2}), 2, false},
        {"long text", words({0x0028, 10, 20}) + QByteArray("\x05" "Hello", 6), -1, false},
        {"text a step right", words({0x0029}) + QByteArray("\x05\x03" "abc", 5) + char(0), -1, false},
        {"text a step right and down", words({0x002b}) + QByteArray("\x05\x06\x02" "ab", 5) + char(0), -1, false},
        {"font name", words({0x002c, 9, 3}) + QByteArray("\x06" "Geneva", 7) + char(0), 2, false},
        {"paint rectangle", words({0x0031, 0, 0, 10, 10}), -1, true},
        {"frame the same rectangle", words({0x0038}), -1, true},
        {"paint arc", words({0x0061, 0, 0, 10, 10, 0, 90}), -1, true},
        {"paint polygon", words({0x0071, 18, 0, 0, 10, 10, 0, 0, 10, 10}), 2, true},
        {"paint region", words({0x0081, 10, 0, 0, 10, 10}), 2, false},
        {"paint region with its lines", words({0x0081, 22, 0, 0, 10, 10, 0, 2, 3, 0x7fff, 0x7fff, 0x7fff}), 2, false},
        {"frame the same region", words({0x0088}), -1, true},
        {"reserved by the pixel maps", words({0x0092, 2, 0}), 2, false},
        {"short comment", words({0x00a0, 0x0082}), -1, true},
        {"long comment", words({0x00a1, 100, 6, 1, 2, 3}), 4, true},
        {"long comment of two bytes", words({0x00a1, 100, 2, 1}), 4, false},
        {"reserved, counted in a word after the comments", words({0x00a2, 2, 0}), 2, false},
        {"reserved, no data", words({0x00b0}), -1, true},
        {"reserved, counted in a long word", words({0x00d0, 0, 4, 1, 2}), 2, false},
        {"reserved, twice its high byte", words({0x0100, 7}), -1, true},
        {"reserved, the longest of them", words({0x7f00}) + QByteArray(254, '\x01'), -1, true},
        {"reserved, no data after 0x8000", words({0x8000}), -1, true},
        {"reserved, counted in a long word after 0x8100", words({0x8100, 0, 6, 1, 2, 3}), 2, false},
        {"an uncompressed QuickTime picture", words({0x8201, 0, 10, 1, 2, 3, 4, 5}), 2, false},
        {"dithered background pattern", words({0x0012, 2, 0, 0, 0, 0, 0xffff, 0, 0}), -1, false},
        {"colour pen pattern", colourPattern, -1, false},
        {"a second clip region", words({0x0001, 22, 0, 0, 10, 10, 0, 2, 3, 0x7fff, 0x7fff, 0x7fff}), 2, true},
    };
}

// Version 1 opcodes (a byte each, no padding) before a bitmap: a no-op,
// the default highlight, a short and a long comment, text, a region and a
// text face.
QByteArray version1Opcodes()
{
    QByteArray out("\x00\x1e\xa0\x00\x82\xa1\x00\x64\x00\x04" "abcd", 14);
    out += QByteArray("\x28\x00\x0a\x00\x14\x02" "hi", 8);
    out += QByteArray("\x81\x00\x0a\x00\x00\x00\x00\x00\x0a\x00\x0a", 11);
    out += QByteArray("\x04\x01", 2);
    return out;
}

// A bitmap opcode drawn at its bounds, top, left, bottom and right, its
// rows one byte each, stored as they are; padded to a whole word.
QByteArray bitmap(std::initializer_list<int> bounds)
{
    QByteArray out = words({0x0090, 1});
    for (int i = 0; i < 3; ++i) // its bounds, the source and where it goes
        out += words(bounds);
    out += words({0});
    const int rows = bounds.begin()[2] - bounds.begin()[0];
    out += QByteArray(std::max(rows, 0), '\0');
    if (out.size() & 1)
        out.append('\0');
    return out;
}

} // namespace

class PictReaderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Writes the bytes as a PICT file of that name.
    QString written(const QByteArray& bytes, const QString& name = QStringLiteral("picture.pict"))
    {
        const QString file = path(name);
        writeBytes(file, bytes);
        return file;
    }

    // Opens the file as the program does, and finds it shows `shown`, the
    // library's own picture of it.
    void opensShowing(const QString& file, const QImage& shown)
    {
        PicturePtr picture;
        try {
            picture = PictureFile::open(file);
        } catch (const FrameworkException& e) {
            QFAIL(qPrintable(e.message()));
        }
        QString where;
        QVERIFY2(TestPictures::samePixels(*picture, *Picture::fromImage(shown), &where), qPrintable(where));
    }

private slots:
    // Pictures as GraphicsMagick and netpbm write them, converted samples,
    // version 1 pictures and pictures with opcodes before their pixels
    // are walked whole, and open with the pixels the library gives them
    // (or are refused where the library refuses them).
    void legalPicturesOpenAsTheLibraryReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("legal");
        // Around the widths where the format's and the library's row
        // lengths and counts part: rows under 8 bytes, counts of a byte or
        // a word above 200 or 250 bytes.
        for (const int w : {2, 3, 8, 51, 62, 63, 64, 66, 67, 199, 200, 201, 250, 251, 300})
            QTest::addRow("library, direct, %d x 5", w) << PictureFixtures::pictByLibrary(QSize(w, 5), PictPixels::Direct) << true;
        for (const int w : {8, 9, 64, 199, 200, 201, 220, 250, 251, 300})
            QTest::addRow("library, indexed, %d x 5", w) << PictureFixtures::pictByLibrary(QSize(w, 5), PictPixels::Indexed) << true;
        for (const int w : {2, 50, 51, 62, 63, 64, 300})
            QTest::addRow("library, alpha, %d x 5", w)
                << PictureFixtures::pictByLibrary(QSize(w, 5), PictPixels::DirectWithAlpha) << true;
        // The library packs rows that the format and the library read as
        // stored (one pixel of 4 bytes, fewer than 8 indices): not legal,
        // and refused.
        QTest::newRow("library, direct, 1 x 5") << PictureFixtures::pictByLibrary(QSize(1, 5), PictPixels::Direct) << false;
        QTest::newRow("library, indexed, 7 x 5") << PictureFixtures::pictByLibrary(QSize(7, 5), PictPixels::Indexed) << false;
        // Its rows are unpacked into 32 KB each: 262 MB for a picture of
        // 72000 pixels, which the reader's limits once refused.
        QTest::newRow("library, direct, 9 x 8000") << PictureFixtures::pictByLibrary(QSize(9, 8000), PictPixels::Direct) << true;
        for (const char* name : {"heart", "pebbles", "shapes201", "shapes220", "shapes300"})
            QTest::addRow("netpbm, %s", name) << readBytes(netpbm(name)) << true;
        for (const char* name : {"Objects/Heart.bmp", "Objects/Balloon.gif", "Textures/Marble.jpg", "Depthmaps/Shapes.bmp",
                                 "Overlays/Caption.gif"}) {
            const QString pict = path(QStringLiteral("sample.pict"));
            QString error;
            QVERIFY2(PictReader::write(PictureFile::openInProcess(sample(name))->image(), pict, &error), qPrintable(error));
            QTest::addRow("sample %s", name) << readBytes(pict) << true;
        }
        // A JPEG as large as the frame, and one the library scales up to it.
        PictureFixtures::JpegRecipe jpeg;
        QTest::newRow("QuickTime JPEG") << PictureFixtures::pictWithQuickTimeJpeg(QSize(jpeg.width, jpeg.height), jpeg) << true;
        QTest::newRow("QuickTime JPEG, scaled") << PictureFixtures::pictWithQuickTimeJpeg(QSize(150, 100), jpeg) << true;
        // The library draws no bitmap: a version 1 picture comes out black,
        // here as there.
        QTest::newRow("version 1, rows stored") << PictureFixtures::pictVersion1(QSize(40, 12)) << true;
        QTest::newRow("version 1, rows packed") << PictureFixtures::pictVersion1(QSize(100, 30)) << true;
        QTest::newRow("version 1, opcodes before the bitmap")
            << PictureFixtures::pictVersion1(QSize(100, 30), version1Opcodes()) << true;
        // Opcodes the library skips by their lengths, as the format does,
        // before the pixels; and all the others, which it does not all
        // skip as the format does (it then draws what it draws).
        const QByteArray plain = PictureFixtures::pictByLibrary(QSize(64, 48), PictPixels::Direct);
        QByteArray skipped, others;
        for (const Opcode& op : version2Opcodes()) {
            others += op.bytes;
            if (op.librarySkips)
                skipped += op.bytes;
        }
        QTest::newRow("opcodes the library skips, before the pixels")
            << PictureFixtures::pictWithOpcodesBeforePixels(plain, skipped) << true;
        QTest::newRow("every opcode, before the pixels") << PictureFixtures::pictWithOpcodesBeforePixels(plain, others)
                                                        << true;
    }
    void legalPicturesOpenAsTheLibraryReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, legal);
        QVERIFY(!bytes.isEmpty());
        if (legal)
            QVERIFY(PictReader::frame(bytes).whole);
        const QString file = written(bytes);
        const QImage expected = PictureFixtures::pictAsLibraryReads(bytes);
        if (expected.isNull()) {
            try {
                PictureFile::openInProcess(file);
                QFAIL("a picture the library refuses opened");
            } catch (const FrameworkException& e) {
                QVERIFY2(e.message().contains(damagedText), qPrintable(e.message()));
            }
            return;
        }
        opensShowing(file, expected);
    }

    // The 512 bytes before a picture are the file's own, and may hold
    // anything, even another kind of picture: the library is told the file
    // is a PICT, and reads it as one.
    void thePreambleIsNeverReadAsAnotherKindOfPicture_data()
    {
        QTest::addColumn<QByteArray>("preamble");
        QImage small(3, 2, QImage::Format_RGB32);
        small.fill(qRgb(200, 10, 10));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "PNG"));
        QTest::newRow("PNG") << png;
        PictureFixtures::BmpRecipe bmp = PictureFixtures::bmpRecipe(24);
        bmp.width = 5;
        bmp.height = 4;
        QTest::newRow("BMP") << PictureFixtures::bmp(bmp);
        QTest::newRow("GIF") << PictureFixtures::gifOnScreen(QSize(4, 3));
        QTest::newRow("JPEG XL container") << QByteArray("\x00\x00\x00\x0cJXL \x0d\x0a\x87\x0a", 12);
    }
    void thePreambleIsNeverReadAsAnotherKindOfPicture()
    {
        QFETCH(QByteArray, preamble);
        QVERIFY(preamble.size() <= 512);
        const QByteArray plain = PictureFixtures::pictByLibrary(QSize(40, 30), PictPixels::Direct);
        const QByteArray bytes = preamble + plain.mid(preamble.size());
        PicturePtr picture;
        try {
            picture = PictureFile::openInProcess(written(bytes));
        } catch (const FrameworkException& e) {
            QFAIL(qPrintable(e.message()));
        }
        QString where;
        QVERIFY2(TestPictures::samePixels(*picture, *PictureFile::openInProcess(written(plain, QStringLiteral("plain.pict"))), &where),
                 qPrintable(where));
    }

    // A picture cut anywhere, at its clip, among the opcodes before its
    // pixels, in its pixel map's header or colour table, in its rows or in
    // its end, is refused as damaged before the library starts: with its
    // frame claiming 32767 x 32767, under an address-space ceiling far
    // below that frame, and without pixel memory.
    void cutPicturesAreRefusedBeforeTheLibraryStarts_data()
    {
        QTest::addColumn<QByteArray>("whole");
        QTest::addColumn<qsizetype>("cut");
        const QByteArray withOpcodes = PictureFixtures::pictWithOpcodesBeforePixels(
            PictureFixtures::pictByLibrary(QSize(40, 30), PictPixels::Direct),
            words({0x0028, 10, 20, 0x0568}) + "ello" + words({0x0081, 10, 0, 0, 10, 10, 0x8201, 0, 10, 1, 2, 3, 4, 5}));
        const std::pair<const char*, QByteArray> pictures[] = {
            {"library, direct, 64 x 48", PictureFixtures::pictByLibrary(QSize(64, 48), PictPixels::Direct)},
            {"library, direct, 300 x 20", PictureFixtures::pictByLibrary(QSize(300, 20), PictPixels::Direct)},
            {"library, indexed, 64 x 48", PictureFixtures::pictByLibrary(QSize(64, 48), PictPixels::Indexed)},
            {"library, alpha, 63 x 10", PictureFixtures::pictByLibrary(QSize(63, 10), PictPixels::DirectWithAlpha)},
            {"netpbm, heart", readBytes(netpbm("heart"))},
            {"netpbm, shapes220", readBytes(netpbm("shapes220"))},
            {"version 1, rows stored", PictureFixtures::pictVersion1(QSize(40, 12))},
            {"version 1, rows packed", PictureFixtures::pictVersion1(QSize(100, 30))},
            {"opcodes before the pixels", withOpcodes},
        };
        for (const auto& [name, bytes] : pictures) {
            const qsizetype after = PictureFixtures::pictAfterClip(bytes);
            const qsizetype n = bytes.size();
            const std::pair<const char*, qsizetype> cuts[] = {
                {"in the clip", after - 5},
                {"after the clip", after},
                {"a word after the clip", after + 2},
                {"in the next opcode's header", after + 9},
                {"further into it", after + 40},
                {"a quarter into the rest", after + 60 + (n - after - 60) / 4},
                {"half way into the rest", after + 60 + (n - after - 60) / 2},
                {"three quarters into the rest", after + 60 + (n - after - 60) * 3 / 4},
                {"before the last data byte", n - 4},
                {"the last byte before the end", n - 3},
                {"before the end", n - 2},
                {"in the end", n - 1},
            };
            for (const auto& [where, cut] : cuts)
                QTest::addRow("%s, %s", name, where) << bytes << cut;
        }
    }
    void cutPicturesAreRefusedBeforeTheLibraryStarts()
    {
        QFETCH(QByteArray, whole);
        QFETCH(qsizetype, cut);
        QVERIFY(PictReader::frame(whole).whole);
        const QByteArray bytes = whole.left(cut);
        QVERIFY(!PictReader::frame(bytes).whole);
        QVERIFY(refusalOf(written(bytes)).contains(damagedText));

        const QByteArray claiming = PictureFixtures::pictClaiming(whole, QSize(32767, 32767)).left(cut);
        const LowMemoryOpening opening = openWithin(written(claiming, QStringLiteral("claiming.pict")), qint64(256) << 20);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Every opcode is walked by its length: a picture with it before its
    // pixels is whole, and is not when the file ends inside it or its
    // length claims more than the file holds.
    void everyOpcodeIsWalkedByItsLength_data()
    {
        QTest::addColumn<QByteArray>("opcode");
        QTest::addColumn<int>("lengthAt");
        for (const Opcode& op : version2Opcodes())
            QTest::newRow(op.name) << op.bytes << op.lengthAt;
    }
    void everyOpcodeIsWalkedByItsLength()
    {
        QFETCH(QByteArray, opcode);
        QFETCH(int, lengthAt);
        const QByteArray plain = PictureFixtures::pictByLibrary(QSize(40, 30), PictPixels::Direct);
        const qsizetype at = PictureFixtures::pictAfterClip(plain);
        const QByteArray with = PictureFixtures::pictWithOpcodesBeforePixels(plain, opcode);
        QVERIFY(PictReader::frame(with).whole);
        // The file ends inside the opcode's data.
        if (opcode.size() > 2)
            QVERIFY(!PictReader::frame(with.left(at + opcode.size() - 1)).whole);
        if (lengthAt >= 0) {
            // Its length reaches past the end of the file.
            QByteArray longer = with;
            longer[at + lengthAt] = char(0x7f);
            QVERIFY(!PictReader::frame(longer).whole);
        }
    }

    // A file of a few hundred bytes that claims the largest frame, with
    // a clip that agrees, is refused at once when its drawing is cut off,
    // without the memory of that frame. Whole, it is a legal picture the
    // library would take 10 GB for: with that memory not to be had, it is
    // refused for the memory, before the library starts.
    void aSmallFileClaimingTheLargestFrame()
    {
        const QByteArray whole = PictureFixtures::pictClaiming(PictureFixtures::pictByLibrary(QSize(64, 48), PictPixels::Direct),
                                                               QSize(32767, 32767));
        QVERIFY(PictReader::frame(whole).whole);
        for (const qsizetype cut : {qsizetype(564), qsizetype(3900)}) {
            const LowMemoryOpening opening = openWithin(written(whole.left(cut)), qint64(256) << 20);
            QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
            QVERIFY(!opening.tookPixelMemory);
        }
        // Only under the ceiling: without it the machine might hold it.
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithin(written(whole), qint64(256) << 20);
        QCOMPARE(opening.kind, FrameworkException::Kind::OutOfMemory);
        QVERIFY2(opening.message.startsWith(QStringLiteral("Not enough memory to open")), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // What the reader asks for before the library starts is what the
    // library takes: with a little less address space to spare the picture
    // is refused for the memory; with that much it opens, the library's
    // canvas, its tile and the tile's unpacked rows included.
    void theLibrarysMemoryIsAskedForBeforeItStarts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("direct, 900 x 700") << PictureFixtures::pictByLibrary(QSize(900, 700), PictPixels::Direct);
        QTest::newRow("indexed, 600 x 500") << PictureFixtures::pictByLibrary(QSize(600, 500), PictPixels::Indexed);
        // A narrow picture's rows are unpacked into 32 KB each.
        QTest::newRow("direct, 9 x 8000") << PictureFixtures::pictByLibrary(QSize(9, 8000), PictPixels::Direct);
        // The library decodes it, scales it up to the frame and draws it.
        PictureFixtures::JpegRecipe jpeg;
        jpeg.width = 500;
        jpeg.height = 375;
        QTest::newRow("QuickTime JPEG, scaled") << PictureFixtures::pictWithQuickTimeJpeg(QSize(2000, 1500), jpeg);
    }
    void theLibrarysMemoryIsAskedForBeforeItStarts()
    {
        QFETCH(QByteArray, bytes);
        const QString file = written(bytes);
        const qint64 asked = memoryAskedFor(bytes);
        // The file's bytes in memory, and some to spare.
        const qint64 margin = bytes.size() + (qint64(16) << 20);
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening tooLittle = openWithin(file, asked - margin);
        QCOMPARE(tooLittle.kind, FrameworkException::Kind::OutOfMemory);
        const LowMemoryOpening enough = openWithin(file, asked + margin);
        QVERIFY2(enough.opened, qPrintable(enough.message));
    }

    // The clip rectangle is not needed: a picture whose drawing starts
    // without one, as GraphicsMagick, netpbm and the format's first version
    // write them with the clip taken out, opens on a canvas of its frame,
    // pixel for pixel as the library shows it.
    void picturesWithoutAClipOpenAsTheLibraryShowsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const std::pair<const char*, QByteArray> pictures[] = {
            {"library, direct, 64 x 48", PictureFixtures::pictByLibrary(QSize(64, 48), PictPixels::Direct)},
            {"library, direct, 300 x 20", PictureFixtures::pictByLibrary(QSize(300, 20), PictPixels::Direct)},
            {"library, indexed, 201 x 9", PictureFixtures::pictByLibrary(QSize(201, 9), PictPixels::Indexed)},
            {"library, alpha, 63 x 10", PictureFixtures::pictByLibrary(QSize(63, 10), PictPixels::DirectWithAlpha)},
            {"netpbm, heart", readBytes(netpbm("heart"))},
            {"netpbm, pebbles", readBytes(netpbm("pebbles"))},
            {"netpbm, shapes220", readBytes(netpbm("shapes220"))},
            {"netpbm, shapes300", readBytes(netpbm("shapes300"))},
            {"version 1, rows stored", PictureFixtures::pictVersion1(QSize(40, 12))},
            {"version 1, rows packed", PictureFixtures::pictVersion1(QSize(100, 30))},
            {"QuickTime JPEG", PictureFixtures::pictWithQuickTimeJpeg(QSize(150, 100), PictureFixtures::JpegRecipe())},
            {"opcodes before the pixels",
             PictureFixtures::pictWithOpcodesBeforePixels(PictureFixtures::pictByLibrary(QSize(40, 30), PictPixels::Direct),
                                                          words({0x00a0, 0x0082, 0x001e, 0x0000}))},
        };
        for (const auto& [name, bytes] : pictures)
            QTest::newRow(name) << PictureFixtures::pictWithoutClip(bytes);
    }
    void picturesWithoutAClipOpenAsTheLibraryShowsThem()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(PictureFixtures::pictAfterClip(bytes), qsizetype(-1));
        const QImage shown = PictureFixtures::pictAsLibraryReads(bytes);
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.size(), PictReader::frame(bytes).size);
        opensShowing(written(bytes), shown);
    }

    // A later clip no larger than the frame makes the library's canvas
    // again, cleared, at its size, as a picture drawn in parts may: where a
    // clip of the frame comes back after a smaller one, the picture opens
    // as the library shows it.
    void laterClipsWithinTheFrameOpenAsTheLibraryShowsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown");
        const QSize size(40, 30);
        const QByteArray plain = PictureFixtures::pictByLibrary(size, PictPixels::Direct);
        const QByteArray body = plain.left(plain.size() - 2);
        const QByteArray smaller = words({0x0001, 10, 0, 0, 20, 40});
        const QByteArray frame = words({0x0001, 10, 0, 0, 30, 40});
        const QByteArray pixels = plain.mid(PictureFixtures::pictAfterClip(plain), plain.size() - 2 - PictureFixtures::pictAfterClip(plain));
        QTest::newRow("a smaller clip, then the frame's and the pixels")
            << body + smaller + frame + pixels + words({0x00ff}) << size;
    }
    void laterClipsWithinTheFrameOpenAsTheLibraryShowsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        const QImage library = PictureFixtures::pictAsLibraryReads(bytes);
        QCOMPARE(library.size(), shown);
        opensShowing(written(bytes), library);
    }

    // A clip rectangle or a frame the library refuses, which it finds out
    // only after making the frame's canvas, is refused first: small, and
    // when the frame claims 32767 x 32767, under an address-space ceiling
    // far below that, without pixel memory. So is a later clip larger than
    // the frame, for which the library would make its canvas again, and a
    // picture whose last clip leaves a canvas smaller than its frame.
    void clipsAndFramesTheLibraryRefusesAreRefusedFirst_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("claiming");
        const QSize size(40, 30);
        const QByteArray plain = PictureFixtures::pictByLibrary(size, PictPixels::Direct);
        const QByteArray noClip = PictureFixtures::pictWithoutClip(plain);
        const QByteArray wideOpen = words({0x0001, 10, -32768, -32768, 32767, 32767});
        const qsizetype clipAt = PictureFixtures::pictAfterClip(plain) - 12;
        const auto withClip = [clipAt](const QByteArray& pict, const QByteArray& clip) {
            return pict.left(clipAt) + clip + pict.mid(clipAt + 12);
        };
        const auto framed = [](QByteArray pict, std::initializer_list<int> rect) {
            pict.replace(514, 8, words(rect));
            return pict;
        };
        QTest::newRow("the wide-open clip") << withClip(plain, wideOpen)
                                            << withClip(framed(plain, {0, 0, 32767, 32767}), wideOpen);
        QTest::newRow("a frame above the origin, no clip")
            << framed(noClip, {-10, 0, 20, 40}) << framed(noClip, {-1, 0, 32766, 32767});
        QTest::newRow("a frame left of the origin, no clip")
            << framed(noClip, {0, -40, 30, 0}) << framed(noClip, {0, -32768, 32767, -1});
        const QByteArray smaller = words({0x0001, 10, 0, 0, 20, 40});
        QTest::newRow("a smaller clip after the pixels")
            << PictureFixtures::pictWithOpcodesBeforePixels(plain, QByteArray()).left(plain.size() - 2) + smaller + words({0x00ff})
            << framed(plain.left(plain.size() - 2) + smaller + words({0x00ff}), {0, 0, 32767, 32767});
        const QByteArray larger = words({0x0001, 10, 0, 0, 31, 41});
        QTest::newRow("a larger clip after the pixels")
            << plain.left(plain.size() - 2) + larger + words({0x00ff})
            << framed(plain.left(plain.size() - 2) + larger + words({0x00ff}), {0, 0, 32767, 32767});
    }
    void clipsAndFramesTheLibraryRefusesAreRefusedFirst()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, claiming);
        const QImage shown = PictureFixtures::pictAsLibraryReads(bytes);
        QVERIFY(shown.isNull() || shown.size() != PictReader::frame(bytes).size);
        QVERIFY(PictReader::frame(bytes).whole);
        QVERIFY(refusalOf(written(bytes)).contains(damagedText));
        const LowMemoryOpening opening = openWithin(written(claiming, QStringLiteral("claiming.pict")), qint64(256) << 20);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Without a clip the library's canvas is the frame's, as with one: the
    // memory asked for is the same, and a small file claiming the largest
    // frame is refused for it before the library starts when it cannot be
    // had.
    void aPictureWithoutAClipAsksForTheMemoryOfItsFrame()
    {
        const QByteArray whole = PictureFixtures::pictClaiming(PictureFixtures::pictByLibrary(QSize(64, 48), PictPixels::Direct),
                                                               QSize(32767, 32767));
        const QByteArray noClip = PictureFixtures::pictWithoutClip(whole);
        QVERIFY(PictReader::frame(noClip).whole);
        QCOMPARE(memoryAskedFor(noClip), memoryAskedFor(whole));
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithin(written(noClip), qint64(256) << 20);
        QCOMPARE(opening.kind, FrameworkException::Kind::OutOfMemory);
        QVERIFY(!opening.tookPixelMemory);
    }

    // The pixels a picture's drawing steps cover, as the library reads its
    // opcodes, are held to a few times its canvas: one pixel map, bands
    // that cover it once, a map with two masks, a QuickTime picture with
    // the map drawn where QuickTime is missing, or a tiny picture of many
    // tiny steps open as the library shows them; a picture that draws its
    // canvas over and over, which costs the library that many canvases, is
    // refused before it starts, however the steps are hidden from the
    // format's reading of the opcodes: in a text's place and length, after
    // a reserved opcode the library counts in a word and the format in a
    // long word, as a region's size or in a QuickTime picture too short
    // for the library to read.
    void drawingBeyondAFewCanvasesIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("drawn");
        QTest::addColumn<bool>("opens");
        const QSize canvas(64, 16);
        const qint64 pixels = qint64(canvas.width()) * canvas.height();
        const QRect all(QPoint(0, 0), canvas);
        const QByteArray map = PictureFixtures::pictIndexedMap(all, 1);
        const auto of = [canvas](const QByteArray& opcodes) { return PictureFixtures::pictOfOpcodes(canvas, opcodes); };

        QTest::newRow("one pixel map") << of(map) << pixels << true;
        QByteArray bands;
        for (int y = 0; y < canvas.height(); y += 4)
            bands += PictureFixtures::pictIndexedMap(QRect(0, y, canvas.width(), 4), y / 4 % 2);
        QTest::newRow("four bands") << of(bands) << pixels << true;
        QByteArray masks = map;
        for (const int kind : {0x0090, 0x0098}) { // bitmaps, their rows stored and packed
            const int rowBytes = kind == 0x0090 ? 4 : 8;
            QByteArray mask = words({kind, rowBytes, 0, 0, 16, 32, 0, 0, 16, 32, 0, 0, 16, 32, 0});
            for (int y = 0; y < 16; ++y)
                mask += kind == 0x0090 ? QByteArray(4, char(0xf0)) : QByteArray("\x02\xf9\x0f", 3);
            masks += mask;
        }
        QTest::newRow("a pixel map and two masks") << of(masks) << pixels + 2 * 512 << true;
        PictureFixtures::JpegRecipe jpeg;
        const QByteArray quickTime = PictureFixtures::pictWithQuickTimeJpeg(QSize(jpeg.width, jpeg.height), jpeg);
        const QSize jpegSize(jpeg.width, jpeg.height);
        QTest::newRow("QuickTime and its pixel map")
            << quickTime.left(quickTime.size() - 2) + PictureFixtures::pictIndexedMap(QRect(QPoint(0, 0), jpegSize), 1)
                   + words({0x00ff})
            << 2 * qint64(jpeg.width) * jpeg.height << true;
        QByteArray tiny;
        for (int i = 0; i < 60; ++i)
            tiny += PictureFixtures::pictIndexedMap(QRect(i % 8, i / 8 % 8, 1, 1), i % 2);
        QTest::newRow("a tiny picture of tiny steps") << PictureFixtures::pictOfOpcodes(QSize(8, 8), tiny) << qint64(60) << true;

        QTest::newRow("50 pixel maps over the canvas") << of(map.repeated(50)) << 50 * pixels << false;
        QTest::newRow("50 clips of the canvas") << of(words({0x0001, 10, 0, 0, 16, 64}).repeated(50)) << 50 * pixels << false;
        // Each hides what the format's reading skips as data, and comes out
        // even with the library's reading after it.
        QTest::newRow("50 clips in the place of texts")
            << of((words({0x0028, 0, 0}) + QByteArray("\x00\x01", 2) + words({10, 0, 0, 16, 64})).repeated(50))
            << 50 * pixels << false;
        const auto padded = [](const QByteArray& bytes, qsizetype size) {
            return bytes + QByteArray(size - bytes.size(), '\0');
        };
        // The map's opcode is the long word's low half, its length.
        QTest::newRow("50 pixel maps after reserved opcodes")
            << of((words({0x00d0, 0}) + padded(map, 2 + 0x98)).repeated(50)) << 50 * pixels << false;
        // The map's opcode is the region's size.
        QTest::newRow("50 pixel maps as regions") << of((words({0x0081}) + padded(map, 0x98)).repeated(50)) << 50 * pixels
                                                  << false;
        QTest::newRow("50 pixel maps in short QuickTime pictures")
            << of((words({0x8200, 0, 150}) + padded(map, 150)).repeated(50)) << 50 * pixels << false;
    }
    void drawingBeyondAFewCanvasesIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, drawn);
        QFETCH(bool, opens);
        const PictReader::Frame frame = PictReader::frame(bytes);
        QVERIFY(frame.whole);
        QCOMPARE(frame.drawnPixels, drawn);
        // The library would take it, every step of it.
        const QImage shown = PictureFixtures::pictAsLibraryReads(bytes);
        QVERIFY(!shown.isNull());
        const QString file = written(bytes);
        if (!opens) {
            const QString message = refusalOf(file);
            QVERIFY2(message.contains(QStringLiteral("paints over its whole area")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral(" 50 times")), qPrintable(message));
            QVERIFY2(message.endsWith(QStringLiteral("as drawing them would take far too long.")), qPrintable(message));
            return;
        }
        opensShowing(file, shown);
    }

    // The library unpacks every row of a pixel map into a row of its own,
    // all cleared before the first is unpacked and freed after the last,
    // 32 KB and more each however narrow the map: a picture drawn in tiles
    // has it clear 32 KB for each row of each column of tiles. Pictures of
    // one map, bands, maps side by side, tall narrow maps of up to 8192
    // rows and grids of 64 maps open as the library shows them, every map
    // counted as the library clears its rows.
    void picturesDrawnInTilesOpenAsTheLibraryShowsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("unpacked"); // all the maps' rows
        QTest::addColumn<qint64>("largest");  // the rows of the largest map
        using PictureFixtures::pictIndexedMap;
        using PictureFixtures::pictOfOpcodes;
        const auto indexedRows = [](qint64 rows, qint64 columns) { return rows * (columns | 0x8000); };
        const auto directRows = [](qint64 rows, qint64 columns) { return rows * ((4 * columns) | 0x8000); };

        QTest::newRow("one map of the canvas") << pictOfOpcodes(QSize(32, 32), pictIndexedMap(QRect(0, 0, 32, 32), 1))
                                               << indexedRows(32, 32) << indexedRows(32, 32);
        QTest::newRow("one pixel wide and as tall") << pictOfOpcodes(QSize(1, 1000), pictIndexedMap(QRect(0, 0, 1, 1000), 1))
                                                    << indexedRows(1000, 1) << indexedRows(1000, 1);
        // Half a gigabyte of rows in two maps, each as large as any map of
        // a picture so narrow may be.
        QTest::newRow("two maps one pixel wide, 8192 tall, one above the other")
            << pictOfOpcodes(QSize(1, 16384), pictIndexedMap(QRect(0, 0, 1, 8192), 1) + pictIndexedMap(QRect(0, 8192, 1, 8192), 0))
            << 2 * indexedRows(8192, 1) << indexedRows(8192, 1);
        QByteArray four;
        for (int x = 0; x < 64; x += 16)
            four += pictIndexedMap(QRect(x, 0, 16, 16), x / 16 % 2);
        QTest::newRow("four maps side by side") << pictOfOpcodes(QSize(64, 16), four) << 4 * indexedRows(16, 16)
                                                << indexedRows(16, 16);
        QByteArray sixteen;
        for (int x = 0; x < 32; x += 2)
            sixteen += pictIndexedMap(QRect(x, 0, 2, 32), x / 2 % 2);
        QTest::newRow("sixteen maps side by side") << pictOfOpcodes(QSize(32, 32), sixteen) << 16 * indexedRows(32, 2)
                                                   << indexedRows(32, 2);
        QByteArray eight;
        for (int x = 0; x < 8; ++x)
            eight += pictIndexedMap(QRect(x, 0, 1, 128), x % 2);
        QTest::newRow("eight maps one pixel wide, 128 tall") << pictOfOpcodes(QSize(32, 32), eight) << 8 * indexedRows(128, 1)
                                                             << indexedRows(128, 1);
        // Far taller than the canvas, with as many pixels.
        QTest::newRow("a map one pixel wide, 1024 tall")
            << pictOfOpcodes(QSize(32, 32), pictIndexedMap(QRect(0, 0, 1, 1024), 1)) << indexedRows(1024, 1)
            << indexedRows(1024, 1);
        QTest::newRow("the same, its rows declared 16 bytes wide")
            << pictOfOpcodes(QSize(32, 32), pictIndexedMap(QRect(0, 0, 1, 1024), 1, 16)) << indexedRows(1024, 1)
            << indexedRows(1024, 1);
        const auto grid = [](QSize size, int across, bool direct) {
            const int w = size.width() / across, h = size.height() / across;
            QByteArray maps;
            for (int y = 0; y < across; ++y) {
                for (int x = 0; x < across; ++x) {
                    const QRect tile(x * w, y * h, w, h);
                    maps += direct ? PictureFixtures::pictDirectMap(tile, (x + y) % 2 ? qRgb(200, 40, 10) : qRgb(10, 90, 220))
                                   : pictIndexedMap(tile, (x + y) % 2);
                }
            }
            return pictOfOpcodes(size, maps);
        };
        QTest::newRow("512 x 512 in 64 maps of 64 x 64") << grid(QSize(512, 512), 8, false) << 64 * indexedRows(64, 64)
                                                          << indexedRows(64, 64);
        QTest::newRow("1024 x 1024 in 64 direct maps of 128 x 128")
            << grid(QSize(1024, 1024), 8, true) << 64 * directRows(128, 128) << directRows(128, 128);
        QTest::newRow("2048 x 2048 in 64 direct maps of 256 x 256")
            << grid(QSize(2048, 2048), 8, true) << 64 * directRows(256, 256) << directRows(256, 256);
    }
    void picturesDrawnInTilesOpenAsTheLibraryShowsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, unpacked);
        QFETCH(qint64, largest);
        const PictReader::Frame frame = PictReader::frame(bytes);
        QVERIFY(frame.whole);
        QCOMPARE(frame.unpackedRowBytes, unpacked);
        QCOMPARE(frame.mapRowBytes, largest);
        const QImage shown = PictureFixtures::pictAsLibraryReads(bytes);
        QVERIFY(!shown.isNull());
        opensShowing(written(bytes), shown);
    }

    // A grid of 8 x 8 maps on a square picture is within the rows the
    // library may clear at any size: at 4096 x 4096, 512 x 512 direct maps
    // have it clear 1.1 GB, which such a picture costs, and with 256 MB of
    // address space to spare the picture is refused for its memory alone,
    // before the library starts, never for the time of its rows.
    void gridsOfMapsOnLargePicturesAreNotRefusedForTheirRows_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("4096 x 4096") << 4096;
        QTest::newRow("6000 x 6000") << 6000;
    }
    void gridsOfMapsOnLargePicturesAreNotRefusedForTheirRows()
    {
        QFETCH(int, side);
        const int tile = side / 8;
        QByteArray maps;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                maps += PictureFixtures::pictDirectMap(QRect(x * tile, y * tile, tile, tile),
                                                       (x + y) % 2 ? qRgb(200, 40, 10) : qRgb(10, 90, 220));
        const QByteArray bytes = PictureFixtures::pictOfOpcodes(QSize(side, side), maps);
        const PictReader::Frame frame = PictReader::frame(bytes);
        QVERIFY(frame.whole);
        QCOMPARE(frame.unpackedRowBytes, 64 * tile * qint64((4 * tile) | 0x8000));
        // Without a ceiling the library would draw it for real.
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithin(written(bytes), qint64(256) << 20);
        QCOMPARE(opening.kind, FrameworkException::Kind::OutOfMemory);
        QVERIFY2(opening.message.contains(QStringLiteral("Not enough memory")), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // A map one pixel wide and 32767 tall has the library clear a
    // gigabyte of rows, whatever the picture it is drawn on. Drawn on a
    // canvas it is far taller than (twice, or 182 x 182, which its pixels
    // fit), or as one of 28 others like it, it is refused for the memory
    // its rows take before the library starts: under an address-space
    // ceiling far below a gigabyte, and without pixel memory. A map of the
    // whole canvas is how the library itself writes a picture, however
    // narrow: it is opened where the memory is there, and here told as the
    // memory it needs, before any pixel memory is taken.
    void aMapWhoseRowsTakeFarMoreMemoryThanItsPictureIsRefusedForIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("largest"); // the rows of the largest map
        QTest::addColumn<bool>("admitted");
        using PictureFixtures::pictIndexedMap;
        using PictureFixtures::pictOfOpcodes;
        const qint64 gigabyte = 32767 * qint64(1 | 0x8000);
        const QByteArray column = pictIndexedMap(QRect(0, 0, 1, 32767), 1);
        QTest::newRow("one map of the whole picture") << pictOfOpcodes(QSize(1, 32767), column) << gigabyte << true;
        QTest::newRow("one map of direct pixels of the whole picture")
            << pictOfOpcodes(QSize(1, 32767), PictureFixtures::pictDirectMap(QRect(0, 0, 1, 32767), qRgb(10, 20, 30)))
            << 32767 * qint64(4 | 0x8000) << true;
        QTest::newRow("one map of 16384 rows, the whole picture")
            << pictOfOpcodes(QSize(1, 16384), pictIndexedMap(QRect(0, 0, 1, 16384), 1)) << 16384 * qint64(1 | 0x8000) << true;
        QTest::newRow("one map on a canvas its pixels fit") << pictOfOpcodes(QSize(182, 182), column) << gigabyte << false;
        QTest::newRow("29 maps") << pictOfOpcodes(QSize(500, 500), column.repeated(29)) << gigabyte << false;
        QTest::newRow("one map twice as tall as its canvas") << pictOfOpcodes(QSize(2, 16000), column) << gigabyte << false;
    }
    void aMapWhoseRowsTakeFarMoreMemoryThanItsPictureIsRefusedForIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, largest);
        QFETCH(bool, admitted);
        const PictReader::Frame frame = PictReader::frame(bytes);
        QVERIFY(frame.whole);
        QCOMPARE(frame.mapRowBytes, largest);
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithin(written(bytes), qint64(256) << 20);
        QVERIFY(!opening.tookPixelMemory);
        if (admitted) {
            QCOMPARE(opening.kind, FrameworkException::Kind::OutOfMemory);
            QVERIFY2(opening.message.contains(QStringLiteral("Not enough memory")), qPrintable(opening.message));
            return;
        }
        QCOMPARE(opening.kind, FrameworkException::Kind::OutOfBounds);
        const QString expected = QStringLiteral("“picture.pict” is a PICT picture of %1 x %2 pixels with a pixel map whose "
                                                "rows would have GraphicsMagick take %3 MB of memory to unpack")
                                     .arg(frame.size.width()).arg(frame.size.height()).arg((largest + (1 << 20) - 1) >> 20);
        QVERIFY2(opening.message.startsWith(expected), qPrintable(opening.message));
        QVERIFY2(opening.message.endsWith(QStringLiteral("as drawing them would take far too much memory.")),
                 qPrintable(opening.message));
    }

    // Maps each within the memory of their picture, whose rows together
    // would have the library clear gigabytes, seconds of work for a
    // picture it draws in a fraction of one, are refused for the time
    // before the library starts: tall maps one pixel wide side by side, and
    // a grid of maps so small that their rows cost the library thousands
    // of times their pixels.
    void mapsWhoseRowsTakeSecondsToClearAreRefusedForTheTime_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("unpacked"); // all the maps' rows
        using PictureFixtures::pictIndexedMap;
        QByteArray tall;
        for (int x = 0; x < 9; ++x)
            tall += pictIndexedMap(QRect(x, 0, 1, 8192), x % 2);
        QTest::newRow("nine maps one pixel wide, 8192 tall")
            << PictureFixtures::pictOfOpcodes(QSize(182, 182), tall) << 9 * 8192 * qint64(1 | 0x8000);
        QByteArray tiny;
        for (int y = 0; y < 512; y += 2) {
            for (int x = 0; x < 512; x += 2)
                tiny += pictIndexedMap(QRect(x, y, 2, 2), (x + y) / 2 % 2);
        }
        QTest::newRow("512 x 512 in maps of 2 x 2") << PictureFixtures::pictOfOpcodes(QSize(512, 512), tiny)
                                                    << 256 * 256 * 2 * qint64(2 | 0x8000);
        // 1.1 GB of rows, seconds of the library's clearing, for a picture
        // of 8192 pixels that its maps cover four times.
        QByteArray columns;
        for (int m = 0; m < 8; ++m)
            columns += pictIndexedMap(QRect(m % 2, 0, 1, 4096), m % 2);
        QTest::newRow("eight maps one pixel wide, 4096 tall, on a picture 2 pixels wide")
            << PictureFixtures::pictOfOpcodes(QSize(2, 4096), columns) << 8 * 4096 * qint64(1 | 0x8000);
    }
    void mapsWhoseRowsTakeSecondsToClearAreRefusedForTheTime()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, unpacked);
        const PictReader::Frame frame = PictReader::frame(bytes);
        QVERIFY(frame.whole);
        QCOMPARE(frame.unpackedRowBytes, unpacked);
        QVERIFY(frame.drawnPixels <= 4 * qint64(frame.size.width()) * frame.size.height());
        const LowMemoryOpening opening = openWithin(written(bytes), qint64(256) << 20);
        QCOMPARE(opening.kind, FrameworkException::Kind::OutOfBounds);
        const QString expected = QStringLiteral("“picture.pict” is a PICT picture of %1 x %2 pixels whose pixel maps would "
                                                "have GraphicsMagick clear %3 MB of memory to unpack their rows into")
                                     .arg(frame.size.width()).arg(frame.size.height()).arg((unpacked + (1 << 20) - 1) >> 20);
        QVERIFY2(opening.message.startsWith(expected), qPrintable(opening.message));
        QVERIFY2(opening.message.endsWith(QStringLiteral("as drawing them would take far too long.")),
                 qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // The library finds a picture damaged at a pixel map whose rectangle or
    // fields it refuses, before it unpacks its rows: it never reaches the
    // maps after it, and however long they would take, the picture is
    // refused as damaged, as the library refuses it.
    void aPictureTheLibraryFindsDamagedBeforeCostlyMapsIsRefusedAsDamaged_data()
    {
        QTest::addColumn<QByteArray>("map");
        const QByteArray map = PictureFixtures::pictIndexedMap(QRect(0, 0, 16, 16), 1);
        // Where its fields and rectangles are: its opcode, row bytes and
        // bounds, 36 bytes of fields, the colour table, then the source.
        const qsizetype pixelSize = 2 + 2 + 8 + 18, source = 2 + 2 + 8 + 36 + 24;
        const auto with = [&map](qsizetype at, int value) {
            QByteArray broken = map;
            broken[at] = char(value >> 8);
            broken[at + 1] = char(value & 0xff);
            return broken;
        };
        QTest::newRow("no bits a pixel") << with(pixelSize, 0);
        QTest::newRow("33 bits a pixel") << with(pixelSize, 33);
        QTest::newRow("its source upside down") << with(source, 100);
        QTest::newRow("its source left of the origin") << with(source + 2, 0xfff0);
        // A colour pattern's pixel map is checked as a pixel map's is.
        for (const Opcode& op : version2Opcodes()) {
            if (QByteArray(op.name) == "colour pen pattern") {
                QByteArray pattern = op.bytes;
                pattern[2 + 2 + 8 + 2 + 8 + 18 + 1] = 0; // its opcode, kind, old pattern, row bytes and bounds
                QTest::newRow("a colour pattern of no bits a pixel") << pattern;
            }
        }
    }
    void aPictureTheLibraryFindsDamagedBeforeCostlyMapsIsRefusedAsDamaged()
    {
        QFETCH(QByteArray, map);
        // Two and a half gigabytes of rows to clear, 64 MB a map.
        QByteArray costly;
        for (int x = 0; x < 40; ++x)
            costly += PictureFixtures::pictIndexedMap(QRect(x, 0, 1, 2048), x % 2);
        const QSize canvas(182, 182);
        QVERIFY(refusalOf(written(PictureFixtures::pictOfOpcodes(canvas, costly))).contains(QStringLiteral("far too long")));
        const QByteArray bytes = PictureFixtures::pictOfOpcodes(canvas, map + costly);
        QVERIFY(PictReader::frame(bytes).whole);
        QVERIFY(PictureFixtures::pictAsLibraryReads(bytes).isNull());
        const QString message = refusalOf(written(bytes));
        QVERIFY2(message.contains(damagedText), qPrintable(message));
    }

    // The library makes its whole canvas before it reads a pixel map's
    // rectangles and fields, and refuses the picture at one it does not
    // take (a corner with the high bit set, which it reads unsigned; no
    // bits a pixel; a map of no rows): a few hundred bytes on a large
    // frame took seconds and half a gigabyte to be refused. Such a picture
    // is refused as damaged before the library starts, without pixel
    // memory, on a frame of 4000 x 3000 and on one of 32767 x 32767 under
    // an address-space ceiling far below it, which was refused for the
    // memory. The library refuses each of them.
    void mapsTheLibraryRefusesAreRefusedBeforeItStarts_data()
    {
        QTest::addColumn<QByteArray>("map");
        const QByteArray map = PictureFixtures::pictIndexedMap(QRect(0, 0, 16, 16), 1);
        // Its opcode and row bytes, its bounds, 36 bytes of fields, the
        // colour table, then the source and destination.
        const qsizetype bounds = 2 + 2, pixelSize = bounds + 8 + 18, source = bounds + 8 + 36 + 24, destination = source + 8;
        const auto with = [](QByteArray bytes, qsizetype at, int value) {
            bytes[at] = char(value >> 8);
            bytes[at + 1] = char(value & 0xff);
            return bytes;
        };
        const auto corners = [&with](const QByteArray& bytes, int top, int left) {
            return with(with(with(with(bytes, bounds, top), bounds + 2, left), bounds + 4, top + 16), bounds + 6, left + 16);
        };
        QTest::newRow("its top with the high bit set") << corners(map, 0x8000, 0);
        QTest::newRow("its left with the high bit set") << corners(map, 0, 0x8000);
        QTest::newRow("every corner with the high bit set") << corners(map, 0xff00, 0xff00);
        QTest::newRow("no rows") << with(map, bounds + 4, 0);
        QTest::newRow("no bits a pixel") << with(map, pixelSize, 0);
        QTest::newRow("no components") << with(map, pixelSize + 2, 0);
        QTest::newRow("components of no bits") << with(map, pixelSize + 4, 0);
        QTest::newRow("its source with the high bit set") << with(map, source, 0x8000);
        QTest::newRow("its destination upside down") << with(map, destination, 100);
        for (const Opcode& op : version2Opcodes()) {
            if (QByteArray(op.name) == "colour pen pattern") {
                // Its opcode, kind and old pattern, then the map's row
                // bytes, bounds and fields.
                QTest::newRow("a colour pattern of no bits a pixel") << with(op.bytes, 2 + 2 + 8 + 2 + 8 + 18, 0);
            }
        }
    }
    void mapsTheLibraryRefusesAreRefusedBeforeItStarts()
    {
        QFETCH(QByteArray, map);
        const QByteArray small = PictureFixtures::pictOfOpcodes(QSize(64, 64), map);
        const PictReader::Frame frame = PictReader::frame(small);
        QVERIFY(frame.whole);
        QVERIFY(frame.refusedAtAMap);
        QVERIFY(PictureFixtures::pictAsLibraryReads(small).isNull());
        QVERIFY(!PictReader::frame(PictureFixtures::pictOfOpcodes(QSize(64, 64), PictureFixtures::pictIndexedMap(QRect(0, 0, 16, 16), 1)))
                     .refusedAtAMap);
        const std::pair<QSize, qint64> largeFrames[] = {{QSize(4000, 3000), qint64(4) << 30},
                                                        {QSize(32767, 32767), qint64(256) << 20}};
        for (const auto& [size, headroom] : largeFrames) {
            const QByteArray bytes = PictureFixtures::pictOfOpcodes(size, map);
            QVERIFY(bytes.size() < 1000);
            const LowMemoryOpening opening = openWithin(written(bytes), headroom);
            QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
            QVERIFY(!opening.tookPixelMemory);
        }
    }

    // The library clears a map's rows only when they would unpack to no
    // more than 255 times what is left of the file: rows of 2000 bytes
    // packed into 4 bytes each (a run of 128, the rest never written) it
    // refuses before it clears a row, and draws nothing after, so nothing
    // is counted and the picture is refused as damaged; packed into 10
    // bytes it clears them all and shows the picture.
    void rowsFarShorterThanTheyUnpackToAreCountedAsTheLibraryTakesThem_data()
    {
        QTest::addColumn<int>("runs"); // of 128 bytes a row
        QTest::addColumn<bool>("taken");
        QTest::newRow("4 bytes a row, 500 times shorter") << 1 << false;
        QTest::newRow("10 bytes a row, 200 times shorter") << 4 << true;
    }
    void rowsFarShorterThanTheyUnpackToAreCountedAsTheLibraryTakesThem()
    {
        QFETCH(int, runs);
        QFETCH(bool, taken);
        const QRect bounds(0, 0, 2000, 1000);
        const QByteArray whole = PictureFixtures::pictIndexedMap(bounds, 1);
        // Its opcode, row bytes and bounds, fields, colour table, source,
        // destination and transfer mode, then its rows.
        QByteArray map = whole.left(2 + 2 + 8 + 36 + 24 + 8 + 8 + 2);
        for (int y = 0; y < bounds.height(); ++y)
            map += words({2 * runs}) + QByteArray("\x81\x01", 2).repeated(runs);
        const QByteArray small = PictureFixtures::pictIndexedMap(QRect(0, 0, 16, 16), 0);
        const QByteArray bytes = PictureFixtures::pictOfOpcodes(bounds.size(), map + small);
        const PictReader::Frame frame = PictReader::frame(bytes);
        QVERIFY(frame.whole);
        const qint64 counted = taken ? 1000 * qint64(2000 | 0x8000) + 16 * qint64(16 | 0x8000) : 0;
        QCOMPARE(frame.unpackedRowBytes, counted);
        const QImage shown = PictureFixtures::pictAsLibraryReads(bytes);
        QCOMPARE(shown.isNull(), !taken);
        const QString file = written(bytes);
        if (!taken) {
            QVERIFY(refusalOf(file).contains(damagedText));
            return;
        }
        opensShowing(file, shown);
    }

    // The library reads a colour pattern's row counts as words above 200
    // bytes a row, as it does a pixel map's, where the format says 250;
    // and the length of a row it takes from the pattern's colour table.
    // Behind a pattern whose rows it reads with word counts, it draws 20
    // bitmaps of the whole canvas: they are counted, and the picture is
    // refused as one that draws its canvas 20 times; with byte counts it
    // finds the end of the picture before them, and the picture opens.
    void colourPatternRowsAreCountedAsTheLibraryCountsThem_data()
    {
        QTest::addColumn<int>("tableSize");
        QTest::addColumn<bool>("words");
        for (const int size : {199, 200, 201, 220, 250, 251})
            QTest::addRow("rows of %d bytes", size) << size << (size > 200);
    }
    void colourPatternRowsAreCountedAsTheLibraryCountsThem()
    {
        QFETCH(int, tableSize);
        QFETCH(bool, words);
        const int width = 2048;
        const QSize canvas(width, 1);
        const auto behindPattern = [&](const QByteArray& bitmaps) {
            return PictureFixtures::pictOfOpcodes(canvas, PictureFixtures::pictColourPatternHiding(tableSize, bitmaps));
        };
        const QByteArray whole = bitmap({0, 0, 1, width});
        const QByteArray bytes = behindPattern(whole.repeated(20));
        // Where it reads the bitmaps, the library refuses the picture for
        // an upside-down one among them.
        QCOMPARE(PictureFixtures::pictAsLibraryReads(behindPattern(whole.repeated(19) + bitmap({1, 0, 0, width}))).isNull(),
                 words);

        const PictReader::Frame frame = PictReader::frame(bytes);
        QVERIFY(frame.whole);
        QCOMPARE(frame.drawnPixels, words ? 20 * qint64(width) : 0);
        const QImage shown = PictureFixtures::pictAsLibraryReads(bytes);
        QVERIFY(!shown.isNull());
        const QString file = written(bytes);
        if (words) {
            const LowMemoryOpening opening = openWithin(file, qint64(256) << 20);
            QVERIFY2(opening.message.contains(QStringLiteral("paints over its whole area 20 times")),
                     qPrintable(opening.message));
            QVERIFY(!opening.tookPixelMemory);
            return;
        }
        opensShowing(file, shown);
    }

    // A picture's walk reads each opcode once and each row of a map once
    // per reading: a step a byte at most. A map whose rows the format and
    // the library read differently is read both ways, and a file can make
    // the library's reading of each of its maps run on through all the
    // maps after it, read again from each, in steps growing with the
    // square of its maps: the walk gives up on it after a few steps a
    // byte, and it is refused.
    void theWalksStepsGrowWithTheFileAlone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("legal");
        QTest::newRow("library, direct, 900 x 700") << PictureFixtures::pictByLibrary(QSize(900, 700), PictPixels::Direct)
                                                    << true;
        QTest::newRow("library, indexed, 9 x 8000") << PictureFixtures::pictByLibrary(QSize(9, 8000), PictPixels::Indexed)
                                                    << true;
        QTest::newRow("netpbm, pebbles") << readBytes(netpbm("pebbles")) << true;
        QTest::newRow("version 1, rows packed") << PictureFixtures::pictVersion1(QSize(100, 30)) << true;
        // Each map stores no rows as the format reads it (a row of no
        // bytes), and 32767 rows of 64 packed bytes as the library does;
        // before it, a reserved opcode whose four bytes, read as rows,
        // lead over the map to the next one.
        const QByteArray map = words({0x0098, 0x8000, 0, 0, 32767, 64,
                                      0, 0, 0, 0, 0x48, 0, 0x48, 0, 0, 8, 1, 8, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 32767, 64, 0, 0, 32767, 64, 0});
        const QByteArray unit = QByteArray("\x02\x00\x00", 3) + char(map.size() + 2) + QByteArray(2, '\0') + map;
        QTest::newRow("2000 maps read again from each")
            << PictureFixtures::pictOfOpcodes(QSize(64, 16), unit.repeated(2000)) << false;
    }
    void theWalksStepsGrowWithTheFileAlone()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, legal);
        const PictReader::Frame frame = PictReader::frame(bytes);
        QCOMPARE(frame.whole, legal);
        if (legal) {
            QVERIFY2(frame.walkWork <= bytes.size(), qPrintable(QString::number(frame.walkWork)));
            return;
        }
        QVERIFY2(frame.walkWork <= 4 * bytes.size() + (qint64(1) << 20), qPrintable(QString::number(frame.walkWork)));
        QVERIFY(refusalOf(written(bytes)).contains(damagedText));
    }

private:
    static QString refusalOf(const QString& file)
    {
        try {
            PictureFile::openInProcess(file);
        } catch (const FrameworkException& e) {
            return e.message();
        }
        return QString();
    }
};

QTEST_GUILESS_MAIN(PictReaderTest)
#include "test_PictReader.moc"
