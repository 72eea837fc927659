/*
 * Builds a reference picture of a floating-objects scene for comparison with FloatingRenderer.
 * scale resamples a picture by exact area averaging in 64-bit integers, using overlap for the
 * weights. render paints in a fixed order through one Graphics object on the target: first the
 * background chosen by the scene's mode, then, for each layer, an optional highlight band and the
 * repeated copies of its squeezed picture, then the overlay stretched over the whole target, and
 * last the two focusing dots. Later steps paint over earlier ones.
 */
#pragma once

// A plain composition of a floating-objects picture, written loop for loop
// from the rules and meant to be obviously right rather than fast: every
// picture is drawn whole through the platform's drawing, scaled pictures are
// made pixel by pixel from the area-averaging formula, the highlight band is
// a real picture with a grey mask. The fast renderer must match it exactly.

#include "floating/FloatingRenderer.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"

#include <algorithm>
#include <cstdint>

namespace PlainFloating {

// Returns the length of the intersection of [a0, a1) and [b0, b1), or 0 when they do not meet. For
// example, [0, 3) and [2, 6) give 1.
inline std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
{
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Destination pixel (x, y) is the weighted mean of the source pixels under
// it; weights are the overlaps of [x sw, (x+1) sw) with [s dw, (s+1) dw)
// (and likewise down), times the source pixel's opacity.
inline PicturePtr scale(const Picture& source, int dw, int dh)
{
    const int sw = source.width();
    const int sh = source.height();
    // A picture with neither alpha nor a mask gives an opaque result. Anything else gets an alpha
    // channel, filled from the summed opacity.
    const bool opaque = !source.hasAlpha() && !source.hasMask();
    PicturePtr result = opaque ? Picture::create(dw, dh) : Picture::createWithAlpha(dw, dh);
    const Picture* mask = source.maskIfAny();
    // Over one destination pixel the x weights sum to sw and the y weights to sh, so a fully
    // opaque, unmasked area sums to 255·sw·sh. Dividing by D turns each sum back into a 0–255
    // mean.
    const std::uint64_t D = 255ull * std::uint64_t(sw) * std::uint64_t(sh);
    // Adding half the divisor before dividing rounds to the nearest integer instead of down.
    auto rounded = [D](std::uint64_t n) { return int((n + D / 2) / D); };
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            std::uint64_t o = 0, r = 0, g = 0, b = 0;
            const int t0 = int(std::int64_t(y) * sh / dh);
            const int t1 = std::min(sh - 1, int(std::int64_t(y + 1) * sh / dh));
            // These are the first and last source columns the destination pixel can touch. The
            // last is clamped because (x+1)·sw/dw reaches sw at the right edge. Example: sw=3,
            // dw=2, x=0 gives s0=0 and s1=1, with weights 2 (from [0,3)∩[0,2)) and 1 (from
            // [0,3)∩[2,4)), which sum to sw=3.
            const int s0 = int(std::int64_t(x) * sw / dw);
            const int s1 = std::min(sw - 1, int(std::int64_t(x + 1) * sw / dw));
            for (int t = t0; t <= t1; ++t) {
                const std::int64_t wy = overlap(std::int64_t(y) * sh, std::int64_t(y + 1) * sh,
                                                std::int64_t(t) * dh, std::int64_t(t + 1) * dh);
                for (int s = s0; s <= s1; ++s) {
                    const std::int64_t wx = overlap(std::int64_t(x) * sw, std::int64_t(x + 1) * sw,
                                                    std::int64_t(s) * dw, std::int64_t(s + 1) * dw);
                    const std::uint64_t w = std::uint64_t(wx * wy);
                    // A source pixel that only touches the interval's end has weight 0 and is
                    // skipped.
                    if (w == 0)
                        continue;
                    const QRgb c = source.constScanLine(t)[s];
                    // k is 255 minus the mask's grey, so a black mask pixel counts fully and a
                    // white one not at all. Colour sums are weighted by k but divided by the full
                    // D, so masked-out pixels add no colour.
                    const std::uint64_t k = 255 - (mask ? qGray(mask->constScanLine(t)[s]) : 0);
                    const std::uint64_t a = source.hasAlpha() ? qAlpha(c) : 255;
                    o += w * a * k;
                    r += w * std::uint64_t(qRed(c)) * k;
                    g += w * std::uint64_t(qGreen(c)) * k;
                    b += w * std::uint64_t(qBlue(c)) * k;
                }
            }
            // An opaque result drops the summed opacity o.
            result->scanLine(y)[x] = opaque ? qRgb(rounded(r), rounded(g), rounded(b))
                                            : qRgba(rounded(r), rounded(g), rounded(b), rounded(o));
        }
    }
    return result;
}

