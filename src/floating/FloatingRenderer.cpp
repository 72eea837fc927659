/*
 * Composes a picture in a fixed order: a background (solid, vertical gradient, or a texture tiled
 * or drawn whole), then each layer's squeezed image repeated across the width, then an optional
 * overlay stretched to the target, then an optional dot drawn twice about the centre. The
 * stretched overlay is cached between calls. Framed previews of a background or a single picture
 * are built separately. A null layer, layer image or needed texture throws FrameworkException.
 */
#include "floating/FloatingRenderer.h"

#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "shell/AreaScaler.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies rows of an opaque texture drawn at every (i sx, j sy) in row-major
// order: a pixel keeps the colour of the last tile that covers it, which is
// the tile at (floor(X / sx) sx, floor(Y / sy) sy) when that one reaches it.
void tileOpaque(Picture& target, const Picture& texture, int spacingX, int spacingY)
{
    const int W = target.width();
    const int H = target.height();
    const int tw = texture.width();
    const int th = texture.height();
    // Only the part of each texture row that fits before the next tile starts is copied; for
    // example, a 100-wide texture with spacing 80 copies 80 pixels per tile.
    const int span = std::min(tw, spacingX);
    for (int y = 0; y < H; ++y) {
        const int ty = y % spacingY;
        if (ty >= th)
            continue;
        const QRgb* from = texture.constScanLine(ty);
        QRgb* to = target.scanLine(y);
        // The last tile in a row is cut to W - x, so the copy never runs past the row; for
        // example, W 650 copies only 10 pixels at x 640.
        for (int x = 0; x < W; x += spacingX)
            std::memcpy(to + x, from, sizeof(QRgb) * size_t(std::min(span, W - x)));
    }
}

void fillRow(Picture& target, int y, QRgb colour)
{
    QRgb* row = target.scanLine(y);
    // The alpha byte is forced to opaque, so the filled row never lets anything show through,
    // whatever alpha the colour carries.
    std::fill(row, row + target.width(), colour | 0xff000000u);
}

// A run of rows [top, top + height) clipped to the target, as ints.
bool clipRows(std::int64_t top, std::int64_t height, int targetHeight, int& first, int& end)
{
    // The sum is taken in 64 bits so that top + height cannot overflow for a layer placed far off
    // the picture; only a non-empty clipped run is narrowed to int.
    const std::int64_t a = std::max<std::int64_t>(top, 0);
    const std::int64_t b = std::min<std::int64_t>(top + height, targetHeight);
    if (a >= b)
        return false;
    first = static_cast<int>(a);
    end = static_cast<int>(b);
    return true;
}

} // namespace

int FloatingRenderer::gradientChannel(int a, int b, int n, int h)
{
    // The weight of a falls linearly from 1 at n = 0 to 0 at n = h, and the result is truncated;
    // for example, a 200, b 100, n 1, h 4 gives 150 + 25 = 175.
    const double top = (double(h) - double(n)) / double(h);
    const double bottom = double(n) / double(h);
    const double first = double(a) * top;
    const double second = double(b) * bottom;
    return static_cast<int>(first + second);
}

QRgb FloatingRenderer::gradientColor(QRgb top, QRgb bottom, int n, int h)
{
    return qRgb(gradientChannel(qRed(top), qRed(bottom), n, h), gradientChannel(qGreen(top), qGreen(bottom), n, h),
                gradientChannel(qBlue(top), qBlue(bottom), n, h));
}

int FloatingRenderer::firstDotLeft(int width)
{
    // The two left edges lie 80 apart, each 10 left of a point 40 from the centre; for example,
    // width 640 gives 270 here and 350 below.
    return width / 2 - 40 - 10;
}

int FloatingRenderer::secondDotLeft(int width)
{
    return width / 2 + 40 - 10;
}

