/*
 * Tests DecoderReport, which takes the byte stream of a decoding process in pieces and settles on
 * a state: Going, Done, Failed, Broken or NotOurs. The helpers build messages as the process
 * writes them: `frame`, `rows`, `failure` and `done`, each wrapped by `said`. `whatIsBelieved`
 * feeds each stream whole and in pieces of 1, 7 and 4096 bytes. For each run it checks the state
 * and, when Done, every pixel. When no picture results, it checks that pixel memory stayed near
 * where it began. The last two tests check that a failure keeps its kind and text, and that an
 * empty expected size gives NotOurs.
 */
#include "picturefiles/DecoderProtocol.h"
#include "picturefiles/DecoderReport.h"
#include "platform/PixelMemory.h"

#include <QtTest>
#include <cstring>

namespace {

using namespace DecoderProtocol;

// The bytes of one message as a decoding process writes it.
QByteArray said(char type, const QByteArray& payload)
{
    // A message is one type byte, then the payload length as a 4-byte unsigned integer in host
    // byte order, then the payload; done() is thus five bytes, its type and a zero length.
    QByteArray bytes(1, type);
    const std::uint32_t length = std::uint32_t(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    return bytes + payload;
}

template <typename T>
QByteArray bytesOf(const T& value)
{
    // Copies the value's raw bytes, padding included, so payloads match the in-memory layout of
    // the protocol's structs.
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// The frame message carries only the width and height; no pixels go with it.
QByteArray frame(int width, int height) { return said(Frame, bytesOf(FrameMessage{width, height})); }

// Rows of the picture whose pixel at (x, y) is y * 1000 + x.
QByteArray rows(int width, int first, int count)
{
    // Only the RowsMessage counts in the declared length; the pixels follow it, width × count × 4
    // bytes. For example, the pixel at x 3 on row 20 is 20003, 0x4e23, written as 0xff004e23 with
    // opaque alpha.
    QByteArray bytes = said(Rows, bytesOf(RowsMessage{first, count}));
    for (int y = first; y < first + count; ++y) {
        for (int x = 0; x < width; ++x) {
            const quint32 pixel = quint32(y * 1000 + x) | 0xff000000u;
            bytes.append(reinterpret_cast<const char*>(&pixel), 4);
        }
    }
    return bytes;
}

QByteArray failure(int kind, const QByteArray& text)
{
    // The payload is a 32-bit kind followed directly by the text, with no terminator.
    return said(Failure, bytesOf(std::int32_t(kind)) + text);
}

QByteArray done() { return said(Done, QByteArray()); }

} // namespace

// The program takes a decoding process at its word in nothing it can
// check: the frame, each row, the order of the messages and the kinds of
// failure. Pieces of any size, as the pipe gives them.
class DecoderReportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whatIsBelieved_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("state");
        const auto Done_ = int(DecoderReport::State::Done);
        const auto Broken = int(DecoderReport::State::Broken);
        const auto Failed = int(DecoderReport::State::Failed);
        const auto Going = int(DecoderReport::State::Going);
        // 64 by 48 is the size every report in whatIsBelieved is built with, so "a frame of
        // another shape" swaps the two.
        const int w = 64;
        QTest::newRow("a whole answer") << frame(w, 48) + rows(w, 0, 20) + rows(w, 20, 28) + done() << Done_;
        QTest::newRow("rows in any order") << frame(w, 48) + rows(w, 40, 8) + rows(w, 0, 40) + done() << Done_;
        QTest::newRow("not yet ended") << frame(w, 48) + rows(w, 0, 48) << Going;
        QTest::newRow("a frame larger than the file's") << frame(32767, 32767) << Broken;
        QTest::newRow("a frame of another shape") << frame(48, 64) << Broken;
        QTest::newRow("a second frame") << frame(w, 48) + frame(w, 48) << Broken;
        QTest::newRow("rows before the frame") << rows(w, 0, 1) << Broken;
        // Rows 40 through 48 are nine rows, one past the last row, 47.
        QTest::newRow("rows past the frame") << frame(w, 48) + rows(w, 40, 9) << Broken;
        QTest::newRow("rows before the first") << frame(w, 48) + said(Rows, bytesOf(RowsMessage{-1, 2})) << Broken;
        QTest::newRow("no rows") << frame(w, 48) + said(Rows, bytesOf(RowsMessage{3, 0})) << Broken;
        // 2 plus 0x7fffffff passes the largest int, so an end computed by addition would wrap.
        QTest::newRow("a count that overflows")
            << frame(w, 48) + said(Rows, bytesOf(RowsMessage{2, 0x7fffffff})) << Broken;
        // The first message covers rows 0 to 9 and the second rows 9 and 10, so row 9 comes twice.
        QTest::newRow("a row twice") << frame(w, 48) + rows(w, 0, 10) + rows(w, 9, 2) << Broken;
        QTest::newRow("the end before every row") << frame(w, 48) + rows(w, 0, 47) + done() << Broken;
        QTest::newRow("the end without a frame") << done() << Broken;
        QTest::newRow("limits it claims") << said('L', QByteArray(24, '\x7f')) << Broken;
        QTest::newRow("a message no decoder sends") << said('Z', QByteArray()) << Broken;
        // A header whose length bytes ff ff ff 7f declare about two gigabytes, with nothing after
        // them.
        QTest::newRow("a length past any message") << QByteArray("E\xff\xff\xff\x7f", 5) << Broken;
        QTest::newRow("a frame of the wrong length") << said(Frame, QByteArray(12, '\0')) << Broken;
        QTest::newRow("a failure") << failure(int(FrameworkException::Kind::OutOfBounds), "too long") << Failed;
        QTest::newRow("a failure after rows") << frame(w, 48) + rows(w, 0, 3) + failure(int(FrameworkException::Kind::IO), "x")
                                              << Failed;
        QTest::newRow("a failure marked cancelled") << failure(int(FrameworkException::Kind::Cancelled), "") << Broken;
        QTest::newRow("a failure of another kind") << failure(int(FrameworkException::Kind::ThreadAccess), "") << Broken;
        QTest::newRow("a failure of no kind") << failure(99, "") << Broken;
        QTest::newRow("a failure without its kind") << said(Failure, "ab") << Broken;
        // Once Done is reached, any later bytes, even an unknown type, leave it Done.
        QTest::newRow("anything after the end") << frame(w, 48) + rows(w, 0, 48) + done() + said('Z', QByteArray()) << Done_;
    }
    void whatIsBelieved()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, state);
        // One-byte pieces split every header and length, seven split messages at odd places, and
        // the whole stream comes in a single call.
        for (const int piece : {1, 7, 4096, int(stream.size())}) {
            // The peak is reset for each run, so the bound below measures only this report.
            PixelMemory::resetPeak();
            const size_t before = PixelMemory::reservedBytes();
            DecoderReport report(QSize(64, 48));
            for (qsizetype at = 0; at < stream.size(); at += piece)
                report.take(stream.constData() + at, std::min<qsizetype>(piece, stream.size() - at));
            QCOMPARE(int(report.state()), state);
            // Only a Done report is checked pixel by pixel, against the same y * 1000 + x pattern
            // rows() wrote.
            if (report.state() == DecoderReport::State::Done) {
                const QImage& image = report.picture()->image();
                QCOMPARE(image.size(), QSize(64, 48));
                for (int y = 0; y < 48; ++y) {
                    for (int x = 0; x < 64; ++x)
                        QCOMPARE(image.pixel(x, y), QRgb(quint32(y * 1000 + x) | 0xff000000u));
                }
            }
            // Nothing is taken for a frame that is not the file's.
            if (!report.picture())
                QVERIFY(PixelMemory::peakReservedBytes() <= before + (size_t(64) << 10));
        }
    }

    // A failure's text is kept as it came, to be made fit to show by the
    // opening that names the file.
    void aFailureKeepsItsKindAndText()
    {
        DecoderReport report(QSize(8, 8));
        // The curly quotes travel as UTF-8 and must come back unchanged in the QString.
        const QByteArray stream = failure(int(FrameworkException::Kind::OutOfMemory), "Not enough memory to open “a.png”.");
        report.take(stream.constData(), stream.size());
        QCOMPARE(int(report.state()), int(DecoderReport::State::Failed));
        QCOMPARE(report.failureKind(), FrameworkException::Kind::OutOfMemory);
        QCOMPARE(report.failure(), QStringLiteral("Not enough memory to open “a.png”."));
    }

    // A file whose frame the program could not read gives no picture,
    // whatever the process made of it.
    void noPictureOfAFileWithoutAFrame()
    {
        // An empty size means no frame was read from the file; even a whole, consistent stream
        // then yields NotOurs and no picture.
        DecoderReport report(QSize{});
        const QByteArray stream = frame(8, 8) + rows(8, 0, 8) + done();
        report.take(stream.constData(), stream.size());
        QCOMPARE(int(report.state()), int(DecoderReport::State::NotOurs));
        QVERIFY(!report.picture());
    }
};

QTEST_GUILESS_MAIN(DecoderReportTest)
#include "test_DecoderReport.moc"
