#include "ScriptedRandom.h"
#include "platform/Graphics.h"
#include "platform/RandomSource.h"
#include "texture/TextureGenerator.h"

#include <QtTest>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<int, int>;
using Ranges = std::vector<Range>;

constexpr int Side = TextureGenerator::TileSide;
constexpr int Pixels = Side * Side;

const TextureGenerator::Swatches swatches = {qRgb(10, 20, 30), qRgb(200, 0, 0), qRgb(0, 200, 0),
                                             qRgb(0, 0, 200), qRgb(90, 90, 90), qRgb(250, 250, 5)};

// The draw order of each kind, written out draw by draw: the background
// colour, the style where the kind has one, then for every shape its size,
// its colour and its place.
void appendColour(Ranges& r, int rl, int rh, int gl, int gh, int bl, int bh)
{
    r.push_back({rl, rh});
    r.push_back({gl, gh});
    r.push_back({bl, bh});
}

Ranges expectedShapeDraws(int kind, int style)
{
    Ranges r;
    appendColour(r, 1, 255, 1, 255, 1, 255);
    if (kind == TextureGenerator::Dots || kind == TextureGenerator::Squares) {
        r.push_back({1, 4});
        for (int i = 0; i < 500; ++i) {
            r.push_back({13, 17});
            switch (style) {
            case 1: appendColour(r, 1, 255, 1, 255, 1, 255); break;
            case 2: appendColour(r, 100, 255, 1, 225, 1, 225); break;
            case 3: appendColour(r, 1, 225, 100, 255, 1, 225); break;
            case 4: appendColour(r, 1, 225, 1, 225, 100, 255); break;
            }
            r.push_back({-10, 155});
            r.push_back({-10, 155});
        }
    } else if (kind == TextureGenerator::Stars) {
        for (int i = 0; i < 550; ++i) {
            r.push_back({13, 20});
            appendColour(r, 1, 255, 1, 255, 1, 255);
            r.push_back({-10, 155});
            r.push_back({-10, 155});
        }
    } else if (kind == TextureGenerator::SmileyFaces) {
        r.push_back({1, 3});
        for (int i = 0; i < 500; ++i) {
            r.push_back({15, 25});
            if (style == 1)
                appendColour(r, 1, 255, 1, 255, 1, 255);
            else
                appendColour(r, 100, 255, 100, 255, 1, 255);
            r.push_back({-10, 155});
            r.push_back({-10, 155});
        }
    }
    return r;
}

