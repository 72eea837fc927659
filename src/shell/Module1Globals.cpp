/*
 * Storage for Module1's shared services and hand-over slots; each pointer starts empty and the
 * flag false until a writer sets it.
 */
#include "shell/Module1Globals.h"

#include "platform/PrinterSetup.h"
#include "platform/RandomSource.h"
#include "shell/iniClass.h"

namespace Module1 {

std::shared_ptr<iniClass> myINI;
std::shared_ptr<PrinterSetup> myPrinterSetup;
std::shared_ptr<RandomSource> r;
PicturePtr gPicture;
QString gString;
PicturePtr gFullScreen;
std::shared_ptr<cLayer> useThisLayer;
bool LayerEditModeIsOpening = false;

} // namespace Module1
