#include "shell/iniClass.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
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

    void binaryFileGivesDefaultsAndIsReplaced()
    {
        writeBytes(path(), QByteArray("[Prefs]\rDefault2SampleFolders=0\r\0\xff\xfe", 33));
        iniClass ini(path());
        QString value;
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value), 0);
        ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QStringLiteral("1"));
        QCOMPARE(readBytes(path()), QByteArray("[Prefs]\rDefault2SampleFolders=1\r"));
    }

    void unreadableFileIsNeitherReadNorOverwritten()
    {
        if (geteuid() == 0)
            QSKIP("file permissions do not bind the superuser");
        writeBytes(path(), "[Prefs]\rDefault2SampleFolders=0\r");
        QFile::setPermissions(path(), QFileDevice::WriteOwner);
        iniClass ini(path());
        QString value;
        QCOMPARE(ini.GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value), 0);
        ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Other"), QStringLiteral("1"));
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(readBytes(path()), QByteArray("[Prefs]\rDefault2SampleFolders=0\r"));
    }

    // A folder where the file should be: nothing can be written, and nothing
    // is reported or thrown.
    void unwritablePlaceWritesNothing()
    {
        const QString folder = m_dir.filePath(QStringLiteral("missing/folder/Mirovane.ini"));
        iniClass ini(folder);
        ini.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("1"));
        QVERIFY(!QFile::exists(folder));
        iniClass none{QString()};
        none.SetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), QStringLiteral("1"));
        QString value;
        QCOMPARE(none.GetPreference(QStringLiteral("Prefs"), QStringLiteral("k"), value), 0);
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
};

QTEST_GUILESS_MAIN(IniClassTest)
#include "test_iniClass.moc"
