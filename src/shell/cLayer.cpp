/*
 * Sets a new layer's design defaults and redraws the per-copy horizontal shifts that depth
 * variation applies.
 */
#include "shell/cLayer.h"

#include "platform/RandomSource.h"

#include <algorithm>

cLayer::cLayer()
{
    Depth = 2;
    Name = QStringLiteral("New Layer");
    Type = 1;
    ObjectCountLimit = 17;
    WhiteTransparent = true;
}

std::int64_t cLayer::ImageDepthWidth() const
{
    switch (Depth) {
    case 0: return 75;
    case 1: return 70;
    case 2: return 65;
    case 3: return 60;
    case 4: return 55;
    default: return 0;
    }
}

void cLayer::ReshuffleDepthVariations(RandomSource& random)
{
    const int amount = static_cast<int>(DepthVariationAmount);
    for (auto& shift : DepthVariations) {
        // A first of 7 bounds the shift at 4; a first of 3 or less bounds it at 0, so that copy
        // keeps its place.
        const int first = random.inRange(0, amount + 4);
        shift = random.inRange(0, std::max(first - 3, 0));
    }
}