void FloatingRenderer::render(Picture& target, const Scene& scene)
{
    drawBackground(target, scene);
    // Layers are drawn in vector order, so later ones cover earlier ones, and only the layer whose
    // index equals highlightedLayer gets the band.
    for (size_t j = 0; j < scene.layers.size(); ++j) {
        if (!scene.layers[j])
            throw FrameworkException::nilObject(QStringLiteral("layer"));
        drawLayer(target, *scene.layers[j], scene.highlightedLayer == static_cast<int>(j));
    }
    if (scene.overlay)
        drawOverlay(target, scene.overlay);
    if (scene.dot) {
        Graphics g(target);
        g.drawPicture(*scene.dot, firstDotLeft(target.width()), DotTop);
        g.drawPicture(*scene.dot, secondDotLeft(target.width()), DotTop);
    }
}

void FloatingRenderer::drawBackground(Picture& target, const Scene& scene)
{
    const int W = target.width();
    const int H = target.height();
    switch (scene.mode) {
    case SolidColor:
        for (int y = 0; y < H; ++y)
            fillRow(target, y, scene.solidColor);
        if (scene.layers.empty()) {
            Graphics g(target);
            g.setForeColor(Qt::black);
            g.drawRect(0, 0, W, H);
        }
        return;
    case GradientColor:
        // Row y gives weight y / H to the bottom colour, so row 0 is exactly gradientTop and the
        // last row falls just short of gradientBottom.
        for (int y = H - 1; y >= 0; --y)
            fillRow(target, y, gradientColor(scene.gradientTop, scene.gradientBottom, y, H));
        return;
    default:
        break;
    }

    if (!scene.backgroundTexture)
        throw FrameworkException::nilObject(QStringLiteral("background texture"));
    const Picture& texture = *scene.backgroundTexture;
    // The texture is drawn once at the origin, unscaled; anything beyond the target is clipped.
    if (scene.mode == FullPicture) {
        Graphics(target).drawPicture(texture, 0, 0);
        return;
    }
    const int spacingY = scene.mode == TileHeight ? texture.height() : TileSize;
    if (!texture.hasAlpha() && !texture.hasMask()) {
        tileOpaque(target, texture, TileSize, spacingY);
        return;
    }
    // A texture that lets what lies beneath show through is drawn tile by
    // tile, since overlapping tiles then blend.
    Graphics g(target);
    for (int y = 0; y <= H; y += spacingY) {
        for (int x = 0; x <= W; x += TileSize)
            g.drawPicture(texture, x, y);
    }
}

PicturePtr FloatingRenderer::backgroundPreview(const Scene& scene, QSize size)
{
    PicturePtr preview = Picture::createWithAlpha(size.width(), size.height());
    const int W = preview->width();
    const int H = preview->height();
    // Solid and gradient previews reuse the full background code. A texture larger than the
    // preview on either side is stretched to the whole preview, ignoring its aspect; otherwise it
    // is centred unscaled, so a 40 x 30 texture in 80 x 60 lands at (20, 15).
    if (scene.mode == SolidColor || scene.mode == GradientColor) {
        drawBackground(*preview, scene);
    } else if (scene.backgroundTexture) {
        const Picture& texture = *scene.backgroundTexture;
        const int w = texture.width();
        const int h = texture.height();
        Graphics g(*preview);
        if (w > W || h > H)
            g.drawPicture(texture, 0, 0, W, H, 0, 0, w, h);
        else
            g.drawPicture(texture, (W - w) / 2, (H - h) / 2);
    }
    Graphics g(*preview);
    g.setForeColor(Qt::black);
    g.drawRect(0, 0, W, H);
    return preview;
}

PicturePtr FloatingRenderer::picturePreview(const Picture* picture, QSize size)
{
    PicturePtr preview = Picture::createWithAlpha(size.width(), size.height());
    const int W = preview->width();
    const int H = preview->height();
    Graphics g(*preview);
    if (picture) {
        g.drawPicture(*picture, 0, 0, W, H, 0, 0, picture->width(), picture->height());
    } else {
        g.setForeColor(Qt::white);
        g.fillRect(0, 0, W, H);
    }
    g.setForeColor(Qt::black);
    g.drawRect(0, 0, W, H);
    return preview;
}

