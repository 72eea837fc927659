#include "BenchHarness.h"

#include "platform/Graphics.h"
#include "platform/RandomSource.h"
#include "shell/ResourcePictures.h"
#include "texture/TextureGenerator.h"

namespace {

// Tiles are always 144 x 144; the size column only labels the case.
const std::vector<QSize> tileSize = {{TextureGenerator::TileSide, TextureGenerator::TileSide}};

const TextureGenerator::Swatches swatches = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 30, 30),
                                             qRgb(30, 200, 30), qRgb(30, 30, 200), qRgb(200, 200, 30)};

// The shipped masks when they are there, else stand-ins of the same kind,
// so the stars and faces are timed with shapes to draw.
PicturePtr starMask()
{
    if (PicturePtr shipped = ResourcePictures::StarMask())
        return shipped;
    PicturePtr p = Picture::create(15, 15);
    Graphics g(*p);
    g.setForeColor(Qt::black);
    g.fillPolygon(QPolygon({QPoint(7, 0), QPoint(9, 5), QPoint(14, 5), QPoint(10, 9), QPoint(12, 14),
                            QPoint(7, 11), QPoint(2, 14), QPoint(4, 9), QPoint(0, 5), QPoint(5, 5)}));
    return p;
}

PicturePtr smileMask()
{
    if (PicturePtr shipped = ResourcePictures::smilemask())
        return shipped;
    PicturePtr p = Picture::create(32, 32);
    Graphics g(*p);
    g.setForeColor(Qt::black);
    g.fillOval(0, 0, 32, 32);
    g.setForeColor(Qt::white);
    g.fillOval(8, 8, 5, 6);
    g.fillOval(19, 8, 5, 6);
    return p;
}

// As the window does it: a new generator and a new random source per tile.
std::function<void()> kindCase(int kind, int colours)
{
    const PicturePtr star = starMask();
    const PicturePtr smile = smileMask();
    return [kind, colours, star, smile] {
        RandomSource random;
        const TextureGenerator generator(star, smile);
        generator.tile(kind, colours, swatches, random);
    };
}

MIROVANE_BENCH("texture/Random Static (2 colours)", tileSize, [](QSize) { return kindCase(TextureGenerator::RandomStatic, 2); });
MIROVANE_BENCH("texture/Random Static (6 colours)", tileSize, [](QSize) { return kindCase(TextureGenerator::RandomStatic, 6); });
MIROVANE_BENCH("texture/Fractal", tileSize, [](QSize) { return kindCase(TextureGenerator::Fractal, 2); });
MIROVANE_BENCH("texture/Dots", tileSize, [](QSize) { return kindCase(TextureGenerator::Dots, 2); });
MIROVANE_BENCH("texture/Squares", tileSize, [](QSize) { return kindCase(TextureGenerator::Squares, 2); });
MIROVANE_BENCH("texture/Stars", tileSize, [](QSize) { return kindCase(TextureGenerator::Stars, 2); });
MIROVANE_BENCH("texture/Smiley Faces", tileSize, [](QSize) { return kindCase(TextureGenerator::SmileyFaces, 2); });
MIROVANE_BENCH("texture/Randomize", tileSize, [](QSize) {
    return [] {
        RandomSource random;
        TextureGenerator::randomize(random);
    };
});

} // namespace
