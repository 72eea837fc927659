/*
 * Tests the caption dialog of the text tool: its fixed layout, the refusal of blank captions with
 * a message, the trimming and storing of an accepted caption in Module1::gString, which keys close
 * it, and that each new window starts with an empty field. init resets the window fixture and
 * seeds gString with "earlier", so a test can tell whether the dialog wrote to it. The scripted
 * dialogs record each message instead of showing it. cleanup resets again, so no window carries
 * over into the next test.
 */
#include "depthmap/frmTextTool.h"
#include "shell/Module1Globals.h"
#include "ScriptedUserDialogs.h"
#include "WindowFixture.h"
#include "WindowTests.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class frmTextToolTest : public QObject
{
    Q_OBJECT

    ScriptedUserDialogs* dialogs = nullptr;

private Q_SLOTS:
    void init()
    {
        // The reset hands back the scripted dialogs now installed; they are kept so tests can read
        // back the messages that were asked for.
        dialogs = &WindowFixture::reset();
        // A marker value: a refused caption must leave it untouched, and an accepted one must
        // replace it.
        Module1::gString = QStringLiteral("earlier");
    }

    void cleanup() { WindowFixture::reset(); }

    void windowMatchesItsDesign()
    {
        frmTextTool* w = frmTextTool::instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Text Tool Caption"));
        QCOMPARE(w->contentSize(), QSize(356, 90));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!w->hasCloseBox());
        QVERIFY(!w->menuBarWidget());
        QCOMPARE(w->StaticText1->geometry(), QRect(21, 14, 58, 20));
        QCOMPARE(w->StaticText1->text(), QStringLiteral("Caption:"));
        QCOMPARE(w->EditField1->geometry(), QRect(83, 14, 253, 22));
        QVERIFY(w->EditField1->text().isEmpty());
        QCOMPARE(w->PushButton1->geometry(), QRect(256, 52, 80, 22));
        QCOMPARE(w->PushButton1->text(), QStringLiteral("&OK"));
        QVERIFY(w->PushButton1->isDefault());
        // Looking the control up by name must give the same widget as the member.
        QCOMPARE(w->control(QStringLiteral("EditField1")), w->EditField1);
    }

    void blankCaptionsAreRefused_data()
    {
        QTest::addColumn<QString>("typed");
        // Whitespace-only input of several kinds; each must be treated like an empty field.
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "    ";
        QTest::newRow("tab and newline") << "\t \n";
    }
    void blankCaptionsAreRefused()
    {
        QFETCH(QString, typed);
        frmTextTool* w = frmTextTool::instance();
        w->EditField1->setText(typed);
        w->PushButton1->click();
        QCOMPARE(dialogs->messages(), QStringList({"Please enter a caption for the text tool."}));
        QCOMPARE(dialogs->askedOf("message").at(0).message.icon, 0);
        // A refusal keeps the dialog open, leaves the typed text exactly as it was (untrimmed),
        // and leaves gString at its seeded value.
        QVERIFY(!w->isClosed());
        QCOMPARE(w->EditField1->text(), typed);
        QCOMPARE(Module1::gString, QStringLiteral("earlier"));
    }

    void captionIsTrimmedAndKept_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << "Hello" << "Hello";
        QTest::newRow("spaces around") << "   Hello World  " << "Hello World";
        // Only leading and trailing whitespace is removed; the double space inside stays.
        QTest::newRow("two spaces inside") << "a  b" << "a  b";
    }
    void captionIsTrimmedAndKept()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        frmTextTool* w = frmTextTool::instance();
        w->EditField1->setText(typed);
        w->PushButton1->click();
        QVERIFY(w->isClosed());
        QCOMPARE(Module1::gString, kept);
        // An accepted caption closes the window without any message.
        QVERIFY(dialogs->messages().isEmpty());
    }

    void returnConfirmsAndEscapeDoesNot()
    {
        frmTextTool* w = frmTextTool::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Neither Escape nor a close request from the window manager (next step) may close the
        // dialog; only confirming does.
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!w->isClosed());
        WindowTests::closeFromWindowManager(w);
        QVERIFY(!w->isClosed());
        w->EditField1->setFocus();
        QTest::keyClicks(w->EditField1, QStringLiteral(" Typed "));
        // Return confirms because the OK button is the default. The typed " Typed " is trimmed to
        // "Typed" before it is stored.
        QTest::keyClick(w->EditField1, Qt::Key_Return);
        QVERIFY(w->isClosed());
        QCOMPARE(Module1::gString, QStringLiteral("Typed"));
    }

    void everyOpeningStartsEmpty()
    {
        frmTextTool* first = frmTextTool::instance();
        // While the window is open, instance() hands back the same window.
        QCOMPARE(frmTextTool::instance(), first);
        first->EditField1->setText(QStringLiteral("Remembered?"));
        first->PushButton1->click();
        // Delivers pending deferred-delete events before the window is asked for again. The check
        // that follows requires the window handed out next to start with an empty field, not with
        // "Remembered?".
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmTextTool* second = frmTextTool::instance();
        QVERIFY(second->EditField1->text().isEmpty());
    }
};

QTEST_MAIN(frmTextToolTest)
#include "test_frmTextTool.moc"
