#include "PictureFixtures.h"
#include "ScriptedUserDialogs.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "platform/FrameworkException.h"
#include "shell/FileTypes1.h"
#include "shell/PictureChooser.h"

#include <QFile>
#include <QGuiApplication>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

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
    // shows from the dialog's close until the window has taken the picture.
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
        bool cursorWhileTaking = false;
        const bool chosen = PictureChooser::choose(&window, request, [&](const PicturePtr& picture, const QString& failure) {
            QVERIFY(failure.isEmpty());
            taken = picture;
            cursorWhileTaking = busyCursorShows();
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
        QVERIFY(cursorWhileTaking);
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
};

QTEST_MAIN(PictureChooserTest)
#include "test_PictureChooser.moc"
