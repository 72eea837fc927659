#pragma once

#include "platform/Picture.h"

#include <QString>

class QWidget;

// Saving, page setup and printing of finished pictures.
namespace Module1 {

// Every save dialog offers its types, proposes its default name and starts
// in SaveDialogFolder(). The file written is the one the name says: a typed
// extension of an offered type chooses that type, any other name gets the
// chosen type's extension (UserDialogs::FileRequest::saveTarget). A file
// that cannot be written is reported with the failure icon.

// Asks for a file name and a format (JPEG, BMP, PNG) and saves the picture
// at quality 100 with the default name "New Stereogram Image". Returns true
// when nothing was saved: the dialog was cancelled, or the file could not be
// written.
bool ExportThisPicture(const PicturePtr& picture);
bool ExportThisImageNoQT(const PicturePtr& picture, const QString& defaultName);

// Saves through a dialog that offers only the BMP type. Returns true when
// nothing was saved (cancelled, or the file could not be written).
bool SaveBMPWithDialog(const PicturePtr& picture, const QString& defaultName);

// Where the next save dialog starts: the folder of the last picture saved in
// this run; before the first save, the user's pictures folder (made when
// missing), else the home folder.
QString SaveDialogFolder();
// Forgets the last save's folder, as a new run starts without one. The
// program never calls it; its tests run one session after another.
void ForgetLastSaveFolder();

// The page-setup dialog; a confirmed setup goes into myPrinterSetup and the
// preferences file.
void ShowPageSetup();
// Prints one picture, each copy on its own page, scaled from 72 pixels per
// inch to the printer's resolution; printing errors are reported. A PDF
// file printed to that is not whole afterwards (a full disk, the file-size
// limit) is reported with the reason where it can be learnt, and removed.
void PrintImage(const PicturePtr& picture, QWidget* parent);

} // namespace Module1