// A mask of the given size: black (the shape) where `shows` says so.
PicturePtr maskPicture(int w, int h, const std::function<bool(int, int)>& shows)
{
    PicturePtr p = Picture::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p->setPixel(x, y, shows(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return p;
}

PicturePtr solidMask(int side)
{
    return maskPicture(side, side, [](int, int) { return true; });
}

// A five-pointed star in the top-left 15 x 15 of a larger picture, black
// beyond it too, so that using more than the 15 x 15 shows.
PicturePtr starLikeMask()
{
    PicturePtr p = Picture::create(24, 24);
    p->fill(qRgb(0, 0, 0));
    Graphics g(*p);
    g.setForeColor(Qt::white);
    g.fillRect(0, 0, 15, 15);
    g.setForeColor(Qt::black);
    g.fillPolygon(QPolygon({QPoint(7, 0), QPoint(9, 5), QPoint(14, 5), QPoint(10, 9), QPoint(12, 14),
                            QPoint(7, 11), QPoint(2, 14), QPoint(4, 9), QPoint(0, 5), QPoint(5, 5)}));
    return p;
}

PicturePtr faceLikeMask()
{
    PicturePtr p = Picture::create(32, 32);
    Graphics g(*p);
    g.setForeColor(Qt::black);
    g.fillOval(0, 0, 32, 32);
    g.setForeColor(Qt::white);
    g.fillOval(8, 8, 5, 6);
    g.fillOval(19, 8, 5, 6);
    g.fillRect(9, 21, 14, 3);
    return p;
}

// Shapes of one tile, written as plainly as possible: a new masked picture
// for every star or face, the slow way that the reused pictures stand in for.
PicturePtr plainShapes(int kind, RandomSource& random, const Picture* mask)
{
    PicturePtr work = Picture::create(Side, Side);
    Graphics g(*work);
    const int br = random.inRange(1, 255);
    const int bg = random.inRange(1, 255);
    const int bb = random.inRange(1, 255);
    g.setForeColor(QColor(br, bg, bb));
    g.fillRect(0, 0, Side, Side);
    const bool stars = kind == TextureGenerator::Stars;
    const int style = stars ? 0 : random.inRange(1, 3);
    for (int i = 0; i < (stars ? 550 : 500); ++i) {
        const int s = stars ? random.inRange(13, 20) : random.inRange(15, 25);
        PicturePtr shape = Picture::create(s, s);
        Graphics maskSurface(shape->mask());
        if (stars)
            maskSurface.drawPicture(*mask, 0, 0, s, s, 0, 0, 15, 15);
        else
            maskSurface.drawPicture(*mask, 0, 0, s, s, 0, 0, mask->width(), mask->height());
        int r, gr, b;
        if (style >= 2) {
            r = random.inRange(100, 255);
            gr = random.inRange(100, 255);
            b = random.inRange(1, 255);
        } else {
            r = random.inRange(1, 255);
            gr = random.inRange(1, 255);
            b = random.inRange(1, 255);
        }
        Graphics shapeSurface(*shape);
        shapeSurface.setForeColor(QColor(r, gr, b));
        shapeSurface.fillRect(0, 0, s, s);
        const int x = random.inRange(-10, 155);
        const int y = random.inRange(-10, 155);
        g.drawPicture(*shape, x, y);
    }
    return work;
}

} // namespace

class TextureGeneratorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomStaticTakesTheFirstSwatchesColumnByColumn_data()
    {
        QTest::addColumn<int>("count");
        for (int n = 2; n <= 6; ++n)
            QTest::addRow("%d colours", n) << n;
    }

    void randomStaticTakesTheFirstSwatchesColumnByColumn()
    {
        QFETCH(int, count);
        ScriptedRandom random;
        random.answer = [count](int index, int, int) { return 1 + index % count; };
        const TextureGenerator generator(nullptr, nullptr);
        const PicturePtr tile = generator.tile(TextureGenerator::RandomStatic, count, swatches, random);

        QCOMPARE(tile->size(), QSize(Side, Side));
        QCOMPARE(random.calls, Ranges(Pixels, Range(1, count)));
        for (int x = 0; x < Side; ++x) {
            for (int y = 0; y < Side; ++y) {
                const int draw = x * Side + y;
                if (tile->pixel(x, y) != swatches[static_cast<size_t>(draw % count)])
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not swatch %3").arg(x).arg(y).arg(draw % count)));
            }
        }
    }

    void randomStaticWithRealNumbersShowsEveryChosenSwatchAndNoOther()
    {
        RandomSource random(7);
        const PicturePtr tile = TextureGenerator::randomStatic(2, swatches, random);
        QSet<QRgb> seen;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                seen.insert(tile->pixel(x, y));
        QCOMPARE(seen, QSet<QRgb>({swatches[0], swatches[1]}));
    }

    void eachKindDrawsItsNumbersInOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("style");
        QTest::addColumn<Ranges>("expected");
        for (int style = 1; style <= 4; ++style) {
            QTest::addRow("dots style %d", style) << int(TextureGenerator::Dots) << style
                                                  << expectedShapeDraws(TextureGenerator::Dots, style);
            QTest::addRow("squares style %d", style) << int(TextureGenerator::Squares) << style
                                                     << expectedShapeDraws(TextureGenerator::Squares, style);
        }
        QTest::addRow("stars") << int(TextureGenerator::Stars) << 0 << expectedShapeDraws(TextureGenerator::Stars, 0);
        for (int style = 1; style <= 3; ++style)
            QTest::addRow("faces style %d", style) << int(TextureGenerator::SmileyFaces) << style
                                                   << expectedShapeDraws(TextureGenerator::SmileyFaces, style);
        Ranges fractal(48, Range(0, 255));
        fractal.push_back({1, 16});
        QTest::addRow("fractal") << int(TextureGenerator::Fractal) << 0 << fractal;
        QTest::addRow("no kind chosen") << -1 << 0 << Ranges();
        QTest::addRow("kind past the last row") << 6 << 0 << Ranges();
    }

    void eachKindDrawsItsNumbersInOrder()
    {
        QFETCH(int, kind);
        QFETCH(int, style);
        QFETCH(Ranges, expected);
        ScriptedRandom random;
        // The style is the fourth draw of every kind that has one.
        random.answer = [style](int index, int low, int) { return index == 3 && style > 0 ? style : low; };
        const TextureGenerator generator(starLikeMask(), faceLikeMask());
        const PicturePtr tile = generator.tile(kind, 2, swatches, random);
        QCOMPARE(tile->size(), QSize(Side, Side));
        QCOMPARE(random.calls.size(), expected.size());
        QCOMPARE(random.calls, expected);
    }

    void aBlankKindLeavesTheNewPictureAsMade()
    {
        ScriptedRandom random;
        const TextureGenerator generator(nullptr, nullptr);
        const PicturePtr tile = generator.tile(-1, 2, swatches, random);
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                QCOMPARE(tile->pixel(x, y), qRgb(255, 255, 255));
    }

    // One shape at (-10, -10) at the largest size, all others at (150, 150):
    // only the shape's bottom-right part shows, nothing wraps round, and the
    // shapes placed past the edge leave no mark.
    void shapesHangOverTheEdgesWithoutWrapping_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addRow("dots") << int(TextureGenerator::Dots) << 17;
        QTest::addRow("squares") << int(TextureGenerator::Squares) << 17;
        QTest::addRow("stars") << int(TextureGenerator::Stars) << 20;
        QTest::addRow("faces") << int(TextureGenerator::SmileyFaces) << 25;
    }

    void shapesHangOverTheEdgesWithoutWrapping()
    {
        QFETCH(int, kind);
        QFETCH(int, size);
        const QRgb background = qRgb(11, 22, 33);
        const QRgb colour = qRgb(200, 150, 100);
        ScriptedRandom random;
        random.answer = [&](int index, int low, int high) {
            switch (index) {
            case 0: return 11;
            case 1: return 22;
            case 2: return 33;
            default: break;
            }
            if (low == 13 || low == 15)
                return high;  // size
            if (low == -10)
                return random.calls.size() <= 12 ? -10 : 150;  // the first shape's x and y only
            if (low == 1 && (high == 3 || high == 4))
                return 1;  // style
            // The colour channels follow the size: red, green, blue.
            const Range before = random.calls[static_cast<size_t>(index) - 1];
            if (before.first == 13 || before.first == 15)
                return 200;
            const Range twoBefore = random.calls[static_cast<size_t>(index) - 2];
            return (twoBefore.first == 13 || twoBefore.first == 15) ? 150 : 100;
        };
        const TextureGenerator generator(solidMask(15), solidMask(30));
        const PicturePtr tile = generator.tile(kind, 2, swatches, random);

        const int reach = size - 10;  // the shape covers columns and rows 0 .. reach - 1
        QCOMPARE(tile->pixel(0, 0), colour);
        QCOMPARE(tile->pixel(2, 2), colour);
        for (int y = 0; y < Side; ++y) {
            for (int x = 0; x < Side; ++x) {
                if ((x >= reach || y >= reach) && tile->pixel(x, y) != background)
                    QFAIL(qPrintable(QStringLiteral("a mark at (%1, %2)").arg(x).arg(y)));
            }
        }
    }

    // A star is the top-left 15 x 15 of its mask, whatever the mask's size;
    // a face is the whole of its mask.
    void shapeMasksDecideWhichPixelsShow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lastShown");   // columns 0..lastShown show the shape
        QTest::addColumn<int>("firstHidden"); // columns from here on keep the background
        // Star mask: 30 x 30, black in columns 0..7 of its top-left 15 x 15 and
        // everywhere outside that square.
        QTest::addRow("star at its own size") << int(TextureGenerator::Stars) << 15 << 7 << 8;
        QTest::addRow("star scaled up") << int(TextureGenerator::Stars) << 20 << 8 << 13;
        // Face mask: 30 x 30, black in columns 0..14.
        QTest::addRow("face scaled down") << int(TextureGenerator::SmileyFaces) << 15 << 5 << 9;
        QTest::addRow("face scaled down less") << int(TextureGenerator::SmileyFaces) << 25 << 10 << 14;
    }

    void shapeMasksDecideWhichPixelsShow()
    {
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(int, lastShown);
        QFETCH(int, firstHidden);
        const PicturePtr starMask = maskPicture(30, 30, [](int x, int y) { return x < 8 || x >= 15 || y >= 15; });
        const PicturePtr faceMask = maskPicture(30, 30, [](int x, int) { return x < 15; });
        const QRgb background = qRgb(1, 1, 1);
        ScriptedRandom random;
        random.answer = [&](int index, int low, int high) {
            if (index < 3)
                return 1;  // background
            if (low == 13 || low == 15)
                return size >= low && size <= high ? size : low;
            if (low == -10)
                return random.calls.size() <= 12 ? 0 : 150;  // only the first shape on the tile
            if (high == 3)
                return 2;  // face style
            return 255;    // shape colours: white
        };
        const TextureGenerator generator(starMask, faceMask);
        const PicturePtr tile = generator.tile(kind, 2, swatches, random);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < Side; ++x) {
                const QRgb p = tile->pixel(x, y);
                if (x <= lastShown && p == background)
                    QFAIL(qPrintable(QStringLiteral("no shape at (%1, %2)").arg(x).arg(y)));
                if (x >= firstHidden && p != background)
                    QFAIL(qPrintable(QStringLiteral("shape at (%1, %2)").arg(x).arg(y)));
            }
        }
        for (int x = 0; x < Side; ++x)
            QCOMPARE(tile->pixel(x, size), background);
    }

    void missingMasksDrawNoShapesButTakeTheSameNumbers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("stars") << int(TextureGenerator::Stars);
        QTest::addRow("faces") << int(TextureGenerator::SmileyFaces);
    }

    void missingMasksDrawNoShapesButTakeTheSameNumbers()
    {
        QFETCH(int, kind);
        ScriptedRandom random;
        random.answer = [](int index, int low, int high) { return index < 3 ? 77 : (low + high) / 2; };
        const TextureGenerator generator(nullptr, nullptr);
        const PicturePtr tile = generator.tile(kind, 2, swatches, random);
        QCOMPARE(random.calls, expectedShapeDraws(kind, 2));
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                QCOMPARE(tile->pixel(x, y), qRgb(77, 77, 77));
    }

    // Stars and faces reuse one masked picture per size; the result must be
    // the one of a new picture per shape.
    void reusedShapePicturesGiveThePlainResult_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint64>("seed");
        for (quint64 seed : {1ull, 2ull, 99ull}) {
            QTest::addRow("stars, seed %llu", seed) << int(TextureGenerator::Stars) << seed;
            QTest::addRow("faces, seed %llu", seed) << int(TextureGenerator::SmileyFaces) << seed;
        }
    }

    void reusedShapePicturesGiveThePlainResult()
    {
        QFETCH(int, kind);
        QFETCH(quint64, seed);
        const PicturePtr star = starLikeMask();
        const PicturePtr face = faceLikeMask();
        RandomSource fastRandom(seed);
        RandomSource plainRandom(seed);
        const PicturePtr fast = TextureGenerator(star, face).shapes(kind, fastRandom);
        const PicturePtr plain = plainShapes(kind, plainRandom, kind == TextureGenerator::Stars ? star.get() : face.get());
        QCOMPARE(fast->image(), plain->image());
    }

    // Each count worked by hand. The orbit starts at (-1, 0), and the test
    // before each step looks at the squares of the point before that step;
    // the test's values are given in brackets.
    void fractalCountsAtKnownPoints_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addRow("cx -2, cy 2: (-1, 0), (-1, 2), (-5, -2) [0, 1, 5]") << 0 << 0 << 3;
        QTest::addRow("cx 1, cy 0: (-1, 0), (2, 0), (5, 0) [0, 1, 4]: 4 is out") << 300 << 150 << 3;
        QTest::addRow("cx 2, cy -2: (-1, 0), (3, -2), (7, -14) [0, 1, 13]: found out a step late") << 400 << 300 << 3;
        QTest::addRow("cx 0.5, cy 0: (-1, 0), (1.5, 0), (2.75, 0) [0, 1, 2.25, 7.56]") << 250 << 150 << 4;
        QTest::addRow("cx 0, cy 1: (-1, 0), (1, 1), (0, 3) [0, 1, 2, 9]") << 200 << 75 << 4;
        QTest::addRow("cx 0, cy -1 mirrors cy 1") << 200 << 225 << 4;
        QTest::addRow("cx 0.09, cy 0: [0, 1, 1.19, 1.63, 2.97, 9.37]") << 209 << 150 << 6;
        QTest::addRow("cx 0, cy 0: stays at (1, 0)") << 200 << 150 << 80;
        QTest::addRow("cx -2, cy 0: stays at (-1, 0)") << 0 << 150 << 80;
    }

    void fractalCountsAtKnownPoints()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(int, count);
        QCOMPARE(TextureGenerator::fractalCount(column, row), count);
    }

    // What holds at every point of the grid: the first two steps are always
    // taken (the squares tested are those of (0, 0) and of (-1, 0)) and the
    // count stops at the limit; an orbit and its mirror image in the real
    // axis escape together, so the grid is mirrored about its middle row; and
    // on that row (cy = 0) the orbit from -1 stays bounded exactly while
    // cx <= 0, where -1 lies within the bounded interval of x * x + cx.
    void fractalCountsOverTheWholeGrid()
    {
        using G = TextureGenerator;
        for (int i = 0; i < G::GridWidth; ++i) {
            for (int j = 0; j < G::GridHeight; ++j) {
                const int n = G::fractalCount(i, j);
                if (n < 3 || n > G::GridLimit)
                    QFAIL(qPrintable(QStringLiteral("count %1 at (%2, %3)").arg(n).arg(i).arg(j)));
                if (G::fractalCount(i, G::GridHeight - 1 - j) != n)
                    QFAIL(qPrintable(QStringLiteral("rows %1 and %2 differ in column %3")
                                         .arg(j).arg(G::GridHeight - 1 - j).arg(i)));
            }
        }
        const int axis = G::GridHeight / 2;
        for (int i = 0; i < G::GridWidth; ++i) {
            const bool bounded = i <= 200;  // cx = i / 100 - 2 <= 0
            if ((G::fractalCount(i, axis) == G::GridLimit) != bounded)
                QFAIL(qPrintable(QStringLiteral("column %1 of the middle row").arg(i)));
        }
    }

    // The palette entry of a point is its count plus the offset, modulo 16.
    void fractalGridColoursByCountAndOffset_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("entry");
        QTest::addRow("count 3, offset 1") << 0 << 0 << 1 << 4;
        QTest::addRow("count 3, offset 13 wraps to 0") << 0 << 0 << 13 << 0;
        QTest::addRow("count 3, offset 16") << 0 << 0 << 16 << 3;
        QTest::addRow("count 4, offset 13") << 250 << 150 << 13 << 1;
        QTest::addRow("count 4 in the top half, offset 7") << 200 << 75 << 7 << 11;
        QTest::addRow("count 80, offset 1") << 200 << 150 << 1 << 1;
        QTest::addRow("count 80, offset 16") << 200 << 150 << 16 << 0;
        QTest::addRow("count 6, offset 10") << 209 << 150 << 10 << 0;
        QTest::addRow("count 6, offset 9") << 209 << 150 << 9 << 15;
    }

    void fractalGridColoursByCountAndOffset()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(int, offset);
        QFETCH(int, entry);
        std::array<QRgb, 16> palette{};
        for (int k = 0; k < 16; ++k)
            palette[static_cast<size_t>(k)] = qRgb(k * 16, 255 - k * 16, k);
        const PicturePtr grid = TextureGenerator::fractalGrid(palette, offset);
        QCOMPARE(grid->size(), QSize(TextureGenerator::GridWidth, TextureGenerator::GridHeight));
        QCOMPARE(grid->pixel(column, row), palette[static_cast<size_t>(entry)]);
    }

    // Two palettes and offsets colour the grid differently but show the same
    // shape: a colour of one grid always stands where one colour of the other
    // does, and the other way round; the points of one colour have counts
    // that agree modulo 16.
    void fractalGridsShowTheSameShapeWhateverTheColours()
    {
        using G = TextureGenerator;
        std::array<QRgb, 16> warm{};
        std::array<QRgb, 16> cool{};
        for (int k = 0; k < 16; ++k) {
            warm[static_cast<size_t>(k)] = qRgb(255 - k * 8, k * 16, 0);
            cool[static_cast<size_t>(k)] = qRgb(0, k * 3, 255 - k * 16);
        }
        const PicturePtr a = G::fractalGrid(warm, 1);
        const PicturePtr b = G::fractalGrid(cool, 11);
        std::map<QRgb, QRgb> aToB;
        std::map<QRgb, QRgb> bToA;
        std::map<QRgb, int> countOfA;
        for (int j = 0; j < G::GridHeight; ++j) {
            for (int i = 0; i < G::GridWidth; ++i) {
                const QRgb ca = a->pixel(i, j);
                const QRgb cb = b->pixel(i, j);
                const int n = G::fractalCount(i, j) % 16;
                if (aToB.try_emplace(ca, cb).first->second != cb || bToA.try_emplace(cb, ca).first->second != ca
                    || countOfA.try_emplace(ca, n).first->second != n)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) breaks the shape").arg(i).arg(j)));
            }
        }
        QCOMPARE(aToB.size(), size_t(16));
    }

    // The palette is drawn first (red, green, blue of colour 0, then of
    // colour 1, ...), then the offset.
    void fractalTakesItsPaletteThenItsOffset()
    {
        ScriptedRandom random;
        // Every palette entry the same colour: the whole tile shows it.
        random.answer = [](int index, int low, int) {
            if (index == 48)
                return 5;
            return index % 3 == 0 ? 40 : (index % 3 == 1 ? 50 : 60) + low;
        };
        const PicturePtr tile = TextureGenerator::fractal(random);
        QCOMPARE(tile->size(), QSize(Side, Side));
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                QCOMPARE(tile->pixel(x, y), qRgb(40, 50, 60));
    }

    void randomizeDrawsASchemeThenEveryPixel_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<Ranges>("channels");
        QTest::addRow("scheme 1") << 1 << Ranges{{0, 255}, {90, 160}, {90, 170}};
        QTest::addRow("scheme 2") << 2 << Ranges{{90, 150}, {0, 255}, {80, 160}};
        QTest::addRow("scheme 3") << 3 << Ranges{{70, 150}, {90, 190}, {0, 255}};
        QTest::addRow("scheme 4") << 4 << Ranges{{0, 255}, {0, 255}, {0, 255}};
    }

    void randomizeDrawsASchemeThenEveryPixel()
    {
        QFETCH(int, scheme);
        QFETCH(Ranges, channels);
        ScriptedRandom random;
        // Each draw a number of its own within its range, so the order shows.
        random.answer = [scheme](int index, int low, int high) {
            return index == 0 ? scheme : low + ((index - 1) / 3) % (high - low + 1);
        };
        const PicturePtr tile = TextureGenerator::randomize(random);
        QCOMPARE(tile->size(), QSize(Side, Side));
        Ranges expected{{1, 4}};
        for (int i = 0; i < Pixels; ++i)
            expected.insert(expected.end(), channels.begin(), channels.end());
        QCOMPARE(random.calls, expected);
        for (int x = 0; x < Side; ++x) {
            for (int y = 0; y < Side; ++y) {
                const int step = x * Side + y;
                const auto value = [&](int c) {
                    const Range r = channels[static_cast<size_t>(c)];
                    return r.first + step % (r.second - r.first + 1);
                };
                if (tile->pixel(x, y) != qRgb(value(0), value(1), value(2)))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
            }
        }
    }

    void everyKindWithRealNumbersGivesAWholeTile()
    {
        RandomSource random;
        const TextureGenerator generator(starLikeMask(), faceLikeMask());
        for (int kind = -1; kind <= 5; ++kind) {
            const PicturePtr tile = generator.tile(kind, 6, swatches, random);
            QVERIFY(tile);
            QCOMPARE(tile->size(), QSize(Side, Side));
            QVERIFY(!tile->hasAlpha());
        }
        QCOMPARE(TextureGenerator::randomize(random)->size(), QSize(Side, Side));
    }
};

QTEST_MAIN(TextureGeneratorTest)
#include "test_TextureGenerator.moc"
