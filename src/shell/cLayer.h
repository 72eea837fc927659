#pragma once

#include "platform/Picture.h"

class RandomSource;

#include <QString>
#include <array>
#include <cstdint>

// One object layer of the floating-objects composition: an object picture
// (with its mask) repeated across the picture at the period its depth
// chooses, in a band whose top row is Y.
class cLayer
{
public:
    // Entries 0..100; entry k shifts the layer's k-th copy to the right.
    static constexpr int DepthVariationCount = 101;

    cLayer();

    // The horizontal repeat width of the layer's copies: 75, 70, 65, 60 or
    // 55 pixels for depths 0..4, and 0 for any other depth (such a layer
    // cannot be drawn).
    std::int64_t ImageDepthWidth() const;

    // Draws a new shift for every copy, two numbers each from `random`: a
    // first in 0..DepthVariationAmount + 4, and the shift in 0..(first - 3),
    // or 0 when the first is under 3. Most copies keep their place and the
    // rest move right by up to DepthVariationAmount + 1 pixels.
    void ReshuffleDepthVariations(RandomSource& random);

    PicturePtr Image;
    std::int64_t Y = 0;
    std::int64_t Depth = 0;
    bool UseDepthVariation = false;
    std::int64_t DepthVariationAmount = 0;
    QString Name;
    bool WhiteTransparent = false;
    std::int64_t dragStartY = 0;
    bool dragIsSelected = false;
    std::int64_t X = 0;
    std::array<std::int64_t, DepthVariationCount> DepthVariations{};
    // 1 = continuous (copies up to the right edge); anything else limited.
    std::int64_t Type = 0;
    // A limited layer draws at most ObjectCountLimit + 3 copies.
    std::int64_t ObjectCountLimit = 0;
};
