#include "DecoderProcesses.h"
#include "PictureFixtures.h"
#include "TestFiles.h"
#include "TiffFixtures.h"
#include "picturefiles/DecoderProtocol.h"
#include "picturefiles/PictureDecoder.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"

#include <QDir>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <signal.h>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

uchar reversed(uchar v)
{
    uchar r = 0;
    for (int i = 0; i < 8; ++i)
        r = uchar(r | (((v >> i) & 1) << (7 - i)));
    return r;
}

// A JBIG picture whose one strip's header declares a bitmap of 2^30 x
// 65536: libjbig asks for its memory and ends the process it runs in when
// it cannot have it. The TIFF check refuses the file; the tests that want
// the library to meet it skip the check.
QByteArray jbigThatEndsTheLibrary()
{
    std::vector<TiffFixtures::TiffPiece> one{{0, 64}};
    const QByteArray grey = TiffFixtures::greyTiffOfPieces(QSize(8, 8), QSize(), 8, COMPRESSION_NONE, QByteArray(64, '\x42'), one);
    QByteArray jbig = TiffFixtures::withStripInJbig(grey);
    if (jbig.isEmpty())
        return jbig;
    const qsizetype at = qsizetype(TiffFixtures::tiffValues(jbig, 273).front());
    // Width at bytes 4 to 7 of the header, height at 8 to 11, big-endian;
    // libtiff keeps the stream with its bits reversed in the first fill
    // order.
    const quint32 width = 1u << 30, height = 65536;
    for (int k = 0; k < 4; ++k) {
        jbig[at + 4 + k] = char(reversed(uchar(width >> (24 - 8 * k))));
        jbig[at + 8 + k] = char(reversed(uchar(height >> (24 - 8 * k))));
    }
    return jbig;
}

QString failureOf(const QString& path, QRgb matte = qRgb(255, 255, 255))
{
    try {
        PictureFile::open(path, matte);
    } catch (const FrameworkException& e) {
        return e.message();
    }
    return QStringLiteral("(opened)");
}

} // namespace

// Pictures are decoded in a process of their own: whatever a library does
// there (abort, run on, take memory, try to open a file), the program is
// told why in a sentence and goes on.
class PictureDecoderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        TestFiles::writeBytes(path, bytes);
        return path;
    }

    QString goodBmp() { return write(QStringLiteral("good.bmp"), PictureFixtures::bmp({})); }

