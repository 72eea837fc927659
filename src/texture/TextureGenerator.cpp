/*
 * Makes texture tiles of several kinds, drawing every random choice from the caller's RandomSource
 * in a fixed order. tile() picks the kind. Random static colours each pixel from the caller's
 * swatches. Fractal colours an escape-count grid from a random 16-colour palette and scales one
 * region of it into the tile. The shape kinds fill a background and then stamp hundreds of
 * randomly coloured shapes. Stars and faces come from mask pictures given at construction, scaled
 * once for each size and recoloured for each shape.
 */
#include "texture/TextureGenerator.h"

#include "platform/Graphics.h"
#include "platform/RandomSource.h"

#include <QColor>
#include <algorithm>
#include <vector>

namespace {

// The number of shapes stamped on one tile of each kind; every shape costs a size, a colour and a
// position draw.
constexpr int DotCount = 500;
constexpr int SquareCount = 500;
constexpr int StarCount = 550;
constexpr int FaceCount = 500;

// The three channels are drawn red, green, blue, in that order, whatever the
// order in which a compiler would evaluate function arguments.
QRgb drawColour(RandomSource& random, int rLow, int rHigh, int gLow, int gHigh, int bLow, int bHigh)
{
    const int red = random.inRange(rLow, rHigh);
    const int green = random.inRange(gLow, gHigh);
    const int blue = random.inRange(bLow, bHigh);
    return qRgb(red, green, blue);
}

// Dots and squares: style 1 any colour; 2, 3 and 4 favour red, green or blue
// (at least 100) and keep the other two at 225 or below.
QRgb styledColour(int style, RandomSource& random)
{
    // Any style other than 2, 3 or 4 takes the default; shapes() passes only 1 to 4.
    switch (style) {
    case 2: return drawColour(random, 100, 255, 1, 225, 1, 225);
    case 3: return drawColour(random, 1, 225, 100, 255, 1, 225);
    case 4: return drawColour(random, 1, 225, 1, 225, 100, 255);
    default: return drawColour(random, 1, 255, 1, 255, 1, 255);
    }
}

// One masked shape picture per size, reused for every shape of that size in
// a tile: only its colour changes from shape to shape, and refilling it
// leaves the mask as it was.
class ShapeStamps
{
public:
    ShapeStamps(const Picture* mask, int sourceWidth, int sourceHeight)
        : m_mask(mask), m_sourceWidth(sourceWidth), m_sourceHeight(sourceHeight)
    {
    }

    Picture* stamp(int side)
    {
        // With no mask, or a size below 1, null comes back; callers then skip the shape but still
        // make its colour and position draws, so the rest of the random sequence is unchanged.
        if (!m_mask || side < 1)
            return nullptr;
        // Grows the table so that index `side` exists: side 20 makes 21 slots, which stay empty
        // until asked for.
        if (static_cast<size_t>(side) >= m_stamps.size())
            m_stamps.resize(static_cast<size_t>(side) + 1);
        PicturePtr& slot = m_stamps[static_cast<size_t>(side)];
        if (!slot) {
            slot = Picture::create(side, side);
            Graphics maskSurface(slot->mask());
            // The whole source mask, sourceWidth x sourceHeight, is scaled into the new picture's
            // side x side mask.
            maskSurface.drawPicture(*m_mask, 0, 0, side, side, 0, 0, m_sourceWidth, m_sourceHeight);
        }
        return slot.get();
    }

private:
    const Picture* m_mask;
    int m_sourceWidth;
    int m_sourceHeight;
    std::vector<PicturePtr> m_stamps;
};

// The iteration count of one grid point. The orbit starts at -1, not 0, and
// the escape test looks at the squares of the point before the latest step.
int orbitCount(double cx, double cy)
{
    // Worked case: for cx = 2, cy = 0, the first pass gives x = 3 and n = 2; the second gives xx =
    // 9 and n = 3; the test then sees 9 ≥ 4 and returns 3. For cx = 0, cy = 0, x stays at 1, so
    // the loop runs until GridLimit.
    double x = -1;
    double y = 0;
    double xx = 0;
    double yy = 0;
    int n = 1;
    while (n < TextureGenerator::GridLimit && xx + yy < 4) {
        xx = x * x;
        yy = y * y;
        y = 2 * y * x + cy;
        x = xx - yy + cx;
        n = n + 1;
    }
    return n;
}

} // namespace

