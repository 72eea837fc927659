#pragma once

#include <QString>

// Small shared services every window uses.
namespace Module1 {

// The one-button ("OK") message box for every notice (icon 0), refusal (0)
// and failure (2). Main thread only.
void ShowMessageBox(const QString& message, int icon);

// Opens a page of the help in the default browser, or says
// "Unable to find help files." when there is none.
void OpenThisHelpFile(const QString& page);

// The folder that holds the application (native path, no trailing slash).
QString AppPath();

// The folder Samples/<kind> beside the application ("Textures",
// "Depthmaps", "Overlays", "Objects") when open dialogs are to start in the
// sample folders and that folder exists; else "" (the dialog's default).
QString SampleFolderFor(const QString& kind);

} // namespace Module1
