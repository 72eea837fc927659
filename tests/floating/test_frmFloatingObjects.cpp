/*
 * Drives the floating-objects window through its controls, menu commands, colour swatches and
 * close path, with every dialog answered from answers queued on ScriptedUserDialogs before the
 * step that asks. A window made with `new frmFloatingObjects` is checked as built, before its open
 * event, while frmFloatingObjects::instance() gives the opened window with its document set up.
 * Colours are read from and stored in the FloatingObject section of Module1::myINI. Closing goes
 * through one prompt whatever starts it, and once the window has closed frmMain is open. Each slot
 * starts and ends with WindowFixture::reset, so no test sees another's window or answers.
 */
#include "ScriptedUserDialogs.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "floating/PagePanel.h"
#include "floating/UpDownArrows.h"
#include "floating/frmFloatingObjects.h"
#include "platform/Canvas.h"
#include "platform/RectangleControl.h"
#include "shell/App.h"
#include "shell/Module1Globals.h"
#include "shell/frmMain.h"
#include "shell/iniClass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace WindowTests;

namespace {

// Preferences section where the swatch colours SolidColor, GradientColor1 and GradientColor2 are
// read when the window opens and written when it closes.
const QString kSection = QStringLiteral("FloatingObject");

} // namespace

// Each private slot is one test, and each `_data` slot feeds one row at a time to the slot of the
// same name without the suffix.
class FrmFloatingObjectsTest : public QObject
{
    Q_OBJECT

    QString iniPath() const { return Module1::myINI->fileName(); }

