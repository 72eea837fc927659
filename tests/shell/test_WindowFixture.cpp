// What one window test can leave behind, and the fixture takes away before
// the next one starts.

#include "ScriptedUserDialogs.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "WindowTests.h"

#include "depthmap/frmDepthmapCreator.h"
#include "floating/frmFloatingObjects.h"
#include "platform/DesignWindow.h"
#include "platform/KeyState.h"
#include "platform/PrinterSetup.h"
#include "platform/RandomSource.h"
#include "shell/App.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Output.h"
#include "shell/PictureChooser.h"
#include "shell/cLayer.h"
#include "shell/frmMain.h"
#include "shell/iniClass.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using namespace WindowTests;

// Checks that WindowFixture::reset closes every window and returns each shared global and setting
// to a fresh start.
class WindowFixtureTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Registers the file types once; the save answer below names the "Bitmap" type.
    void initTestCase() { FileTypes1::Initialize(); }
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void everyWindowClosesAndTheSharedStateStartsAfresh()
    {
        // Windows in every state: shown, with unsaved work, made but never
        // shown.
        QPointer<frmMain> launcher = shownWindow(frmMain::instance());
        QPointer<frmFloatingObjects> floating = shownWindow(frmFloatingObjects::instance());
        // Unsaved work must not keep the window open through reset.
        floating->Modified(true);
        // Made through instance() but never shown.
        QPointer<frmDepthmapCreator> creator = frmDepthmapCreator::instance();

        // Every shared slot and setting away from how a start leaves it.
        const QString oldPreferences = Module1::myINI->fileName();
        Module1::myINI->SetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), QStringLiteral("0"));
        Module1::myPrinterSetup = std::make_shared<PrinterSetup>();
        // Kept to prove reset installs a new random source rather than keeping this one.
        const std::shared_ptr<RandomSource> oldRandom = Module1::r;
        Module1::gPicture = TestPictures::solidPicture(3, 3, qRgb(1, 2, 3));
        Module1::gString = QStringLiteral("caption");
        Module1::gFullScreen = TestPictures::solidPicture(3, 3, qRgb(4, 5, 6));
        Module1::useThisLayer = std::make_shared<cLayer>();
        Module1::LayerEditModeIsOpening = true;
        App::instance()->Default2SampleFolders = false;
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.saveAnswers.push_back({m_dir.filePath(QStringLiteral("saved")), QStringLiteral("Bitmap")});
        // The save is expected to report false; what matters is that it moves SaveDialogFolder to
        // m_dir, checked next.
        QVERIFY(!Module1::SaveBMPWithDialog(TestPictures::solidPicture(3, 3, qRgb(7, 8, 9)), QStringLiteral("x")));
        QCOMPARE(Module1::SaveDialogFolder(), m_dir.path());
        KeyState::instance().setDown(Qt::Key_H, true);
        DesignWindow::setApplicationQuitting(true);

        ScriptedUserDialogs& fresh = WindowFixture::reset();

        // A QPointer clears only once its object is destroyed, so deferred deletions are delivered
        // first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!launcher && !floating && !creator);
        QVERIFY(visibleWindows().isEmpty());

        QVERIFY(Module1::myINI);
        QCOMPARE(Module1::myINI->fileName(), WindowFixture::preferencesPath());
        QVERIFY(Module1::myINI->fileName() != oldPreferences);
        // The fresh preferences file is not yet written, but its folder exists.
        QVERIFY(!QFileInfo::exists(WindowFixture::preferencesPath()));
        QVERIFY(QFileInfo(WindowFixture::preferencesPath()).dir().exists());
        QVERIFY(!Module1::myPrinterSetup);
        QVERIFY(Module1::r && Module1::r != oldRandom);
        QVERIFY(!Module1::gPicture);
        QVERIFY(Module1::gString.isEmpty());
        QVERIFY(!Module1::gFullScreen);
        QVERIFY(!Module1::useThisLayer);
        QVERIFY(!Module1::LayerEditModeIsOpening);
        // With no preference stored, Default2SampleFolders is back to true.
        QVERIFY(App::instance()->Default2SampleFolders);  // no preference: the sample folders
        QVERIFY(Module1::SaveDialogFolder() != m_dir.path());
        QVERIFY(!KeyState::instance().isDown(Qt::Key_H));
        QVERIFY(!DesignWindow::applicationQuitting());
        // reset installs a new scripted dialogs object that nothing has asked yet.
        QCOMPARE(&UserDialogs::instance(), static_cast<UserDialogs*>(&fresh));
        QVERIFY(fresh.asked.empty());
    }

    // A picture chosen for a window that closes before the file is read is
    // handed to nobody, and the program stops looking busy.
    void aPictureOnItsWayGoesToNobody()
    {
        const QString path = TestPictures::writeBmp(m_dir.path(), QStringLiteral("map.bmp"),
                                                    TestPictures::rampPicture(64, 48));
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.openAnswers.push_back({path, QStringLiteral("All Images")});
        frmDepthmapCreator* w = frmDepthmapCreator::instance();
        int taken = 0;
        // choose returns at once and reads the file later; the callback counts deliveries.
        QVERIFY(PictureChooser::choose(w, PictureChooser::Request(), [&](const PicturePtr&, const QString&) { ++taken; }));
        QVERIFY(PictureChooser::busy());

        // Reset arrives while the read is still pending.
        WindowFixture::reset();

        QVERIFY(!PictureChooser::busy());
        QVERIFY(!QGuiApplication::overrideCursor());
        // Lets the event loop run so a late delivery would show up in `taken`.
        QTest::qWait(50);
        QCOMPARE(taken, 0);
        // The creator made by instance() above must be gone after reset.
        QVERIFY(!openInstance<frmDepthmapCreator>());
    }
};

QTEST_MAIN(WindowFixtureTest)
#include "test_WindowFixture.moc"
