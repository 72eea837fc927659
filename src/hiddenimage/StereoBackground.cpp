/*
 * Builds the folded corner and the column map the header describes; drawTile is the only code here
 * that writes to the corner.
 */
#include "hiddenimage/StereoBackground.h"

#include "platform/Graphics.h"

#include <algorithm>

int StereoBackground::tileStep(int tileSize)
{
    return tileSize < 3 ? tileSize : tileSize - 2;
}

StereoBackground::StereoBackground(int width, int height, int tileWidth, int tileHeight)
    : m_tileHeight(tileHeight), m_stepY(tileStep(tileHeight))
{
    const int stepX = tileStep(tileWidth);
    // Example: a tile 100 wide has a step of 98, so the corner is min(width, 198) wide, and a
    // 640-wide background needs only 198 columns.
    m_folded = Picture::create(std::min(width, tileWidth + stepX), std::min(height, tileHeight + m_stepY));
    m_columns.reset(new int[size_t(width)]);
    // Precomputed once so rendering avoids a modulo per pixel: fold(150) = 150, and fold(250) =
    // 100 + 150 % 98 = 152.
    for (int x = 0; x < width; ++x)
        m_columns[size_t(x)] = fold(x, tileWidth, stepX);
}

StereoBackground::~StereoBackground() = default;

void StereoBackground::drawTile(const Picture& texture, int x, int y)
{
    if (x >= m_folded->width() || y >= m_folded->height())
        return;
    Graphics(*m_folded).drawPicture(texture, x, y);
}
