/*
 * Qt Test cases for the layer editor window, frmLayer, which edits whatever cLayer sits in the
 * shared slot Module1::useThisLayer. The editor is reached two ways: adding, where a fresh layer
 * is put in the slot first, and editing, where prepareForEditing runs while
 * Module1::LayerEditModeIsOpening is set. init gives each test a reset window fixture with
 * scripted dialogs, a ScriptedRandom installed as Module1::r, and a temporary folder. Dialog
 * answers must be queued before the click that asks for them, and a Load Picture click must be
 * followed by waitForChosenPictures. Results are read from the layer's fields, from control
 * states, and from paints of the floating-objects window.
 */
#include "ScriptedRandom.h"
#include "ScriptedUserDialogs.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "floating/frmFloatingObjects.h"
#include "layers/BevelButton.h"
#include "layers/frmFringe.h"
#include "layers/frmLayer.h"
#include "picturefiles/PictureFile.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/RandomSource.h"
#include "shell/App.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Transforms.h"
#include "shell/cLayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>

using namespace WindowTests;

namespace {

// Fully opaque ARGB white, matched against picture pixels to find the ones the mask should hide.
constexpr QRgb White = 0xffffffffu;
// Mask value for a pixel that is drawn: black at full alpha.
constexpr QRgb Opaque = 0xff000000u;
// Mask value for a hidden pixel; it has the same bits as White, so a white mask pixel means the
// picture pixel is not drawn.
constexpr QRgb Clear = 0xffffffffu;

// A picture whose left column is pure white and whose other pixels are
// coloured, so that the mask rule is visible in it.
PicturePtr objectPicture(int w, int h)
{
    // Column 0 is never written, so it keeps the fill Picture::create gives it; the mask checks
    // further down rely on that column reading as White.
    PicturePtr p = Picture::create(w, h);
    // The red term (x * 37) % 200 and the green term (y * 53) % 200 never exceed 199, so no
    // written pixel is white. For example, pixel (1, 0) is (37, 0, 90).
    for (int y = 0; y < h; ++y)
        for (int x = 1; x < w; ++x)
            p->setPixel(x, y, qRgb((x * 37) % 200, (y * 53) % 200, 90));
    // Only the shared pointer is returned; callers that put it in a layer hold the same picture.
    return p;
}

using TestPictures::pixelsOf;

} // namespace

// A fresh fixture runs for each slot because of init and cleanup, so the members below never carry
// over between tests.
class FrmLayerTest : public QObject
{
    Q_OBJECT

    ScriptedUserDialogs* dialogs = nullptr;
    // Kept here and also installed as Module1::r, so a test can inspect the draws the editor made
    // and can queue answers for it.
    std::shared_ptr<ScriptedRandom> random;
    // Holds the BMP files that the scripted open dialog hands back; it is removed when the next
    // test replaces it.
    std::unique_ptr<QTemporaryDir> folder;

    // The "Add Layer" way in: a new layer in the slot, the editor made.
    frmLayer* openToAdd(const QString& name = QStringLiteral("Layer 0"))
    {
        // The layer must be in the slot before editor() builds or reuses the window, because the
        // window shows whatever the slot holds.
        auto layer = std::make_shared<cLayer>();
        layer->Name = name;
        Module1::useThisLayer = layer;
        return editor();
    }

    // The editor as the floating-objects window opens it, when one is open.
    static frmLayer* editor()
    {
        // When a floating-objects window is open, its own editor is used, so the editor's
        // re-renders reach that window's canvas and a PaintCounter sees them. Otherwise the
        // standalone instance is used, and nothing is rendered.
        if (frmFloatingObjects* drawing = openInstance<frmFloatingObjects>())
            return drawing->layerEditor();
        return frmLayer::instance();
    }

    // The "Edit Layer" way in, step by step as the opener does it.
    frmLayer* openToEdit(const std::shared_ptr<cLayer>& layer)
    {
        // The flag is set only around prepareForEditing. Tests that check random->calls is empty
        // afterwards rely on this, because they expect nothing to be drawn while a listed layer is
        // opening.
        Module1::useThisLayer = layer;
        Module1::LayerEditModeIsOpening = true;
        frmLayer* w = editor();
        w->prepareForEditing();
        Module1::LayerEditModeIsOpening = false;
        return w;
    }

    // Returns a layer named "Fish" with a 40 x 30 picture whose white left column is masked out.
    // The layer is also left in the slot, and openToEdit sets it there again.
    std::shared_ptr<cLayer> listedLayer()
    {
        auto layer = std::make_shared<cLayer>();
        layer->Name = QStringLiteral("Fish");
        layer->Image = objectPicture(40, 30);
        Module1::useThisLayer = layer;
        // The mask is built with white transparent, so column 0 of the mask reads Clear and every
        // other column reads Opaque.
        Module1::CreateMask(true, layer->Image);
        return layer;
    }

    QString writePicture(const QString& name, const PicturePtr& p)
    {
        // Returns the written file's path, which callers queue as an open-dialog answer.
        return TestPictures::writeBmp(folder->path(), name, p);
    }

    // Queues one answer for the next open dialog, with the filter named "All Images". If a Load
    // Picture click finds nothing queued, the dialog counts as cancelled, as
    // applyRefusesUntilAPictureIsLoaded relies on.
    void answerOpen(const QString& path) { dialogs->openAnswers.push_back({path, QStringLiteral("All Images")}); }

    // Delivers pending deferred deletions, so a window closed by Apply, Cancel or close() is
    // destroyed before the next openToAdd or openToEdit asks for an editor.
    static void letGo() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private Q_SLOTS:
    void init()
    {
        // The fixture reset returns the scripted dialog object that every test queues its answers
        // on and reads its questions from.
        dialogs = &WindowFixture::reset();
        random = std::make_shared<ScriptedRandom>();
        // Each test starts with an empty answer list and an empty call list.
        // realDrawsStayWithinTheOffsetRow swaps in a seeded real source instead.
        Module1::r = random;
        folder = std::make_unique<QTemporaryDir>();
        // Every picture test writes into this folder, so an invalid folder ends the test here.
        QVERIFY(folder->isValid());
    }

