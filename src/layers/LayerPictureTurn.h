#pragma once

#include "platform/Picture.h"

// Turning and mirroring a layer's picture, without any window.
class LayerPictureTurn
{
public:
    enum class Kind { RotateCW, RotateCCW, FlipHorz, FlipVert };

    // A new picture: `source` turned a quarter clockwise, a quarter
    // counter-clockwise (the same pixels as three clockwise quarters), or
    // mirrored left to right or top to bottom, as the shell's transforms
    // give it. A mask on the source is turned or mirrored with it, so what
    // was transparent stays transparent. The source is not changed; nothing
    // is returned for no source.
    static PicturePtr Turned(const PicturePtr& source, Kind kind);
};
