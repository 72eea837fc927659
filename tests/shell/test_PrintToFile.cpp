#include "ChildProcess.h"
#include "MessageAnswer.h"
#include "ScriptedUserDialogs.h"
#include "TestPictures.h"
#include "platform/FileSizeLimit.h"
#include "platform/PrinterSetup.h"
#include "platform/QtUserDialogs.h"
#include "shell/Module1Output.h"
#include "shell/PrintedFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

PicturePtr printedPicture()
{
    // Random colours, which the writer cannot squeeze: a file of some size.
    return TestPictures::randomOpaque(160, 120, 29);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isWhole(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return PrintedFile::pdfIsWhole(buffer);
}

// Qt's dialogs, but the print dialog prints to a PDF file and the page
// setup is cancelled, as a user may.
class PrintsToFile : public QtUserDialogs
{
public:
    explicit PrintsToFile(const QString& pdf) : m_pdf(pdf) {}

    bool pageSetup(QWidget*, PrinterSetup&) override { return false; }

    std::unique_ptr<QPrinter> print(QWidget*, PrinterSetup& setup) override
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_pdf);
        setup.applyTo(*printer);
        return printer;
    }

private:
    QString m_pdf;
};

// The child's part: prints the picture to the PDF file as the program does
// after start-up, in Qt's message boxes, each answered with Return. Says
// whether a box was shown and closed by the key, then the box's text.
int printUnderLimit(const QStringList& arguments)
{
    FileSizeLimit::failWritesInsteadOfEnding();
    UserDialogs::setInstance(std::make_unique<PrintsToFile>(arguments.value(0)));
    MessageAnswer answer(Qt::Key_Return);
    Module1::PrintImage(printedPicture(), nullptr);
    if (!answer.answered)
        std::printf("not told\n");
    else
        std::printf("%s\n%s", answer.closedByKey ? "told, closed by key" : "told, the key did not close it",
                    answer.text.toUtf8().constData());
    return 0;
}

struct Told
{
    QString how;
    QString text;
};

Told toldBy(const QString& output)
{
    const qsizetype lineEnd = output.indexOf(QLatin1Char('\n'));
    return {output.left(lineEnd), lineEnd < 0 ? QString() : output.mid(lineEnd + 1)};
}

} // namespace

class PrintToFileTest : public QObject
{
    Q_OBJECT

private:
    // The size of the whole file the child prints.
    qint64 m_wholeSize = 0;
    QTemporaryDir m_dir;

    ChildProcess::Result printInChild(const QString& pdf, qint64 limit)
    {
        return ChildProcess::runUnderFileSizeLimit(limit, QStringLiteral("print"), {pdf});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString pdf = m_dir.filePath(QStringLiteral("whole.pdf"));
        const ChildProcess::Result result = printInChild(pdf, qint64(1) << 30);
        QVERIFY2(result.exitedNormally && result.exitCode == 0, qPrintable(result.output));
        QCOMPARE(result.output.trimmed(), QStringLiteral("not told"));
        m_wholeSize = QFileInfo(pdf).size();
        QVERIFY(m_wholeSize > 20000);
    }

    void init() { ScriptedUserDialogs::install(); }

