/*
 * Drives application start-up through `App::Event_Open` inside a private temporary home. XDG
 * variables point the data and config locations there, so the user's real folders are never
 * touched. Each test starts from empty data and config roots with scripted dialogs, and `start()`
 * clears the globals first so every start rebuilds them from disk. The tests cover creating the
 * settings folder, the one-time copy from the old config location to the new data location,
 * reading the sample-folder flag and page setup, clearing stale temporary files, reseeding the
 * random source, and reporting exceptions that escape event handlers. A hand-written `main` builds
 * `MirovaneApplication` so start-up and exception handling run on the program's own application
 * object.
 */
#include "TestFiles.h"
#include "ScriptedUserDialogs.h"
#include "platform/FrameworkException.h"
#include "platform/PrinterSetup.h"
#include "platform/RandomSource.h"
#include "shell/App.h"
#include "shell/MirovaneApplication.h"
#include "shell/Module1Globals.h"
#include "shell/iniClass.h"
#include "shell/modINICheck.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <utime.h>

namespace {

using TestFiles::writeBytes;

// Sets both access and modification times to the given second, which lets a test age a file by two
// minutes without waiting.
void setModified(const QString& path, const QDateTime& when)
{
    struct utimbuf times;
    times.actime = static_cast<time_t>(when.toSecsSinceEpoch());
    times.modtime = times.actime;
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

using TestFiles::readBytes;

// An object whose every event handler fails.
class Throwing : public QObject
{
public:
    // Throws only for `QEvent::User`; every other event goes to the base class, so the object can
    // still be built and destroyed normally.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw FrameworkException::io(QStringLiteral("The disk went away."));
        return QObject::event(e);
    }
};

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private:
    // One temporary home serves the whole run; `init` wipes its data and config subfolders before
    // each test.
    QTemporaryDir m_home;
    QString dataRoot() const { return m_home.filePath(QStringLiteral("data")); }
    QString configRoot() const { return m_home.filePath(QStringLiteral("config")); }
    // The new settings folder lives under the data root, and the old one it may be copied from
    // lives under the config root.
    QString newFolder() const { return QDir(dataRoot()).filePath(QStringLiteral("BrellMirovane")); }
    QString oldFolder() const { return QDir(configRoot()).filePath(QStringLiteral("BrellMirovane")); }
    QString iniPath() const { return QDir(newFolder()).filePath(QStringLiteral("Mirovane.ini")); }

