/*
 * Tests the floating-objects window's menu bar: one shared description must list the File and Help
 * menus with exact names, texts, shortcuts and flags. Each window built from it must show
 * identical menus, and keyboard shortcuts must follow the items' enabled state. init and cleanup
 * both call WindowFixture::reset, so windows from frmFloatingObjects::instance() do not carry over
 * between tests. ScriptedUserDialogs answers prompts and records each one asked.
 */
#include "ScriptedUserDialogs.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "floating/frmFloatingObjects.h"
#include "floating/mbFloatingObject.h"
#include "shell/App.h"
#include "shell/frmMain.h"

#include <QMenu>
#include <QMenuBar>
#include <QtTest>

using namespace WindowTests;

namespace {

// Expected values for one File item, compared field by field against MenuBarDesc::Item.
struct Entry
{
    QString name;
    QString text;
    QString shortcut;
    bool autoEnable;
};

// Eleven File entries in display order, where "-" text marks a separator; Save and Print are the
// only ones with autoEnable false, which the shortcut test relies on.
QList<Entry> fileMenu()
{
    return {
        {"mnuOpenBackgroundTexture", "&Open Background", "", true},
        {"mnuFloatingCreateTexture", "Create Background Texture", "", true},
        {"UntitledItem2", "-", "", true},
        {"mnuFloatingOpenOverlay", "Open Overlay Picture", "", true},
        {"UntitledItem1", "-", "", true},
        {"mnuFloatingSavePicture", "&Save Picture", "Cmd+S", false},
        {"UntitledItem3", "-", "", true},
        {"mnuFloatingPageSetup", "Page Setup", "", true},
        {"mnuFloatingPrint", "&Print Picture", "Cmd+P", false},
        {"UntitledSeparator", "-", "", true},
        {"mnuFloatingClose", "&Close", "Cmd+W", true},
    };
}

} // namespace

class MbFloatingObjectTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void descriptionHasTwoMenusInOrder()
    {
        const MenuBarDesc& bar = mbFloatingObject();
        // Comparing addresses checks that repeated calls return the same description object rather
        // than a new one.
        QCOMPARE(&bar, &mbFloatingObject());
        QCOMPARE(int(bar.menus().size()), 2);
        QCOMPARE(bar.menus()[0].name, QStringLiteral("FileMenu"));
        QCOMPARE(bar.menus()[0].text, QStringLiteral("&File"));
        QCOMPARE(bar.menus()[1].name, QStringLiteral("HelpMenu"));
        QCOMPARE(bar.menus()[1].text, QStringLiteral("&Help"));

        const QList<Entry> expected = fileMenu();
        const auto& items = bar.menus()[0].items;
        QCOMPARE(int(items.size()), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const MenuBarDesc::Item& item = items[size_t(i)];
            QCOMPARE(item.name, expected[i].name);
            QCOMPARE(item.text, expected[i].text);
            QCOMPARE(item.shortcut, expected[i].shortcut);
            QCOMPARE(item.autoEnable, expected[i].autoEnable);
            QVERIFY(item.visible);
            QCOMPARE(item.role, MenuBarDesc::Role::Plain);
        }

        const auto& help = bar.menus()[1].items;
        QCOMPARE(int(help.size()), 2);
        QCOMPARE(help[0].name, QStringLiteral("mnuFloatingHelp"));
        QCOMPARE(help[0].text, QStringLiteral("Open Help in Browser"));
        QCOMPARE(help[0].role, MenuBarDesc::Role::Plain);
        QCOMPARE(help[1].name, QStringLiteral("mnuPrefs"));
        QCOMPARE(help[1].text, QStringLiteral("Preferences"));
        QCOMPARE(help[1].role, MenuBarDesc::Role::Preferences);
        for (const auto& item : help)
            QVERIFY(item.shortcut.isEmpty() && item.autoEnable);
    }

    // A second window shows the same menus, built from the one description.
    void everyWindowShowsTheSameMenus()
    {
        QStringList first;
        // The reset at the end of each round makes instance() supply a fresh window in round 1,
        // whose menus must match round 0 entry for entry.
        for (int round = 0; round < 2; ++round) {
            frmFloatingObjects* w = frmFloatingObjects::instance();
            QStringList seen;
            for (QAction* menuAction : w->menuBarWidget()->actions()) {
                // Menus add "objectName=text"; items add "objectName=text/shortcut", with
                // separators written as "-".
                seen << menuAction->menu()->objectName() + QLatin1Char('=') + menuAction->text();
                for (QAction* a : menuAction->menu()->actions())
                    seen << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text())
                                + QLatin1Char('/') + a->shortcut().toString();
            }
            QCOMPARE(w->FileMenu()->actions().size(), 11);
            QCOMPARE(w->HelpMenu()->actions().size(), 2);
            QVERIFY(w->UntitledItem2()->isSeparator());
            QVERIFY(w->UntitledSeparator()->isSeparator());
            QCOMPARE(w->mnuPrefs()->menuRole(), QAction::PreferencesRole);
            if (round == 0)
                first = seen;
            else
                QCOMPARE(seen, first);
            WindowFixture::reset();
        }
        // The description's "Cmd+S" reads back as "Ctrl+S" because QKeySequence::toString gives
        // the portable form, where Ctrl is the modifier Qt maps to Command on macOS.
        QVERIFY(first.contains(QStringLiteral("mnuFloatingSavePicture=&Save Picture/Ctrl+S")));
    }

    // Disabled items' shortcuts do nothing; Cmd+W closes by the ordinary path.
    void shortcutsFollowTheEnabledState()
    {
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        frmFloatingObjects* w = frmFloatingObjects::instance();
        QApplication::setActiveWindow(w);
        // Nothing is modified yet, so Save and Print are disabled and these presses must open no
        // dialog.
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(dialogs.asked.empty());

        // Marking the window modified enables Save; exactly one save dialog opens, and the window
        // is still modified afterwards.
        w->Modified(true);
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        const auto saves = dialogs.askedOf(QStringLiteral("save"));
        QCOMPARE(int(saves.size()), 1);
        QCOMPARE(saves[0].file.defaultName, QStringLiteral("New Stereogram Image"));
        QVERIFY(w->Modified());

        // The queued Cancel answers the "Save Stereogram?" prompt, so Cmd+W must leave the window
        // open with its menu bar.
        dialogs.messageAnswers.push_back(UserDialogs::Button::Cancel);
        // QPointer turns null if the window is deleted, so the last check accepts either deletion
        // or a closed window.
        QPointer<frmFloatingObjects> guard = w;
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(guard && !guard->isClosed());
        QVERIFY(guard->menuBarWidget());
        QCOMPARE(dialogs.messages(), QStringList({QStringLiteral("Save Stereogram?")}));

        // With no unsaved changes, Cmd+W closes without a prompt.
        w->Modified(false);
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!guard || guard->isClosed());
    }
};

QTEST_MAIN(MbFloatingObjectTest)
#include "test_mbFloatingObject.moc"
