#pragma once

// Inputs for timing the hidden-image render: a depth map of smooth shapes
// on a black ground (so "Mid Point" has pixels to replace) and a 144 x 144
// texture of coloured noise.

#include "platform/Picture.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace StereoBenchInputs {

inline PicturePtr depthMap(int w, int h)
{
    PicturePtr p = Picture::create(w, h);
    struct Blob { double x, y, r; int top; };
    const Blob blobs[] = {{0.3, 0.45, 0.22, 255}, {0.68, 0.4, 0.18, 200}, {0.5, 0.75, 0.15, 150}, {0.15, 0.8, 0.1, 230}};
    const double scale = std::min(w, h);
    for (int y = 0; y < h; ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < w; ++x) {
            int d = y > h * 0.9 ? int(60 * (y - h * 0.9) / (h * 0.1)) : 0;  // a sloping floor
            for (const Blob& b : blobs) {
                const double dx = (x - b.x * w) / (b.r * scale), dy = (y - b.y * h) / (b.r * scale);
                const double q = 1.0 - dx * dx - dy * dy;
                if (q > 0)
                    d = std::max(d, int(b.top * std::sqrt(q)));
            }
            line[x] = qRgb(d, d, d);
        }
    }
    return p;
}

inline PicturePtr texture(int w = 144, int h = 144)
{
    PicturePtr p = Picture::create(w, h);
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffffu);
    }
    return p;
}

// A dark dot on white, standing in for the program's own when it has none.
inline PicturePtr dot()
{
    PicturePtr p = Picture::create(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 40)
                p->setPixel(x, y, qRgb(20, 20, 20));
    return p;
}

} // namespace StereoBenchInputs