private Q_SLOTS:
    void cleanup() { PictureDecoder::setTestSettings({}); }

    // First, while no decoder runs yet: the decoder is found where the
    // environment says, and a missing one is named.
    void aMissingDecoderIsNamed()
    {
        const QByteArray was = qgetenv("MIROVANE_DECODER");
        const auto restore = qScopeGuard([&] {
            if (was.isNull())
                qunsetenv("MIROVANE_DECODER");
            else
                qputenv("MIROVANE_DECODER", was);
        });
        qputenv("MIROVANE_DECODER", "/nowhere/mirovane-decoder");
        const QString message = failureOf(goodBmp());
        QVERIFY2(message.startsWith(QStringLiteral("Pictures cannot be opened: the picture decoder “/nowhere/mirovane-decoder” "
                                                   "could not be started")),
                 qPrintable(message));
        QVERIFY(message.endsWith(QLatin1Char('.')));
        qunsetenv("MIROVANE_DECODER");
        QVERIFY(!PictureDecoder::decoderPath().isEmpty());
        QVERIFY(PictureFile::open(goodBmp()));
    }

    // The pixels come back as the reading in this process makes them, over
    // white and over a matte.
    void picturesComeBackAsReadHere()
    {
        const QString path = m_dir.filePath(QStringLiteral("photo.png"));
        QImage picture(300, 200, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x % 256, y, (x * y) % 256, (x + y) % 256));
        QVERIFY(QImageWriter(path, "png").write(picture));
        for (const QRgb matte : {qRgb(255, 255, 255), qRgb(40, 60, 80)}) {
            const PicturePtr through = PictureFile::open(path, matte);
            const PicturePtr here = PictureFile::openInProcess(path, matte);
            QVERIFY(through && here);
            QCOMPARE(through->image().format(), here->image().format());
            QCOMPARE(through->image(), here->image());
        }
    }

    // A pipe or a device put where a picture was chosen is refused at once,
    // never read: a pipe would wait for a writer for ever.
    void aPipeIsRefusedAtOnce()
    {
        const QString pipe = m_dir.filePath(QStringLiteral("pipe.bmp"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        auto opening = std::async(std::launch::async, [&] { return failureOf(pipe); });
        QVERIFY2(opening.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the opening waited on the pipe");
        QCOMPARE(opening.get(), QStringLiteral("“pipe.bmp” is not a file that can be opened as a picture."));
        QCOMPARE(failureOf(QStringLiteral("/dev/zero")), QStringLiteral("“zero” is not a file that can be opened as a picture."));
    }

    // Once it holds its file, the decoding process can open no other.
    void theDecoderCannotOpenFiles()
    {
        PictureDecoder::TestSettings settings;
        settings.tryOpen = goodBmp();
        PictureDecoder::setTestSettings(settings);
        const QString message = failureOf(goodBmp());
        QVERIFY2(message.contains(QStringLiteral("refused: ")), qPrintable(message));
    }

    // A library that ends its process (libjbig asking for a bitmap of
    // 2^30 x 65536) is told as a file the library stopped on, and the next
    // picture opens.
    void aLibraryThatAbortsIsTold()
    {
        const QByteArray jbig = jbigThatEndsTheLibrary();
        QVERIFY(!jbig.isEmpty());
        const QString path = write(QStringLiteral("ends.tif"), jbig);
        PictureDecoder::TestSettings settings;
        settings.checksSkipped = true;
        PictureDecoder::setTestSettings(settings);
        QCOMPARE(failureOf(path),
                 QStringLiteral("“ends.tif” could not be read: the picture library stopped on it. It may be damaged."));
        PictureDecoder::setTestSettings({});
        // The check's own answer, without the process ending.
        QVERIFY(failureOf(path).contains(QStringLiteral("may be damaged")));
        QVERIFY(PictureFile::open(goodBmp()));
    }

    // A decoder that runs past the picture's CPU time is ended and said to
    // take far too long, naming the picture's size.
    void aDecoderPastItsTimeIsEnded()
    {
        const QString path = write(QStringLiteral("slow.tif"), TiffFixtures::slowToDecode(20000));
        PictureDecoder::TestSettings settings;
        settings.checksSkipped = true;
        settings.cpuSeconds = 1;
        PictureDecoder::setTestSettings(settings);
        QCOMPARE(failureOf(path),
                 QStringLiteral("“slow.tif” would take far too long to open: decoding its picture of 1 x 20000 pixels went "
                                "on far longer than such a picture needs."));
    }

    // Memory the process cannot have: the machine's is said as memory, a
    // picture's own allowance as a file that needs far more than its
    // picture.
    void memoryBeyondTheLimit_data()
    {
        QTest::addColumn<bool>("machine");
        QTest::addColumn<QString>("start");
        QTest::newRow("the picture's allowance")
            << false << QStringLiteral("“big.png” needs far more memory than its picture of 3000 x 3000 pixels; it may be damaged.");
        QTest::newRow("the machine's free memory") << true << QStringLiteral("Not enough memory");
    }
    void memoryBeyondTheLimit()
    {
        QFETCH(bool, machine);
        QFETCH(QString, start);
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the decoding process sets no memory limit under the address sanitizer");
#endif
        const QString path = m_dir.filePath(QStringLiteral("big.png"));
        QImage picture(3000, 3000, QImage::Format_RGB32);
        picture.fill(qRgb(90, 120, 150));
        QVERIFY(QImageWriter(path, "png").write(picture));
        PictureDecoder::TestSettings settings;
        settings.memoryBytes = qint64(24) << 20;
        settings.memoryIsMachine = machine;
        PictureDecoder::setTestSettings(settings);
        const QString message = failureOf(path);
        QVERIFY2(message.startsWith(start), qPrintable(message));
        PictureDecoder::setTestSettings({});
        QVERIFY(PictureFile::open(path));
    }

    // A server that stops answering (stopped by a debugger, or by a
    // decoding process it ran) is ended and another started: the opening
    // goes on, and a cancel meanwhile is a cancel, not an error.
    void aStoppedServerIsReplaced_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("the opening goes on") << false;
        QTest::newRow("a cancel meanwhile") << true;
    }
    void aStoppedServerIsReplaced()
    {
        QFETCH(bool, cancelled);
        QVERIFY(PictureFile::open(goodBmp()));
        const pid_t stopped = DecoderProcesses::server();
        QVERIFY(stopped > 0);
        QCOMPARE(::kill(stopped, SIGSTOP), 0);
        const auto resume = qScopeGuard([stopped] { ::kill(stopped, SIGCONT); });
        PictureDecoder::Cancel cancel;
        auto opening = std::async(std::launch::async, [&] {
            try {
                return PictureDecoder::open(goodBmp(), qRgb(255, 255, 255), &cancel) ? QStringLiteral("(opened)") : QString();
            } catch (const FrameworkException& e) {
                return e.kind() == FrameworkException::Kind::Cancelled ? QStringLiteral("(cancelled)") : e.message();
            }
        });
        if (cancelled) {
            QTest::qWait(300);
            cancel.cancel();
        }
        QVERIFY2(opening.wait_for(std::chrono::seconds(60)) == std::future_status::ready, "the opening waited for good");
        QCOMPARE(opening.get(), cancelled ? QStringLiteral("(cancelled)") : QStringLiteral("(opened)"));
        QVERIFY(PictureFile::open(goodBmp()));
        QVERIFY(DecoderProcesses::server() != stopped);
    }

    // A decoding process killed from outside its limits is told as what
    // it was, as is a server that ended under it; the next picture opens.
    void aKillFromOutsideIsToldAsSuch_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("message");
        QTest::newRow("the decoding process")
            << false << QStringLiteral("“slow.tif” could not be read: its decoding was ended by another program.");
        QTest::newRow("the server") << true
                                    << QStringLiteral("“slow.tif” could not be read: the picture decoder ended while reading it.");
    }
    void aKillFromOutsideIsToldAsSuch()
    {
        QFETCH(bool, server);
        QFETCH(QString, message);
        const QString path = write(QStringLiteral("slow.tif"), TiffFixtures::slowToDecode(32000));
        PictureDecoder::TestSettings settings;
        settings.checksSkipped = true;
        settings.cpuSeconds = 600;
        PictureDecoder::setTestSettings(settings);
        auto opening = std::async(std::launch::async, [&] { return failureOf(path); });
        QTRY_COMPARE(DecoderProcesses::decoding().size(), 1);
        const pid_t victim = server ? DecoderProcesses::server() : DecoderProcesses::decoding().front();
        QCOMPARE(::kill(victim, SIGKILL), 0);
        QVERIFY2(opening.wait_for(std::chrono::seconds(30)) == std::future_status::ready, "the opening went on");
        QCOMPARE(opening.get(), message);
        PictureDecoder::setTestSettings({});
        QVERIFY(PictureFile::open(goodBmp()));
    }

    // A cancel from another thread, and quitting, end the decoding at
    // once.
    void aCancelEndsTheDecoding()
    {
        const QString path = write(QStringLiteral("slow.tif"), TiffFixtures::slowToDecode(32000));
        PictureDecoder::TestSettings settings;
        settings.checksSkipped = true;
        settings.cpuSeconds = 600;
        PictureDecoder::setTestSettings(settings);
        for (const bool all : {false, true}) {
            PictureDecoder::Cancel cancel;
            auto opening = std::async(std::launch::async, [&] {
                try {
                    PictureDecoder::open(path, qRgb(255, 255, 255), &cancel);
                } catch (const FrameworkException& e) {
                    return e.kind();
                }
                return FrameworkException::Kind::NilObject;
            });
            QTRY_COMPARE(PictureDecoder::running(), 1);
            QTest::qWait(300);
            if (all)
                PictureDecoder::cancelAll();
            else
                cancel.cancel();
            QVERIFY2(opening.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the decoding went on");
            QCOMPARE(opening.get(), FrameworkException::Kind::Cancelled);
            QCOMPARE(PictureDecoder::running(), 0);
        }
    }
};

QTEST_MAIN(PictureDecoderTest)
#include "test_PictureDecoder.moc"
