#pragma once

// Shared by the hidden-image window's tests: a screen of known size, a
// settings file of the test's own, and pictures made on the spot.

#include "hiddenimage/frmHiddenImage.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"
#include "platform/RandomSource.h"
#include "shell/App.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/frmMain.h"
#include "shell/iniClass.h"

#include "ScriptedUserDialogs.h"
#include "TestPictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>
#include <cstring>
#include <functional>

namespace HiddenImageTest {

// Runs a test object on an offscreen screen of `width` x `height` pixels.
template <class TestObject>
int runOnScreen(int argc, char** argv, int width, int height)
{
    const QString config = QDir::temp().filePath(
        QStringLiteral("mirovane-screen-%1x%2-%3.json").arg(width).arg(height).arg(QCoreApplication::applicationPid()));
    {
        const QJsonObject screen{{"name", "TestScreen"}, {"x", 0}, {"y", 0}, {"width", width},
                                 {"height", height}, {"logicalDpi", 72}, {"logicalBaseDpi", 72}, {"dpr", 1.0}};
        const QJsonObject root{{"synchronousWindowSystemEvents", false},
                               {"windowFrameMargins", true},
                               {"screens", QJsonArray{screen}}};
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write(QJsonDocument(root).toJson());
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    FileTypes1::Initialize();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestObject test;
    const int result = QTest::qExec(&test, argc, argv);
    QFile::remove(config);
    return result;
}

// Settings of the test's own and the shared random generator, as start-up
// leaves them.
inline void initShell(const QString& folder)
{
    Module1::myINI = std::make_shared<iniClass>(QDir(folder).filePath(QStringLiteral("Mirovane.ini")));
    Module1::r = std::make_shared<RandomSource>(12345);
    App::instance()->Default2SampleFolders = false;
}

using TestPictures::patternPicture;
using TestPictures::rampPicture;

inline QString writeBmp(const QString& folder, const QString& name, const PicturePtr& picture)
{
    const QString path = QDir(folder).filePath(name);
    PictureFile::save(*picture, path, PictureFile::Format::BMP, 100);
    return path;
}

inline bool samePixels(const Picture& a, const Picture& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), sizeof(QRgb) * static_cast<size_t>(a.width())) != 0)
            return false;
    }
    return true;
}

inline UserDialogs::FileResult chosenFile(const QString& path, const QString& typeName = QString())
{
    UserDialogs::FileResult r;
    r.path = path;
    r.typeName = typeName;
    return r;
}

// A modal tool window closed as its own exit closes it, after which the
// hand-over slot holds the test's picture (none: cancelled).
inline std::function<void(DesignWindow&)> toolHandsBack(PicturePtr picture)
{
    return [picture](DesignWindow& window) {
        window.close();
        Module1::gPicture = picture;
    };
}

// The hidden-image window, shown as the launcher shows it.
inline frmHiddenImage* openHiddenImageWindow()
{
    frmHiddenImage* w = frmHiddenImage::instance();
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("window not exposed");
    return w;
}

// After each test: no hidden-image window, the launcher out of the way, and
// the real dialogs back.
inline void closeWindows()
{
    if (frmHiddenImage* w = openInstance<frmHiddenImage>()) {
        if (!QTest::qWaitFor([w] { return !w->isRendering(); }, 60000))
            qWarning("a render did not end");
        w->Modified(false);
        w->close();
    }
    if (frmMain* launcher = openInstance<frmMain>())
        launcher->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UserDialogs::setInstance(nullptr);
}

} // namespace HiddenImageTest
