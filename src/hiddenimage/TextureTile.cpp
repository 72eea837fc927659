/*
 * Derives the tile that a render repeats from a texture, and the picture that the tile view draws
 * for that tile. fromOriginal asks tileSize for the width and height of the chosen popup row, then
 * scales the whole original to that size. preview then places a tile in the view. A tile that is
 * not larger than the view in both directions is passed through unchanged; otherwise a shrunk copy
 * is scaled and centred.
 */
#include "hiddenimage/TextureTile.h"

#include "hiddenimage/HiddenImageFit.h"
#include "hiddenimage/ScaledPicture.h"

namespace {

constexpr int SquareSide = 72;
constexpr int TileWidth = 144;
constexpr int HeightWithoutDepthMap = 640;

} // namespace

QSize TextureTile::tileSize(int sizing, const Picture& original, const Picture* depthMap)
{
    // A row number outside the enum falls through to the square tile, as row 0 does.
    switch (sizing) {
    case UseTextureHeight:
        return QSize(TileWidth, original.height());
    case UseDepthmapHeight:
        return QSize(TileWidth, depthMap ? depthMap->height() : HeightWithoutDepthMap);
    case TileSquare:
    default:
        return QSize(SquareSide, SquareSide);
    }
}

PicturePtr TextureTile::fromOriginal(const Picture& original, int sizing, const Picture* depthMap)
{
    const QSize size = tileSize(sizing, original, depthMap);
    return ScaledPicture::make(original, size.width(), size.height());
}

TextureTile::Preview TextureTile::preview(const PicturePtr& tile, const QSize& view)
{
    Preview result;
    if (!tile)
        return result;
    const int W = view.width();
    const int H = view.height();
    const int w = tile->width();
    const int h = tile->height();
    // A 72 x 72 tile in the 144 x 144 view lands at (36, 36). A 100 x 300 tile lands at (22, -78),
    // so the view clips its top and bottom.
    if (w < W || h < H) {
        // Integer division truncates toward zero, also for a tile that
        // overhangs the view in the other direction.
        result.picture = tile;
        result.at = QPoint((W - w) / 2, (H - h) / 2);
        return result;
    }
    if (w == W && h == H) {
        result.picture = tile;
        return result;
    }
    // Only a tile at least as large as the view both ways, and larger in one, reaches this point.
    const QSize shrunk = HiddenImageFit::shrinkToFit(QSize(w, h), view, &result.shrinkSteps);
    result.picture = ScaledPicture::make(*tile, shrunk.width(), shrunk.height());
    result.at = QPoint((W - shrunk.width()) / 2, (H - shrunk.height()) / 2);
    return result;
}
