/*
 * Qt Test suite that drives the depthmap creator window through its widgets, menus and canvas
 * mouse events. It checks the layout, tool choice, drawing into pImage and pBackground, opening
 * and saving pictures, and handing the finished map back through Module1::gPicture. Before each
 * test, init resets the shared fixture and keeps its ScriptedUserDialogs, which answers file,
 * message and modal dialogs from answers queued by the test. The private helpers stand in for
 * pointer moves, clicks and drags on Canvas1. Tests that open a picture call waitForChosenPictures
 * after choosing the menu item and before checking the result.
 */
#include "depthmap/frmDepthmapCreator.h"
#include "depthmap/frmTextTool.h"
#include "platform/Canvas.h"
#include "platform/RectangleControl.h"
#include "shell/App.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Services.h"
#include "ScriptedUserDialogs.h"
#include "SwatchLook.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "WindowTests.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

namespace {

// Builds an opaque grey with equal channels, so grey(127) is qRgb(127, 127, 127); pixels read back
// from pImage are compared against these full ARGB values.
QRgb grey(int v)
{
    return qRgb(v, v, v);
}

using TestPictures::countOf;

// Answers the caption dialog with `text` and presses OK.
std::function<void(DesignWindow&)> typeCaption(const QString& text)
{
    // The lambda is queued in modalScripts and later gets the modal window that is shown; if the
    // cast fails, QVERIFY fails the test and returns before any field is touched.
    return [text](DesignWindow& w) {
        auto* dialog = qobject_cast<frmTextTool*>(&w);
        QVERIFY(dialog);
        dialog->EditField1->setText(text);
        dialog->PushButton1->click();
    };
}

// Order is Pointer (BevelButton5) first, then buttons 1 to 4, matching the pressedAfter column of
// toolButtonsChooseOneTool.
QList<bool> pressed(frmDepthmapCreator* w)
{
    return {w->BevelButton5->isChecked(), w->BevelButton1->isChecked(), w->BevelButton2->isChecked(),
            w->BevelButton3->isChecked(), w->BevelButton4->isChecked()};
}

// Any number other than 1 to 4 gives the Pointer button; the tests pass 5 for it.
QPushButton* toolButton(frmDepthmapCreator* w, int number)
{
    switch (number) {
    case 1: return w->BevelButton1;
    case 2: return w->BevelButton2;
    case 3: return w->BevelButton3;
    case 4: return w->BevelButton4;
    default: return w->BevelButton5;
    }
}

// The format is taken from the path's suffix; a failed write fails the test with the path as its
// message.
void savePicture(const QString& path, const QImage& image)
{
    QVERIFY2(image.save(path), qPrintable(path));
}

} // namespace

class frmDepthmapCreatorTest : public QObject
{
    Q_OBJECT

    ScriptedUserDialogs* dialogs = nullptr;
    // Made once for the test object, so files written by one test stay until the whole run ends;
    // tests use distinct file names.
    QTemporaryDir temp;

    // Relies on instance() giving a window in its designed state after a close or fixture reset,
    // which everyOpeningStartsFromTheDesign checks.
    frmDepthmapCreator* fresh()
    {
        frmDepthmapCreator* w = frmDepthmapCreator::instance();
        return w;
    }

    // The mouse on the canvas, as the user moves and clicks it: the pointer
    // moved to (x, y) with no button down.
    static void moveTo(frmDepthmapCreator* w, int x, int y) { WindowTests::moveMouse(w->Canvas1, QPoint(x, y)); }