    // What the check takes for a whole file: all the writer wrote, no more.
    // A file cut anywhere, even by its last line end, or with a piece
    // missing or repeated inside, is not; nor is one whose trailer points
    // outside the file or nowhere.
    void aWholePdfIsToldFromACutOne_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("whole");
        QTest::newRow("as written") << "none" << true;
        QTest::newRow("lines ending in CR LF at the end") << "crlf" << true;
        QTest::newRow("cross-reference stream") << "stream" << true;
        QTest::newRow("last line end missing") << "chop 1" << false;
        QTest::newRow("marker cut") << "chop 4" << false;
        QTest::newRow("cut before the trailer") << "before trailer" << false;
        QTest::newRow("cut to half") << "half" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("a piece missing inside") << "remove inside" << false;
        QTest::newRow("a piece repeated inside") << "repeat inside" << false;
        QTest::newRow("more after the marker") << "append" << false;
        QTest::newRow("offset past the trailer") << "offset past" << false;
        QTest::newRow("offset not a number") << "offset word" << false;
    }

    void aWholePdfIsToldFromACutOne()
    {
        QFETCH(QString, change);
        QFETCH(bool, whole);
        const QByteArray written = readBytes(m_dir.filePath(QStringLiteral("whole.pdf")));
        QVERIFY(written.endsWith("%%EOF\n"));
        QByteArray bytes = written;
        const qsizetype middle = bytes.size() / 2;
        const qsizetype offsetAt = bytes.lastIndexOf("startxref\n") + 10;
        if (change == QLatin1String("crlf")) {
            bytes.chop(1);
            bytes += "\r\n";
        } else if (change == QLatin1String("stream")) {
            const QByteArray head = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
            bytes = head + "2 0 obj\n<< /Type /XRef /Size 3 >>\nstream\nendstream\nendobj\nstartxref\n"
                + QByteArray::number(head.size()) + "\n%%EOF\n";
        } else if (change.startsWith(QLatin1String("chop "))) {
            bytes.chop(change.mid(5).toInt());
        } else if (change == QLatin1String("before trailer")) {
            bytes.truncate(bytes.lastIndexOf("trailer"));
        } else if (change == QLatin1String("half")) {
            bytes.truncate(middle);
        } else if (change == QLatin1String("empty")) {
            bytes.clear();
        } else if (change == QLatin1String("remove inside")) {
            bytes.remove(middle, 100);
        } else if (change == QLatin1String("repeat inside")) {
            bytes.insert(middle, bytes.mid(middle, 100));
        } else if (change == QLatin1String("append")) {
            bytes += "% more\n";
        } else if (change == QLatin1String("offset past")) {
            bytes = bytes.left(offsetAt) + QByteArray::number(bytes.size()) + " \n%%EOF\n";
        } else if (change == QLatin1String("offset word")) {
            bytes = bytes.left(offsetAt) + "xref \n%%EOF\n";
        }
        QCOMPARE(isWhole(bytes), whole);
    }

    // A print to a PDF file that runs out of room (a full disk; here the
    // file-size limit, in a child process) closes the dialog with nothing
    // to show for it but an empty or cut file. It is told in Qt's message
    // box, with the system's reason, and the cut file goes. Room enough, or
    // exactly enough, still leaves the whole file and tells nothing.
    void aPrintThatRunsOutOfRoomIsTold_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("told");
        QTest::newRow("room enough") << (qint64(1) << 30) << false;
        QTest::newRow("exactly the file's size") << m_wholeSize << false;
        QTest::newRow("all but the last line end") << m_wholeSize - 1 << true;
        QTest::newRow("cut in the middle") << m_wholeSize / 2 << true;
        QTest::newRow("nothing fits") << qint64(0) << true;
    }

    void aPrintThatRunsOutOfRoomIsTold()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, told);
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("stereogram.pdf"));
        const ChildProcess::Result result = printInChild(pdf, limit);
        QVERIFY2(result.exitedNormally && result.exitCode == 0, qPrintable(result.output));
        const Told answer = toldBy(result.output);
        if (told) {
            QCOMPARE(answer.how, QStringLiteral("told, closed by key"));
            QCOMPARE(answer.text, QStringLiteral("The picture could not be printed.\n\n“stereogram.pdf” could not be "
                                                 "written: %1.")
                                      .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
            QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        } else {
            QCOMPARE(answer.how, QStringLiteral("not told"));
            const QByteArray bytes = readBytes(pdf);
            QCOMPARE(bytes.size(), m_wholeSize);
            QVERIFY(bytes.startsWith("%PDF-"));
            QVERIFY(isWhole(bytes));
            QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("stereogram.pdf")});
        }
    }

    // A file that could not even be begun was never opened: it is not the
    // print's to remove, and what it held stays.
    void aFileThatCannotBeBegunIsLeftAsItWas()
    {
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("kept.pdf"));
        {
            QFile old(pdf);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("what was there before");
        }
        QVERIFY(QFile::setPermissions(pdf, QFile::ReadOwner));
        if (QFile(pdf).open(QIODevice::WriteOnly))
            QSKIP("file permissions do not bind the superuser");
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.printAnswers.push_back({pdf, 1});
        Module1::PrintImage(printedPicture(), nullptr);
        QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("The picture could not be printed.")});
        QCOMPARE(readBytes(pdf), QByteArray("what was there before"));
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int exitCode = 0;
    if (ChildProcess::runChildRole(argc, argv, {{QStringLiteral("print"), printUnderLimit}}, &exitCode))
        return exitCode;
    PrintToFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_PrintToFile.moc"
