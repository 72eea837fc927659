/*
 * Converts between native absolute folder paths and the colon form in both directions. Each
 * direction splits on its own separator and swaps ':' and '/' inside names, so a name holding
 * either character survives a round trip.
 */
#include "platform/FolderPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

QString FolderPath::toColonForm(const QString& nativeFolder)
{
    // The input is made absolute against the current directory, and "." and ".." are collapsed
    // first, so "a/../b" run from /home gives ":home:b:".
    const QString clean = QDir::cleanPath(QDir(nativeFolder).absolutePath());
    QString result = QStringLiteral(":");
    for (QString name : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A ':' left in a name would split it into two names on the way back, so folder "x:y" is
        // written "x/y" and read back as "x:y".
        name.replace(QLatin1Char(':'), QLatin1Char('/'));
        result += name + QLatin1Char(':');
    }
    return result;
}

QString FolderPath::fromColonForm(const QString& colonForm)
{
    if (colonForm.isEmpty())
        return QCoreApplication::applicationDirPath();
    QStringList names = colonForm.split(QLatin1Char(':'));
    // The first part is the volume's name (empty here).
    names.removeFirst();
    QString result;
    for (QString name : names) {
        // Empty parts come from the trailing ":" and from doubled colons, and are dropped.
        if (name.isEmpty())
            continue;
        name.replace(QLatin1Char('/'), QLatin1Char(':'));
        result += QLatin1Char('/') + name;
    }
    // Only ":" or a string of colons leaves nothing, which stands for the root.
    return result.isEmpty() ? QStringLiteral("/") : result;
}
