#include "shell/modINICheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace modINICheck {
namespace {

// Copies the real files and folders under `from` into the existing folder
// `to`. Symbolic links are neither followed nor copied: a settings folder
// holds none, and following one could drag in anything on the disk.
bool copyTree(const QString& from, const QString& to)
{
    const QDir source(from);
    const QFileInfoList entries = source.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir()) {
            if (!QDir().mkdir(target) || !copyTree(entry.filePath(), target))
                return false;
        } else if (entry.isFile()) {
            if (!QFile::copy(entry.filePath(), target))
                return false;
        }
    }
    return true;
}

bool isEmptyRealFolder(const QFileInfo& info)
{
    return info.isDir() && !info.isSymLink()
        && QDir(info.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

bool MigrateFolder(const QString& folderName, const QString& dataParent, const QString& oldParent)
{
    if (folderName.isEmpty() || dataParent.isEmpty() || oldParent.isEmpty())
        return false;
    const QString target = QDir(dataParent).filePath(folderName);
    const QFileInfo targetInfo(target);
    // An empty folder is what start-up leaves after a copy that failed (it
    // creates the folder whatever happened here); nothing has been stored in
    // it yet, so the old settings may still move in.
    const bool targetPresent = targetInfo.exists() || targetInfo.isSymLink();
    if (targetPresent && !isEmptyRealFolder(targetInfo))
        return false;

    const QFileInfo oldInfo(QDir(oldParent).filePath(folderName));
    if (oldInfo.isSymLink() || !oldInfo.isDir())
        return false;
    if (!QDir().mkpath(dataParent))
        return false;

    // Copied beside its final place and renamed into it only when complete,
    // so a partial copy is never taken for the settings folder.
    QTemporaryDir staging(QDir(dataParent).filePath(QStringLiteral(".%1-XXXXXX").arg(folderName)));
    if (!staging.isValid())
        return false;
    if (!copyTree(oldInfo.filePath(), staging.path()))
        return false;
    if (targetPresent && !QDir().rmdir(target))
        return false;
    if (!QDir().rename(staging.path(), target))
        return false;
    staging.setAutoRemove(false);
    return true;
}

void CheckINILocation(const QString& folderName)
{
    try {
        MigrateFolder(folderName,
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    } catch (...) {
        // Moving old settings is a courtesy: start-up goes on without them.
    }
}

} // namespace modINICheck
