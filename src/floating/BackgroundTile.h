#pragma once

#include "platform/Picture.h"

#include <QSize>

// The background picture that the floating-objects renderer draws, prepared
// from the texture as the user supplied it, for one way of using it:
//   1 an 80 x 80 tile (the texture squeezed or stretched whole into it),
//   2 a tile 80 wide and as high as the texture but at most 480,
//   3 the texture at its own size, shrunk first when it is wider than 1600
//     or higher than 900.
class BackgroundTile
{
public:
    enum BuildMode { Square = 1, Height = 2, FullPicture = 3 };

    struct Result
    {
        PicturePtr tile;
        // The texture to keep from now on: the one given, or its shrunk copy
        // when a large texture was shrunk for the full-picture use.
        PicturePtr original;
    };

    // Throws FrameworkException when a picture cannot be made; nothing that
    // was given is changed.
    static Result build(const PicturePtr& original, int buildMode);

    // The size a texture of `size` takes as a full picture: shrunk by 5 %
    // steps until both sides are below 1600 x 900 when either side is above
    // it, each side at least one pixel.
    static QSize fullPictureSize(QSize size);
};
