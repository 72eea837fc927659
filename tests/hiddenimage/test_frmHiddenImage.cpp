// The hidden-image window's design, placement, menu bar and its two inputs,
// driven headless on a 1440 x 900 screen with scripted dialogs and tool
// windows.

#include "hiddenimage/frmHiddenImage.h"
#include "hiddenimage/HiddenImageFit.h"
#include "hiddenimage/TextureTile.h"
#include "hiddenimage/mbHiddenImage.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/WindowPlacement.h"
#include "shell/Module1Services.h"
#include "shell/frmMain.h"

#include "ScriptedUserDialogs.h"
#include "test_HiddenImageWindowSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace HiddenImageTest;

// Qt Test suite for the hidden-image window on a 1440 x 900 screen. Every test opens the window
// itself, answers its dialogs from queues in the scripted dialogs, and then reads back what the
// window asked and what it now holds. init and cleanup both reset the fixture, so no test sees
// another's window, answers or pictures.
class frmHiddenImageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by init from resetWindows. Tests push answers onto openAnswers, modalScripts and
    // popUpAnswers before they choose the menu item or click that uses them; askedOf and
    // messages() report afterwards what was asked and shown. An answer queued after the choice
    // reaches the next dialog, not this one.
    ScriptedUserDialogs* m_dialogs = nullptr;

    // Goes through the shared helper, so every test gets the window as the launcher shows it, not
    // one built by hand.
    frmHiddenImage* openWindow() { return openHiddenImageWindow(); }

    // The primary screen's available geometry, which leaves out any space the desktop reserves.
    // Both the containment check and the centring expectations are measured against it, not
    // against the full 1440 x 900.
    QRect area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // A depth map taken through the File menu from a file.
    void openDepthMapFile(frmHiddenImage* w, const PicturePtr& map, const QString& name = QStringLiteral("map.bmp"))
    {
        // Writes the map as a BMP into the temporary folder and queues its path as the next open
        // answer. The default name is the same on each call, so a second call overwrites the first
        // file.
        m_dialogs->openAnswers.push_back(chosenFile(writeBmp(m_dir.path(), name, map)));
        // A QVERIFY in a void helper returns only from the helper. Qt Test still records the
        // failure, but the calling test runs on to its next line.
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenDepthMap")));
        // The checks that follow read the window's pictures, so this wait has to come before them.
        ScriptedUserDialogs::waitForChosenPictures();
    }

    // Same route as openDepthMapFile but through mnuOpenHiddenTexture, and always under the name
    // texture.bmp.
    void openTextureFile(frmHiddenImage* w, const PicturePtr& texture)
    {
        m_dialogs->openAnswers.push_back(chosenFile(writeBmp(m_dir.path(), QStringLiteral("texture.bmp"), texture)));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenHiddenTexture")));
        ScriptedUserDialogs::waitForChosenPictures();
    }

    // The window lies wholly inside the screen's available area.
    void verifyOnScreen(frmHiddenImage* w)
    {
        // frameGeometry includes the window manager's frame, so the title bar must fit inside the
        // area too, not just the content.
        const QRect outer = w->frameGeometry();
        // The message gives position and size, so a failure shows where the window ended up.
        QVERIFY2(area().contains(outer), qPrintable(QStringLiteral("window %1,%2 %3x%4 outside the screen")
                                                        .arg(outer.x()).arg(outer.y())
                                                        .arg(outer.width()).arg(outer.height())));
    }

    // The anchored controls keep their designed distances to the edges.
    void verifyAnchors(frmHiddenImage* w)
    {
        // Every anchor is measured from the content size. At the designed 869 x 668, PushButton2
        // lands at (869-190, 668-42) = (679, 626), the same as its designedControls row.
        const QSize c = w->contentSize();
        // PushButton2 keeps a 20-pixel right margin (679 + 170 = 849 = 869 - 20) and a 20-pixel
        // gap below (626 + 22 = 648 = 668 - 20).
        QCOMPARE(w->PushButton2->geometry(), QRect(c.width() - 190, c.height() - 42, 170, 22));
        // At the narrowest window "View Stereogram" stops 6 pixels short of
        // the left column.
        QCOMPARE(w->PushButton3->geometry(), QRect(std::max(c.width() - 372, 196), c.height() - 42, 170, 22));
        // The progress bar starts at 209 like Canvas2 and stretches to the same 20-pixel right
        // margin: at 869 wide it is 640 wide, matching the view.
        QCOMPARE(w->ProgressBar1->geometry(), QRect(209, c.height() - 165, c.width() - 229, 20));
        // The check boxes keep a fixed left edge and fixed sizes; only their distance from the
        // bottom is anchored (668 - 133 = 535, 668 - 109 = 559 in the design).
        QCOMPARE(w->CheckBox2->geometry(), QRect(209, c.height() - 133, 196, 20));
        QCOMPARE(w->CheckBox3->geometry(), QRect(209, c.height() - 109, 283, 20));
    }

