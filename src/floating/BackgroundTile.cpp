#include "floating/BackgroundTile.h"

#include "platform/FrameworkException.h"
#include "shell/AreaScaler.h"

#include <algorithm>

namespace {

constexpr int TileWidth = 80;
constexpr int TileHeightLimit = 480;
constexpr int FullWidthLimit = 1600;
constexpr int FullHeightLimit = 900;

} // namespace

QSize BackgroundTile::fullPictureSize(QSize size)
{
    if (size.width() <= FullWidthLimit && size.height() <= FullHeightLimit)
        return size;
    double u = size.width();
    double t = size.height();
    while (!(u < FullWidthLimit) || !(t < FullHeightLimit)) {
        u = 0.95 * u;
        t = 0.95 * t;
    }
    // A very long, thin texture would otherwise lose its short side
    // altogether, and a picture needs at least one pixel each way.
    return QSize(std::max(1, static_cast<int>(u)), std::max(1, static_cast<int>(t)));
}

BackgroundTile::Result BackgroundTile::build(const PicturePtr& original, int buildMode)
{
    if (!original)
        throw FrameworkException::nilObject(QStringLiteral("background texture"));
    const int h = original->height();
    Result result;
    result.original = original;
    switch (buildMode) {
    case FullPicture: {
        const QSize size = fullPictureSize(original->size());
        if (size == original->size()) {
            result.tile = original->copy32();
        } else {
            result.tile = AreaScaler::scale(*original, size.width(), size.height());
            result.original = result.tile->copy32();
        }
        break;
    }
    case Height:
        result.tile = AreaScaler::scale(*original, TileWidth, std::min(h, TileHeightLimit));
        break;
    default:
        result.tile = AreaScaler::scale(*original, TileWidth, TileWidth);
        break;
    }
    // The renderer copies the tile row by row; it must draw as it is stored.
    if (result.tile->hasAlpha() || result.tile->hasMask())
        result.tile = result.tile->copy32();
    return result;
}
