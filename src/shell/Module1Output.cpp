#include "shell/Module1Output.h"

#include "platform/FrameworkException.h"
#include "platform/PictureFile.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Services.h"

#include <QFileInfo>

namespace Module1 {

bool ExportThisPicture(const PicturePtr& picture)
{
    return ExportThisImageNoQT(picture, QStringLiteral("New Stereogram Image"));
}

bool ExportThisImageNoQT(const PicturePtr& picture, const QString& defaultName)
{
    UserDialogs::FileRequest request;
    request.defaultName = defaultName;
    request.types = {FileTypes1::JPEG(), FileTypes1::BMP(), FileTypes1::PNG()};
    const UserDialogs::FileResult chosen = UserDialogs::instance().saveFile(nullptr, request);
    if (chosen.cancelled() || !picture)
        return true;
    PictureFile::Format format;
    QString extension;
    if (chosen.typeName == FileTypes1::JPEG().name()) {
        format = PictureFile::Format::JPEG;
        extension = QStringLiteral("jpg");
    } else if (chosen.typeName == FileTypes1::BMP().name()) {
        format = PictureFile::Format::BMP;
        extension = QStringLiteral("bmp");
    } else if (chosen.typeName == FileTypes1::PNG().name()) {
        format = PictureFile::Format::PNG;
        extension = QStringLiteral("png");
    } else {
        return true;
    }
    QString path = chosen.path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + extension;
    try {
        PictureFile::save(*picture, path, format, 100);
    } catch (const FrameworkException& e) {
        ShowMessageBox(e.message(), 2);
        return true;
    }
    return false;
}

bool SaveBMPWithDialog(const PicturePtr& picture, const QString& defaultName, const QString& initialFolder)
{
    UserDialogs::FileRequest request;
    request.defaultName = defaultName;
    request.initialFolder = initialFolder;
    request.types = {FileTypes1::BMP()};
    const UserDialogs::FileResult chosen = UserDialogs::instance().saveFile(nullptr, request);
    if (chosen.cancelled() || !picture)
        return true;
    QString path = chosen.path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".bmp");
    try {
        PictureFile::save(*picture, path, PictureFile::Format::BMP, 100);
    } catch (const FrameworkException& e) {
        ShowMessageBox(e.message(), 2);
        return true;
    }
    return false;
}

void ShowPageSetup()
{
}

void PrintImage(const PicturePtr&, QWidget*)
{
}

} // namespace Module1
