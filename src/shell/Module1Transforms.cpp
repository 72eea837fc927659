#include "shell/Module1Transforms.h"

#include "platform/Graphics.h"
#include "shell/Module1Globals.h"

#include <algorithm>

namespace {

// Stored colour of a pixel as an opaque QRgb, whatever the storage.
inline QRgb opaqueColour(QRgb stored, bool alpha)
{
    return (alpha ? qUnpremultiply(stored) : stored) | 0xff000000u;
}

} // namespace

namespace Module1 {

PicturePtr Rotate90CW(const PicturePtr& source)
{
    if (!source)
        return nullptr;
    const int w = source->width();
    const int h = source->height();
    PicturePtr result = Picture::create(h, w);
    // Drawing applies the mask and alpha over white; a plain opaque picture
    // draws as itself, so it is read directly.
    PicturePtr working;
    const Picture* from = source.get();
    if (source->hasMask() || source->hasAlpha()) {
        working = Picture::create(w, h);
        working->graphics().drawPicture(*source, 0, 0);
        from = working.get();
    }
    // Tiles keep both the rows read and the rows written in cache.
    constexpr int tile = 64;
    const qsizetype fromStride = from->image().bytesPerLine() / 4;
    const QRgb* fromBits = from->constScanLine(0);
    for (int by = 0; by < w; by += tile) {
        const int yEnd = std::min(by + tile, w);
        for (int bx = 0; bx < h; bx += tile) {
            const int xEnd = std::min(bx + tile, h);
            for (int y = by; y < yEnd; ++y) {
                QRgb* out = result->scanLine(y);
                for (int x = bx; x < xEnd; ++x)
                    out[x] = fromBits[(h - 1 - x) * fromStride + y];
            }
        }
    }
    return result;
}

PicturePtr FlipHorz(const PicturePtr& source)
{
    if (!source)
        return nullptr;
    const int w = source->width();
    const int h = source->height();
    const bool alpha = source->hasAlpha();
    PicturePtr result = Picture::create(w, h);
    for (int y = 0; y < h; ++y) {
        const QRgb* in = source->constScanLine(y);
        QRgb* out = result->scanLine(y);
        if (alpha) {
            for (int x = 0; x < w; ++x)
                out[w - 1 - x] = opaqueColour(in[x], true);
        } else {
            std::reverse_copy(in, in + w, out);
        }
    }
    return result;
}

PicturePtr FlipVert(const PicturePtr& source)
{
    if (!source)
        return nullptr;
    const int w = source->width();
    const int h = source->height();
    const bool alpha = source->hasAlpha();
    PicturePtr result = Picture::create(w, h);
    for (int y = 0; y < h; ++y) {
        const QRgb* in = source->constScanLine(y);
        QRgb* out = result->scanLine(h - 1 - y);
        if (alpha) {
            for (int x = 0; x < w; ++x)
                out[x] = opaqueColour(in[x], true);
        } else {
            std::copy(in, in + w, out);
        }
    }
    return result;
}

PicturePtr Transparent(const PicturePtr& source)
{
    if (!source)
        return nullptr;
    const int w = source->width();
    const int h = source->height();
    const bool alpha = source->hasAlpha();
    PicturePtr result = Picture::createWithAlpha(w, h);
    for (int y = 0; y < h; ++y) {
        const QRgb* in = source->constScanLine(y);
        QRgb* out = result->scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Opaque pure white stays transparent; every other colour is
            // copied with its own alpha.
            if (in[x] != 0xffffffffu)
                out[x] = alpha ? in[x] : (in[x] | 0xff000000u);
        }
    }
    return result;
}

void CreateMask(bool whiteIsTransparent, const PicturePtr& picture)
{
    if (!useThisLayer || !useThisLayer->Image || !picture)
        return;
    Picture& mask = picture->mask();
    if (!whiteIsTransparent) {
        mask.fill(0xff000000u);
        return;
    }
    const int w = picture->width();
    const int h = picture->height();
    const bool alpha = picture->hasAlpha();
    for (int y = 0; y < h; ++y) {
        const QRgb* in = picture->constScanLine(y);
        QRgb* out = mask.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = alpha ? qUnpremultiply(in[x]) : in[x];
            out[x] = (c & 0x00ffffffu) == 0x00ffffffu ? 0xffffffffu : 0xff000000u;
        }
    }
}

} // namespace Module1
