/*
 * Checks the shell services that tests can reach without a window: shared resource pictures,
 * message boxes and the thread they must run on, locating the application folder and help pages,
 * opening help, and the sample pictures shipped in the build folder. Most tests call
 * `ScriptedUserDialogs::install()` first. Its record (`asked`, `openedUrls`, `messages()`) then
 * shows what a call tried to show or open, and no real dialog appears. The slots run in
 * declaration order, so the thread test sees caches that nothing has filled yet. The help and
 * sample checks read the real build folder named by `buildApp`.
 */
#include "MessageAnswer.h"
#include "ScriptedUserDialogs.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"
#include "platform/QtUserDialogs.h"
#include "shell/App.h"
#include "shell/Module1Services.h"
#include "shell/ResourcePictures.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>
#include <memory>

namespace {

// Creates any missing parent folders, then writes a tiny HTML body, so the path exists as a plain
// file for the help-lookup tests.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
}

bool isWhite(QRgb c)
{
    // Masks off the alpha byte so only RGB is compared; for example 0xFFFFFFFF and 0x00FFFFFF both
    // count as white, while 0xFFFFFFFE does not.
    return (c & 0xffffff) == 0xffffff;
}

// The build folder comes from a compile-time macro; the help-page and sample tests read the files
// actually placed there.
const QString buildApp = QStringLiteral(MIROVANE_APP_BUILD_DIR);

} // namespace

class ServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First, before any other test has filled the caches: the render worker
    // asks for the focusing dot from its own thread while the main thread
    // does too; everyone must get the one picture.
    void resourcePictureFromSeveralThreads()
    {
        // Eight pool tasks race the main thread's call below; comparing raw pointers proves every
        // caller got the very same cached object, not equal copies.
        QList<QFuture<PicturePtr>> futures;
        for (int i = 0; i < 8; ++i)
            futures << QtConcurrent::run([] { return ResourcePictures::StareSpots(); });
        const PicturePtr here = ResourcePictures::StareSpots();
        QVERIFY(here);
        for (auto& f : futures)
            QCOMPARE(f.result().get(), here.get());
    }

    // One row per icon value passed through; each row expects the same single-OK layout.
    void messageBoxHasOneOkButton_data()
    {
        QTest::addColumn<int>("icon");
        QTest::newRow("notice") << 0;
        QTest::newRow("failure") << 2;
    }

    void messageBoxHasOneOkButton()
    {
        QFETCH(int, icon);
        // Each install gives an empty record, so a size of one belongs to this call alone.
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        Module1::ShowMessageBox(QStringLiteral("Please open or create a depthmap first."), icon);
        QCOMPARE(dialogs.asked.size(), size_t(1));
        const UserDialogs::Message& m = dialogs.asked[0].message;
        QCOMPARE(m.text, QStringLiteral("Please open or create a depthmap first."));
        QCOMPARE(m.icon, icon);
        QCOMPARE(m.actionCaption, QStringLiteral("OK"));
        QVERIFY(!m.alternateVisible);
        QVERIFY(!m.cancelVisible);
        QVERIFY(m.explanation.isEmpty());
        QVERIFY(m.title.isEmpty());
    }

    // Dialogs live on the main thread. From a worker the box is refused
    // before anything is shown, and the worker hears of it at once.
    void messageBoxOffTheMainThreadIsRefused()
    {
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // A thread of its own: a waiting future may run its task right here.
        QString outcome;
        // `outcome` starts as "shown" inside the thread, so a call that returns without throwing
        // leaves that value and fails the comparison below.
        std::unique_ptr<QThread> worker(QThread::create([&outcome] {
            outcome = QStringLiteral("shown");
            try {
                Module1::ShowMessageBox(QStringLiteral("Rendering failed."), 2);
            } catch (const FrameworkException& error) {
                outcome = error.kind() == FrameworkException::Kind::ThreadAccess ? QStringLiteral("refused")
                                                                                  : QStringLiteral("other error");
            }
        }));
        worker->start();
        // A bounded wait turns a hang on the worker into a failed test instead of a stuck run.
        QVERIFY(worker->wait(QDeadlineTimer(60000)));
        QCOMPARE(outcome, QStringLiteral("refused"));
        // Empty here proves the refusal came before anything reached the dialogs.
        QVERIFY(dialogs.asked.empty());
        // The main thread still shows it.
        Module1::ShowMessageBox(QStringLiteral("Rendering failed."), 2);
        QCOMPARE(dialogs.messages(), QStringList({"Rendering failed."}));
    }

    void appPathFindsTheBundlesFolder_data()
    {
        QTest::addColumn<QString>("executableFolder");
        QTest::addColumn<QString>("expected");
        // The rows expect the parent of the nearest component ending in ".app", ignoring case; a
        // folder with no such component comes back unchanged. Nested case: in
        // /x/Outer.app/Contents/Inner.app/Contents/MacOS, Inner.app is nearest, giving
        // /x/Outer.app/Contents. ".apple" and ".apps" do not match.
        QTest::newRow("bundle") << "/Disk/Apps/Tool.app/Contents/MacOS" << "/Disk/Apps";
        QTest::newRow(".app inside a folder name above") << "/Disk/My.apps/Tool.app/Contents/MacOS" << "/Disk/My.apps";
        QTest::newRow("bundle at the top") << "/Tool.app/Contents/MacOS" << "/";
        QTest::newRow("letter case") << "/a/Tool.APP/Contents/MacOS" << "/a";
        QTest::newRow("nearest of nested bundles") << "/x/Outer.app/Contents/Inner.app/Contents/MacOS" << "/x/Outer.app/Contents";
        QTest::newRow("no bundle") << "/usr/lib/mirovane" << "/usr/lib/mirovane";
        QTest::newRow("name only containing .app") << "/opt/my.apple/bin" << "/opt/my.apple/bin";
        QTest::newRow("colon in a name") << "/opt/a:b.app/Contents/MacOS" << "/opt";
    }

    void appPathFindsTheBundlesFolder()
    {
        QFETCH(QString, executableFolder);
        QFETCH(QString, expected);
        QCOMPARE(Module1::AppPathFor(executableFolder), expected);
    }

    void appPathOfThisProgram()
    {
        // The expectation is the cleaned form of Qt's application folder, since no bundle lies
        // above a test binary.
        QCOMPARE(Module1::AppPath(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    }

    void helpFileCandidates()
    {
        // `exe` sits inside a bundle under `app`, so `HelpFileFor` can look in two places:
        // app/help and the bundle's Contents/Resources/Help.
        QTemporaryDir root;
        const QString app = root.filePath(QStringLiteral("app"));
        const QString exe = root.filePath(QStringLiteral("app/Tool.app/Contents/MacOS"));
        QDir().mkpath(exe);
        // Nothing anywhere: no file.
        QCOMPARE(Module1::HelpFileFor(QStringLiteral("HiddenImage.htm"), app, exe), QString());
        // The bundle's index, whatever page is asked for.
        const QString bundleIndex = root.filePath(QStringLiteral("app/Tool.app/Contents/Resources/Help/index.html"));
        // Traced order: the asked-for page in app/help beats the bundle index; without that page
        // the bundle index is used. Once the bundle index is removed, nothing is found until
        // app/help/index.html exists.
        touch(bundleIndex);
        QCOMPARE(Module1::HelpFileFor(QStringLiteral("HiddenImage.htm"), app, exe), bundleIndex);
        // The page beside the application comes first.
        const QString page = QDir(app).filePath(QStringLiteral("help/HiddenImage.htm"));
        touch(page);
        QCOMPARE(Module1::HelpFileFor(QStringLiteral("HiddenImage.htm"), app, exe), page);
        // A page that is missing beside the application: the index.
        QCOMPARE(Module1::HelpFileFor(QStringLiteral("Missing.htm"), app, exe), bundleIndex);
        QFile::remove(bundleIndex);
        QCOMPARE(Module1::HelpFileFor(QStringLiteral("Missing.htm"), app, exe), QString());
        const QString index = QDir(app).filePath(QStringLiteral("help/index.html"));
        touch(index);
        QCOMPARE(Module1::HelpFileFor(QStringLiteral("Missing.htm"), app, exe), index);
    }

    // Beside the test programs there is no help folder.
    void noHelpSaysSo()
    {
        // Run beside the test binaries, where there is no help folder: nothing is opened and a
        // single failure message (icon 2) is recorded.
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        Module1::OpenThisHelpFile(QStringLiteral("index.html"));
        QVERIFY(dialogs.openedUrls.empty());
        QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Unable to find help files.")});
        QCOMPARE(dialogs.asked[0].message.icon, 2);
    }

    // A help page that is there but that nothing can open (no browser, no
    // opener) is not passed over in silence: the user is told where it is,
    // to open it by hand. One that opens says nothing.
    void helpThatCannotBeOpenedSaysWhereItIs()
    {
        QTemporaryDir root;
        const QString page = root.filePath(QStringLiteral("help/HiddenImage.htm"));
        touch(page);

        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        Module1::OpenHelpFile(page);
        QCOMPARE(dialogs.openedUrls, std::vector<QUrl>{QUrl::fromLocalFile(page)});
        QVERIFY(dialogs.messages().isEmpty());

        // Makes the scripted `openUrl` fail, which forces the fallback message carrying the page's
        // native path.
        dialogs.urlsOpen = false;
        Module1::OpenHelpFile(page);
        QCOMPARE(dialogs.messages(),
                 QStringList{QStringLiteral("The help page could not be opened. Open this file in a web browser to "
                                            "read it:\n") + QDir::toNativeSeparators(page)});
        // `askedOf("message")` keeps only the message entries, so the icon is read from the
        // fallback box itself.
        QCOMPARE(dialogs.askedOf(QStringLiteral("message"))[0].message.icon, 2);

        // No page at all is still said as before, whether or not pages open.
        Module1::OpenHelpFile(QString());
        QCOMPARE(dialogs.messages().last(), QStringLiteral("Unable to find help files."));
    }

    // The same with Qt's message box, where nothing opens the page: the box
    // shows the path and goes with Return.
    void helpThatCannotBeOpenedIsToldInARealMessageBox()
    {
        // The real dialog class with only URL opening made to fail, so the test reaches Qt's
        // actual fallback message box.
        struct NothingOpens : QtUserDialogs
        {
            bool openUrl(const QUrl&) override { return false; }
        };
        QTemporaryDir root;
        const QString page = root.filePath(QStringLiteral("help/index.html"));
        touch(page);
        // Nor is there an opener to start on the PATH.
        const QByteArray path = qgetenv("PATH");
        // PATH points at a folder that does not exist, so no external opener program can be found
        // either.
        qputenv("PATH", QFile::encodeName(root.filePath(QStringLiteral("no-opener"))));
        UserDialogs::setInstance(std::make_unique<NothingOpens>());
        // The guard puts back PATH and the scripted dialogs even when a check below returns early,
        // so later tests are not left with real dialogs.
        const auto restore = qScopeGuard([path] {
            qputenv("PATH", path);
            ScriptedUserDialogs::install();
        });

        // Armed before the call so it is ready to answer the box that `OpenHelpFile` raises; it
        // records whether the box closed by the key and what text it showed.
        MessageAnswer answer(Qt::Key_Return);
        Module1::OpenHelpFile(page);
        QVERIFY(answer.answered);
        QVERIFY(answer.closedByKey);
        QVERIFY2(answer.text.endsWith(QDir::toNativeSeparators(page)), qPrintable(answer.text));
    }

    // The program's build folder holds every page, and each page's links
    // lead to pages that exist.
    void everyHelpPageShipsBesideTheProgram_data()
    {
        QTest::addColumn<QString>("page");
        for (const char* page : {"index.html", "HiddenImage.htm", "FloatingObjects.htm", "CreateTexture.htm", "CreateDepthmap.htm"})
            QTest::newRow(page) << QString::fromLatin1(page);
    }

    void everyHelpPageShipsBesideTheProgram()
    {
        QFETCH(QString, page);
        // The application and executable folders are both the build folder, so the only candidate
        // is build/help/<page>.
        const QString file = Module1::HelpFileFor(page, buildApp, buildApp);
        QCOMPARE(file, QDir(buildApp).filePath(QStringLiteral("help/") + page));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        QVERIFY(html.contains(QStringLiteral("<title>")));
        auto links = QRegularExpression(QStringLiteral("(?:href|src)=\"([^\"#:]+)\"")).globalMatch(html);
        while (links.hasNext()) {
            const QString target = links.next().captured(1);
            QVERIFY2(QFileInfo::exists(QDir(buildApp).filePath(QStringLiteral("help/") + target)), qPrintable(target));
        }
    }

    void samplesOpenAndSuitTheirUse_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"Depthmaps", "Textures", "Objects", "Overlays"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void samplesOpenAndSuitTheirUse()
    {
        QFETCH(QString, kind);
        // Samples/<kind> under the build folder must hold at least two pictures, each with a
        // suffix from the list and each readable by `PictureFile`.
        const QDir folder(QDir(buildApp).filePath(QStringLiteral("Samples/") + kind));
        const QStringList files = folder.entryList(QDir::Files);
        QVERIFY2(files.size() >= 2, qPrintable(kind));
        for (const QString& name : files) {
            const QString suffix = QFileInfo(name).suffix().toLower();
            // What the open dialogs' "All Images" filter shows.
            QVERIFY2(QStringList({QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif")}).contains(suffix), qPrintable(name));
            PicturePtr p = PictureFile::open(folder.filePath(name));
            QVERIFY(p);
            if (kind == QLatin1String("Depthmaps")) {
                QCOMPARE(p->size(), QSize(640, 480));
                // Every seventh pixel on each axis is sampled. That is 92 columns by 69 rows of a
                // 640×480 map, about 6,300 points, and each must be grey (R = G = B).
                for (int y = 0; y < p->height(); y += 7) {
                    for (int x = 0; x < p->width(); x += 7) {
                        const QRgb c = p->pixel(x, y);
                        QVERIFY2(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c), qPrintable(name));
                    }
                }
            } else if (kind == QLatin1String("Textures")) {
                QCOMPARE(p->size(), QSize(144, 144));
            } else if (kind == QLatin1String("Objects")) {
                // On white, small enough for a depth period, and not all white.
                QVERIFY(isWhite(p->pixel(0, 0)) && isWhite(p->pixel(p->width() - 1, p->height() - 1)));
                QVERIFY(p->width() <= 80);
                QVERIFY(!isWhite(p->pixel(p->width() / 2, p->height() / 2)));
            } else {
                // The remaining kind, Overlays, needs white at the centre column, one third down
                // from the top.
                QVERIFY(isWhite(p->pixel(p->width() / 2, p->height() / 3)));
            }
        }
    }

    void sampleFolderOnlyWhenWantedAndPresent()
    {
        // With the flag off the result is empty at once. With it on it is still empty, because no
        // Samples folder exists beside the test binary; the flag is left on afterwards.
        App::instance()->Default2SampleFolders = false;
        QCOMPARE(Module1::SampleFolderFor(QStringLiteral("Textures")), QString());
        App::instance()->Default2SampleFolders = true;
        // No Samples folder beside the test programs.
        QCOMPARE(Module1::SampleFolderFor(QStringLiteral("Textures")), QString());
    }

    void resourcePictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("StareSpots") << "StareSpots" << QSize(20, 20);
        QTest::newRow("StarMask") << "StarMask" << QSize(15, 15);
        QTest::newRow("smilemask") << "smilemask" << QSize(64, 64);
        QTest::newRow("Coil32") << "Coil32" << QSize(32, 32);
        QTest::newRow("Eyes32") << "Eyes32" << QSize(32, 32);
        QTest::newRow("MrvLabel") << "MrvLabel" << QSize(399, 36);
        QTest::newRow("AboutPic") << "AboutPic" << QSize(129, 129);
        QTest::newRow("BrellLogo3x2") << "BrellLogo3x2" << QSize(212, 54);
    }

    void resourcePictures()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // Maps each row name to its accessor; `at` would throw on a row name missing here, so the
        // rows and the keys must match.
        const std::map<QString, PicturePtr (*)()> accessors = {
            {QStringLiteral("StareSpots"), &ResourcePictures::StareSpots},
            {QStringLiteral("StarMask"), &ResourcePictures::StarMask},
            {QStringLiteral("smilemask"), &ResourcePictures::smilemask},
            {QStringLiteral("Coil32"), &ResourcePictures::Coil32},
            {QStringLiteral("Eyes32"), &ResourcePictures::Eyes32},
            {QStringLiteral("MrvLabel"), &ResourcePictures::MrvLabel},
            {QStringLiteral("AboutPic"), &ResourcePictures::AboutPic},
            {QStringLiteral("BrellLogo3x2"), &ResourcePictures::BrellLogo3x2},
        };
        const auto accessor = accessors.at(name);
        const PicturePtr first = accessor();
        QVERIFY(first);
        QCOMPARE(first->size(), size);
        // A second call returns the same object, which shows the picture is cached after the first
        // load.
        QCOMPARE(accessor().get(), first.get());
    }

    // The shapes follow the mask convention, and the focusing dot is a dark
    // dot on pure white.
    void resourceShapes()
    {
        const PicturePtr dot = ResourcePictures::StareSpots();
        const PicturePtr star = ResourcePictures::StarMask();
        const PicturePtr face = ResourcePictures::smilemask();
        QVERIFY(dot && star && face);
        // The coordinates assume the sizes checked in resourcePictures. The dot is 20×20 with
        // white corners and a dark pixel (grey below 64) at (10,4). The star is 15×15 with black
        // at (7,8). The face is 64×64 with black at (32,8) and a white eye at (22,23).
        QVERIFY(isWhite(dot->pixel(0, 0)) && isWhite(dot->pixel(19, 19)));
        QVERIFY(qGray(dot->pixel(10, 4)) < 64);
        QVERIFY(isWhite(star->pixel(0, 0)) && isWhite(star->pixel(14, 14)));
        QCOMPARE(star->pixel(7, 8) & 0xffffff, 0u);
        QVERIFY(isWhite(face->pixel(0, 0)));
        QCOMPARE(face->pixel(32, 8) & 0xffffff, 0u);
        QVERIFY(isWhite(face->pixel(22, 23)));  // an eye lets the tile through
    }

    void missingResourceGivesNoPicture()
    {
        // A name with no resource behind it yields an empty pointer rather than throwing.
        QVERIFY(!ResourcePictures::load("NoSuchPicture"));
    }
};

// `QTEST_MAIN` builds the application object and runs the private slots in declaration order.
QTEST_MAIN(ServicesTest)
#include "test_Services.moc"