    // A second reset closes any editor or floating window the test left open and drops unused
    // scripted answers.
    void cleanup() { WindowFixture::reset(); }

    // ------------------------------------------------------------ design

    void controlsStandWhereDesigned_data()
    {
        // Each row gives a control's object name, its Qt class, its geometry in content
        // coordinates, its text, and whether it is enabled and not hidden, as the add-mode editor
        // first shows them.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("shown");
        QTest::newRow("StaticText1") << "StaticText1" << "QLabel" << QRect(20, 14, 46, 20) << "Name:" << true << true;
        QTest::newRow("EditField1") << "EditField1" << "QLineEdit" << QRect(82, 14, 223, 22) << "Layer 0" << true << true;
        QTest::newRow("StaticText2") << "StaticText2" << "QLabel" << QRect(20, 48, 56, 20) << "Picture:" << true << true;
        QTest::newRow("Canvas1") << "Canvas1" << "Canvas" << QRect(82, 48, 80, 80) << "" << true << true;
        QTest::newRow("PushButton1") << "PushButton1" << "QPushButton" << QRect(181, 48, 124, 22) << "Load Picture" << true << true;
        // The fringe and rotation tools, the Center button and the offset controls all start
        // disabled, because no picture is loaded and depth variations are off.
        QTest::newRow("PushButton5") << "PushButton5" << "QPushButton" << QRect(181, 78, 124, 22) << "Fringe Tool" << false << true;
        QTest::newRow("CheckBox2") << "CheckBox2" << "QCheckBox" << QRect(82, 131, 212, 20) << "White is Transparent" << true << true;
        QTest::newRow("StaticText3") << "StaticText3" << "QLabel" << QRect(20, 163, 56, 20) << "Depth:" << true << true;
        QTest::newRow("PopupMenu1") << "PopupMenu1" << "QComboBox" << QRect(82, 163, 223, 20) << "3 - Middle" << true << true;
        QTest::newRow("CheckBox1") << "CheckBox1" << "QCheckBox" << QRect(82, 195, 212, 20) << "Use Depth Variations" << true << true;
        QTest::newRow("StaticText4") << "StaticText4" << "QLabel" << QRect(82, 222, 100, 20) << "Variation Offset:" << false << true;
        QTest::newRow("PopupMenu2") << "PopupMenu2" << "QComboBox" << QRect(186, 222, 42, 20) << "1" << false << true;
        // Shuffle is the only control that starts hidden in add mode. Editing shows it, as
        // editingShowsTheLayerAndKeepsItsDepthVariations checks.
        QTest::newRow("PushButton4") << "PushButton4" << "QPushButton" << QRect(238, 221, 67, 22) << "Shuffle" << false << false;
        QTest::newRow("StaticText5") << "StaticText5" << "QLabel" << QRect(20, 255, 56, 20) << "X-Offset:" << true << true;
        QTest::newRow("Slider1") << "Slider1" << "QSlider" << QRect(82, 255, 223, 25) << "" << true << true;
        QTest::newRow("StaticText6") << "StaticText6" << "QLabel" << QRect(20, 319, 56, 20) << "Type:" << true << true;
        // The trailing space in "Continuous " is part of the expected text, because textOf is
        // compared exactly.
        QTest::newRow("RadioButton1") << "RadioButton1" << "QRadioButton" << QRect(82, 319, 100, 20) << "Continuous " << true << true;
        QTest::newRow("RadioButton2") << "RadioButton2" << "QRadioButton" << QRect(82, 343, 100, 20) << "Limited" << true << true;
        QTest::newRow("PopupMenu3") << "PopupMenu3" << "QComboBox" << QRect(198, 343, 107, 20) << "20" << false << true;
        QTest::newRow("PushButton3") << "PushButton3" << "QPushButton" << QRect(225, 384, 80, 22) << "Apply" << true << true;
        // The ampersand is kept in the expected text because the raw button text is compared, not
        // the text shown on screen.
        QTest::newRow("PushButton2") << "PushButton2" << "QPushButton" << QRect(20, 384, 80, 22) << "&Cancel" << true << true;
        QTest::newRow("PushButton6") << "PushButton6" << "QPushButton" << QRect(82, 287, 80, 22) << "Center" << false << true;
        QTest::newRow("StaticText7") << "StaticText7" << "QLabel" << QRect(20, 287, 56, 20) << "Y-Offset:" << false << true;
        QTest::newRow("BevelButton1") << "BevelButton1" << "BevelButton" << QRect(181, 106, 124, 22) << "Rotation Tool" << false << true;
    }

