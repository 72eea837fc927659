#include "shell/Module1Services.h"

#include "platform/UserDialogs.h"
#include "shell/App.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Module1 {

void ShowMessageBox(const QString& message, int icon)
{
    UserDialogs::Message box;
    box.icon = icon;
    box.text = message;
    box.actionCaption = QStringLiteral("OK");
    UserDialogs::instance().message(QApplication::activeWindow(), box);
}

void OpenThisHelpFile(const QString& page)
{
    const QString besideApp = QDir(AppPath()).filePath(QStringLiteral("help/") + page);
    if (QFileInfo::exists(besideApp)) {
        UserDialogs::instance().openUrl(QUrl::fromLocalFile(besideApp));
        return;
    }
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (exeDir.isEmpty()) {
        ShowMessageBox(QStringLiteral("Unable to find help files."), 2);
        return;
    }
    QDir contents(exeDir);
    contents.cdUp();
    UserDialogs::instance().openUrl(QUrl::fromLocalFile(contents.filePath(QStringLiteral("Resources/Help/index.html"))));
}

QString AppPath()
{
    return QCoreApplication::applicationDirPath();
}

QString SampleFolderFor(const QString& kind)
{
    if (!App::instance()->Default2SampleFolders)
        return QString();
    const QString folder = QDir(AppPath()).filePath(QStringLiteral("Samples/") + kind);
    return QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace Module1
