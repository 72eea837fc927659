/*
 * Checks the launcher window: its controls' design geometry, its fixed, centred window and its
 * texts, how its canvases draw their pictures, that the banner frame shows whole, and its two
 * menus. It then follows the paths between windows: a mode button replaces the launcher with a
 * mode window, closing that window brings back a new launcher and gives kept pixel memory back, a
 * save prompt can stop closing or quitting, Quit works from each window but waits for a modal one,
 * and the Help menu opens About, Preferences and the help page. Each test starts and ends with
 * WindowFixture::reset().
 */
#include "ScriptedUserDialogs.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "floating/frmFloatingObjects.h"
#include "hiddenimage/frmHiddenImage.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/PixelMemory.h"
#include "platform/RectangleControl.h"
#include "shell/App.h"
#include "shell/Quitting.h"
#include "shell/ResourcePictures.h"
#include "shell/frmMain.h"
#include "shell/mbMain.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace WindowTests;

class FrmMainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fixed version, set once for the run.
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3")); }
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void launcherMatchesItsDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("rect");
        // Rectangle1 spans x 20 to 420 (20 + 401 - 1) and Canvas2 spans x 21 to 420 (21 + 400 -
        // 1), so the canvas covers the frame's right column, which bannerFrameIsWhole relies on.
        QTest::newRow("Rectangle1") << "Rectangle1" << "RectangleControl" << QRect(20, 14, 401, 39);
        QTest::newRow("Canvas2") << "Canvas2" << "Canvas" << QRect(21, 15, 400, 36);
        QTest::newRow("GroupBox1") << "GroupBox1" << "QGroupBox" << QRect(167, 63, 254, 191);
        QTest::newRow("StaticText1") << "StaticText1" << "QLabel" << QRect(185, 87, 218, 32);
        QTest::newRow("BevelButton1") << "BevelButton1" << "QPushButton" << QRect(185, 133, 218, 44);
        QTest::newRow("BevelButton2") << "BevelButton2" << "QPushButton" << QRect(185, 190, 218, 44);
        QTest::newRow("Canvas1") << "Canvas1" << "Canvas" << QRect(20, 97, 129, 129);
    }

    void launcherMatchesItsDesign()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, rect);
        frmMain* w = frmMain::instance();
        QWidget* c = w->control(name);
        QVERIFY(c);
        QVERIFY(c->inherits(className.toLatin1()));
        QCOMPARE(c->geometry(), rect);
        // instance() gives a shown launcher, so each of its controls must be visible too.
        QVERIFY(c->isVisible());
    }

    void launcherWindowAndTexts()
    {
        frmMain* w = frmMain::instance();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Mirovane"));
        QCOMPARE(w->contentSize(), QSize(441, 274));
        // Fixed size; unlike the About box, the launcher can be minimized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // A one-pixel tolerance absorbs rounding when the free space to split is odd.
        QVERIFY(qAbs(w->geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(w->geometry().center().y() - area.center().y()) <= 1);

        QCOMPARE(w->StaticText1()->text(), QStringLiteral("Choose the type of stereogram that you wish to make."));
        QVERIFY(w->StaticText1()->wordWrap());
        QCOMPARE(w->StaticText1()->textInteractionFlags(), Qt::NoTextInteraction);
        // An empty title, so the group box draws no caption.
        QCOMPARE(w->GroupBox1()->title(), QString());
        QCOMPARE(w->BevelButton1()->text(), QStringLiteral("Hidden &Image"));
        QCOMPARE(w->BevelButton2()->text(), QStringLiteral("Floating &Objects"));
        // Both mode buttons take no keyboard focus, are neither checkable nor default, and use a
        // 12-pixel font.
        for (QPushButton* b : {w->BevelButton1(), w->BevelButton2()}) {
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            QVERIFY(!b->isCheckable());
            QVERIFY(!b->isDefault());
            QCOMPARE(b->font().pixelSize(), 12);
        }
        QCOMPARE(w->Rectangle1()->fillColor(), QColor(Qt::white));
        QCOMPARE(w->Rectangle1()->borderColor(), QColor(Qt::black));
        QCOMPARE(w->Rectangle1()->borderWidth(), 1);
        QCOMPARE(w->Canvas1()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w->Canvas2()->focusPolicy(), Qt::NoFocus);
    }

    // The pictures are drawn at (0, 0) at their own size and nothing else is
    // drawn; a missing picture draws nothing.
    void canvasesDrawTheirPictureUnscaled_data()
    {
        QTest::addColumn<int>("which");
        // which picks the canvas: 2 for Canvas2 with the label picture, 1 for Canvas1 with the
        // artwork.
        QTest::newRow("label") << 2;
        QTest::newRow("artwork") << 1;
    }

    void canvasesDrawTheirPictureUnscaled()
    {
        QFETCH(int, which);
        frmMain* w = frmMain::instance();
        const PicturePtr source = which == 2 ? ResourcePictures::MrvLabel() : ResourcePictures::AboutPic();
        const QRgb marker = qRgb(1, 2, 3);
        // At 500 x 200 the surface is larger than either canvas, so any drawing past the picture
        // would show against the marker.
        PicturePtr surface = Picture::create(500, 200);
        surface->fill(marker);
        {
            Graphics g(*surface);
            if (which == 2)
                w->Canvas2_Paint(g);
            else
                w->Canvas1_Paint(g);
        }
        // A missing picture gives 0 x 0, so every sampled pixel must stay the marker.
        const int sw = source ? source->width() : 0;
        const int sh = source ? source->height() : 0;
        // Every third pixel in each direction is sampled.
        for (int y = 0; y < surface->height(); y += 3) {
            for (int x = 0; x < surface->width(); x += 3) {
                // source is read only when x < sw, which can hold only when source is not null.
                const QRgb expected = (x < sw && y < sh) ? source->pixel(x, y) : marker;
                QCOMPARE(surface->pixel(x, y), expected);
            }
        }
    }

    // The label's canvas covers the banner frame's last column; the label
    // leaves that column to the frame, so the frame shows on all four sides.
    void bannerFrameIsWhole()
    {
        frmMain* w = frmMain::instance();
        // The frame's geometry is used directly as coordinates in this grab of the content area.
        const QImage shot = w->content()->grab().toImage();
        const QRect frame = w->Rectangle1()->geometry();
        // Makes sure the overlap exists, so the check below proves something: the point one below
        // the frame's top right, (420, 15), lies inside Canvas2.
        QVERIFY(w->Canvas2()->geometry().contains(frame.topRight() + QPoint(0, 1)));
        const QRgb black = qRgb(0, 0, 0);
        // Every pixel of the top and bottom rows, then of the left and right columns, must be
        // black.
        for (int x = frame.left(); x <= frame.right(); ++x) {
            QCOMPARE(shot.pixel(x, frame.top()), black);
            QCOMPARE(shot.pixel(x, frame.bottom()), black);
        }
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            QCOMPARE(shot.pixel(frame.left(), y), black);
            QCOMPARE(shot.pixel(frame.right(), y), black);
        }
        // Inside the frame the label picture shows where it reaches.
        const PicturePtr label = ResourcePictures::MrvLabel();
        QVERIFY(label);
        const QPoint at = w->Canvas2()->geometry().topLeft();
        // The label's last column, 10 rows down, shows at the matching point of the grab.
        QCOMPARE(shot.pixel(at + QPoint(label->width() - 1, 10)), label->pixel(label->width() - 1, 10));
    }

    void menuBarItems()
    {
        frmMain* w = frmMain::instance();
        QMenuBar* bar = w->menuBarWidget();
        QVERIFY(bar);
        // Exactly two menus, File first and Help second.
        QCOMPARE(bar->actions().size(), 2);
        QCOMPARE(w->FileMenu()->title(), QStringLiteral("&File"));
        QCOMPARE(w->HelpMenu()->title(), QStringLiteral("&Help"));
        QCOMPARE(bar->actions().at(0)->menu(), w->FileMenu());
        QCOMPARE(bar->actions().at(1)->menu(), w->HelpMenu());

        // The lists are compared whole, so an extra item or a change of order fails.
        QCOMPARE(w->FileMenu()->actions(), QList<QAction*>({w->FileQuit()}));
        QCOMPARE(w->HelpMenu()->actions(), QList<QAction*>({w->mnuHelp(), w->mnuPrefs(), w->mnuAbout()}));
        QCOMPARE(w->FileQuit()->text(), QStringLiteral("&Quit"));
        QCOMPARE(w->mnuHelp()->text(), QStringLiteral("Open Help in Browser"));
        QCOMPARE(w->mnuPrefs()->text(), QStringLiteral("Preferences"));
        QCOMPARE(w->mnuAbout()->text(), QStringLiteral("About Mirovane"));
        // These roles let a platform that keeps Quit, Preferences and About in an application menu
        // move them there.
        QCOMPARE(w->FileQuit()->menuRole(), QAction::QuitRole);
        QCOMPARE(w->mnuPrefs()->menuRole(), QAction::PreferencesRole);
        QCOMPARE(w->mnuAbout()->menuRole(), QAction::AboutRole);

        // Only Quit has a shortcut, and every item is enabled without any
        // enabling logic.
        QCOMPARE(w->FileQuit()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        // The window's menu refresh runs first, so an item it disabled would be caught below.
        w->refreshMenus();
        for (QAction* item : {w->FileQuit(), w->mnuHelp(), w->mnuPrefs(), w->mnuAbout()}) {
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
            QVERIFY(item->isVisible());
            if (item != w->FileQuit())
                QVERIFY(item->shortcut().isEmpty());
        }
    }

    void everyLauncherSharesTheMenuBar()
    {
        // The address of the shared menu bar description is kept, to compare once a new launcher
        // is made.
        const MenuBarDesc* first = &mbMain();
        frmMain* one = frmMain::instance();
        // The first launcher's Help item texts are read before it is closed and deleted.
        const QStringList texts = [&] {
            QStringList t;
            for (QAction* a : one->HelpMenu()->actions())
                t << a->text();
            return t;
        }();
        one->close();
        // Runs deferred deletes so the first launcher is gone before the second is requested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmMain* two = frmMain::instance();
        QVERIFY(two != nullptr);
        // Both launchers use the same description object.
        QCOMPARE(&mbMain(), first);
        QStringList again;
        for (QAction* a : two->HelpMenu()->actions())
            again << a->text();
        QCOMPARE(again, texts);
    }

    void modeButtonShowsTheModeWindowAndClosesTheLauncher_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("Hidden Image") << 1;
        QTest::newRow("Floating Objects") << 2;
    }

    void modeButtonShowsTheModeWindowAndClosesTheLauncher()
    {
        QFETCH(int, button);
        QPointer<frmMain> launcher = frmMain::instance();
        // Clicks the chosen mode button: 1 is Hidden Image, 2 is Floating Objects.
        QTest::mouseClick(button == 1 ? launcher->BevelButton1() : launcher->BevelButton2(), Qt::LeftButton);

        // Closed, not hidden: the next request makes a new launcher.
        QVERIFY(!launcher || launcher->isClosed());
        // openInstance finds no launcher, so the next request has to build a new one.
        QVERIFY(openInstance<frmMain>() == nullptr);
        DesignWindow* mode = button == 1 ? static_cast<DesignWindow*>(openInstance<frmHiddenImage>())
                                         : static_cast<DesignWindow*>(openInstance<frmFloatingObjects>());
        QVERIFY(mode);
        // The mode window is then the only window shown.
        QCOMPARE(visibleWindows(), QList<QWidget*>({mode}));
    }

    void closingTheFloatingWindowShowsANewLauncher()
    {
        QPointer<frmMain> first = frmMain::instance();
        QTest::mouseClick(first->BevelButton2(), Qt::LeftButton);
        // Once deferred deletes run, the launcher closed by the click is deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        frmFloatingObjects* floating = openInstance<frmFloatingObjects>();
        QVERIFY(floating);
        floating->close();
        // Closing the floating-objects window has made a new launcher, shown alone, built from the
        // design and centred like the first.
        frmMain* second = openInstance<frmMain>();
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QCOMPARE(visibleWindows(), QList<QWidget*>({second}));
        QCOMPARE(second->contentSize(), QSize(441, 274));
        QCOMPARE(second->BevelButton1()->text(), QStringLiteral("Hidden &Image"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(qAbs(second->geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(second->geometry().center().y() - area.center().y()) <= 1);
    }

    // Memory kept for reuse serves the document window at work; once the
    // last one is closed and only the launcher shows, it is given back,
    // the window's own pictures' memory among it.
    void closingTheLastDocumentWindowGivesKeptMemoryBack_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("Hidden Image") << 1;
        QTest::newRow("Floating Objects") << 2;
    }

    void closingTheLastDocumentWindowGivesKeptMemoryBack()
    {
        QFETCH(int, button);
        // Starts from an empty kept pool, so the baseline below is only what the launcher holds.
        PixelMemory::releaseKept();
        frmMain* launcher = frmMain::instance();
        // Reserved bytes with the launcher alone, the most allowed after the mode window closes.
        const size_t launcherAlone = PixelMemory::reservedBytes();
        QTest::mouseClick(button == 1 ? launcher->BevelButton1() : launcher->BevelButton2(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QPointer<DesignWindow> mode = button == 1 ? static_cast<DesignWindow*>(openInstance<frmHiddenImage>())
                                                  : static_cast<DesignWindow*>(openInstance<frmFloatingObjects>());
        QVERIFY(mode);
        // One 2000 x 1500 picture at 4 bytes a pixel: 2000 x 1500 x 4 = 12,000,000 bytes.
        const size_t bytes = size_t(2000) * 1500 * 4;
        // The mode window gets a picture of its own, in pDepthMap or pImage, which only its
        // closing can release.
        if (button == 1)
            openInstance<frmHiddenImage>()->pDepthMap = Picture::create(2000, 1500);
        else
            openInstance<frmFloatingObjects>()->pImage = Picture::create(2000, 1500);
        // A second picture is made and dropped at once, so its bytes are expected in the kept
        // pool.
        Picture::create(2000, 1500);
        QVERIFY(PixelMemory::keptBytes() >= bytes);

        mode->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!mode);
        QVERIFY(openInstance<frmMain>());
        // After the last mode window closes, nothing is kept and reservations are back at or below
        // the launcher's baseline, the window's own picture included.
        QCOMPARE(PixelMemory::keptBytes(), size_t(0));
        QVERIFY(PixelMemory::reservedBytes() <= launcherAlone);
    }

    void cancellingTheSavePromptMakesNoLauncher()
    {
        QTest::mouseClick(frmMain::instance()->BevelButton2(), Qt::LeftButton);
        frmFloatingObjects* floating = openInstance<frmFloatingObjects>();
        QVERIFY(floating);
        // Marked modified so that closing asks to save.
        floating->Modified(true);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // The answer is queued before close() asks for it; Cancel makes close() return false.
        dialogs.messageAnswers.push_back(UserDialogs::Button::Cancel);
        QVERIFY(!floating->close());
        // Exactly one prompt, with that text.
        QCOMPARE(dialogs.messages(), QStringList({QStringLiteral("Save Stereogram?")}));
        QVERIFY(openInstance<frmMain>() == nullptr);
        // The floating window stays the only window shown.
        QCOMPARE(visibleWindows(), QList<QWidget*>({floating}));
    }

    void closingTheLauncherQuits()
    {
        QPointer<frmMain> launcher = frmMain::instance();
        // The event loop must end with 0 after the launcher closes, with no window left.
        const int code = runEventLoop([launcher] { launcher->close(); });
        QCOMPARE(code, 0);
        QVERIFY(visibleWindows().isEmpty());
    }

    void switchingModesKeepsTheProgramRunning()
    {
        QPointer<frmMain> launcher = frmMain::instance();
        bool runningAfterSwitch = false;
        bool runningAfterReturn = false;
        // Each step runs from a 100 ms timer in the running loop, after the events of the step
        // before: first the switch, then closing the floating window, then Quit.
        const int code = runEventLoop([&] {
            QTest::mouseClick(launcher->BevelButton2(), Qt::LeftButton);
            QTimer::singleShot(100, [&] {
                runningAfterSwitch = openInstance<frmFloatingObjects>() != nullptr;
                openInstance<frmFloatingObjects>()->close();
                QTimer::singleShot(100, [&] {
                    runningAfterReturn = openInstance<frmMain>() != nullptr;
                    Quitting::Quit();
                });
            });
        });
        QCOMPARE(code, 0);
        // A window was still open after the switch and after the return to the launcher, so the
        // program kept running.
        QVERIFY(runningAfterSwitch);
        QVERIFY(runningAfterReturn);
    }

    // Quit from anywhere: the launcher's item and its shortcut, and the key
    // in a mode window, whose menu bar has no Quit item. The launcher that
    // the closing mode window makes does not keep the program alive.
    void quitEndsTheProgramFromAnyWindow_data()
    {
        QTest::addColumn<QString>("how");
        // Rows name the path; the two floating rows first switch to the floating-objects window,
        // and the unsaved one answers the save prompt with Alternate, which discards.
        QTest::newRow("launcher menu item") << "launcher item";
        QTest::newRow("launcher shortcut") << "launcher key";
        QTest::newRow("floating-objects window key") << "floating key";
        QTest::newRow("floating-objects window, unsaved, discarded") << "floating dirty";
    }

    void quitEndsTheProgramFromAnyWindow()
    {
        QFETCH(QString, how);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        QWidget* target = frmMain::instance();
        if (how.startsWith(QLatin1String("floating"))) {
            QTest::mouseClick(frmMain::instance()->BevelButton2(), Qt::LeftButton);
            frmFloatingObjects* floating = openInstance<frmFloatingObjects>();
            target = floating;
            if (how == QLatin1String("floating dirty")) {
                floating->Modified(true);
                dialogs.messageAnswers.push_back(UserDialogs::Button::Alternate);
            }
        }
        // The guard goes null if quitting deletes the target before the lambda uses it.
        QPointer<QWidget> guard = target;
        const int code = runEventLoop([&] {
            // The target is made active so that Ctrl+Q reaches it.
            QApplication::setActiveWindow(guard);
            if (how == QLatin1String("launcher item"))
                static_cast<frmMain*>(guard.data())->chooseMenuItem(QStringLiteral("FileQuit"));
            else
                QTest::keyClick(guard, Qt::Key_Q, Qt::ControlModifier);
        });
        QCOMPARE(code, 0);
        QVERIFY(visibleWindows().isEmpty());
        QVERIFY(openInstance<frmMain>() == nullptr);
        QVERIFY(openInstance<frmFloatingObjects>() == nullptr);
        // Only the unsaved row is asked to save.
        QCOMPARE(dialogs.messages().size(), how == QLatin1String("floating dirty") ? 1 : 0);
    }

    void theSavePromptCanStopQuitting()
    {
        QTest::mouseClick(frmMain::instance()->BevelButton2(), Qt::LeftButton);
        frmFloatingObjects* floating = openInstance<frmFloatingObjects>();
        floating->Modified(true);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // Cancel on the save prompt must stop Quit.
        dialogs.messageAnswers.push_back(UserDialogs::Button::Cancel);
        QVERIFY(!Quitting::Quit());
        // The program is not left in a quitting state, so a later Quit starts over.
        QVERIFY(!DesignWindow::applicationQuitting());
        QCOMPARE(visibleWindows(), QList<QWidget*>({floating}));
        // No launcher is made while the quit was under way.
        QVERIFY(openInstance<frmMain>() == nullptr);

        // Asked again on the next Quit; saving lets it go on.
        const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("launcher-quit-save.bmp"));
        QFile::remove(path);
        // Action saves, and the save dialog is answered with the path and the Bitmap type.
        dialogs.messageAnswers.push_back(UserDialogs::Button::Action);
        dialogs.saveAnswers.push_back({path, QStringLiteral("Bitmap")});
        QVERIFY(Quitting::Quit());
        // The prompt was shown a second time, two messages in all.
        QCOMPARE(dialogs.messages().size(), 2);
        QVERIFY(QFile::exists(path));
        QVERIFY(visibleWindows().isEmpty());
        QFile::remove(path);
    }

    void quitWaitsWhileAModalWindowIsUp()
    {
        frmMain* launcher = frmMain::instance();
        auto* modal = new QDialog(launcher);
        // A modal dialog over the launcher.
        modal->setModal(true);
        modal->show();
        QCOMPARE(QApplication::activeModalWidget(), modal);
        // Quit refuses while the modal window is up, and Ctrl+Q typed into it quits nothing
        // either.
        QVERIFY(!Quitting::Quit());
        QTest::keyClick(modal, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(launcher->isVisible());
        QVERIFY(!DesignWindow::applicationQuitting());
        delete modal;
    }

    void aboutAndPreferencesOpenModally_data()
    {
        // Each row pairs a Help menu item with the window it must open modally.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("About") << "mnuAbout" << "frmAbout";
        QTest::newRow("Preferences") << "mnuPrefs" << "frmPrefs";
    }

    void aboutAndPreferencesOpenModally()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        frmMain* launcher = frmMain::instance();
        bool launcherOpenMeanwhile = false;
        // The script runs while the modal window is open and records whether the launcher is still
        // shown then.
        dialogs.modalScripts.push_back([&](DesignWindow&) { launcherOpenMeanwhile = launcher->isVisible(); });
        QVERIFY(launcher->chooseMenuItem(item));
        // Exactly one modal window was asked for, and it is the expected one.
        const auto modals = dialogs.askedOf(QStringLiteral("modal"));
        QCOMPARE(int(modals.size()), 1);
        QCOMPARE(modals[0].windowName, window);
        QVERIFY(launcherOpenMeanwhile);
        QVERIFY(launcher->isVisible());
    }

    void helpOpensTheIndexPage()
    {
        // HelpPageBesideProgram provides an index.html beside the program for this test, and the
        // menu item must open its local file URL.
        HelpPageBesideProgram page(QStringLiteral("index.html"));
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        QVERIFY(frmMain::instance()->chooseMenuItem(QStringLiteral("mnuHelp")));
        QCOMPARE(int(dialogs.openedUrls.size()), 1);
        QCOMPARE(dialogs.openedUrls[0], QUrl::fromLocalFile(page.path()));
    }
};

QTEST_MAIN(FrmMainTest)
#include "test_frmMain.moc"
