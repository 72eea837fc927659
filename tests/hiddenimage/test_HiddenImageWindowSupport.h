#pragma once

// Shared by the hidden-image window's tests: the window as the launcher
// shows it, answers for its dialogs, and pictures made on the spot.

#include "hiddenimage/frmHiddenImage.h"
#include "platform/Picture.h"
#include "platform/RandomSource.h"
#include "shell/App.h"
#include "shell/Module1Globals.h"
#include "shell/frmMain.h"

#include "ScriptedUserDialogs.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "WindowTests.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <functional>

namespace HiddenImageTest {

using TestPictures::patternPicture;
using TestPictures::rampPicture;
using TestPictures::samePixels;
using TestPictures::writeBmp;
using WindowTests::runOnScreen;
using WindowTests::shown;

// The fixture's reset, then a generator of fixed seed, and open dialogs
// that start in no sample folder even where samples lie beside the program.
inline ScriptedUserDialogs& resetWindows()
{
    ScriptedUserDialogs& dialogs = WindowFixture::reset();
    Module1::r = std::make_shared<RandomSource>(12345);
    App::instance()->Default2SampleFolders = false;
    return dialogs;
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
    return WindowTests::shownWindow(frmHiddenImage::instance());
}

} // namespace HiddenImageTest
