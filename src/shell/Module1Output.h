#pragma once

#include "platform/Picture.h"

#include <QString>

class QWidget;

// Saving, page setup and printing of finished pictures.
namespace Module1 {

// Asks for a file name and a format (JPEG, BMP, PNG) and saves the picture
// at quality 100 with the default name "New Stereogram Image". A name typed
// without an extension gets the chosen type's. Returns true when nothing was
// saved: the dialog was cancelled, or the file could not be written (which
// is reported with the failure icon).
bool ExportThisPicture(const PicturePtr& picture);
bool ExportThisImageNoQT(const PicturePtr& picture, const QString& defaultName);

// Saves through a dialog that offers only the BMP type. Returns true when
// nothing was saved (cancelled, or the file could not be written, which is
// reported).
bool SaveBMPWithDialog(const PicturePtr& picture, const QString& defaultName, const QString& initialFolder = QString());

// The page-setup dialog; a confirmed setup goes into myPrinterSetup and the
// preferences file.
void ShowPageSetup();
// Prints one picture, each copy on its own page, scaled from 72 pixels per
// inch to the printer's resolution; printing errors are reported.
void PrintImage(const PicturePtr& picture, QWidget* parent);

} // namespace Module1
