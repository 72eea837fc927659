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
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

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

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Some earlier file of `size` bytes, unlike anything a print writes.
QByteArray earlierPdf(qint64 size)
{
    QByteArray bytes = "%PDF-1.4\n% an earlier print\n";
    while (bytes.size() < size)
        bytes += "% " + QByteArray::number(bytes.size()) + "\n";
    return bytes;
}

// All a folder holds, hidden files too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The file's own permission bits, without what the current user may do.
QFileDevice::Permissions permissionsOf(const QString& path)
{
    return QFileInfo(path).permissions()
        & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// Those of a file made as programs make one, under this process's umask.
QFileDevice::Permissions newFilePermissions()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("new"));
    QFile(path).open(QIODevice::WriteOnly);
    return permissionsOf(path);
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
    // to show for it. It is told in Qt's message box, with the system's
    // reason; nothing of the print stays in the folder, and an earlier file
    // of that name is kept byte for byte. Room enough, or exactly enough,
    // leaves the whole file in its place and tells nothing: a new file with
    // the permissions any new file gets, one that replaced an earlier file
    // with that file's permissions.
    void aPrintThatRunsOutOfRoomIsTold_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<bool>("told");
        QTest::newRow("room enough") << (qint64(1) << 30) << false << false;
        QTest::newRow("room enough, over an earlier file") << (qint64(1) << 30) << true << false;
        QTest::newRow("exactly the file's size") << m_wholeSize << false << false;
        QTest::newRow("exactly the file's size, over an earlier file") << m_wholeSize << true << false;
        QTest::newRow("all but the last line end") << m_wholeSize - 1 << false << true;
        QTest::newRow("all but the last line end, over an earlier file") << m_wholeSize - 1 << true << true;
        QTest::newRow("cut in the middle") << m_wholeSize / 2 << false << true;
        QTest::newRow("cut in the middle, over an earlier file") << m_wholeSize / 2 << true << true;
        QTest::newRow("nothing fits") << qint64(0) << false << true;
        QTest::newRow("nothing fits, over an earlier file") << qint64(0) << true << true;
    }

    void aPrintThatRunsOutOfRoomIsTold()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, earlier);
        QFETCH(bool, told);
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("stereogram.pdf"));
        // Larger than the new file, so that a print written over it in
        // place would show, cut or not.
        const QByteArray earlierBytes = earlierPdf(m_wholeSize * 3 / 2);
        const QFileDevice::Permissions earlierPermissions =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        if (earlier) {
            QVERIFY(writeFile(pdf, earlierBytes));
            QVERIFY(QFile::setPermissions(pdf, earlierPermissions));
        }
        const ChildProcess::Result result = printInChild(pdf, limit);
        QVERIFY2(result.exitedNormally && result.exitCode == 0, qPrintable(result.output));
        const Told answer = toldBy(result.output);
        if (told) {
            QCOMPARE(answer.how, QStringLiteral("told, closed by key"));
            QCOMPARE(answer.text, QStringLiteral("The picture could not be printed.\n\n“stereogram.pdf” could not be "
                                                 "written: %1.")
                                      .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
            if (earlier) {
                QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("stereogram.pdf")});
                QCOMPARE(readBytes(pdf), earlierBytes);
                QCOMPARE(permissionsOf(pdf), earlierPermissions);
            } else {
                QCOMPARE(entries(folder.path()), QStringList());
            }
        } else {
            QCOMPARE(answer.how, QStringLiteral("not told"));
            const QByteArray bytes = readBytes(pdf);
            QCOMPARE(bytes.size(), m_wholeSize);
            QVERIFY(bytes.startsWith("%PDF-"));
            QVERIFY(isWhole(bytes));
            QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("stereogram.pdf")});
            QCOMPARE(permissionsOf(pdf), earlier ? earlierPermissions : newFilePermissions());
        }
    }

    // A print to a link fills the file the link names, as Qt's writer on
    // its own would: the link stays a link, and the file it names (after
    // any links on the way, or where there is none yet) holds the print.
    void aPrintThroughALinkFillsTheFileItNames_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<bool>("twoLinks");
        QTest::newRow("link to a file") << true << false;
        QTest::newRow("link to a link to a file") << true << true;
        QTest::newRow("link to no file yet") << false << false;
    }

    void aPrintThroughALinkFillsTheFileItNames()
    {
        QFETCH(bool, earlier);
        QFETCH(bool, twoLinks);
        QTemporaryDir folder;
        QDir dir(folder.path());
        QVERIFY(dir.mkdir(QStringLiteral("kept")));
        const QString file = dir.filePath(QStringLiteral("kept/print.pdf"));
        if (earlier)
            QVERIFY(writeFile(file, earlierPdf(1000)));
        const QString link = dir.filePath(QStringLiteral("link.pdf"));
        QVERIFY(QFile::link(twoLinks ? QStringLiteral("middle.pdf") : QStringLiteral("kept/print.pdf"), link));
        if (twoLinks)
            QVERIFY(QFile::link(QStringLiteral("kept/print.pdf"), dir.filePath(QStringLiteral("middle.pdf"))));

        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.printAnswers.push_back({link, 1});
        Module1::PrintImage(printedPicture(), nullptr);
        QCOMPARE(dialogs.messages(), QStringList());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        const QByteArray bytes = readBytes(file);
        QCOMPARE(bytes.size(), m_wholeSize);
        QVERIFY(isWhole(bytes));
        QCOMPARE(entries(dir.filePath(QStringLiteral("kept"))), QStringList{QStringLiteral("print.pdf")});
    }

    // A pipe (as a device) has no file to replace and no length to check:
    // the print goes straight into it, as it always did, and the pipe stays.
    void aPrintToAPipeGoesStraightIntoIt()
    {
        QTemporaryDir folder;
        const QString pipe = folder.filePath(QStringLiteral("pipe.pdf"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        // The same pipe under a name of its own, which no print can replace.
        QTemporaryDir elsewhere;
        const QByteArray sameReader = QFile::encodeName(elsewhere.filePath(QStringLiteral("pipe")));
        QVERIFY(::link(QFile::encodeName(pipe).constData(), sameReader.constData()) == 0);
        QByteArray received;
        std::thread reader([&] {
            QFile file(pipe);
            if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                received = file.readAll();
        });
        // Should the print never open the pipe, the reader is let go.
        bool released = false;
        const auto release = [&] {
            if (std::exchange(released, true))
                return;
            const int fd = ::open(sameReader.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            reader.join();
        };
        const auto releaseOnFailure = qScopeGuard(release);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.printAnswers.push_back({pipe, 1});
        Module1::PrintImage(printedPicture(), nullptr);
        release();
        QCOMPARE(dialogs.messages(), QStringList());
        QVERIFY(received.startsWith("%PDF-"));
        QVERIFY(isWhole(received));
        QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("pipe.pdf")});
    }

    // A print that cannot write where it is sent is told before it begins,
    // as one Qt's writer could not open was: it leaves nothing in the
    // folder, and what an earlier file held stays.
    void aFileThatCannotBeBegunIsLeftAsItWas_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("the file is read-only") << "read-only file";
        QTest::newRow("the folder is read-only") << "read-only folder";
        QTest::newRow("the folder is not there") << "no folder";
    }

    void aFileThatCannotBeBegunIsLeftAsItWas()
    {
        QFETCH(QString, cause);
        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkdir(QStringLiteral("folder")));
        const QString folder = dir.filePath(QStringLiteral("folder"));
        const QString pdf = cause == QLatin1String("no folder") ? dir.filePath(QStringLiteral("gone/kept.pdf"))
                                                                : folder + QStringLiteral("/kept.pdf");
        if (cause != QLatin1String("no folder"))
            QVERIFY(writeFile(pdf, "what was there before"));
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        if (cause == QLatin1String("read-only file"))
            QVERIFY(QFile::setPermissions(pdf, QFileDevice::ReadOwner));
        if (cause == QLatin1String("read-only folder"))
            QVERIFY(QFile::setPermissions(folder, readOnly));
        // Restores the folder's permissions, so the folder can go.
        const auto writable = qScopeGuard([&] { QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner); });
        const QString bound = cause == QLatin1String("read-only file")     ? pdf
                            : cause == QLatin1String("read-only folder") ? folder + QStringLiteral("/probe")
                                                                           : QString();
        if (!bound.isEmpty() && QFile(bound).open(QIODevice::Append))
            QSKIP("file permissions do not bind the superuser");

        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.printAnswers.push_back({pdf, 1});
        Module1::PrintImage(printedPicture(), nullptr);
        QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("The picture could not be printed.")});
        if (cause == QLatin1String("no folder")) {
            QCOMPARE(entries(root.path()), QStringList{QStringLiteral("folder")});
        } else {
            QCOMPARE(readBytes(pdf), QByteArray("what was there before"));
            QCOMPARE(entries(folder), QStringList{QStringLiteral("kept.pdf")});
        }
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
