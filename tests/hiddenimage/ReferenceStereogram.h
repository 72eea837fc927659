#pragma once

// The hidden-image render written plainly, one pixel at a time through the
// pictures' own pixel access and drawing, with full-size working pictures:
// the yardstick the fast render is compared with.

#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "shell/Module1Transforms.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace ReferenceStereogram {

// The window's three check boxes and three sliders.
struct Options
{
    bool invert = false;
    bool dots = false;
    bool overlay = false;
    int minInches = 8;
    int maxInches = 14;
    int midPoint = 0;
};

struct Inputs : Options
{
    PicturePtr depth;
    PicturePtr texture;
    PicturePtr dot;
};

struct Output
{
    PicturePtr image;
    std::array<int, 256> sepTable{};
    int max3DDepth = 0;
    int min3DDepth = 0;
    // (value, maximum) after every change of either, in order.
    std::vector<std::pair<int, int>> progress;
    // Index in `progress` of the first change made by the scan-line loop.
    size_t scanLinesStart = 0;
};

inline int tileStep(int size)
{
    return size < 3 ? size : size - 2;
}

inline Output render(const Inputs& in)
{
    Output out;
    int value = 0;
    int maximum = 0;
    auto setMax = [&](int m) { maximum = m; out.progress.emplace_back(value, maximum); };
    auto setValue = [&](int v) { value = v; out.progress.emplace_back(value, maximum); };

    const int W = in.depth->width();
    const int H = in.depth->height();
    const int x1 = 0, x2 = W - 1, y1 = 0, y2 = H - 1;

    // The job, step 1.
    setMax(5);
    setValue(1);
    setValue(2);
    PicturePtr result = Picture::create(W, H);
    setValue(3);
    setValue(4);
    setValue(5);
    setValue(0);

    // Step 2: Mid Point, in a copy of the depth map of the render's own.
    const int v = in.midPoint;
    PicturePtr depthMap = in.depth;
    if (v > 0) {
        depthMap = in.depth->clone();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const QRgb p = depthMap->pixel(x, y);
                if (qRed(p) < 5 && qGreen(p) < 5 && qBlue(p) < 5)
                    depthMap->setPixel(x, y, qRgb(v, v, v));
            }
    }
    setMax(2 * H + 20);

    // InitializeStereo.
    out.max3DDepth = (in.invert ? in.minInches : in.maxInches) * 72;
    out.min3DDepth = (in.invert ? in.maxInches : in.minInches) * 72;
    const double eyeSep = 2.5 * 72;
    const int obsDist = 14 * 72;
    PicturePtr picHiddenBG = Picture::create(W, H);
    PicturePtr picHiddenDepthMap = Picture::create(W, H);
    Graphics(*picHiddenDepthMap).drawPicture(*depthMap, 0, 0);
    PicturePtr picHiddenStereogram = Picture::create(W, H);
    setValue(value + 10);

    // MakeSepTable.
    const int step = (out.max3DDepth - out.min3DDepth) / 256;
    for (int i = 0; i < 256; ++i) {
        const int z = out.max3DDepth - i * step;
        out.sepTable[size_t(i)] = z + obsDist == 0 ? 0 : int(std::trunc(z * eyeSep)) / (z + obsDist);
    }
    setValue(value + 10);

    // TilePattern.
    const int tw = in.texture->width();
    const int th = in.texture->height();
    {
        Graphics g(*picHiddenBG);
        for (int y = y1; y <= y2 + th; y += tileStep(th)) {
            for (int x = x1; x <= x2 + tw; x += tileStep(tw))
                g.drawPicture(*in.texture, x, y);
            setValue(value + th - 1);
        }
        setValue(value - 2 * (th - 1));
    }

    // GenStereogram.
    out.scanLinesStart = out.progress.size();
    std::vector<int> same(size_t(x2) + 1);
    for (int y = y1; y <= y2; ++y) {
        setValue(value + 1);
        for (int x = x1; x <= x2; ++x)
            same[size_t(x)] = x;
        for (int x = x1; x <= x2; ++x) {
            const int d = qRed(picHiddenDepthMap->pixel(x, y));
            const int s = out.sepTable[size_t(d)];
            const int intLeft = x - s / 2;
            const int intRight = intLeft + s;
            // A link with either end outside the line is dropped.
            if (intLeft >= x1 && intLeft <= x2 && intRight >= x1 && intRight <= x2
                && same[size_t(intLeft)] == intLeft)
                same[size_t(intLeft)] = intRight;
        }
        for (int x = x2; x >= x1; --x) {
            if (same[size_t(x)] == x)
                picHiddenStereogram->setPixel(x, y, picHiddenBG->pixel(x, y));
            else
                picHiddenStereogram->setPixel(x, y, picHiddenStereogram->pixel(same[size_t(x)], y));
        }
    }
    Graphics(*result).drawPicture(*picHiddenStereogram, 0, 0);

    // Focusing dots.
    if (in.dots && in.dot) {
        PicturePtr dot = Module1::Transparent(in.dot);
        const int c = W / 2;
        Graphics g(*result);
        g.drawPicture(*dot, c - 46, 5);
        g.drawPicture(*dot, c + 26, 5);
    }

    // Depth-map overlay, from the depth map as it was handed in.
    if (in.overlay) {
        int w = W, h = H;
        while (w >= 75 && h >= 75) {
            w = int(std::trunc(w * 0.9));
            h = int(std::trunc(h * 0.9));
        }
        PicturePtr overlay = Picture::create(w, h);
        Graphics(*overlay).drawPicture(*in.depth, 0, 0, w, h, 0, 0, W, H);
        PicturePtr second = Picture::create(w, h);
        Graphics(*second).drawPicture(*in.depth, 0, 0, w, h, 0, 0, W, H);
        std::array<std::uint8_t, 256> table;
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = std::uint8_t(255 - i);
        second->mapChannels(table);
        Graphics(overlay->mask()).drawPicture(*second, 0, 0);
        Graphics(*result).drawPicture(*overlay, W - w, H - h);
    }

    out.image = Picture::create(W, H);
    Graphics(*out.image).drawPicture(*result, 0, 0);
    return out;
}

} // namespace ReferenceStereogram
