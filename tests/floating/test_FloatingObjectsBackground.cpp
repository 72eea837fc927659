/*
 * Exercises the background side of the floating-objects window: opening and creating textures, the
 * preview's popup menu, the texture modes, sizing to a full picture, rotation, the colour swatches
 * and their greyed look, the overlay page, the focusing dots, and which changes mark the document
 * as modified. init resets the fixture, so each test starts from a fresh
 * frmFloatingObjects::instance(). Tests install ScriptedUserDialogs, queue answers for open, save,
 * colour, popup and modal dialogs in the order they will be asked, and afterwards read back what
 * was asked. Any menu action or click that opens a picture file is followed by
 * waitForChosenPictures before results are checked. Textures are BMP files written to a temporary
 * folder from a pattern picture, so where a pixel lands can be told from its colour.
 */
#include "FloatingWindowSupport.h"
#include "SwatchLook.h"
#include "TestPictures.h"

#include "floating/BackgroundTile.h"
#include "platform/Graphics.h"
#include "platform/RectangleControl.h"
#include "shell/App.h"
#include "shell/iniClass.h"
#include "shell/Module1Services.h"
#include "shell/Module1Transforms.h"
#include "shell/ResourcePictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QtTest>

using namespace FloatingTests;
using namespace WindowTests;

namespace {

// The two sets of entries the background preview's popup can offer. backgroundPopupEntries shows
// which window states give which set.
const QStringList TwoEntries = {"Open Background Texture", "Create Background Texture"};
const QStringList FourEntries = {"Open Background Texture", "Create Background Texture", "-", "Rotate Background"};

} // namespace

class FloatingObjectsBackgroundTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    // Opens a texture file through "&Open Background".
    void openTexture(frmFloatingObjects* w, const QString& path)
    {
        // Uses whatever dialogs are already installed instead of installing new ones, so answers
        // and records the caller queued earlier are kept.
        ScriptedUserDialogs& dialogs = current();
        dialogs.openAnswers.push_back({path, QStringLiteral("All Images")});
        const QString start = Module1::OpenDialogFolder(QStringLiteral("Textures"));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenBackgroundTexture")));
        ScriptedUserDialogs::waitForChosenPictures();
    }

    // Each texture file is named by its size and filled with the pattern picture.
    QString texturePath(int width, int height)
    {
        return writeBmp(m_folder.path(), QStringLiteral("texture%1x%2.bmp").arg(width).arg(height),
                        patternPicture(width, height));
    }

