#pragma once

#include <QString>

class ScriptedUserDialogs;

// The one set-up and tear-down of every test that opens the program's
// windows, called from both init() and cleanup(): whatever one test leaves
// behind, the next starts as the program does on a first start.
namespace WindowFixture {

// Closes every window, discarding unsaved work once any render has ended,
// lets pictures still being read go to nobody, and puts back the state the
// whole run shares:
// - Module1: a preferences file of its own in a new folder, not yet
//   written; no page setup; a new random generator; every hand-over slot
//   empty (gPicture, gString, gFullScreen, useThisLayer) and
//   LayerEditModeIsOpening false;
// - App::Default2SampleFolders as start-up reads it from no preferences;
// - no picture saved or chosen yet in this run, so save and open dialogs
//   start afresh;
// - no key held; not quitting; window frames read from the windows, none
//   seen yet.
// Then installs scripted dialogs and returns them. A test that needs other
// state (a seeded random generator, a preferences file elsewhere) sets it
// after this.
ScriptedUserDialogs& reset();

// The preferences file the last reset() made (absent until written).
QString preferencesPath();

} // namespace WindowFixture