    // The globals are reset so `Event_Open` must create them anew. The flag is set false first, so
    // a true value afterwards shows start-up set it.
    void start()
    {
        Module1::myINI.reset();
        Module1::myPrinterSetup.reset();
        Module1::r.reset();
        App::instance()->Default2SampleFolders = false;
        App::instance()->Event_Open();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Never the user's real folders, however the test is run.
        qputenv("XDG_DATA_HOME", dataRoot().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", configRoot().toLocal8Bit());
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), dataRoot());
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), configRoot());
    }

    void init()
    {
        // Both roots are removed, so every test begins with no old folder, no new folder and no
        // settings file.
        QDir(dataRoot()).removeRecursively();
        QDir(configRoot()).removeRecursively();
        ScriptedUserDialogs::install();
    }

    void firstStartWithNoSettings()
    {
        start();
        QVERIFY(QFileInfo(newFolder()).isDir());
        // Start-up creates the folder and names the settings file but writes nothing. It restores
        // no page setup and creates no old folder.
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(Module1::myINI);
        QCOMPARE(Module1::myINI->fileName(), iniPath());
        QVERIFY(Module1::r);
        QVERIFY(App::instance()->Default2SampleFolders);
        QVERIFY(!Module1::myPrinterSetup);
        QVERIFY(!QDir(configRoot()).exists(QStringLiteral("BrellMirovane")));
        // The file appears with the first write.
        Module1::myINI->SetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QStringLiteral("0"));
        // Lines end in a bare carriage return, and the second `start` reads the written 0 back.
        QCOMPARE(readBytes(iniPath()), QByteArray("[Prefs]\rDefault2SampleFolders=0\r"));
        start();
        QVERIFY(!App::instance()->Default2SampleFolders);
    }

    void oldSettingsMoveInOnce()
    {
        // A nested file checks that the copy is recursive and not limited to the settings file.
        writeBytes(QDir(oldFolder()).filePath(QStringLiteral("Mirovane.ini")), "[Prefs]\rDefault2SampleFolders=0\r");
        writeBytes(QDir(oldFolder()).filePath(QStringLiteral("sub/extra.txt")), "kept");
        start();
        QCOMPARE(readBytes(iniPath()), QByteArray("[Prefs]\rDefault2SampleFolders=0\r"));
        QCOMPARE(readBytes(QDir(newFolder()).filePath(QStringLiteral("sub/extra.txt"))), QByteArray("kept"));
        QVERIFY(!App::instance()->Default2SampleFolders);
        // The old folder stays, and nothing of the copy is left beside it.
        QVERIFY(QFile::exists(QDir(oldFolder()).filePath(QStringLiteral("Mirovane.ini"))));
        // Only the final folder is left under the data root, so any staging copy was renamed or
        // removed.
        QCOMPARE(QDir(dataRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("BrellMirovane")});
        // Later starts copy nothing.
        writeBytes(QDir(oldFolder()).filePath(QStringLiteral("Mirovane.ini")), "[Prefs]\rDefault2SampleFolders=1\r");
        start();
        QCOMPARE(readBytes(iniPath()), QByteArray("[Prefs]\rDefault2SampleFolders=0\r"));
        QVERIFY(!App::instance()->Default2SampleFolders);
    }

    void folderInBothPlacesCopiesNothing()
    {
        // When both folders exist, the new one wins: its 1 stays and the old 0 is not copied over
        // it.
        writeBytes(iniPath(), "[Prefs]\rDefault2SampleFolders=1\r");
        writeBytes(QDir(oldFolder()).filePath(QStringLiteral("Mirovane.ini")), "[Prefs]\rDefault2SampleFolders=0\r");
        start();
        QCOMPARE(readBytes(iniPath()), QByteArray("[Prefs]\rDefault2SampleFolders=1\r"));
        QVERIFY(App::instance()->Default2SampleFolders);
    }

    // A start whose copy failed leaves only the empty folder that start-up
    // creates; the next start copies the old settings after all.
    void failedCopyIsRetried()
    {
        writeBytes(QDir(oldFolder()).filePath(QStringLiteral("Mirovane.ini")), "[Prefs]\rDefault2SampleFolders=0\r");
        // The application-data folder is a file: nothing can be made there.
        writeBytes(dataRoot(), "not a folder");
        QVERIFY(!modINICheck::MigrateFolder(QStringLiteral("BrellMirovane"), dataRoot(), configRoot()));
        QFile::remove(dataRoot());
        // Recreates the state a failed start leaves, an empty new folder, and shows that such a
        // folder does not block the later copy.
        QVERIFY(QDir().mkpath(newFolder()));
        start();
        QCOMPARE(readBytes(iniPath()), QByteArray("[Prefs]\rDefault2SampleFolders=0\r"));
        QVERIFY(!App::instance()->Default2SampleFolders);
    }

    void symbolicLinksAreNotFollowed()
    {
        QTemporaryDir outside;
        writeBytes(outside.filePath(QStringLiteral("secret.txt")), "private");
        writeBytes(QDir(oldFolder()).filePath(QStringLiteral("Mirovane.ini")), "[Prefs]\rDefault2SampleFolders=0\r");
        // Links to a file and to a folder outside; neither may appear in the copy, while the real
        // settings file must.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.txt")), QDir(oldFolder()).filePath(QStringLiteral("link.txt"))));
        QVERIFY(QFile::link(outside.path(), QDir(oldFolder()).filePath(QStringLiteral("linkdir"))));
        QVERIFY(modINICheck::MigrateFolder(QStringLiteral("BrellMirovane"), dataRoot(), configRoot()));
        QVERIFY(QFile::exists(iniPath()));
        const QFileInfo copiedLink(QDir(newFolder()).filePath(QStringLiteral("link.txt")));
        QVERIFY(!copiedLink.exists() && !copiedLink.isSymLink());
        QVERIFY(!QFileInfo::exists(QDir(newFolder()).filePath(QStringLiteral("linkdir"))));

        // An old folder that is itself a link is not taken at all.
        QDir(dataRoot()).removeRecursively();
        QDir(configRoot()).removeRecursively();
        QVERIFY(QDir().mkpath(configRoot()));
        writeBytes(outside.filePath(QStringLiteral("Mirovane.ini")), "[Prefs]\rDefault2SampleFolders=0\r");
        // The old folder itself is now a link, so migration refuses and creates no new folder.
        QVERIFY(QFile::link(outside.path(), oldFolder()));
        QVERIFY(!modINICheck::MigrateFolder(QStringLiteral("BrellMirovane"), dataRoot(), configRoot()));
        QVERIFY(!QFileInfo::exists(newFolder()));
    }

    void sampleFolderFlag_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("expected");
        // The rows expect 1, 1.0 and "1x" (read as a leading 1) to mean true. 0, 2 and non-numeric
        // text mean false. An empty value, a missing key or a missing [Prefs] section keep the
        // default, true.
        QTest::newRow("1") << QByteArray("[Prefs]\rDefault2SampleFolders=1\r") << true;
        QTest::newRow("0") << QByteArray("[Prefs]\rDefault2SampleFolders=0\r") << false;
        QTest::newRow("2") << QByteArray("[Prefs]\rDefault2SampleFolders=2\r") << false;
        QTest::newRow("1.0") << QByteArray("[Prefs]\rDefault2SampleFolders=1.0\r") << true;
        QTest::newRow("empty value") << QByteArray("[Prefs]\rDefault2SampleFolders=\r") << true;
        QTest::newRow("not a number") << QByteArray("[Prefs]\rDefault2SampleFolders=yes\r") << false;
        QTest::newRow("number then text") << QByteArray("[Prefs]\rDefault2SampleFolders=1x\r") << true;
        QTest::newRow("missing key") << QByteArray("[Prefs]\rOther=0\r") << true;
        QTest::newRow("missing section") << QByteArray("[PageSetup]\rDefault2SampleFolders=0\r") << true;
    }

    void sampleFolderFlag()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, expected);
        writeBytes(iniPath(), file);
        start();
        QCOMPARE(App::instance()->Default2SampleFolders, expected);
    }

    void storedPageSetupIsRestored()
    {
        PrinterSetup stored;
        stored.setResolution(300);
        stored.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(10, 20, 30, 40)));
        // The setup text is stored base64-encoded under [PageSetup] Settings; after a start the
        // restored text must match exactly and the resolution must be 300.
        writeBytes(iniPath(), "[PageSetup]\rSettings=" + stored.setupString().toUtf8().toBase64() + "\r");
        start();
        QVERIFY(Module1::myPrinterSetup);
        QCOMPARE(Module1::myPrinterSetup->setupString(), stored.setupString());
        QCOMPARE(Module1::myPrinterSetup->horizontalResolution(), 300);
    }

    // A value that does not decode to a setup counts as none stored.
    void brokenPageSetupCountsAsNone_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not base64") << QByteArray("%%%not*base64");
        QTest::newRow("base64 of something else") << QByteArray("aGVsbG8gd29ybGQ=");
    }

    // A setup that decodes but makes no sense counts as none stored too:
    // printing then asks for a page setup instead of printing on nothing.
    void senselessPageSetupCountsAsNone_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("restored");
        const auto setup = [](const QString& page, const QString& margins, const QString& more = QString()) {
            // Builds a version-1 setup text with the given page size and margins in points. `more`
            // appends lines after the defaults, such as a second printer line.
            return QStringLiteral("MirovanePageSetup 1\nprinter=\npage=\npagesize=%1\norientation=portrait\nmargins=%2\nresolution=72")
                       .arg(page, margins) + more;
        };
        // Limits traced from the rows: each page side must be at least 72 points (71 fails) and at
        // most 14,400 (14,401 fails), and inf or nan fail. Margins 1 and 3 are horizontal: 306+306
        // uses all 612. Margins 2 and 4 are vertical: 500+300 exceeds 792.
        QTest::newRow("letter") << setup("612,792", "36,36,36,36") << true;
        QTest::newRow("tiny page") << setup("0.0001,0.0001", "0,0,0,0") << false;
        QTest::newRow("page under an inch wide") << setup("71,792", "0,0,0,0") << false;
        QTest::newRow("page of one inch") << setup("72,72", "0,0,0,0") << true;
        QTest::newRow("page of 200 inches") << setup("14400,14400", "36,36,36,36") << true;
        QTest::newRow("page over 200 inches high") << setup("612,14401", "36,36,36,36") << false;
        QTest::newRow("page of infinite size") << setup("inf,792", "36,36,36,36") << false;
        QTest::newRow("page size not a number") << setup("nan,792", "36,36,36,36") << false;
        QTest::newRow("margins fill the width") << setup("612,792", "306,0,306,0") << false;
        QTest::newRow("margins past the height") << setup("612,792", "0,500,0,300") << false;
        QTest::newRow("margin not a number") << setup("612,792", "nan,0,0,0") << false;
        // Turned landscape, the 612×792 page is 612 high, so a 700-point fourth margin fits only
        // when upright.
        QTest::newRow("margins fit only upright")
            << QStringLiteral("MirovanePageSetup 1\npagesize=612,792\norientation=landscape\nmargins=0,0,0,700") << false;
        // The printer name is accepted at 1,024 characters and rejected at 1,025, so the appended
        // printer line is the one read.
        QTest::newRow("printer name of 1,024 characters")
            << setup("612,792", "36,36,36,36", "\nprinter=" + QString(1024, QLatin1Char('p'))) << true;
        QTest::newRow("printer name of 1,025 characters")
            << setup("612,792", "36,36,36,36", "\nprinter=" + QString(1025, QLatin1Char('p'))) << false;
    }

    void senselessPageSetupCountsAsNone()
    {
        QFETCH(QString, setup);
        QFETCH(bool, restored);
        writeBytes(iniPath(), "[PageSetup]\rSettings=" + setup.toUtf8().toBase64() + "\r");
        start();
        QCOMPARE(bool(Module1::myPrinterSetup), restored);
    }

    // A rewrite killed between writing and renaming leaves its temporary
    // file beside the preferences; start-up clears those older than a
    // minute (a younger one may belong to a rewrite running now) and
    // nothing else.
    void staleTemporaryFilesAreRemoved()
    {
        // Two minutes old, safely past the one-minute limit. Of all the names, only
        // "Mirovane.ini.aB3xYz" is expected to go. "Q9w8E7" has the same shape but stays because
        // it keeps the current time.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-120);
        const QStringList names{QStringLiteral("Mirovane.ini.aB3xYz"), QStringLiteral("Mirovane.ini.Q9w8E7"),
                                QStringLiteral("Mirovane.ini.unreadable"), QStringLiteral("Mirovane.ini.ab3xy"),
                                QStringLiteral("Mirovane.ini.aB3xYz.bak"), QStringLiteral("Other.ini.aB3xYz"),
                                QStringLiteral("Mirovane.ini"),
                                // Copies the user made: a word or a date is no random name.
                                QStringLiteral("Mirovane.ini.backup"), QStringLiteral("Mirovane.ini.BEFORE"),
                                QStringLiteral("Mirovane.ini.202612")};
        for (const QString& name : names) {
            const QString path = QDir(newFolder()).filePath(name);
            writeBytes(path, "x");
            // Every entry except the young one is aged, so the names alone decide which old files
            // stay.
            if (name != QLatin1String("Mirovane.ini.Q9w8E7"))
                setModified(path, old);
        }
        // A folder of that name is no temporary file.
        QVERIFY(QDir().mkpath(QDir(newFolder()).filePath(QStringLiteral("Mirovane.ini.Dir123"))));
        // The folder is aged as well, so only its being a folder keeps it.
        setModified(QDir(newFolder()).filePath(QStringLiteral("Mirovane.ini.Dir123")), old);
        start();
        QStringList left = QDir(newFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        QStringList expected = names;
        expected.removeOne(QStringLiteral("Mirovane.ini.aB3xYz"));
        expected << QStringLiteral("Mirovane.ini.Dir123");
        expected.sort();
        QCOMPARE(left, expected);
    }

    // Any of the three broken values leaves no page setup restored.
    void brokenPageSetupCountsAsNone()
    {
        QFETCH(QByteArray, value);
        writeBytes(iniPath(), "[PageSetup]\rSettings=" + value + "\r");
        start();
        QVERIFY(!Module1::myPrinterSetup);
    }

    void freshRandomSeedEachStart()
    {
        start();
        const std::shared_ptr<RandomSource> first = Module1::r;
        QVector<int> a, b;
        for (int i = 0; i < 16; ++i)
            a << first->inRange(0, 1000000);
        start();
        QVERIFY(Module1::r != first);
        for (int i = 0; i < 16; ++i)
            b << Module1::r->inRange(0, 1000000);
        QVERIFY(a != b);
    }

    // An exception that leaves an event handler is shown, not fatal.
    void escapedExceptionIsShown()
    {
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        Throwing target;
        // `sendPostedEvents` delivers the event at once through the application object from
        // `main`, so the exception passes its handling before this call returns.
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents(&target, QEvent::User);
        // The thrown text reaches the user as a failure message (icon 2) and the test goes on
        // running.
        QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("The disk went away.")});
        QCOMPARE(dialogs.asked.front().message.icon, 2);
    }
};

int main(int argc, char* argv[])
{
    // Built before the test object so `App::instance()` and the application's event handling exist
    // when start-up and the exception test run.
    MirovaneApplication app(argc, argv);
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_Startup.moc"
