#include "ScriptedUserDialogs.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "shell/App.h"
#include "shell/Module1Globals.h"
#include "shell/frmPrefs.h"
#include "shell/iniClass.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

using namespace WindowTests;

class FrmPrefsTest : public QObject
{
    Q_OBJECT

    QString iniPath() const { return Module1::myINI->fileName(); }

    // Opens the dialog as its openers do, lets `user` act on it, and returns
    // when it has closed.
    void openAndUse(const std::function<void(frmPrefs&)>& user)
    {
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.modalScripts.push_back([user](DesignWindow& w) { user(static_cast<frmPrefs&>(w)); });
        frmPrefs::instance()->showModal();
    }

private Q_SLOTS:
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void dialogMatchesItsDesign()
    {
        frmPrefs* w = frmPrefs::instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(w->contentSize(), QSize(263, 141));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!w->hasCloseBox());
        QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(w->menuBarWidget() == nullptr);
        QCOMPARE(w->GroupBox1()->geometry(), QRect(20, 14, 223, 73));
        QCOMPARE(w->GroupBox1()->title(), QString());
        QCOMPARE(w->CheckBox1()->geometry(), QRect(42, 43, 182, 20));
        QCOMPARE(w->CheckBox1()->text(), QStringLiteral("Default to Sample Folders"));
        QCOMPARE(w->CheckBox1()->font().pixelSize(), 12);
        QCOMPARE(w->PushButton1()->geometry(), QRect(163, 103, 80, 22));
        QCOMPARE(w->PushButton1()->text(), QStringLiteral("Close"));
        QVERIFY(w->PushButton1()->isDefault());
    }

    // The dialog is first seen with the running program's setting, not the
    // designed check mark.
    void opensWithTheCurrentSetting_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }

    void opensWithTheCurrentSetting()
    {
        QFETCH(bool, setting);
        App::instance()->Default2SampleFolders = setting;
        bool shown = !setting;
        openAndUse([&](frmPrefs& w) {
            shown = w.CheckBox1()->isChecked();
            w.PushButton1()->click();
        });
        QCOMPARE(shown, setting);
    }

    // Close makes the box's final state the setting. The file is written
    // when the user clicked the box, even back to where it was; a box left
    // as it came is no change, and the file stays as it is.
    void closeStoresTheChoice_data()
    {
        QTest::addColumn<QByteArray>("file"); // as the program starts; "" for none
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QByteArray>("stored"); // the file after Close
        const QByteArray on("[Prefs]\rDefault2SampleFolders=1\r");
        const QByteArray off("[Prefs]\rDefault2SampleFolders=0\r");
        const QByteArray none("<missing>");
        QTest::newRow("untouched, no file") << QByteArray() << 0 << true << none;
        QTest::newRow("untouched, on") << on << 0 << true << on;
        QTest::newRow("untouched, off") << off << 0 << false << off;
        QTest::newRow("untouched, on as written by hand")
            << QByteArray("[Prefs]\rDefault2SampleFolders=1.0\r") << 0 << true
            << QByteArray("[Prefs]\rDefault2SampleFolders=1.0\r");
        QTest::newRow("unchecked") << on << 1 << false << off;
        QTest::newRow("checked") << off << 1 << true << on;
        QTest::newRow("toggled five times") << on << 5 << false << off;
        QTest::newRow("toggled four times, no file") << QByteArray() << 4 << true << on;
    }

    void closeStoresTheChoice()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, clicks);
        QFETCH(bool, after);
        QFETCH(QByteArray, stored);
        if (!file.isEmpty())
            TestFiles::writeBytes(iniPath(), file);
        App::instance()->Initialize();
        openAndUse([&](frmPrefs& w) {
            for (int i = 0; i < clicks; ++i)
                QTest::mouseClick(w.CheckBox1(), Qt::LeftButton);
            w.PushButton1()->click();
        });
        QCOMPARE(App::instance()->Default2SampleFolders, after);
        QCOMPARE(TestFiles::readBytes(iniPath()), stored);
    }

    // Two copies of the program: the other one stores its choice (and a
    // page setup) after this one started. Closing Preferences here without
    // a click keeps the other's choice; a click here, even back to this
    // copy's own setting, makes this copy's choice the stored one. The
    // other copy's page setup stays either way.
    void anotherCopysChoiceSurvivesAnUntouchedClose_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("untouched") << 0 << QByteArray("[Prefs]\rDefault2SampleFolders=0\r[PageSetup]\rSettings=QUJD\r");
        QTest::newRow("clicked back") << 2 << QByteArray("[Prefs]\rDefault2SampleFolders=1\r[PageSetup]\rSettings=QUJD\r");
    }

    void anotherCopysChoiceSurvivesAnUntouchedClose()
    {
        QFETCH(int, clicks);
        QFETCH(QByteArray, stored);
        TestFiles::writeBytes(iniPath(), "[Prefs]\rDefault2SampleFolders=1\r");
        App::instance()->Initialize();
        iniClass other(iniPath());
        QVERIFY(other.SetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QStringLiteral("0")));
        QVERIFY(other.SetPreference(QStringLiteral("PageSetup"), QStringLiteral("Settings"), QStringLiteral("QUJD")));
        bool shown = false;
        openAndUse([&](frmPrefs& w) {
            shown = w.CheckBox1()->isChecked();
            for (int i = 0; i < clicks; ++i)
                QTest::mouseClick(w.CheckBox1(), Qt::LeftButton);
            w.PushButton1()->click();
        });
        // This copy runs on with its own setting.
        QVERIFY(shown);
        QVERIFY(App::instance()->Default2SampleFolders);
        QCOMPARE(TestFiles::readBytes(iniPath()), stored);
    }

    void theNextStartReadsTheStoredChoice()
    {
        App::instance()->Default2SampleFolders = true;
        openAndUse([](frmPrefs& w) {
            w.CheckBox1()->setChecked(false);
            w.PushButton1()->click();
        });
        App::instance()->Default2SampleFolders = true;
        App::instance()->Initialize();
        QCOMPARE(App::instance()->Default2SampleFolders, false);

        // And a fresh dialog shows it.
        bool shown = true;
        openAndUse([&](frmPrefs& w) {
            shown = w.CheckBox1()->isChecked();
            w.PushButton1()->click();
        });
        QVERIFY(!shown);
    }

    void returnClosesEscapeAndTheWindowManagerDoNot()
    {
        App::instance()->Default2SampleFolders = true;
        QPointer<frmPrefs> w = frmPrefs::instance();
        w->show();
        w->CheckBox1()->setChecked(false);
        QTest::keyClick(w, Qt::Key_Escape);
        closeFromWindowManager(w);
        QVERIFY(w && !w->isClosed());
        QVERIFY(!QFile::exists(iniPath()));
        QCOMPARE(App::instance()->Default2SampleFolders, true);

        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(!w || w->isClosed());
        QCOMPARE(App::instance()->Default2SampleFolders, false);
        QCOMPARE(TestFiles::readBytes(iniPath()), QByteArray("[Prefs]\rDefault2SampleFolders=0\r"));
    }

    // The choice holds for the running program; the user is told once
    // that it could not be kept for the next start, and the dialog closes.
    void anUnwritableFileStillChangesTheRunningSetting()
    {
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        const auto saved = Module1::myINI;
        const QString blocked = QDir(QDir::tempPath()).filePath(QStringLiteral("prefs-test-not-a-folder"));
        QFile::remove(blocked);
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Module1::myINI = std::make_shared<iniClass>(blocked + QStringLiteral("/Mirovane.ini"));
        App::instance()->Default2SampleFolders = true;
        QPointer<frmPrefs> w = frmPrefs::instance();
        w->CheckBox1()->setChecked(false);
        w->PushButton1()->click();
        Module1::myINI = saved;
        QFile::remove(blocked);
        QVERIFY(!w || w->isClosed());
        QCOMPARE(App::instance()->Default2SampleFolders, false);
        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(dialogs.asked.front().message.icon, 2);
        QVERIFY2(dialogs.messages().front().startsWith(QStringLiteral("Your settings could not be saved")),
                 qPrintable(dialogs.messages().front()));
    }
};

QTEST_MAIN(FrmPrefsTest)
#include "test_frmPrefs.moc"
