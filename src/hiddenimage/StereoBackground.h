#pragma once

#include "platform/Picture.h"

#include <QRgb>
#include <memory>

// The texture repeated over a width x height background, tiles overlapping
// by two pixels, kept without a full-size picture.
//
// Tiles are drawn every size - 2 pixels, so from the tile's own size on the
// background repeats with that step in each direction: its pixel (x, y)
// equals the pixel (fold(x), fold(y)), where fold(c) = c below the tile size
// and size + (c - size) mod step beyond. Only the folded corner (at most
// size + step pixels a side) is drawn, tile by tile with the picture's own
// drawing, so masks and alpha compose exactly as on the full background.
class StereoBackground
{
public:
    // The step from one tile to the next along a side of `tileSize` pixels:
    // tileSize - 2, or the tile's own size when it has fewer than 3 pixels
    // (the overlap would leave no step at all).
    static int tileStep(int tileSize);
    static int fold(int c, int tileSize, int step) { return c < tileSize ? c : tileSize + (c - tileSize) % step; }

    // Throws FrameworkException or std::bad_alloc when the memory cannot be had.
    StereoBackground(int width, int height, int tileWidth, int tileHeight);
    ~StereoBackground();
    StereoBackground(const StereoBackground&) = delete;
    StereoBackground& operator=(const StereoBackground&) = delete;

    int foldedWidth() const { return m_folded->width(); }
    int foldedHeight() const { return m_folded->height(); }
    // The tile with its top-left corner at (x, y) of the full background;
    // tiles that fall outside the folded corner are skipped.
    void drawTile(const Picture& texture, int x, int y);

    // Background pixel (x, y) is row(y)[columns()[x]].
    const QRgb* row(int y) const { return m_folded->constScanLine(fold(y, m_tileHeight, m_stepY)); }
    const int* columns() const { return m_columns.get(); }

private:
    int m_tileHeight;
    int m_stepY;
    PicturePtr m_folded;
    std::unique_ptr<int[]> m_columns;
};