private Q_SLOTS:
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void openBackgroundInAColourModeTilesIt()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        // Starts in the colour mode of RadioButton4 with the document marked unmodified.
        w->RadioButton4()->setChecked(true);
        w->Modified(false);
        const QString path = texturePath(144, 144);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.openAnswers.push_back({path, QStringLiteral("All Images")});
        const QString start = Module1::OpenDialogFolder(QStringLiteral("Textures"));
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenBackgroundTexture")));
        ScriptedUserDialogs::waitForChosenPictures();

        const auto asked = dialogs.askedOf(QStringLiteral("open"));
        QCOMPARE(int(asked.size()), 1);
        QCOMPARE(asked[0].file.title, QStringLiteral("Select a Texture"));
        // The open dialog starts in the folder OpenDialogFolder reported for "Textures" just
        // before the open.
        QCOMPARE(asked[0].file.initialFolder, start);
        QCOMPARE(int(asked[0].file.types.size()), 1);
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("All Images"));
        QVERIFY(dialogs.messages().isEmpty());

        // Opening a texture in a colour mode switches to square tiles. The original 144×144
        // picture is kept, an 80×80 tile is built, all three swatches are disabled, and mode 4 is
        // remembered as the last colour mode.
        QVERIFY(w->RadioButton1()->isChecked());
        QCOMPARE(w->backgroundMode(), 1);
        QCOMPARE(w->originalBackground()->size(), QSize(144, 144));
        QCOMPARE(w->pBackgroundTexture->size(), QSize(80, 80));
        for (RectangleControl* swatch : {w->Rectangle1(), w->Rectangle2(), w->Rectangle3()})
            QVERIFY(!swatch->isEnabled());
        QVERIFY(w->Modified());
        QCOMPARE(w->lastColourMode(), 4);
        // The tile repeats every 80 pixels both ways.
        const Picture& tile = *w->pBackgroundTexture;
        // Each picture pixel equals the tile pixel at (x mod 80, y mod 80). For example, (163,
        // 250) maps to (3, 10) and (1023, 767) maps to (63, 47).
        for (QPoint at : {QPoint(0, 0), QPoint(80, 0), QPoint(163, 250), QPoint(1023, 767)})
            QCOMPARE(w->pImage->pixel(at.x(), at.y()), tile.pixel(at.x() % 80, at.y() % 80));
    }

    void openBackgroundKeepsATextureMode()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        openTexture(w, texturePath(144, 144));
        w->RadioButton2()->setChecked(true);
        // In this texture mode the tile is 80 wide and as tall as the 144-pixel texture.
        QCOMPARE(w->pBackgroundTexture->size(), QSize(80, 144));
        openTexture(w, texturePath(100, 300));
        // Opening a second texture keeps the texture mode. Picture pixel (85, 310) maps to tile
        // pixel (85 mod 80, 310 mod 300) = (5, 10).
        QVERIFY(w->RadioButton2()->isChecked());
        QCOMPARE(w->pBackgroundTexture->size(), QSize(80, 300));
        QCOMPARE(w->pImage->pixel(85, 310), w->pBackgroundTexture->pixel(5, 10));
    }

    void failedOrCancelledOpenChangesNothing()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        openTexture(w, texturePath(144, 144));
        w->Modified(false);
        const PicturePtr texture = w->pBackgroundTexture;

        // No open answer is queued, so the open dialog is cancelled, and a cancel gives no
        // message.
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenBackgroundTexture")));
        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(dialogs.messages().isEmpty());

        QFile junk(m_folder.filePath(QStringLiteral("junk.bmp")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // The file starts with the BMP signature but holds no picture.
        junk.write("BM this is no picture");
        junk.close();
        dialogs.openAnswers.push_back({junk.fileName(), QStringLiteral("All Images")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenBackgroundTexture")));
        ScriptedUserDialogs::waitForChosenPictures();
        const auto shown = dialogs.askedOf(QStringLiteral("message"));
        QCOMPARE(int(shown.size()), 1);
        QCOMPARE(shown[0].message.text,
                 QStringLiteral("Error opening picture.\n\n“junk.bmp” is not a readable BMP picture; it may be damaged "
                                "or cut short."));
        // The plain box: the message alone, one button, no icon.
        QCOMPARE(shown[0].message.icon, -1);
        QVERIFY(!shown[0].message.alternateVisible && !shown[0].message.cancelVisible);

        // After both attempts the same texture object is still in place, the mode is still square
        // tiles, and the document is still unmarked.
        QCOMPARE(w->pBackgroundTexture, texture);
        QVERIFY(w->RadioButton1()->isChecked());
        QVERIFY(!w->Modified());
    }

    void createTextureUsesTheGeneratorsTile()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // "&Cancel" in the generator: nothing changes.
        dialogs.modalScripts.push_back([](DesignWindow& g) { static_cast<frmCreateTexture&>(g).PushButton5()->click(); });
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingCreateTexture")));
        // The modal window the menu shows is the texture generator.
        QCOMPARE(dialogs.askedOf(QStringLiteral("modal"))[0].windowName, QStringLiteral("frmCreateTexture"));
        // After a cancel there is still no texture, the starting mode stays checked, and the
        // document is unmarked.
        QVERIFY(!w->pBackgroundTexture);
        QVERIFY(w->RadioButton5()->isChecked());
        QVERIFY(!w->Modified());

        // "&Use Texture": the tile is copied in and tiled.
        dialogs.modalScripts.push_back([](DesignWindow& g) { static_cast<frmCreateTexture&>(g).PushButton1()->click(); });
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingCreateTexture")));
        QVERIFY(Module1::gPicture);
        // The window keeps its own copy of the generator's tile: a different object with the same
        // pixels.
        QVERIFY(w->originalBackground() != Module1::gPicture);
        QVERIFY(TestPictures::samePixels(*w->originalBackground(), *Module1::gPicture));
        QVERIFY(w->RadioButton1()->isChecked());
        QCOMPARE(w->pBackgroundTexture->size(), QSize(80, 80));
        QVERIFY(w->Modified());

        // A later cancel keeps the texture made before.
        const PicturePtr texture = w->pBackgroundTexture;
        dialogs.modalScripts.push_back([](DesignWindow& g) { static_cast<frmCreateTexture&>(g).PushButton5()->click(); });
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingCreateTexture")));
        QCOMPARE(w->pBackgroundTexture, texture);
    }

    void backgroundPopupEntries()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        // Clicks the preview and returns the entries of the latest popup, or an empty list if none
        // was asked. No popup answer is queued, so nothing is chosen.
        auto entriesAfterClick = [w] {
            QTest::mouseClick(w->Canvas2(), Qt::LeftButton);
            const auto menus = current().askedOf(QStringLiteral("popUp"));
            return menus.empty() ? QStringList() : menus.back().menuItems;
        };
        // With no texture, two entries are offered. With a texture in square tiles, four. In
        // RadioButton5's mode, two again. In RadioButton3's mode, four.
        QCOMPARE(entriesAfterClick(), TwoEntries);
        openTexture(w, texturePath(144, 144));
        QCOMPARE(entriesAfterClick(), FourEntries);
        w->RadioButton5()->setChecked(true);
        QCOMPARE(entriesAfterClick(), TwoEntries);
        w->RadioButton3()->setChecked(true);
        QCOMPARE(entriesAfterClick(), FourEntries);
    }

    // The preview's menu opens and creates as the File menu does.
    void backgroundPopupOpensAndCreates()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // Queued answers are used in order: first the popup choice, then the file for the open
        // dialog it leads to.
        dialogs.popUpAnswers.push_back(QStringLiteral("Open Background Texture"));
        dialogs.openAnswers.push_back({texturePath(144, 144), QStringLiteral("All Images")});
        QTest::mouseClick(w->Canvas2(), Qt::LeftButton);
        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(w->RadioButton1()->isChecked());
        QCOMPARE(w->originalBackground()->size(), QSize(144, 144));

        w->RadioButton4()->setChecked(true);
        dialogs.popUpAnswers.push_back(QStringLiteral("Create Background Texture"));
        dialogs.modalScripts.push_back([](DesignWindow& g) { static_cast<frmCreateTexture&>(g).PushButton1()->click(); });
        QTest::mouseClick(w->Canvas2(), Qt::LeftButton);
        // Creating a texture from a colour mode also switches to square tiles.
        QVERIFY(w->RadioButton1()->isChecked());
        QVERIFY(TestPictures::samePixels(*w->originalBackground(), *Module1::gPicture));
    }

    // A texture mode chosen without a texture asks for one through the
    // preview's menu; a texture obtained there is used in that mode.
    void textureModeWithoutTextureAsksForOne()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->Modified(false);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.popUpAnswers.push_back(QStringLiteral("Open Background Texture"));
        QTest::mouseClick(w->RadioButton2(), Qt::LeftButton);  // the open dialog is cancelled
        ScriptedUserDialogs::waitForChosenPictures();
        // Without a texture, clicking RadioButton2 pops the preview's menu with the two entries.
        // The open dialog it leads to is cancelled, because no file answer is queued.
        QCOMPARE(dialogs.askedOf(QStringLiteral("popUp"))[0].menuItems, TwoEntries);
        QCOMPARE(int(dialogs.askedOf(QStringLiteral("open")).size()), 1);
        // After the cancel the window falls back to RadioButton5's mode and records 5 as the last
        // colour mode, yet the document is still marked modified.
        QVERIFY(w->RadioButton5()->isChecked());
        QCOMPARE(w->lastColourMode(), 5);
        QVERIFY(w->Modified());

        dialogs.popUpAnswers.push_back(QStringLiteral("Open Background Texture"));
        dialogs.openAnswers.push_back({texturePath(100, 600), QStringLiteral("All Images")});
        QTest::mouseClick(w->RadioButton2(), Qt::LeftButton);
        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(w->RadioButton2()->isChecked());
        // The 100×600 texture gives a tile 80 wide and 480 tall, while the picture stays 1024×768.
        QCOMPARE(w->pBackgroundTexture->size(), QSize(80, 480));
        QCOMPARE(w->pImage->size(), QSize(1024, 768));
        QVERIFY(!w->Rectangle2()->isEnabled());

        // Back in a colour mode the texture is kept, as an 80 x 80 tile.
        w->RadioButton4()->setChecked(true);
        QCOMPARE(w->pBackgroundTexture->size(), QSize(80, 80));
        const size_t asked = dialogs.asked.size();
        w->RadioButton1()->setChecked(true);
        QVERIFY(w->RadioButton1()->isChecked());
        // Switching to square tiles while a texture is kept asks nothing: no dialog is recorded.
        QCOMPARE(dialogs.asked.size(), asked);
    }

    void fullPictureSizesThePictureAndWindow_data()
    {
        QTest::addColumn<QSize>("texture");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("1200x700") << QSize(1200, 700) << QSize(1200, 700);
        // A texture larger than the limit is shrunk to the listed size. A smaller one is used at
        // its own size.
        QTest::newRow("1920x1080 shrunk") << QSize(1920, 1080) << QSize(1563, 879);
    }

    void fullPictureSizesThePictureAndWindow()
    {
        QFETCH(QSize, texture);
        QFETCH(QSize, picture);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        openTexture(w, texturePath(texture.width(), texture.height()));
        w->RadioButton3()->setChecked(true);
        QCOMPARE(w->pImage->size(), picture);
        QCOMPARE(w->Canvas1()->size(), picture);
        // The window's content is the picture plus 222 pixels of width and 34 of height. For
        // example, 1200×700 gives 1422×734.
        QCOMPARE(w->contentSize(), QSize(picture.width() + 222, picture.height() + 34));
        QCOMPARE(w->originalBackground()->size(), picture);
        // In this mode the picture is the texture itself, pixel for pixel.
        QVERIFY(TestPictures::samePixels(*w->pImage, *w->pBackgroundTexture));

        // The size popup does not apply while the texture is the picture.
        w->PopupMenu3()->setCurrentIndex(0);
        QCOMPARE(w->pImage->size(), picture);
        QCOMPARE(w->contentSize(), QSize(picture.width() + 222, picture.height() + 34));

        // Another mode takes the popup's size again; the shrunk texture stays.
        w->RadioButton4()->setChecked(true);
        QCOMPARE(w->pImage->size(), QSize(640, 480));
        // The popup's current size, 640×480, gives a window of 640+222 by 480+34.
        QCOMPARE(w->contentSize(), QSize(862, 514));
        QCOMPARE(w->originalBackground()->size(), picture);
        QCOMPARE(w->pBackgroundTexture->size(), QSize(80, 80));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // After shrinking, the window's top-left corner stays inside the screen's available area.
        QVERIFY(w->contentGeometry().left() >= area.left() && w->contentGeometry().top() >= area.top());
    }

    void rotateBackground()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        openTexture(w, texturePath(200, 100));
        w->RadioButton3()->setChecked(true);
        const PicturePtr before = w->originalBackground();
        w->Modified(false);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.popUpAnswers.push_back(QStringLiteral("Rotate Background"));
        QTest::mouseClick(w->Canvas2(), Qt::LeftButton);
        // The 200×100 texture turns into 100×200, and the picture and canvas take that size.
        QCOMPARE(w->pBackgroundTexture->size(), QSize(100, 200));
        QCOMPARE(w->pImage->size(), QSize(100, 200));
        QCOMPARE(w->Canvas1()->size(), QSize(100, 200));
        QCOMPARE(w->contentSize(), QSize(322, 400));
        // The kept original is the old one turned 90° clockwise.
        QVERIFY(TestPictures::samePixels(*w->originalBackground(), *Module1::Rotate90CW(before)));
        QVERIFY(w->Modified());

        // In square tiles the tile shows turned.
        w->RadioButton1()->setChecked(true);
        dialogs.popUpAnswers.push_back(QStringLiteral("Rotate Background"));
        QTest::mouseClick(w->Canvas2(), Qt::LeftButton);
        const PicturePtr turnedTwice = Module1::Rotate90CW(Module1::Rotate90CW(before));
        // A second rotate while in square tiles turns the original again. The tile then matches
        // one built in mode 1 from the picture turned twice, and the picture repeats it every 80
        // pixels: (81, 2) maps to (1, 2).
        QVERIFY(TestPictures::samePixels(*w->pBackgroundTexture, *BackgroundTile::build(turnedTwice, 1).tile));
        QCOMPARE(w->pImage->pixel(81, 2), w->pBackgroundTexture->pixel(1, 2));
    }

    // The preview shows the mode: the colour, the gradient, or the tile,
    // always inside a black outline.
    void previewShowsTheBackground()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        QImage view = shown(w->Canvas2());
        // The 128×128 preview has a black outline. Inside it are the starting gradient's rows: row
        // 1 gives 255·127/128 = 253.0, which truncates to 253; row 64 gives 127; row 126 gives
        // 255·2/128 = 3.98, which truncates to 3.
        QCOMPARE(view.size(), QSize(128, 128));
        QCOMPARE(view.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(view.pixel(127, 60), qRgb(0, 0, 0));
        QCOMPARE(view.pixel(5, 1), qRgb(253, 253, 253));
        QCOMPARE(view.pixel(5, 64), qRgb(127, 127, 127));
        QCOMPARE(view.pixel(5, 126), qRgb(3, 3, 3));

        w->Rectangle1()->setFillColor(QColor(10, 20, 30));
        w->RadioButton4()->setChecked(true);
        view = shown(w->Canvas2());
        QCOMPARE(view.pixel(64, 64), qRgb(10, 20, 30));
        QCOMPARE(view.pixel(127, 127), qRgb(0, 0, 0));

        openTexture(w, texturePath(144, 144));
        view = shown(w->Canvas2());
        const Picture& tile = *w->pBackgroundTexture;
        // The 80×80 tile is drawn once, centred at (128−80)/2 = 24, so it covers 24 to 103. Pixel
        // (23, 60) lies outside it and does not repeat the tile.
        QCOMPARE(view.pixel(24, 24), tile.pixel(0, 0));
        QCOMPARE(view.pixel(103, 103), tile.pixel(79, 79));
        QVERIFY(view.pixel(23, 60) != tile.pixel(79, 36));

        // Taller than the preview: squeezed into the whole square.
        w->RadioButton2()->setChecked(true);
        openTexture(w, writeBmp(m_folder.path(), QStringLiteral("red.bmp"), solidPicture(100, 300, qRgb(200, 0, 0))));
        view = shown(w->Canvas2());
        QCOMPARE(view.pixel(1, 1), qRgb(200, 0, 0));
        QCOMPARE(view.pixel(126, 126), qRgb(200, 0, 0));
    }

    void gradientPreviewRows()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->Rectangle2()->setFillColor(Qt::white);
        w->Rectangle3()->setFillColor(Qt::black);
        const QImage view = shown(w->Canvas2());
        // Row 127 holds one part in 128 of the top colour (row 127 lies
        // under the outline, so its neighbour is looked at too).
        QCOMPARE(FloatingRenderer::gradientChannel(255, 0, 127, 128), 1);
        // Row 64 takes half of 255, truncated to 127.
        QCOMPARE(FloatingRenderer::gradientChannel(255, 0, 64, 128), 127);
        // Row 126 gives 255·2/128, truncated to 3, matching the preview pixel.
        QCOMPARE(view.pixel(60, 126), qRgb(3, 3, 3));
    }

    void swatchColourRecoloursPreviewAndPicture()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->RadioButton4()->setChecked(true);
        w->Modified(false);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // The picked colour fills both the picture and the preview, and marks the document.
        dialogs.colorAnswers.push_back(QColor(1, 2, 3));
        QTest::mouseClick(w->Rectangle1(), Qt::LeftButton);
        QCOMPARE(w->pImage->pixel(500, 500), qRgb(1, 2, 3));
        QCOMPARE(shown(w->Canvas2()).pixel(64, 64), qRgb(1, 2, 3));
        QVERIFY(w->Modified());
    }

    // Only the colour mode's own swatches take clicks; the others look
    // greyed, as every disabled swatch of the program does.
    void swatchesOutsideTheirModeLookGreyed()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->Rectangle1()->setFillColor(QColor(160, 180, 240));
        w->Rectangle2()->setFillColor(QColor(250, 250, 250));
        w->Rectangle3()->setFillColor(QColor(0, 0, 0));
        // Returns false and logs the first swatch whose look is wrong, as described by SwatchLook.
        auto lookRight = [w] {
            for (RectangleControl* swatch : {w->Rectangle1(), w->Rectangle2(), w->Rectangle3()}) {
                const QString wrong = SwatchLook::wrongLook(swatch);
                if (!wrong.isEmpty()) {
                    qWarning("%s", qPrintable(wrong));
                    return false;
                }
            }
            return true;
        };
        // In the starting mode swatch 1 is disabled. In RadioButton4's mode the gradient swatches
        // are. After a texture is opened, square tiles disable swatch 1 again.
        QVERIFY(!w->Rectangle1()->isEnabled());
        QVERIFY(lookRight());
        w->RadioButton4()->setChecked(true);
        QVERIFY(!w->Rectangle2()->isEnabled() && !w->Rectangle3()->isEnabled());
        QVERIFY(lookRight());
        openTexture(w, texturePath(144, 144));
        QVERIFY(w->RadioButton1()->isChecked() && !w->Rectangle1()->isEnabled());
        QVERIFY(lookRight());
    }

    // After a save, each of these changes gives a new picture: it must be
    // saved or printed like any other change, and closing must ask first.
    void aChangeAfterASaveIsNeverLost_data()
    {
        QTest::addColumn<QString>("change");
        // The changes each row makes after a save: the three swatch colours, the picture size, a
        // rotation and removing the overlay.
        for (const char* change : {"solid colour", "gradient top colour", "gradient bottom colour", "picture size",
                                   "rotate background", "remove overlay"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void aChangeAfterASaveIsNeverLost()
    {
        QFETCH(QString, change);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // Each change needs its own setup: the solid swatch works only in RadioButton4's mode,
        // rotation needs a texture, and removing needs an overlay.
        if (change == QLatin1String("solid colour"))
            w->RadioButton4()->setChecked(true);
        if (change == QLatin1String("rotate background"))
            openTexture(w, texturePath(200, 100));
        if (change == QLatin1String("remove overlay")) {
            dialogs.openAnswers.push_back({writeBmp(m_folder.path(), QStringLiteral("overlay.bmp"),
                                                    solidPicture(40, 30, qRgb(200, 0, 0))),
                                           QStringLiteral("All Images")});
            QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingOpenOverlay")));
            ScriptedUserDialogs::waitForChosenPictures();
        }
        // Something to save, then saved.
        w->CheckBox1()->setChecked(true);
        dialogs.saveAnswers.push_back({m_folder.filePath(QStringLiteral("saved.png")), QStringLiteral("PNG")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingSavePicture")));
        QVERIFY(!w->Modified());
        // With nothing changed since the save, choosing Save again reports false.
        QVERIFY(!w->chooseMenuItem(QStringLiteral("mnuFloatingSavePicture")));
        const QImage saved = w->pImage->image().copy();

        if (change == QLatin1String("solid colour")) {
            dialogs.colorAnswers.push_back(QColor(1, 2, 3));
            QTest::mouseClick(w->Rectangle1(), Qt::LeftButton);
        } else if (change == QLatin1String("gradient top colour")) {
            dialogs.colorAnswers.push_back(QColor(200, 10, 10));
            QTest::mouseClick(w->Rectangle2(), Qt::LeftButton);
        } else if (change == QLatin1String("gradient bottom colour")) {
            dialogs.colorAnswers.push_back(QColor(10, 10, 200));
            QTest::mouseClick(w->Rectangle3(), Qt::LeftButton);
        } else if (change == QLatin1String("picture size")) {
            // Size row 6 differs from the current size, so the picture changes.
            w->PopupMenu3()->setCurrentIndex(6);
        } else if (change == QLatin1String("rotate background")) {
            dialogs.popUpAnswers.push_back(QStringLiteral("Rotate Background"));
            QTest::mouseClick(w->Canvas2(), Qt::LeftButton);
        } else {
            // Row 2 of PopupMenu2 shows the overlay page, whose preview is Canvas4.
            w->PopupMenu2()->setCurrentIndex(2);
            dialogs.popUpAnswers.push_back(QStringLiteral("Remove Overlay Picture"));
            QTest::mouseClick(w->Canvas4(), Qt::LeftButton);
        }
        QVERIFY(w->pImage->image() != saved);
        QVERIFY(w->Modified());
        QVERIFY(w->isWindowModified());

        // Closing asks first.
        dialogs.messageAnswers.push_back(UserDialogs::Button::Cancel);
        QVERIFY(!w->close());
        QCOMPARE(dialogs.messages(), QStringList({"Save Stereogram?"}));
        // Print is offered again (its dialog is cancelled here) ...
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingPrint")));
        QCOMPARE(int(dialogs.askedOf(QStringLiteral("print")).size()), 1);
        // ... and so is Save, which saves the new picture.
        const QString again = m_folder.filePath(QStringLiteral("again.png"));
        dialogs.saveAnswers.push_back({again, QStringLiteral("PNG")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingSavePicture")));
        // The file written matches the current picture. Both are converted to RGB32, so a
        // difference in format alone does not fail the test.
        QCOMPARE(QImage(again).convertToFormat(QImage::Format_RGB32),
                 w->pImage->image().convertToFormat(QImage::Format_RGB32));
        QVERIFY(!w->Modified());
    }

    // What leaves the picture as it was leaves a saved document unmarked.
    void noNewPictureNoMark_data()
    {
        QTest::addColumn<QString>("action");
        // Actions that leave the picture as it was: a cancelled picker, the same colour picked
        // again, and a size row while the texture is the picture.
        for (const char* action : {"colour picker cancelled", "the same colour picked", "size row in As Full Picture"})
            QTest::newRow(action) << QString::fromLatin1(action);
    }

    void noNewPictureNoMark()
    {
        QFETCH(QString, action);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        if (action == QLatin1String("size row in As Full Picture")) {
            openTexture(w, texturePath(300, 200));
            w->RadioButton3()->setChecked(true);
        }
        w->Modified(false);
        const QImage before = w->pImage->image().copy();
        if (action == QLatin1String("colour picker cancelled")) {
            // No colour answer is queued, so the picker is cancelled.
            QTest::mouseClick(w->Rectangle2(), Qt::LeftButton);
        } else if (action == QLatin1String("the same colour picked")) {
            dialogs.colorAnswers.push_back(w->Rectangle3()->fillColor());
            QTest::mouseClick(w->Rectangle3(), Qt::LeftButton);
        } else {
            w->PopupMenu3()->setCurrentIndex(0);
        }
        // None of these actions shows a message, changes a pixel, or marks the document or the
        // window title.
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(w->pImage->image(), before);
        QVERIFY(!w->Modified());
        QVERIFY(!w->isWindowModified());
    }

    void overlayPage()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->PopupMenu2()->setCurrentIndex(2);
        // With no overlay loaded, the page's preview is white inside a black outline.
        QImage view = shown(w->Canvas4());
        QCOMPARE(view.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(view.pixel(64, 64), qRgb(255, 255, 255));

        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        QTest::mouseClick(w->Canvas4(), Qt::LeftButton);
        // With no overlay loaded, the popup offers only the open entry.
        QCOMPARE(dialogs.askedOf(QStringLiteral("popUp"))[0].menuItems, QStringList({"Open Overlay Picture"}));

        // 400 x 100: red left half, white (transparent) right half.
        PicturePtr overlay = solidPicture(400, 100, qRgb(255, 255, 255));
        Graphics g = overlay->graphics();
        g.setForeColor(QColor(255, 0, 0));
        g.fillRect(0, 0, 200, 100);
        const QString path = writeBmp(m_folder.path(), QStringLiteral("overlay.bmp"), overlay);
        w->Modified(false);
        dialogs.popUpAnswers.push_back(QStringLiteral("Open Overlay Picture"));
        dialogs.openAnswers.push_back({path, QStringLiteral("All Images")});
        const QString start = Module1::OpenDialogFolder(QStringLiteral("Overlays"));
        QTest::mouseClick(w->Canvas4(), Qt::LeftButton);
        ScriptedUserDialogs::waitForChosenPictures();
        const auto asked = dialogs.askedOf(QStringLiteral("open"));
        QCOMPARE(asked[0].file.title, QStringLiteral("Select an Overlay Picture"));
        QCOMPARE(asked[0].file.initialFolder, start);
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("All Images"));
        QVERIFY(w->pOverlay);
        QVERIFY(w->Modified());
        // Stretched over the whole picture; its white lets the gradient show.
        QCOMPARE(w->pImage->pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(w->pImage->pixel(511, 767), qRgb(255, 0, 0));
        QCOMPARE(w->pImage->pixel(512, 0), qRgb(255, 255, 255));
        QCOMPARE(w->pImage->pixel(1023, 767), qRgb(0, 0, 0));
        view = shown(w->Canvas4());
        // The preview shows the same overlay, scaled into its square.
        QCOMPARE(view.pixel(2, 64), qRgb(255, 0, 0));
        QCOMPARE(view.pixel(63, 126), qRgb(255, 0, 0));

        // An unreadable file keeps the overlay.
        const PicturePtr kept = w->pOverlay;
        dialogs.openAnswers.push_back({m_folder.filePath(QStringLiteral("missing.gif")), QStringLiteral("All Images")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingOpenOverlay")));
        ScriptedUserDialogs::waitForChosenPictures();
        // A missing file gives its own message, shown with icon 2 instead of the −1 used for the
        // damaged BMP.
        QCOMPARE(dialogs.messages(), QStringList({"Error opening picture.\n\n“missing.gif” could not be found."}));
        QCOMPARE(dialogs.askedOf(QStringLiteral("message"))[0].message.icon, 2);
        QCOMPARE(w->pOverlay, kept);

        // Removing it changes the picture, so the document is marked.
        w->Modified(false);
        dialogs.popUpAnswers.push_back(QStringLiteral("Remove Overlay Picture"));
        QTest::mouseClick(w->Canvas4(), Qt::LeftButton);
        // Once an overlay is loaded, the popup also offers removing it.
        QCOMPARE(dialogs.askedOf(QStringLiteral("popUp")).back().menuItems,
                 QStringList({"Open Overlay Picture", "Remove Overlay Picture"}));
        QVERIFY(!w->pOverlay);
        QCOMPARE(w->pImage->pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(shown(w->Canvas4()).pixel(64, 64), qRgb(255, 255, 255));
        QVERIFY(w->Modified());
    }

    void sampleOverlay()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        const QImage before = w->pImage->image().copy();
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // The overlay sample is read from the source tree's resources. It is 640×480 with alpha,
        // and it changes the picture.
        dialogs.openAnswers.push_back({sampleFile(QStringLiteral("Overlays"), QStringLiteral("Frame.gif")),
                                       QStringLiteral("All Images")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingOpenOverlay")));
        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(w->pOverlay->size(), QSize(640, 480));
        QVERIFY(w->pOverlay->hasAlpha());
        QVERIFY(w->pImage->image() != before);
    }

    // Two focusing dots, 80 pixels apart near the top centre, and nothing
    // else changes.
    void dotsNearTheTopCentre()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        // Size row 0 gives the 640×480 picture that the pixel loop below scans.
        w->PopupMenu3()->setCurrentIndex(0);
        const QImage without = w->pImage->image().copy();
        w->PopupMenu2()->setCurrentIndex(2);
        w->Modified(false);
        QTest::mouseClick(w->CheckBox1(), Qt::LeftButton);
        QVERIFY(w->Modified());
        const PicturePtr dot = ResourcePictures::StareSpots();
        QVERIFY(dot);
        int changedFirst = 0, changedSecond = 0, changedElsewhere = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (w->pImage->image().pixel(x, y) == without.pixel(x, y))
                    continue;
                // The dots' left edges at 270 and 350 are 320−50 and 320+30, as in the reference
                // renderer. Every changed pixel must fall in one of the two boxes.
                if (x >= 270 && x < 270 + dot->width() && y >= 5 && y < 5 + dot->height())
                    ++changedFirst;
                else if (x >= 350 && x < 350 + dot->width() && y >= 5 && y < 5 + dot->height())
                    ++changedSecond;
                else
                    ++changedElsewhere;
            }
        }
        QVERIFY(changedFirst > 0);
        QCOMPARE(changedSecond, changedFirst);
        QCOMPARE(changedElsewhere, 0);
        w->Modified(false);
        QTest::mouseClick(w->CheckBox1(), Qt::LeftButton);
        QVERIFY(w->Modified());
        // Turning the dots off restores the picture exactly and marks the document again.
        QCOMPARE(w->pImage->image(), without);
    }
};

QTEST_MAIN(FloatingObjectsBackgroundTest)
#include "test_FloatingObjectsBackground.moc"
