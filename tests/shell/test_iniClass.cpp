#include "TestFiles.h"
#include "ChildProcess.h"
#include "platform/FileSizeLimit.h"
#include "shell/iniClass.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStringEncoder>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TestFiles::readBytes;
using TestFiles::writeBytes;

// A literal with its NUL bytes, all of it.
template <size_t N>
QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// The same text as UTF-16 with its byte-order mark.
QByteArray utf16(const QByteArray& latin1, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(QString::fromLatin1(latin1));
}

// The child's part of a rewrite under a file-size limit: sets one value
// and says how it went. The limit must make the write fail, not end the
// program, as it does in the program itself.
int setUnderLimit(const QStringList& arguments)
{
    FileSizeLimit::failWritesInsteadOfEnding();
    iniClass ini(arguments.value(0));
    QString failure;
    const bool written = ini.SetPreference(arguments.value(1), arguments.value(2), arguments.value(3), &failure);
    std::printf("%s\n", written ? "written" : qPrintable(QStringLiteral("failed: ") + failure));
    return 0;
}

// The child's part of reading a file that tells no size: its own command
// line in /proc, whose last argument is the text of a preferences file.
int readOwnCommandLine(const QStringList& arguments)
{
    iniClass ini(QStringLiteral("/proc/self/cmdline"));
    QString value;
    ini.GetPreference(arguments.value(0), arguments.value(1), value);
    std::printf("%s\n", qPrintable(value));
    return 0;
}

// The child's part of two copies writing at once: waits for the signal to
// start, then sets `count` keys of its own, spread over three sections that
// the other copy writes too, and says how many writes failed.
int setMany(const QStringList& arguments)
{
    iniClass ini(arguments.value(0));
    const QString prefix = arguments.value(1);
    const int count = arguments.value(2).toInt();
    const QString go = arguments.value(3);
    const QDeadlineTimer patience(60000);
    while (!QFile::exists(go) && !patience.hasExpired())
        QThread::usleep(200);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const QString key = prefix + QString::number(i);
        if (!ini.SetPreference(QStringLiteral("S%1").arg(i % 3), key, key + QStringLiteral("v")))
            ++failed;
    }
    std::printf("failed %d\n", failed);
    return 0;
}

// The child's part of a window closing: seven changes, as the texture
// generator's window writes them, through one wait for the lock of at most
// the given milliseconds. Says how many writes failed and how many pauses
// the wait made.
int setSevenThroughOneWait(const QStringList& arguments)
{
    iniClass ini(arguments.value(0));
    iniClass::LockWait wait(arguments.value(1).toInt());
    int failed = 0;
    for (int k = 0; k < 6; ++k) {
        if (!ini.SetPreference(QStringLiteral("TextureCreator"), QStringLiteral("Color%1").arg(k),
                               QString::number(k * 111111), nullptr, &wait))
            ++failed;
    }
    if (!ini.SetPreference(QStringLiteral("TextureCreator"), QStringLiteral("NumOfColors"), QStringLiteral("3"),
                           nullptr, &wait))
        ++failed;
    std::printf("failed %d, pauses %d\n", failed, wait.pauses());
    return 0;
}

// The child's part of a copy meeting a file it may not read: reads a key of
// it, then sets another, and says what it read and how the write went.
int readThenSet(const QStringList& arguments)
{
    iniClass ini(arguments.value(0));
    QString value;
    ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value);
    QString failure;
    const bool written = ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Other"), QStringLiteral("1"), &failure);
    std::printf("read \"%s\", %s\n", qPrintable(value), written ? "written" : qPrintable(QStringLiteral("failed: ") + failure));
    return 0;
}

// A process number no process has: that of a child that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The child's part of a copy that dies in the middle of a rewrite: takes
// the lock as a rewrite does and is killed holding it.
int dieHoldingTheLock(const QStringList& arguments)
{
    QLockFile lock(iniClass(arguments.value(0)).lockFileName());
    if (!lock.tryLock(0))
        return 2;
    std::fflush(stdout);
    ::raise(SIGKILL);
    return 3;
}

} // namespace

class IniClassTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const char* name = "Mirovane.ini") const { return m_dir.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(path());
    }

    void missingFileReadsAsAbsent()
    {
        iniClass ini(path());
        QString value = QStringLiteral("stale");
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value), 0);
        QCOMPARE(value, QString());
        QVERIFY(!QFile::exists(path()));
    }

    void firstSetCreatesTwoLines()
    {
        iniClass ini(path());
        ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QStringLiteral("1"));
        QCOMPARE(readBytes(path()), QByteArray("[Prefs]\rDefault2SampleFolders=1\r"));
        QString value;
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value), 1);
        QCOMPARE(value, QStringLiteral("1"));
    }

    // The example of the format: the preferences dialog, then a page setup.
    void sectionsAndKeysKeepTheirOrder()
    {
        iniClass ini(path());
        ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QStringLiteral("1"));
        ini.SetPreference(QStringLiteral("PageSetup"), QStringLiteral("Settings"), QStringLiteral("QUJD=="));
        QCOMPARE(readBytes(path()), QByteArray("[Prefs]\rDefault2SampleFolders=1\r[PageSetup]\rSettings=QUJD==\r"));
        // A new key of the first section goes directly before the next header.
        ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Other"), QStringLiteral("x"));
        QCOMPARE(readBytes(path()), QByteArray("[Prefs]\rDefault2SampleFolders=1\rOther=x\r[PageSetup]\rSettings=QUJD==\r"));
        // A new key of the last section goes at the end of the file.
        ini.SetPreference(QStringLiteral("PageSetup"), QStringLiteral("More"), QStringLiteral("y"));
        QCOMPARE(readBytes(path()), QByteArray("[Prefs]\rDefault2SampleFolders=1\rOther=x\r[PageSetup]\rSettings=QUJD==\rMore=y\r"));
        // A Base64 value reads back whole, its "=" characters included.
        QString value;
        QCOMPARE(ini.GetPreference(QStringLiteral("PageSetup"), QStringLiteral("Settings"), value), 6);
        QCOMPARE(value, QStringLiteral("QUJD=="));
    }

    void replacingAValueTouchesNothingElse()
    {
        const QByteArray before("[Unknown]\rkeep=me=too\r[TextureCreator]\rColor0=0\rColor1=FFFFFF\rNumOfColors=2\r[Tail]\rz=1\r");
        writeBytes(path(), before);
        iniClass ini(path());
        ini.SetPreference(QStringLiteral("TextureCreator"), QStringLiteral("Color1"), QStringLiteral("A0B4F0"));
        QByteArray expected = before;
        expected.replace("Color1=FFFFFF", "Color1=A0B4F0");
        QCOMPARE(readBytes(path()), expected);
        ini.SetPreference(QStringLiteral("FloatingObject"), QStringLiteral("SolidColor"), QStringLiteral("0"));
        QCOMPARE(readBytes(path()), expected + "[FloatingObject]\rSolidColor=0\r");
    }

    void emptyValueReadsAsAbsent()
    {
        iniClass ini(path());
        ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QString());
        QCOMPARE(readBytes(path()), QByteArray("[Prefs]\rDefault2SampleFolders=\r"));
        QString value = QStringLiteral("stale");
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value), 0);
        QCOMPARE(value, QString());
    }

    // A key is looked for only inside its own section and only as a whole
    // key at the start of a line.
    void keysAreFoundOnlyWhereTheyBelong_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tail of a longer key in a later section")
            << QByteArray("[TextureCreator]\rColor0=0\r[FloatingObject]\rGradientColor1=FFFFFF\r")
            << "TextureCreator" << "Color1" << "";
        QTest::newRow("tail of a longer key in its own section")
            << QByteArray("[FloatingObject]\rGradientColor1=FFFFFF\r") << "FloatingObject" << "Color1" << "";
        QTest::newRow("same key in an earlier section")
            << QByteArray("[A]\rk=1\r[B]\rj=2\r") << "B" << "k" << "";
        QTest::newRow("same key in a later section")
            << QByteArray("[A]\rj=1\r[B]\rk=2\r") << "A" << "k" << "";
        QTest::newRow("the right section's key") << QByteArray("[A]\rk=1\r[B]\rk=2\r") << "B" << "k" << "2";
        QTest::newRow("header text inside a value")
            << QByteArray("[A]\rnote=[B]\r[C]\rk=3\r") << "B" << "k" << "";
        QTest::newRow("value holding '='") << QByteArray("[A]\rk=a=b\r") << "A" << "k" << "a=b";
        QTest::newRow("last line without CR") << QByteArray("[A]\rk=7") << "A" << "k" << "7";
        QTest::newRow("LF line ends") << QByteArray("[A]\nk=8\n") << "A" << "k" << "8";
        QTest::newRow("section names are exact") << QByteArray("[prefs]\rk=1\r") << "Prefs" << "k" << "";
    }

    void keysAreFoundOnlyWhereTheyBelong()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeBytes(path(), file);
        iniClass ini(path());
        QString value;
        QCOMPARE(ini.GetPreference(section, key, value), static_cast<int>(expected.size()));
        QCOMPARE(value, expected);
    }

    // Setting a key that appears only in another section, or only as the
    // tail of another key, adds it to its own section and leaves the others.
    void settingNeverChangesAnotherSectionsKey()
    {
        writeBytes(path(), "[TextureCreator]\rColor0=0\r[FloatingObject]\rGradientColor1=FFFFFF\r");
        iniClass ini(path());
        ini.SetPreference(QStringLiteral("TextureCreator"), QStringLiteral("Color1"), QStringLiteral("123456"));
        QCOMPARE(readBytes(path()),
                 QByteArray("[TextureCreator]\rColor0=0\rColor1=123456\r[FloatingObject]\rGradientColor1=FFFFFF\r"));
    }

    void fileNotInTheFormatIsStillRewrittenSafely()
    {
        // A last line without its CR and a header at the very end.
        writeBytes(path(), "[A]\rk=1\r[B]");
        iniClass ini(path());
        ini.SetPreference(QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("2"));
        QCOMPARE(readBytes(path()), QByteArray("[A]\rk=1\r[B]\rk=2\r"));
        writeBytes(path(), "[A]\rk=1");
        ini.SetPreference(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("3"));
        QCOMPARE(readBytes(path()), QByteArray("[A]\rk=3\r"));
        writeBytes(path(), "x=1");
        ini.SetPreference(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("4"));
        QCOMPARE(readBytes(path()), QByteArray("x=1\r[A]\rk=4\r"));
        // Hand-edited LF lines keep their own line ends.
        writeBytes(path(), "[A]\nk=1\nj=2\n");
        ini.SetPreference(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("5"));
        QCOMPARE(readBytes(path()), QByteArray("[A]\nk=5\nj=2\n"));
    }

    // A crash or a power loss can leave runs of zeros in the file, and an
    // editor can add a byte-order mark or save it as UTF-16: what can be read
    // is read, and a rewrite keeps every readable setting.
    void damagedOrEncodedFilesReadWhatCanBeRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");       // in section "Prefs"
        QTest::addColumn<QString>("expected");  // its value; "" for absent
        QTest::addColumn<QByteArray>("after");  // the file after setting "New" in "Prefs"
        const QByteArray good("[Prefs]\rDefault2SampleFolders=0\r[PageSetup]\rSettings=QUJD==\r");
        const QByteArray goodAfter("[Prefs]\rDefault2SampleFolders=0\rNew=x\r[PageSetup]\rSettings=QUJD==\r");
        QTest::newRow("zeros after the last line")
            << good + QByteArray(512, '\0') << "Default2SampleFolders" << "0" << goodAfter;
        QTest::newRow("one stray NUL between lines")
            << raw("[Prefs]\rDefault2SampleFolders=0\r\0[PageSetup]\rSettings=QUJD==\r")
            << "Default2SampleFolders" << "0" << goodAfter;
        QTest::newRow("a block of zeros between lines")
            << QByteArray("[Prefs]\r") + QByteArray(100, '\0') + "Default2SampleFolders=0\r[PageSetup]\rSettings=QUJD==\r"
            << "Default2SampleFolders" << "0" << goodAfter;
        // The zeros took the rest of the line: its value is lost, not "1".
        QTest::newRow("NUL inside a line")
            << raw("[Prefs]\rDefault2SampleFolders=1\0\0\rOther=2\r") << "Default2SampleFolders" << ""
            << raw("[Prefs]\rDefault2SampleFolders=1\0\0\rOther=2\rNew=x\r");
        QTest::newRow("the line after a damaged one")
            << raw("[Prefs]\rDefault2SampleFolders=1\0\0\rOther=2\r") << "Other" << "2"
            << raw("[Prefs]\rDefault2SampleFolders=1\0\0\rOther=2\rNew=x\r");
        QTest::newRow("nothing but zeros") << QByteArray(4096, '\0') << "Default2SampleFolders" << ""
                                           << QByteArray("[Prefs]\rNew=x\r");
        QTest::newRow("UTF-8 byte-order mark")
            << "\xEF\xBB\xBF" + good << "Default2SampleFolders" << "0" << goodAfter;
        QTest::newRow("UTF-16, little-endian")
            << utf16(good, QStringConverter::Utf16LE) << "Default2SampleFolders" << "0" << goodAfter;
        QTest::newRow("UTF-16, big-endian")
            << utf16(good, QStringConverter::Utf16BE) << "Default2SampleFolders" << "0" << goodAfter;
        QTest::newRow("UTF-16 with CR LF line ends")
            << utf16("[Prefs]\r\nDefault2SampleFolders=0\r\n", QStringConverter::Utf16LE) << "Default2SampleFolders"
            << "0" << QByteArray("[Prefs]\r\nDefault2SampleFolders=0\r\nNew=x\r");
    }

    void damagedOrEncodedFilesReadWhatCanBeRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(QByteArray, after);
        writeBytes(path(), file);
        iniClass ini(path());
        QString value;
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), key, value), static_cast<int>(expected.size()));
        QCOMPARE(value, expected);
        QVERIFY(ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("New"), QStringLiteral("x")));
        QCOMPARE(readBytes(path()), after);
        // Read, so not moved aside.
        QVERIFY(!QFile::exists(ini.unreadableFileName()));
    }

    // What is left of a file once zeros or a mark before it are dropped may
    // itself start like a byte-order mark. Written as it stands, the next
    // read would take the file in another encoding and lose every setting,
    // the new one too; an empty line before it keeps the reading. The
    // settings read the same before and after the rewrite.
    void aRewriteReadsAsTheFileDid_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("prefs");    // [Prefs] Default2SampleFolders, before and after
        QTest::addColumn<QString>("settings"); // [PageSetup] Settings, before and after
        QTest::addColumn<QByteArray>("after"); // the file after setting "New" in "Prefs"
        const QByteArray good("[Prefs]\rDefault2SampleFolders=0\r[PageSetup]\rSettings=QUJD==\r");
        // The first line, not being "[Prefs]", hides that section.
        const QByteArray added("[Prefs]\rNew=x\r");
        QTest::newRow("zeros, then a UTF-16 big-endian mark")
            << raw("\0\0\xFE\xFF") + good << "" << "QUJD==" << "\r\xFE\xFF" + good + added;
        QTest::newRow("zeros, then a UTF-16 little-endian mark")
            << raw("\0\0\0\0\xFF\xFE") + good << "" << "QUJD==" << "\r\xFF\xFE" + good + added;
        QTest::newRow("UTF-8 mark, then a UTF-16 mark")
            << "\xEF\xBB\xBF\xFF\xFE" + good << "" << "QUJD==" << "\r\xFF\xFE" + good + added;
        QTest::newRow("two UTF-8 marks")
            << "\xEF\xBB\xBF\xEF\xBB\xBF" + good << "" << "QUJD==" << "\r\xEF\xBB\xBF" + good + added;
        QTest::newRow("zeros, then a UTF-8 mark")
            << raw("\0\0\xEF\xBB\xBF") + good << "" << "QUJD==" << "\r\xEF\xBB\xBF" + good + added;
        // The decoder drops a second mark; a third is text, and starts the
        // rewritten bytes as a UTF-8 mark.
        QTest::newRow("UTF-16 with three marks")
            << "\xFF\xFE\xFF\xFE" + utf16(good, QStringConverter::Utf16LE) << "" << "QUJD=="
            << "\r\xEF\xBB\xBF" + good + added;
        // The line of zeros goes, and its LF joins the CR before it: the
        // empty line after it goes too, which changes no setting.
        QTest::newRow("a line of zeros between CR and LF")
            << raw("[Prefs]\r\0\n\nDefault2SampleFolders=0\r[PageSetup]\rSettings=QUJD==\r") << "0" << "QUJD=="
            << QByteArray("[Prefs]\r\nDefault2SampleFolders=0\rNew=x\r[PageSetup]\rSettings=QUJD==\r");
    }

    void aRewriteReadsAsTheFileDid()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, prefs);
        QFETCH(QString, settings);
        QFETCH(QByteArray, after);
        writeBytes(path(), file);
        iniClass ini(path());
        const auto readsAsBefore = [&] {
            QString value;
            ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value);
            QCOMPARE(value, prefs);
            ini.GetPreference(QStringLiteral("PageSetup"), QStringLiteral("Settings"), value);
            QCOMPARE(value, settings);
        };
        readsAsBefore();
        QVERIFY(ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("New"), QStringLiteral("x")));
        QCOMPARE(readBytes(path()), after);
        QString value;
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("New"), value), 1);
        QCOMPARE(value, QStringLiteral("x"));
        readsAsBefore();
        QVERIFY(!QFile::exists(ini.unreadableFileName()));
    }

    // A setting is written only when it reads back as written and leaves
    // every other setting as it was; anything else fails with a reason and
    // leaves the file alone.
    void settingsThatWouldNotReadBackAreRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("stored");
        QTest::newRow("CR in the value") << "Prefs" << "k" << "a\rb" << false;
        QTest::newRow("LF in the value") << "Prefs" << "k" << "a\nb" << false;
        QTest::newRow("NUL in the value") << "Prefs" << "k" << QStringLiteral("a") + QChar(0) << false;
        QTest::newRow("character past Latin-1 in the value") << "Prefs" << "k" << QStringLiteral("5 €") << false;
        QTest::newRow("line end in the key") << "Prefs" << "k\r" << "1" << false;
        QTest::newRow("line end in the section") << "Pr\nefs" << "k" << "1" << false;
        QTest::newRow("NUL in the section") << QStringLiteral("Prefs") + QChar(0) << "k" << "1" << false;
        // "Default2SampleFolders=0" would be this key's line.
        QTest::newRow("'=' in the key") << "Prefs" << "Default2SampleFolders=0" << "1" << false;
        // Its line would end the section before it.
        QTest::newRow("key starting with '['") << "Prefs" << "[k" << "1" << false;
        QTest::newRow("Latin-1 letter in the value") << "Prefs" << "k" << QStringLiteral("é") << true;
        QTest::newRow("'=' and '[' in the value") << "Prefs" << "k" << "[a]=b" << true;
    }

    void settingsThatWouldNotReadBackAreRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, stored);
        const QByteArray before("[Prefs]\rDefault2SampleFolders=0\r");
        writeBytes(path(), before);
        iniClass ini(path());
        QString failure;
        QCOMPARE(ini.SetPreference(section, key, value, &failure), stored);
        QString read;
        if (stored) {
            QCOMPARE(ini.GetPreference(section, key, read), static_cast<int>(value.size()));
            QCOMPARE(read, value);
            return;
        }
        QVERIFY(!failure.isEmpty());
        QCOMPARE(readBytes(path()), before);
        // Nor is a missing file created for it.
        QFile::remove(path());
        QVERIFY(!ini.SetPreference(section, key, value));
        QVERIFY(!QFile::exists(path()));
    }

    // A file that a rewrite would make larger than MaxFileSize would not
    // be read at all: the write fails and keeps the file. UTF-16 text past
    // Latin-1 grows by half as it is rewritten in UTF-8.
    void aRewriteNeverGrowsTheFilePastWhatIsRead()
    {
        const QByteArray head("[Prefs]\rk=2\r");
        const QByteArray atLimit = head + QByteArray(iniClass::MaxFileSize - head.size(), 'z');
        writeBytes(path(), atLimit);
        iniClass ini(path());
        QString failure;
        QVERIFY(!ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("New"), QStringLiteral("x"), &failure));
        QVERIFY(!failure.isEmpty());
        QCOMPARE(readBytes(path()), atLimit);
        // The same size again is still read.
        QVERIFY(ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("3")));
        QString value;
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), value), 1);
        QCOMPARE(value, QStringLiteral("3"));

        const QString wide = QString::fromLatin1(head) + QString(400 * 1024, QChar(0x4E00));
        const QByteArray utf16File = QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(wide);
        QVERIFY(utf16File.size() <= iniClass::MaxFileSize);
        writeBytes(path(), utf16File);
        QVERIFY(!ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("4")));
        QCOMPARE(readBytes(path()), utf16File);
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), value), 1);
        QCOMPARE(value, QStringLiteral("2"));
        QVERIFY(!QFile::exists(ini.unreadableFileName()));
    }

    // A path that is no regular file, or a file far larger than any
    // preferences file, is not read (a FIFO would hang the program, a link
    // to /dev/zero would fill its memory); the next write moves it aside,
    // whole, and starts a fresh file.
    void unreadablePathsAreMovedAsideBeforeWriting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("2 MiB file") << "large";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("link that leads nowhere") << "dangling";
    }

    void unreadablePathsAreMovedAsideBeforeWriting()
    {
        QFETCH(QString, kind);
        QTemporaryDir own;
        const QString file = own.filePath(QStringLiteral("Mirovane.ini"));
        QByteArray large;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == QLatin1String("large")) {
            large = "[Prefs]\rDefault2SampleFolders=0\r" + QByteArray(2 * 1024 * 1024, 'x') + "\r";
            writeBytes(file, large);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        } else {
            QVERIFY(QFile::link(own.filePath(QStringLiteral("gone")), file));
        }
        iniClass ini(file);
        QString value = QStringLiteral("stale");
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value), 0);
        QCOMPARE(value, QString());

        QString failure;
        QVERIFY2(ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QStringLiteral("1"), &failure),
                 qPrintable(failure));
        QCOMPARE(readBytes(file), QByteArray("[Prefs]\rDefault2SampleFolders=1\r"));
        const QFileInfo aside(ini.unreadableFileName());
        QVERIFY(aside.exists() || aside.isSymLink());
        if (kind == QLatin1String("fifo"))
            QVERIFY(!aside.isFile() && !aside.isDir() && !aside.isSymLink());
        else if (kind == QLatin1String("large"))
            QCOMPARE(readBytes(aside.filePath()), large);
        else if (kind == QLatin1String("folder"))
            QVERIFY(aside.isDir());
        else
            QVERIFY(aside.isSymLink());
        QCOMPARE(QDir(own.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    }

    // One copy is kept aside: a later unreadable file takes its place, and
    // the program goes on keeping its settings.
    // A file in /proc tells a size of 0 whatever it holds: it is read to
    // its end all the same, here past a long line.
    void aFileThatTellsNoSizeIsReadToItsEnd()
    {
        const QString text = QStringLiteral("\r[Prefs]\rfiller=") + QString(20000, QLatin1Char('f')) + QStringLiteral("\rk=5\r");
        const ChildProcess::Result result = ChildProcess::runUnderFileSizeLimit(
            1024 * 1024, QStringLiteral("cmdline"), {QStringLiteral("Prefs"), QStringLiteral("k"), text});
        QVERIFY2(result.exitedNormally, qPrintable(result.output));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output.trimmed(), QStringLiteral("5"));
    }

    void onlyTheLatestUnreadableFileIsKept()
    {
        iniClass ini(path());
        QFile::remove(ini.unreadableFileName());
        writeBytes(ini.unreadableFileName(), "older");
        const QByteArray large(iniClass::MaxFileSize + 1, 'y');
        writeBytes(path(), large);
        QVERIFY(ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("1")));
        QCOMPARE(readBytes(ini.unreadableFileName()), large);
        QCOMPARE(readBytes(path()), QByteArray("[Prefs]\rk=1\r"));
        QFile::remove(ini.unreadableFileName());

        // At the limit the file is still read.
        const QByteArray atLimit = "[Prefs]\rk=2\r" + QByteArray(iniClass::MaxFileSize - 12, 'z');
        QCOMPARE(atLimit.size(), iniClass::MaxFileSize);
        writeBytes(path(), atLimit);
        QString value;
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), value), 1);
        QCOMPARE(value, QStringLiteral("2"));
    }

    // A file its user may not read, as an ordinary user finds it (in a child
    // process where the tests run as the superuser, whom permissions do not
    // bind): nothing is read of it, and a write moves it aside whole.
    void unreadableFileIsMovedAsideNotOverwritten()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        const QString folder = root.filePath(QStringLiteral("own"));
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), ChildProcess::ordinaryUserId(),
                         ChildProcess::ordinaryGroupId()),
                 0);
        const QString file = folder + QStringLiteral("/Mirovane.ini");
        writeBytes(file, "[Prefs]\rDefault2SampleFolders=0\r");
        QCOMPARE(::chown(QFile::encodeName(file).constData(), ChildProcess::ordinaryUserId(),
                         ChildProcess::ordinaryGroupId()),
                 0);
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        ChildProcess::Options options;
        options.asOrdinaryUser = true;
        const ChildProcess::Result result = ChildProcess::run(QStringLiteral("read-then-set"), {file}, options);
        QVERIFY2(result.exitedNormally && result.exitCode == 0, qPrintable(result.output));
        QCOMPARE(result.output.trimmed(), QStringLiteral("read \"\", written"));
        iniClass ini(file);
        QVERIFY(QFile::setPermissions(ini.unreadableFileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readBytes(ini.unreadableFileName()), QByteArray("[Prefs]\rDefault2SampleFolders=0\r"));
        QCOMPARE(readBytes(file), QByteArray("[Prefs]\rOther=1\r"));
    }

    // A folder where the file should be: nothing can be written, and nothing
    // is reported or thrown.
    void unwritablePlaceWritesNothing()
    {
        const QString folder = m_dir.filePath(QStringLiteral("missing/folder/Mirovane.ini"));
        iniClass ini(folder);
        QString failure;
        QVERIFY(!ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("1"), &failure));
        QVERIFY(!failure.isEmpty());
        QVERIFY(!QFile::exists(folder));
        // A file where a folder should be.
        writeBytes(path("file"), "x");
        iniClass under(path("file") + QStringLiteral("/Mirovane.ini"));
        failure.clear();
        QVERIFY(!under.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("1"), &failure));
        QVERIFY(!failure.isEmpty());
        QCOMPARE(readBytes(path("file")), QByteArray("x"));
        iniClass none{QString()};
        failure.clear();
        QVERIFY(!none.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("1"), &failure));
        QVERIFY(!failure.isEmpty());
        QString value;
        QCOMPARE(none.GetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), value), 0);
    }

    // A rewrite that fails part-way (a full disk; here the file-size limit,
    // in a child process) keeps the old file whole and tells why. The
    // generous limit shows the same rewrite going through.
    void aRewriteThatFailsPartWayKeepsTheOldFile_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("written");
        QTest::newRow("room enough") << qint64(1024 * 1024) << true;
        QTest::newRow("file-size limit") << qint64(1024) << false;
    }

    void aRewriteThatFailsPartWayKeepsTheOldFile()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, written);
        QTemporaryDir own;
        const QString file = own.filePath(QStringLiteral("Mirovane.ini"));
        const QByteArray before = "[Prefs]\rDefault2SampleFolders=0\r[Notes]\rtext=" + QByteArray(3000, 'n') + "\r";
        writeBytes(file, before);
        const ChildProcess::Result result = ChildProcess::runUnderFileSizeLimit(
            limit, QStringLiteral("set"), {file, QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QStringLiteral("1")});
        QVERIFY2(result.exitedNormally, qPrintable(result.output));
        QCOMPARE(result.exitCode, 0);
        if (written) {
            QCOMPARE(result.output.trimmed(), QStringLiteral("written"));
            QByteArray after = before;
            after.replace("Folders=0", "Folders=1");
            QCOMPARE(readBytes(file), after);
        } else {
            QCOMPARE(result.output.trimmed(), QStringLiteral("failed: ") + QString::fromLocal8Bit(std::strerror(EFBIG)));
            QCOMPARE(readBytes(file), before);
        }
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mirovane.ini")});
    }

    // The rewrite goes through a temporary file renamed over the old one:
    // nothing else is left in the folder, and the seven writes of the
    // texture generator's close each see the one before.
    void rewritesLeaveOnlyTheFile()
    {
        QTemporaryDir own;
        const QString file = own.filePath(QStringLiteral("Mirovane.ini"));
        iniClass ini(file);
        for (int i = 0; i < 6; ++i)
            ini.SetPreference(QStringLiteral("TextureCreator"), QStringLiteral("Color%1").arg(i), QStringLiteral("%1").arg(i * 111111));
        ini.SetPreference(QStringLiteral("TextureCreator"), QStringLiteral("NumOfColors"), QStringLiteral("3"));
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mirovane.ini")});
        QCOMPARE(readBytes(file), QByteArray("[TextureCreator]\rColor0=0\rColor1=111111\rColor2=222222\rColor3=333333\r"
                                             "Color4=444444\rColor5=555555\rNumOfColors=3\r"));
    }

    // Two copies of the program share the file. A copy writes only what it
    // changed: a value it writes back as it read, took or last wrote it is
    // no change, and another copy's newer value stays. A change goes into
    // the file as it is then, every other copy's setting kept; a change set
    // back to what the file held when this copy read it is still a change.
    void aCopyWritesOnlyWhatItChanged()
    {
        QTemporaryDir own;
        const QString file = own.filePath(QStringLiteral("Mirovane.ini"));
        writeBytes(file, "[Prefs]\rk=1\rj=a\r");
        iniClass mine(file);
        iniClass other(file);
        QString value;
        mine.GetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), value);
        mine.GetPreference(QStringLiteral("Prefs"), QStringLiteral("j"), value);
        // An absent key this copy took its default for.
        mine.TakeValue(QStringLiteral("Look"), QStringLiteral("Colour"), QStringLiteral("FF"));
        QVERIFY(other.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("0")));
        QVERIFY(other.SetPreference(QStringLiteral("Look"), QStringLiteral("Colour"), QStringLiteral("A0")));

        QVERIFY(mine.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("1")));
        QVERIFY(mine.SetPreference(QStringLiteral("Look"), QStringLiteral("Colour"), QStringLiteral("FF")));
        QCOMPARE(readBytes(file), QByteArray("[Prefs]\rk=0\rj=a\r[Look]\rColour=A0\r"));

        QVERIFY(mine.SetPreference(QStringLiteral("Prefs"), QStringLiteral("j"), QStringLiteral("b")));
        QCOMPARE(readBytes(file), QByteArray("[Prefs]\rk=0\rj=b\r[Look]\rColour=A0\r"));
        QVERIFY(other.SetPreference(QStringLiteral("Prefs"), QStringLiteral("j"), QStringLiteral("c")));
        QVERIFY(mine.SetPreference(QStringLiteral("Prefs"), QStringLiteral("j"), QStringLiteral("a")));
        QCOMPARE(readBytes(file), QByteArray("[Prefs]\rk=0\rj=a\r[Look]\rColour=A0\r"));

        // The user set a value back to the one this copy has: this copy's
        // choice, written over the other's.
        mine.MarkChanged(QStringLiteral("Prefs"), QStringLiteral("k"));
        QVERIFY(mine.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("1")));
        QCOMPARE(readBytes(file), QByteArray("[Prefs]\rk=1\rj=a\r[Look]\rColour=A0\r"));
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mirovane.ini")});
    }

    // Two copies, each in its own process, write 300 keys of their own into
    // the same three sections at the same time: every key of both is in
    // the file with its value, and neither lock file nor temporary file is
    // left behind.
    void twoCopiesWritingAtOnceLoseNothing()
    {
        constexpr int Count = 300;
        QTemporaryDir own;
        const QString file = own.filePath(QStringLiteral("Mirovane.ini"));
        const QString go = QDir(m_dir.path()).filePath(QStringLiteral("go"));
        QFile::remove(go);
        const QStringList prefixes{QStringLiteral("a"), QStringLiteral("b")};
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const QString& prefix : prefixes) {
            auto copy = std::make_unique<QProcess>();
            copy->setProgram(QCoreApplication::applicationFilePath());
            copy->setArguments({QStringLiteral("--child"), QStringLiteral("set-many"), file, prefix,
                                QString::number(Count), go});
            copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            copy->start();
            QVERIFY(copy->waitForStarted());
            copies.push_back(std::move(copy));
        }
        writeBytes(go, "");
        for (const auto& copy : copies) {
            QVERIFY(copy->waitForFinished(120000));
            QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
            QCOMPARE(QString::fromLocal8Bit(copy->readAllStandardOutput()).trimmed(), QStringLiteral("failed 0"));
        }
        iniClass ini(file);
        QStringList lost;
        for (const QString& prefix : prefixes) {
            for (int i = 0; i < Count; ++i) {
                const QString key = prefix + QString::number(i);
                QString value;
                ini.GetPreference(QStringLiteral("S%1").arg(i % 3), key, value);
                if (value != key + QStringLiteral("v"))
                    lost << key;
            }
        }
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 lost: ").arg(lost.size()) + lost.mid(0, 20).join(u' ')));
        const QByteArray bytes = readBytes(file);
        for (int s = 0; s < 3; ++s)
            QCOMPARE(bytes.count(QStringLiteral("[S%1]\r").arg(s).toLatin1()), 1);
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mirovane.ini")});
    }

    // A copy killed in the middle of a rewrite leaves its lock file; the
    // next write takes it over, and removes it when done.
    void aLockLeftByAKilledCopyIsTakenOver()
    {
        QTemporaryDir own;
        const QString file = own.filePath(QStringLiteral("Mirovane.ini"));
        writeBytes(file, "[Prefs]\rk=1\r");
        const ChildProcess::Result result =
            ChildProcess::runUnderFileSizeLimit(1024 * 1024, QStringLiteral("die-holding-lock"), {file});
        QVERIFY2(!result.exitedNormally, qPrintable(QStringLiteral("exit code %1").arg(result.exitCode)));
        iniClass ini(file);
        QVERIFY(QFile::exists(ini.lockFileName()));
        QString failure;
        QVERIFY2(ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("2"), &failure),
                 qPrintable(failure));
        QCOMPARE(readBytes(file), QByteArray("[Prefs]\rk=2\r"));
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mirovane.ini")});
    }

    // A lock file no running copy holds, which cannot be made (a folder of
    // that name) or removed (another user's, in a shared folder), holds no
    // write up: the seven changes of a closing window are written at once,
    // the lock never tried again, and the lock file is left as it was. Only
    // a running copy's lock is waited for, and then once for all seven. The
    // changes are made as an ordinary user, in a child process, where the
    // tests run as the superuser, whom permissions do not bind.
    void aLockNoRunningCopyHoldsIsNotWaitedFor_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("waited");
        QTest::newRow("a folder where the lock file goes") << "folder" << false;
        QTest::newRow("another user's lock file naming an ended process") << "ended" << false;
        QTest::newRow("another user's lock file that cannot be read") << "unreadable" << false;
        QTest::newRow("a running copy's lock") << "running" << true;
    }

    void aLockNoRunningCopyHoldsIsNotWaitedFor()
    {
        QFETCH(QString, lock);
        QFETCH(bool, waited);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        // Shared as the system's temporary folder is: anyone may add files,
        // and remove only their own.
        const QString folder = root.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        const QString file = folder + QStringLiteral("/Mirovane.ini");
        iniClass ini(file);
        const QString lockFile = ini.lockFileName();
        QLockFile running(lockFile);
        QByteArray lockBytes;
        if (lock == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(lockFile));
        } else if (lock == QLatin1String("running")) {
            QVERIFY(running.tryLock(0));
        } else {
            // As a lock file reads: process, program, machine.
            const pid_t pid = lock == QLatin1String("ended") ? endedProcess() : ::getpid();
            lockBytes = QByteArray::number(pid) + "\n"
                + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n"
                + QSysInfo::machineHostName().toUtf8() + "\n";
            writeBytes(lockFile, lockBytes);
            if (lock == QLatin1String("unreadable"))
                QCOMPARE(::chmod(QFile::encodeName(lockFile).constData(), 0), 0);
        }

        ChildProcess::Options options;
        options.asOrdinaryUser = true;
        // Long enough to show where a write waited; a running copy's lock
        // is waited for only briefly, to keep the test short.
        const int wait = waited ? 100 : iniClass::LockWaitMs;
        const ChildProcess::Result result =
            ChildProcess::run(QStringLiteral("set-seven"), {file, QString::number(wait)}, options);
        QVERIFY2(result.exitedNormally && result.exitCode == 0, qPrintable(result.output));
        const QString output = result.output.trimmed();
        QVERIFY2(output.startsWith(QLatin1String("failed 0, pauses ")), qPrintable(output));
        const int pauses = output.section(QLatin1Char(' '), 3).toInt();
        if (waited)
            QVERIFY2(pauses > 0, qPrintable(output));
        else
            QCOMPARE(pauses, 0);
        QCOMPARE(readBytes(file), QByteArray("[TextureCreator]\rColor0=0\rColor1=111111\rColor2=222222\rColor3=333333\r"
                                             "Color4=444444\rColor5=555555\rNumOfColors=3\r"));
        if (lock == QLatin1String("folder")) {
            QVERIFY(QFileInfo(lockFile).isDir());
        } else if (lock == QLatin1String("running")) {
            QVERIFY(running.isLocked());
            QVERIFY(QFile::exists(lockFile));
        } else if (ChildProcess::dropsToOrdinaryUser()) {
            QCOMPARE(::chmod(QFile::encodeName(lockFile).constData(), 0600), 0);
            QCOMPARE(readBytes(lockFile), lockBytes);
        }
    }

    // A copy that holds the lock and does not let go (hung in the middle of
    // a write): after the wait the change is written all the same, into the
    // file as it is then, and the other copy's lock is left to it.
    void aLockThatIsNeverFreedStillLetsTheChangeIn()
    {
        QTemporaryDir own;
        const QString file = own.filePath(QStringLiteral("Mirovane.ini"));
        writeBytes(file, "[Prefs]\rk=1\r");
        iniClass ini(file);
        QLockFile hung(ini.lockFileName());
        QVERIFY(hung.tryLock(0));
        QString failure;
        QVERIFY2(ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("j"), QStringLiteral("2"), &failure),
                 qPrintable(failure));
        QCOMPARE(readBytes(file), QByteArray("[Prefs]\rk=1\rj=2\r"));
        QVERIFY(QFile::exists(ini.lockFileName()));
        hung.unlock();
        QVERIFY(!QFile::exists(ini.lockFileName()));
    }
};

int main(int argc, char* argv[])
{
    int exitCode = 0;
    if (ChildProcess::runChildRole(argc, argv,
                                   {{QStringLiteral("set"), setUnderLimit},
                                    {QStringLiteral("cmdline"), readOwnCommandLine},
                                    {QStringLiteral("set-many"), setMany},
                                    {QStringLiteral("die-holding-lock"), dieHoldingTheLock},
                                    {QStringLiteral("set-seven"), setSevenThroughOneWait},
                                    {QStringLiteral("read-then-set"), readThenSet}},
                                   &exitCode))
        return exitCode;
    QCoreApplication app(argc, argv);
    IniClassTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_iniClass.moc"
