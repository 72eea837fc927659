#include "FloatingWindowSupport.h"

#include "floating/UpDownArrows.h"
#include "platform/Graphics.h"
#include "platform/KeyState.h"
#include "platform/RectangleControl.h"
#include "shell/App.h"
#include "shell/iniClass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using namespace FloatingTests;
using namespace WindowTests;

namespace {

// An opaque block of one colour, one depth period (65 at the default depth)
// wide, so that its copies fill whole rows.
PicturePtr block(QRgb colour, int height = 20)
{
    return solidPicture(65, height, colour);
}

const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 255, 0);
const QRgb Blue = qRgb(0, 0, 255);

} // namespace

class FloatingObjectsLayersTest : public QObject
{
    Q_OBJECT

    // A window in "Solid Color" white with layers A, B, C stacked at rows
    // 0, 100 and 200, B selected.
    frmFloatingObjects* windowWithThreeLayers()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->Rectangle1()->setFillColor(Qt::white);
        w->RadioButton4()->setChecked(true);
        int row = 0;
        for (auto [name, colour] : {std::pair{"A", Red}, std::pair{"B", Green}, std::pair{"C", Blue}}) {
            addLayer(w, block(colour), [name = QString::fromLatin1(name), row](cLayer& layer) {
                layer.Name = name;
                layer.Y = row;
            });
            row += 100;
        }
        w->PopupMenu1()->setCurrentIndex(1);
        w->Modified(false);
        return w;
    }

    // The layer a press on the view took for dragging, or -1.
    static int draggedLayer(frmFloatingObjects* w)
    {
        int found = -1;
        for (size_t i = 0; i < w->myLayers.size(); ++i) {
            if (w->myLayers[i]->dragIsSelected) {
                if (found >= 0)
                    return -2;  // more than one: always a fault
                found = int(i);
            }
        }
        return found;
    }

    // The left button on the view, as the window system delivers it.
    static void press(frmFloatingObjects* w, int x, int y)
    {
        QTest::mousePress(w->Canvas1(), Qt::LeftButton, {}, QPoint(x, y));
    }
    static void dragTo(frmFloatingObjects* w, int x, int y)
    {
        moveMouse(w->Canvas1(), QPoint(x, y), Qt::LeftButton);
    }
    static void release(frmFloatingObjects* w, int x, int y)
    {
        QTest::mouseRelease(w->Canvas1(), Qt::LeftButton, {}, QPoint(x, y));
    }

