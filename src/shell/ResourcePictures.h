#pragma once

#include "platform/Picture.h"

// The pictures that ship among the application's resources, each loaded on
// first use and kept: every call returns the same picture object, or null
// when it cannot be loaded (the next call tries again). Safe to call from
// any thread.
namespace ResourcePictures {

PicturePtr StareSpots();    // one focusing dot on white
PicturePtr StarMask();      // the star shape of the star texture
PicturePtr smilemask();     // the face shape of the smiley texture
PicturePtr Coil32();        // the launcher's "Hidden Image" icon
PicturePtr Eyes32();        // the launcher's "Floating Objects" icon
PicturePtr MrvLabel();      // the product's label
PicturePtr AboutPic();      // the artwork of the launcher and the About box
PicturePtr BrellLogo3x2();  // the maker's logo

// Loads ":/pictures/<name>.bmp" (no caching).
PicturePtr load(const char* name);

} // namespace ResourcePictures
