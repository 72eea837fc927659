#include "TestPictures.h"
#include "platform/FolderPath.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"
#include "shell/FileTypes1.h"

#include <QFile>
#include <QtTest>
#include <limits>

namespace {

// Whether the mapping that holds `address` is advised onto huge pages, by
// the flags the kernel shows for it.
bool advisedHuge(const void* address)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const quintptr at = reinterpret_cast<quintptr>(address);
    bool inside = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // A mapping's first line: its start and end, then its permissions.
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        bool startRead = false;
        bool endRead = false;
        const quintptr start = dash > 0 && dash < space ? quintptr(line.left(dash).toULongLong(&startRead, 16)) : 0;
        const quintptr end = startRead ? quintptr(line.mid(dash + 1, space - dash - 1).toULongLong(&endRead, 16)) : 0;
        if (startRead && endRead) {
            inside = start <= at && at < end;
            continue;
        }
        if (inside && line.startsWith("VmFlags:"))
            return line.simplified().split(' ').contains("hg");
    }
    return false;
}

} // namespace

class PictureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizesOutsideTheLimitsAreRefused_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("zero wide") << 0 << 10;
        QTest::newRow("zero high") << 10 << 0;
        QTest::newRow("negative") << -5 << 10;
        QTest::newRow("32768 wide") << 32768 << 1;
        QTest::newRow("32768 high") << 1 << 32768;
    }
    void sizesOutsideTheLimitsAreRefused()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        try {
            Picture::create(w, h);
            QFAIL("made a picture outside the limits");
        } catch (const FrameworkException& e) {
            QCOMPARE(e.kind(), FrameworkException::Kind::OutOfBounds);
        }
    }

    void newPicturesStartWhiteOrTransparent()
    {
        // Large ones too: they come from a different allocator.
        for (QSize size : {QSize(1, 1), QSize(33, 7), QSize(4000, 3000)}) {
            PicturePtr p = Picture::create(size.width(), size.height());
            for (int y = 0; y < p->height(); y += std::max(1, p->height() / 7))
                for (int x = 0; x < p->width(); x += std::max(1, p->width() / 7))
                    QCOMPARE(p->pixel(x, y), 0xffffffffu);
            PicturePtr a = Picture::createWithAlpha(size.width(), size.height());
            QCOMPARE(qAlpha(a->pixel(size.width() - 1, size.height() - 1)), 0);
        }
        PicturePtr corner = Picture::create(32767, 1);
        QCOMPARE(corner->pixel(32766, 0), 0xffffffffu);
    }

    void aMaskStartsOpaqueAndBlendsByItsGrey()
    {
        PicturePtr source = Picture::create(4, 1);
        source->fill(qRgb(200, 100, 0));
        QVERIFY(!source->hasMask());
        Picture& mask = source->mask();
        QVERIFY(source->hasMask());
        QCOMPARE(mask.pixel(0, 0), qRgb(0, 0, 0));
        mask.setPixel(1, 0, qRgb(255, 255, 255));
        mask.setPixel(2, 0, qRgb(128, 128, 128));

        PicturePtr target = Picture::create(4, 1);
        target->fill(qRgb(0, 0, 100));
        target->graphics().drawPicture(*source, 0, 0);
        QCOMPARE(target->pixel(0, 0), qRgb(200, 100, 0));   // opaque
        QCOMPARE(target->pixel(1, 0), qRgb(0, 0, 100));     // transparent
        const QRgb half = target->pixel(2, 0);                // in between
        QVERIFY(qAbs(qRed(half) - 100) <= 1 && qAbs(qGreen(half) - 50) <= 1 && qAbs(qBlue(half) - 50) <= 1);

        // The 32-bit copy puts the same drawing over white.
        PicturePtr copy = source->copy32();
        QVERIFY(!copy->hasMask());
        QCOMPARE(copy->pixel(1, 0), qRgb(255, 255, 255));
        QCOMPARE(copy->pixel(3, 0), qRgb(200, 100, 0));
    }

    void drawingIsClippedAndExact()
    {
        PicturePtr target = Picture::create(6, 4);
        PicturePtr dot = Picture::create(3, 3);
        dot->fill(qRgb(0, 0, 0));
        Graphics g = target->graphics();
        g.drawPicture(*dot, 4, 2);      // hangs off the right and bottom edges
        g.drawPicture(*dot, -2, -2);    // and off the top-left corner
        QCOMPARE(target->pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(target->pixel(1, 0), 0xffffffffu);
        QCOMPARE(target->pixel(5, 3), qRgb(0, 0, 0));
        QCOMPARE(target->pixel(3, 3), 0xffffffffu);

        // A frame of a W x H rectangle covers exactly its edge pixels.
        PicturePtr framed = Picture::create(5, 4);
        Graphics f = framed->graphics();
        f.setForeColor(Qt::black);
        f.drawRect(0, 0, 5, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool edge = x == 0 || y == 0 || x == 4 || y == 3;
                QCOMPARE(framed->pixel(x, y), edge ? qRgb(0, 0, 0) : 0xffffffffu);
            }
        f.setForeColor(QColor(10, 20, 30));
        f.fillRect(1, 1, 3, 2);
        QCOMPARE(framed->pixel(3, 2), qRgb(10, 20, 30));
        QCOMPARE(framed->pixel(4, 2), qRgb(0, 0, 0));
    }

    // Large pictures reuse the memory of dropped ones: a reused block must
    // start white like any new picture, and what is kept stays bounded.
    void droppedPicturesLendTheirMemoryAndNothingElse()
    {
        PixelMemory::Reuse reuse;
        PixelMemory::releaseKept();
        {
            PicturePtr red = Picture::create(700, 500);
            red->fill(qRgb(255, 0, 0));
            red->mask().fill(qRgb(1, 2, 3));
        }
        const size_t kept = PixelMemory::keptBytes();
        QVERIFY(kept >= 2 * size_t(700 * 500 * 4));
        PicturePtr again = Picture::create(700, 500);
        QVERIFY(PixelMemory::keptBytes() < kept);
        for (int y = 0; y < 500; y += 7)
            for (int x = 0; x < 700; x += 13)
                QCOMPARE(again->pixel(x, y), 0xffffffffu);
        QCOMPARE(again->mask().pixel(699, 499), qRgb(0, 0, 0));
        PicturePtr clear = Picture::createWithAlpha(700, 500);
        QCOMPARE(clear->constScanLine(250)[350], 0u);

        // Far more than the limit, in many sizes: the oldest go back.
        for (int i = 0; i < 40; ++i)
            Picture::create(1000 + 37 * i, 2000);
        QVERIFY(PixelMemory::keptBytes() <= PixelMemory::KeptLimit);
        PixelMemory::releaseKept();
        QCOMPARE(PixelMemory::keptBytes(), size_t(0));
    }

    // Kept memory lasts as long as the work that reuses it: nothing is kept
    // without a Reuse; with the last one gone, what was kept and what is
    // dropped later go back to the system, while an inner one ending
    // changes nothing as long as an outer one lives.
    void keptMemoryLastsAsLongAsItsReuse()
    {
        PixelMemory::releaseKept();
        const size_t before = PixelMemory::reservedBytes();
        Picture::create(800, 600);
        QCOMPARE(PixelMemory::keptBytes(), size_t(0));
        QCOMPARE(PixelMemory::reservedBytes(), before);

        PicturePtr late;
        {
            PixelMemory::Reuse outer;
            {
                PixelMemory::Reuse inner;
                Picture::create(800, 600);
            }
            QVERIFY(PixelMemory::keptBytes() >= size_t(800 * 600 * 4));
            Picture::create(900, 600);
            late = Picture::create(1000, 600);
            QVERIFY(PixelMemory::keptBytes() >= size_t(1700 * 600 * 4));
        }
        QCOMPARE(PixelMemory::keptBytes(), size_t(0));
        late.reset();
        QCOMPARE(PixelMemory::keptBytes(), size_t(0));
        QCOMPARE(PixelMemory::reservedBytes(), before);
    }

    // The peak of reserved pixel memory keeps what a dropped picture cost,
    // which is what tests of refused files rely on; from a reset it starts
    // at what is reserved now.
    void thePeakOfReservedPixelMemoryOutlivesItsPictures()
    {
        PixelMemory::releaseKept();
        PixelMemory::resetPeak();
        const size_t before = PixelMemory::reservedBytes();
        QCOMPARE(PixelMemory::peakReservedBytes(), before);
        const size_t bytes = size_t(1500) * 1100 * 4;
        {
            PicturePtr dropped = Picture::create(1500, 1100);
            QVERIFY(PixelMemory::reservedBytes() >= before + bytes);
        }
        PixelMemory::releaseKept();
        QCOMPARE(PixelMemory::reservedBytes(), before);
        QVERIFY(PixelMemory::peakReservedBytes() >= before + bytes);
        PixelMemory::resetPeak();
        QCOMPARE(PixelMemory::peakReservedBytes(), before);
    }

    // Memory the machine does not have is refused when asked for, so the
    // program can say so; granted, the first touch would end the program.
    void moreMemoryThanTheMachineHasIsRefused()
    {
        QFile policy(QStringLiteral("/proc/sys/vm/overcommit_memory"));
        if (!policy.open(QIODevice::ReadOnly) || policy.readAll().trimmed() == "1")
            QSKIP("this system grants every allocation");
        QFile info(QStringLiteral("/proc/meminfo"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        qint64 kib = 0;
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("MemTotal:") || line.startsWith("SwapTotal:"))
                kib += line.split(':').at(1).trimmed().split(' ').at(0).toLongLong();
        }
        QVERIFY(kib > 0);
        // Twice the memory and swap together, in rows of 128 KiB.
        const qint64 rows = kib * 1024 * 2 / (32768 * 4);
        if (rows > std::numeric_limits<int>::max())
            QSKIP("this machine has more memory than one picture can ask for");
        const QImage image = PixelMemory::allocate(32768, int(rows), QImage::Format_RGB32);
        QVERIFY(image.isNull());
    }

    // A buffer for data read whole (a picture file) lies on huge pages from
    // 2 MiB on, as the largest pictures do: it starts on a huge page's
    // boundary and its whole huge pages are advised so, as the kernel shows
    // the mapping's flags, but not a tail too short for one. A smaller
    // buffer is the allocator's. Every byte is there to write and read, and
    // a buffer moved keeps its memory.
    void largeBuffersLieOnHugePages()
    {
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("this kernel has no transparent huge pages");
        const size_t hugePage = size_t(2) << 20;
        PixelMemory::Buffer small(hugePage - 1);
        QVERIFY(!small.isNull());
        QVERIFY(!small.onHugePages());

        PixelMemory::Buffer large(2 * hugePage + 12345);
        QVERIFY(!large.isNull());
        QVERIFY(large.onHugePages());
        QCOMPARE(reinterpret_cast<quintptr>(large.data()) % hugePage, quintptr(0));
        QVERIFY(advisedHuge(large.data()));
        QVERIFY(advisedHuge(large.data() + 2 * hugePage - 1));
        QVERIFY(!advisedHuge(large.data() + 2 * hugePage));
        for (size_t i = 0; i < large.size(); i += 4093)
            large.data()[i] = char(i);
        large.data()[large.size() - 1] = 'z';

        char* const bytes = large.data();
        PixelMemory::Buffer moved = std::move(large);
        QVERIFY(large.isNull());
        QCOMPARE(moved.data(), bytes);
        QCOMPARE(moved.data()[4093 * 500], char(4093 * 500));
        QCOMPARE(moved.data()[moved.size() - 1], 'z');
    }

    void copiesAndDisplayImagesKeepEveryPixel_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<bool>("masked");
        QTest::newRow("opaque") << false << false;
        QTest::newRow("masked") << false << true;
        QTest::newRow("alpha") << true << false;
        QTest::newRow("alpha and mask") << true << true;
    }

    void copiesAndDisplayImagesKeepEveryPixel()
    {
        QFETCH(bool, alpha);
        QFETCH(bool, masked);
        // Big enough for kept memory, odd sizes for the row ends.
        PicturePtr p = TestPictures::randomPicture(301, 257, 5, alpha, masked);
        PicturePtr copy = p->clone();
        QVERIFY(TestPictures::samePixels(*copy, *p));
        QCOMPARE(copy->hasAlpha(), alpha);
        QCOMPARE(copy->hasMask(), masked);
        if (masked)
            QVERIFY(TestPictures::samePixels(copy->mask(), p->mask()));
        copy->fill(qRgb(1, 2, 3));
        QVERIFY(p->pixel(0, 0) != qRgb(1, 2, 3) || p->pixel(1, 0) != qRgb(1, 2, 3));

        // What shows on screen: premultiplied, the mask's grey taking away
        // that much of the pixel, rounded.
        const QImage shown = p->displayImage();
        QCOMPARE(shown.size(), p->size());
        for (int y = 0; y < p->height(); ++y) {
            for (int x = 0; x < p->width(); ++x) {
                const QRgb stored = alpha ? p->constScanLine(y)[x] : (p->constScanLine(y)[x] | 0xff000000u);
                const int k = masked ? 255 - qGray(p->mask().constScanLine(y)[x]) : 255;
                auto part = [k](int c) { return (c * k + 127) / 255; };
                const QRgb expected = qRgba(part(qRed(stored)), part(qGreen(stored)), part(qBlue(stored)),
                                            part(qAlpha(stored)));
                const QRgb got = reinterpret_cast<const QRgb*>(shown.constScanLine(y))[x];
                if (got != expected)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): %3 instead of %4").arg(x).arg(y).arg(got, 8, 16).arg(expected, 8, 16)));
            }
        }
    }

    void channelTablesMapEveryPixel()
    {
        PicturePtr p = Picture::create(2, 1);
        p->setPixel(0, 0, qRgb(0, 100, 255));
        std::array<std::uint8_t, 256> invert{};
        for (int i = 0; i < 256; ++i)
            invert[i] = std::uint8_t(255 - i);
        p->mapChannels(invert);
        QCOMPARE(p->pixel(0, 0), qRgb(255, 155, 0));
        QCOMPARE(p->pixel(1, 0), qRgb(0, 0, 0));
    }

    void scaledDrawingFillsTheDestination()
    {
        PicturePtr source = Picture::create(10, 10);
        source->fill(qRgb(50, 60, 70));
        PicturePtr target = Picture::create(30, 30);
        target->graphics().drawPicture(*source, 5, 5, 20, 20, 0, 0, 10, 10);
        QCOMPARE(target->pixel(5, 5), qRgb(50, 60, 70));
        QCOMPARE(target->pixel(24, 24), qRgb(50, 60, 70));
        QCOMPARE(target->pixel(25, 25), 0xffffffffu);
        QCOMPARE(target->pixel(4, 4), 0xffffffffu);
    }

    void colonPathsRoundTrip()
    {
        QCOMPARE(FolderPath::toColonForm(QStringLiteral("/opt/Tool.app/bin")), QStringLiteral(":opt:Tool.app:bin:"));
        QCOMPARE(FolderPath::fromColonForm(QStringLiteral(":opt:Tool.app:bin:")), QStringLiteral("/opt/Tool.app/bin"));
        QCOMPARE(FolderPath::fromColonForm(FolderPath::toColonForm(QStringLiteral("/a/b:c"))), QStringLiteral("/a/b:c"));
        QCOMPARE(FolderPath::fromColonForm(QStringLiteral(":")), QStringLiteral("/"));
        QCOMPARE(FolderPath::fromColonForm(QString()), QCoreApplication::applicationDirPath());
    }

    void fileTypesAreTheProgramsSeven()
    {
        FileTypes1::Initialize();
        QStringList names;
        for (const FileType& type : FileTypes1::AllFileTypes())
            names << type.name();
        QCOMPARE(names, QStringList({"Bitmap", "JPEG", "GIF", "Picture", "All Images", "PNG", "TIFF"}));
        QCOMPARE(FileTypes1::AllImages().extensions(), QStringList({"bmp", "jpeg", "jpg", "gif", "pict", "pic"}));
        QCOMPARE(FileTypes1::AllImages().extensionText(), QStringLiteral(".bmp; .jpeg; .jpg; .gif; .pict; .pic"));
        QVERIFY(!FileTypes1::AllImages().matchesFileName(QStringLiteral("x.png")));
        QVERIFY(FileTypes1::AllImages().matchesFileName(QStringLiteral("x.PIC")));
        QCOMPARE(FileTypes1::JPEG().dialogFilter(), QStringLiteral("JPEG (*.jpeg *.jpg)"));
        QCOMPARE(FileTypes1::JoinNames({FileTypes1::JPEG(), FileTypes1::BMP(), FileTypes1::PNG()}),
                 QStringLiteral("JPEG;Bitmap;PNG"));
        // The same objects every time.
        QCOMPARE(&FileTypes1::BMP(), &FileTypes1::BMP());
    }
};

QTEST_MAIN(PictureTest)
#include "test_Picture.moc"
