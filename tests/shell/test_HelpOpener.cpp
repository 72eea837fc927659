#include "ChildProcess.h"
#include "MessageAnswer.h"
#include "ScriptedUserDialogs.h"
#include "platform/DesktopOpener.h"
#include "platform/QtUserDialogs.h"
#include "shell/Module1Services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A stand-in for the desktop's opener, first on the PATH while it lives: a
// script named xdg-open that writes the address it was given into
// "address" beside itself, then runs `body`. Its output goes nowhere, so
// that it holds no pipe of a test's open.
class StandInOpener
{
public:
    explicit StandInOpener(const QByteArray& body) : m_path(qgetenv("PATH"))
    {
        QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            qFatal("the stand-in opener could not be written");
        script.write("#!/bin/sh\n"
                     "exec >/dev/null 2>&1\n"
                     "here=$(dirname \"$0\")\n"
                     "PATH=/usr/bin:/bin\n"
                     "printf '%s' \"$1\" > \"$here/address.part\"\n"
                     "mv \"$here/address.part\" \"$here/address\"\n"
                     + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_path);
    }

    ~StandInOpener() { qputenv("PATH", m_path); }

    QString file(const QString& name) const { return m_folder.filePath(name); }

    // The address the opener was started with; empty until it has run.
    QByteArray address() const
    {
        QFile file(this->file(QStringLiteral("address")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Lets an opener that waits for it go on.
    void release() const
    {
        QFile go(file(QStringLiteral("go")));
        if (!go.open(QIODevice::WriteOnly))
            qFatal("the stand-in opener could not be released");
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
};

// The script of an opener that waits to be released, then does `then`.
QByteArray waitsForRelease(const QByteArray& then)
{
    return "while [ ! -e \"$here/go\" ]; do sleep 0.05; done\n" + then;
}

// The processes this one has started that have not been reaped: running,
// or ended and left as zombies.
QStringList childProcesses()
{
    QStringList children;
    const QByteArray me = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...", where the name may hold anything.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == me)
            children << pid + QLatin1Char(' ') + QString::fromLatin1(fields[0]);
    }
    return children;
}

QString helpPage(const QTemporaryDir& root)
{
    // A space and a letter beyond ASCII: the opener gets them encoded.
    const QString page = root.filePath(QStringLiteral("help pages/Hidden Image \u00e9.htm"));
    QDir().mkpath(QFileInfo(page).path());
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("the help page could not be written");
    file.write("<html><title>Help</title></html>");
    return page;
}

QString notOpenedMessage(const QString& page)
{
    return QStringLiteral("The help page could not be opened. Open this file in a web browser to read it:\n")
        + QDir::toNativeSeparators(page);
}

// The child's part: opens a help page with the opener the PATH offers and
// quits at once, while the opener still runs.
int openHelpAndQuit(const QStringList& arguments)
{
    Module1::OpenHelpFile(arguments.value(0));
    return DesktopOpener::watched() == 1 ? 0 : 1;
}

} // namespace

class HelpOpenerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!QFileInfo(QStringLiteral("/proc/self/stat")).isFile())
            QSKIP("the child processes are looked at through /proc");
        QVERIFY(childProcesses().isEmpty());
        QCOMPARE(DesktopOpener::watched(), 0);
        UserDialogs::setInstance(std::make_unique<QtUserDialogs>());
    }

    void cleanup() { ScriptedUserDialogs::install(); }

    // An opener that starts and then fails (xdg-open without a browser ends
    // with status 3) is told as a missing one is, in Qt's message box: the
    // page's path, to open it by hand. One that opens the page says
    // nothing. Either way the window never waits for the opener: the call
    // returns at once and the box comes from the event loop, once the
    // opener's end is seen; and the opener ended is reaped.
    void anOpenerThatFailsIsTold_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("told");
        QTest::newRow("no browser: status 3") << QByteArray("exit 3") << true;
        QTest::newRow("ended by a signal") << QByteArray("kill -KILL $$") << true;
        QTest::newRow("opened") << QByteArray("exit 0") << false;
    }

    void anOpenerThatFailsIsTold()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, told);
        QTemporaryDir root;
        const QString page = helpPage(root);
        const StandInOpener opener(script);

        MessageAnswer answer(Qt::Key_Return);
        Module1::OpenHelpFile(page);
        QVERIFY(!answer.answered);
        QCOMPARE(DesktopOpener::watched(), 1);

        if (told) {
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 60000);
            QVERIFY(answer.closedByKey);
            QCOMPARE(answer.text, notOpenedMessage(page));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(DesktopOpener::watched(), 0, 60000);
        }
        QCOMPARE(opener.address(), QUrl::fromLocalFile(page).toEncoded());
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), QStringList(), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(answer.answered, told);
        QCOMPARE(DesktopOpener::watched(), 0);
    }

    // An opener still running when the watch ends has, as far as anyone can
    // tell, opened the page (xdg-open's generic mode runs as long as the
    // browser it started). It is not stopped, and its later end, whatever
    // its status, tells nothing; it is still reaped.
    void anOpenerStillRunningAfterTheWatchIsTakenAsOpened()
    {
        QTemporaryDir root;
        const QString page = helpPage(root);
        const StandInOpener opener(waitsForRelease("exit 3"));

        MessageAnswer answer(Qt::Key_Return);
        Module1::OpenHelpFile(page);
        QTRY_COMPARE_WITH_TIMEOUT(DesktopOpener::watched(), 0, 10 * DesktopOpener::WatchMilliseconds);
        QCOMPARE(childProcesses().size(), 1);

        opener.release();
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), QStringList(), 60000);
        QCoreApplication::processEvents();
        QVERIFY(!answer.answered);
        QCOMPARE(opener.address(), QUrl::fromLocalFile(page).toEncoded());
    }

    // The program never ends the opener, not even by quitting: a program
    // that opens help and quits at once leaves its opener to finish.
    void theOpenerOutlivesTheProgram()
    {
        QTemporaryDir root;
        const QString page = helpPage(root);
        const StandInOpener opener(waitsForRelease("echo > \"$here/finished\""));

        const ChildProcess::Result result = ChildProcess::runUnderFileSizeLimit(
            qint64(1) << 30, QStringLiteral("open help"), {page});
        QVERIFY2(result.exitedNormally, qPrintable(result.output));
        QCOMPARE(result.exitCode, 0);

        opener.release();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opener.file(QStringLiteral("finished"))), 60000);
        QCOMPARE(opener.address(), QUrl::fromLocalFile(page).toEncoded());
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int exitCode = 0;
    if (ChildProcess::runChildRole(argc, argv, {{QStringLiteral("open help"), openHelpAndQuit}}, &exitCode))
        return exitCode;
    HelpOpenerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_HelpOpener.moc"
