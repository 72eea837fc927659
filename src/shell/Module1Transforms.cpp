#include "shell/Module1Transforms.h"

#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "shell/Module1Globals.h"
#include "shell/cLayer.h"

#include <algorithm>
#include <cstring>

namespace {

using PictureMoves::Move;

// Stored colour of a pixel as an opaque QRgb, whatever the storage.
inline QRgb opaqueColour(QRgb stored, bool alpha)
{
    return (alpha ? qUnpremultiply(stored) : stored) | 0xff000000u;
}

inline qsizetype strideOf(const Picture& p)
{
    return p.image().bytesPerLine() / qsizetype(sizeof(QRgb));
}

// Rows [y0, y0 + count) of a W x H source, given from `rows` on with
// `stride`, turned into `target`. Clockwise (x, y) lands at (H - 1 - y, x),
// counter-clockwise at (y, W - 1 - x). Each output row gets `count`
// neighbouring pixels, and the source rows read stay in the first-level
// cache from one column to the next.
void turnRows(const QRgb* rows, qsizetype stride, int y0, int count, int W, int H, Picture& target, bool clockwise)
{
    for (int x = 0; x < W; ++x) {
        const QRgb* in = rows + x;
        if (clockwise) {
            QRgb* out = target.scanLine(x) + (H - 1 - y0);
            for (int i = 0; i < count; ++i)
                out[-i] = in[i * stride];
        } else {
            QRgb* out = target.scanLine(W - 1 - x) + y0;
            for (int i = 0; i < count; ++i)
                out[i] = in[i * stride];
        }
    }
}

// Rows per band of a turn: enough for whole cache lines of output, few
// enough that a band of a wide picture stays in the second-level cache.
int bandRows(int width)
{
    return std::clamp((512 * 1024) / std::max(width, 1), 16, 64);
}

void turnStored(const Picture& source, Picture& target, bool clockwise)
{
    const int W = source.width();
    const int H = source.height();
    const qsizetype stride = strideOf(source);
    const int band = bandRows(W);
    for (int y0 = 0; y0 < H; y0 += band)
        turnRows(source.constScanLine(y0), stride, y0, std::min(band, H - y0), W, H, target, clockwise);
}

// A turn that draws the source over white first, a band of rows at a
// time, so no whole drawn copy is ever made.
void turnDrawn(const Picture& source, Picture& target, bool clockwise)
{
    const int W = source.width();
    const int H = source.height();
    const int rows = std::min(bandRows(W), H);
    PicturePtr band = Picture::create(W, rows);
    const qsizetype stride = strideOf(*band);
    for (int y0 = 0; y0 < H; y0 += rows) {
        const int count = std::min(rows, H - y0);
        band->fill(0xffffffffu);
        Graphics(*band).drawPicture(source, 0, -y0);
        turnRows(band->constScanLine(0), stride, y0, count, W, H, target, clockwise);
    }
}

void flip(const Picture& source, Picture& target, bool horizontal, bool opaque)
{
    const int w = source.width();
    const int h = source.height();
    const bool alpha = opaque && source.hasAlpha();
    for (int y = 0; y < h; ++y) {
        const QRgb* in = source.constScanLine(y);
        QRgb* out = target.scanLine(horizontal ? y : h - 1 - y);
        if (alpha) {
            for (int x = 0; x < w; ++x)
                out[horizontal ? w - 1 - x : x] = opaqueColour(in[x], true);
        } else if (horizontal) {
            std::reverse_copy(in, in + w, out);
        } else {
            std::memcpy(out, in, sizeof(QRgb) * size_t(w));
        }
    }
}

void checkTarget(const Picture& source, const Picture& target, Move move)
{
    if (target.size() != PictureMoves::movedSize(source.size(), move))
        throw FrameworkException::outOfBounds(QStringLiteral("The target does not have the moved size."));
}

} // namespace

namespace PictureMoves {

QSize movedSize(QSize size, Move move)
{
    return move == Move::TurnCW || move == Move::TurnCCW ? size.transposed() : size;
}

void moveColours(const Picture& source, Picture& target, Move move)
{
    checkTarget(source, target, move);
    switch (move) {
    case Move::TurnCW:
    case Move::TurnCCW:
        // A plain opaque picture draws as itself, so it is read directly.
        if (source.hasMask() || source.hasAlpha())
            turnDrawn(source, target, move == Move::TurnCW);
        else
            turnStored(source, target, move == Move::TurnCW);
        return;
    case Move::FlipHorz:
    case Move::FlipVert:
        flip(source, target, move == Move::FlipHorz, true);
        return;
    }
}

void moveStored(const Picture& source, Picture& target, Move move)
{
    checkTarget(source, target, move);
    switch (move) {
    case Move::TurnCW:
    case Move::TurnCCW:
        turnStored(source, target, move == Move::TurnCW);
        return;
    case Move::FlipHorz:
    case Move::FlipVert:
        flip(source, target, move == Move::FlipHorz, false);
        return;
    }
}

} // namespace PictureMoves

namespace Module1 {

namespace {

PicturePtr moved(const PicturePtr& source, Move move)
{
    if (!source)
        return nullptr;
    const QSize size = PictureMoves::movedSize(source->size(), move);
    PicturePtr result = Picture::createToOverwrite(size.width(), size.height());
    PictureMoves::moveColours(*source, *result, move);
    return result;
}

} // namespace

PicturePtr Rotate90CW(const PicturePtr& source)
{
    return moved(source, Move::TurnCW);
}

PicturePtr FlipHorz(const PicturePtr& source)
{
    return moved(source, Move::FlipHorz);
}

PicturePtr FlipVert(const PicturePtr& source)
{
    return moved(source, Move::FlipVert);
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
    // Every pixel of the mask is written below.
    Picture& mask = picture->maskToOverwrite();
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
