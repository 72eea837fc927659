#include "shell/Module1Output.h"

#include "platform/FrameworkException.h"
#include "platform/PictureFile.h"
#include "platform/PrinterSetup.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Services.h"
#include "shell/PreferenceValue.h"
#include "shell/modPrint96.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

namespace Module1 {
namespace {

struct ExportFormat
{
    const FileType* type;
    PictureFile::Format format;
};

// A name typed without an extension gets the chosen type's first one; a
// name that already ends in a picture extension is taken as typed.
QString withExtension(const QString& path, const FileType& type)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!suffix.isEmpty()) {
        for (const FileType& known : FileTypes1::AllFileTypes()) {
            if (known.extensions().contains(suffix))
                return path;
        }
    }
    if (type.extensions().isEmpty())
        return path;
    return path + QLatin1Char('.') + type.extensions().first();
}

// Writes the picture; false (after telling the user) when it could not be.
bool writePicture(const PicturePtr& picture, const QString& path, PictureFile::Format format)
{
    try {
        if (!picture)
            throw FrameworkException::nilObject(QStringLiteral("There is no picture to save."));
        PictureFile::save(*picture, path, format, 100);
    } catch (const FrameworkException& e) {
        ShowMessageBox(QStringLiteral("The picture could not be saved.\n\n%1").arg(e.message()), 2);
        return false;
    }
    return true;
}

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

bool ExportThisPicture(const PicturePtr& picture)
{
    return ExportThisImageNoQT(picture, QStringLiteral("New Stereogram Image"));
}

bool ExportThisImageNoQT(const PicturePtr& picture, const QString& defaultName)
{
    UserDialogs::FileRequest request;
    request.defaultName = defaultName;
    request.types = {FileTypes1::JPEG(), FileTypes1::BMP(), FileTypes1::PNG()};
    const UserDialogs::FileResult chosen = UserDialogs::instance().saveFile(dialogParent(), request);
    if (chosen.cancelled())
        return true;
    const ExportFormat formats[] = {
        {&FileTypes1::JPEG(), PictureFile::Format::JPEG},
        {&FileTypes1::BMP(), PictureFile::Format::BMP},
        {&FileTypes1::PNG(), PictureFile::Format::PNG},
    };
    for (const ExportFormat& entry : formats) {
        if (chosen.typeName == entry.type->name())
            return !writePicture(picture, withExtension(chosen.path, *entry.type), entry.format);
    }
    return true;
}

bool SaveBMPWithDialog(const PicturePtr& picture, const QString& defaultName, const QString& initialFolder)
{
    UserDialogs::FileRequest request;
    request.defaultName = defaultName;
    request.initialFolder = initialFolder;
    request.types = {FileTypes1::BMP()};
    const UserDialogs::FileResult chosen = UserDialogs::instance().saveFile(dialogParent(), request);
    if (chosen.cancelled())
        return true;
    return !writePicture(picture, withExtension(chosen.path, FileTypes1::BMP()), PictureFile::Format::BMP);
}

void ShowPageSetup()
{
    PrinterSetup dialogSetup;
    if (!myPrinterSetup)
        myPrinterSetup = std::make_shared<PrinterSetup>();
    else
        dialogSetup.setSetupString(myPrinterSetup->setupString());
    if (!UserDialogs::instance().pageSetup(dialogParent(), dialogSetup))
        return;
    const QString setupString = dialogSetup.setupString();
    myPrinterSetup->setSetupString(setupString);
    // Base64 never holds CR or LF, so the value stays on one line. The
    // setup holds for this run even when it cannot be kept for the next.
    PreferenceWriter writer(myINI.get());
    writer.writeText(QStringLiteral("PageSetup"), QStringLiteral("Settings"),
                     QString::fromLatin1(setupString.toUtf8().toBase64()));
    writer.reportFailure();
}

void PrintImage(const PicturePtr& picture, QWidget* parent)
{
    if (!picture)
        return;
    if (!myPrinterSetup)
        ShowPageSetup();
    std::unique_ptr<QPrinter> printer = UserDialogs::instance().print(parent, *myPrinterSetup);
    if (!printer)
        return;

    // Every page is one copy. A printing system that makes copies by itself
    // would otherwise multiply the pages by the copies once more.
    const int copies = std::max(1, printer->copyCount());
    printer->setCopyCount(1);

    // Pictures are made at 72 pixels per inch; the painter scales the one
    // picture onto each page, so no page-sized copy of it is ever made.
    const QSize size = modPrint96::ScaledSize(picture->width(), picture->height(), printer->resolution());
    const QImage image = (picture->hasMask() || picture->hasAlpha()) ? picture->displayImage() : picture->image();

    QPainter painter;
    bool ok = painter.begin(printer.get());
    if (ok) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (int copy = 1; copy <= copies && ok; ++copy) {
            painter.drawImage(QRect(QPoint(0, 0), size), image);
            if (copy < copies)
                ok = printer->newPage();
        }
        ok = painter.end() && ok;
    }
    if (!ok || printer->printerState() == QPrinter::Error)
        ShowMessageBox(QStringLiteral("The picture could not be printed."), 2);
}

} // namespace Module1
