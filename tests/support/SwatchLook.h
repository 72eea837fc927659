#pragma once

#include <QString>

class RectangleControl;

// How a colour swatch looks on the screen, shared by the windows' tests:
// every window draws its disabled swatches greyed the same way.
namespace SwatchLook {

// "" when the swatch shows what it should in its middle: its fill colour
// while enabled; greyed while disabled, the window's colour laid over the
// fill, partly see-through. Otherwise what it shows and what it should.
QString wrongLook(RectangleControl* swatch);

} // namespace SwatchLook
