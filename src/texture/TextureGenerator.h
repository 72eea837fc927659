#pragma once

#include "platform/Picture.h"

#include <QRgb>
#include <array>

class RandomSource;

// The texture tiles: 144 x 144 pictures of six kinds, drawn from the random
// numbers of a RandomSource in a fixed order, so that a scripted source gives
// a known tile. No widgets here: the window gathers its controls' values and
// calls these.
class TextureGenerator
{
public:
    // The rows of the window's kind popup, in order.
    enum Kind { RandomStatic = 0, Fractal = 1, Dots = 2, Squares = 3, Stars = 4, SmileyFaces = 5 };

    static constexpr int TileSide = 144;
    static constexpr int SwatchCount = 6;
    static constexpr int StarShapeSide = 15;
    // The fractal's iteration grid and the part of it a tile shows.
    static constexpr int GridWidth = 401;
    static constexpr int GridHeight = 301;
    static constexpr int GridLimit = 80;
    static constexpr int ShownLeft = 0;
    static constexpr int ShownTop = 85;
    static constexpr int ShownWidth = 210;
    static constexpr int ShownHeight = 130;

    using Swatches = std::array<QRgb, SwatchCount>;

    // The shape masks of stars and smiley faces: black where the shape shows,
    // white where the tile beneath stays. A star is the top-left 15 x 15
    // pixels of its mask, a face the whole of its mask. Either may be null:
    // the draws are made all the same, but no shape of that kind is drawn.
    TextureGenerator(PicturePtr starMask, PicturePtr smileMask);

    // A tile of the given kind. `colourCount` and `swatches` serve only
    // "Random Static"; any kind outside the six gives a blank (white) tile
    // and draws nothing.
    PicturePtr tile(int kind, int colourCount, const Swatches& swatches, RandomSource& random) const;

    // Every pixel one of the first `colourCount` swatches, drawn column by
    // column.
    static PicturePtr randomStatic(int colourCount, const Swatches& swatches, RandomSource& random);
    // 500 dots, 500 rounded squares, 550 stars or 500 faces over a random
    // background (kind Dots, Squares, Stars or SmileyFaces).
    PicturePtr shapes(int kind, RandomSource& random) const;
    // The fractal tile: a random 16-colour palette and offset over the fixed
    // iteration grid, its shown part scaled to the tile.
    static PicturePtr fractal(RandomSource& random);
    // The whole 401 x 301 grid picture for a palette and an offset.
    static PicturePtr fractalGrid(const std::array<QRgb, 16>& palette, int offset);
    // The iteration count (2..80) of grid column i, row j (cx = i / 100 - 2,
    // cy = 2 - j / 75).
    static int fractalCount(int i, int j);
    // Random static in one of four random colour schemes.
    static PicturePtr randomize(RandomSource& random);

private:
    PicturePtr m_starMask;
    PicturePtr m_smileMask;
};