// The smile mask is kept whole; its own width and height become the source rectangle when faces
// are scaled.
TextureGenerator::TextureGenerator(PicturePtr starMask, PicturePtr smileMask)
    : m_smileMask(std::move(smileMask))
{
    // Only the top-left 15 x 15 of the star mask is the star. Cutting it out
    // keeps the scaling from blending in what lies beyond; a smaller mask
    // leaves the rest of the square transparent.
    if (starMask) {
        m_starMask = Picture::create(StarShapeSide, StarShapeSide);
        m_starMask->graphics().drawPicture(*starMask, 0, 0);
    }
}

PicturePtr TextureGenerator::tile(int kind, int colourCount, const Swatches& swatches, RandomSource& random) const
{
    switch (kind) {
    case RandomStatic: return randomStatic(colourCount, swatches, random);
    case Fractal: return fractal(random);
    case Dots:
    case Squares:
    case Stars:
    case SmileyFaces: return shapes(kind, random);
    // An unknown kind gives a blank picture and draws nothing from the random source.
    default: return Picture::create(TileSide, TileSide);
    }
}

PicturePtr TextureGenerator::randomStatic(int colourCount, const Swatches& swatches, RandomSource& random)
{
    // Clamping keeps k - 1 within 0..SwatchCount - 1; a colourCount of 0 or less uses only the
    // first swatch.
    const int n = std::clamp(colourCount, 1, SwatchCount);
    PicturePtr work = Picture::create(TileSide, TileSide);
    // Columns are the outer loop, so the draws run down each column in turn; swapping the loops
    // gives a different tile from the same random sequence.
    for (int x = 0; x < TileSide; ++x) {
        for (int y = 0; y < TileSide; ++y) {
            const int k = random.inRange(1, n);
            // Forces the alpha byte to opaque, whatever the swatch holds.
            work->scanLine(y)[x] = swatches[static_cast<size_t>(k - 1)] | 0xff000000u;
        }
    }
    return work;
}

PicturePtr TextureGenerator::shapes(int kind, RandomSource& random) const
{
    PicturePtr work = Picture::create(TileSide, TileSide);
    Graphics surface(*work);
    // The background colour is always the first draw of a shape tile.
    surface.setForeColor(QColor::fromRgb(drawColour(random, 1, 255, 1, 255, 1, 255)));
    surface.fillRect(0, 0, TileSide, TileSide);

    switch (kind) {
    case Dots:
    case Squares: {
        // The style is chosen once per tile, so all of its dots or squares share one colour bias.
        const int style = random.inRange(1, 4);
        const int count = kind == Dots ? DotCount : SquareCount;
        for (int i = 0; i < count; ++i) {
            const int s = random.inRange(13, 17);
            const QRgb colour = styledColour(style, random);
            // Positions start at -10, so shapes can be cut off at the left and top edges.
            const int x = random.inRange(-10, 155);
            const int y = random.inRange(-10, 155);
            surface.setForeColor(QColor::fromRgb(colour));
            if (kind == Dots)
                surface.fillOval(x, y, s, s);
            else
                surface.fillRoundRect(x, y, s, s, 2, 2);
        }
        break;
    }
    case Stars: {
        ShapeStamps stamps(m_starMask.get(), StarShapeSide, StarShapeSide);
        for (int i = 0; i < StarCount; ++i) {
            const int s = random.inRange(13, 20);
            Picture* star = stamps.stamp(s);
            const QRgb colour = drawColour(random, 1, 255, 1, 255, 1, 255);
            const int x = random.inRange(-10, 155);
            const int y = random.inRange(-10, 155);
            if (star) {
                star->fill(colour);
                surface.drawPicture(*star, x, y);
            }
        }
        break;
    }
    case SmileyFaces: {
        const int style = random.inRange(1, 3);
        // With no smile mask, both source sides are 0 and stamp() returns null, so no faces are
        // drawn, though their draws still happen.
        ShapeStamps stamps(m_smileMask.get(), m_smileMask ? m_smileMask->width() : 0,
                           m_smileMask ? m_smileMask->height() : 0);
        for (int i = 0; i < FaceCount; ++i) {
            const int s = random.inRange(15, 25);
            Picture* face = stamps.stamp(s);
            // Style 1 allows any colour; styles 2 and 3 both keep red and green at 100 or more.
            const QRgb colour = style == 1 ? drawColour(random, 1, 255, 1, 255, 1, 255)
                                             : drawColour(random, 100, 255, 100, 255, 1, 255);
            const int x = random.inRange(-10, 155);
            const int y = random.inRange(-10, 155);
            if (face) {
                face->fill(colour);
                surface.drawPicture(*face, x, y);
            }
        }
        break;
    }
    default:
        break;
    }
    return work;
}

