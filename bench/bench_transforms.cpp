/*
 * Times four Module1 transforms and Picture::create over six sizes, from 640 x 480 to 4000 x 4000,
 * registering each case with MIROVANE_BENCH. Each transform case makes its noise picture once per
 * size, and the timed closure works on that same picture on every run.
 */
#include "BenchHarness.h"

#include "platform/Picture.h"
#include "shell/Module1Transforms.h"

#include <QRandomGenerator>

namespace {

const std::vector<QSize> sizes = {{640, 480}, {1000, 1000}, {1920, 1080}, {2000, 2000}, {4000, 3000}, {4000, 4000}};

// Seeded with 1, so every run gets the same opaque pixels: alpha is forced to 0xff and the low 24
// bits are random.
PicturePtr noise(QSize size)
{
    PicturePtr p = Picture::create(size.width(), size.height());
    QRandomGenerator rng(1);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffffu);
    }
    return p;
}

MIROVANE_BENCH("transform/Rotate90CW", sizes, [](QSize s) {
    PicturePtr p = noise(s);
    return [p] { Module1::Rotate90CW(p); };
});
MIROVANE_BENCH("transform/FlipHorz", sizes, [](QSize s) {
    PicturePtr p = noise(s);
    return [p] { Module1::FlipHorz(p); };
});
MIROVANE_BENCH("transform/FlipVert", sizes, [](QSize s) {
    PicturePtr p = noise(s);
    return [p] { Module1::FlipVert(p); };
});
MIROVANE_BENCH("transform/Transparent", sizes, [](QSize s) {
    PicturePtr p = noise(s);
    return [p] { Module1::Transparent(p); };
});

} // namespace
namespace {
MIROVANE_BENCH("picture/create", sizes, [](QSize s) {
    return [s] { Picture::create(s.width(), s.height()); };
});
}
