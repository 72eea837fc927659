#include "WindowFixture.h"

#include "ScriptedUserDialogs.h"
#include "hiddenimage/frmHiddenImage.h"
#include "platform/DesignWindow.h"
#include "platform/KeyState.h"
#include "platform/PrinterSetup.h"
#include "platform/RandomSource.h"
#include "platform/WindowFrame.h"
#include "shell/App.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Output.h"
#include "shell/Module1Services.h"
#include "shell/PictureChooser.h"
#include "shell/Quitting.h"
#include "shell/cLayer.h"
#include "shell/iniClass.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir>& settingsFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

bool anyWindowOpen()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<DesignWindow*>(w); window && !window->isClosed())
            return true;
    }
    return false;
}

void closeAllWindows()
{
    // A render works on its window's pictures until it ends.
    if (QPointer<frmHiddenImage> w = openInstance<frmHiddenImage>()) {
        if (!QTest::qWaitFor([w] { return !w || !w->isRendering(); }, 60000))
            qWarning("a render did not end");
    }
    // Every save prompt is answered "Discard".
    ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
    for (int i = 0; i < 8; ++i)
        dialogs.messageAnswers.push_back(UserDialogs::Button::Alternate);
    Quitting::Quit();
    // Quitting closes the visible windows; windows made but never shown, and
    // any a refused quit left, are closed here, quitting still, so that no
    // closing mode window opens a launcher.
    DesignWindow::setApplicationQuitting(true);
    for (int round = 0; round < 8 && anyWindowOpen(); ++round) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<DesignWindow*>(w); window && !window->isClosed())
                window->close();
        }
    }
    if (anyWindowOpen())
        qWarning("a window would not close");
    DesignWindow::setApplicationQuitting(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

ScriptedUserDialogs& WindowFixture::reset()
{
    closeAllWindows();
    // A picture still on its way belonged to a window that has gone: let
    // the reads end and their hand-overs pass, then close whatever they
    // opened after all.
    PictureChooser::waitForReads();
    QCoreApplication::sendPostedEvents();
    if (anyWindowOpen() || PictureChooser::busy())
        closeAllWindows();

    settingsFolder() = std::make_unique<QTemporaryDir>();
    if (!settingsFolder()->isValid())
        qWarning("no folder for the preferences file");
    Module1::myINI = std::make_shared<iniClass>(preferencesPath());
    Module1::myPrinterSetup.reset();
    Module1::gPicture.reset();
    Module1::gString.clear();
    Module1::gFullScreen.reset();
    Module1::useThisLayer.reset();
    Module1::LayerEditModeIsOpening = false;
    // The random generator and the sample-folder setting as start-up makes
    // them from no preferences.
    App::instance()->Initialize();
    Module1::ForgetLastSaveFolder();
    Module1::ForgetLastOpenFolder();
    KeyState::instance().clear();
    WindowFrame::forget();
    WindowFrame::setReader(nullptr);
    return ScriptedUserDialogs::install();
}

QString WindowFixture::preferencesPath()
{
    return settingsFolder() ? settingsFolder()->filePath(App::PreferencesFileName) : QString();
}
