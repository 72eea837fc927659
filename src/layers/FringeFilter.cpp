#include "layers/FringeFilter.h"

#include "platform/Graphics.h"
#include "shell/Module1Transforms.h"

#include <cstring>

void FringeFilter::Defringe(Picture& picture, int threshold)
{
    const int w = picture.width();
    const int h = picture.height();
    if (picture.hasAlpha()) {
        // Never one of the tool's own pictures; compared by plain colour.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb c = picture.pixel(x, y);
                if (qRed(c) >= threshold && qGreen(c) >= threshold && qBlue(c) >= threshold)
                    picture.setPixel(x, y, qRgba(255, 255, 255, qAlpha(c)));
            }
        }
        return;
    }
    const unsigned v = static_cast<unsigned>(threshold);
    for (int y = 0; y < h; ++y) {
        QRgb* line = picture.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            const unsigned r = (c >> 16) & 0xffu;
            const unsigned g = (c >> 8) & 0xffu;
            const unsigned b = c & 0xffu;
            // Branch-free, so the row loop vectorises.
            const bool light = (r >= v) & (g >= v) & (b >= v);
            line[x] = light ? 0xffffffffu : c;
        }
    }
}

void FringeFilter::buildMask(const PicturePtr& picture)
{
    Module1::CreateMask(true, picture);
}

PicturePtr FringeFilter::Preview(const Picture& source, int width, int threshold)
{
    const int h = source.height();
    PicturePtr copy = Picture::create(width, h);
    copy->graphics().drawPicture(source, 0, 0, width, h, 0, 0, source.width(), h);
    Defringe(*copy, threshold);
    buildMask(copy);
    return copy;
}

void FringeFilter::Apply(Picture& picture, int threshold)
{
    const int w = picture.width();
    const int h = picture.height();
    PicturePtr copy = Picture::create(w, h);
    copy->graphics().drawPicture(picture, 0, 0);
    Defringe(*copy, threshold);
    buildMask(copy);
    const Picture& copyMask = copy->mask();
    // Made (when missing) before anything of the picture is touched.
    Picture& mask = picture.mask();

    picture.fill(0xffffffffu);
    picture.graphics().drawPicture(*copy, 0, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(mask.scanLine(y), copyMask.constScanLine(y), sizeof(QRgb) * static_cast<size_t>(w));
}