private Q_SLOTS:
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void addLayerHandsANewLayerToTheEditor()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        ScriptedUserDialogs& dialogs = current();
        std::shared_ptr<cLayer> seen;
        bool listedWhileEditing = true;
        dialogs.modalScripts.push_back(applyLayer(block(Red), [&](frmLayer& editor) {
            seen = Module1::useThisLayer;
            listedWhileEditing = !w->myLayers.empty();
            // The new layer shows nowhere until it joins the list.
            editor.Slider1()->setValue(10);
            QVERIFY(w->pImage->pixel(20, 5) != Red);
            QVERIFY(!editor.PushButton2()->isHidden());
        }));
        w->PushButton1()->click();
        QCOMPARE(dialogs.askedOf(QStringLiteral("modal"))[0].windowName, QStringLiteral("frmLayer"));
        QVERIFY(seen);
        QVERIFY(!listedWhileEditing);
        QCOMPARE(seen->Name, QStringLiteral("Layer 0"));
        QCOMPARE(int(w->myLayers.size()), 1);
        QCOMPARE(w->myLayers[0], seen);
        QCOMPARE(comboRows(w->PopupMenu1()), QStringList({"Layer 0"}));
        QCOMPARE(w->PopupMenu1()->currentIndex(), 0);
        for (QWidget* c : std::initializer_list<QWidget*>{w->PopupMenu1(), w->UpDownArrows1(), w->PushButton1(),
                                                          w->PushButton2(), w->PushButton3()})
            QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
        QVERIFY(w->Modified());
        // Copies every 65 pixels from X = 10 over the gradient.
        QCOMPARE(w->pImage->pixel(10, 0), Red);
        QCOMPARE(w->pImage->pixel(1023, 19), Red);
        QVERIFY(w->pImage->pixel(9, 0) != Red);
        QVERIFY(w->pImage->pixel(10, 20) != Red);

        addLayer(w, block(Blue));
        QCOMPARE(names(w), QStringList({"Layer 0", "Layer 1"}));
        QCOMPARE(w->PopupMenu1()->currentIndex(), 1);
        QCOMPARE(w->pImage->pixel(0, 0), Blue);
    }

    void cancelledAddChangesNothing()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        addLayer(w, block(Red));
        w->Modified(false);
        const QImage before = w->pImage->image().copy();
        current().modalScripts.push_back(cancelLayer());
        w->PushButton1()->click();
        QVERIFY(!Module1::useThisLayer);
        QCOMPARE(int(w->myLayers.size()), 1);
        QCOMPARE(comboRows(w->PopupMenu1()), QStringList({"Layer 0"}));
        QVERIFY(!w->Modified());
        QCOMPARE(w->pImage->image(), before);
        // The next add proposes the same name again.
        addLayer(w, block(Red));
        QCOMPARE(names(w), QStringList({"Layer 0", "Layer 1"}));
    }

    // Should the editor hand back a layer without a picture, it is not
    // listed: it could never be drawn.
    void layerWithoutPictureIsNotListed()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->Modified(false);
        current().modalScripts.push_back([](DesignWindow& window) {
            auto& editor = static_cast<frmLayer&>(window);
            editor.DidPictureLoad = true;
            editor.PushButton3()->click();
        });
        w->PushButton1()->click();
        QVERIFY(w->myLayers.empty());
        QCOMPARE(w->PopupMenu1()->count(), 0);
        QVERIFY(!w->PushButton2()->isEnabled());
        QVERIFY(!w->Modified());
    }

    // A sample object loaded through the editor's own "Load Picture":
    // white is transparent, the rest repeats at the depth period.
    void sampleObjectThroughTheEditor()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        const QString fish = sampleFile(QStringLiteral("Objects"), QStringLiteral("Fish.bmp"));
        ScriptedUserDialogs& dialogs = current();
        dialogs.modalScripts.push_back([&dialogs, fish](DesignWindow& window) {
            auto& editor = static_cast<frmLayer&>(window);
            dialogs.openAnswers.push_back({fish, QStringLiteral("All Images")});
            editor.PushButton1()->click();
            ScriptedUserDialogs::waitForChosenPictures();
            editor.EditField1()->setText(QStringLiteral("Fish"));
            editor.PushButton3()->click();
        });
        w->PushButton1()->click();
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(comboRows(w->PopupMenu1()), QStringList({"Fish"}));
        const auto& layer = w->myLayers.at(0);
        QCOMPARE(layer->Image->size(), QSize(72, 52));
        // The fish's corners are white, so the gradient shows there; its
        // middle is drawn in every period.
        QCOMPARE(w->pImage->pixel(0, 0), qRgb(255, 255, 255));
        const QRgb middle = w->pImage->pixel(32, 26);
        QVERIFY(middle != qRgb(246, 246, 246));  // the gradient on that row
        QCOMPARE(w->pImage->pixel(32 + 65, 26), middle);
        QCOMPARE(w->pImage->pixel(32 + 65 * 10, 26), middle);
    }

    void editLayerWorksOnTheListedLayer()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        addLayer(w, block(Red), [](cLayer& layer) {
            layer.UseDepthVariation = true;
            for (int k = 0; k < cLayer::DepthVariationCount; ++k)
                layer.DepthVariations[size_t(k)] = k % 3;
        });
        addLayer(w, block(Green), [](cLayer& layer) { layer.Y = 200; });
        w->PopupMenu1()->setCurrentIndex(0);
        w->Modified(false);
        const std::shared_ptr<cLayer> first = w->myLayers[0];
        const auto variations = first->DepthVariations;

        bool checked = false;
        current().modalScripts.push_back([&](DesignWindow& window) {
            auto& editor = static_cast<frmLayer&>(window);
            QCOMPARE(Module1::useThisLayer, first);
            QVERIFY(!Module1::LayerEditModeIsOpening);
            QVERIFY(editor.DidPictureLoad);
            QVERIFY(editor.PushButton2()->isHidden());
            QVERIFY(!editor.PushButton4()->isHidden());
            QVERIFY(editor.PushButton6()->isEnabled());
            QVERIFY(editor.StaticText7()->isEnabled());
            // The opening drew no new variations for the listed layer.
            QVERIFY(first->DepthVariations == variations);
            // Each change shows in the composition at once.
            editor.CheckBox1()->setChecked(false);
            editor.Slider1()->setValue(30);
            QCOMPARE(w->pImage->pixel(30, 5), Red);
            QVERIFY(w->pImage->pixel(29, 5) != Red);
            editor.EditField1()->setText(QStringLiteral("Renamed"));
            checked = true;
        });
        w->PushButton2()->click();
        QVERIFY(checked);
        QCOMPARE(comboRows(w->PopupMenu1()), QStringList({"Renamed", "Layer 1"}));
        QCOMPARE(w->PopupMenu1()->currentIndex(), 0);
        QCOMPARE(first->X, 30);
        QVERIFY(w->Modified());

        // Applied without a change, it still re-renders and marks.
        w->Modified(false);
        first->X = 0;
        current().modalScripts.push_back([](DesignWindow& window) { static_cast<frmLayer&>(window).PushButton3()->click(); });
        w->PushButton2()->click();
        QVERIFY(w->Modified());
        QCOMPARE(w->pImage->pixel(0, 5), Red);
        QCOMPARE(w->PopupMenu1()->currentIndex(), 0);
    }

    void editAndDeleteNeedASelection_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("message");
        QTest::newRow("edit") << true << "Please select a layer to edit.";
        QTest::newRow("delete") << false << "Please select a layer to delete.";
    }

    void editAndDeleteNeedASelection()
    {
        QFETCH(bool, edit);
        QFETCH(QString, message);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        addLayer(w, block(Red));
        w->PopupMenu1()->setCurrentIndex(-1);
        w->Modified(false);
        ScriptedUserDialogs& dialogs = current();
        (edit ? w->PushButton2() : w->PushButton3())->click();
        QCOMPARE(dialogs.messages(), QStringList({message}));
        QCOMPARE(dialogs.askedOf(QStringLiteral("message"))[0].message.icon, 0);
        QVERIFY(dialogs.askedOf(QStringLiteral("modal")).empty());
        QCOMPARE(int(w->myLayers.size()), 1);
        QVERIFY(!w->Modified());
    }

    void deleteSelectsTheFirstRow()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        for (int i = 0; i < 5; ++i)
            addLayer(w, block(qRgb(i * 40, 0, 0)));
        w->PopupMenu1()->setCurrentIndex(2);
        w->Modified(false);
        w->PushButton3()->click();
        QCOMPARE(names(w), QStringList({"Layer 0", "Layer 1", "Layer 3", "Layer 4"}));
        QCOMPARE(comboRows(w->PopupMenu1()), names(w));
        QCOMPARE(w->PopupMenu1()->currentIndex(), 0);
        QVERIFY(w->Modified());
        // Names count the layers now listed, so they can repeat.
        addLayer(w, block(Red));
        QCOMPARE(names(w).last(), QStringLiteral("Layer 4"));
    }

    void deletingTheLastLayer()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        const auto layer = addLayer(w, block(Red));
        w->RadioButton4()->setChecked(true);
        Module1::useThisLayer = layer;
        w->PushButton3()->click();
        QVERIFY(w->myLayers.empty());
        QCOMPARE(w->PopupMenu1()->count(), 0);
        QVERIFY(!w->PushButton2()->isEnabled());
        QVERIFY(!w->PushButton3()->isEnabled());
        QVERIFY(w->PopupMenu1()->isEnabled());
        QVERIFY(w->UpDownArrows1()->isEnabled());
        // The hand-over slot keeps the deleted layer alive.
        QCOMPARE(Module1::useThisLayer, layer);
        QVERIFY(layer->Image);
        // The frame of "Solid Color" is back with no layers.
        QCOMPARE(w->pImage->pixel(0, 0), qRgb(0, 0, 0));
        const QImage thumbnail = shown(w->Canvas3());
        QCOMPARE(thumbnail.pixel(40, 40), qRgb(255, 255, 255));
        QCOMPARE(thumbnail.pixel(0, 0), qRgb(0, 0, 0));

        w->Modified(false);
        w->UpDownArrows1()->upButton()->click();
        w->UpDownArrows1()->downButton()->click();
        QVERIFY(!w->Modified());
        addLayer(w, block(Red));
        QCOMPARE(names(w), QStringList({"Layer 0"}));
    }

    void arrowsMoveTheSelectedLayer()
    {
        frmFloatingObjects* w = windowWithThreeLayers();
        // B (green) lies at rows 100..119; put it over C to see the order.
        w->myLayers[1]->Y = 200;
        w->UpDownArrows1()->downButton()->click();
        QCOMPARE(names(w), QStringList({"A", "C", "B"}));
        QCOMPARE(comboRows(w->PopupMenu1()), names(w));
        QCOMPARE(w->PopupMenu1()->currentIndex(), 2);
        QVERIFY(w->Modified());
        QCOMPARE(w->pImage->pixel(5, 205), Green);

        w->UpDownArrows1()->upButton()->click();
        QCOMPARE(names(w), QStringList({"A", "B", "C"}));
        QCOMPARE(w->PopupMenu1()->currentIndex(), 1);
        QCOMPARE(w->pImage->pixel(5, 205), Blue);
        w->UpDownArrows1()->upButton()->click();
        QCOMPARE(names(w), QStringList({"B", "A", "C"}));
        QCOMPARE(comboRows(w->PopupMenu1()), names(w));
        QCOMPARE(w->PopupMenu1()->currentIndex(), 0);

        // At the ends nothing moves and nothing is marked.
        w->Modified(false);
        w->UpDownArrows1()->upButton()->click();
        w->PopupMenu1()->setCurrentIndex(2);
        w->UpDownArrows1()->downButton()->click();
        QCOMPARE(names(w), QStringList({"B", "A", "C"}));
        QVERIFY(!w->Modified());
    }

    void thumbnailShowsTheSelectedLayer()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        PicturePtr wide = solidPicture(300, 50, Blue);
        Graphics g = wide->graphics();
        g.setForeColor(QColor(Red));
        g.fillRect(150, 0, 150, 50);
        addLayer(w, wide);
        addLayer(w, block(Green));
        w->PopupMenu1()->setCurrentIndex(0);
        QImage thumbnail = shown(w->Canvas3());
        QCOMPARE(thumbnail.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(thumbnail.pixel(79, 79), qRgb(0, 0, 0));
        QCOMPARE(thumbnail.pixel(2, 2), Blue);
        QCOMPARE(thumbnail.pixel(77, 77), Red);
        QVERIFY(w->Modified());
        w->Modified(false);
        w->PopupMenu1()->setCurrentIndex(1);
        QCOMPARE(shown(w->Canvas3()).pixel(40, 40), Green);
        QVERIFY(!w->Modified());
    }

    // The thumbnail of the layer under edit follows the editor's changes as
    // the view does, while the editor is still open.
    void thumbnailFollowsTheEditor()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        const std::shared_ptr<cLayer> layer = addLayer(w, block(Red));
        QCOMPARE(shown(w->Canvas3()).pixel(40, 40), Red);
        QRgb duringEdit = 0;
        current().modalScripts.push_back([&](DesignWindow& window) {
            auto& editor = static_cast<frmLayer&>(window);
            layer->Image = block(Green);
            editor.Slider1()->setValue(12);
            duringEdit = shown(w->Canvas3()).pixel(40, 40);
            editor.PushButton3()->click();
        });
        w->PushButton2()->click();
        QCOMPARE(duringEdit, Green);
    }

    void hitBandsOnTheView_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("dragged");  // index of the layer picked
        // A at 0..20, B at 100..120, C at 200..220 (pictures 20 rows high).
        QTest::newRow("top row of B") << 1 << 100 << true << 1;
        QTest::newRow("row just below B's picture") << 1 << 120 << true << 1;
        QTest::newRow("above B") << 1 << 99 << false << -1;
        QTest::newRow("below B's band") << 1 << 121 << false << -1;
        QTest::newRow("C with B selected") << 1 << 210 << true << 2;
    }

    void hitBandsOnTheView()
    {
        QFETCH(int, selected);
        QFETCH(int, row);
        QFETCH(bool, taken);
        QFETCH(int, dragged);
        frmFloatingObjects* w = windowWithThreeLayers();
        w->PopupMenu1()->setCurrentIndex(selected);
        press(w, 300, row);
        QCOMPARE(draggedLayer(w), dragged);
        QCOMPARE(dragged >= 0, taken);
        if (dragged >= 0)
            QCOMPARE(w->myLayers[size_t(dragged)]->dragStartY, row);
        release(w, 300, row);
        QCOMPARE(w->PopupMenu1()->currentIndex(), selected);
    }

    void overlappingLayersPickTheSelectedFirst()
    {
        frmFloatingObjects* w = windowWithThreeLayers();
        w->myLayers[2]->Y = 110;  // C overlaps B on rows 110..120
        w->PopupMenu1()->setCurrentIndex(2);
        press(w, 0, 115);
        QCOMPARE(draggedLayer(w), 2);
        release(w, 0, 115);
        // With another layer selected, the one drawn lower wins.
        for (int selected : {0, -1}) {
            w->PopupMenu1()->setCurrentIndex(selected);
            press(w, 0, 115);
            QCOMPARE(draggedLayer(w), 1);
            release(w, 0, 115);
        }
    }

    // Pressing on B and dragging 30 rows down and 10 up.
    void draggingMovesTheLayer()
    {
        frmFloatingObjects* w = windowWithThreeLayers();
        press(w, 40, 105);
        dragTo(w, 40, 135);
        QCOMPARE(w->myLayers[1]->Y, 130);
        QCOMPARE(w->pImage->pixel(3, 130), Green);
        QVERIFY(w->Modified());
        dragTo(w, 40, 125);
        release(w, 40, 125);
        QCOMPARE(w->myLayers[1]->Y, 120);
        QCOMPARE(w->myLayers[0]->Y, 0);
        QCOMPARE(w->myLayers[2]->Y, 200);
        QCOMPARE(w->pImage->pixel(3, 120), Green);
        QCOMPARE(w->pImage->pixel(3, 119), qRgb(255, 255, 255));

        // Up past the top of the view: no limit.
        press(w, 0, 125);
        dragTo(w, 0, -20);
        release(w, 0, -20);
        QCOMPARE(w->myLayers[1]->Y, -25);
    }

    void dragOnNothingDoesNothing()
    {
        frmFloatingObjects* w = windowWithThreeLayers();
        const QImage before = w->pImage->image().copy();
        press(w, 0, 50);
        QCOMPARE(draggedLayer(w), -1);
        dragTo(w, 0, 80);
        release(w, 0, 80);
        QVERIFY(!w->Modified());
        // The handler itself ignores a drag that no press took.
        w->Canvas1_MouseDrag(0, 80);
        QVERIFY(!w->Modified());
        // A drag step onto the same row renders nothing either.
        press(w, 0, 110);
        dragTo(w, 0, 110);
        release(w, 0, 110);
        QVERIFY(!w->Modified());
        QCOMPARE(w->myLayers[1]->Y, 100);
        QCOMPARE(w->pImage->image(), before);
    }

    void shiftDragMovesEveryLayer()
    {
        frmFloatingObjects* w = windowWithThreeLayers();
        KeyState::instance().setDown(Qt::Key_Shift, true);
        press(w, 0, 50);
        dragTo(w, 0, 57);
        release(w, 0, 57);
        QCOMPARE(w->myLayers[0]->Y, 7);
        QCOMPARE(w->myLayers[1]->Y, 107);
        QCOMPARE(w->myLayers[2]->Y, 207);
        QVERIFY(w->Modified());
        while (!w->myLayers.empty())
            w->PushButton3()->click();
        // With no layers left, a shift-press still takes the drag and moves nothing.
        QVERIFY(w->Canvas1_MouseDown(0, 50));
        press(w, 0, 50);
        dragTo(w, 0, 70);
        release(w, 0, 70);
        QVERIFY(w->myLayers.empty());
    }

    // The band under the selected layer follows the H key, at the timer's
    // next tick, and never marks the document.
    void hKeyHighlightsTheSelectedLayer()
    {
        frmFloatingObjects* w = windowWithThreeLayers();
        const QRgb faintYellow = qRgb(255, 255, 187);
        KeyState::instance().setDown(Qt::Key_H, true);
        QTRY_VERIFY_WITH_TIMEOUT(w->DidHKey, 1000);
        QCOMPARE(w->pImage->pixel(0, 100), Green);
        QCOMPARE(w->pImage->pixel(1000, 99), qRgb(255, 255, 255));
        // The band lies under the copies, which here fill the rows, so
        // look where the view has no copy: move B's copies off to the right.
        w->myLayers[1]->X = 600;
        w->RenderDrawing();
        QCOMPARE(w->pImage->pixel(10, 100), faintYellow);
        QCOMPARE(w->pImage->pixel(599, 119), faintYellow);
        QCOMPARE(w->pImage->pixel(600, 119), Green);
        QCOMPARE(w->pImage->pixel(10, 120), qRgb(255, 255, 255));

        // Another selection moves the band only at the next render.
        w->PopupMenu1()->setCurrentIndex(0);
        QCOMPARE(w->pImage->pixel(10, 100), faintYellow);

        KeyState::instance().setDown(Qt::Key_H, false);
        QTRY_VERIFY_WITH_TIMEOUT(!w->DidHKey, 1000);
        QCOMPARE(w->pImage->pixel(10, 100), qRgb(255, 255, 255));
        QVERIFY(!w->Modified());
    }

    void hKeyWithoutSelectionShowsNoBand()
    {
        frmFloatingObjects* w = windowWithThreeLayers();
        w->myLayers[1]->X = 600;
        w->PopupMenu1()->setCurrentIndex(-1);
        w->RenderDrawing();
        const QImage before = w->pImage->image().copy();
        KeyState::instance().setDown(Qt::Key_H, true);
        w->Timer1_Action();
        QVERIFY(w->DidHKey);
        QCOMPARE(w->pImage->image(), before);
        KeyState::instance().setDown(Qt::Key_H, false);
        w->Timer1_Action();
        QVERIFY(!w->DidHKey);
        QVERIFY(!w->Modified());
    }

    // The view shows the composed picture as it is.
    void viewShowsThePicture()
    {
        frmFloatingObjects* w = windowWithThreeLayers();
        const QImage view = shown(w->Canvas1());
        QCOMPARE(view.size(), w->pImage->size());
        for (QPoint at : {QPoint(0, 0), QPoint(10, 105), QPoint(700, 210), QPoint(1023, 767)})
            QCOMPARE(view.pixel(at), w->pImage->pixel(at.x(), at.y()));
    }
};

QTEST_MAIN(FloatingObjectsLayersTest)
#include "test_FloatingObjectsLayers.moc"
