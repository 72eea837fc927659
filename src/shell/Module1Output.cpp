#include "shell/Module1Output.h"

#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"
#include "platform/PrinterSetup.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Services.h"
#include "shell/PreferenceWriter.h"
#include "shell/PrintedFile.h"
#include "shell/iniClass.h"
#include "shell/modPrint96.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QStandardPaths>
#include <optional>

namespace Module1 {
namespace {

struct SaveFormat
{
    const FileType* type;
    PictureFile::Format format;
};

// The folder of the last picture saved in this run, by any save dialog.
QString& lastSaveFolder()
{
    static QString folder;
    return folder;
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

// The one road of every save dialog: ask for a name, settle it with the
// offered types into the file to write, write it in the format its name
// says, and remember its folder for the next save dialog. True when nothing
// was saved.
bool saveThroughDialog(const PicturePtr& picture, const QString& defaultName, const std::vector<SaveFormat>& formats)
{
    UserDialogs::FileRequest request;
    request.defaultName = defaultName;
    request.initialFolder = SaveDialogFolder();
    for (const SaveFormat& entry : formats)
        request.types.push_back(*entry.type);
    const UserDialogs::FileResult chosen = UserDialogs::instance().saveFile(dialogParent(), request);
    if (chosen.cancelled())
        return true;
    // The Qt dialog has settled the name already; a scripted one may not
    // have, and settling twice changes nothing.
    const UserDialogs::FileResult target = request.saveTarget(chosen.path, chosen.typeName);
    for (const SaveFormat& entry : formats) {
        if (target.typeName != entry.type->name())
            continue;
        if (!writePicture(picture, target.path, entry.format))
            return true;
        lastSaveFolder() = QFileInfo(target.path).absolutePath();
        return false;
    }
    return true;
}

} // namespace

QString SaveDialogFolder()
{
    const QString& last = lastSaveFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return UserPicturesFolder(true);
}

void ForgetLastSaveFolder()
{
    lastSaveFolder().clear();
}

bool ExportThisPicture(const PicturePtr& picture)
{
    return ExportThisImageNoQT(picture, QStringLiteral("New Stereogram Image"));
}

bool ExportThisImageNoQT(const PicturePtr& picture, const QString& defaultName)
{
    return saveThroughDialog(picture, defaultName,
                             {{&FileTypes1::JPEG(), PictureFile::Format::JPEG},
                              {&FileTypes1::BMP(), PictureFile::Format::BMP},
                              {&FileTypes1::PNG(), PictureFile::Format::PNG}});
}

bool SaveBMPWithDialog(const PicturePtr& picture, const QString& defaultName)
{
    return saveThroughDialog(picture, defaultName, {{&FileTypes1::BMP(), PictureFile::Format::BMP}});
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
    // Confirmed, it is the user's choice, stored over whatever another copy
    // of the program stored meanwhile, even when it is the setup this copy
    // started with.
    if (myINI)
        myINI->MarkChanged(QStringLiteral("PageSetup"), QStringLiteral("Settings"));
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

    // A print to a PDF file writes a new file, which replaces the one named
    // or is copied over it only once it is whole; one that could not be
    // begun never touches it.
    std::optional<PrintedFile::PdfReplacement> replacement;
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        replacement.emplace(printer->outputFileName());
        if (replacement->printPath().isEmpty()) {
            ShowMessageBox(QStringLiteral("The picture could not be printed.\n\n") + replacement->whyNot(), 2);
            return;
        }
        printer->setOutputFileName(replacement->printPath());
    }

    QPainter painter;
    const bool begun = painter.begin(printer.get());
    bool ok = begun;
    if (begun) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (int copy = 1; copy <= copies && ok; ++copy) {
            painter.drawImage(QRect(QPoint(0, 0), size), image);
            if (copy < copies)
                ok = printer->newPage();
        }
        ok = painter.end() && ok;
    }
    ok = ok && printer->printerState() != QPrinter::Error;
    QString incomplete;
    if (begun && replacement)
        incomplete = replacement->finish(ok);
    if (!ok || !incomplete.isEmpty()) {
        QString message = QStringLiteral("The picture could not be printed.");
        if (!incomplete.isEmpty())
            message += QStringLiteral("\n\n") + incomplete;
        ShowMessageBox(message, 2);
    }
}

} // namespace Module1
