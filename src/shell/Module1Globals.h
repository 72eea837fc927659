#pragma once

#include "platform/Picture.h"

#include <QString>
#include <memory>

class cLayer;
class iniClass;
class PrinterSetup;
class RandomSource;

// The shared state of Module1: services made at start-up and the hand-over
// slots through which modal tool windows pass their results. Every slot
// keeps its last value until its next writer replaces it.
namespace Module1 {

// The preferences file; set once by App::Event_Open.
extern std::shared_ptr<iniClass> myINI;
// The page setup shared by all printing; empty until restored or first set.
extern std::shared_ptr<PrinterSetup> myPrinterSetup;
// The shared random generator, seeded once at start-up.
extern std::shared_ptr<RandomSource> r;

// The picture handed back by the texture generator (empty = cancelled) or
// the depth-map creator (always a picture).
extern PicturePtr gPicture;
// The caption handed back by the text-tool dialog (never empty once set).
extern QString gString;
// The picture the full-screen viewer shows.
extern PicturePtr gFullScreen;
// The layer under edit, shared by the floating-objects window, the layer
// editor, the fringe tool and CreateMask; empty after an add was cancelled.
extern std::shared_ptr<cLayer> useThisLayer;
// True only while the layer editor is being made for an existing layer.
extern bool LayerEditModeIsOpening;

} // namespace Module1
