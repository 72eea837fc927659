#pragma once

#include <QString>

// Small shared services every window uses.
class QWidget;

namespace Module1 {

// The answer to "Save Stereogram?" when a document window closes with
// unsaved changes. Escape and the prompt's own close count as Cancel.
enum class SaveAnswer { Save, Discard, Cancel };
SaveAnswer AskSaveStereogram(QWidget* parent);

// The one-button ("OK") message box for every notice (icon 0), refusal (0)
// and failure (2). Main thread only: called from any other thread it shows
// nothing and throws a FrameworkException of kind ThreadAccess.
void ShowMessageBox(const QString& message, int icon);

// Opens a page of the help in the default browser: the page from the "help"
// folder beside the application, else the help's index; says
// "Unable to find help files." when none of them exists.
void OpenThisHelpFile(const QString& page);
// Opens a help file in the default browser, "" saying that there is none;
// when it cannot be opened, says so and where the file is: at once when no
// opener can be started, or from the event loop once the opener that was
// started has failed.
void OpenHelpFile(const QString& file);
// The file OpenThisHelpFile opens for `page`, given the application's folder
// and the executable's folder; "" when there is none.
QString HelpFileFor(const QString& page, const QString& appFolder, const QString& executableFolder);

// The folder that holds the application (native path, no trailing slash):
// the folder that holds the nearest application bundle (a folder whose name
// ends in ".app") around the executable, else the executable's folder.
QString AppPath();
// The same for an executable in `executableFolder`.
QString AppPathFor(const QString& executableFolder);

// The folder Samples/<kind> beside the application ("Textures",
// "Depthmaps", "Overlays", "Objects") when open dialogs are to start in the
// sample folders and that folder exists; else "" (the dialog's default).
QString SampleFolderFor(const QString& kind);

// Where an open dialog for pictures of `kind` starts, as a native dialog
// would where the sample folders are not wanted: the sample folder when it
// is wanted and there; else the folder of the last picture chosen in an
// open dialog in this run, by any window; before the first, the user's
// pictures folder, else the home folder.
QString OpenDialogFolder(const QString& kind);
// Remembers the folder of a picture chosen in an open dialog.
void NoteChosenPicture(const QString& path);
// Forgets it, as a new run starts without one. The program never calls it;
// its tests run one session after another.
void ForgetLastOpenFolder();
// The user's pictures folder (made first when `make` is set and it is
// missing), else the home folder.
QString UserPicturesFolder(bool make);

} // namespace Module1