int TextureGenerator::fractalCount(int i, int j)
{
    // Uses the same mapping as fractalGrid: i = 200 gives cx 0, and j = 150 gives cy 0.
    return orbitCount(i / 100.0 - 2, 2 - j / 75.0);
}

PicturePtr TextureGenerator::fractalGrid(const std::array<QRgb, 16>& palette, int offset)
{
    PicturePtr grid = Picture::create(GridWidth, GridHeight);
    for (int i = 0; i < GridWidth; ++i) {
        const double cx = i / 100.0 - 2;
        for (int j = 0; j < GridHeight; ++j) {
            const double cy = 2 - j / 75.0;
            const int n = orbitCount(cx, cy);
            // The offset rotates the palette; n and offset are both positive, so the index stays
            // within 0..15. For example, n = 3 with offset 16 picks entry 3.
            grid->scanLine(j)[i] = palette[static_cast<size_t>((n + offset) % 16)] | 0xff000000u;
        }
    }
    return grid;
}

PicturePtr TextureGenerator::fractal(RandomSource& random)
{
    std::array<QRgb, 16> palette{};
    for (QRgb& colour : palette)
        colour = drawColour(random, 0, 255, 0, 255, 0, 255);
    const int offset = random.inRange(1, 16);
    PicturePtr grid = fractalGrid(palette, offset);
    PicturePtr result = Picture::create(TileSide, TileSide);
    // Only the ShownWidth x ShownHeight region at ShownLeft, ShownTop is scaled into the tile; the
    // rest of the grid is dropped.
    result->graphics().drawPicture(*grid, 0, 0, TileSide, TileSide, ShownLeft, ShownTop, ShownWidth, ShownHeight);
    return result;
}

PicturePtr TextureGenerator::randomize(RandomSource& random)
{
    PicturePtr scratch = Picture::create(TileSide, TileSide);
    // Schemes 1 to 3 hold two channels in a band and leave one channel free; scheme 4 allows any
    // colour.
    const int scheme = random.inRange(1, 4);
    for (int x = 0; x < TileSide; ++x) {
        for (int y = 0; y < TileSide; ++y) {
            QRgb colour;
            switch (scheme) {
            case 1: colour = drawColour(random, 0, 255, 90, 160, 90, 170); break;
            case 2: colour = drawColour(random, 90, 150, 0, 255, 80, 160); break;
            case 3: colour = drawColour(random, 70, 150, 90, 190, 0, 255); break;
            default: colour = drawColour(random, 0, 255, 0, 255, 0, 255); break;
            }
            // qRgb already makes the colour opaque, so no alpha needs to be forced here.
            scratch->scanLine(y)[x] = colour;
        }
    }
    return scratch;
}
