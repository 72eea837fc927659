/*
 * Shows notices, finds and opens help pages, works out the application's folder, picks the folder
 * each open dialog starts in, and asks whether to save a stereogram. HelpFileFor chooses the file
 * and OpenHelpFile opens it, so a missing help file and a failed opener are both reported to the
 * user. AppPath feeds both the help lookup and SampleFolderFor. An open dialog's start folder is
 * chosen in this order: the sample folder, then the last folder recorded by NoteChosenPicture,
 * then UserPicturesFolder.
 */
#include "shell/Module1Services.h"

#include "platform/FolderPath.h"
#include "platform/UserDialogs.h"
#include "shell/App.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace Module1 {

void ShowMessageBox(const QString& message, int icon)
{
    UserDialogs::showMessage(message, icon);
}

QString HelpFileFor(const QString& page, const QString& appFolder, const QString& executableFolder)
{
    QStringList candidates;
    // Candidates are tried in order, so the page itself wins over either index; for page "x.html"
    // and app folder "/A", "/A/help/x.html" is tried first.
    if (!page.isEmpty() && !appFolder.isEmpty())
        candidates << QDir(appFolder).filePath(QStringLiteral("help/") + page);
    // Inside an application bundle the help index sits among the bundle's
    // resources; installed without one, beside the program.
    if (!executableFolder.isEmpty())
        candidates << QDir::cleanPath(executableFolder + QStringLiteral("/../Resources/Help/index.html"));
    if (!appFolder.isEmpty())
        candidates << QDir(appFolder).filePath(QStringLiteral("help/index.html"));
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

void OpenThisHelpFile(const QString& page)
{
    OpenHelpFile(HelpFileFor(page, AppPath(), QCoreApplication::applicationDirPath()));
}

void OpenHelpFile(const QString& file)
{
    if (file.isEmpty()) {
        ShowMessageBox(QStringLiteral("Unable to find help files."), 2);
        return;
    }
    // Where no browser or opener is to be had, or the opener fails, the user
    // can still read the page, given where it is.
    UserDialogs::instance().openDocument(QUrl::fromLocalFile(file), [file] {
        // The file name is copied into the callback, since the callback may run from the event
        // loop after this call has returned.
        ShowMessageBox(QStringLiteral("The help page could not be opened. Open this file in a web browser to "
                                      "read it:\n%1")
                           .arg(QDir::toNativeSeparators(file)),
                       2);
    });
}

QString AppPathFor(const QString& executableFolder)
{
    const QString colonForm = FolderPath::toColonForm(executableFolder);
    // The names of the path; the first is the volume's.
    QStringList names = colonForm.split(QLatin1Char(':'));
    // A trailing colon splits off an empty last name, which would otherwise be taken for a folder.
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    // The search runs from the innermost name outwards and stops at index 1, so the nearest bundle
    // wins and the volume is never taken; names [Vol, Apps, X.app, Contents, MacOS] stop at X.app
    // and give "Vol:Apps:".
    for (qsizetype i = names.size() - 1; i >= 1; --i) {
        if (names[i].endsWith(QLatin1String(".app"), Qt::CaseInsensitive)) {
            const QString holder = names.mid(0, i).join(QLatin1Char(':')) + QLatin1Char(':');
            return FolderPath::fromColonForm(holder);
        }
    }
    // With no bundle anywhere on the path, the executable's own folder is used, made absolute and
    // cleaned.
    return QDir::cleanPath(QDir(executableFolder).absolutePath());
}

QString AppPath()
{
    return AppPathFor(QCoreApplication::applicationDirPath());
}

QString SampleFolderFor(const QString& kind)
{
    // When the preference is off, the result is empty, so the dialog falls back to its own start
    // folder.
    if (!App::instance()->Default2SampleFolders)
        return QString();
    const QString folder = QDir(AppPath()).filePath(QStringLiteral("Samples/") + kind);
    return QFileInfo(folder).isDir() ? folder : QString();
}

namespace {

// The folder of the last picture chosen in an open dialog in this run.
QString& lastOpenFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString UserPicturesFolder(bool make)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // With make set, mkpath also succeeds for a folder that already exists; without it, only an
    // existing folder is used. An empty location always falls back to home.
    if (!pictures.isEmpty() && (make ? QDir().mkpath(pictures) : QFileInfo(pictures).isDir()))
        return pictures;
    return QDir::homePath();
}

QString OpenDialogFolder(const QString& kind)
{
    const QString samples = SampleFolderFor(kind);
    if (!samples.isEmpty())
        return samples;
    const QString& last = lastOpenFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return UserPicturesFolder(false);
}

void NoteChosenPicture(const QString& path)
{
    // The folder of the chosen file is kept, not the file, and it is shared by every window for
    // the rest of the run.
    lastOpenFolder() = QFileInfo(path).absolutePath();
}

void ForgetLastOpenFolder()
{
    lastOpenFolder().clear();
}

SaveAnswer AskSaveStereogram(QWidget* parent)
{
    UserDialogs::Message question;
    question.icon = 3;
    question.text = QStringLiteral("Save Stereogram?");
    question.actionCaption = QStringLiteral("Save Stereogram");
    question.alternateCaption = QStringLiteral("Discard Stereogram");
    question.alternateVisible = true;
    question.cancelCaption = QStringLiteral("Cancel");
    question.cancelVisible = true;
    // Cancel, and any button value the switch does not list, ends as SaveAnswer::Cancel.
    switch (UserDialogs::instance().message(parent, question)) {
    case UserDialogs::Button::Action:
        return SaveAnswer::Save;
    case UserDialogs::Button::Alternate:
        return SaveAnswer::Discard;
    case UserDialogs::Button::Cancel:
        break;
    }
    return SaveAnswer::Cancel;
}

} // namespace Module1