    void controlsStandWhereDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, rect);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(bool, shown);
        frmLayer* w = openToAdd();
        // The lookup is by object name, so a renamed control fails here with its name printed.
        QWidget* c = w->control(name);
        QVERIFY2(c, qPrintable(name));
        QCOMPARE(QString::fromLatin1(c->metaObject()->className()), className);
        QCOMPARE(c->geometry(), rect);
        QCOMPARE(c->isEnabled(), enabled);
        // isHidden is used rather than isVisible, because isVisible is false for every child while
        // the window itself has not been shown.
        QCOMPARE(!c->isHidden(), shown);
        QCOMPARE(textOf(c), text);
    }

    void windowIsAFixedModalToolWithoutCloseBox()
    {
        frmLayer* w = openToAdd();
        QCOMPARE(w->windowTitle(), QStringLiteral("Layer"));
        // This is the content area, excluding the window frame.
        QCOMPARE(w->contentSize(), QSize(325, 426));
        QVERIFY(!w->hasCloseBox());
        QVERIFY(!w->menuBarWidget());
        // Apply is the default button, so Return in the window presses it.
        QVERIFY(w->PushButton3()->isDefault());
        QCOMPARE(comboRows(w->PopupMenu1()),
                 (QStringList{"1 - Bottom", "2 ", "3 - Middle", "4", "5 - Top"}));
        QCOMPARE(comboRows(w->PopupMenu2()), (QStringList{"1", "2", "3", "4"}));
        QStringList counts;
        // The count menu runs from 3 to 30, which is 28 rows, so row index 17 shows "20".
        for (int i = 3; i <= 30; ++i)
            counts << QString::number(i);
        QCOMPARE(comboRows(w->PopupMenu3()), counts);
        // The X-offset slider covers -1000 to 1000. Page steps of 10 and tracking on mean every
        // drag step writes X.
        QCOMPARE(w->Slider1()->minimum(), -1000);
        QCOMPARE(w->Slider1()->maximum(), 1000);
        QCOMPARE(w->Slider1()->pageStep(), 10);
        QVERIFY(w->Slider1()->hasTracking());
        QCOMPARE(w->BevelButton1()->focusPolicy(), Qt::NoFocus);
    }

    // ------------------------------------------------------------ opening

    void addingShowsTheNewLayerWithItsDefaults()
    {
        frmLayer* w = openToAdd(QStringLiteral("Layer 3"));
        QCOMPARE(w->EditField1()->text(), QStringLiteral("Layer 3"));
        QVERIFY(w->CheckBox2()->isChecked());
        // Index 2 is "3 - Middle". The layer stores the menu index, so Depth reads 2 below.
        QCOMPARE(w->PopupMenu1()->currentIndex(), 2);
        QVERIFY(!w->CheckBox1()->isChecked());
        QCOMPARE(w->PopupMenu2()->currentIndex(), 0);
        QCOMPARE(w->Slider1()->value(), 0);
        QVERIFY(w->RadioButton1()->isChecked());
        // The limit field holds the row index, not the count: index 17 shows "20", and
        // ObjectCountLimit is 17.
        QCOMPARE(w->PopupMenu3()->currentIndex(), 17);
        QCOMPARE(w->PopupMenu3()->currentText(), QStringLiteral("20"));
        for (QWidget* off : {static_cast<QWidget*>(w->PushButton5()), static_cast<QWidget*>(w->BevelButton1()),
                             static_cast<QWidget*>(w->StaticText4()), static_cast<QWidget*>(w->PopupMenu2()),
                             static_cast<QWidget*>(w->PopupMenu3()), static_cast<QWidget*>(w->PushButton6()),
                             static_cast<QWidget*>(w->StaticText7())})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QVERIFY(w->PushButton4()->isHidden());
        QVERIFY(!w->PushButton2()->isHidden());
        // DidPictureLoad stays false until a load succeeds. Apply checks it while adding.
        QVERIFY(!w->DidPictureLoad);
        // The layer's own values survive the opening.
        const cLayer& L = *Module1::useThisLayer;
        QCOMPARE(L.Name, QStringLiteral("Layer 3"));
        QCOMPARE(L.Depth, 2);
        QCOMPARE(L.Type, 1);
        QCOMPARE(L.ObjectCountLimit, 17);
        QVERIFY(L.WhiteTransparent);
        QVERIFY(!L.Image);
    }

    void editingShowsTheLayerAndKeepsItsDepthVariations_data()
    {
        QTest::addColumn<bool>("useVariations");
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("whiteTransparent");
        QTest::newRow("limited, variations, white transparent") << true << qint64(2) << true;
        QTest::newRow("continuous, no variations, white opaque") << false << qint64(1) << false;
        // A Type other than 1 or 2 opens with Limited checked and is written back as 2, as checked
        // further down.
        QTest::newRow("unknown type opens as limited") << true << qint64(7) << true;
    }

    void editingShowsTheLayerAndKeepsItsDepthVariations()
    {
        QFETCH(bool, useVariations);
        QFETCH(qint64, type);
        QFETCH(bool, whiteTransparent);
        auto layer = listedLayer();
        layer->Depth = 4;
        layer->UseDepthVariation = useVariations;
        layer->DepthVariationAmount = 3;
        layer->X = -250;
        layer->Y = 123;
        layer->Type = type;
        layer->ObjectCountLimit = 5;
        layer->WhiteTransparent = whiteTransparent;
        for (int i = 0; i < cLayer::DepthVariationCount; ++i)
            layer->DepthVariations[size_t(i)] = (i * 7) % 5;
        const auto variations = layer->DepthVariations;

        frmLayer* w = openToEdit(layer);

        QCOMPARE(w->EditField1()->text(), QStringLiteral("Fish"));
        QCOMPARE(w->CheckBox2()->isChecked(), whiteTransparent);
        // The layer's values map straight to menu indices: Depth 4 gives "5 - Top", an amount of 3
        // gives "4", and a limit of 5 gives row "8".
        QCOMPARE(w->PopupMenu1()->currentIndex(), 4);
        QCOMPARE(w->CheckBox1()->isChecked(), useVariations);
        QCOMPARE(w->PopupMenu2()->currentIndex(), 3);
        QCOMPARE(w->Slider1()->value(), -250);
        QCOMPARE(w->RadioButton2()->isChecked(), type != 1);
        // The count menu shows the stored limit even when Continuous leaves it disabled.
        QCOMPARE(w->PopupMenu3()->currentIndex(), 5);
        QCOMPARE(w->PopupMenu3()->isEnabled(), type != 1);
        QCOMPARE(w->StaticText4()->isEnabled(), useVariations);
        QCOMPARE(w->PopupMenu2()->isEnabled(), useVariations);
        QCOMPARE(w->PushButton4()->isEnabled(), useVariations);
        QVERIFY(!w->PushButton4()->isHidden());
        // While editing, Cancel is hidden and Shuffle is shown; adding is the reverse.
        QVERIFY(w->PushButton2()->isHidden());
        // The fringe tool follows "White is Transparent", while the rotation tool and Center only
        // need a picture.
        QCOMPARE(w->PushButton5()->isEnabled(), whiteTransparent);
        QVERIFY(w->BevelButton1()->isEnabled());
        QVERIFY(w->PushButton6()->isEnabled());

        QCOMPARE(layer->DepthVariations, variations);
        // Nothing was drawn from the shared generator during opening, even with variations on.
        QVERIFY(random->calls.empty());
        QCOMPARE(layer->Depth, 4);
        QCOMPARE(layer->X, -250);
        QCOMPARE(layer->Y, 123);
        // Only a Type of 1 stays 1. Any other value is rewritten to 2 while opening.
        QCOMPARE(layer->Type, type == 1 ? 1 : 2);
        QCOMPARE(layer->ObjectCountLimit, 5);
        QCOMPARE(layer->UseDepthVariation, useVariations);

        // "Apply" closes at once and leaves the variations as they were.
        w->PushButton3()->click();
        // The listed layer already has a picture, so Apply closes without the picture message, and
        // the slot keeps the same layer object.
        QVERIFY(w->isClosed());
        QCOMPARE(Module1::useThisLayer, layer);
        QCOMPARE(layer->DepthVariations, variations);
        QVERIFY(dialogs->messages().isEmpty());
    }

    void escapeCancelsAnAddButDoesNothingWhileEditing()
    {
        frmLayer* add = openToAdd();
        // Modal scripts run inside showModal while the window is up. The check that the window is
        // closed happens inside the script, before showModal returns.
        dialogs->modalScripts.push_back([](DesignWindow& w) {
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(static_cast<frmLayer&>(w).isClosed());
        });
        add->showModal();
        // An add cancelled with Escape empties the slot, so the opener has nothing to add.
        QVERIFY(!Module1::useThisLayer);
        letGo();

        auto layer = listedLayer();
        frmLayer* edit = openToEdit(layer);
        bool stillOpen = false;
        // While editing, neither Escape nor the window manager's close ends the window. The script
        // uses Apply to leave.
        dialogs->modalScripts.push_back([&](DesignWindow& w) {
            QTest::keyClick(&w, Qt::Key_Escape);
            // The window manager's close is ignored too.
            closeFromWindowManager(&w);
            stillOpen = !static_cast<frmLayer&>(w).isClosed();
            static_cast<frmLayer&>(w).PushButton3()->click();
        });
        edit->showModal();
        QVERIFY(stillOpen);
        QCOMPARE(Module1::useThisLayer, layer);
    }

    void anAddAfterAnEditStartsFromTheDesign()
    {
        auto layer = listedLayer();
        frmLayer* edit = openToEdit(layer);
        edit->PushButton3()->click();
        letGo();
        frmLayer* add = openToAdd();
        // Either editor() built a new window, or it reopened the one Apply closed. In both cases
        // the window must be open.
        QVERIFY(add != edit || !add->isClosed());
        // Cancel shown, Shuffle hidden, Center disabled and no picture loaded: an add after an
        // edit starts from the design defaults.
        QVERIFY(!add->PushButton2()->isHidden());
        QVERIFY(add->PushButton4()->isHidden());
        QVERIFY(!add->PushButton6()->isEnabled());
        QVERIFY(!add->DidPictureLoad);
    }

    // ------------------------------------------------------------ exits

    void applyRefusesUntilAPictureIsLoaded()
    {
        frmLayer* w = openToAdd();
        w->PushButton3()->click();
        QVERIFY(!w->isClosed());
        QCOMPARE(dialogs->messages(), QStringList{"You must supply a picture before adding the layer."});
        // Icon 0 here; the load failures further down use icon 2.
        QCOMPARE(dialogs->askedOf("message").front().message.icon, 0);

        // A cancelled open dialog changes nothing and says nothing.
        w->PushButton1()->click();
        // The chosen file comes back asynchronously, so the test waits before Apply is pressed
        // again.
        ScriptedUserDialogs::waitForChosenPictures();
        w->PushButton3()->click();
        QVERIFY(!w->isClosed());
        // The cancelled open added no message. The second refusal is the second message.
        QCOMPARE(dialogs->messages().size(), 2);

        answerOpen(writePicture("fish.bmp", objectPicture(12, 9)));
        w->PushButton1()->click();
        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(w->DidPictureLoad);
        auto layer = Module1::useThisLayer;
        w->PushButton3()->click();
        QVERIFY(w->isClosed());
        // A successful Apply keeps the same layer object in the slot, now with a picture.
        QCOMPARE(Module1::useThisLayer, layer);
        QVERIFY(layer->Image);
    }

    void cancelEmptiesTheSlot()
    {
        frmLayer* w = openToAdd();
        answerOpen(writePicture("fish.bmp", objectPicture(12, 9)));
        w->PushButton1()->click();
        ScriptedUserDialogs::waitForChosenPictures();
        w->PushButton2()->click();
        QVERIFY(w->isClosed());
        // Cancel empties the slot even after a picture was loaded.
        QVERIFY(!Module1::useThisLayer);
    }

    void closingOtherwiseNeverHandsBackALayerWithoutPicture()
    {
        // A close that is neither button (the application quitting under the
        // editor) must not leave a picture-less layer for the opener to add.
        frmLayer* w = openToAdd();
        w->close();
        QVERIFY(w->isClosed());
        // Closed without a picture, the slot is emptied.
        QVERIFY(!Module1::useThisLayer);
        letGo();

        w = openToAdd();
        answerOpen(writePicture("fish.bmp", objectPicture(12, 9)));
        w->PushButton1()->click();
        ScriptedUserDialogs::waitForChosenPictures();
        auto layer = Module1::useThisLayer;
        w->close();
        // Closed with a picture, the layer stays in the slot, the same as after Apply.
        QCOMPARE(Module1::useThisLayer, layer);
    }

    // ------------------------------------------------------------ fields and re-rendering

    void eachControlWritesItsFieldAndReRendersAsDesigned()
    {
        // The floating-objects window is opened first, so the editor that editor() returns
        // re-renders into it.
        frmFloatingObjects* drawing = frmFloatingObjects::instance();
        auto layer = listedLayer();
        frmLayer* w = openToEdit(layer);
        // Every render ends in a paint of the view.
        PaintCounter renders(drawing->Canvas1());
        renders.reset();

        // Typing appends to "Fish", giving "Fishie". Name changes are written at once but never
        // re-render, as the zero count below shows.
        QTest::keyClicks(w->EditField1(), QStringLiteral("ie"));
        QCOMPARE(layer->Name, QStringLiteral("Fishie"));
        w->EditField1()->clear();
        QCOMPARE(layer->Name, QString());
        QCOMPARE(renders.paints(), 0);

        w->PopupMenu1()->setCurrentIndex(0);
        QCOMPARE(layer->Depth, 0);
        // 75 is the width ImageDepthWidth derives from this 40-wide picture at depth 0.
        QCOMPARE(layer->ImageDepthWidth(), 75);
        QVERIFY(renders.paints() > 0);

        renders.reset();
        w->Slider1()->setValue(-1000);
        QCOMPARE(layer->X, -1000);
        QVERIFY(renders.paints() > 0);

        renders.reset();
        // Choosing Limited writes Type 2 and enables the count menu.
        w->RadioButton2()->setChecked(true);
        QCOMPARE(layer->Type, 2);
        QVERIFY(w->PopupMenu3()->isEnabled());
        QVERIFY(renders.paints() > 0);

        renders.reset();
        // Index 27 is "30", the last row, and 27 is what gets stored.
        w->PopupMenu3()->setCurrentIndex(27);
        QCOMPARE(layer->ObjectCountLimit, 27);
        QVERIFY(renders.paints() > 0);

        renders.reset();
        // Going back to Continuous disables the count menu but keeps the stored limit.
        w->RadioButton1()->setChecked(true);
        QCOMPARE(layer->Type, 1);
        QVERIFY(!w->PopupMenu3()->isEnabled());
        QCOMPARE(layer->ObjectCountLimit, 27);
        QVERIFY(renders.paints() > 0);

        renders.reset();
        // Turning variations on enables the offset label, the offset menu and Shuffle together.
        w->CheckBox1()->setChecked(true);
        QVERIFY(layer->UseDepthVariation);
        QVERIFY(w->PopupMenu2()->isEnabled() && w->StaticText4()->isEnabled() && w->PushButton4()->isEnabled());
        QVERIFY(renders.paints() > 0);

        renders.reset();
        // Index 2 is the row "3", and the stored amount is the index, 2.
        w->PopupMenu2()->setCurrentIndex(2);
        QCOMPARE(layer->DepthVariationAmount, 2);
        QVERIFY(renders.paints() > 0);

        renders.reset();
        w->PushButton4()->click();
        QVERIFY(renders.paints() > 0);

        renders.reset();
        w->CheckBox1()->setChecked(false);
        QVERIFY(!layer->UseDepthVariation);
        QVERIFY(!w->PopupMenu2()->isEnabled() && !w->PushButton4()->isEnabled());
        // Turning variations off keeps the chosen offset.
        QCOMPARE(layer->DepthVariationAmount, 2);
        QVERIFY(renders.paints() > 0);
    }

    void withoutTheFloatingWindowNothingIsRendered()
    {
        // The editor is usable on its own: its re-render finds no window.
        frmLayer* w = openToAdd();
        w->PopupMenu1()->setCurrentIndex(4);
        w->Slider1()->setValue(500);
        QCOMPARE(Module1::useThisLayer->Depth, 4);
        QCOMPARE(Module1::useThisLayer->X, 500);
        QVERIFY(!openInstance<frmFloatingObjects>());
        QVERIFY(dialogs->messages().isEmpty());
    }

    // ------------------------------------------------------------ depth variations

    // The draw itself is the layer record's. What the editor adds: nothing
    // is drawn while a listed layer is being opened, and "Shuffle" draws from
    // the shared generator with the offset the layer holds.
    void shuffleDrawsFromTheSharedGeneratorOnceOpen_data()
    {
        // The amount is the menu index; the row names give the shown offset, which is amount + 1.
        QTest::addColumn<int>("amount");
        QTest::newRow("offset 1") << 0;
        QTest::newRow("offset 2") << 1;
        QTest::newRow("offset 3") << 2;
        QTest::newRow("offset 4") << 3;
    }

    void shuffleDrawsFromTheSharedGeneratorOnceOpen()
    {
        QFETCH(int, amount);
        auto layer = listedLayer();
        layer->UseDepthVariation = true;
        layer->DepthVariationAmount = amount;
        // All ones, so any redraw is bound to change at least one entry, as the last check relies
        // on.
        layer->DepthVariations.fill(1);
        const auto stored = layer->DepthVariations;
        frmLayer* w = openToEdit(layer);
        QVERIFY(random->calls.empty());
        QCOMPARE(layer->DepthVariations, stored);

        // The same answers are replayed on a bare cLayer through ReshuffleDepthVariations. Equal
        // call lists and equal results show that Shuffle uses the record's own draw with the
        // layer's amount and the shared generator.
        const std::vector<int> answers{99, 99, 4, 99, 7, 0, 5, 1};
        random->answers = answers;
        w->PushButton4()->click();

        // The same answers given to the record's own draw.
        cLayer expected;
        expected.DepthVariationAmount = amount;
        ScriptedRandom same;
        same.answers = answers;
        expected.ReshuffleDepthVariations(same);
        QCOMPARE(random->calls, same.calls);
        QCOMPARE(layer->DepthVariations, expected.DepthVariations);
        QVERIFY(layer->DepthVariations != stored);
    }

    // Reuses the four offset rows.
    void realDrawsStayWithinTheOffsetRow_data() { shuffleDrawsFromTheSharedGeneratorOnceOpen_data(); }

    void realDrawsStayWithinTheOffsetRow()
    {
        QFETCH(int, amount);
        // A real generator with seed 99 makes the result repeatable while still exercising the
        // full range of draws.
        Module1::r = std::make_shared<RandomSource>(99);
        frmLayer* w = openToAdd();
        w->CheckBox1()->setChecked(true);
        w->PopupMenu2()->setCurrentIndex(amount);
        QSet<qint64> seen;
        for (int round = 0; round < 20; ++round) {
            // QComboBox reports only real index changes, so each round moves the index away and
            // back to force one fresh draw at the chosen offset.
            w->PopupMenu2()->setCurrentIndex(amount == 0 ? 1 : 0);
            w->PopupMenu2()->setCurrentIndex(amount);
            for (qint64 v : Module1::useThisLayer->DepthVariations) {
                // Every entry lies from 0 to amount + 1. For "offset 1", with amount 0, only 0 and
                // 1 can occur.
                QVERIFY(v >= 0 && v <= amount + 1);
                seen << v;
            }
        }
        // Every shift up to the row's number turns up.
        QCOMPARE(seen.size(), amount + 2);
    }

    void turningVariationsOffDrawsAfreshToo()
    {
        auto layer = listedLayer();
        layer->UseDepthVariation = true;
        frmLayer* w = openToEdit(layer);
        random->answers = {4, 1};
        w->CheckBox1()->setChecked(false);
        // With two scripted answers, unchecking still draws a fresh set through the record: 202
        // calls, and every entry ends at 1. The test pins both results.
        QCOMPARE(random->calls.size(), size_t(202));
        for (qint64 v : layer->DepthVariations)
            QCOMPARE(v, qint64(1));
    }

    // ------------------------------------------------------------ centring

    void centerPlacesThePictureInTheMiddleOfTheView_data()
    {
        // Y is (view height - picture height) / 2 with integer division. For example, (480 - 101)
        // / 2 = 189, and (480 - 601) / 2 = -121 / 2 = -60, because the division cuts toward zero
        // rather than giving -61.
        QTest::addColumn<int>("viewHeight");
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<qint64>("y");
        QTest::newRow("480, 101") << 480 << 101 << qint64(189);
        QTest::newRow("481, 100") << 481 << 100 << qint64(190);
        QTest::newRow("480, 601 cut toward zero") << 480 << 601 << qint64(-60);
        QTest::newRow("768, 30") << 768 << 30 << qint64(369);
    }

    void centerPlacesThePictureInTheMiddleOfTheView()
    {
        QFETCH(int, viewHeight);
        QFETCH(int, pictureHeight);
        QFETCH(qint64, y);
        frmFloatingObjects* drawing = frmFloatingObjects::instance();
        auto layer = listedLayer();
        layer->Image = objectPicture(20, pictureHeight);
        frmLayer* w = openToEdit(layer);
        // The canvas is resized before the click, because Center reads the view height when it
        // runs.
        drawing->Canvas1()->resize(drawing->Canvas1()->width(), viewHeight);
        PaintCounter renders(drawing->Canvas1());
        renders.reset();
        w->PushButton6()->click();
        QCOMPARE(layer->Y, y);
        QVERIFY(renders.paints() > 0);
    }

    // ------------------------------------------------------------ the picture

    void loadingTakesTheFileWithItsMaskAndEnablesThePictureTools_data()
    {
        QTest::addColumn<bool>("whiteTransparent");
        QTest::newRow("white transparent") << true;
        QTest::newRow("white opaque") << false;
    }

    void loadingTakesTheFileWithItsMaskAndEnablesThePictureTools()
    {
        QFETCH(bool, whiteTransparent);
        frmFloatingObjects* drawing = frmFloatingObjects::instance();
        frmLayer* w = openToAdd();
        w->CheckBox2()->setChecked(whiteTransparent);
        PaintCounter renders(drawing->Canvas1());
        renders.reset();
        const PicturePtr source = objectPicture(9, 6);
        answerOpen(writePicture("object.bmp", source));
        // The expected starting folder is taken before the click, for comparison with the dialog's
        // initial folder.
        const QString start = Module1::OpenDialogFolder(QStringLiteral("Objects"));
        w->PushButton1()->click();
        ScriptedUserDialogs::waitForChosenPictures();

        const auto opens = dialogs->askedOf("open");
        QCOMPARE(opens.size(), size_t(1));
        QCOMPARE(opens[0].file.title, QStringLiteral("Select an Object Picture"));
        QCOMPARE(opens[0].file.prompt, QStringLiteral("Select the picture that you wish to open"));
        // The dialog offers exactly one filter, the all-images type.
        QCOMPARE(opens[0].file.types.size(), size_t(1));
        QCOMPARE(opens[0].file.types[0].name(), FileTypes1::AllImages().name());
        QCOMPARE(opens[0].file.initialFolder, start);

        const cLayer& L = *Module1::useThisLayer;
        QVERIFY(L.Image);
        // The loaded pixels match the written BMP exactly.
        QCOMPARE(pixelsOf(*L.Image), pixelsOf(*source));
        for (int y = 0; y < 6; ++y) {
            // Column 0 is white. Its mask is Clear only when the box is on, while column 4 is
            // coloured and always Opaque.
            QCOMPARE(L.Image->mask().pixel(0, y), whiteTransparent ? Clear : Opaque);
            QCOMPARE(L.Image->mask().pixel(4, y), Opaque);
        }
        QVERIFY(w->DidPictureLoad);
        QCOMPARE(w->PushButton5()->isEnabled(), whiteTransparent);
        QVERIFY(w->BevelButton1()->isEnabled());
        QVERIFY(renders.paints() > 0);
        QVERIFY(dialogs->messages().isEmpty());

        // Turning the box on later makes white transparent and allows the fringe tool.
        w->CheckBox2()->setChecked(true);
        QCOMPARE(L.Image->mask().pixel(0, 0), Clear);
        QVERIFY(w->PushButton5()->isEnabled());
        w->CheckBox2()->setChecked(false);
        QCOMPARE(L.Image->mask().pixel(0, 0), Opaque);
        QVERIFY(!w->PushButton5()->isEnabled());
        QVERIFY(!L.WhiteTransparent);
    }

    void aFailedLoadLeavesTheLayerAsItWas()
    {
        frmFloatingObjects* drawing = frmFloatingObjects::instance();
        auto layer = listedLayer();
        const PicturePtr before = layer->Image;
        const QList<QRgb> pixels = pixelsOf(*before);
        const QList<QRgb> mask = pixelsOf(before->mask());
        frmLayer* w = openToEdit(layer);
        w->CheckBox2()->setChecked(false);
        w->CheckBox2()->setChecked(true);
        PaintCounter renders(drawing->Canvas1());
        renders.reset();

        const QString bad = folder->filePath(QStringLiteral("broken.bmp"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file starts with the BMP signature "BM", but the rest cannot be read, so the load
        // fails while parsing rather than at the type check.
        file.write("BM this is not a picture at all");
        file.close();
        answerOpen(bad);
        // The second answer names a file that was never written, so the second load fails because
        // the file is not found.
        answerOpen(folder->filePath(QStringLiteral("missing.bmp")));
        w->PushButton1()->click();
        ScriptedUserDialogs::waitForChosenPictures();
        w->PushButton1()->click();
        ScriptedUserDialogs::waitForChosenPictures();

        QCOMPARE(dialogs->messages(),
                 (QStringList{QStringLiteral("Error opening picture.\n\n“broken.bmp” is not a readable BMP picture; it "
                                             "may be damaged or cut short."),
                              QStringLiteral("Error opening picture.\n\n“missing.bmp” could not be found.")}));
        // Load failures use icon 2, where the missing-picture refusal uses 0.
        QCOMPARE(dialogs->askedOf("message").front().message.icon, 2);
        // The same picture object, the same pixels, the same mask and no render: a failed load
        // touches nothing.
        QCOMPARE(layer->Image, before);
        QCOMPARE(pixelsOf(*layer->Image), pixels);
        QCOMPARE(pixelsOf(layer->Image->mask()), mask);
        QCOMPARE(renders.paints(), 0);

        // While adding, a failed load keeps "Apply" refusing.
        w->PushButton3()->click();
        letGo();
        frmLayer* add = openToAdd();
        answerOpen(bad);
        add->PushButton1()->click();
        ScriptedUserDialogs::waitForChosenPictures();
        // While adding, a failed load leaves no picture, so DidPictureLoad stays false and Apply
        // would still refuse.
        QVERIFY(!Module1::useThisLayer->Image);
        QVERIFY(!add->DidPictureLoad);
        QVERIFY(!add->BevelButton1()->isEnabled());
    }

    void whiteIsTransparentBeforeAnyPictureOnlyStoresTheValue()
    {
        frmLayer* w = openToAdd();
        w->CheckBox2()->setChecked(false);
        // Without a picture, the box only stores the value. The fringe and rotation tools stay
        // disabled until a load succeeds.
        QVERIFY(!Module1::useThisLayer->WhiteTransparent);
        QVERIFY(!w->PushButton5()->isEnabled());
        w->CheckBox2()->setChecked(true);
        QVERIFY(Module1::useThisLayer->WhiteTransparent);
        QVERIFY(!w->PushButton5()->isEnabled());
        QVERIFY(!w->BevelButton1()->isEnabled());
    }

    void previewShowsThePictureSqueezedIntoItsFrame()
    {
        frmLayer* w = openToAdd();
        // Paints the preview onto an 80 x 80 surface prefilled with (1, 2, 3), so any pixel the
        // paint leaves alone would show that colour.
        auto paint = [&] {
            PicturePtr surface = Picture::create(80, 80);
            surface->fill(qRgb(1, 2, 3));
            QPainter painter(&surface->image());
            Graphics g(painter, 80, 80);
            w->Canvas1_Paint(g);
            painter.end();
            return surface;
        };
        PicturePtr blank = paint();
        // With no picture, the frame edge is black and the inside is white.
        QCOMPARE(blank->pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(blank->pixel(79, 79), qRgb(0, 0, 0));
        QCOMPARE(blank->pixel(40, 40), qRgb(255, 255, 255));

        // 300 x 100: left half red, right half blue, squeezed into 80 x 80.
        PicturePtr wide = Picture::create(300, 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x)
                wide->setPixel(x, y, x < 150 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
        Module1::useThisLayer->Image = wide;
        PicturePtr shown = paint();
        // Column 0 is the black frame edge. Column 20 falls in the red left half and column 60 in
        // the blue right half, and row 2 is already picture. So the 300 x 100 picture is stretched
        // to the full frame, not kept in proportion.
        QCOMPARE(shown->pixel(0, 40), qRgb(0, 0, 0));
        QCOMPARE(shown->pixel(20, 40), qRgb(200, 0, 0));
        QCOMPARE(shown->pixel(60, 40), qRgb(0, 0, 200));
        QCOMPARE(shown->pixel(60, 2), qRgb(0, 0, 200));
    }

    void rotationToolTurnsOnlyThePictureAndItsPreview_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("cornerGoesTo");  // where source pixel (0, 0) lands
        // Source corner (0, 0) lands at (99, 0) after a clockwise turn of 300 x 100 to 100 x 300,
        // at (0, 299) after a counter-clockwise turn, at (299, 0) after a horizontal flip, and at
        // (0, 99) after a vertical flip.
        QTest::newRow("CW") << "Rotate 90 Degrees CW" << QSize(100, 300) << QPoint(99, 0);
        QTest::newRow("CCW") << "Rotate 90 Degrees CCW" << QSize(100, 300) << QPoint(0, 299);
        QTest::newRow("Horz") << "Flip Horz" << QSize(300, 100) << QPoint(299, 0);
        QTest::newRow("Vert") << "Flip Vert" << QSize(300, 100) << QPoint(0, 99);
    }

    void rotationToolTurnsOnlyThePictureAndItsPreview()
    {
        QFETCH(QString, item);
        QFETCH(QSize, size);
        QFETCH(QPoint, cornerGoesTo);
        frmFloatingObjects* drawing = frmFloatingObjects::instance();
        auto layer = listedLayer();
        layer->Image = objectPicture(300, 100);
        // The corner is made coloured, and the mask is rebuilt so that it covers 99 white pixels
        // rather than 100.
        layer->Image->setPixel(0, 0, qRgb(7, 8, 9));
        Module1::CreateMask(true, layer->Image);
        layer->X = 33;
        layer->Y = 44;
        frmLayer* w = openToEdit(layer);
        PaintCounter renders(drawing->Canvas1());
        renders.reset();

        dialogs->popUpAnswers.push_back(item);
        // A press opens the pop-up at once and takes the queued answer. The button must not stay
        // down afterwards.
        QTest::mousePress(w->BevelButton1(), Qt::LeftButton, {}, QPoint(5, 5));
        const auto menus = dialogs->askedOf("popUp");
        QCOMPARE(menus.size(), size_t(1));
        QCOMPARE(menus[0].menuItems, frmLayer::RotationToolItems());
        QCOMPARE(frmLayer::RotationToolItems(),
                 (QStringList{"Rotate 90 Degrees CW", "Rotate 90 Degrees CCW", "Flip Horz", "Flip Vert"}));
        QVERIFY(!w->BevelButton1()->isDown());

        QCOMPARE(layer->Image->size(), size);
        QCOMPARE(layer->Image->pixel(cornerGoesTo.x(), cornerGoesTo.y()), qRgb(7, 8, 9));
        // A turn changes only the picture; the layer's position is kept.
        QCOMPARE(layer->X, 33);
        QCOMPARE(layer->Y, 44);
        // White stays transparent in the turned picture.
        int clear = 0;
        for (int y = 0; y < layer->Image->height(); ++y)
            for (int x = 0; x < layer->Image->width(); ++x) {
                const bool white = layer->Image->pixel(x, y) == White;
                QCOMPARE(layer->Image->mask().pixel(x, y), white ? Clear : Opaque);
                clear += white;
            }
        // The left column, but for the coloured corner.
        QCOMPARE(clear, 99);
        // Turning does not re-render. The composition test shows the turn appearing only at the
        // next render.
        QCOMPARE(renders.paints(), 0);
    }

    void rotationToolWithoutAChoiceChangesNothing()
    {
        auto layer = listedLayer();
        const PicturePtr before = layer->Image;
        frmLayer* w = openToEdit(layer);
        // No answer is queued, so the pop-up is dismissed, and the layer keeps the same picture
        // object.
        QTest::mousePress(w->BevelButton1(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(dialogs->askedOf("popUp").size(), size_t(1));
        QCOMPARE(layer->Image, before);
    }

    // ------------------------------------------------------------ the composition

    void editsOfAListedLayerShowAtOnceAndAnAddedLayerOnlyAfterwards()
    {
        const QRgb red = qRgb(220, 0, 0);
        frmFloatingObjects* drawing = frmFloatingObjects::instance();
        auto layer = std::make_shared<cLayer>();
        layer->Image = Picture::create(10, 10);
        layer->Image->fill(red);
        layer->Y = 20;
        // Only layers in myLayers are drawn. The layer is listed here, as an edited layer is.
        drawing->myLayers.push_back(layer);
        Module1::useThisLayer = layer;
        Module1::CreateMask(true, layer->Image);
        drawing->RenderDrawing();
        // This is the starting position of the red square before X changes.
        QCOMPARE(drawing->pImage->pixel(30, 25), red);

        frmLayer* w = openToEdit(layer);
        w->Slider1()->setValue(100);
        // Moving X to 100 re-renders at once: red leaves (30, 25) and shows 100 pixels to the
        // right, at (130, 25).
        QVERIFY(drawing->pImage->pixel(30, 25) != red);
        QCOMPARE(drawing->pImage->pixel(130, 25), red);

        // A turn shows only at the next re-render. Left half blue.
        const QRgb blue = qRgb(0, 0, 230);
        // The picture is painted directly, and only the next re-render shows it. At X = 101, blue
        // shows at 110 and red at 160.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 5; ++x)
                layer->Image->setPixel(x, y, blue);
        w->Slider1()->setValue(101);
        QCOMPARE(drawing->pImage->pixel(110, 25), blue);
        QCOMPARE(drawing->pImage->pixel(160, 25), red);
        dialogs->popUpAnswers.push_back(QStringLiteral("Flip Horz"));
        QTest::mousePress(w->BevelButton1(), Qt::LeftButton, {}, QPoint(5, 5));
        // The flip has not been drawn yet. The depth change re-renders and shows it: 110 is now
        // red and 170 blue.
        QCOMPARE(drawing->pImage->pixel(110, 25), blue);
        w->PopupMenu1()->setCurrentIndex(0);
        QCOMPARE(drawing->pImage->pixel(110, 25), red);
        QCOMPARE(drawing->pImage->pixel(170, 25), blue);
        w->PushButton3()->click();
        letGo();

        // While adding, the new layer is not in the list, so not drawn.
        drawing->myLayers.clear();
        drawing->RenderDrawing();
        const PicturePtr empty = drawing->pImage->clone();
        frmLayer* add = openToAdd();
        Module1::useThisLayer->Image = layer->Image;
        add->Slider1()->setValue(0);
        add->Slider1()->setValue(5);
        QCOMPARE(pixelsOf(*drawing->pImage), pixelsOf(*empty));
    }

    // ------------------------------------------------------------ fringe tool

    void fringeToolAppliesInPlaceAndReRendersAfterEitherExit()
    {
        frmFloatingObjects* drawing = frmFloatingObjects::instance();
        auto layer = listedLayer();
        // A near-white pixel that the white mask does not catch, used as the fringe target.
        layer->Image->setPixel(5, 5, qRgb(250, 251, 252));
        Module1::CreateMask(true, layer->Image);
        // The raw pointer checks that the fringe tool changes the picture in place rather than
        // replacing it.
        Picture* const identity = layer->Image.get();
        const QList<QRgb> before = pixelsOf(*layer->Image);
        frmLayer* w = openToEdit(layer);
        PaintCounter renders(drawing->Canvas1());
        renders.reset();

        // The first script changes settings, then presses PushButton2. The pixels stay unchanged,
        // but the editor still re-renders.
        dialogs->modalScripts.push_back([](DesignWindow& window) {
            auto& fringe = static_cast<frmFringe&>(window);
            fringe.Slider1()->setValue(100);
            fringe.PopupMenu1()->setCurrentIndex(2);
            fringe.PushButton2()->click();
        });
        w->PushButton5()->click();
        QCOMPARE(dialogs->askedOf("modal").back().windowName, QStringLiteral("frmFringe"));
        QCOMPARE(pixelsOf(*layer->Image), before);
        QVERIFY(renders.paints() > 0);

        renders.reset();
        dialogs->modalScripts.push_back([](DesignWindow& window) {
            auto& fringe = static_cast<frmFringe&>(window);
            // The slider opens at 255 again, so the settings from the cancelled run were not kept.
            QCOMPARE(fringe.Slider1()->value(), 255);
            // A setting of 250 turns the (250, 251, 252) pixel white and clears it in the mask
            // once PushButton1 is pressed.
            fringe.Slider1()->setValue(250);
            fringe.PushButton1()->click();
        });
        w->PushButton5()->click();
        QCOMPARE(layer->Image.get(), identity);
        QCOMPARE(layer->Image->pixel(5, 5), White);
        QCOMPARE(layer->Image->mask().pixel(5, 5), Clear);
        QVERIFY(renders.paints() > 0);
    }
};

// Builds the application object and runs every private slot, calling init and cleanup around each.
// The moc include below is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(FrmLayerTest)
#include "test_frmLayer.moc"
