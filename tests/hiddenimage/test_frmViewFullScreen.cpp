// The full-screen viewer and the "View Stereogram" button that opens it, on
// a 1440 x 900 screen.

#include "hiddenimage/frmHiddenImage.h"
#include "hiddenimage/frmViewFullScreen.h"
#include "platform/Canvas.h"
#include "shell/frmMain.h"

#include "ScriptedUserDialogs.h"
#include "test_HiddenImageWindowSupport.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace HiddenImageTest;

namespace {

// Tests that clicking the stereogram window's PushButton3 opens frmViewFullScreen as a modal, and
// checks how that viewer lays out and letterboxes the current result. Each test primes
// frmHiddenImage as a finished render would, then queues a script on ScriptedUserDialogs. The
// script runs while the modal is open: lookAndClose copies the viewer's state into a ViewerSeen
// and then closes it in the chosen way. Assertions run after the click returns. Every expected
// rectangle assumes the 1440 x 900 screen that main sets up.
struct ViewerSeen
{
    bool fullScreen = false;
    QRect geometry;
    QRect canvas;
    QRect button;
    QString title;
    bool closeIsDefault = false;
    bool menuBar = true;
    PicturePtr shown;
    QImage painted;
};

} // namespace

class frmViewFullScreenTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recorder returned by resetWindows. init replaces it before each test, so queued scripts and
    // recorded calls never carry over between tests.
    ScriptedUserDialogs* m_dialogs = nullptr;

    // A window holding a result of the given size, as a render leaves it.
    frmHiddenImage* windowWithResult(int width, int height)
    {
        // instance() hands back the shared window. The next three assignments set exactly what the
        // View button relies on: a picture, the converted flag and an enabled button.
        frmHiddenImage* w = frmHiddenImage::instance();
        w->show();
        w->pImage = patternPicture(width, height);
        w->didConvert = true;
        w->PushButton3->setEnabled(true);
        return w;
    }

    // Looks at the viewer while it is open, then closes it with `how`.
    std::function<void(DesignWindow&)> lookAndClose(ViewerSeen& seen, std::function<void(frmViewFullScreen&)> how)
    {
        // seen is captured by reference. That is sound because the script runs inside the
        // mouseClick call, while the test's local ViewerSeen still exists.
        return [&seen, how](DesignWindow& window) {
            auto* viewer = qobject_cast<frmViewFullScreen*>(&window);
            QVERIFY(viewer);
            QVERIFY(QTest::qWaitForWindowExposed(viewer));
            // Polls the event loop until the viewer holds a picture the size of its canvas.
            // Without this, the reads below could catch the viewer before layout.
            QTRY_VERIFY(viewer->shownPicture() && viewer->shownPicture()->size() == viewer->Canvas1->size());
            seen.fullScreen = viewer->windowState() & Qt::WindowFullScreen;
            seen.geometry = viewer->geometry();
            seen.canvas = viewer->Canvas1->geometry();
            seen.button = viewer->PushButton1->geometry();
            seen.title = viewer->windowTitle();
            seen.closeIsDefault = viewer->PushButton1->isDefault();
            seen.menuBar = viewer->menuBarWidget() != nullptr;
            seen.shown = viewer->shownPicture();
            // Converted to RGB32 so pixel values compare directly with qRgb and with the source
            // picture.
            seen.painted = viewer->Canvas1->grab().toImage().convertToFormat(QImage::Format_RGB32);
            how(*viewer);
        };
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init() { m_dialogs = &resetWindows(); }

    void cleanup() { WindowFixture::reset(); }

    void showsTheResultAloneOnBlack()
    {
        frmHiddenImage* w = windowWithResult(640, 480);
        ViewerSeen seen;
        m_dialogs->modalScripts.push_back(lookAndClose(seen, [](frmViewFullScreen& v) {
            QTest::mouseClick(v.PushButton1, Qt::LeftButton);
        }));
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);

        const auto modal = m_dialogs->askedOf(QStringLiteral("modal"));
        QCOMPARE(modal.size(), size_t(1));
        QCOMPARE(modal[0].windowName, QStringLiteral("frmViewFullScreen"));
        QVERIFY(m_dialogs->messages().isEmpty());
        // The viewer had a copy of the result of its own.
        QVERIFY(Module1::gFullScreen);
        QVERIFY(Module1::gFullScreen != w->pImage);
        QCOMPARE(Module1::gFullScreen->size(), QSize(640, 480));

        QVERIFY(seen.fullScreen);
        QCOMPARE(seen.title, QStringLiteral("Full Screen"));
        QVERIFY(!seen.menuBar);
        QVERIFY(seen.closeIsDefault);
        QCOMPARE(seen.geometry, QRect(0, 0, 1440, 900));
        QCOMPARE(seen.canvas, QRect(0, 0, 1440, 900));
        // The Close button is 80 x 22, 7 px from the right edge and 8 px from the bottom, so it
        // sits at (1353, 870).
        QCOMPARE(seen.button, QRect(1440 - 7 - 80, 900 - 8 - 22, 80, 22));
        // Unscaled at (400, 210), black around it.
        QCOMPARE(seen.shown->size(), QSize(1440, 900));
        QCOMPARE(seen.shown->pixel(399, 300), qRgb(0, 0, 0));
        QCOMPARE(seen.shown->pixel(400, 210), w->pImage->pixel(0, 0));
        QCOMPARE(seen.shown->pixel(1039, 689), w->pImage->pixel(639, 479));
        QCOMPARE(seen.shown->pixel(1040, 689), qRgb(0, 0, 0));
        QCOMPARE(seen.painted.pixel(10, 10), qRgb(0, 0, 0));
        // The on-screen canvas pixel (500, 300) minus the offset (400, 210) gives source pixel
        // (100, 90).
        QCOMPARE(QRgb(seen.painted.pixel(500, 300)), w->pImage->pixel(100, 90));

        // Closed; the window is back and the slot keeps its copy.
        QVERIFY(!openInstance<frmViewFullScreen>());
        QVERIFY(Module1::gFullScreen);
    }

    void largerResultsAreShrunkToFit()
    {
        frmHiddenImage* w = windowWithResult(1600, 1200);
        ViewerSeen seen;
        m_dialogs->modalScripts.push_back(lookAndClose(seen, [](frmViewFullScreen& v) {
            QTest::keyClick(&v, Qt::Key_Escape);
        }));
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);
        QVERIFY(m_dialogs->messages().isEmpty());
        // 1174 x 880 at (133, 10).
        QCOMPARE(seen.shown->pixel(132, 400), qRgb(0, 0, 0));
        QVERIFY(seen.shown->pixel(134, 400) != qRgb(0, 0, 0));
        QCOMPARE(seen.shown->pixel(700, 9), qRgb(0, 0, 0));
        QVERIFY(seen.shown->pixel(700, 11) != qRgb(0, 0, 0));
        QCOMPARE(seen.shown->pixel(1307, 400), qRgb(0, 0, 0));
        QCOMPARE(seen.shown->pixel(700, 890), qRgb(0, 0, 0));
        // Escape is the Close button.
        QVERIFY(!openInstance<frmViewFullScreen>());
    }

    void widthWarning_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("warned");
        // 1800 is exactly 1.25 x 1440 and gets no warning, while 1801 does. The tall row shows
        // that height alone, even ten times the screen, raises no warning in these cases.
        QTest::newRow("1.25 screens wide") << 1800 << 50 << false;
        QTest::newRow("one pixel wider") << 1801 << 50 << true;
        QTest::newRow("much taller than the screen") << 1000 << 9000 << false;
        QTest::newRow("widest") << 32767 << 3 << true;
    }

    void widthWarning()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, warned);
        frmHiddenImage* w = windowWithResult(width, height);
        ViewerSeen seen;
        m_dialogs->modalScripts.push_back(lookAndClose(seen, [](frmViewFullScreen& v) { v.close(); }));
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);
        if (warned) {
            QCOMPARE(m_dialogs->messages(),
                     QStringList{QStringLiteral("Viewing stereograms at modified sizes will affect image quality.")});
            // Besides the text, the warning is checked to be shown with icon code 0.
            QCOMPARE(m_dialogs->askedOf(QStringLiteral("message"))[0].message.icon, 0);
        } else {
            QVERIFY(m_dialogs->messages().isEmpty());
        }
        // The viewer opens either way, the picture inside the screen.
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("modal")).size(), size_t(1));
        QVERIFY(seen.shown);
        // Whatever the result size, the viewer's composed picture always matches the 1440 x 900
        // screen.
        QCOMPARE(seen.shown->size(), QSize(1440, 900));
    }

    void layoutFollowsEveryResize()
    {
        frmHiddenImage* w = windowWithResult(640, 480);
        QSize afterResize;
        QRect buttonAfterResize;
        m_dialogs->modalScripts.push_back([&](DesignWindow& window) {
            auto& viewer = static_cast<frmViewFullScreen&>(window);
            QVERIFY(QTest::qWaitForWindowExposed(&viewer));
            // Leaves full-screen first so that the resize below actually changes the window size.
            viewer.setWindowState(Qt::WindowNoState);
            viewer.resize(500, 400);
            QTRY_COMPARE(viewer.Canvas1->size(), QSize(500, 400));
            QTRY_VERIFY(viewer.shownPicture() && viewer.shownPicture()->size() == QSize(500, 400));
            afterResize = viewer.shownPicture()->size();
            buttonAfterResize = viewer.PushButton1->geometry();
            // 640 x 480 on 500 x 400: shrunk five times, to 494 x 370, at (3, 15).
            QCOMPARE(viewer.shownPicture()->pixel(2, 200), qRgb(0, 0, 0));
            QVERIFY(viewer.shownPicture()->pixel(4, 200) != qRgb(0, 0, 0));
            QCOMPARE(viewer.shownPicture()->pixel(250, 14), qRgb(0, 0, 0));
            QVERIFY(viewer.shownPicture()->pixel(250, 16) != qRgb(0, 0, 0));
            viewer.close();
        });
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);
        QCOMPARE(afterResize, QSize(500, 400));
        // The same 7 and 8 px margins as in full screen: 500 - 7 - 80 = 413 and 400 - 8 - 22 =
        // 370.
        QCOMPARE(buttonAfterResize, QRect(500 - 87, 400 - 30, 80, 22));
    }

    void withoutAResultTheButtonTurnsItselfOff()
    {
        frmHiddenImage* w = windowWithResult(200, 100);
        // A stale enabled button with no picture behind it. The click must disable the button and
        // open nothing, and the full-screen slot stays empty.
        w->pImage.reset();
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);
        QVERIFY(!w->PushButton3->isEnabled());
        QVERIFY(m_dialogs->askedOf(QStringLiteral("modal")).empty());
        QVERIFY(!Module1::gFullScreen);
    }

    void aRenderFinishingMeanwhileChangesOnlyTheWindow()
    {
        frmHiddenImage* w = windowWithResult(300, 200);
        PicturePtr shownBefore;
        m_dialogs->modalScripts.push_back([&](DesignWindow& window) {
            auto& viewer = static_cast<frmViewFullScreen&>(window);
            QTRY_VERIFY(viewer.shownPicture());
            shownBefore = viewer.shownPicture();
            // Swapping the window's picture while the viewer is open simulates a render finishing.
            // qWait lets any pending events run before the check.
            w->pImage = patternPicture(50, 50);
            QTest::qWait(30);
            QCOMPARE(viewer.shownPicture(), shownBefore);
            viewer.close();
        });
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);
        // The slot keeps the 300 x 200 copy taken when the viewer opened, not the 50 x 50
        // replacement.
        QCOMPARE(Module1::gFullScreen->size(), QSize(300, 200));
    }
};

int main(int argc, char** argv)
{
    // Runs the test object on a 1440 x 900 screen. All the geometry expectations above depend on
    // that size.
    return HiddenImageTest::runOnScreen<frmViewFullScreenTest>(argc, argv, 1440, 900);
}

#include "test_frmViewFullScreen.moc"
