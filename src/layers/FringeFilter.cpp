#include "layers/FringeFilter.h"

#include "platform/Graphics.h"
#include "shell/AreaScaler.h"
#include "shell/Module1Transforms.h"

#include <algorithm>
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

int FringeFilter::bandRows(int width)
{
    return std::clamp((256 * 1024) / std::max(width, 1), 1, 64);
}

void FringeFilter::applyRows(const Picture& source, int top, const PicturePtr& band, int threshold)
{
    band->fill(0xffffffffu);
    Graphics(*band).drawPicture(source, 0, -top);
    Defringe(*band, threshold);
    Module1::CreateMask(true, band);
}

PicturePtr FringeFilter::Preview(const Picture& source, int width, int threshold, int top, int rows)
{
    const int h = source.height();
    top = std::clamp(top, 0, h - 1);
    const int count = rows < 0 ? h - top : std::clamp(rows, 1, h - top);
    // Band by band, as Apply works: the height is not scaled, so squeezing
    // a band gives exactly the rows that squeezing the whole would.
    const int bandHeight = std::min(bandRows(source.width()), count);
    PicturePtr band = Picture::create(source.width(), bandHeight);
    band->mask();
    PicturePtr result;
    for (int done = 0; done < count; done += bandHeight) {
        applyRows(source, top + done, band, threshold);
        const PicturePtr squeezed = AreaScaler::scale(*band, width, bandHeight);
        if (!result)
            result = squeezed->hasAlpha() ? Picture::createWithAlpha(width, count) : Picture::create(width, count);
        for (int i = 0; i < bandHeight && done + i < count; ++i)
            std::memcpy(result->scanLine(done + i), squeezed->constScanLine(i), sizeof(QRgb) * size_t(width));
    }
    return result;
}

void FringeFilter::Apply(Picture& picture, int threshold)
{
    const int w = picture.width();
    const int h = picture.height();
    // One band at a time: each band is read, cleaned and written back
    // before the next, whose rows are still untouched.
    const int rows = std::min(bandRows(w), h);
    PicturePtr band = Picture::create(w, rows);
    band->mask();
    Picture& mask = picture.mask();

    const size_t rowBytes = sizeof(QRgb) * static_cast<size_t>(w);
    for (int top = 0; top < h; top += rows) {
        const int count = std::min(rows, h - top);
        applyRows(picture, top, band, threshold);
        const Picture* bandMask = band->maskIfAny();
        for (int i = 0; i < count; ++i) {
            // Opaque, as drawing the cleaned copy over white leaves them.
            const QRgb* in = band->constScanLine(i);
            QRgb* out = picture.scanLine(top + i);
            for (int x = 0; x < w; ++x)
                out[x] = in[x] | 0xff000000u;
            std::memcpy(mask.scanLine(top + i), bandMask->constScanLine(i), rowBytes);
        }
    }
}
