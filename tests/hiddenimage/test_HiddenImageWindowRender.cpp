// The hidden-image window's working half: the distance sliders, the render
// road with the real worker, undo, saving, printing, help, preferences and
// the close prompt.

#include "hiddenimage/HiddenImageThread.h"
#include "hiddenimage/frmHiddenImage.h"
#include "picturefiles/PictureFile.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/PrinterSetup.h"
#include "shell/Module1Services.h"
#include "shell/frmMain.h"

#include "ScriptedUserDialogs.h"
#include "test_HiddenImageWindowSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>

using namespace HiddenImageTest;

namespace {

// Milliseconds that renderFinished waits for a worker before the check fails.
constexpr int RenderTimeout = 60000;

// A depth map with a raised square in the middle.
PicturePtr squareDepthMap(int width, int height)
{
    // The map is a black background with a 200-grey square covering the middle half of each side,
    // for example x 80 to 239 and y 50 to 149 on 320 x 200.
    PicturePtr map = Picture::create(width, height);
    Graphics g(*map);
    g.setForeColor(Qt::black);
    g.fillRect(0, 0, width, height);
    g.setForeColor(QColor(200, 200, 200));
    g.fillRect(width / 4, height / 4, width / 2, height / 2);
    return map;
}

} // namespace

// Every slot drives a fresh hidden-image window. ScriptedUserDialogs answers each dialog from
// queues the test fills beforehand and records what was asked, so answers must be pushed in the
// order the commands raise their dialogs.
class HiddenImageWindowRenderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by init to the dialog script that resetWindows returns, and used only within the current
    // slot.
    ScriptedUserDialogs* m_dialogs = nullptr;

    // Opens the window through the shared support helper, so every slot starts from the same
    // window setup.
    frmHiddenImage* openWindow() { return openHiddenImageWindow(); }

    // Both inputs, from the tool windows as a person might make them.
    frmHiddenImage* windowWithInputs(const PicturePtr& depth, const PicturePtr& texture)
    {
        frmHiddenImage* w = openWindow();
        // Each script is queued just before the menu command whose modal tool window consumes it.
        // The first supplies the depth map, the second the texture.
        m_dialogs->modalScripts.push_back(toolHandsBack(depth));
        w->chooseMenuItem(QStringLiteral("mnuCreateDepthmap"));
        m_dialogs->modalScripts.push_back(toolHandsBack(texture));
        w->chooseMenuItem(QStringLiteral("mnuCreateHiddenTexture"));
        return w;
    }

    QList<QWidget*> sixControlsAndTheirContents(frmHiddenImage* w)
    {
        // These fourteen widgets are disabled while a render runs. Canvas2 and ProgressBar1 are
        // left out because they stay enabled.
        return {w->GroupBox1, w->Canvas1, w->PopupMenu1, w->GroupBox2, w->Slider1, w->Slider2, w->Slider3,
                w->CheckBox1, w->PushButton1, w->GroupBox3, w->Canvas3, w->CheckBox2, w->CheckBox3, w->PushButton2};
    }

    // Runs the event loop until the worker stops rendering, and returns false if RenderTimeout
    // passes first.
    bool renderFinished(frmHiddenImage* w) { return QTest::qWaitFor([w] { return !w->isRendering(); }, RenderTimeout); }

    void renderNow(frmHiddenImage* w)
    {
        // The check right after the click shows the click only starts the render and returns
        // before it finishes.
        QTest::mouseClick(w->PushButton2, Qt::LeftButton);
        QVERIFY(w->isRendering());
        QVERIFY(renderFinished(w));
    }

