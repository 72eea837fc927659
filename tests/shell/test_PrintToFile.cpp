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
#include <sys/xattr.h>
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

// What a print may change of a file besides its bytes.
struct FileState
{
    bool exists = false;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0; // the permission bits
    nlink_t links = 0;
};

FileState stateOf(const QString& path)
{
    struct stat info;
    FileState state;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    state = {true, info.st_ino, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777), info.st_nlink};
    return state;
}

// The file's access list as the system stores it; empty for none.
QByteArray accessList(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray list(256, '\0');
    const ssize_t size = ::getxattr(name.constData(), "system.posix_acl_access", list.data(), list.size());
    return size > 0 ? list.left(size) : QByteArray();
}

// Gives the file an access list that lets one more user, by number, read
// it: what a file shared with a colleague has. False where the file system
// keeps none.
bool giveAccessList(const QString& path)
{
    // The kernel's form: a version, then (tag, permissions, id) entries in
    // the order of their tags.
    struct Entry
    {
        quint16 tag;
        quint16 permissions;
        quint32 id;
    };
    constexpr quint32 NoId = 0xFFFFFFFF;
    const quint32 version = 2;
    const Entry list[] = {{0x01, 6, NoId}, {0x02, 4, 4242}, {0x04, 4, NoId}, {0x10, 4, NoId}, {0x20, 0, NoId}};
    QByteArray bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(list), sizeof list);
    return ::setxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", bytes.constData(),
                      static_cast<size_t>(bytes.size()), 0)
        == 0;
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
    // of that name is kept byte for byte, also one with a second name, which
    // the print is copied over rather than renamed over. Room enough, or
    // exactly enough, leaves the whole file in its place and tells nothing:
    // a new file with the permissions any new file gets, one that replaced
    // an earlier file with that file's permissions, under both its names.
    void aPrintThatRunsOutOfRoomIsTold_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("earlier"); // "none", "file", or "linked": a file with a second name
        QTest::addColumn<bool>("told");
        const qint64 plenty = qint64(1) << 30;
        QTest::newRow("room enough") << plenty << "none" << false;
        QTest::newRow("room enough, over an earlier file") << plenty << "file" << false;
        QTest::newRow("room enough, over a file with a second name") << plenty << "linked" << false;
        QTest::newRow("exactly the file's size") << m_wholeSize << "none" << false;
        QTest::newRow("exactly the file's size, over an earlier file") << m_wholeSize << "file" << false;
        QTest::newRow("exactly the file's size, over a file with a second name") << m_wholeSize << "linked" << false;
        QTest::newRow("all but the last line end") << m_wholeSize - 1 << "none" << true;
        QTest::newRow("all but the last line end, over an earlier file") << m_wholeSize - 1 << "file" << true;
        QTest::newRow("all but the last line end, over a file with a second name")
            << m_wholeSize - 1 << "linked" << true;
        QTest::newRow("cut in the middle") << m_wholeSize / 2 << "none" << true;
        QTest::newRow("cut in the middle, over an earlier file") << m_wholeSize / 2 << "file" << true;
        QTest::newRow("cut in the middle, over a file with a second name") << m_wholeSize / 2 << "linked" << true;
        QTest::newRow("nothing fits") << qint64(0) << "none" << true;
        QTest::newRow("nothing fits, over an earlier file") << qint64(0) << "file" << true;
    }

    void aPrintThatRunsOutOfRoomIsTold()
    {
        QFETCH(qint64, limit);
        QFETCH(QString, earlier);
        QFETCH(bool, told);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString pdf = folder.filePath(QStringLiteral("stereogram.pdf"));
        const QString secondName = elsewhere.filePath(QStringLiteral("second.pdf"));
        // Larger than the new file, so that a print written over it in
        // place would show, cut or not.
        const QByteArray earlierBytes = earlierPdf(m_wholeSize * 3 / 2);
        const QFileDevice::Permissions earlierPermissions =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        const bool anEarlierFile = earlier != QLatin1String("none");
        const bool linked = earlier == QLatin1String("linked");
        if (anEarlierFile) {
            QVERIFY(writeFile(pdf, earlierBytes));
            QVERIFY(QFile::setPermissions(pdf, earlierPermissions));
        }
        if (linked)
            QCOMPARE(::link(QFile::encodeName(pdf).constData(), QFile::encodeName(secondName).constData()), 0);
        const ChildProcess::Result result = printInChild(pdf, limit);
        QVERIFY2(result.exitedNormally && result.exitCode == 0, qPrintable(result.output));
        const Told answer = toldBy(result.output);
        if (told) {
            QCOMPARE(answer.how, QStringLiteral("told, closed by key"));
            QCOMPARE(answer.text, QStringLiteral("The picture could not be printed.\n\n“stereogram.pdf” could not be "
                                                 "written: %1.")
                                      .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
            if (anEarlierFile) {
                QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("stereogram.pdf")});
                QCOMPARE(readBytes(pdf), earlierBytes);
                QCOMPARE(permissionsOf(pdf), earlierPermissions);
            } else {
                QCOMPARE(entries(folder.path()), QStringList());
            }
            if (linked)
                QCOMPARE(readBytes(secondName), earlierBytes);
        } else {
            QCOMPARE(answer.how, QStringLiteral("not told"));
            const QByteArray bytes = readBytes(pdf);
            QCOMPARE(bytes.size(), m_wholeSize);
            QVERIFY(bytes.startsWith("%PDF-"));
            QVERIFY(isWhole(bytes));
            QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("stereogram.pdf")});
            QCOMPARE(permissionsOf(pdf), anEarlierFile ? earlierPermissions : newFilePermissions());
            if (linked) {
                QCOMPARE(readBytes(secondName), bytes);
                QCOMPARE(stateOf(secondName).inode, stateOf(pdf).inode);
            }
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

    // A print over an earlier file, as an ordinary user makes it (in a child
    // process that drops to one where the tests run as the superuser, whom
    // permissions do not bind). Where renaming a new file over the earlier
    // one would not keep the file the user had (another user's file, one in
    // a folder that takes no new file, one with a second name, a group the
    // user is not in or an access list), the print is copied over it: the
    // same file, with its owner, group, permissions and every name, holds
    // the whole print, and no new file is left anywhere. The user's own file
    // in a folder the user may write, sticky or not, is still replaced by a
    // rename, with its permissions. A print that cannot write where it is
    // sent is told before it begins, with the file's name and the system's
    // reason, and leaves the folder and any earlier file as they were.
    void aPrintKeepsTheFileTheUserHad_data()
    {
        QTest::addColumn<QString>("folder"); // "writable", "sticky", "read-only" or "missing"
        QTest::addColumn<QString>("file");   // the earlier file and whose it is; "none"
        QTest::addColumn<int>("error");      // the reason told; 0 where the print goes through
        QTest::addColumn<bool>("inPlace");   // written into the earlier file rather than renamed over it
        QTest::newRow("another user's file, writable by all, in a sticky folder")
            << "sticky" << "another user's, writable by all" << 0 << true;
        QTest::newRow("another user's file, writable by the group")
            << "writable" << "another user's, writable by the group" << 0 << true;
        QTest::newRow("own writable file in a read-only folder") << "read-only" << "own" << 0 << true;
        QTest::newRow("own file with a second name") << "writable" << "own, second name" << 0 << true;
        QTest::newRow("own file of a group the user is not in") << "writable" << "own, another group" << 0 << true;
        QTest::newRow("own file with an access list") << "writable" << "own, access list" << 0 << true;
        QTest::newRow("own file") << "writable" << "own" << 0 << false;
        QTest::newRow("own file in a sticky folder") << "sticky" << "own" << 0 << false;
        QTest::newRow("own read-only file") << "writable" << "own, read-only" << EACCES << false;
        QTest::newRow("no file, read-only folder") << "read-only" << "none" << EACCES << false;
        QTest::newRow("no file, no folder") << "missing" << "none" << ENOENT << false;
    }

    void aPrintKeepsTheFileTheUserHad()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(int, error);
        QFETCH(bool, inPlace);
        const bool anotherUsers = file.startsWith(QLatin1String("another user's"));
        const bool anotherGroup = file == QLatin1String("own, another group");
        if ((anotherUsers || anotherGroup || folder == QLatin1String("sticky")) && !ChildProcess::dropsToOrdinaryUser())
            QSKIP("another user's file, group or folder needs the superuser to make");
        const uid_t user = ChildProcess::ordinaryUserId();
        const gid_t group = ChildProcess::ordinaryGroupId();

        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                       | QFileDevice::ReadOther | QFileDevice::ExeOther));
        QDir dir(root.path());
        // The system's temporary folder as the child sees it, and its
        // runtime folder, which Qt would otherwise make in the former; the
        // user's.
        QVERIFY(dir.mkdir(QStringLiteral("tmp")));
        QVERIFY(dir.mkdir(QStringLiteral("run")));
        const QString tmp = dir.filePath(QStringLiteral("tmp"));
        const QString run = dir.filePath(QStringLiteral("run"));
        QCOMPARE(::chown(QFile::encodeName(tmp).constData(), user, group), 0);
        QCOMPARE(::chown(QFile::encodeName(run).constData(), user, group), 0);
        QCOMPARE(::chmod(QFile::encodeName(run).constData(), 0700), 0);
        const QString place = dir.filePath(QStringLiteral("place"));
        const QString pdf = place + QStringLiteral("/out.pdf");
        const QByteArray place8 = QFile::encodeName(place);
        const QByteArray pdf8 = QFile::encodeName(pdf);
        if (folder != QLatin1String("missing")) {
            QVERIFY(dir.mkdir(QStringLiteral("place")));
            // A sticky folder is the system's: everyone's to write in.
            if (folder == QLatin1String("sticky"))
                QCOMPARE(::chmod(place8.constData(), 01777), 0);
            else
                QCOMPARE(::chown(place8.constData(), user, group), 0);
        }
        const QString secondName = dir.filePath(QStringLiteral("second.pdf"));
        const QByteArray earlierBytes = earlierPdf(m_wholeSize * 3 / 2);
        if (file != QLatin1String("none")) {
            QVERIFY(writeFile(pdf, earlierBytes));
            // The superuser is the other user, with a group of the user's
            // where the group may write.
            const uid_t owner = anotherUsers ? 0 : user;
            const gid_t fileGroup = anotherGroup || file == QLatin1String("another user's, writable by all") ? 0 : group;
            const mode_t mode = file == QLatin1String("another user's, writable by all")     ? 0666
                              : file == QLatin1String("another user's, writable by the group") ? 0664
                              : file == QLatin1String("own, read-only")                     ? 0444
                                                                                            : 0640;
            QCOMPARE(::chown(pdf8.constData(), owner, fileGroup), 0);
            QCOMPARE(::chmod(pdf8.constData(), mode), 0);
            if (file == QLatin1String("own, second name"))
                QCOMPARE(::link(pdf8.constData(), QFile::encodeName(secondName).constData()), 0);
            if (file == QLatin1String("own, access list") && !giveAccessList(pdf))
                QSKIP("the file system keeps no access lists");
        }
        if (folder == QLatin1String("read-only"))
            QCOMPARE(::chmod(place8.constData(), 0555), 0);
        // Restores the folder's permissions, so the folder can go.
        const auto writable = qScopeGuard([&] { ::chmod(place8.constData(), 0755); });
        const FileState before = stateOf(pdf);
        const QByteArray listBefore = accessList(pdf);
        const QStringList placeBefore = entries(place);

        ChildProcess::Options options;
        options.asOrdinaryUser = true;
        options.environment = {QStringLiteral("TMPDIR=") + tmp, QStringLiteral("XDG_RUNTIME_DIR=") + run};
        const ChildProcess::Result result = ChildProcess::run(QStringLiteral("print"), {pdf}, options);
        QVERIFY2(result.exitedNormally && result.exitCode == 0, qPrintable(result.output));
        const Told answer = toldBy(result.output);
        QCOMPARE(entries(tmp), QStringList());
        if (error != 0) {
            QCOMPARE(answer.how, QStringLiteral("told, closed by key"));
            QCOMPARE(answer.text, QStringLiteral("The picture could not be printed.\n\n“out.pdf” could not be "
                                                 "written: %1.")
                                      .arg(QString::fromLocal8Bit(std::strerror(error))));
            if (before.exists)
                QCOMPARE(readBytes(pdf), earlierBytes);
            QCOMPARE(entries(place), placeBefore);
            return;
        }
        QCOMPARE(answer.how, QStringLiteral("not told"));
        const QByteArray bytes = readBytes(pdf);
        QCOMPARE(bytes.size(), m_wholeSize);
        QVERIFY(isWhole(bytes));
        QCOMPARE(entries(place), QStringList{QStringLiteral("out.pdf")});
        const FileState after = stateOf(pdf);
        QCOMPARE(after.inode == before.inode, inPlace);
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.group, before.group);
        QCOMPARE(after.mode, before.mode);
        QCOMPARE(after.links, before.links);
        QCOMPARE(accessList(pdf), listBefore);
        if (file == QLatin1String("own, second name"))
            QCOMPARE(readBytes(secondName), bytes);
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