inline void render(Picture& target, const FloatingRenderer::Scene& scene)
{
    const int W = target.width();
    const int H = target.height();
    Graphics g(target);

    int mode = scene.mode;
    switch (mode) {
    case FloatingRenderer::TileSquare:
        // Square tiles are stepped every 80 pixels from 0 up to and including W and H, so the last
        // row and column may hang past the edge. TileHeight steps down by the texture's own height
        // instead.
        for (int y = 0; y <= H; y += 80)
            for (int x = 0; x <= W; x += 80)
                g.drawPicture(*scene.backgroundTexture, x, y);
        break;
    case FloatingRenderer::TileHeight:
        for (int y = 0; y <= H; y += scene.backgroundTexture->height())
            for (int x = 0; x <= W; x += 80)
                g.drawPicture(*scene.backgroundTexture, x, y);
        break;
    case FloatingRenderer::FullPicture:
        g.drawPicture(*scene.backgroundTexture, 0, 0);
        break;
    case FloatingRenderer::SolidColor:
        g.setForeColor(QColor(scene.solidColor));
        g.fillRect(0, 0, W, H);
        // The black outline is drawn only when the scene has no layers.
        if (scene.layers.empty()) {
            g.setForeColor(QColor(0, 0, 0));
            g.drawRect(0, 0, W, H);
        }
        break;
    default:
        // A gradient is drawn row by row, from the bottom up. Row n takes (H−n)/H of the top
        // colour and n/H of the bottom, truncated. With H=128 and n=64, top 255 and bottom 0 give
        // int(127.5) = 127.
        for (int n = H - 1; n >= 0; --n) {
            auto channel = [&](int a, int b) {
                const double q1 = (double(H) - n) / H;
                const double q2 = double(n) / H;
                return int(a * q1 + b * q2);
            };
            g.setForeColor(QColor(channel(qRed(scene.gradientTop), qRed(scene.gradientBottom)),
                                  channel(qGreen(scene.gradientTop), qGreen(scene.gradientBottom)),
                                  channel(qBlue(scene.gradientTop), qBlue(scene.gradientBottom))));
            g.drawLine(0, n, W, n);
        }
        break;
    }

    for (int j = 0; j <= int(scene.layers.size()) - 1; ++j) {
        const cLayer& L = *scene.layers[size_t(j)];
        // Each layer's picture is squeezed to ImageDepthWidth wide and keeps its own height. That
        // width is also the step between copies.
        const int w = int(L.ImageDepthWidth());
        const int h = L.Image->height();
        PicturePtr squeezed = scale(*L.Image, w, h);
        // The highlight band is a yellow, full-width picture as tall as the layer, drawn through a
        // grey mask at the layer's Y. It comes before the copies, so they land on top of it.
        if (scene.highlightedLayer == j) {
            PicturePtr band = Picture::create(W, h);
            band->mask().fill(qRgb(0xbb, 0xbb, 0xbb));
            band->fill(qRgb(255, 255, 0));
            g.drawPicture(*band, 0, int(L.Y));
        }
        int k = 0;
        // Copies start at L.X and repeat every w pixels while x ≤ W. k counts copies from 1.
        for (std::int64_t x = L.X; x <= W; x += w) {
            k = k + 1;
            // A layer whose Type is not 1 stops after ObjectCountLimit + 3 copies.
            if (L.Type != 1 && k > L.ObjectCountLimit + 3)
                break;
            // With depth variation, copy k is shifted sideways by DepthVariations[k]. Because k is
            // raised before use, index 0 is never read.
            if (L.UseDepthVariation)
                g.drawPicture(*squeezed, int(x + L.DepthVariations[size_t(k)]), int(L.Y));
            else
                g.drawPicture(*squeezed, int(x), int(L.Y));
        }
    }

    if (scene.overlay)
        g.drawPicture(*scale(*scene.overlay, W, H), 0, 0);

    if (scene.dot) {
        // The two dots' left edges are at half−50 and half+30, 5 pixels down. For W = 640 that is
        // x = 270 and x = 350.
        const int half = int(W / 2.0);
        g.drawPicture(*scene.dot, half - 40 - 10, 5);
        g.drawPicture(*scene.dot, half + 40 - 10, 5);
    }
}

} // namespace PlainFloating
