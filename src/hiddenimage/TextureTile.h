#pragma once

#include "platform/Picture.h"

#include <QPoint>
#include <QSize>

// The tile that a render repeats, derived from the texture as taken, and the
// preview of a tile in the hidden-image window's 144 x 144 tile view.
class TextureTile
{
public:
    // The rows of the texture-size popup.
    enum Sizing { TileSquare = 0, UseTextureHeight = 1, UseDepthmapHeight = 2 };

    // Tile size for a sizing row: 72 x 72; 144 x the texture's height; 144 x
    // the depth map's height (640 while there is no depth map).
    static QSize tileSize(int sizing, const Picture& original, const Picture* depthMap);

    // A new tile: the whole original scaled to tileSize(). Throws
    // FrameworkException when the tile cannot be made.
    static PicturePtr fromOriginal(const Picture& original, int sizing, const Picture* depthMap);

    // What the tile view draws over its framed white area: `picture` at its
    // own size with its top-left corner at `at`. A tile that fills the view
    // exactly is drawn as it is, one smaller in either direction is drawn
    // centred at its own size (clipped by the view), one larger is shrunk in
    // 5 % steps until it fits.
    struct Preview
    {
        PicturePtr picture;
        QPoint at;
        int shrinkSteps = 0;
    };
    static Preview preview(const PicturePtr& tile, const QSize& view);
};