private Q_SLOTS:
    // The temporary folder receives the saved PNGs and the printed PDF.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each slot starts with no leftover windows and a clean dialog script. cleanup tears them down
    // again.
    void init() { m_dialogs = &resetWindows(); }

    void cleanup() { WindowFixture::reset(); }

    // --- distances ----------------------------------------------------------

    void distanceCoupling_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("moved");  // 1: the minimum, 2: the maximum
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("minAfter");
        QTest::addColumn<int>("maxAfter");

        // The sliders keep the maximum at least 4 above the minimum by moving the slider that was
        // not touched. Raising the minimum to 11 under a maximum of 14 pushes the maximum to 11 +
        // 4 = 15.
        QTest::newRow("raising the minimum pushes the maximum") << 8 << 14 << 1 << 11 << 11 << 15;
        QTest::newRow("lowering the maximum pushes the minimum") << 8 << 14 << 2 << 11 << 7 << 11;
        QTest::newRow("a gap of exactly 4 stays") << 8 << 14 << 2 << 12 << 8 << 12;
        // In these rows, 16 is the highest the minimum reaches and 5 the lowest the maximum
        // reaches, so the pair tops out at 16/20 and bottoms out at 1/5.
        QTest::newRow("minimum at its top") << 8 << 14 << 1 << 16 << 16 << 20;
        QTest::newRow("maximum at its bottom") << 8 << 14 << 2 << 5 << 1 << 5;
        QTest::newRow("lowering the minimum leaves the maximum") << 8 << 14 << 1 << 2 << 2 << 14;
        QTest::newRow("raising the maximum leaves the minimum") << 8 << 14 << 2 << 20 << 8 << 20;
    }

    void distanceCoupling()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, moved);
        QFETCH(int, to);
        QFETCH(int, minAfter);
        QFETCH(int, maxAfter);
        frmHiddenImage* w = openWindow();
        w->Slider1->setValue(min);
        w->Slider2->setValue(max);
        (moved == 1 ? w->Slider1 : w->Slider2)->setValue(to);
        QCOMPARE(w->Slider1->value(), minAfter);
        QCOMPARE(w->Slider2->value(), maxAfter);
    }

    void draggingKeepsTheGap()
    {
        frmHiddenImage* w = openWindow();
        w->Slider1->setFocus();
        for (int i = 0; i < 20; ++i) {
            // Twenty Right presses from 8 would pass 16. The checks after the loop show the
            // minimum stops at 16, with the maximum pushed to 20.
            QTest::keyClick(w->Slider1, Qt::Key_Right);
            QVERIFY(w->Slider2->value() - w->Slider1->value() >= 4);
        }
        QCOMPARE(w->Slider1->value(), 16);
        QCOMPARE(w->Slider2->value(), 20);
        // PageDown lowers the maximum by 3, from 20 to 17, and the minimum follows to 17 - 4 = 13.
        QTest::keyClick(w->Slider2, Qt::Key_PageDown);
        QCOMPARE(w->Slider2->value(), 17);
        QCOMPARE(w->Slider1->value(), 13);
    }

    void resetDistances()
    {
        frmHiddenImage* w = openWindow();
        w->Slider2->setValue(20);
        w->Slider1->setValue(16);
        w->Slider3->setValue(77);
        w->CheckBox1->setChecked(true);
        w->CheckBox2->setChecked(true);
        w->CheckBox3->setChecked(true);
        // The reset restores 8, 14 and 0, clears CheckBox1, and sets CheckBox2 and CheckBox3.
        QTest::mouseClick(w->PushButton1, Qt::LeftButton);
        QCOMPARE(w->Slider1->value(), 8);
        QCOMPARE(w->Slider2->value(), 14);
        QCOMPARE(w->Slider3->value(), 0);
        QVERIFY(!w->CheckBox1->isChecked());
        QVERIFY(w->CheckBox2->isChecked());
        QVERIFY(w->CheckBox3->isChecked());

        // From below 12 the reset passes through the coupling and still ends at 8 and 14.
        w->Slider2->setValue(5);
        QCOMPARE(w->Slider1->value(), 1);
        QTest::mouseClick(w->PushButton1, Qt::LeftButton);
        QCOMPARE(w->Slider1->value(), 8);
        QCOMPARE(w->Slider2->value(), 14);
    }

    // --- refusals -----------------------------------------------------------

    void refusals_data()
    {
        QTest::addColumn<bool>("depth");
        QTest::addColumn<bool>("texture");
        QTest::addColumn<QString>("message");
        // The depth map is checked first, so a texture alone still produces the depth-map message.
        QTest::newRow("nothing") << false << false << "Please open or create a depthmap first.";
        QTest::newRow("texture only") << false << true << "Please open or create a depthmap first.";
        QTest::newRow("depth map with the blank tile") << true << false << "Please open or create a texture first.";
    }

    void refusals()
    {
        QFETCH(bool, depth);
        QFETCH(bool, texture);
        QFETCH(QString, message);
        frmHiddenImage* w = openWindow();
        if (depth) {
            m_dialogs->modalScripts.push_back(toolHandsBack(squareDepthMap(200, 100)));
            w->chooseMenuItem(QStringLiteral("mnuCreateDepthmap"));
        }
        if (texture) {
            m_dialogs->modalScripts.push_back(toolHandsBack(patternPicture(144, 144)));
            w->chooseMenuItem(QStringLiteral("mnuCreateHiddenTexture"));
        }
        // Both ways in: the button and the menu item.
        QTest::mouseClick(w->PushButton2, Qt::LeftButton);
        QVERIFY(w->chooseMenuItem(QStringLiteral("EditCreateStereogram")));
        // Each of the two attempts shows the refusal exactly once.
        QCOMPARE(m_dialogs->messages(), (QStringList{message, message}));
        for (const auto& asked : m_dialogs->askedOf(QStringLiteral("message")))
            QCOMPARE(asked.message.icon, 0);
        // A refused request creates no worker and no undo copy, and leaves every control enabled.
        QVERIFY(!w->t);
        QVERIFY(!w->pUndoPict);
        QVERIFY(!w->isRendering());
        for (QWidget* c : sixControlsAndTheirContents(w))
            QVERIFY(c->isEnabled());
    }

    // --- the render road ----------------------------------------------------

    void renderRoad()
    {
        PicturePtr depth = squareDepthMap(320, 200);
        PicturePtr texture = patternPicture(144, 144);
        frmHiddenImage* w = windowWithInputs(depth, texture);
        // Non-default choices everywhere let the worker's copied values be told apart from the
        // defaults.
        w->PopupMenu1->setCurrentIndex(1);
        // Slider2 is raised first, so dropping Slider1 to 6 leaves a gap of 12 and neither slider
        // pushes the other.
        w->Slider2->setValue(18);
        w->Slider1->setValue(6);
        w->Slider3->setValue(40);
        w->CheckBox1->setChecked(true);
        w->CheckBox2->setChecked(true);
        w->CheckBox3->setChecked(true);
        QCOMPARE(w->pTexture->size(), QSize(144, 144));

        QTest::mouseClick(w->PushButton2, Qt::LeftButton);

        // Started: the worker holds the window's own pictures and values.
        QVERIFY(w->isRendering());
        QVERIFY(w->t);
        QCOMPARE(w->t->pDepthMap, w->pDepthMap);
        QCOMPARE(w->t->pTexture, w->pTexture);
        // On a first render, the worker starts with no result of its own.
        QVERIFY(!w->t->pImage);
        QVERIFY(w->t->CheckBox1Value && w->t->CheckBox2Value && w->t->CheckBox3Value);
        QCOMPARE(w->t->Slider1Value, 6);
        QCOMPARE(w->t->Slider2Value, 18);
        QCOMPARE(w->t->Slider3Value, 40);
        // Starting takes a pixel copy of the depth map as the undo picture, a separate object from
        // the map.
        QVERIFY(w->pUndoPict && w->pUndoPict != w->pDepthMap);
        QVERIFY(samePixels(*w->pUndoPict, *w->pDepthMap));
        // Timer1 polls the worker every 10 ms. As the failure test below shows, the result or
        // error is taken up on these ticks.
        QCOMPARE(w->Timer1->interval(), 10);
        QVERIFY(w->Timer1->isActive());
        for (QWidget* c : sixControlsAndTheirContents(w))
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        QVERIFY(w->Canvas2->isEnabled());
        QVERIFY(w->ProgressBar1->isEnabled());
        // Nothing of the document changes when a render starts.
        QVERIFY(!w->didConvert && !w->Modified() && !w->pImage);
        w->refreshMenus();
        QVERIFY(!w->mnuSaveImage()->isEnabled());

        // A second request while it runs is dropped without a word.
        std::shared_ptr<HiddenImageThread> running = w->t;
        QVERIFY(w->chooseMenuItem(QStringLiteral("EditCreateStereogram")));
        // Return is tried as a further way to request a render. The running worker must stay the
        // same object.
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(w->t, running);
        QVERIFY(m_dialogs->messages().isEmpty());

        QVERIFY(renderFinished(w));

        // Adopted: the result, the modified mark, the controls back.
        QVERIFY(w->pImage);
        QCOMPARE(w->pImage->size(), QSize(320, 200));
        // Adopting the result sets both didConvert and the modified mark.
        QVERIFY(w->didConvert);
        QVERIFY(w->Modified());
        QVERIFY(w->isWindowModified());
        QVERIFY(w->PushButton3->isEnabled());
        QCOMPARE(w->ProgressBar1->value(), 0);
        // The bar takes the worker's maximum, which for this 200-row map is 2 * 200 + 20 = 420,
        // and its value returns to 0.
        QCOMPARE(w->ProgressBar1->maximum(), w->t->ProgressBar1Max.load());
        QCOMPARE(w->ProgressBar1->maximum(), 2 * 200 + 20);
        for (QWidget* c : sixControlsAndTheirContents(w))
            QVERIFY(c->isEnabled());
        w->refreshMenus();
        QVERIFY(w->mnuSaveImage()->isEnabled());
        QVERIFY(w->mnuHiddenPrint()->isEnabled());
        QVERIFY(w->EditUndo()->isEnabled());
        QVERIFY(m_dialogs->messages().isEmpty());
        // The depth map and tile are as they were.
        QVERIFY(samePixels(*w->pDepthMap, *w->pUndoPict));

        // The window's result is the one the same inputs give a worker of
        // their own.
        HiddenImageThread same;
        same.CheckBox1Value = same.CheckBox2Value = same.CheckBox3Value = true;
        same.Slider1Value = 6;
        same.Slider2Value = 18;
        same.Slider3Value = 40;
        same.pDepthMap = w->pDepthMap;
        same.pTexture = w->pTexture;
        // RunHere renders on this thread with the same inputs, giving a reference picture to
        // compare pixel for pixel.
        same.RunHere();
        QVERIFY(same.isDone());
        QVERIFY(same.pImage);
        QVERIFY(samePixels(*w->pImage, *same.pImage));

        // The view shows it at its top-left corner.
        const QImage view = w->Canvas2->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // OR-ing in full alpha lets the grabbed view pixel compare with the picture's pixel
        // whatever alpha the grab carries.
        QCOMPARE(QRgb(view.pixel(0, 0)) | 0xff000000u, w->pImage->pixel(0, 0));
        QCOMPARE(QRgb(view.pixel(319, 199)) | 0xff000000u, w->pImage->pixel(319, 199));
    }

    void aNewRenderReplacesTheWorkerAndHandsInTheResult()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(200, 120), patternPicture(144, 144));
        renderNow(w);
        std::shared_ptr<HiddenImageThread> first = w->t;
        PicturePtr firstResult = w->pImage;
        w->chooseMenuItem(QStringLiteral("EditCreateStereogram"));
        QVERIFY(w->t != first);
        // The replacing worker starts out holding the current result as its pImage.
        QCOMPARE(w->t->pImage, firstResult);
        // The earlier result stays shown, saveable and undoable meanwhile.
        QCOMPARE(w->pImage, firstResult);
        w->refreshMenus();
        QVERIFY(w->mnuSaveImage()->isEnabled());
        QVERIFY(renderFinished(w));
        // Once the second render is adopted, a new picture replaces the earlier result.
        QVERIFY(w->pImage != firstResult);
    }

    void failedJobIsReportedAndAdoptsNothing()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(200, 120), patternPicture(144, 144));
        renderNow(w);
        PicturePtr result = w->pImage;
        w->Modified(false);

        // A worker that ended with a recorded failure.
        auto failed = std::make_shared<HiddenImageThread>();
        // This worker never ran. Its error text, progress values and released ExitNow flag make it
        // look finished with a failure.
        failed->ErrorMessage = QStringLiteral("Error creating buffers!");
        failed->ProgressBar1Max.store(5);
        failed->ProgressBar1Value.store(3);
        failed->ExitNow.store(true, std::memory_order_release);
        // Swapping it in as t and starting Timer1 lets the window's next tick find it done.
        w->t = failed;
        // Disabled by hand, so the check below shows that handling a failure re-enables the
        // controls.
        w->CheckBox2->setEnabled(false);
        w->Timer1->start();
        QVERIFY(renderFinished(w));

        QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Error creating buffers!")});
        // Failures are shown with icon 2, whereas the refusals above use icon 0.
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("message"))[0].message.icon, 2);
        QCOMPARE(w->pImage, result);
        QVERIFY(!w->Modified());
        QCOMPARE(w->ProgressBar1->value(), 0);
        QVERIFY(w->CheckBox2->isEnabled());
        QVERIFY(w->PushButton3->isEnabled());
    }

    void inputsCanChangeWhileARenderRuns()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(400, 300), patternPicture(144, 144));
        QTest::mouseClick(w->PushButton2, Qt::LeftButton);
        // Keeps the map the render started with, to tell it apart from the one picked while it
        // runs.
        PicturePtr rendered = w->pDepthMap;
        // The File menu and the main view's menu stay available.
        m_dialogs->popUpAnswers.push_back(QStringLiteral("Create Depthmap"));
        m_dialogs->modalScripts.push_back(toolHandsBack(squareDepthMap(150, 90)));
        QTest::mouseClick(w->Canvas2, Qt::LeftButton);
        QVERIFY(w->pDepthMap != rendered);
        QVERIFY(renderFinished(w));
        // The running render finished with the map it was given.
        QCOMPARE(w->pImage->size(), QSize(400, 300));
        // The view follows the new map's size while the result stays the 400 x 300 one rendered
        // from the old map.
        QCOMPARE(w->Canvas2->size(), QSize(150, 90));
        renderNow(w);
        // The next render uses the new 150 x 90 map.
        QCOMPARE(w->pImage->size(), QSize(150, 90));
    }

    // --- undo ---------------------------------------------------------------

    void undoRemovesTheResult()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(200, 120), patternPicture(144, 144));
        renderNow(w);
        // Something changed the rendered map's pixels since: undo puts them back.
        PicturePtr before = w->pUndoPict->clone();
        PicturePtr map = w->pDepthMap;
        map->setPixel(5, 5, qRgb(9, 9, 9));
        QVERIFY(w->chooseMenuItem(QStringLiteral("EditUndo")));
        // Undo writes the saved pixels back into the same map object, rather than swapping in the
        // copy.
        QCOMPARE(w->pDepthMap, map);
        QVERIFY(samePixels(*w->pDepthMap, *before));
        QVERIFY(!w->pImage);
        QVERIFY(!w->didConvert);
        QVERIFY(!w->Modified());
        QVERIFY(!w->isWindowModified());
        w->refreshMenus();
        QVERIFY(!w->mnuSaveImage()->isEnabled());
        QVERIFY(!w->mnuHiddenPrint()->isEnabled());
        QVERIFY(!w->EditUndo()->isEnabled());
        // The view is the empty framed area again.
        const QImage view = w->Canvas2->grab().toImage();
        QCOMPARE(QRgb(view.pixel(0, 0)) | 0xff000000u, qRgb(0, 0, 0));
        QCOMPARE(QRgb(view.pixel(100, 60)) | 0xff000000u, qRgb(255, 255, 255));

        // "View Stereogram" stays on until pressed; then it turns itself off.
        QVERIFY(w->PushButton3->isEnabled());
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);
        QVERIFY(!w->PushButton3->isEnabled());
        // The only modal windows so far are the two tool windows that made the inputs, so pressing
        // the button opened no viewer.
        QVERIFY(m_dialogs->askedOf(QStringLiteral("modal")).size() == 2);

        // Closing asks nothing now.
        QPointer<frmHiddenImage> guard(w);
        w->close();
        QVERIFY(m_dialogs->messages().isEmpty());
        // The guard is null if the window was already deleted; otherwise the window must report
        // itself closed.
        QVERIFY(!guard || guard->isClosed());
    }

    void undoLeavesALaterDepthMapAlone()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(200, 120), patternPicture(144, 144));
        renderNow(w);
        PicturePtr later = patternPicture(300, 200);
        // A pixel copy taken before the map is handed in, to compare against after undo.
        PicturePtr expected = later->clone();
        m_dialogs->modalScripts.push_back(toolHandsBack(later));
        w->chooseMenuItem(QStringLiteral("mnuCreateDepthmap"));
        // A new map does not touch the result or the document.
        QVERIFY(w->pImage);
        QVERIFY(w->Modified());
        QVERIFY(w->chooseMenuItem(QStringLiteral("EditUndo")));
        // Undo keeps the later map's pixels rather than restoring the rendered one, yet still
        // drops the result.
        QVERIFY(samePixels(*w->pDepthMap, *expected));
        QVERIFY(!w->pImage);
    }

    void undoWhileARenderRuns()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(600, 400), patternPicture(144, 144));
        renderNow(w);
        // Changing Slider3 before the second click gives this render different values from the
        // first.
        w->Slider3->setValue(60);
        QTest::mouseClick(w->PushButton2, Qt::LeftButton);
        // Undo is available during the render and removes the result at once.
        QVERIFY(w->chooseMenuItem(QStringLiteral("EditUndo")));
        // Undo during the render clears the result and the modified mark at once.
        QVERIFY(!w->pImage);
        QVERIFY(!w->Modified());
        QVERIFY(renderFinished(w));
        // The running render's result still arrives.
        QVERIFY(w->pImage);
        QVERIFY(w->Modified());
        // After adoption, the undo picture again matches the map.
        QVERIFY(samePixels(*w->pDepthMap, *w->pUndoPict));
    }

    // --- save, print, help, preferences --------------------------------------

    void saveAsPng()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(240, 160), patternPicture(144, 144));
        renderNow(w);
        const QString path = m_dir.filePath(QStringLiteral("result.png"));
        // The scripted save dialog answers with this path and the PNG type.
        m_dialogs->saveAnswers.push_back(chosenFile(path, QStringLiteral("PNG")));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuSaveImage")));
        const auto asked = m_dialogs->askedOf(QStringLiteral("save"));
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].file.defaultName, QStringLiteral("New Stereogram Image"));
        QVERIFY(QFile::exists(path));
        // Reading the file back gives the same pixels as the result.
        QVERIFY(samePixels(*PictureFile::open(path), *w->pImage));
        QVERIFY(!w->Modified());
        QVERIFY(!w->isWindowModified());

        // A save that stores nothing marks the window modified again.
        m_dialogs->saveAnswers.push_back({});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuSaveImage")));
        QVERIFY(w->Modified());
        QVERIFY(w->isWindowModified());
    }

    void printToPdf()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(240, 160), patternPicture(144, 144));
        renderNow(w);
        const QString pdf = m_dir.filePath(QStringLiteral("printed.pdf"));
        // The first print of the run asks for a page setup first.
        m_dialogs->pageSetupAnswers.push_back([](PrinterSetup&) { return true; });
        m_dialogs->printAnswers.push_back({pdf, 1});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuHiddenPrint")));
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("print")).size(), size_t(1));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A PDF header and an image object show the picture reached the file.
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.contains("/Image"));
        // Printing is not saving.
        QVERIFY(w->Modified());
    }

    void pageSetupHelpAndPreferences()
    {
        frmHiddenImage* w = openWindow();
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuHiddenPageSetup")));
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("pageSetup")).size(), size_t(1));
        // The page from the help folder beside the program.
        QDir app(Module1::AppPath());
        // Records whether the folder and the page already existed, so only what the test made is
        // removed afterwards.
        const bool madeHelp = !app.exists(QStringLiteral("help"));
        app.mkpath(QStringLiteral("help"));
        const QString page = app.filePath(QStringLiteral("help/HiddenImage.htm"));
        const bool madePage = !QFile::exists(page);
        if (madePage) {
            QFile file(page);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<html><body>Hidden image</body></html>");
        }
        // The result is checked only after the cleanup, so a failing check does not leave the made
        // files behind.
        const bool chosen = w->chooseMenuItem(QStringLiteral("mnuHiddenHelp"));
        if (madePage)
            QFile::remove(page);
        if (madeHelp)
            app.rmdir(QStringLiteral("help"));
        QVERIFY(chosen);
        QCOMPARE(m_dialogs->openedUrls.size(), size_t(1));
        // cleanPath evens out separators and dots on both sides before the paths are compared.
        QCOMPARE(QDir::cleanPath(m_dialogs->openedUrls[0].toLocalFile()), QDir::cleanPath(page));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuPrefs")));
        const auto modal = m_dialogs->askedOf(QStringLiteral("modal"));
        QCOMPARE(modal.size(), size_t(1));
        QCOMPARE(modal[0].windowName, QStringLiteral("frmPrefs"));
        QVERIFY(w->isVisible());
    }

    // --- closing ------------------------------------------------------------

    void closePrompt_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("savedTo");  // empty: the save dialog is cancelled
        QTest::addColumn<bool>("closes");

        // Cancel keeps the window and Alternate discards the result. Action saves first and closes
        // only if the save stores a file.
        QTest::newRow("cancel") << int(UserDialogs::Button::Cancel) << QString() << false;
        QTest::newRow("discard") << int(UserDialogs::Button::Alternate) << QString() << true;
        QTest::newRow("save, dialog cancelled") << int(UserDialogs::Button::Action) << QString() << false;
        QTest::newRow("save, saved") << int(UserDialogs::Button::Action) << "closing.png" << true;
        // A path into a folder that does not exist makes the save fail. The failure is reported
        // and the window stays open.
        QTest::newRow("save, cannot be written") << int(UserDialogs::Button::Action) << "no/such/folder/x.png" << false;
    }

    void closePrompt()
    {
        QFETCH(int, answer);
        QFETCH(QString, savedTo);
        QFETCH(bool, closes);
        frmHiddenImage* w = windowWithInputs(squareDepthMap(200, 100), patternPicture(144, 144));
        renderNow(w);
        m_dialogs->messageAnswers.push_back(static_cast<UserDialogs::Button>(answer));
        // A save answer is queued only for the Save button, since only that choice shows the save
        // dialog.
        if (answer == int(UserDialogs::Button::Action))
            m_dialogs->saveAnswers.push_back(savedTo.isEmpty() ? UserDialogs::FileResult{}
                                                               : chosenFile(m_dir.filePath(savedTo), QStringLiteral("PNG")));
        QPointer<frmHiddenImage> guard(w);
        QVERIFY(w->chooseMenuItem(QStringLiteral("FileClose")));

        const auto asked = m_dialogs->askedOf(QStringLiteral("message"));
        QVERIFY(!asked.empty());
        const UserDialogs::Message& question = asked[0].message;
        QCOMPARE(question.text, QStringLiteral("Save Stereogram?"));
        QCOMPARE(question.icon, 3);
        QCOMPARE(question.actionCaption, QStringLiteral("Save Stereogram"));
        QCOMPARE(question.alternateCaption, QStringLiteral("Discard Stereogram"));
        QCOMPARE(question.cancelCaption, QStringLiteral("Cancel"));
        QVERIFY(question.alternateVisible && question.cancelVisible);
        QVERIFY(question.explanation.isEmpty());

        QCOMPARE(!guard || guard->isClosed(), closes);
        if (closes) {
            // Closing returns to the main window, which must exist and be visible.
            QVERIFY(openInstance<frmMain>() && openInstance<frmMain>()->isVisible());
        } else {
            QVERIFY(w->isVisible());
            QVERIFY(w->Modified());
            QVERIFY(w->isWindowModified());
            QVERIFY(w->pImage);
        }
        // Only the unwritable row has a slash in savedTo, and only that row gets a second message
        // for the failed save.
        if (savedTo.contains(QLatin1Char('/')))
            QCOMPARE(asked.size(), size_t(2));  // the failed save is reported
        else if (!savedTo.isEmpty())
            QVERIFY(QFile::exists(m_dir.filePath(savedTo)));
    }

    void quittingAsksToo()
    {
        frmHiddenImage* w = windowWithInputs(squareDepthMap(200, 100), patternPicture(144, 144));
        renderNow(w);
        m_dialogs->messageAnswers.push_back(UserDialogs::Button::Cancel);
        // The quitting flag is set only around this close and then cleared, so later slots close
        // normally.
        DesignWindow::setApplicationQuitting(true);
        w->close();
        DesignWindow::setApplicationQuitting(false);
        QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Save Stereogram?")});
        QVERIFY(!w->isClosed());
    }

    void closingDuringTheFirstRender()
    {
        // 1600 x 1000 keeps the worker busy past the close. No result exists yet, so no prompt is
        // shown.
        frmHiddenImage* w = windowWithInputs(squareDepthMap(1600, 1000), patternPicture(144, 144));
        QTest::mouseClick(w->PushButton2, Qt::LeftButton);
        // A weak_ptr does not keep the worker alive, so its expiry below shows the window let go
        // of it.
        std::weak_ptr<HiddenImageThread> worker = w->t;
        QPointer<frmHiddenImage> guard(w);
        w->close();
        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(!guard || guard->isClosed());
        QVERIFY(openInstance<frmMain>()->isVisible());
        // The closed window is deleted through a deferred delete. Sending those events now lets
        // the guard go null immediately.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        // Nothing polls the dropped worker, and nothing is shown later.
        QTest::qWait(50);
        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(worker.expired());
    }

    // --- responsiveness -------------------------------------------------------

    void largeRenderKeepsTheWindowResponsive()
    {
        // An 8K depth map: the main thread keeps its rhythm while the worker
        // runs, the progress bar moves, the menus work, and adopting and
        // drawing the result makes no visible pause.
        frmHiddenImage* w = windowWithInputs(squareDepthMap(7680, 4320), patternPicture(144, 144));
        QElapsedTimer started;
        started.start();
        // startedIn measures how long the click takes to start the render and return.
        QTest::mouseClick(w->PushButton2, Qt::LeftButton);
        const qint64 startedIn = started.elapsed();

        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        QTimer probe;
        probe.setInterval(5);
        // Each probe tick records the time since the previous tick. The largest value is the
        // longest stall of the main thread.
        QObject::connect(&probe, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        probe.start();
        bool progressMoved = false;
        bool menusWorked = false;
        while (w->isRendering()) {
            // Short waits keep the event loop turning while each round samples the progress bar
            // and tries a menu command.
            QTest::qWait(2);
            progressMoved = progressMoved || w->ProgressBar1->value() > 0;
            // A second render is refused quietly; the command itself runs.
            menusWorked = menusWorked || w->chooseMenuItem(QStringLiteral("EditCreateStereogram"));
        }
        // The paint of the new result happens in the next rounds of the loop.
        QTest::qWait(50);
        probe.stop();

        QVERIFY(w->pImage);
        QCOMPARE(w->pImage->size(), QSize(7680, 4320));
        QVERIFY(progressMoved);
        QVERIFY(menusWorked);
        QVERIFY(m_dialogs->messages().isEmpty());
        qInfo("start %lld ms, longest pause %lld ms", startedIn, longestGap);
        // The figures are printed for a person to judge; the bounds only
        // catch gross stalls, so a busy test machine does not fail them.
        QVERIFY2(startedIn < 2000, qPrintable(QString::number(startedIn)));
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));

        // The pause measured above covers the adopting tick and the paint of
        // the new result; this is what that paint showed.
        const QImage shown = w->Canvas2->grab().toImage();
        // The grab shows the result's own pixel at (5, 5), so the adopted picture was painted.
        QCOMPARE(QRgb(shown.pixel(5, 5)) | 0xff000000u, w->pImage->pixel(5, 5));
    }
};

int main(int argc, char** argv)
{
    // runOnScreen runs the test class with a 1440 x 900 size and passes argc and argv on.
    return HiddenImageTest::runOnScreen<HiddenImageWindowRenderTest>(argc, argv, 1440, 900);
}

#include "test_HiddenImageWindowRender.moc"
