/*
 * Tests a DesignWindow base class by way of ProbeWindow, a subclass whose hooks only count their
 * calls or return flags a test sets. A test builds a probe, places and anchors its controls in
 * content coordinates, then drives it through resizing, keys, menus, closing and modal runs, and
 * checks geometry and counters. Closing goes through cancelClose first and reaches closing only
 * when no veto is returned. WindowFixture is reset before and after every test so that windows and
 * instances from one test do not reach the next.
 */
#include "WindowFixture.h"
#include "WindowTests.h"
#include "platform/DesignWindow.h"
#include "platform/KeyState.h"
#include "platform/MenuBarDesc.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest>

namespace {

// Each override records what the framework called, so a test can see which hooks ran and can steer
// closing and menu state.
class ProbeWindow : public DesignWindow
{
public:
    ProbeWindow()
    {
        // Anchors are measured against this 300 by 200 content, so ok keeps 300-280=20 to the
        // right edge and 200-192=8 to the bottom; tests that resize first lift this fixed size.
        setFixedContentSize(300, 200);
        ok = place(new QPushButton(QStringLiteral("OK")), QStringLiteral("PushButton1"), 200, 170, 80, 22,
                   AnchorRight | AnchorBottom);
        // Given no anchors, cancel stays at 100,170 when the content grows, as
        // anchoredControlsKeepTheirDistances checks.
        cancel = place(new QPushButton(QStringLiteral("Cancel")), QStringLiteral("PushButton2"), 100, 170, 80, 22);
        wide = place(new QWidget, QStringLiteral("Wide"), 10, 10, 280, 20, AnchorLeft | AnchorRight | AnchorTop);
        setDefaultButton(ok);
        setCancelButton(cancel);
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { ++cancelled; close(); });
        QObject::connect(ok, &QPushButton::clicked, this, [this] { ++accepted; close(); });
        // The count is static and shared by all probes, so implicitInstanceIsFreshAfterClose can
        // tell a reused window from a new one.
        ++made;
    }
    static int made;
    QPushButton* ok;
    QPushButton* cancel;
    QWidget* wide;
    int cancelled = 0;
    int accepted = 0;
    int closings = 0;
    int opens = 0;
    bool veto = false;
    bool saveEnabled = false;

protected:
    void opened() override { ++opens; }
    // Returning true keeps the window open; closing is then not called, as
    // windowManagerCloseNeedsACloseBoxAndRespectsTheVeto checks.
    bool cancelClose(bool) override { return veto; }
    void closing() override { ++closings; }
    void enableMenuItems() override
    {
        // menuItem can return null, so Save is enabled only if the installed menus hold it.
        if (QAction* save = menuItem(QStringLiteral("mnuSave")))
            save->setEnabled(saveEnabled);
    }
};
int ProbeWindow::made = 0;

MenuBarDesc& probeMenus()
{
    // Built once on first use and then shared by every caller; the "-" text makes
    // UntitledSeparator a separator.
    static MenuBarDesc desc = [] {
        MenuBarDesc d;
        d.addMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
        d.addItem(QStringLiteral("FileMenu"), QStringLiteral("mnuOpen"), QStringLiteral("Open"), QStringLiteral("Cmd+O"));
        d.addItem(QStringLiteral("FileMenu"), QStringLiteral("UntitledSeparator"), QStringLiteral("-"));
        d.addItem(QStringLiteral("FileMenu"), QStringLiteral("mnuSave"), QStringLiteral("Save"), QStringLiteral("Cmd+S"), false);
        return d;
    }();
    return desc;
}

} // namespace

class DesignWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The popup's rows are measured in the pinned font.
    void initTestCase() { QVERIFY2(WindowTests::pinApplicationFont(), WindowTests::pinnedFontMissing); }
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    // Menu descriptions name the command key as "Cmd"; here it is Control.
    void theCommandKeyIsControl()
    {
        QCOMPARE(MenuBarDesc::toKeySequenceText(QStringLiteral("Cmd+Q")), QStringLiteral("Ctrl+Q"));
    }

    void modalShowReturnsWhenTheWindowCloses()
    {
        QPointer<ProbeWindow> w = new ProbeWindow;
        w->runOpen();
        int accepted = 0, closings = 0;
        // With w as context, the lambda runs only if w still exists once exec starts its loop;
        // counts are copied inside because w is deleted before exec returns.
        QTimer::singleShot(0, w, [&] {
            QTest::keyClick(w, Qt::Key_Return);
            accepted = w->accepted;
            closings = w->closings;
        });
        w->exec();
        QCOMPARE(accepted, 1);
        QCOMPARE(closings, 1);
        // The modal run deletes a window that deletes itself on close.
        QVERIFY(!w);
    }

    // A tool window shown for another window becomes that window's modal
    // dialog: its parent is the opener's window, nothing else takes input
    // while it is up, and the framework centres it on the opener.
    void modalShowBelongsToTheOpener()
    {
        QPointer<ProbeWindow> opener = new ProbeWindow;
        opener->setFixedContentSize(600, 400);
        opener->move(40, 30);
        opener->show();
        QVERIFY(QTest::qWaitForWindowExposed(opener));
        QPointer<ProbeWindow> tool = new ProbeWindow;
        tool->runOpen();
        // The tool has no parent until showModal gives it one, which the timer below observes
        // during the modal run.
        QVERIFY(!tool->parentWidget());
        bool modalIsTool = false;
        bool parentIsOpener = false;
        Qt::WindowType type = Qt::Widget;
        Qt::WindowModality modality = Qt::NonModal;
        QPoint toolCentre, openerCentre;
        QTimer::singleShot(0, tool, [&] {
            modalIsTool = QApplication::activeModalWidget() == tool;
            parentIsOpener = tool->parentWidget() == opener;
            type = tool->windowType();
            modality = tool->windowModality();
            toolCentre = tool->frameGeometry().center();
            openerCentre = opener->frameGeometry().center();
            tool->ok->click();
        });
        // Any control of the opener stands for its window.
        tool->showModal(opener->cancel);
        QVERIFY(modalIsTool);
        QVERIFY(parentIsOpener);
        QCOMPARE(type, Qt::Dialog);
        QCOMPARE(modality, Qt::ApplicationModal);
        // Two pixels of slack allow for rounding when the framework centres the tool.
        QVERIFY2((toolCentre - openerCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("tool centred at %1,%2, opener at %3,%4")
                                .arg(toolCentre.x()).arg(toolCentre.y())
                                .arg(openerCentre.x()).arg(openerCentre.y())));
        QVERIFY(!tool);
        // The opener keeps its own default button.
        QVERIFY(opener->ok->isDefault());
        opener->close();
    }

    // A control that follows the right edge stops at its limit while the
    // window is narrow and comes back to its anchored place exactly.
    void leftLimitHoldsOnlyWhereItIsReached()
    {
        ProbeWindow* w = new ProbeWindow;
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Trace: at width 260 the anchored x is 260-20-80=160, above the limit; at 200 it would be
        // 100 and stops at 150; at 300 it returns to 200.
        w->setLeftLimit(w->ok, 150);
        w->show();
        w->setContentSize(260, 200);
        QCOMPARE(w->ok->geometry(), QRect(160, 170, 80, 22));
        w->setContentSize(200, 200);
        QCOMPARE(w->ok->geometry(), QRect(150, 170, 80, 22));
        w->setContentSize(120, 250);
        // Height still follows the bottom anchor: 250-8-22=220.
        QCOMPARE(w->ok->geometry(), QRect(150, 220, 80, 22));
        w->setContentSize(300, 200);
        QCOMPARE(w->ok->geometry(), QRect(200, 170, 80, 22));
        w->close();
    }

    // Rows wider than the room beside the arrow make the popup's font
    // smaller until they fit, never below the floor; rows that fit keep it.
    void popupRowsFitTheirRoom_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shrinks");
        QTest::newRow("short rows") << QStringList{QStringLiteral("2"), QStringLiteral("3")} << 47 << false;
        QTest::newRow("a long row") << QStringList{QStringLiteral("Tile Square"), QStringLiteral("Use Depthmap Height")}
                                    << 144 << true;
        QTest::newRow("longer than any size") << QStringList{QString(60, QLatin1Char('W'))} << 144 << true;
    }

    void popupRowsFitTheirRoom()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, width);
        QFETCH(bool, shrinks);
        QComboBox popup;
        popup.setFont(DesignWindow::designFont(12));
        popup.addItems(rows);
        popup.resize(width, 20);
        QStyleOptionComboBox option;
        option.initFrom(&popup);
        option.subControls = QStyle::SC_All;
        // Room is the edit field's width less 2 pixels, the margin this test allows beside the
        // text.
        const int room = popup.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                                       &popup).width() - 2;
        auto widest = [&](const QFont& font) {
            int w = 0;
            for (const QString& row : rows)
                w = std::max(w, QFontMetrics(font).horizontalAdvance(row));
            return w;
        };
        const bool fitsAtDesign = widest(popup.font()) <= room;
        QCOMPARE(!fitsAtDesign, shrinks);
        // Nine is the floor: the font may get smaller but never below 9 pixels.
        DesignWindow::fitRowsToPopup(&popup, 9);
        const int size = popup.font().pixelSize();
        if (!shrinks) {
            QCOMPARE(size, 12);
            return;
        }
        QVERIFY(size < 12);
        QVERIFY(size >= 9);
        // The 60-W row still overflows at the floor, so the largest-fit check holds only above it.
        if (size > 9) {
            // The largest size that fits.
            QVERIFY(widest(popup.font()) <= room);
            QFont larger = popup.font();
            larger.setPixelSize(size + 1);
            QVERIFY(widest(larger) > room);
        }
    }

    void escapePressesTheCancelButtonOnly()
    {
        QPointer<ProbeWindow> w = new ProbeWindow;
        w->show();
        QTest::keyClick(w, Qt::Key_Escape);
        QCOMPARE(w->cancelled, 1);
        QVERIFY(w->isClosed());

        // Without a cancel button Escape does nothing.
        QPointer<ProbeWindow> other = new ProbeWindow;
        // Removing the cancel button leaves Escape with no button to press.
        other->setCancelButton(nullptr);
        other->show();
        QTest::keyClick(other, Qt::Key_Escape);
        QVERIFY(!other->isClosed());
        other->close();
    }

    void windowManagerCloseNeedsACloseBoxAndRespectsTheVeto()
    {
        ProbeWindow* w = new ProbeWindow;
        w->setCloseBox(false);
        w->show();
        // With the close box off, a close from the window manager is ignored.
        WindowTests::closeFromWindowManager(w);
        QVERIFY(!w->isClosed());

        w->veto = true;
        // A close from code still asks cancelClose, which vetoes here.
        w->close();
        QVERIFY(!w->isClosed());
        QCOMPARE(w->closings, 0);
        w->veto = false;
        w->close();
        QVERIFY(w->isClosed());
        QCOMPARE(w->closings, 1);
    }

    void anchoredControlsKeepTheirDistances()
    {
        ProbeWindow* w = new ProbeWindow;
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->show();
        w->setContentSize(500, 300);
        QCOMPARE(w->contentSize(), QSize(500, 300));
        // At 500 by 300, ok keeps its 20 and 8 margins: x=500-20-80=400, y=300-8-22=270.
        QCOMPARE(w->ok->geometry(), QRect(400, 270, 80, 22));
        QCOMPARE(w->cancel->geometry(), QRect(100, 170, 80, 22));
        QCOMPARE(w->wide->geometry(), QRect(10, 10, 480, 20));
        // Shrinking past a control and growing back restores it exactly.
        w->setContentSize(100, 300);
        // Shrinking to 100 first checks that the squeeze is not kept when the window grows back.
        w->setContentSize(300, 200);
        QCOMPARE(w->wide->geometry(), QRect(10, 10, 280, 20));
        // A control moved by code keeps its new distance.
        w->ok->setGeometry(150, 100, 80, 22);
        w->setContentSize(310, 210);
        QCOMPARE(w->ok->geometry(), QRect(160, 110, 80, 22));
        w->close();
    }

    void menusEnableByFlagAndHandler()
    {
        ProbeWindow* w = new ProbeWindow;
        w->installMenuBar(probeMenus());
        // The menu bar does not take room from the 300 by 200 content.
        QCOMPARE(w->contentSize(), QSize(300, 200));
        int opened = 0, saved = 0;
        w->bindMenuHandler(QStringLiteral("mnuOpen"), [&] { ++opened; return true; });
        w->bindMenuHandler(QStringLiteral("mnuSave"), [&] { ++saved; return true; });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // While enableMenuItems leaves Save disabled, choosing it returns false and runs no
        // handler.
        QVERIFY(!w->chooseMenuItem(QStringLiteral("mnuSave")));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpen")));
        w->saveEnabled = true;
        // Setting the flag alone lets Save through, so choosing an item asks enableMenuItems again
        // first.
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuSave")));
        QCOMPARE(opened, 1);
        QCOMPARE(saved, 1);
        QCOMPARE(w->menuItem(QStringLiteral("mnuOpen"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QVERIFY(w->menuItem(QStringLiteral("UntitledSeparator"))->isSeparator());

        // The shortcut sees the state as the menu would.
        w->saveEnabled = false;
        // Save is disabled here and the flag is then raised without a refresh; Ctrl+S still
        // reaches the handler, so the shortcut rechecks the state before acting.
        w->refreshMenus();
        w->saveEnabled = true;
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saved, 2);
        w->close();
    }

    void keyStateFollowsPressAndRelease()
    {
        // KeyState is one shared instance, so the test starts and ends with H up to leave nothing
        // for later tests.
        KeyState& keys = KeyState::instance();
        ProbeWindow* w = new ProbeWindow;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(!keys.isDown(Qt::Key_H));
        QTest::keyPress(w->windowHandle(), Qt::Key_H);
        QVERIFY(keys.isDown(Qt::Key_H));
        // Auto-repeat presses change nothing; the release ends it.
        QTest::keyRelease(w->windowHandle(), Qt::Key_H);
        QVERIFY(!keys.isDown(Qt::Key_H));
        // clear releases every key held, including one set by code rather than by an event.
        keys.setDown(Qt::Key_H, true);
        keys.clear();
        QVERIFY(!keys.isDown(Qt::Key_H));
        w->close();
    }

    void implicitInstanceIsFreshAfterClose()
    {
        const int before = ProbeWindow::made;
        // The first call both creates and opens the window; later calls return it while it stays
        // open.
        ProbeWindow* first = implicitInstance<ProbeWindow>();
        QCOMPARE(first->opens, 1);
        QCOMPARE(implicitInstance<ProbeWindow>(), first);
        QCOMPARE(openInstance<ProbeWindow>(), first);
        first->close();
        // openInstance only finds an open window and never creates one.
        QVERIFY(!openInstance<ProbeWindow>());
        ProbeWindow* second = implicitInstance<ProbeWindow>();
        QVERIFY(second != first);
        // One construction per implicitInstance call that found no open window, two in all.
        QCOMPARE(ProbeWindow::made, before + 2);
        second->close();
    }
};

QTEST_MAIN(DesignWindowTest)
#include "test_DesignWindow.moc"
