#include "hiddenimage/StereoBackground.h"

#include "platform/Graphics.h"

#include <algorithm>
#include <cstring>
#include <new>

int StereoBackground::tileStep(int tileSize)
{
    return tileSize < 3 ? tileSize : tileSize - 2;
}

StereoBackground::StereoBackground(int width, int height, int tileWidth, int tileHeight)
    : m_width(width),
      m_height(height),
      m_tileWidth(tileWidth),
      m_tileHeight(tileHeight),
      m_stepX(tileStep(tileWidth)),
      m_stepY(tileStep(tileHeight))
{
    const int foldedWidth = std::min(width, tileWidth + m_stepX);
    const int foldedHeight = std::min(height, tileHeight + m_stepY);
    m_folded = Picture::create(foldedWidth, foldedHeight);
    if (foldedWidth < width)
        m_wide.reset(new QRgb[size_t(width) * size_t(foldedHeight)]);
}

StereoBackground::~StereoBackground() = default;

void StereoBackground::drawTile(const Picture& texture, int x, int y)
{
    if (x >= m_folded->width() || y >= m_folded->height())
        return;
    Graphics(*m_folded).drawPicture(texture, x, y);
}

void StereoBackground::widenRow(int r)
{
    if (!m_wide)
        return;
    const int fw = m_folded->width();
    QRgb* wide = m_wide.get() + size_t(r) * size_t(m_width);
    std::memcpy(wide, m_folded->constScanLine(r), sizeof(QRgb) * size_t(fw));
    // Columns from the tile width on repeat with the step: copy whole
    // periods, doubling the span copied each time.
    int filled = fw;
    while (filled < m_width) {
        const int span = ((filled - m_tileWidth) / m_stepX) * m_stepX;
        const int n = std::min(span, m_width - filled);
        std::memcpy(wide + filled, wide + filled - span, sizeof(QRgb) * size_t(n));
        filled += n;
    }
}

const QRgb* StereoBackground::rowAt(int r) const
{
    if (m_wide)
        return m_wide.get() + size_t(r) * size_t(m_width);
    return m_folded->constScanLine(r);
}
