// The hidden-image window on a screen lower than its design (1024 x 600):
// it is fitted and placed inside the screen, so its bottom row of buttons is
// always on the screen.

#include "hiddenimage/frmHiddenImage.h"
#include "platform/Canvas.h"
#include "platform/WindowFrame.h"
#include "platform/WindowPlacement.h"
#include "shell/frmMain.h"

#include "ScriptedUserDialogs.h"
#include "test_HiddenImageWindowSupport.h"

#include <QCheckBox>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace HiddenImageTest;

class HiddenImageWindowSmallScreenTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedUserDialogs* m_dialogs = nullptr;

    QRect area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    frmHiddenImage* openWindow() { return openHiddenImageWindow(); }

    void takeDepthMap(frmHiddenImage* w, const PicturePtr& map)
    {
        m_dialogs->modalScripts.push_back(toolHandsBack(map));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuCreateDepthmap")));
    }

    // Everything a person needs is on the screen.
    void verifyReachable(frmHiddenImage* w)
    {
        QVERIFY(area().contains(w->outerGeometry()));
        for (QWidget* c : {static_cast<QWidget*>(w->PushButton2), static_cast<QWidget*>(w->PushButton3),
                           static_cast<QWidget*>(w->ProgressBar1), static_cast<QWidget*>(w->CheckBox3)}) {
            const QRect onScreen(c->mapToGlobal(QPoint(0, 0)), c->size());
            QVERIFY2(area().contains(onScreen), qPrintable(c->objectName()));
        }
        const QSize c = w->contentSize();
        QCOMPARE(w->PushButton2->geometry(), QRect(c.width() - 190, c.height() - 42, 170, 22));
        QCOMPARE(w->ProgressBar1->geometry(), QRect(209, c.height() - 165, c.width() - 229, 20));
    }

    // What a window manager's move tells the window, at once.
    static void windowManagerMoved(QWidget* w)
    {
        QMoveEvent moved(w->pos(), w->pos());
        QApplication::sendEvent(w, &moved);
    }

    int chromeHeight(frmHiddenImage* w) const { return w->frameGeometry().height() - w->contentSize().height(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(area().size(), QSize(1024, 600));
    }

    void init() { m_dialogs = &resetWindows(); }

    void cleanup() { WindowFixture::reset(); }

    void aFreshWindowFitsTheScreen()
    {
        frmHiddenImage* w = openWindow();
        verifyReachable(w);
        QCOMPARE(w->frameGeometry().height(), 600);
        QCOMPARE(w->contentSize().width(), 869);
        QCOMPARE(w->contentSize().height(), 600 - chromeHeight(w));
        QCOMPARE(w->Canvas2->size(), QSize(640, w->contentSize().height() - 188));
    }

    void aLargeDepthMapFillsTheScreen()
    {
        frmHiddenImage* w = openWindow();
        takeDepthMap(w, rampPicture(1400, 1000));
        QCOMPARE(w->frameGeometry(), area());
        const QSize content = w->contentSize();
        QCOMPARE(w->Canvas2->size(), QSize(content.width() - 229, content.height() - 188));
        verifyReachable(w);
        QCOMPARE(w->pDepthMap->size(), QSize(1400, 1000));
    }

    void aWindowPushedOffTheScreenComesBack_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("right") << QPoint(600, 0);
        QTest::newRow("bottom") << QPoint(0, 300);
        QTest::newRow("both") << QPoint(700, 400);
    }

    void aWindowPushedOffTheScreenComesBack()
    {
        QFETCH(QPoint, at);
        frmHiddenImage* w = openWindow();
        w->move(at);
        m_dialogs->openAnswers.push_back({writeBmp(m_dir.path(), QStringLiteral("m.bmp"), rampPicture(500, 300)), {}});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenDepthMap")));
        ScriptedUserDialogs::waitForChosenPictures();
        verifyReachable(w);
        const QRect outer = w->frameGeometry();
        if (at.x() == 0)
            QCOMPARE(outer.left(), 0);
        else
            QCOMPARE(outer.left(), WindowPlacement::place(outer, area(), WindowPlacement::centredAcross())->x());
    }

    // A window manager frames a window only after it shows. The window
    // placed before is placed again for the frame it got, once: a window
    // the user moves afterwards stays where it was put.
    void aFrameThatArrivesAfterTheFirstShowingPlacesTheWindowAgain()
    {
        const QMargins titleBar(1, 20, 1, 1);
        bool framed = false;
        WindowFrame::setReader([&framed, titleBar](const QWidget&) { return framed ? titleBar : QMargins(); });

        frmHiddenImage* w = openWindow();
        const int menuBar = w->height() - w->contentSize().height();
        QCOMPARE(w->height(), 600);
        QCOMPARE(w->y(), 0);

        framed = true;
        QTRY_COMPARE(w->height(), 600 - 21);
        QCOMPARE(w->contentSize().height(), 600 - 21 - menuBar);
        QCOMPARE(w->outerGeometry(), QRect(76, 0, 871, 600));
        QCOMPARE(w->geometry().topLeft(), QPoint(77, 20));
        verifyReachable(w);

        w->setGeometry(w->geometry().translated(5, 5));
        windowManagerMoved(w);
        QCOMPARE(w->geometry().topLeft(), QPoint(82, 25));
    }

    // A window manager that frames the window only after the watch for its
    // frame gave up (one started late, or restarting) finds the first
    // placement dropped: the user's move is kept when the frame arrives.
    // Hiding the window stops the watch; showing it again starts one.
    void aFrameThatArrivesAfterTheWatchLeavesTheUsersPlaceAlone()
    {
        const QMargins titleBar(1, 20, 1, 1);
        bool framed = false;
        WindowFrame::setReader([&framed, titleBar](const QWidget&) { return framed ? titleBar : QMargins(); });

        frmHiddenImage* w = openWindow();
        auto* watch = w->findChild<QTimer*>(QStringLiteral("frameWatch"));
        QVERIFY(watch);
        QVERIFY(watch->isActive());
        w->hide();
        QVERIFY(!watch->isActive());
        w->show();
        QVERIFY(watch->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!watch->isActive(), 15000);

        const QRect unframed = w->geometry();
        w->setGeometry(unframed.translated(30, 12));
        windowManagerMoved(w);
        framed = true;
        windowManagerMoved(w);
        QTest::qWait(100);
        QCOMPARE(w->geometry(), unframed.translated(30, 12));
    }

    // Until its own frame arrives, the window counts on the frame of a
    // window framed before, so it fits the screen already when it shows.
    void aFrameSeenBeforeStandsInUntilTheWindowsOwnArrives()
    {
        const QMargins titleBar(1, 20, 1, 1);
        WindowFrame::note(titleBar);
        bool framed = false;
        WindowFrame::setReader([&framed, titleBar](const QWidget&) { return framed ? titleBar : QMargins(); });

        frmHiddenImage* w = openWindow();
        QCOMPARE(w->outerGeometry(), QRect(76, 0, 871, 600));
        verifyReachable(w);
        const QRect before = w->geometry();
        framed = true;
        windowManagerMoved(w);
        QCOMPARE(w->geometry(), before);
    }
};

int main(int argc, char** argv)
{
    return HiddenImageTest::runOnScreen<HiddenImageWindowSmallScreenTest>(argc, argv, 1024, 600);
}

#include "test_HiddenImageWindowSmallScreen.moc"
