#include "AddressSpaceCeiling.h"
#include "MessageAnswer.h"
#include "PictureFixtures.h"
#include "ScriptedUserDialogs.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "depthmap/frmDepthmapCreator.h"
#include "floating/frmFloatingObjects.h"
#include "hiddenimage/frmHiddenImage.h"
#include "layers/frmLayer.h"
#include "TiffFixtures.h"
#include "picturefiles/PictureDecoder.h"
#include "platform/Canvas.h"
#include "platform/FrameworkException.h"
#include "platform/QtUserDialogs.h"
#include "shell/App.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/PictureChooser.h"
#include "shell/cLayer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <optional>

namespace {

// Records the paints of a window, in order with the chooser's hand-over.
class PaintLog : public QObject
{
public:
    QStringList* log;
    explicit PaintLog(QStringList* into) : log(into) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            log->append(QStringLiteral("paint"));
        return false;
    }
};

bool busyCursorShows()
{
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Qt's own dialogs and message boxes, but for the open dialog, which gives
// one chosen file, and tool windows, which show as the modal windows they
// are and let the test go on in them.
class RealDialogsWithChosenFile : public QtUserDialogs
{
public:
    explicit RealDialogsWithChosenFile(QString path) : m_path(std::move(path)) {}

    FileResult openFile(QWidget*, const FileRequest&) override { return {m_path, QStringLiteral("All Images")}; }

    int showModal(DesignWindow& window) override
    {
        window.setWindowModality(Qt::ApplicationModal);
        window.show();
        return 0;
    }

private:
    QString m_path;
};

// Counts the keys that reach a window.
class KeyCounter : public QObject
{
public:
    int keys = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
};

// Each way of opening a picture: the window it is opened from, and the
// opening started there.
struct OpenPath
{
    std::function<DesignWindow*()> window;
    std::function<void(DesignWindow*)> open;
};

OpenPath openPath(const QString& name)
{
    auto menuItem = [](const char* item) {
        return [item](DesignWindow* w) { QVERIFY(w->chooseMenuItem(QString::fromLatin1(item))); };
    };
    if (name == QLatin1String("hidden-image depth map"))
        return {[] { return WindowTests::shownWindow(frmHiddenImage::instance()); }, menuItem("mnuOpenDepthMap")};
    if (name == QLatin1String("hidden-image texture"))
        return {[] { return WindowTests::shownWindow(frmHiddenImage::instance()); }, menuItem("mnuOpenHiddenTexture")};
    if (name == QLatin1String("depth-map creator"))
        return {[] {
                    frmDepthmapCreator* w = frmDepthmapCreator::instance();
                    w->showModal();
                    return w;
                },
                menuItem("mnuOpenDepthmap")};
    if (name == QLatin1String("layer editor"))
        return {[] {
                    Module1::useThisLayer = std::make_shared<cLayer>();
                    frmLayer* w = frmLayer::instance();
                    w->showModal();
                    return w;
                },
                [](DesignWindow* w) { static_cast<frmLayer*>(w)->PushButton1()->click(); }};
    if (name == QLatin1String("floating-objects texture"))
        return {[] { return WindowTests::shownWindow(frmFloatingObjects::instance()); },
                menuItem("mnuOpenBackgroundTexture")};
    if (name == QLatin1String("floating-objects overlay"))
        return {[] { return WindowTests::shownWindow(frmFloatingObjects::instance()); },
                menuItem("mnuFloatingOpenOverlay")};
    // The same openings from the pictures' own menus, whose items the
    // scripted dialogs choose.
    auto click = [](auto control) {
        return [control](DesignWindow* w) { QTest::mouseClick(control(w), Qt::LeftButton); };
    };
    auto hidden = [](DesignWindow* w) { return static_cast<frmHiddenImage*>(w); };
    auto floating = [](DesignWindow* w) { return static_cast<frmFloatingObjects*>(w); };
    if (name == QLatin1String("hidden-image depth map, the picture's menu"))
        return {[] { return WindowTests::shownWindow(frmHiddenImage::instance()); },
                click([hidden](DesignWindow* w) { return hidden(w)->Canvas2; })};
    if (name == QLatin1String("hidden-image depth map, the thumbnail's menu"))
        return {[] { return WindowTests::shownWindow(frmHiddenImage::instance()); },
                click([hidden](DesignWindow* w) { return hidden(w)->Canvas3; })};
    if (name == QLatin1String("hidden-image texture, the tile's menu"))
        return {[] { return WindowTests::shownWindow(frmHiddenImage::instance()); },
                click([hidden](DesignWindow* w) { return hidden(w)->Canvas1; })};
    if (name == QLatin1String("floating-objects texture, the preview's menu"))
        return {[] { return WindowTests::shownWindow(frmFloatingObjects::instance()); },
                click([floating](DesignWindow* w) { return floating(w)->Canvas2(); })};
    if (name == QLatin1String("floating-objects texture, a texture mode without one"))
        return {[] { return WindowTests::shownWindow(frmFloatingObjects::instance()); },
                click([floating](DesignWindow* w) { return floating(w)->RadioButton2(); })};
    if (name == QLatin1String("floating-objects overlay, the preview's menu"))
        return {[] { return WindowTests::shownWindow(frmFloatingObjects::instance()); },
                click([floating](DesignWindow* w) { return floating(w)->Canvas4(); })};
    qFatal("no open path named %s", qPrintable(name));
}

// Every way of opening a picture, with the words its window says when the
// file cannot be opened and the icon it says them with: the floating-objects
// texture speaks through the plain box, which shows none.
struct FailingOpen
{
    const char* path;
    const char* words;
    int icon;
    // The item chosen in the menu the opening starts from, if any.
    const char* menuItem = nullptr;
};

const QList<FailingOpen>& failingOpens()
{
    static const QList<FailingOpen> opens = {
        {"hidden-image depth map", "Error opening picture.", 2},
        {"hidden-image texture", "Unable to open picture file.", 2},
        {"depth-map creator", "Error opening picture.", 2},
        {"layer editor", "Error opening picture.", 2},
        {"floating-objects texture", "Error opening picture.", -1},
        {"floating-objects overlay", "Error opening picture.", 2},
        {"hidden-image depth map, the picture's menu", "Error opening picture.", 2, "Open Depthmap"},
        {"hidden-image depth map, the thumbnail's menu", "Error opening picture.", 2, "Open Depthmap"},
        {"hidden-image texture, the tile's menu", "Unable to open picture file.", 2, "Open Texture"},
        {"floating-objects texture, the preview's menu", "Error opening picture.", -1, "Open Background Texture"},
        {"floating-objects texture, a texture mode without one", "Error opening picture.", -1,
         "Open Background Texture"},
        {"floating-objects overlay, the preview's menu", "Error opening picture.", 2, "Open Overlay Picture"},
    };
    return opens;
}

} // namespace

class PictureChooserTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedUserDialogs* m_dialogs = nullptr;

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        TestFiles::writeBytes(path, bytes);
        return path;
    }

    QString goodBmp() { return writeFile(QStringLiteral("good.bmp"), PictureFixtures::bmp({})); }

private Q_SLOTS:
    void initTestCase() { FileTypes1::Initialize(); }
    void init() { m_dialogs = &WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    // The file is read only once the handler that showed the dialog has
    // returned and the window has been painted again, and the busy cursor
    // shows from the dialog's close until the picture has arrived: the
    // window takes it with the cursor and the input back, as whatever it
    // shows then must be answerable.
    void theFileIsOpenedAfterTheDialogHasGone()
    {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList log;
        PaintLog paints(&log);
        window.installEventFilter(&paints);

        m_dialogs->openAnswers.push_back({goodBmp(), QStringLiteral("All Images")});
        PictureChooser::Request request;
        request.title = QStringLiteral("Select a Texture");
        request.sampleKind = QStringLiteral("Textures");
        PicturePtr taken;
        bool cursorWhileTaking = true;
        bool busyWhileTaking = true;
        const bool chosen = PictureChooser::choose(&window, request, [&](const PicturePtr& picture, const QString& failure) {
            QVERIFY(failure.isEmpty());
            taken = picture;
            cursorWhileTaking = busyCursorShows();
            busyWhileTaking = PictureChooser::busy();
            log.append(QStringLiteral("taken"));
        });
        QVERIFY(chosen);
        log.append(QStringLiteral("returned"));
        QVERIFY(!taken);
        QVERIFY(PictureChooser::busy());
        QVERIFY(busyCursorShows());

        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(taken);
        QCOMPARE(taken->size(), QSize(37, 23));
        QVERIFY(!cursorWhileTaking);
        QVERIFY(!busyWhileTaking);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!PictureChooser::busy());
        const qsizetype returned = log.indexOf(QStringLiteral("returned"));
        const qsizetype painted = log.indexOf(QStringLiteral("paint"), returned);
        QVERIFY2(painted > returned && painted < log.indexOf(QStringLiteral("taken")), qPrintable(log.join(u' ')));

        // The dialog: its title, the sample folder and the one file type.
        const auto asked = m_dialogs->askedOf(QStringLiteral("open"));
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].file.title, QStringLiteral("Select a Texture"));
        QCOMPARE(asked[0].file.types.size(), size_t(1));
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("All Images"));
    }

    // While the picture is on its way, clicks and keys do nothing: a command
    // started then would work on the window as it was. Afterwards they work.
    void clicksAndKeysWaitForThePicture()
    {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Go"), &window);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), &window);
        int shortcuts = 0;
        QObject::connect(shortcut, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);

        m_dialogs->openAnswers.push_back({goodBmp(), QString()});
        bool taken = false;
        QVERIFY(PictureChooser::choose(&window, {}, [&](const PicturePtr& picture, const QString&) { taken = bool(picture); }));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(clicks, 0);
        QCOMPARE(shortcuts, 0);

        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(taken);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(clicks, 1);
        QCOMPARE(shortcuts, 1);
    }

    // Without the sample folders the open dialogs start as a native one
    // would: in the user's pictures folder (the home folder where there is
    // none), then wherever the last picture was chosen, by any window.
    void openDialogsStartWhereTheLastPictureWasChosen()
    {
        App::instance()->Default2SampleFolders = false;
        // A home of this test's own, whoever runs it: its pictures folder is
        // made and removed.
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QCOMPARE(pictures, home.filePath(QStringLiteral("Pictures")));
        QWidget depthMaps;
        QWidget objects;
        auto startOfNextOpen = [&](QWidget* window, const char* kind, const QString& answer) {
            if (!answer.isEmpty())
                m_dialogs->openAnswers.push_back({answer, QString()});
            PictureChooser::Request request;
            request.sampleKind = QString::fromLatin1(kind);
            PictureChooser::choose(window, request, [](const PicturePtr&, const QString&) {});
            ScriptedUserDialogs::waitForChosenPictures();
            return m_dialogs->askedOf(QStringLiteral("open")).back().file.initialFolder;
        };

        QCOMPARE(startOfNextOpen(&depthMaps, "Depthmaps", QString()), home.path());
        QVERIFY(QDir().mkpath(pictures));
        QCOMPARE(startOfNextOpen(&depthMaps, "Depthmaps", QString()), pictures);
        // A damaged file is still where the user went.
        const QString chosen = writeFile(QStringLiteral("cut.bmp"), PictureFixtures::bmp({}).left(300));
        QCOMPARE(startOfNextOpen(&depthMaps, "Depthmaps", chosen), pictures);
        QCOMPARE(startOfNextOpen(&objects, "Objects", QString()), m_dir.path());
        // A cancelled dialog changes nothing.
        QCOMPARE(startOfNextOpen(&depthMaps, "Depthmaps", QString()), m_dir.path());
        // A folder that has gone since is not offered.
        QTemporaryDir gone;
        const QString inGone = gone.filePath(QStringLiteral("map.bmp"));
        TestFiles::writeBytes(inGone, PictureFixtures::bmp({}));
        QCOMPARE(startOfNextOpen(&objects, "Objects", inGone), m_dir.path());
        gone.remove();
        QCOMPARE(startOfNextOpen(&objects, "Objects", QString()), pictures);
    }

    void aCancelledDialogDoesNothingMore()
    {
        QWidget window;
        bool called = false;
        QVERIFY(!PictureChooser::choose(&window, {}, [&](const PicturePtr&, const QString&) { called = true; }));
        QVERIFY(!PictureChooser::busy());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void aFileThatIsNoPictureIsHandedOverWithItsReason()
    {
        QWidget window;
        m_dialogs->openAnswers.push_back({writeFile(QStringLiteral("cut.bmp"), PictureFixtures::bmp({}).left(300)), QString()});
        PicturePtr taken;
        QString reason;
        bool called = false;
        QVERIFY(PictureChooser::choose(&window, {}, [&](const PicturePtr& picture, const QString& failure) {
            called = true;
            taken = picture;
            reason = failure;
        }));
        ScriptedUserDialogs::waitForChosenPictures();
        QVERIFY(called);
        QVERIFY(!taken);
        QVERIFY2(reason.contains(QStringLiteral("cut.bmp")), qPrintable(reason));
    }

    // A window closed before its picture arrives takes nothing, and the
    // busy cursor goes with it.
    void aWindowClosedMeanwhileTakesNothing()
    {
        auto* window = new QWidget;
        m_dialogs->openAnswers.push_back({goodBmp(), QString()});
        bool called = false;
        QVERIFY(PictureChooser::choose(window, {}, [&](const PicturePtr&, const QString&) { called = true; }));
        delete window;
        QVERIFY(!PictureChooser::busy());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    // An exception from the window's taking is shown, not thrown into the
    // event loop, and the cursor is restored all the same.
    void aFailureWhileTakingIsShown()
    {
        QWidget window;
        m_dialogs->openAnswers.push_back({goodBmp(), QString()});
        QVERIFY(PictureChooser::choose(&window, {}, [](const PicturePtr&, const QString&) {
            throw FrameworkException::io(QStringLiteral("could not take it"));
        }));
        ScriptedUserDialogs::waitForChosenPictures();
        QCOMPARE(m_dialogs->messages(), QStringList({"could not take it"}));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Each way of opening tells why the file could not be opened, below its
    // own words and with its own icon: a damaged file, a missing one and one
    // too large for the memory there is are told apart. Nothing else is said.
    void aFailedOpenSaysWhy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("littleMemory");
        QTest::addColumn<QString>("reason");
        const QSize huge(16000, 16000);
        const QByteArray large = PictureFixtures::runLengthBmp(8, huge, PictureFixtures::jumpingRunLengthCodes(8, huge));
        for (const FailingOpen& open : failingOpens()) {
            const QString path = QString::fromLatin1(open.path);
            const QString words = QString::fromLatin1(open.words);
            QTest::addRow("%s: damaged", open.path)
                << path << words << open.icon << QString::fromUtf8(open.menuItem) << QStringLiteral("cut.bmp") << PictureFixtures::bmp({}).left(300) << false
                << QStringLiteral("“cut.bmp” is not a readable BMP picture; it may be damaged or cut short.");
            QTest::addRow("%s: missing", open.path)
                << path << words << open.icon << QString::fromUtf8(open.menuItem) << QStringLiteral("gone.bmp") << QByteArray() << false
                << QStringLiteral("“gone.bmp” could not be found.");
            QTest::addRow("%s: empty", open.path)
                << path << words << open.icon << QString::fromUtf8(open.menuItem) << QStringLiteral("empty.png") << QByteArray("") << false
                << QStringLiteral("“empty.png” is empty.");
            QTest::addRow("%s: short of memory", open.path)
                << path << words << open.icon << QString::fromUtf8(open.menuItem) << QStringLiteral("large.bmp") << large << true
                << QStringLiteral("Not enough memory for a picture of 16000 x 16000 pixels.");
        }
    }

    void aFailedOpenSaysWhy()
    {
        QFETCH(QString, path);
        QFETCH(QString, words);
        QFETCH(int, icon);
        QFETCH(QString, menuItem);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, littleMemory);
        QFETCH(QString, reason);

        const QString chosen = m_dir.filePath(file);
        QFile::remove(chosen);
        if (!bytes.isNull())
            TestFiles::writeBytes(chosen, bytes);
        if (littleMemory && !AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        m_dialogs->openAnswers.push_back({chosen, QStringLiteral("All Images")});
        if (!menuItem.isEmpty())
            m_dialogs->popUpAnswers.push_back(menuItem);
        const OpenPath opening = openPath(path);
        bool opened = false;
        auto open = [&](DesignWindow& window) {
            std::optional<AddressSpaceCeiling> ceiling;
            if (littleMemory)
                ceiling.emplace(qint64(256) << 20);
            opening.open(&window);
            ScriptedUserDialogs::waitForChosenPictures();
            opened = true;
        };
        // A tool window is opened from inside its modal run, which closes it.
        m_dialogs->modalScripts.push_back(open);
        DesignWindow* window = opening.window();
        if (!opened) {
            m_dialogs->modalScripts.clear();
            QVERIFY(window);
            open(*window);
        }
        const auto shown = m_dialogs->askedOf(QStringLiteral("message"));
        QCOMPARE(int(shown.size()), 1);
        QCOMPARE(shown[0].message.text, words + QStringLiteral("\n\n") + reason);
        QCOMPARE(shown[0].message.icon, icon);
        QCOMPARE(int(m_dialogs->askedOf(QStringLiteral("open")).size()), 1);
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("popUp")).size(), size_t(menuItem.isEmpty() ? 0 : 1));
    }

    // Where no reason is known, the window's words stand alone.
    void aFailureWithoutAReasonIsTheWordsAlone()
    {
        QCOMPARE(PictureChooser::failureMessage(QStringLiteral("Error opening picture."), QString()),
                 QStringLiteral("Error opening picture."));
        QCOMPARE(PictureChooser::failureMessage(QStringLiteral("Error opening picture."), QStringLiteral("Why.")),
                 QStringLiteral("Error opening picture.\n\nWhy."));
    }

    // The message after a file that cannot be opened is Qt's real message
    // box, and a user answers it with a key: nothing of the picture's
    // journey may be left blocking input then. Afterwards the window takes
    // keys again.
    // The box says the window's words, and below them, a blank line apart,
    // why the file could not be opened.
    void theMessageAfterAFailedOpenTakesKeys_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        const QList<QPair<const char*, int>> keys = {
            {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Space", Qt::Key_Space}};
        for (const FailingOpen& open : failingOpens()) {
            // Qt's real pop-up menus are not answered here.
            if (open.menuItem)
                continue;
            for (const auto& [keyName, key] : keys)
                QTest::addRow("%s, %s", open.path, keyName)
                    << QString::fromLatin1(open.path) << key
                    << QString::fromLatin1(open.words) +
                           QStringLiteral("\n\n“cut.bmp” is not a readable BMP picture; it may be damaged or cut short.")
                    << int(open.icon == 2 ? QMessageBox::Critical : QMessageBox::NoIcon);
        }
    }

    // An opening that goes on shows itself in a window of its own, which
    // takes keys while the rest of the program waits: Escape there ends the
    // decoding at once, and the window the picture was for takes nothing
    // and says nothing.
    void aLongOpeningIsShownAndEscapeEndsIt()
    {
        const QString slow = writeFile(QStringLiteral("slow.tif"), TiffFixtures::slowToDecode(32000));
        PictureDecoder::TestSettings settings;
        settings.checksSkipped = true;
        settings.cpuSeconds = 600;
        PictureDecoder::setTestSettings(settings);
        const auto restore = qScopeGuard([] { PictureDecoder::setTestSettings({}); });
        UserDialogs::setInstance(std::make_unique<RealDialogsWithChosenFile>(slow));
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);
        bool taken = false;
        QVERIFY(PictureChooser::choose(&window, {}, [&](const PicturePtr&, const QString&) { taken = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget()
                                     && QApplication::activeModalWidget()->objectName() == QLatin1String("frmOpening"),
                                 10000);
        QWidget* opening = QApplication::activeModalWidget();
        QCOMPARE(opening->findChild<QLabel*>(QStringLiteral("lblOpening"))->text(), QStringLiteral("Opening “slow.tif”…"));
        QVERIFY(opening->findChild<QPushButton*>(QStringLiteral("cmdCancel")));
        QVERIFY(PictureChooser::busy());
        QCOMPARE(PictureDecoder::running(), 1);

        QTest::keyClick(opening, Qt::Key_Escape);
        QTRY_VERIFY(!PictureChooser::busy());
        QVERIFY(!busyCursorShows());
        QTRY_COMPARE_WITH_TIMEOUT(PictureDecoder::running(), 0, 10000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCoreApplication::processEvents();
        QVERIFY(!taken);
    }

    void theMessageAfterAFailedOpenTakesKeys()
    {
        QFETCH(QString, path);
        QFETCH(int, key);
        QFETCH(QString, message);
        QFETCH(int, icon);

        const QString damaged = writeFile(QStringLiteral("cut.bmp"), PictureFixtures::bmp({}).left(300));
        UserDialogs::setInstance(std::make_unique<RealDialogsWithChosenFile>(damaged));
        const OpenPath opening = openPath(path);
        DesignWindow* window = opening.window();
        QVERIFY(window);
        QApplication::setActiveWindow(window);

        MessageAnswer answer(key);
        opening.open(window);
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 10000);
        QCOMPARE(answer.text, message);
        QCOMPARE(int(answer.icon), icon);
        QVERIFY2(answer.closedByKey, "the message box took no key");
        QVERIFY(!PictureChooser::busy());
        QVERIFY(!busyCursorShows());

        KeyCounter counter;
        window->installEventFilter(&counter);
        QTest::keyClick(window, Qt::Key_F8);
        window->removeEventFilter(&counter);
        QCOMPARE(counter.keys, 1);
    }
};

QTEST_MAIN(PictureChooserTest)
#include "test_PictureChooser.moc"