void FloatingRenderer::drawLayer(Picture& target, const cLayer& layer, bool highlighted)
{
    if (!layer.Image)
        throw FrameworkException::nilObject(QStringLiteral("layer picture"));
    // The period is both the repeat step and the width the image is squeezed to; at zero or below,
    // x would never pass W and the loop would not end.
    const std::int64_t period = layer.ImageDepthWidth();
    if (period <= 0)
        throw FrameworkException::outOfBounds(QStringLiteral("layer depth"));
    const int h = layer.Image->height();
    const PicturePtr squeezed = AreaScaler::scale(*layer.Image, static_cast<int>(period), h);

    const int W = target.width();
    int first = 0, end = 0;
    const bool onPicture = clipRows(layer.Y, h, target.height(), first, end);

    if (highlighted && onPicture) {
        if (!target.hasAlpha()) {
            // Yellow through a grey mask: the mask's grey lets this much of
            // the yellow through, premultiplied as the platform blends it.
            const int k = 255 - HighlightMaskGrey;
            const int r = (qRed(HighlightColor) * k + 127) / 255;
            const int g = (qGreen(HighlightColor) * k + 127) / 255;
            const int b = (qBlue(HighlightColor) * k + 127) / 255;
            const int a = (255 * k + 127) / 255;
            const int inv = 255 - a;
            for (int y = first; y < end; ++y) {
                QRgb* row = target.scanLine(y);
                for (int x = 0; x < W; ++x) {
                    const QRgb d = row[x];
                    row[x] = qRgb(r + (qRed(d) * inv + 127) / 255, g + (qGreen(d) * inv + 127) / 255,
                                  b + (qBlue(d) * inv + 127) / 255);
                }
            }
        } else {
            // On an alpha target the band is drawn as a masked picture as high as the layer image,
            // and the platform does the blending.
            PicturePtr band = Picture::create(W, h);
            band->fill(HighlightColor);
            band->mask().fill(qRgb(HighlightMaskGrey, HighlightMaskGrey, HighlightMaskGrey));
            Graphics(target).drawPicture(*band, 0, static_cast<int>(layer.Y));
        }
    }

    Graphics g(target);
    std::int64_t copy = 0;
    // Copies start at X and step by period. Because copy counts from 1, depth variations apply to
    // copies 1 up to DepthVariationCount - 1, and index 0 is never read. Layers other than type 1
    // stop after ObjectCountLimit + 3 copies, counted whether or not they are visible.
    for (std::int64_t x = layer.X; x <= W; x += period) {
        ++copy;
        if (layer.Type != 1 && copy > layer.ObjectCountLimit + 3)
            break;
        std::int64_t left = x;
        if (layer.UseDepthVariation && copy < cLayer::DepthVariationCount)
            left += layer.DepthVariations[size_t(copy)];
        if (!onPicture || left >= W || left + period <= 0)
            continue;
        g.drawPicture(*squeezed, static_cast<int>(left), static_cast<int>(layer.Y));
    }
}

void FloatingRenderer::drawOverlay(Picture& target, const PicturePtr& overlay)
{
    const QSize size = target.size();
    // The overlay is restretched only when the overlay object or the target size changes, or when
    // nothing is cached. An overlay that has since been freed locks to null and so never matches a
    // live one.
    if (m_overlaySource.lock() != overlay || m_overlaySize != size || !m_stretchedOverlay) {
        m_stretchedOverlay = AreaScaler::scale(*overlay, size.width(), size.height());
        m_overlaySource = overlay;
        m_overlaySize = size;
    }
    Graphics(target).drawPicture(*m_stretchedOverlay, 0, 0);
}