    // A click at (x, y), with no move before it: where the pointer already
    // is, unless a test says otherwise.
    static void clickAt(frmDepthmapCreator* w, int x, int y)
    {
        QTest::mouseClick(w->Canvas1, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }

    // The button pressed at `from`, the mouse dragged to `to` and released
    // there.
    static void dragOver(frmDepthmapCreator* w, QPoint from, QPoint to)
    {
        // The drag passes its midpoint with the button held, so from (300, 200) to (360, 260) the
        // canvas also sees (330, 230).
        QTest::mousePress(w->Canvas1, Qt::LeftButton, Qt::NoModifier, from);
        WindowTests::moveMouse(w->Canvas1, (from + to) / 2, Qt::LeftButton);
        WindowTests::moveMouse(w->Canvas1, to, Qt::LeftButton);
        QTest::mouseRelease(w->Canvas1, Qt::LeftButton, Qt::NoModifier, to);
    }

private Q_SLOTS:
    void init()
    {
        // Keeps the scripted dialogs of the fresh fixture, so answers and records never carry over
        // from an earlier test.
        dialogs = &WindowFixture::reset();
        // Makes the open dialog start in the user's pictures folder;
        // openStartsInTheSampleFolderWhenAsked turns it back on after this.
        App::instance()->Default2SampleFolders = false;
    }

    // Resetting again means a window left open by a failed test does not reach the next one.
    void cleanup() { WindowFixture::reset(); }

    // --- design ---

    void controlsSitWhereTheDesignPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // Geometry is relative to the window's content; controls with no caption expect an empty
        // text.
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("GroupBox1") << "GroupBox1" << "QGroupBox" << QRect(18, 7, 186, 140) << "Background";
        QTest::newRow("PopupMenu1") << "PopupMenu1" << "QComboBox" << QRect(31, 35, 158, 20) << "Solid Color";
        QTest::newRow("StaticText4") << "StaticText4" << "QLabel" << QRect(31, 67, 100, 20) << "Ambient Color:";
        QTest::newRow("Rectangle2") << "Rectangle2" << "RectangleControl" << QRect(31, 92, 158, 14) << "";
        QTest::newRow("Slider3") << "Slider3" << "QSlider" << QRect(31, 113, 158, 25) << "";
        QTest::newRow("BevelButton5") << "BevelButton5" << "QPushButton" << QRect(18, 157, 185, 22) << "Pointer";
        QTest::newRow("BevelButton1") << "BevelButton1" << "QPushButton" << QRect(18, 191, 185, 22) << "Square Tool";
        QTest::newRow("BevelButton2") << "BevelButton2" << "QPushButton" << QRect(18, 225, 185, 22) << "Circle Tool";
        QTest::newRow("BevelButton3") << "BevelButton3" << "QPushButton" << QRect(18, 261, 185, 22) << "Triangle Tool";
        QTest::newRow("BevelButton4") << "BevelButton4" << "QPushButton" << QRect(18, 295, 185, 22) << "Text Tool";
        QTest::newRow("StaticText1") << "StaticText1" << "QLabel" << QRect(18, 332, 61, 20) << "Tool Size:";
        QTest::newRow("SliderSize") << "SliderSize" << "QSlider" << QRect(99, 333, 104, 23) << "";
        QTest::newRow("StaticText2") << "StaticText2" << "QLabel" << QRect(18, 364, 69, 20) << "Tool Color:";
        QTest::newRow("Rectangle1") << "Rectangle1" << "RectangleControl" << QRect(99, 368, 104, 14) << "";
        QTest::newRow("SliderToolColor") << "SliderToolColor" << "QSlider" << QRect(18, 388, 185, 25) << "";
        QTest::newRow("PushButton1") << "PushButton1" << "QPushButton" << QRect(56, 425, 118, 20) << "Use Depthmap";
        QTest::newRow("StaticText3") << "StaticText3" << "QLabel" << QRect(3, 474, 214, 20)
                                     << "White Objects Appear Closer";
        QTest::newRow("Canvas1") << "Canvas1" << "Canvas" << QRect(223, 14, 640, 480) << "";
    }
    void controlsSitWhereTheDesignPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        frmDepthmapCreator* w = fresh();
        QWidget* c = w->control(name);
        QVERIFY(c);
        // inherits() also accepts subclasses; on failure the message names the control's real
        // class.
        QVERIFY2(c->inherits(qPrintable(kind)), c->metaObject()->className());
        QCOMPARE(c->geometry(), geometry);
        QCOMPARE(WindowTests::textOf(c), text);
    }

    void windowIsAFixedModalToolWithoutCloseBox()
    {
        frmDepthmapCreator* w = fresh();
        QCOMPARE(w->windowTitle(), QStringLiteral("Mirovane - Depthmap Creator"));
        QCOMPARE(w->contentSize(), QSize(883, 514));
        // Equal minimum and maximum sizes keep the window from being resized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!w->hasCloseBox());
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Timer1 is expected to fire once, 10 ms after it is started.
        QVERIFY(w->Timer1->isSingleShot());
        QCOMPARE(w->Timer1->interval(), 10);
    }

    void menuBarReadsAsDesigned()
    {
        // Runs twice with a close in between, so a second opening must show the same menus, for
        // example still two menu-bar entries.
        for (int opening = 0; opening < 2; ++opening) {
            frmDepthmapCreator* w = fresh();
            QCOMPARE(w->menuBarWidget()->actions().size(), 2);
            QCOMPARE(w->FileMenu()->title(), QStringLiteral("&File"));
            QCOMPARE(w->HelpMenu()->title(), QStringLiteral("&Help"));
            QStringList file;
            for (QAction* a : w->FileMenu()->actions())
                file << (a->isSeparator() ? QStringLiteral("-") : a->text() + QLatin1Char('|') + a->shortcut().toString());
            QCOMPARE(file, QStringList({"Open Depthmap|Ctrl+O", "Save Depthmap|Ctrl+S", "-", "Use Depthmap|Ctrl+W"}));
            QCOMPARE(w->HelpMenu()->actions().size(), 1);
            QCOMPARE(w->mnuDepthMapHelp()->text(), QStringLiteral("Open Help in Browser"));
            QVERIFY(w->mnuDepthMapHelp()->shortcut().isEmpty());
            QVERIFY(w->UntitledSeparator()->isSeparator());
            // Menu state is refreshed before the enabled check, so the check sees the state the
            // window would show.
            w->refreshMenus();
            for (QAction* a : {w->mnuOpenDepthmap(), w->mnuSaveDepthMap(), w->mnuUseDepthmap(), w->mnuDepthMapHelp()})
                QVERIFY(a->isEnabled());
            w->close();
        }
    }

    void everyOpeningStartsFromTheDesign()
    {
        frmDepthmapCreator* w = fresh();
        QCOMPARE(frmDepthmapCreator::instance(), w);
        // Change everything, place an object, close.
        w->Slider3->setValue(40);
        w->SliderSize->setValue(300);
        w->SliderToolColor->setValue(10);
        w->BevelButton2->click();
        moveTo(w, 5, 5);
        clickAt(w, 5, 5);
        w->PopupMenu1->setCurrentIndex(1);
        // Use Depthmap closes the window, so after this no instance may remain open, and the next
        // fresh() must rebuild every control.
        w->PushButton1->click();
        QVERIFY(w->isClosed());
        QVERIFY(!openInstance<frmDepthmapCreator>());

        w = fresh();
        QCOMPARE(w->PopupMenu1->currentIndex(), 0);
        QCOMPARE(w->PopupMenu1->count(), 2);
        QCOMPARE(w->PopupMenu1->itemText(1), QStringLiteral("Other Depthmap"));
        QCOMPARE(w->Slider3->value(), 0);
        QCOMPARE(w->Slider3->minimum(), 0);
        QCOMPARE(w->Slider3->maximum(), 255);
        QCOMPARE(w->Slider3->pageStep(), 10);
        QCOMPARE(w->SliderSize->value(), 100);
        QCOMPARE(w->SliderSize->minimum(), 50);
        QCOMPARE(w->SliderSize->maximum(), 480);
        QCOMPARE(w->SliderSize->pageStep(), 20);
        QCOMPARE(w->SliderToolColor->value(), 127);
        QCOMPARE(w->SliderToolColor->pageStep(), 10);
        QCOMPARE(w->Rectangle2->fillColor(), QColor(0, 0, 0));
        QCOMPARE(w->Rectangle1->fillColor(), QColor(127, 127, 127));
        // Square is pressed by design, so a new window starts with tool 1 selected on its button
        // while myMouse still reports 0.
        QCOMPARE(pressed(w), QList<bool>({false, true, false, false, false}));
        for (int b = 1; b <= 5; ++b) {
            QVERIFY(toolButton(w, b)->isCheckable());
            QCOMPARE(toolButton(w, b)->focusPolicy(), Qt::NoFocus);
        }
        QVERIFY(w->StaticText4->isEnabled() && w->Rectangle2->isEnabled() && w->Slider3->isEnabled());
        QVERIFY(w->myObjects.empty());
        QVERIFY(w->myMouse);
        QCOMPARE(w->myMouse->ToolType, 0);
        // Both pictures match the 640 by 480 canvas; countOf over all of them equal to 307200
        // means every pixel has that grey.
        QCOMPARE(w->pImage->size(), QSize(640, 480));
        QCOMPARE(w->pBackground->size(), QSize(640, 480));
        // Black and no preview until the mouse moves, although Square is pressed.
        QCOMPARE(countOf(*w->pImage, grey(0)), 640 * 480);
        QCOMPARE(countOf(*w->pBackground, grey(0)), 640 * 480);
    }

    // --- drawing with the tools ---

    void firstMoveShowsTheSquarePreview()
    {
        // The square preview has its top-left corner at the cursor: at (200, 150) with size 100 it
        // covers x 200 to 299 and y 150 to 249, in the default tool grey of 127.
        frmDepthmapCreator* w = fresh();
        moveTo(w, 200, 150);
        QCOMPARE(w->myMouse->ToolType, 1);
        QCOMPARE(w->myMouse->ToolSize, 100);
        QCOMPARE(w->pImage->pixel(200, 150), grey(127));
        QCOMPARE(w->pImage->pixel(299, 249), grey(127));
        QCOMPARE(w->pImage->pixel(300, 249), grey(0));
        QCOMPARE(w->pImage->pixel(199, 150), grey(0));
        QCOMPARE(countOf(*w->pImage, grey(127)), 100 * 100);
    }

    void toolButtonsChooseOneTool_data()
    {
        // Each row clicks the buttons in order, then expects the checked states and the tool both
        // in myMouse and from GetToolType.
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<bool>>("pressedAfter");  // Pointer, Square, Circle, Triangle, Text
        QTest::addColumn<int>("tool");
        QTest::newRow("circle") << QList<int>{2} << QList<bool>{false, false, true, false, false} << 2;
        QTest::newRow("triangle") << QList<int>{3} << QList<bool>{false, false, false, true, false} << 3;
        QTest::newRow("circle then square") << QList<int>{2, 1} << QList<bool>{false, true, false, false, false} << 1;
        // Clicking the Square that is already pressed unchecks it, leaving no tool (0).
        QTest::newRow("the pressed square releases itself") << QList<int>{1} << QList<bool>{false, false, false, false, false} << 0;
        QTest::newRow("pointer") << QList<int>{5} << QList<bool>{true, false, false, false, false} << 0;
        // A second click on Pointer unchecks it as well, so no button stays pressed.
        QTest::newRow("pointer twice") << QList<int>{5, 5} << QList<bool>{false, false, false, false, false} << 0;
        QTest::newRow("pointer then triangle") << QList<int>{5, 3} << QList<bool>{false, false, false, true, false} << 3;
    }
    void toolButtonsChooseOneTool()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<bool>, pressedAfter);
        QFETCH(int, tool);
        frmDepthmapCreator* w = fresh();
        for (int b : clicks)
            toolButton(w, b)->click();
        QCOMPARE(pressed(w), pressedAfter);
        QCOMPARE(w->myMouse->ToolType, tool);
        QCOMPARE(w->GetToolType(), tool);
        // The tool decides what a press places; dragging on with the button
        // down neither moves the preview nor places more.
        moveTo(w, 300, 200);
        // The drag starts where the cursor already is; with any tool other than 0 exactly one
        // object is placed, and the moves with the button down must leave myMouse at (300, 200).
        dragOver(w, QPoint(300, 200), QPoint(360, 260));
        QCOMPARE(int(w->myObjects.size()), tool == 0 ? 0 : 1);
        if (tool)
            QCOMPARE(w->myObjects[0].ToolType, tool);
        QCOMPARE(w->myMouse->X, 300);
        QCOMPARE(w->myMouse->Y, 200);
    }

    void highestPressedButtonWins()
    {
        frmDepthmapCreator* w = fresh();
        w->BevelButton2->setChecked(true);
        w->BevelButton4->setChecked(true);
        // With Circle and Text both checked, the higher button number decides, so the result is 4.
        QCOMPARE(w->GetToolType(), 4);
        for (int b = 1; b <= 4; ++b)
            toolButton(w, b)->setChecked(false);
        w->BevelButton5->setChecked(true);
        QCOMPARE(w->GetToolType(), 0);
        // Pressing from code runs no handler.
        QCOMPARE(w->myMouse->ToolType, 0);
    }

    void clicksPlaceCopiesOfTheCursorObject()
    {
        frmDepthmapCreator* w = fresh();
        w->BevelButton3->click();
        moveTo(w, 320, 100);
        // The press position is not used: the object goes where the cursor
        // is, even for a press reported with no move to its place before it.
        clickAt(w, 10, 10);
        clickAt(w, 10, 10);
        QCOMPARE(int(w->myObjects.size()), 2);
        for (const cDMObject& o : w->myObjects) {
            QCOMPARE(o.ToolType, 3);
            QCOMPARE(o.X, 320);
            QCOMPARE(o.Y, 100);
            QCOMPARE(o.ToolSize, 100);
            QCOMPARE(o.ToolColor, QColor(127, 127, 127));
        }
        // Placed objects survive later tool changes; later ones cover earlier ones.
        w->BevelButton5->click();
        w->SliderToolColor->setValue(250);
        w->BevelButton1->click();
        // The new square at (310, 150) in grey 250 covers x 310 to 409 and y 150 to 249; moving to
        // (0, 470) takes the preview away from the pixels checked below.
        moveTo(w, 310, 150);
        clickAt(w, 310, 150);
        moveTo(w, 0, 470);
        QCOMPARE(w->pImage->pixel(320, 100), grey(127));
        QCOMPARE(w->pImage->pixel(320, 160), grey(250));
        // (220, 200) is 100 rows below the triangle's apex at (320, 100), and the left edge at
        // that row lies 100 pixels to the left, so it is inside the triangle and not the square.
        QCOMPARE(w->pImage->pixel(220, 200), grey(127));
    }

    void mouseReachesTheCanvasHandlers()
    {
        frmDepthmapCreator* w = fresh();
        w->show();
        // Events here pass through the shown window rather than straight to the handlers;
        // QTRY_COMPARE keeps polling until the move has been delivered.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseMove(w->Canvas1, QPoint(40, 60));
        QTRY_COMPARE(w->myMouse->X, 40);
        QCOMPARE(w->myMouse->Y, 60);
        QTest::mouseClick(w->Canvas1, Qt::LeftButton, {}, QPoint(40, 60));
        QCOMPARE(int(w->myObjects.size()), 1);
        QCOMPARE(w->myObjects[0].X, 40);
        QTest::mouseClick(w->BevelButton2, Qt::LeftButton);
        QCOMPARE(pressed(w), QList<bool>({false, false, true, false, false}));
    }

    void pointerClickPlacesNothing()
    {
        frmDepthmapCreator* w = fresh();
        moveTo(w, 100, 100);
        w->BevelButton5->click();
        // A deep copy taken before the clicks, so the final check proves the Pointer tool left
        // every pixel unchanged.
        const PicturePtr before = w->pImage->clone();
        clickAt(w, 100, 100);
        dragOver(w, QPoint(100, 100), QPoint(150, 120));
        QVERIFY(w->myObjects.empty());
        QCOMPARE(w->pImage->image(), before->image());
    }

    void textToolPlacesOneCaption()
    {
        frmDepthmapCreator* w = fresh();
        // Spaces at both ends of the answer are trimmed but the double space inside is kept,
        // giving "Far  away".
        dialogs->modalScripts.push_back(typeCaption(QStringLiteral("  Far  away ")));
        w->BevelButton4->click();
        QCOMPARE(dialogs->askedOf("modal").size(), size_t(1));
        QCOMPARE(dialogs->askedOf("modal")[0].windowName, QStringLiteral("frmTextTool"));
        QCOMPARE(w->myMouse->Caption, QStringLiteral("Far  away"));
        QCOMPARE(pressed(w), QList<bool>({false, false, false, false, true}));
        QCOMPARE(w->myMouse->ToolType, 4);

        moveTo(w, 50, 300);
        QVERIFY(countOf(*w->pImage, grey(127)) > 100);  // the preview
        clickAt(w, 50, 300);
        QCOMPARE(int(w->myObjects.size()), 1);
        QCOMPARE(w->myObjects[0].Caption, QStringLiteral("Far  away"));
        QCOMPARE(w->myObjects[0].ToolType, 4);
        // Back to the pointer, but the text stays in effect until the mouse moves.
        QCOMPARE(pressed(w), QList<bool>({true, false, false, false, false}));
        clickAt(w, 50, 300);
        QCOMPARE(int(w->myObjects.size()), 2);
        moveTo(w, 60, 300);
        QCOMPARE(w->myMouse->ToolType, 0);
        clickAt(w, 60, 300);
        QCOMPARE(int(w->myObjects.size()), 2);
    }

    void pressedTextToolAsksAgain()
    {
        frmDepthmapCreator* w = fresh();
        dialogs->modalScripts.push_back(typeCaption(QStringLiteral("One")));
        dialogs->modalScripts.push_back(typeCaption(QStringLiteral("Two")));
        // The second click on the already checked Text button opens the caption dialog again and
        // leaves it checked; myMouse keeps tool 0 until the mouse moves, then takes tool 4 and the
        // new caption.
        w->BevelButton4->click();
        w->BevelButton4->click();
        QCOMPARE(dialogs->askedOf("modal").size(), size_t(2));
        QVERIFY(w->BevelButton4->isChecked());
        QCOMPARE(w->myMouse->Caption, QStringLiteral("Two"));
        QCOMPARE(w->myMouse->ToolType, 0);
        moveTo(w, 10, 100);
        QCOMPARE(w->myMouse->ToolType, 4);
        clickAt(w, 10, 100);
        QCOMPARE(w->myObjects.at(0).Caption, QStringLiteral("Two"));
    }

    void toolGreyTakesEffectAtOnce()
    {
        frmDepthmapCreator* w = fresh();
        moveTo(w, 100, 100);
        clickAt(w, 100, 100);
        moveTo(w, 300, 300);
        // The slider repaints the swatch and the preview at once: the preview at (300, 300) covers
        // (350, 350) in 200, while the square placed at (100, 100) keeps 127 at (150, 150).
        w->SliderToolColor->setValue(200);
        QCOMPARE(w->Rectangle1->fillColor(), QColor(200, 200, 200));
        QCOMPARE(w->pImage->pixel(350, 350), grey(200));  // the preview, before any move
        QCOMPARE(w->pImage->pixel(150, 150), grey(127));  // placed objects keep their grey
        // The next object placed has the grey just chosen, with no move between.
        clickAt(w, 300, 300);
        QCOMPARE(w->myObjects.back().ToolColor, QColor(200, 200, 200));
        w->BevelButton5->click();
        // (350, 350) now belongs to the object placed at (300, 300) with grey 200, so switching to
        // Pointer leaves it as it was.
        QCOMPARE(w->pImage->pixel(350, 350), grey(200));
    }

    void toolSizeTakesEffectAtOnce()
    {
        frmDepthmapCreator* w = fresh();
        moveTo(w, 10, 10);
        // A 300 square at (10, 10) spans x and y 10 to 309, which lies wholly on the 640 by 480
        // canvas, so exactly 90000 pixels are 127.
        w->SliderSize->setValue(300);
        QCOMPARE(w->myMouse->ToolSize, 300);
        QCOMPARE(countOf(*w->pImage, grey(127)), 300 * 300);
    }

    void ambientGreyAndBackgroundChoice()
    {
        frmDepthmapCreator* w = fresh();
        // With no mouse move there is no preview, so the ambient grey fills all 307200 pixels.
        w->Slider3->setValue(90);
        QCOMPARE(w->Rectangle2->fillColor(), QColor(90, 90, 90));
        QCOMPARE(countOf(*w->pImage, grey(90)), 640 * 480);
        // Index 1 ("Other Depthmap") disables the ambient label, swatch and slider together.
        w->PopupMenu1->setCurrentIndex(1);
        QVERIFY(!w->StaticText4->isEnabled());
        QVERIFY(!w->Rectangle2->isEnabled());
        QVERIFY(!w->Slider3->isEnabled());
        // No map loaded yet: the background is black.
        QCOMPARE(countOf(*w->pImage, grey(0)), 640 * 480);
        w->PopupMenu1->setCurrentIndex(0);
        QVERIFY(w->StaticText4->isEnabled() && w->Rectangle2->isEnabled() && w->Slider3->isEnabled());
        QCOMPARE(countOf(*w->pImage, grey(90)), 640 * 480);
    }

    // Over another map the ambient swatch is greyed with its label and
    // slider, as every disabled swatch of the program is drawn.
    void ambientSwatchLooksGreyedOverAnotherMap()
    {
        frmDepthmapCreator* w = fresh();
        w->Slider3->setValue(40);
        // wrongLook returns an empty string when the swatch is drawn as expected and otherwise a
        // description, used as the failure message; the check is run in each of the three states.
        QString wrong = SwatchLook::wrongLook(w->Rectangle2);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        w->PopupMenu1->setCurrentIndex(1);
        wrong = SwatchLook::wrongLook(w->Rectangle2);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        w->PopupMenu1->setCurrentIndex(0);
        wrong = SwatchLook::wrongLook(w->Rectangle2);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // --- opening a depth map ---

    void openStretchesThePictureOverTheBackground()
    {
        // Left half 200, right half 60; stretching 320 by 240 to 640 by 480 doubles each axis, so
        // canvas x 310 comes from source column 155 (200) and x 330 from column 165 (60).
        QImage small(320, 240, QImage::Format_RGB32);
        small.fill(qRgb(200, 200, 200));
        for (int y = 0; y < 240; ++y)
            for (int x = 160; x < 320; ++x)
                small.setPixel(x, y, qRgb(60, 60, 60));
        const QString path = temp.filePath(QStringLiteral("half.png"));
        savePicture(path, small);

        frmDepthmapCreator* w = fresh();
        w->Slider3->setValue(30);
        // The scripted answer gives the chosen path and the file-type name.
        dialogs->openAnswers.push_back({path, QStringLiteral("All Images")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenDepthmap")));
        // Waits for the chosen picture to be loaded before its effects are checked.
        ScriptedUserDialogs::waitForChosenPictures();
        const auto asked = dialogs->askedOf("open");
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].file.title, QStringLiteral("Select a Depthmap"));
        QVERIFY(asked[0].file.prompt.isEmpty());
        QCOMPARE(asked[0].file.types.size(), size_t(1));
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("All Images"));
        // The first open of a run, without the sample folders.
        QCOMPARE(asked[0].file.initialFolder, Module1::UserPicturesFolder(false));

        // Loading a map switches the background menu to the map and disables the ambient controls.
        QCOMPARE(w->PopupMenu1->currentIndex(), 1);
        QVERIFY(!w->Slider3->isEnabled());
        QCOMPARE(w->pBackground->pixel(0, 0), grey(200));
        QCOMPARE(w->pBackground->pixel(310, 479), grey(200));
        QCOMPARE(w->pBackground->pixel(330, 0), grey(60));
        QCOMPARE(w->pImage->pixel(639, 479), grey(60));
        QVERIFY(dialogs->messages().isEmpty());

        // Back to the solid grey and again to the map: the map is kept.
        w->PopupMenu1->setCurrentIndex(0);
        // The solid choice shows the ambient 30 again; going back to index 1 shows the stored map
        // without reloading it.
        QCOMPARE(w->pImage->pixel(0, 0), grey(30));
        w->PopupMenu1->setCurrentIndex(1);
        QCOMPARE(w->pImage->pixel(0, 0), grey(200));
    }

    void openStartsInTheSampleFolderWhenAsked()
    {
        App::instance()->Default2SampleFolders = true;
        frmDepthmapCreator* w = fresh();
        // Taken before the menu item is chosen and compared with the folder the dialog was given;
        // with no answer queued the dialog is still recorded as asked.
        const QString start = Module1::OpenDialogFolder(QStringLiteral("Depthmaps"));
        w->chooseMenuItem(QStringLiteral("mnuOpenDepthmap"));
        ScriptedUserDialogs::waitForChosenPictures();
        QCOMPARE(dialogs->askedOf("open").at(0).file.initialFolder, start);
    }

    void transparentPartsOfAMapAreFar()
    {
        const QString white = temp.filePath(QStringLiteral("white.png"));
        QImage opaque(64, 48, QImage::Format_RGB32);
        opaque.fill(qRgb(255, 255, 255));
        savePicture(white, opaque);
        const QString holed = temp.filePath(QStringLiteral("holed.png"));
        QImage alpha(64, 48, QImage::Format_ARGB32);
        alpha.fill(qRgba(0, 0, 0, 0));
        // Top 24 rows opaque 180, bottom 24 rows fully transparent; stretched by 10 they become
        // canvas rows 0 to 239 and 240 to 479.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 64; ++x)
                alpha.setPixel(x, y, qRgba(180, 180, 180, 255));
        savePicture(holed, alpha);

        frmDepthmapCreator* w = fresh();
        dialogs->openAnswers.push_back({white, QString()});
        dialogs->openAnswers.push_back({holed, QString()});
        w->chooseMenuItem(QStringLiteral("mnuOpenDepthmap"));
        ScriptedUserDialogs::waitForChosenPictures();
        QCOMPARE(w->pBackground->pixel(320, 400), grey(255));
        w->chooseMenuItem(QStringLiteral("mnuOpenDepthmap"));
        ScriptedUserDialogs::waitForChosenPictures();
        // The second map replaces the white one: its transparent half turns black instead of
        // keeping 255.
        QCOMPARE(w->pBackground->pixel(320, 100), grey(180));
        QCOMPARE(w->pBackground->pixel(320, 400), grey(0));
    }

    void unreadableFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        // Below the words, why the file could not be opened.
        QTest::addColumn<QString>("reason");
        QTest::newRow("text named as a bitmap")
            << QByteArray("not a picture at all") << "fake.bmp"
            << QStringLiteral("“fake.bmp” is not a readable BMP picture; it may be damaged or cut short.");
        QTest::newRow("empty file") << QByteArray() << "empty.png" << QStringLiteral("“empty.png” is empty.");
        // An empty name writes no file, so the dialog answers with a gone.bmp that does not exist;
        // this row's content is not used.
        QTest::newRow("missing file") << QByteArray("-") << "" << QStringLiteral("“gone.bmp” could not be found.");
    }
    void unreadableFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QString path = temp.filePath(QStringLiteral("gone.bmp"));
        if (!name.isEmpty()) {
            path = temp.filePath(name);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        frmDepthmapCreator* w = fresh();
        dialogs->openAnswers.push_back({path, QString()});
        w->chooseMenuItem(QStringLiteral("mnuOpenDepthmap"));
        ScriptedUserDialogs::waitForChosenPictures();
        // Exactly one message, made of a fixed heading, a blank line and the row's reason.
        QCOMPARE(dialogs->messages(), QStringList({QStringLiteral("Error opening picture.\n\n") + reason}));
        QCOMPARE(dialogs->askedOf("message").at(0).message.icon, 2);
        // After the failure the menu stays on the solid choice, the slider stays enabled and the
        // background stays black.
        QCOMPARE(w->PopupMenu1->currentIndex(), 0);
        QVERIFY(w->Slider3->isEnabled());
        QCOMPARE(countOf(*w->pBackground, grey(0)), 640 * 480);
    }

    void cancelledOpenChangesNothing()
    {
        frmDepthmapCreator* w = fresh();
        // No answer is queued, so the open dialog is cancelled.
        w->chooseMenuItem(QStringLiteral("mnuOpenDepthmap"));
        ScriptedUserDialogs::waitForChosenPictures();
        QCOMPARE(dialogs->askedOf("open").size(), size_t(1));
        QVERIFY(dialogs->messages().isEmpty());
        QCOMPARE(w->PopupMenu1->currentIndex(), 0);
    }

    // --- saving ---

    void saveWritesTheMapAsBitmapWithoutPreview()
    {
        frmDepthmapCreator* w = fresh();
        w->Slider3->setValue(20);
        moveTo(w, 100, 100);
        clickAt(w, 100, 100);
        moveTo(w, 400, 300);  // the preview is on the canvas
        // Chosen without an extension; the file is expected at this path with ".bmp" added.
        const QString chosen = temp.filePath(QStringLiteral("saved-map"));
        dialogs->saveAnswers.push_back({chosen, QStringLiteral("Bitmap")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuSaveDepthMap")));

        const auto asked = dialogs->askedOf("save");
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].file.defaultName, QStringLiteral("New Stereogram Depthmap"));
        QCOMPARE(asked[0].file.types.size(), size_t(1));
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("Bitmap"));

        QFile file(chosen + QStringLiteral(".bmp"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(2), QByteArray("BM"));
        file.close();
        QImage saved(chosen + QStringLiteral(".bmp"));
        QCOMPARE(saved.size(), QSize(640, 480));
        // Only the RGB bits are compared, since the alpha read back from the BMP is not what is
        // being checked.
        QCOMPARE(saved.pixel(150, 150) & 0xffffffu, grey(127) & 0xffffffu);
        // (450, 350) was under the preview at (400, 300), so ambient 20 there proves the preview
        // was not saved.
        QCOMPARE(saved.pixel(450, 350) & 0xffffffu, grey(20) & 0xffffffu);
        QCOMPARE(saved.pixel(0, 0) & 0xffffffu, grey(20) & 0xffffffu);
        // The window keeps its cursor object and shows the preview still.
        QVERIFY(w->myMouse);
        // The preview still covers (450, 350) on screen after saving.
        QCOMPARE(w->pImage->pixel(450, 350), grey(127));
        QVERIFY(dialogs->messages().isEmpty());
    }

    void cancelledSaveWritesNothing()
    {
        frmDepthmapCreator* w = fresh();
        // Files from earlier tests are counted first, so only new files would change the count.
        const int before = QDir(temp.path()).entryList(QDir::Files).size();
        w->chooseMenuItem(QStringLiteral("mnuSaveDepthMap"));
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files).size(), before);
        QVERIFY(dialogs->messages().isEmpty());
    }

    void failedSaveIsReported()
    {
        frmDepthmapCreator* w = fresh();
        // The folder does not exist, so writing fails, which must give one message with icon 2 and
        // leave the window open.
        dialogs->saveAnswers.push_back({temp.filePath(QStringLiteral("no/such/folder/map.bmp")), QStringLiteral("Bitmap")});
        w->chooseMenuItem(QStringLiteral("mnuSaveDepthMap"));
        QCOMPARE(dialogs->messages().size(), 1);
        QCOMPARE(dialogs->askedOf("message").at(0).message.icon, 2);
        QVERIFY(!openInstance<frmDepthmapCreator>()->isClosed());
    }

    // --- handing the map back ---

    void everyExitHandsTheMapBack_data()
    {
        // Each row closes the window a different way; all must hand back the same map.
        QTest::addColumn<QString>("exit");
        QTest::newRow("button") << "button";
        QTest::newRow("menu item") << "menu";
        QTest::newRow("Ctrl+W") << "shortcut";
        QTest::newRow("application quitting") << "quit";
    }
    void everyExitHandsTheMapBack()
    {
        QFETCH(QString, exit);
        frmDepthmapCreator* w = fresh();
        w->Slider3->setValue(33);
        w->BevelButton2->click();
        moveTo(w, 320, 240);
        clickAt(w, 320, 240);
        // The grey 250 square is only previewed at (0, 0) and never placed, so 250 must not appear
        // in the map.
        w->SliderToolColor->setValue(250);
        w->BevelButton1->click();
        moveTo(w, 0, 0);  // a preview in the corner
        // A 5 by 5 placeholder, so the check that gPicture changed cannot pass on a leftover map.
        const PicturePtr previous = Picture::create(5, 5);
        Module1::gPicture = previous;

        if (exit == QLatin1String("button")) {
            w->PushButton1->click();
        } else if (exit == QLatin1String("menu")) {
            QVERIFY(w->chooseMenuItem(QStringLiteral("mnuUseDepthmap")));
        } else if (exit == QLatin1String("shortcut")) {
            w->show();
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        } else {
            w->show();
            // The close event is marked spontaneous and sent while the quitting flag is set, and
            // the flag is cleared again so later tests are not affected.
            DesignWindow::setApplicationQuitting(true);
            QCloseEvent quitClose;
            QSpontaneKeyEvent::setSpontaneous(&quitClose);
            qApp->notify(w, &quitClose);
            DesignWindow::setApplicationQuitting(false);
        }
        QVERIFY(w->isClosed());
        const PicturePtr map = Module1::gPicture;
        QVERIFY(map && map != previous);
        // 784 is 640 plus 72 columns on each side; the edge columns 0, 71, 712 and 783 must hold
        // the ambient 33, checked on every seventh row.
        QCOMPARE(map->size(), QSize(784, 480));
        for (int y = 0; y < 480; y += 7) {
            QCOMPARE(map->pixel(0, y), grey(33));
            QCOMPARE(map->pixel(71, y), grey(33));
            QCOMPARE(map->pixel(712, y), grey(33));
            QCOMPARE(map->pixel(783, y), grey(33));
        }
        // The canvas point (320, 240) sits 72 columns to the right in the map.
        QCOMPARE(map->pixel(72 + 320, 240), grey(127));  // the placed circle
        QCOMPARE(map->pixel(72, 0), grey(33));          // no preview
        QCOMPARE(countOf(*map, grey(250)), 0);
    }

    void escapeAndWindowManagerCloseKeepTheWindowOpen()
    {
        frmDepthmapCreator* w = fresh();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Escape, a window-manager close and reject must all leave the window open.
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!w->isClosed());
        WindowTests::closeFromWindowManager(w);
        QVERIFY(!w->isClosed());
        QMetaObject::invokeMethod(w, "reject");
        QVERIFY(!w->isClosed());
        w->accept();  // even a programmatic accept goes through the hand-back
        QVERIFY(w->isClosed());
        QVERIFY(Module1::gPicture);
        QCOMPARE(Module1::gPicture->size(), QSize(784, 480));
    }

    // Slider3 is never moved, so the margins keep the ambient 0 while the loaded map fills columns
    // 72 to 711 with 240.
    void marginsAreAmbientAlsoOverALoadedMap()
    {
        const QString path = temp.filePath(QStringLiteral("bright.png"));
        QImage bright(640, 480, QImage::Format_RGB32);
        bright.fill(qRgb(240, 240, 240));
        savePicture(path, bright);
        frmDepthmapCreator* w = fresh();
        dialogs->openAnswers.push_back({path, QString()});
        w->chooseMenuItem(QStringLiteral("mnuOpenDepthmap"));
        ScriptedUserDialogs::waitForChosenPictures();
        w->PushButton1->click();
        const PicturePtr map = Module1::gPicture;
        QCOMPARE(map->pixel(0, 0), grey(0));
        QCOMPARE(map->pixel(783, 479), grey(0));
        QCOMPARE(map->pixel(72, 0), grey(240));
        QCOMPARE(map->pixel(711, 479), grey(240));
    }

    void modalShowReturnsWithTheMap()
    {
        // The script runs while showModal blocks, places a triangle with its apex at (320, 0) and
        // ends the dialog through the menu action.
        dialogs->modalScripts.push_back([](DesignWindow& window) {
            auto* w = qobject_cast<frmDepthmapCreator*>(&window);
            QVERIFY(w);
            w->BevelButton3->click();
            moveTo(w, 320, 0);
            clickAt(w, 320, 0);
            w->mnuUseDepthmap()->trigger();
        });
        frmDepthmapCreator::instance()->showModal();
        QVERIFY(!openInstance<frmDepthmapCreator>());
        const PicturePtr map = Module1::gPicture;
        QVERIFY(map);
        // In the map the apex is at x 392; 100 rows down the left edge is 100 columns further
        // left, at 292, and 291 is outside.
        QCOMPARE(map->pixel(72 + 320, 0), grey(127));
        QCOMPARE(map->pixel(72 + 320 - 100, 100), grey(127));
        QCOMPARE(map->pixel(72 + 320 - 101, 100), grey(0));
    }

    void helpOpensTheCreatorsPage()
    {
        frmDepthmapCreator* w = fresh();
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuDepthMapHelp")));
        // With no help files installed the window shows a message; otherwise the first opened
        // address must name one of the two pages, and in either case the window stays open.
        if (dialogs->openedUrls.empty()) {
            QCOMPARE(dialogs->messages(), QStringList({"Unable to find help files."}));
        } else {
            const QString file = QFileInfo(dialogs->openedUrls.at(0).toLocalFile()).fileName();
            QVERIFY2(file == QLatin1String("CreateDepthmap.htm") || file == QLatin1String("index.html"),
                     qPrintable(file));
        }
        QVERIFY(!w->isClosed());
    }
};

// Creates the application object and runs every private slot as a test; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(frmDepthmapCreatorTest)
#include "test_frmDepthmapCreator.moc"