    // `value` starts empty, and the close tests compare a key that was never written against an
    // empty string.
    QString stored(const QString& key) const
    {
        QString value;
        Module1::myINI->GetPreference(kSection, key, value);
        return value;
    }

private Q_SLOTS:
    // Resetting both before and after each test keeps anything one test opened or queued out of
    // the next one.
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    // The rectangles are the designed geometry in the parent's coordinates. `enabled` is the state
    // as built. PopupMenu3 on page 0 and CheckBox1 on page 2 share almost the same spot, which
    // works only because PagePanel1 shows one page at a time.
    void controlsMatchTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("page");  // -1: on the window itself
        QTest::addColumn<bool>("enabled");
        QTest::newRow("PopupMenu2") << "PopupMenu2" << "QComboBox" << QRect(20, 14, 170, 20) << -1 << true;
        QTest::newRow("PagePanel1") << "PagePanel1" << "PagePanel" << QRect(20, 46, 170, 349) << -1 << true;
        QTest::newRow("Canvas2") << "Canvas2" << "Canvas" << QRect(40, 56, 128, 128) << 0 << true;
        QTest::newRow("RadioButton4") << "RadioButton4" << "QRadioButton" << QRect(34, 228, 140, 20) << 0 << true;
        QTest::newRow("Rectangle1") << "Rectangle1" << "RectangleControl" << QRect(67, 250, 101, 14) << 0 << true;
        QTest::newRow("RadioButton5") << "RadioButton5" << "QRadioButton" << QRect(34, 271, 140, 20) << 0 << true;
        QTest::newRow("Rectangle2") << "Rectangle2" << "RectangleControl" << QRect(67, 293, 45, 14) << 0 << false;
        QTest::newRow("Rectangle3") << "Rectangle3" << "RectangleControl" << QRect(123, 293, 45, 14) << 0 << false;
        QTest::newRow("RadioButton1") << "RadioButton1" << "QRadioButton" << QRect(34, 314, 140, 20) << 0 << true;
        QTest::newRow("RadioButton2") << "RadioButton2" << "QRadioButton" << QRect(34, 337, 140, 20) << 0 << true;
        QTest::newRow("RadioButton3") << "RadioButton3" << "QRadioButton" << QRect(34, 359, 140, 20) << 0 << true;
        QTest::newRow("PopupMenu1") << "PopupMenu1" << "QComboBox" << QRect(43, 56, 113, 20) << 1 << false;
        QTest::newRow("UpDownArrows1") << "UpDownArrows1" << "UpDownArrows" << QRect(159, 54, 13, 23) << 1 << false;
        QTest::newRow("Canvas3") << "Canvas3" << "Canvas" << QRect(64, 85, 80, 80) << 1 << true;
        QTest::newRow("PushButton1") << "PushButton1" << "QPushButton" << QRect(38, 172, 132, 22) << 1 << true;
        QTest::newRow("PushButton2") << "PushButton2" << "QPushButton" << QRect(38, 206, 132, 22) << 1 << false;
        QTest::newRow("PushButton3") << "PushButton3" << "QPushButton" << QRect(38, 240, 132, 22) << 1 << false;
        QTest::newRow("Canvas4") << "Canvas4" << "Canvas" << QRect(40, 56, 128, 128) << 2 << true;
        QTest::newRow("CheckBox1") << "CheckBox1" << "QCheckBox" << QRect(41, 196, 128, 20) << 2 << true;
        QTest::newRow("PopupMenu3") << "PopupMenu3" << "QComboBox" << QRect(40, 196, 128, 20) << 0 << true;
        QTest::newRow("Canvas1") << "Canvas1" << "Canvas" << QRect(202, 14, 640, 480) << -1 << true;
    }

    // As built, before the open event: no handler has run.
    void controlsMatchTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, rect);
        QFETCH(int, page);
        QFETCH(bool, enabled);
        // Built but not opened, so this is the design before any handler has run.
        auto* w = new frmFloatingObjects;
        QWidget* c = w->control(name);
        QVERIFY(c);
        // QObject::inherits takes the class name as a C string, hence the conversion.
        QVERIFY(c->inherits(className.toLatin1()));
        // geometry() is relative to the parent widget, so controls on a page are placed within
        // that page.
        QCOMPARE(c->geometry(), rect);
        QCOMPARE(c->isEnabled(), enabled);
        // pageOf gives -1 for a control that sits on the window and not on a page of PagePanel1,
        // matching the data's -1 rows.
        QCOMPARE(w->PagePanel1()->pageOf(c), page);
        // PagePanel1 starts on page 0, so controls on the window and on page 0 show, while those
        // on pages 1 and 2 stay hidden.
        QCOMPARE(c->isVisible(), page <= 0);
        // Every combo box, radio button and check box is set in 12-pixel text, measured in pixels
        // rather than points.
        if (qobject_cast<QComboBox*>(c) || qobject_cast<QRadioButton*>(c) || qobject_cast<QCheckBox*>(c))
            QCOMPARE(c->font().pixelSize(), 12);
        // Canvases and the arrows take no keyboard focus.
        if (qobject_cast<Canvas*>(c) || qobject_cast<UpDownArrows*>(c))
            QCOMPARE(c->focusPolicy(), Qt::NoFocus);
        if (auto* button = qobject_cast<QPushButton*>(c))
            QVERIFY(!button->isDefault());
        w->close();
    }

    // Fixed-size window state, empty document and control defaults as built, before the open event
    // picks a picture size.
    void builtStateBeforeTheOpenEvent()
    {
        auto* w = new frmFloatingObjects;
        QVERIFY(w->isVisible());
        // Qt shows the "[*]" placeholder as the modified marker, so it is removed before comparing
        // the title.
        QCOMPARE(w->windowTitle().remove(QStringLiteral("[*]")), QStringLiteral("Mirovane - Floating Objects"));
        // 862 x 514 is the 640 x 480 picture of the first size row plus 222 wide and 34 high, as
        // the size test's data works out.
        QCOMPARE(w->contentSize(), QSize(862, 514));
        // Equal minimum and maximum sizes fix the window's size, which is why no maximise button
        // is offered.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));

        // No layers, pictures or changes exist until the open event runs.
        QVERIFY(w->myLayers.empty());
        QVERIFY(!w->pImage && !w->pBackgroundTexture && !w->pOverlay);
        QVERIFY(!w->Modified());
        QVERIFY(!w->DidHKey);

        // The three rows pick PagePanel1's pages 0, 1 and 2 in that order.
        QCOMPARE(comboRows(w->PopupMenu2()), QStringList({"Background", "Layers", "Overlay"}));
        QCOMPARE(w->PopupMenu2()->currentIndex(), 0);
        QCOMPARE(w->PagePanel1()->value(), 0);
        QCOMPARE(w->PagePanel1()->pageCount(), 3);
        QCOMPARE(comboRows(w->PopupMenu3()), QStringList({"640x480", "800x600", "1024x768", "1280x960", "1360x768",
                                                          "1600x900", "6\"x4\"", "7\"x5\"", "10\"x8\""}));
        QCOMPARE(w->PopupMenu3()->currentIndex(), 0);
        // An empty QComboBox reports -1 as its current index.
        QCOMPARE(w->PopupMenu1()->count(), 0);
        QCOMPARE(w->PopupMenu1()->currentIndex(), -1);

        QCOMPARE(w->RadioButton4()->text(), QStringLiteral("Solid Color"));
        QCOMPARE(w->RadioButton5()->text(), QStringLiteral("Gradient Color"));
        QCOMPARE(w->RadioButton1()->text(), QStringLiteral("Tile Texture Square"));
        QCOMPARE(w->RadioButton2()->text(), QStringLiteral("Tile Texture Height"));
        QCOMPARE(w->RadioButton3()->text(), QStringLiteral("As Full Picture"));
        // Gradient is checked as designed while Rectangle2 and Rectangle3 are still disabled, as
        // the design rows say. The opened window enables them, so that pairing is made by a
        // handler and not by the design.
        QVERIFY(w->RadioButton5()->isChecked());
        for (QRadioButton* other : {w->RadioButton1(), w->RadioButton2(), w->RadioButton3(), w->RadioButton4()})
            QVERIFY(!other->isChecked());
        // Rectangle1 is the solid swatch, and Rectangle2 and Rectangle3 are the two gradient ends.
        QCOMPARE(w->Rectangle1()->fillColor(), QColor(255, 255, 255));
        QCOMPARE(w->Rectangle2()->fillColor(), QColor(255, 255, 255));
        QCOMPARE(w->Rectangle3()->fillColor(), QColor(0, 0, 0));
        for (RectangleControl* swatch : {w->Rectangle1(), w->Rectangle2(), w->Rectangle3()}) {
            QCOMPARE(swatch->borderWidth(), 1);
            QCOMPARE(swatch->borderColor(), QColor(Qt::black));
        }
        QCOMPARE(w->PushButton1()->text(), QStringLiteral("Add Layer"));
        QCOMPARE(w->PushButton2()->text(), QStringLiteral("Edit Layer"));
        QCOMPARE(w->PushButton3()->text(), QStringLiteral("Delete Layer"));
        QCOMPARE(w->CheckBox1()->text(), QStringLiteral("Include Dots"));
        QVERIFY(!w->CheckBox1()->isChecked());

        // Timer1 already runs every 100 ms as built. Timer2 is single-shot, and the menu bar test
        // waits for it to finish.
        QCOMPARE(w->Timer1()->interval(), 100);
        QVERIFY(!w->Timer1()->isSingleShot());
        QVERIFY(w->Timer1()->isActive());
        QCOMPARE(w->Timer2()->interval(), 10);
        QVERIFY(w->Timer2()->isSingleShot());
        w->close();
    }

    // Goes through instance(), so the open event's handlers run. Checking one of the two colour
    // modes unchecks the other, and only the chosen mode's swatches stay enabled: Rectangle1 for
    // solid, Rectangle2 and Rectangle3 for gradient.
    void theRadioButtonsFormOneGroup()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->RadioButton4()->setChecked(true);
        QVERIFY(!w->RadioButton5()->isChecked());
        QVERIFY(w->Rectangle1()->isEnabled());
        QVERIFY(!w->Rectangle2()->isEnabled() && !w->Rectangle3()->isEnabled());
        w->RadioButton5()->setChecked(true);
        QVERIFY(!w->RadioButton4()->isChecked());
        QVERIFY(!w->Rectangle1()->isEnabled());
        QVERIFY(w->Rectangle2()->isEnabled() && w->Rectangle3()->isEnabled());
    }

    // Opening picks size row 2, 1024 x 768, so the window grows to 1024 + 222 by 768 + 34, which
    // is 1246 x 802.
    void openingSetsUpTheDocument()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        QCOMPARE(w->PopupMenu3()->currentIndex(), 2);
        QVERIFY(w->pImage);
        QCOMPARE(w->pImage->size(), QSize(1024, 768));
        QCOMPARE(w->Canvas1()->size(), QSize(1024, 768));
        QCOMPARE(w->contentSize(), QSize(1246, 802));
        QVERIFY(w->RadioButton5()->isChecked());
        QVERIFY(!w->Rectangle1()->isEnabled());
        QVERIFY(w->Rectangle2()->isEnabled() && w->Rectangle3()->isEnabled());
        QVERIFY(!w->Modified());
        QVERIFY(!w->isWindowModified());

        // Saving and printing wait for a change; the other commands are on.
        w->refreshMenus();
        // Before any change, save and print are off until refreshMenus sees the window as
        // modified.
        QVERIFY(!w->mnuFloatingSavePicture()->isEnabled());
        QVERIFY(!w->mnuFloatingPrint()->isEnabled());
        for (QAction* item : {w->mnuOpenBackgroundTexture(), w->mnuFloatingCreateTexture(), w->mnuFloatingOpenOverlay(),
                              w->mnuFloatingPageSetup(), w->mnuFloatingClose(), w->mnuFloatingHelp(), w->mnuPrefs()})
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
        // chooseMenuItem returns false for these disabled items.
        QVERIFY(!w->chooseMenuItem(QStringLiteral("mnuFloatingSavePicture")));
        QVERIFY(!w->chooseMenuItem(QStringLiteral("mnuFloatingPrint")));

        // Modified(true) also sets Qt's windowModified flag, which drives the title's "[*]"
        // marker.
        w->Modified(true);
        QVERIFY(w->isWindowModified());
        w->refreshMenus();
        QVERIFY(w->mnuFloatingSavePicture()->isEnabled());
        QVERIFY(w->mnuFloatingPrint()->isEnabled());
    }

    // The blank picture has a black frame one pixel wide. Row 1 and column 1 are checked white
    // inside the corners, so the frame is no thicker than that.
    void theBlankPictureIsWhiteWithABlackFrame()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->SetpImage();
        const Picture& p = *w->pImage;
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        for (int x = 0; x < p.width(); ++x) {
            QCOMPARE(p.pixel(x, 0), black);
            QCOMPARE(p.pixel(x, p.height() - 1), black);
            if (x > 0 && x < p.width() - 1)
                QCOMPARE(p.pixel(x, 1), white);
        }
        for (int y = 0; y < p.height(); ++y) {
            QCOMPARE(p.pixel(0, y), black);
            QCOMPARE(p.pixel(p.width() - 1, y), black);
            if (y > 0 && y < p.height() - 1)
                QCOMPARE(p.pixel(1, y), white);
        }
    }

    // For each page, the controls that must show and no others.
    void pageChooserShowsOnePage_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("Background") << 0
                                    << QStringList({"Canvas2", "RadioButton4", "Rectangle1", "RadioButton5", "Rectangle2",
                                                    "Rectangle3", "RadioButton1", "RadioButton2", "RadioButton3",
                                                    "PopupMenu3"});
        QTest::newRow("Layers") << 1
                                << QStringList({"PopupMenu1", "UpDownArrows1", "Canvas3", "PushButton1", "PushButton2",
                                                "PushButton3"});
        QTest::newRow("Overlay") << 2 << QStringList({"Canvas4", "CheckBox1"});
    }

    void pageChooserShowsOnePage()
    {
        QFETCH(int, row);
        QFETCH(QStringList, shown);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        // QComboBox signals only a change of index, so a different row is chosen first to make
        // choosing `row` a change. For row 0, which is already current after opening, that first
        // row is 2.
        w->PopupMenu2()->setCurrentIndex(row == 0 ? 2 : 0);
        w->PopupMenu2()->setCurrentIndex(row);
        QCOMPARE(w->PagePanel1()->value(), row);
        const QStringList all = {"Canvas2", "RadioButton4", "Rectangle1", "RadioButton5", "Rectangle2", "Rectangle3",
                                 "RadioButton1", "RadioButton2", "RadioButton3", "PopupMenu3", "PopupMenu1",
                                 "UpDownArrows1", "Canvas3", "PushButton1", "PushButton2", "PushButton3", "Canvas4",
                                 "CheckBox1"};
        // All 18 controls on the three pages are checked, so each control absent from `shown` must
        // be hidden.
        for (const QString& name : all)
            QVERIFY2(w->control(name)->isVisible() == shown.contains(name), qPrintable(name));
        QVERIFY(w->PopupMenu2()->isVisible());
        QVERIFY(w->Canvas1()->isVisible());
        // Changing the visible page is not a change to the picture.
        QVERIFY(!w->Modified());
    }

    // The window follows the picture: 222 wider, 34 higher but at least 400.
    void sizePopupSizesPictureAndWindow_data()
    {
        // Row 2 is left out because it is already current after opening. The inch rows work at 72
        // pixels an inch: 6 x 4 gives 432 x 288, and 288 + 34 = 322 is raised to the 400 minimum.
        QTest::addColumn<int>("row");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("window");
        QTest::newRow("640x480") << 0 << QSize(640, 480) << QSize(862, 514);
        QTest::newRow("800x600") << 1 << QSize(800, 600) << QSize(1022, 634);
        QTest::newRow("1280x960") << 3 << QSize(1280, 960) << QSize(1502, 994);
        QTest::newRow("1360x768") << 4 << QSize(1360, 768) << QSize(1582, 802);
        QTest::newRow("1600x900") << 5 << QSize(1600, 900) << QSize(1822, 934);
        QTest::newRow("6x4 inches") << 6 << QSize(432, 288) << QSize(654, 400);
        QTest::newRow("7x5 inches") << 7 << QSize(504, 360) << QSize(726, 400);
        QTest::newRow("10x8 inches") << 8 << QSize(720, 576) << QSize(942, 610);
    }

    void sizePopupSizesPictureAndWindow()
    {
        QFETCH(int, row);
        QFETCH(QSize, picture);
        QFETCH(QSize, window);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        // A new index resizes the picture, Canvas1 and the window, and marks the document
        // modified.
        w->PopupMenu3()->setCurrentIndex(row);
        QCOMPARE(w->pImage->size(), picture);
        QCOMPARE(w->Canvas1()->size(), picture);
        QCOMPARE(w->contentSize(), window);
        QVERIFY(w->Modified());
        // The larger sizes, up to 1822 x 934, can exceed the screen, so only the window's top-left
        // placement is checked against the available area.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(w->contentGeometry().left() >= area.left());
        QVERIFY(w->contentGeometry().top() >= area.top());
        // A window taller than the screen keeps its title bar and menu bar
        // on it, where they can be reached.
        QVERIFY(w->frameGeometry().top() >= area.top());
        QVERIFY(w->frameGeometry().left() >= area.left());
        QVERIFY(w->menuBarWidget()->mapToGlobal(QPoint(0, 0)).y() >= area.top());
    }

    // SolidColor is read as hexadecimal. Values that are absent, empty or not wholly hexadecimal
    // fall back to 160, 180, 240 (A0B4F0), while "0" counts as given and makes black. Only the low
    // 24 bits are kept: 1FF0000 becomes FF0000, red. Up to 16 digits are accepted, since 16 hex
    // digits fill 64 bits, and 17 digits are rejected.
    void swatchColoursComeFromThePreferences_data()
    {
        QTest::addColumn<QString>("value");  // "<absent>" writes no key
        QTest::addColumn<QColor>("solid");
        QTest::newRow("absent") << "<absent>" << QColor(160, 180, 240);
        QTest::newRow("empty") << "" << QColor(160, 180, 240);
        QTest::newRow("A0B4F0") << "A0B4F0" << QColor(160, 180, 240);
        QTest::newRow("zero") << "0" << QColor(0, 0, 0);
        QTest::newRow("lower case") << "ffffff" << QColor(255, 255, 255);
        QTest::newRow("leading zeros") << "0000FF" << QColor(0, 0, 255);
        QTest::newRow("above FFFFFF") << "1FF0000" << QColor(255, 0, 0);
        QTest::newRow("not hexadecimal") << "none" << QColor(160, 180, 240);
        // A value that is not entirely a colour counts as absent, as in the
        // texture generator: its leading digits are no colour of the user's.
        QTest::newRow("leading digits then junk") << "12xz" << QColor(160, 180, 240);
        QTest::newRow("trailing semicolon") << "A0B4F0;" << QColor(160, 180, 240);
        QTest::newRow("blank before") << " FF" << QColor(160, 180, 240);
        QTest::newRow("16 digits") << "00000000001020FF" << QColor(0x10, 0x20, 0xFF);
        QTest::newRow("more than 16 digits") << "1FFFFFFFFFF1020FF" << QColor(160, 180, 240);
    }

    void swatchColoursComeFromThePreferences()
    {
        QFETCH(QString, value);
        QFETCH(QColor, solid);
        // The key is written before instance() is called, so the open event reads it.
        if (value != QLatin1String("<absent>"))
            Module1::myINI->SetPreference(kSection, QStringLiteral("SolidColor"), value);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        QCOMPARE(w->Rectangle1()->fillColor(), solid);
        QCOMPARE(w->Rectangle2()->fillColor(), QColor(255, 255, 255));
        QCOMPARE(w->Rectangle3()->fillColor(), QColor(0, 0, 0));
    }

    // Close writes only the swatch that changed. Rectangle3 set to 1, 2, 3 is stored as "10203",
    // the hexadecimal of 0x010203 without leading zeros. GradientColor1 keeps what was written,
    // and SolidColor stays unwritten.
    void closingStoresTheColoursAndShowsTheLauncher()
    {
        Module1::myINI->SetPreference(kSection, QStringLiteral("GradientColor1"), QStringLiteral("102030"));
        QPointer<frmFloatingObjects> w = frmFloatingObjects::instance();
        QCOMPARE(w->Rectangle2()->fillColor(), QColor(0x10, 0x20, 0x30));
        w->Rectangle3()->setFillColor(QColor(1, 2, 3));
        // frmMain is not open while this window is, and closing opens and shows it.
        QVERIFY(openInstance<frmMain>() == nullptr);
        QVERIFY(w->close());
        // Only the changed colour is stored; the others stay as they were.
        QCOMPARE(stored(QStringLiteral("SolidColor")), QString());
        // toUpper because the stored hexadecimal may come back in lower case.
        QCOMPARE(stored(QStringLiteral("GradientColor1")).toUpper(), QStringLiteral("102030"));
        QCOMPARE(stored(QStringLiteral("GradientColor2")).toUpper(), QStringLiteral("10203"));
        QVERIFY(openInstance<frmMain>() != nullptr);
        QVERIFY(openInstance<frmMain>()->isVisible());

        // The next window starts from the stored colours and the design.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        frmFloatingObjects* next = frmFloatingObjects::instance();
        QCOMPARE(next->Rectangle3()->fillColor(), QColor(1, 2, 3));
        // Size and mode come back to their opening state, and only the colours were carried over.
        QCOMPARE(next->PopupMenu3()->currentIndex(), 2);
        QVERIFY(next->RadioButton5()->isChecked());
    }

    // Another copy of the program stored its colours while this window was
    // open. Closing keeps every colour left as it came and stores the one
    // the user chose here, even the colour the swatch already had.
    void anotherCopysColoursSurviveTheClose()
    {
        QPointer<frmFloatingObjects> w = frmFloatingObjects::instance();
        w->show();
        // A second iniClass on the same file writes 123456 to all three keys while this window is
        // open, as another running copy would.
        iniClass other(iniPath());
        for (const char* key : {"SolidColor", "GradientColor1", "GradientColor2"})
            QVERIFY(other.SetPreference(kSection, QString::fromLatin1(key), QStringLiteral("123456")));
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // The queued white is the colour Rectangle2 already has, yet choosing it still counts as
        // the user's choice and is stored on close.
        dialogs.colorAnswers.push_back(QColor(255, 255, 255));
        QTest::mouseClick(w->Rectangle2(), Qt::LeftButton);
        QVERIFY(w->close());
        // Keys this window did not change keep the other copy's value instead of being overwritten
        // with what the window loaded.
        QCOMPARE(stored(QStringLiteral("SolidColor")), QStringLiteral("123456"));
        QCOMPARE(stored(QStringLiteral("GradientColor1")), QStringLiteral("FFFFFF"));
        QCOMPARE(stored(QStringLiteral("GradientColor2")), QStringLiteral("123456"));
    }

    // Colours that cannot be stored are reported once, after the picture's
    // own prompt, and the window closes as asked.
    void coloursThatCannotBeStoredAreReportedOnce_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::newRow("nothing to save") << false;
        QTest::newRow("picture discarded") << true;
    }

    // A file named not-a-folder is used as the folder of the preferences file, so the file can
    // never be created and storing the colours fails. Alternate answers the save prompt with
    // Discard when the picture is modified.
    void coloursThatCannotBeStoredAreReportedOnce()
    {
        QFETCH(bool, modified);
        QTemporaryDir folder;
        const QString blocker = folder.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const auto saved = Module1::myINI;
        Module1::myINI = std::make_shared<iniClass>(blocker + QStringLiteral("/Mirovane.ini"));
        QPointer<frmFloatingObjects> w = frmFloatingObjects::instance();
        w->Rectangle1()->setFillColor(QColor(1, 2, 3));
        w->Rectangle3()->setFillColor(QColor(4, 5, 6));
        w->Modified(modified);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.messageAnswers.push_back(UserDialogs::Button::Alternate);
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingClose")));
        // Restored before any check, because a failing QVERIFY returns at once and would otherwise
        // leave the unwritable file in place.
        Module1::myINI = saved;

        // The window may be deleted already or only marked closed. Either way it closed despite
        // the failed store.
        QVERIFY(!w || w->isClosed());
        QVERIFY(openInstance<frmMain>() != nullptr);
        QStringList expected;
        if (modified)
            expected << QStringLiteral("Save Stereogram?");
        // The save prompt, when there is one, comes first, and the single failure report is the
        // last message.
        QCOMPARE(dialogs.messages().size(), expected.size() + 1);
        QCOMPARE(dialogs.messages().mid(0, expected.size()), expected);
        const auto& failure = dialogs.asked.back().message;
        QCOMPARE(failure.icon, 2);
        QVERIFY2(failure.text.startsWith(QStringLiteral("Your settings could not be saved for the next start.")),
                 qPrintable(failure.text));
        QVERIFY2(failure.text.contains(QStringLiteral("Mirovane.ini")), qPrintable(failure.text));
    }

    // The close prompt; every way of closing goes through it.
    void closePromptWithUnsavedChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveChosen");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Cancel") << int(UserDialogs::Button::Cancel) << false << false;
        QTest::newRow("Discard Stereogram") << int(UserDialogs::Button::Alternate) << false << true;
        QTest::newRow("Save Stereogram, dialog cancelled") << int(UserDialogs::Button::Action) << false << false;
        QTest::newRow("Save Stereogram, saved") << int(UserDialogs::Button::Action) << true << true;
    }

    void closePromptWithUnsavedChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, saveChosen);
        QFETCH(bool, closes);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("picture.bmp"));
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->Modified(true);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.messageAnswers.push_back(static_cast<UserDialogs::Button>(answer));
        if (saveChosen)
            dialogs.saveAnswers.push_back({path, QStringLiteral("Bitmap")});
        // Closing can delete the window, so its state is read through a QPointer that turns null
        // when that happens.
        QPointer<frmFloatingObjects> guard = w;
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingClose")));

        const auto asked = dialogs.askedOf(QStringLiteral("message"));
        // Only one prompt is asked whatever the answer, so close does not ask twice.
        QCOMPARE(int(asked.size()), 1);
        QCOMPARE(asked[0].message.text, QStringLiteral("Save Stereogram?"));
        QCOMPARE(asked[0].message.icon, 3);
        QCOMPARE(asked[0].message.actionCaption, QStringLiteral("Save Stereogram"));
        QCOMPARE(asked[0].message.alternateCaption, QStringLiteral("Discard Stereogram"));
        QCOMPARE(asked[0].message.cancelCaption, QStringLiteral("Cancel"));
        QVERIFY(asked[0].message.alternateVisible && asked[0].message.cancelVisible);
        // The save dialog offers one type, Bitmap, under a default name.
        if (answer == int(UserDialogs::Button::Action)) {
            const auto saves = dialogs.askedOf(QStringLiteral("save"));
            QCOMPARE(int(saves.size()), 1);
            QCOMPARE(saves[0].file.defaultName, QStringLiteral("New Stereogram Image"));
            QCOMPARE(int(saves[0].file.types.size()), 1);
            QCOMPARE(saves[0].file.types[0].name(), QStringLiteral("Bitmap"));
        }

        // The window is gone or closed exactly when frmMain has opened, and a window that stays
        // open keeps its changes.
        QCOMPARE(!guard || guard->isClosed(), closes);
        QCOMPARE(openInstance<frmMain>() != nullptr, closes);
        if (!closes) {
            QVERIFY(w->Modified());
        }
        if (saveChosen) {
            // The saved file is a BMP of the opened 1024 x 768 picture.
            QImageReader reader(path);
            QCOMPARE(reader.format(), QByteArray("bmp"));
            QCOMPARE(reader.size(), QSize(1024, 768));
        }
    }

    // A save that cannot be written is reported and keeps the window open
    // with its changes.
    void closePromptWithAFailedSave()
    {
        QTemporaryDir folder;
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->Modified(true);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        dialogs.messageAnswers.push_back(UserDialogs::Button::Action);
        // The save path lies in a folder that does not exist, so writing fails.
        dialogs.saveAnswers.push_back({folder.filePath(QStringLiteral("no such folder/picture.bmp")), QStringLiteral("Bitmap")});
        QPointer<frmFloatingObjects> guard = w;
        // close() returns false, and the window stays open, still modified, with frmMain not
        // opened.
        QVERIFY(!w->close());
        QVERIFY(guard && !guard->isClosed());
        QVERIFY(w->Modified());
        // Two messages: the save prompt, then the report of the failed write.
        QCOMPARE(dialogs.messages().size(), 2);
        QCOMPARE(dialogs.askedOf(QStringLiteral("message"))[1].message.icon, 2);
        QVERIFY(openInstance<frmMain>() == nullptr);
    }

    // Unmodified, close asks nothing and goes straight to frmMain.
    void closingWithoutChangesAsksNothing()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        QVERIFY(w->close());
        QVERIFY(dialogs.asked.empty());
        QVERIFY(openInstance<frmMain>() != nullptr);
    }

    void saveCommandFollowsTheExportResult()
    {
        QTemporaryDir folder;
        frmFloatingObjects* w = frmFloatingObjects::instance();
        w->Modified(true);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // With no save answer queued the dialog counts as cancelled. The command still runs, but
        // the document stays modified.
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingSavePicture")));
        QVERIFY(w->Modified());  // cancelled: still unsaved

        dialogs.saveAnswers.push_back({folder.filePath(QStringLiteral("out.png")), QStringLiteral("PNG")});
        // A successful PNG export clears the modified state, so save and print turn off again and
        // close asks nothing.
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingSavePicture")));
        QVERIFY(!w->Modified());
        QVERIFY(!w->isWindowModified());
        QVERIFY(!w->chooseMenuItem(QStringLiteral("mnuFloatingSavePicture")));
        QVERIFY(!w->chooseMenuItem(QStringLiteral("mnuFloatingPrint")));
        QVERIFY(w->close());
        QCOMPARE(dialogs.messages().size(), 0);
    }

    void helpPreferencesPageSetupAndPrint()
    {
        // HelpPageBesideProgram puts the named page beside the program, and the help command opens
        // it as a local file URL.
        HelpPageBesideProgram page(QStringLiteral("FloatingObjects.htm"));
        frmFloatingObjects* w = frmFloatingObjects::instance();
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingHelp")));
        QCOMPARE(int(dialogs.openedUrls.size()), 1);
        QCOMPARE(dialogs.openedUrls[0], QUrl::fromLocalFile(page.path()));

        // Preferences run frmPrefs as a modal window, and the action handler reports true.
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuPrefs")));
        QCOMPARE(int(dialogs.askedOf(QStringLiteral("modal")).size()), 1);
        QCOMPARE(dialogs.askedOf(QStringLiteral("modal"))[0].windowName, QStringLiteral("frmPrefs"));
        QCOMPARE(w->_mnuPrefs_Action(), true);

        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingPageSetup")));
        QCOMPARE(int(dialogs.askedOf(QStringLiteral("pageSetup")).size()), 1);

        w->Modified(true);
        // Printing leaves the document modified, unlike a successful save.
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingPrint")));
        QCOMPARE(int(dialogs.askedOf(QStringLiteral("print")).size()), 1);
        QVERIFY(w->Modified());
    }

    // A texture mode chosen without a texture, and none obtained, falls back
    // to the last colour mode, whose action runs again.
    void textureModeWithoutTextureFallsBack_data()
    {
        QTest::addColumn<bool>("solidFirst");
        QTest::addColumn<int>("textureMode");
        QTest::newRow("gradient, square tiles") << false << 1;
        QTest::newRow("gradient, full picture") << false << 3;
        QTest::newRow("solid, tile height") << true << 2;
    }

    // No texture answer is queued, so the texture mode cannot be kept. Its button unchecks itself
    // and the earlier colour mode is checked again. That mode's action runs again, which
    // re-enables its swatches and marks the document modified after the reset to unmodified just
    // before. The picture keeps its 1024 x 768 size.
    void textureModeWithoutTextureFallsBack()
    {
        QFETCH(bool, solidFirst);
        QFETCH(int, textureMode);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        if (solidFirst)
            w->RadioButton4()->setChecked(true);
        w->Modified(false);
        QRadioButton* mode = textureMode == 1 ? w->RadioButton1() : textureMode == 2 ? w->RadioButton2()
                                                                                     : w->RadioButton3();
        mode->setChecked(true);
        QVERIFY(!mode->isChecked());
        QCOMPARE(w->RadioButton4()->isChecked(), solidFirst);
        QCOMPARE(w->RadioButton5()->isChecked(), !solidFirst);
        QCOMPARE(w->Rectangle1()->isEnabled(), solidFirst);
        QCOMPARE(w->Rectangle2()->isEnabled(), !solidFirst);
        QVERIFY(w->Modified());
        QCOMPARE(w->pImage->size(), QSize(1024, 768));
    }

    void swatchClickPicksAColour()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // Cancelled: unchanged.
        QTest::mouseClick(w->Rectangle3(), Qt::LeftButton);
        QCOMPARE(w->Rectangle3()->fillColor(), QColor(0, 0, 0));
        QCOMPARE(dialogs.askedOf(QStringLiteral("color"))[0].prompt, QStringLiteral("Select a Color"));
        // A disabled swatch takes no clicks.
        QTest::mouseClick(w->Rectangle1(), Qt::LeftButton);
        QCOMPARE(int(dialogs.askedOf(QStringLiteral("color")).size()), 1);
        QVERIFY(!w->Modified());
        // A new colour is a new picture.
        dialogs.colorAnswers.push_back(QColor(10, 20, 30));
        // Rectangle2 is enabled under gradient, and the chosen colour marks the document modified.
        QTest::mouseClick(w->Rectangle2(), Qt::LeftButton);
        QCOMPARE(w->Rectangle2()->fillColor(), QColor(10, 20, 30));
        QVERIFY(w->Modified());
    }

    void includeDotsMarksTheDocument()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        // Page 2 is chosen first so that CheckBox1 is shown and takes the click.
        w->PopupMenu2()->setCurrentIndex(2);
        QTest::mouseClick(w->CheckBox1(), Qt::LeftButton);
        QVERIFY(w->CheckBox1()->isChecked());
        QVERIFY(w->Modified());
        w->Modified(false);
        // Unchecking marks the document modified just as checking does.
        QTest::mouseClick(w->CheckBox1(), Qt::LeftButton);
        QVERIFY(w->Modified());
    }

    // Timer2 fires once, 10 ms after opening. Once it has run, the same menu bar widget is in
    // place and the window keeps its 1246 x 802 opened size.
    void theMenuBarStaysAfterItsSecondAssignment()
    {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        QMenuBar* bar = w->menuBarWidget();
        QTRY_VERIFY(!w->Timer2()->isActive());
        QCOMPARE(w->menuBarWidget(), bar);
        QCOMPARE(w->contentSize(), QSize(1246, 802));
    }
};

// QTEST_MAIN creates the application object and runs every test slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FrmFloatingObjectsTest)
#include "test_frmFloatingObjects.moc"
