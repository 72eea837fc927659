/*
 * Keeps one process-wide UserDialogs object and routes the static helpers through it. The object
 * is made lazily as the Qt implementation on first use, and setInstance can replace it.
 * showMessage builds a one-button Message and hands it to whatever instance is current.
 * openDocument relies only on openUrl's result. saveTarget settles a typed save name against the
 * offered types: first by the name's own extension, then by the chosen type.
 */
#include "platform/UserDialogs.h"

#include "platform/FrameworkException.h"
#include "platform/QtUserDialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>

namespace {
std::unique_ptr<UserDialogs>& current()
{
    static std::unique_ptr<UserDialogs> dialogs;
    return dialogs;
}
} // namespace

UserDialogs::~UserDialogs() = default;

UserDialogs& UserDialogs::instance()
{
    auto& dialogs = current();
    // The pointer is null before first use and after setInstance(nullptr); both cases get a fresh
    // Qt implementation here.
    if (!dialogs)
        dialogs = std::make_unique<QtUserDialogs>();
    return *dialogs;
}

void UserDialogs::showMessage(const QString& text, int icon)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no main thread to compare against, so that case throws
    // too.
    if (!app || QThread::currentThread() != app->thread())
        throw FrameworkException::threadAccess(
            QStringLiteral("The message box can only be shown on the main thread: ") + text);
    Message box;
    box.icon = icon;
    box.text = text;
    instance().message(QApplication::activeWindow(), box);
}

void UserDialogs::openDocument(const QUrl& file, std::function<void()> notOpened)
{
    // The callback runs only when openUrl reports failure and a callback was given; an empty
    // std::function is skipped.
    if (!openUrl(file) && notOpened)
        notOpened();
}

void UserDialogs::setInstance(std::unique_ptr<UserDialogs> dialogs)
{
    current() = std::move(dialogs);
}

UserDialogs::FileResult UserDialogs::FileRequest::saveTarget(const QString& typedPath, const QString& chosenTypeName) const
{
    FileResult target{typedPath, chosenTypeName};
    // A cancelled (empty) path stays cancelled, and with no offered types there is nothing to
    // match against.
    if (typedPath.isEmpty() || types.empty())
        return target;
    // QFileInfo takes the text after the last dot, so "Scan.JPG" gives "jpg" once lowered; a bare
    // name gives an empty suffix.
    const QString suffix = QFileInfo(typedPath).suffix().toLower();
    if (!suffix.isEmpty()) {
        for (const FileType& type : types) {
            if (type.extensions().contains(suffix)) {
                target.typeName = type.name();
                return target;
            }
        }
    }
    // This is reached for a bare name or for an extension no offered type has, such as "scan.xyz",
    // which keeps its own text and gains the chosen type's first extension after it.
    for (const FileType& type : types) {
        if (type.name() != chosenTypeName || type.extensions().isEmpty())
            continue;
        // "name." would otherwise become "name..bmp".
        if (!typedPath.endsWith(QLatin1Char('.')))
            target.path += QLatin1Char('.');
        target.path += type.extensions().first();
        return target;
    }
    // A chosen type that is not offered, or that has no extensions, leaves the name and type as
    // typed.
    return target;
}