private Q_SLOTS:
    // Every expected rectangle below assumes the 1440 x 900 screen that main asks for, so the
    // suite stops at once if it got another. The temporary folder must exist because writeBmp
    // writes into it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1440, 900));
    }

    // Each test starts with fresh dialog queues, a random source seeded with 12345, and sample
    // folders turned off.
    void init() { m_dialogs = &resetWindows(); }

    // Resetting after each test too means a test that returns early on a failed check leaves no
    // window or queued answer behind.
    void cleanup() { WindowFixture::reset(); }

    // --- design -----------------------------------------------------------

    void designedControls_data()
    {
        // One row per control: its object name, its designed geometry in content coordinates, and
        // its caption (empty where the control shows none).
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");

        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(20, 173, 170, 215) << "Texture";
        QTest::newRow("Canvas1") << "Canvas1" << QRect(33, 197, 144, 144) << "";
        QTest::newRow("PopupMenu1") << "PopupMenu1" << QRect(33, 353, 144, 20) << "Tile Square";
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(20, 401, 170, 253) << "Distances";
        QTest::newRow("StaticText3") << "StaticText3" << QRect(33, 425, 100, 20) << "Min Distance";
        QTest::newRow("Slider1") << "Slider1" << QRect(33, 446, 144, 26) << "";
        QTest::newRow("StaticText4") << "StaticText4" << QRect(33, 477, 100, 20) << "Max Distance";
        QTest::newRow("Slider2") << "Slider2" << QRect(33, 498, 144, 26) << "";
        QTest::newRow("CheckBox1") << "CheckBox1" << QRect(33, 586, 144, 20) << "Invert Distances";
        QTest::newRow("PushButton1") << "PushButton1" << QRect(33, 618, 144, 22) << "Reset Distances";
        QTest::newRow("StaticText41") << "StaticText41" << QRect(33, 527, 100, 20) << "Mid Point";
        QTest::newRow("Slider3") << "Slider3" << QRect(33, 548, 144, 26) << "";
        QTest::newRow("PushButton2") << "PushButton2" << QRect(679, 626, 170, 22) << "Create Stereogram";
        // The view's designed 640 x 480 is the size a depth map must have for the window to keep
        // its design exactly.
        QTest::newRow("Canvas2") << "Canvas2" << QRect(209, 17, 640, 480) << "";
        QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(209, 503, 640, 20) << "";
        QTest::newRow("GroupBox3") << "GroupBox3" << QRect(20, 14, 170, 147) << "Depthmap";
        QTest::newRow("Canvas3") << "Canvas3" << QRect(57, 42, 100, 100) << "";
        QTest::newRow("CheckBox2") << "CheckBox2" << QRect(209, 535, 196, 20) << "Include Dots";
        QTest::newRow("CheckBox3") << "CheckBox3" << QRect(209, 559, 283, 20) << "Include Sample Depthmap Overlay";
        QTest::newRow("PushButton3") << "PushButton3" << QRect(497, 626, 170, 22) << "View Stereogram";
    }

    // Finds each control by name through the window. It checks its place, visibility and enabled
    // state, then its caption in the way that fits its type.
    void designedControls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        frmHiddenImage* w = openWindow();
        QWidget* control = w->control(name);
        QVERIFY(control);
        QCOMPARE(control->objectName(), name);
        QCOMPARE(control->geometry(), geometry);
        QVERIFY(control->isVisible());
        QVERIFY(control->toolTip().isEmpty());
        // PushButton3 is the only control that starts disabled.
        QCOMPARE(control->isEnabled(), name != QLatin1String("PushButton3"));
        // The first matching cast decides. Group boxes, labels and check boxes are also held to
        // the design's 12-pixel font, buttons and the popup to their text only, and canvases to
        // their focus policy.
        if (auto* box = qobject_cast<QGroupBox*>(control)) {
            QCOMPARE(box->title(), caption);
            QCOMPARE(box->font().pixelSize(), 12);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            QCOMPARE(label->text(), caption);
            QCOMPARE(label->font().pixelSize(), 12);
            QVERIFY(label->alignment() & Qt::AlignLeft);
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            QCOMPARE(check->text(), caption);
            QVERIFY(!check->isChecked());
            QCOMPARE(check->font().pixelSize(), 12);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), caption);
        } else if (auto* popup = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(popup->currentText(), caption);
        } else if (auto* canvas = qobject_cast<Canvas*>(control)) {
            QCOMPARE(canvas->focusPolicy(), Qt::NoFocus);
        }
    }

    // Checks the window as a whole: size, title, frame buttons, menu rows, slider ranges, timers
    // and the starting state of every field.
    void designedWindow()
    {
        frmHiddenImage* w = openWindow();
        // The designed content size; verifyAnchors measures each anchored offset from it.
        QCOMPARE(w->contentSize(), QSize(869, 668));
        // Qt shows the [*] placeholder as an asterisk only while the window is marked modified, so
        // a new window shows the bare title.
        QCOMPARE(w->windowTitle(), QStringLiteral("Mirovane - Hidden Image[*]"));
        QVERIFY(!w->isWindowModified());
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        // Not resizable.
        QCOMPARE(w->minimumSize(), w->maximumSize());

        // Three sizing rows for the texture tile; their text is what the popup shows.
        QCOMPARE(w->PopupMenu1->count(), 3);
        QCOMPARE(w->PopupMenu1->itemText(0), QStringLiteral("Tile Square"));
        QCOMPARE(w->PopupMenu1->itemText(1), QStringLiteral("Use Texture Height"));
        QCOMPARE(w->PopupMenu1->itemText(2), QStringLiteral("Use Depthmap Height"));
        // Smaller only where the longest row would not fit at the design's 12.
        QVERIFY(w->PopupMenu1->font().pixelSize() <= 12);

        // Each row gives a slider, its range and its starting value. All three share a step of 1
        // and a page step of 3.
        const struct { QSlider* slider; int low, high, value; } sliders[] = {
            {w->Slider1, 1, 16, 8}, {w->Slider2, 5, 20, 14}, {w->Slider3, 0, 255, 0}};
        for (const auto& s : sliders) {
            QCOMPARE(s.slider->minimum(), s.low);
            QCOMPARE(s.slider->maximum(), s.high);
            QCOMPARE(s.slider->value(), s.value);
            QCOMPARE(s.slider->singleStep(), 1);
            QCOMPARE(s.slider->pageStep(), 3);
            QVERIFY(s.slider->hasTracking());
            QCOMPARE(s.slider->tickPosition(), QSlider::NoTicks);
        }
        QCOMPARE(w->ProgressBar1->minimum(), 0);
        QCOMPARE(w->ProgressBar1->maximum(), 100);
        QCOMPARE(w->ProgressBar1->value(), 0);
        // As the default button, PushButton2 is pressed by Return.
        QVERIFY(w->PushButton2->isDefault());
        QVERIFY(!w->PushButton3->isEnabled());
        // Timer1 repeats every 10 ms and is stopped at first. Timer2 fires once;
        // menuBarIsBroughtUpToDateAfterOpening relies on it being pending just after the window
        // opens.
        QCOMPARE(w->Timer1->interval(), 10);
        QVERIFY(!w->Timer1->isActive());
        QVERIFY(!w->Timer1->isSingleShot());
        QCOMPARE(w->Timer2->interval(), 10);
        QVERIFY(w->Timer2->isSingleShot());

        // Every field starts empty or false, but the blank tile.
        QVERIFY(!w->pDepthMap && !w->pOrig && !w->pImage && !w->pUndoPict && !w->t);
        // Only pTexture is set at the start (the blank tile checked next); no picture is taken and
        // nothing is modified.
        QVERIFY(!w->didDepthmapOpen && !w->didTextureOpen && !w->didConvert && !w->Modified());
    }

    // The starting tile is 144 x 144: a one-pixel black border around white.
    void blankTileAndEmptyViews()
    {
        frmHiddenImage* w = openWindow();
        QVERIFY(w->pTexture);
        QCOMPARE(w->pTexture->size(), QSize(144, 144));
        // One pass over i covers all four edges: top row, bottom row, left column and right
        // column.
        for (int i = 0; i < 144; ++i) {
            QCOMPARE(w->pTexture->pixel(i, 0), qRgb(0, 0, 0));
            QCOMPARE(w->pTexture->pixel(i, 143), qRgb(0, 0, 0));
            QCOMPARE(w->pTexture->pixel(0, i), qRgb(0, 0, 0));
            QCOMPARE(w->pTexture->pixel(143, i), qRgb(0, 0, 0));
        }
        QCOMPARE(w->pTexture->pixel(1, 1), qRgb(255, 255, 255));
        QCOMPARE(w->pTexture->pixel(72, 72), qRgb(255, 255, 255));

        // The tile view shows it; the other two views are white in a frame.
        const QImage tile = shown(w->Canvas1);
        // The tile view shows the tile at full size, so the view's corners are the tile's black
        // border.
        QCOMPARE(tile.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(tile.pixel(143, 143), qRgb(0, 0, 0));
        QCOMPARE(tile.pixel(70, 70), qRgb(255, 255, 255));
        // Both picture views start white inside a one-pixel black frame. The corners and the
        // centre are enough to tell frame from fill.
        for (Canvas* view : {w->Canvas2, w->Canvas3}) {
            const QImage shot = shown(view);
            QCOMPARE(shot.pixel(0, 0), qRgb(0, 0, 0));
            QCOMPARE(shot.pixel(shot.width() - 1, shot.height() - 1), qRgb(0, 0, 0));
            QCOMPARE(shot.pixel(1, 1), qRgb(255, 255, 255));
            QCOMPARE(shot.pixel(shot.width() / 2, shot.height() / 2), qRgb(255, 255, 255));
        }
    }

    // Walks the focus chain from PopupMenu1. It skips anything that takes no Tab focus, is
    // disabled, has no name, or is not the named control itself (such as a child inside a
    // composite control). It then compares each stop with the designed order.
    void tabOrderFollowsTheDesign()
    {
        frmHiddenImage* w = openWindow();
        const QList<QWidget*> expected = {w->PopupMenu1, w->Slider1, w->Slider2, w->CheckBox1, w->PushButton1,
                                          w->Slider3, w->PushButton2, w->CheckBox2, w->CheckBox3};
        // Starting on expected[0] is why the loop begins at index 1.
        QWidget* at = w->PopupMenu1;
        for (int i = 1; i < expected.size(); ++i) {
            do {
                at = at->nextInFocusChain();
            } while (!(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled() || at->objectName().isEmpty()
                     || w->control(at->objectName()) != at);
            // Names are compared rather than pointers, so a failure reports which control came out
            // of order.
            QCOMPARE(at->objectName(), expected[i]->objectName());
        }
    }

    // A fresh window is centred on the available area in both directions.
    void firstPlacementIsCentredOnTheScreen()
    {
        frmHiddenImage* w = openWindow();
        const QRect outer = w->frameGeometry();
        // One pixel of slack allows for rounding when the window and area sizes differ by an odd
        // number.
        QVERIFY(qAbs(outer.center().x() - area().center().x()) <= 1);
        QVERIFY(qAbs(outer.center().y() - area().center().y()) <= 1);
        verifyOnScreen(w);
    }

    // --- menu bar -----------------------------------------------------------

    void menuBar()
    {
        // Checks the three menus item by item: object name, text, shortcut and visibility. It then
        // checks which items are enabled before the first render and that the description's
        // autoEnable flags agree.
        frmHiddenImage* w = openWindow();
        const QList<QAction*> menus = w->menuBarWidget()->actions();
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&Edit"));
        QCOMPARE(menus[2]->text(), QStringLiteral("&Help"));

        // A row is one menu item. A text of "-" marks a separator, an empty shortcut means none,
        // and autoEnabled is the flag expected in the menu-bar description.
        struct Row { const char* name; const char* text; const char* shortcut; bool autoEnabled; };
        const Row file[] = {
            {"mnuOpenDepthMap", "Open Depthmap", "Ctrl+O", true},
            {"mnuCreateDepthmap", "Create Depthmap", "Ctrl+N", true},
            {"UntitledSeparator", "-", "", true},
            {"mnuOpenHiddenTexture", "Open Texture", "", true},
            {"mnuCreateHiddenTexture", "Create Texture", "", true},
            {"UntitledItem2", "-", "", true},
            {"mnuSaveImage", "Save Picture", "Ctrl+S", false},
            {"UntitledItem1", "-", "", true},
            {"mnuHiddenPageSetup", "Page Setup", "", true},
            {"mnuHiddenPrint", "&Print Picture", "Ctrl+P", false},
            {"UntitledItem41", "-", "", true},
            {"FileClose", "&Close", "Ctrl+W", true},
        };
        const Row edit[] = {
            {"EditUndo", "&Undo", "Ctrl+Z", true},
            {"UntitledItem3", "-", "", true},
            {"EditCreateStereogram", "Create Stereogram", "", true},
        };
        const Row help[] = {
            {"mnuHiddenHelp", "Open Help in Browser", "", true},
            {"mnuPrefs", "Preferences", "", true},
        };
        // Compares a menu's actions with its rows in order. A separator is checked only for being
        // one; its text and shortcut are skipped.
        auto check = [&](QMenu* menu, const Row* rows, int count) {
            const QList<QAction*> items = menu->actions();
            QCOMPARE(items.size(), count);
            for (int i = 0; i < count; ++i) {
                QCOMPARE(items[i]->objectName(), QString::fromLatin1(rows[i].name));
                if (QLatin1String(rows[i].text) == QLatin1String("-")) {
                    QVERIFY(items[i]->isSeparator());
                    continue;
                }
                QCOMPARE(items[i]->text(), QString::fromLatin1(rows[i].text));
                // QKeySequence of an empty string is empty, so an item listed without a shortcut
                // must have none at all.
                QCOMPARE(items[i]->shortcut(), QKeySequence(QString::fromLatin1(rows[i].shortcut)));
                QVERIFY(items[i]->isVisible());
            }
        };
        // The counts passed must match the array lengths, or the loop reads past a table.
        check(w->FileMenu(), file, 12);
        check(w->EditMenu(), edit, 3);
        check(w->HelpMenu(), help, 2);
        // With PreferencesRole, Qt can move the action to the application menu on platforms that
        // have one.
        QCOMPARE(w->mnuPrefs()->menuRole(), QAction::PreferencesRole);

        // Before the first render only saving, printing and undo are off.
        w->refreshMenus();
        // Copies the three tables into vectors so one loop covers every item. The only items
        // expected off are save, print and undo.
        for (const auto& rows : {std::vector<Row>(std::begin(file), std::end(file)),
                                 std::vector<Row>(std::begin(edit), std::end(edit)),
                                 std::vector<Row>(std::begin(help), std::end(help))}) {
            for (const Row& row : rows) {
                const bool expected = QLatin1String(row.name) != QLatin1String("mnuSaveImage")
                                      && QLatin1String(row.name) != QLatin1String("mnuHiddenPrint")
                                      && QLatin1String(row.name) != QLatin1String("EditUndo");
                QCOMPARE(w->menuItem(QString::fromLatin1(row.name))->isEnabled(), expected);
                // Looks up the same name in the shared description and compares its autoEnable
                // flag with the row.
                const MenuBarDesc::Item* item = mbHiddenImage().findItem(QString::fromLatin1(row.name));
                QVERIFY(item);
                QCOMPARE(item->autoEnable, row.autoEnabled);
            }
        }
        // One shared description, made once.
        QCOMPARE(&mbHiddenImage(), &mbHiddenImage());
    }

    // Drives the menus by keyboard before anything is rendered. Ctrl+S and Ctrl+P must ask
    // nothing, Ctrl+O opens one dialog, Ctrl+N runs the creator, and Ctrl+W closes the window.
    void shortcutsBeforeTheFirstRender()
    {
        frmHiddenImage* w = openWindow();
        w->activateWindow();
        // The shortcuts reach the window only once it is active.
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(m_dialogs->askedOf(QStringLiteral("save")).empty());
        QVERIFY(m_dialogs->askedOf(QStringLiteral("print")).empty());
        QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("open")).size(), size_t(1));
        // The creator's scripted close hands back a 300 x 200 ramp.
        m_dialogs->modalScripts.push_back(toolHandsBack(rampPicture(300, 200)));
        QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("modal")).size(), size_t(1));
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("modal"))[0].windowName, QStringLiteral("frmDepthmapCreator"));
        // QTRY_VERIFY keeps polling the event loop, so a map that arrives after a pass through the
        // loop still counts.
        QTRY_VERIFY(w->pDepthMap);
        // Ctrl+W may delete the window; the guard then turns null instead of dangling, so the
        // check accepts either a deleted or a closed window.
        QPointer<frmHiddenImage> guard(w);
        w->activateWindow();
        // After the modal creator, focus must come back before Ctrl+W can reach the window.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!guard || guard->isClosed());
    }

    // Closes and deletes a first window, then checks that Ctrl+O still reaches a second one.
    void shortcutsWorkInTheNextWindowToo()
    {
        QPointer<frmHiddenImage> first = openWindow();
        QVERIFY(first->chooseMenuItem(QStringLiteral("FileClose")));
        // Runs the pending deleteLater deletions now; the null QPointer on the next line proves
        // the first window is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        frmHiddenImage* w = openWindow();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("open")).size(), size_t(1));
    }

    // --- depth map ----------------------------------------------------------

    void openDepthMapFromAFile()
    {
        // Opens an 800 x 300 map from a file. It then checks the dialog's wording and folder, the
        // taken map, the new layout and the thumbnail.
        frmHiddenImage* w = openWindow();
        PicturePtr map = rampPicture(800, 300);
        openDepthMapFile(w, map);

        const auto asked = m_dialogs->askedOf(QStringLiteral("open"));
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].file.title, QStringLiteral("Select a Depthmap"));
        QVERIFY(asked[0].file.prompt.isEmpty());
        // The first open of a run, without the sample folders.
        QCOMPARE(asked[0].file.initialFolder, Module1::UserPicturesFolder(false));
        QCOMPARE(asked[0].file.types.size(), size_t(1));
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("All Images"));

        QVERIFY(w->didDepthmapOpen);
        QVERIFY(samePixels(*w->pDepthMap, *map));
        // The view takes the map's own size. Content width grows by 800 - 640 = 160 to 1029;
        // height stays 668 because 300 is below the designed 480.
        QCOMPARE(w->Canvas2->size(), QSize(800, 300));
        QCOMPARE(w->contentSize(), QSize(1029, 668));
        verifyAnchors(w);
        verifyOnScreen(w);
        QVERIFY(m_dialogs->messages().isEmpty());
        // Taking a depth map is not a change to the document.
        QVERIFY(!w->isWindowModified());

        // The thumbnail is the whole map squeezed into 100 x 100.
        const QImage thumb = shown(w->Canvas3);
        // Red rises from under 20 near the left to over 235 near the right, with about 128 in the
        // middle. This shows the whole 800-wide map is squeezed into the thumbnail, not cropped.
        QVERIFY(qRed(thumb.pixel(2, 50)) < 20);
        QVERIFY(qRed(thumb.pixel(97, 50)) > 235);
        QVERIFY(qAbs(qRed(thumb.pixel(50, 50)) - 128) < 12);
    }

    // A 640 x 480 map fills the designed view exactly, so neither the window nor the view changes
    // size.
    void depthMapOfTheDesignedSizeKeepsTheDesign()
    {
        frmHiddenImage* w = openWindow();
        openDepthMapFile(w, rampPicture(640, 480));
        QCOMPARE(w->contentSize(), QSize(869, 668));
        QCOMPARE(w->Canvas2->geometry(), QRect(209, 17, 640, 480));
        verifyAnchors(w);
    }

    // Where the open dialogs start: the sample folder when the preference
    // asks for it; else the user's pictures folder, and once a picture has
    // been chosen, that picture's folder.
    void sampleFolderStartsTheOpenDialogs()
    {
        // Opens five times with the sample preference on, off, off with a chosen file, off, and on
        // again, and records where each dialog started.
        frmHiddenImage* w = openWindow();
        QDir app(Module1::AppPath());
        // Notes whether the sample folder already existed, so the test removes only a folder it
        // made itself.
        const bool made = !app.exists(QStringLiteral("Samples/Depthmaps"));
        QVERIFY(app.mkpath(QStringLiteral("Samples/Depthmaps")));
        const QString chosen = writeBmp(m_dir.path(), QStringLiteral("map.bmp"), rampPicture(64, 48));
        // Sets the preference for this open. An empty answer queues nothing for the dialog.
        auto open = [&](bool samples, const QString& answer) {
            App::instance()->Default2SampleFolders = samples;
            if (!answer.isEmpty())
                m_dialogs->openAnswers.push_back(chosenFile(answer));
            QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenDepthMap")));
            ScriptedUserDialogs::waitForChosenPictures();
        };
        // Expected starts: samples, pictures, pictures, the chosen file's folder, and samples
        // again. A chosen folder counts only while the preference is off.
        open(true, QString());
        open(false, QString());
        open(false, chosen);
        open(false, QString());
        open(true, QString());
        // Restores the preference before the checks, since a failed QCOMPARE returns at once.
        App::instance()->Default2SampleFolders = false;
        if (made)
            app.rmpath(QStringLiteral("Samples/Depthmaps"));

        const auto asked = m_dialogs->askedOf(QStringLiteral("open"));
        QCOMPARE(asked.size(), size_t(5));
        // Compares canonical paths, so links and relative parts in the two spellings of a folder
        // do not matter.
        const QString samples = QDir(app.filePath(QStringLiteral("Samples/Depthmaps"))).canonicalPath();
        QCOMPARE(QDir(asked[0].file.initialFolder).canonicalPath(), samples);
        QCOMPARE(asked[1].file.initialFolder, Module1::UserPicturesFolder(false));
        QCOMPARE(asked[2].file.initialFolder, Module1::UserPicturesFolder(false));
        QCOMPARE(QDir(asked[3].file.initialFolder).canonicalPath(), QDir(m_dir.path()).canonicalPath());
        QCOMPARE(QDir(asked[4].file.initialFolder).canonicalPath(), samples);
    }

    // Four ways an open can fail: cancelled, not a picture, a file cut short, and a file that does
    // not exist.
    void depthMapFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cancel");
        // Below the words, why the file could not be opened.
        QTest::addColumn<QString>("reason");

        // An empty FileResult is the cancelled answer; no message is expected.
        QTest::newRow("cancelled") << QByteArray() << QString() << true << QString();
        QTest::newRow("not a picture")
            << QByteArray("this is no bitmap at all") << "broken.bmp" << false
            << QStringLiteral("“broken.bmp” is not a readable BMP picture; it may be damaged or cut short.");
        // Six bytes, given with an explicit length so the zero bytes inside are kept.
        QTest::newRow("truncated bitmap")
            << QByteArray("BM\x36\x00\x10\x00", 6) << "short.bmp" << false
            << QStringLiteral("“short.bmp” is not a readable BMP picture; it may be damaged or cut short.");
        // No content, so the file is removed and not written again, and the path is missing when
        // the dialog answers.
        QTest::newRow("missing file") << QByteArray() << "missing.bmp" << false
                                      << QStringLiteral("“missing.bmp” could not be found.");
    }

    // Each failure must leave no map, no open flag and the old size. The tile is still rebuilt.
    void depthMapFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(bool, cancel);
        QFETCH(QString, reason);
        frmHiddenImage* w = openWindow();
        // A texture is taken first so the tile has something to be rebuilt from, which makes the
        // rebuild visible.
        openTextureFile(w, patternPicture(100, 100));
        PicturePtr tileBefore = w->pTexture;
        const QSize sizeBefore = w->contentSize();

        if (cancel) {
            m_dialogs->openAnswers.push_back({});
        } else {
            const QString path = m_dir.filePath(name);
            // Removes any file left from an earlier row, so only this row's content is at the
            // path.
            QFile::remove(path);
            if (!content.isEmpty()) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(content);
            }
            m_dialogs->openAnswers.push_back(chosenFile(path));
        }
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenDepthMap")));
        ScriptedUserDialogs::waitForChosenPictures();

        if (cancel) {
            QVERIFY(m_dialogs->messages().isEmpty());
        } else {
            // The window shows one message: a heading, a blank line, then the reason from the row.
            QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Error opening picture.\n\n") + reason});
            QCOMPARE(m_dialogs->askedOf(QStringLiteral("message"))[0].message.icon, 2);
        }
        QVERIFY(!w->pDepthMap);
        QVERIFY(!w->didDepthmapOpen);
        QCOMPARE(w->contentSize(), sizeBefore);
        // The tile is made again all the same: a new picture, the same size.
        QVERIFY(w->pTexture != tileBefore);
        // The rebuilt tile is a new picture of the old size.
        QCOMPARE(w->pTexture->size(), tileBefore->size());
    }

    // Takes a 784 x 480 drawing from the creator while the window stands at (20, 30). Content
    // width grows by 144 to 1013, the window is centred across, and its top stays where it was.
    void depthMapFromTheCreator()
    {
        frmHiddenImage* w = openWindow();
        // Put the window off centre first: taking the map centres it across.
        w->move(20, 30);
        PicturePtr drawing = rampPicture(784, 480);
        m_dialogs->modalScripts.push_back(toolHandsBack(drawing));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuCreateDepthmap")));

        QCOMPARE(m_dialogs->askedOf(QStringLiteral("modal"))[0].windowName, QStringLiteral("frmDepthmapCreator"));
        QVERIFY(w->didDepthmapOpen);
        // The window holds its own picture, not the slot's pointer.
        QVERIFY(w->pDepthMap != Module1::gPicture);
        QVERIFY(samePixels(*w->pDepthMap, *drawing));
        QCOMPARE(w->Canvas2->size(), QSize(784, 480));
        QCOMPARE(w->contentSize(), QSize(1013, 668));
        const QRect outer = w->frameGeometry();
        // The left edge is where WindowPlacement centres the window horizontally; the vertical
        // position is left alone.
        QCOMPARE(outer.left(), WindowPlacement::place(outer, area(), WindowPlacement::centredAcross())->x());
        QCOMPARE(outer.top(), 30);
        verifyAnchors(w);

        // The window has a copy of its own: changing the slot's picture
        // later changes nothing here.
        PicturePtr expected = drawing->clone();
        // toolHandsBack put this very drawing into the slot, so filling the slot repaints the
        // drawing too. That is why the expected copy is cloned before the fill.
        Module1::gPicture->fill(qRgb(1, 2, 3));
        QVERIFY(samePixels(*w->pDepthMap, *expected));
    }

    // With no script, the creator closes by its own means. The 784 x 480 size is the 640-wide
    // design plus 72 on each side.
    void depthMapOfTheRealCreator()
    {
        // The creator's own close hands back its drawing with 72 pixels of
        // ambient grey on each side.
        frmHiddenImage* w = openWindow();
        m_dialogs->modalScripts.push_back(nullptr);
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuCreateDepthmap")));
        QVERIFY(Module1::gPicture);
        QVERIFY(w->pDepthMap);
        QCOMPARE(w->pDepthMap->size(), QSize(784, 480));
        verifyOnScreen(w);
    }

    // At the narrowest window, 562 wide, "View Stereogram" stops 6 pixels
    // short of the Distances group box instead of touching it, and still
    // stands 6 pixels clear of "Create Stereogram"; a wider picture brings
    // it back to its anchored place.
    void narrowestWindowKeepsViewStereogramClear()
    {
        // A 50 x 50 picture opened directly, without a dialog, shrinks the window to its
        // narrowest.
        frmHiddenImage* w = openWindow();
        w->OpenThisPicture(rampPicture(50, 50));
        // At 562 wide, Distances spans 20 to 190. PushButton2 sits at 562 - 190 = 372, and
        // PushButton3 is held at 196, ending at 366, which leaves the 6-pixel gap on both sides.
        QCOMPARE(w->contentSize().width(), HiddenImageFit::MinWidth);
        const QRect column = w->GroupBox2->geometry();
        const QRect view = w->PushButton3->geometry();
        const QRect create = w->PushButton2->geometry();
        QCOMPARE(view.left() - (column.left() + column.width()), 6);
        QVERIFY(create.left() - (view.left() + view.width()) >= 6);
        QCOMPARE(view.size(), QSize(170, 22));
        QVERIFY(!view.intersects(column));

        // A picture of the designed size puts both buttons back at their designed places.
        w->OpenThisPicture(rampPicture(640, 480));
        QCOMPARE(w->contentSize(), QSize(869, 668));
        QCOMPARE(w->PushButton3->geometry(), QRect(497, 626, 170, 22));
        QCOMPARE(w->PushButton2->geometry(), QRect(679, 626, 170, 22));
    }

    // Edge sizes: a single pixel, a very wide strip, the widest picture allowed, a tall thin
    // column, and one larger than the screen.
    void picturesOfEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1 x 1") << QSize(1, 1);
        QTest::newRow("20000 x 300 strip") << QSize(20000, 300);
        QTest::newRow("32767 wide") << QSize(32767, 4);
        QTest::newRow("3 x 8000 column") << QSize(3, 8000);
        QTest::newRow("larger than the screen") << QSize(1400, 1000);
    }

    // Every size must open without a message and leave the window on screen with its anchors kept.
    // The same picture then becomes the texture under each sizing row.
    void picturesOfEverySize()
    {
        QFETCH(QSize, size);
        frmHiddenImage* w = openWindow();
        openDepthMapFile(w, rampPicture(size.width(), size.height()));
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(w->pDepthMap->size(), size);
        verifyOnScreen(w);
        verifyAnchors(w);
        const QSize content = w->contentSize();
        // A picture taller than the screen allows caps the window at the available height; any
        // other keeps the designed 668.
        QVERIFY(content.height() == 668 || w->frameGeometry().height() == area().height());
        // The view has the map's size, or what the screen leaves of it.
        QCOMPARE(w->Canvas2->width(), std::min(size.width(), content.width() - 229));
        QCOMPARE(w->Canvas2->height(), std::min(size.height(), content.height() - 188));
        // The buttons stand clear of the left column.
        QVERIFY(w->PushButton3->geometry().left() >= w->GroupBox2->geometry().right() + 1 + 6);
        QVERIFY(w->PushButton2->geometry().left() >= w->PushButton3->geometry().right() + 1 + 6);
        QVERIFY(!shown(w).isNull());

        // The same picture as a texture, under every sizing row.
        openTextureFile(w, patternPicture(size.width(), size.height()));
        // The texture opens without a message at any of these sizes.
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(w->pOrig->size(), size);
        // Row 0 always gives a 72 x 72 tile. Rows 1 and 2 give a 144-wide tile as high as the
        // picture, since texture and map share that height here.
        for (int row = 0; row < 3; ++row) {
            w->PopupMenu1->setCurrentIndex(row);
            // The texture and the depth map are equally high here.
            const QSize expected = row == 0 ? QSize(72, 72) : QSize(144, size.height());
            QCOMPARE(w->pTexture->size(), expected);
            QVERIFY(!shown(w->Canvas1).isNull());
        }
    }

    // A 40000 x 2 picture, saved straight through QImage, is refused by both inputs with the same
    // reason.
    void picturesBeyondTheLimitsAreRefused()
    {
        frmHiddenImage* w = openWindow();
        QImage tooWide(40000, 2, QImage::Format_RGB32);
        tooWide.fill(Qt::gray);
        const QString path = m_dir.filePath(QStringLiteral("too-wide.bmp"));
        QVERIFY(tooWide.save(path, "BMP"));

        m_dialogs->openAnswers.push_back(chosenFile(path));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenDepthMap")));
        ScriptedUserDialogs::waitForChosenPictures();
        m_dialogs->openAnswers.push_back(chosenFile(path));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenHiddenTexture")));
        ScriptedUserDialogs::waitForChosenPictures();
        const QString reason =
            QStringLiteral("“too-wide.bmp” is 40000 x 2 pixels; pictures can be at most 32767 pixels wide and high.");
        // The two inputs word their headings differently: "Error opening picture." for the depth
        // map and "Unable to open picture file." for the texture.
        QCOMPARE(m_dialogs->messages(), (QStringList{QStringLiteral("Error opening picture.\n\n") + reason,
                                                     QStringLiteral("Unable to open picture file.\n\n") + reason}));
        QVERIFY(!w->pDepthMap && !w->pOrig);
        QVERIFY(!w->didDepthmapOpen && !w->didTextureOpen);
        // Neither refusal changes the window's size.
        QCOMPARE(w->contentSize(), QSize(869, 668));
    }

    // --- texture ------------------------------------------------------------

    void openTextureFromAFile()
    {
        // A 200 x 100 texture under the default row becomes a 72 x 72 tile, and the sizing popup
        // turns on.
        frmHiddenImage* w = openWindow();
        PicturePtr texture = patternPicture(200, 100);
        openTextureFile(w, texture);
        const auto asked = m_dialogs->askedOf(QStringLiteral("open"));
        QCOMPARE(asked[0].file.title, QStringLiteral("Select a Texture"));
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("All Images"));
        QVERIFY(w->didTextureOpen);
        QVERIFY(samePixels(*w->pOrig, *texture));
        QCOMPARE(w->pTexture->size(), QSize(72, 72));
        QVERIFY(w->PopupMenu1->isEnabled());

        // Shown unscaled in the middle of the framed white view.
        const QImage view = shown(w->Canvas1);
        // The 72-pixel tile is centred in the 144-pixel view: it spans 36 to 107, and 108 is white
        // again. OR-ing in full alpha compares colour only.
        QCOMPARE(view.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(view.pixel(20, 20), qRgb(255, 255, 255));
        QCOMPARE(QRgb(view.pixel(36, 36)) | 0xff000000u, w->pTexture->pixel(0, 0));
        QCOMPARE(QRgb(view.pixel(107, 107)) | 0xff000000u, w->pTexture->pixel(71, 71));
        QCOMPARE(view.pixel(108, 108), qRgb(255, 255, 255));
    }

    // A cancelled texture keeps the very same placeholder pointer, and so does a broken file. This
    // differs from the depth-map failures, which rebuild the tile.
    void textureFailures()
    {
        frmHiddenImage* w = openWindow();
        PicturePtr placeholder = w->pTexture;
        m_dialogs->openAnswers.push_back({});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenHiddenTexture")));
        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(w->pTexture, placeholder);

        // A file named .gif whose contents are not a readable picture.
        QFile broken(m_dir.filePath(QStringLiteral("broken.gif")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("GIF89a garbage");
        broken.close();
        m_dialogs->openAnswers.push_back(chosenFile(broken.fileName()));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenHiddenTexture")));
        ScriptedUserDialogs::waitForChosenPictures();
        QCOMPARE(m_dialogs->messages(),
                 QStringList{QStringLiteral("Unable to open picture file.\n\n“broken.gif” is not a readable GIF picture; "
                                            "it may be damaged or cut short.")});
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("message"))[0].message.icon, 2);
        QCOMPARE(w->pTexture, placeholder);
        QVERIFY(!w->pOrig);
        QVERIFY(!w->didTextureOpen);
    }

    // Takes a 144 x 144 tile from the generator, then cancels a second run and checks nothing
    // changed.
    void textureFromTheGenerator()
    {
        frmHiddenImage* w = openWindow();
        PicturePtr tile = patternPicture(144, 144);
        m_dialogs->modalScripts.push_back(toolHandsBack(tile));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuCreateHiddenTexture")));
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("modal"))[0].windowName, QStringLiteral("frmCreateTexture"));
        QVERIFY(w->didTextureOpen);
        // As with the creator, the window keeps its own copy, not the slot's picture.
        QVERIFY(w->pOrig != Module1::gPicture);
        QVERIFY(samePixels(*w->pOrig, *tile));
        QCOMPARE(w->pTexture->size(), QSize(72, 72));

        // Cancelled: nothing changes.
        PicturePtr before = w->pTexture;
        PicturePtr origBefore = w->pOrig;
        // A null picture in the slot is the cancelled case: tile, original and flag stay as they
        // were.
        m_dialogs->modalScripts.push_back(toolHandsBack(nullptr));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuCreateHiddenTexture")));
        QCOMPARE(w->pTexture, before);
        QCOMPARE(w->pOrig, origBefore);
        QVERIFY(w->didTextureOpen);

        // "Use Texture Height" keeps the generator's tile at 144 x 144,
        // covering the whole view, frame included.
        w->PopupMenu1->setCurrentIndex(TextureTile::UseTextureHeight);
        // Under this row the 144 x 144 generator tile covers the whole 144 x 144 view, so even
        // pixel (0, 0) comes from the tile and not from the frame.
        QCOMPARE(w->pTexture->size(), QSize(144, 144));
        const QImage view = shown(w->Canvas1);
        QCOMPARE(QRgb(view.pixel(0, 0)) | 0xff000000u, w->pTexture->pixel(0, 0));
        QCOMPARE(QRgb(view.pixel(143, 143)) | 0xff000000u, w->pTexture->pixel(143, 143));
    }

    // Runs the real generator window: Escape leaves the slot empty and takes nothing; Return hands
    // back a 144 x 144 texture.
    void textureOfTheRealGenerator()
    {
        frmHiddenImage* w = openWindow();
        // Escape on the generator is its "Cancel".
        m_dialogs->modalScripts.push_back([](DesignWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); });
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuCreateHiddenTexture")));
        QVERIFY(!Module1::gPicture);
        QVERIFY(!w->didTextureOpen);
        // Return is its "Use Texture".
        m_dialogs->modalScripts.push_back([](DesignWindow& window) { QTest::keyClick(&window, Qt::Key_Return); });
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuCreateHiddenTexture")));
        QVERIFY(Module1::gPicture);
        QVERIFY(w->didTextureOpen);
        QCOMPARE(w->pOrig->size(), QSize(144, 144));
    }

    // Before any texture, changing the row keeps the same tile pointer.
    void tileFollowsTheSizingRow()
    {
        frmHiddenImage* w = openWindow();
        // Before any texture a row changes nothing but the row.
        PicturePtr placeholder = w->pTexture;
        w->PopupMenu1->setCurrentIndex(TextureTile::UseDepthmapHeight);
        QCOMPARE(w->pTexture, placeholder);

        openTextureFile(w, patternPicture(200, 100));
        // With no depth map yet, UseDepthmapHeight gives a 144 x 640 tile.
        QCOMPARE(w->pTexture->size(), QSize(144, 640));
        // Shown shrunk in the view: 25 x 137 at (59, 3).
        const QImage view = shown(w->Canvas1);
        // Column 58 lies left of the shrunk tile, 60 inside it and 84 to its right.
        QCOMPARE(view.pixel(58, 70), qRgb(255, 255, 255));
        QVERIFY(view.pixel(60, 70) != qRgb(255, 255, 255));
        QCOMPARE(view.pixel(84, 70), qRgb(255, 255, 255));

        openDepthMapFile(w, rampPicture(300, 480));
        // A 480-high map gives a 480-high tile; UseTextureHeight then follows the texture's 100,
        // and TileSquare gives 72 x 72.
        QCOMPARE(w->pTexture->size(), QSize(144, 480));
        w->PopupMenu1->setCurrentIndex(TextureTile::UseTextureHeight);
        QCOMPARE(w->pTexture->size(), QSize(144, 100));
        w->PopupMenu1->setCurrentIndex(TextureTile::TileSquare);
        QCOMPARE(w->pTexture->size(), QSize(72, 72));
    }

    // The tile view's menu offers rotation only once a texture is taken. Four quarter turns return
    // the original.
    void rotateTexture()
    {
        frmHiddenImage* w = openWindow();
        // Before a texture the tile view offers only the two inputs.
        m_dialogs->popUpAnswers.push_back(QString());
        // Before a texture, a click offers only the two inputs; the empty answer dismisses the
        // menu.
        QTest::mouseClick(w->Canvas1, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("popUp")).back().menuItems,
                 (QStringList{QStringLiteral("Open Texture"), QStringLiteral("Create Texture")}));

        PicturePtr texture = patternPicture(200, 100);
        openTextureFile(w, texture);
        w->PopupMenu1->setCurrentIndex(TextureTile::UseTextureHeight);
        QCOMPARE(w->pTexture->size(), QSize(144, 100));

        // Odd turns use the left button and even turns the right. Each turn swaps the texture
        // between 200 x 100 and 100 x 200, and the tile stays 144 wide at the texture's new
        // height.
        for (int turn = 1; turn <= 4; ++turn) {
            m_dialogs->popUpAnswers.push_back(QStringLiteral("Rotate Texture"));
            // The right button opens the same menu.
            QTest::mouseClick(w->Canvas1, turn % 2 ? Qt::LeftButton : Qt::RightButton, {}, QPoint(70, 70));
            QCOMPARE(m_dialogs->askedOf(QStringLiteral("popUp")).back().menuItems,
                     (QStringList{QStringLiteral("Open Texture"), QStringLiteral("Create Texture"),
                                  QStringLiteral("-"), QStringLiteral("Rotate Texture")}));
            QCOMPARE(w->pOrig->size(), turn % 2 ? QSize(100, 200) : QSize(200, 100));
            QCOMPARE(w->pTexture->size(), turn % 2 ? QSize(144, 200) : QSize(144, 100));
        }
        // Four quarter turns give back the texture taken.
        QVERIFY(samePixels(*w->pOrig, *texture));
    }

    // Canvas2 and Canvas3 offer the depth-map inputs and Canvas1 the texture inputs. Each chosen
    // item runs that input's dialog or tool.
    void contextualMenusLeadToTheInputs()
    {
        frmHiddenImage* w = openWindow();
        // Dismissed: nothing happens.
        m_dialogs->popUpAnswers.push_back(QString());
        // The empty answer dismisses the menu, so no open dialog is asked.
        QTest::mouseClick(w->Canvas2, Qt::LeftButton);
        QVERIFY(m_dialogs->askedOf(QStringLiteral("open")).empty());

        m_dialogs->popUpAnswers.push_back(QStringLiteral("Open Depthmap"));
        m_dialogs->openAnswers.push_back(chosenFile(writeBmp(m_dir.path(), QStringLiteral("m.bmp"), rampPicture(90, 60))));
        QTest::mouseClick(w->Canvas2, Qt::LeftButton);
        ScriptedUserDialogs::waitForChosenPictures();
        QCOMPARE(w->pDepthMap->size(), QSize(90, 60));

        m_dialogs->popUpAnswers.push_back(QStringLiteral("Create Depthmap"));
        m_dialogs->modalScripts.push_back(toolHandsBack(rampPicture(70, 50)));
        QTest::mouseClick(w->Canvas3, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(w->pDepthMap->size(), QSize(70, 50));

        m_dialogs->popUpAnswers.push_back(QStringLiteral("Create Texture"));
        m_dialogs->modalScripts.push_back(toolHandsBack(patternPicture(144, 144)));
        QTest::mouseClick(w->Canvas1, Qt::LeftButton);
        QVERIFY(w->didTextureOpen);

        m_dialogs->popUpAnswers.push_back(QStringLiteral("Open Texture"));
        m_dialogs->openAnswers.push_back(chosenFile(writeBmp(m_dir.path(), QStringLiteral("t.bmp"), patternPicture(30, 40))));
        QTest::mouseClick(w->Canvas1, Qt::LeftButton);
        ScriptedUserDialogs::waitForChosenPictures();
        QCOMPARE(w->pOrig->size(), QSize(30, 40));

        const auto menus = m_dialogs->askedOf(QStringLiteral("popUp"));
        // Five menus in all. The first three come from the two picture views and list the
        // depth-map items.
        QCOMPARE(menus.size(), size_t(5));
        for (int i : {0, 1, 2})
            QCOMPARE(menus[size_t(i)].menuItems,
                     (QStringList{QStringLiteral("Open Depthmap"), QStringLiteral("Create Depthmap")}));
    }

    // --- opening and closing ------------------------------------------------

    void closingShowsTheLauncherAndTheNextWindowStartsAfresh()
    {
        // Changes a map, a slider and a check box, closes the window, and expects the launcher
        // shown and the next window back at its design.
        frmHiddenImage* w = openWindow();
        openDepthMapFile(w, rampPicture(300, 200));
        // Values that differ from the design, so a window that kept them would fail below.
        w->Slider1->setValue(3);
        w->CheckBox2->setChecked(true);
        QVERIFY(w->chooseMenuItem(QStringLiteral("FileClose")));
        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(w->isClosed());
        frmMain* launcher = openInstance<frmMain>();
        QVERIFY(launcher);
        QVERIFY(launcher->isVisible());
        // Deletes the closed window now, so the next open builds a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        frmHiddenImage* again = openWindow();
        QVERIFY(!again->pDepthMap);
        QCOMPARE(again->Slider1->value(), 8);
        QVERIFY(!again->CheckBox2->isChecked());
        QCOMPARE(again->contentSize(), QSize(869, 668));
    }

    void menuBarIsBroughtUpToDateAfterOpening()
    {
        // Takes the window straight from instance(), skipping the helper, so Timer2 is still
        // pending. Save is enabled by hand; once the timer fires, the refresh turns it off again
        // because nothing has been rendered.
        frmHiddenImage* w = frmHiddenImage::instance();
        QVERIFY(w->Timer2->isActive());
        w->mnuSaveImage()->setEnabled(true);
        QTRY_VERIFY(!w->Timer2->isActive());
        QVERIFY(!w->mnuSaveImage()->isEnabled());
    }
};

int main(int argc, char** argv)
{
    // Runs the suite on a 1440 x 900 screen, the size initTestCase checks for.
    return HiddenImageTest::runOnScreen<frmHiddenImageTest>(argc, argv, 1440, 900);
}

#include "test_frmHiddenImage.moc"
