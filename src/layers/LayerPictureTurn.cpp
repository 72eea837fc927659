#include "layers/LayerPictureTurn.h"

#include "shell/Module1Transforms.h"

#include <cstring>

PicturePtr LayerPictureTurn::once(const PicturePtr& picture, Kind kind)
{
    switch (kind) {
    case Kind::FlipHorz: return Module1::FlipHorz(picture);
    case Kind::FlipVert: return Module1::FlipVert(picture);
    case Kind::RotateCW:
    case Kind::RotateCCW: break;
    }
    return Module1::Rotate90CW(picture);
}

PicturePtr LayerPictureTurn::Turned(const PicturePtr& source, Kind kind)
{
    if (!source)
        return nullptr;
    const int steps = kind == Kind::RotateCCW ? 3 : 1;
    PicturePtr result = source;
    for (int i = 0; i < steps; ++i)
        result = once(result, kind);

    if (const Picture* sourceMask = source->maskIfAny()) {
        PicturePtr mask = sourceMask->clone();
        for (int i = 0; i < steps; ++i)
            mask = once(mask, kind);
        Picture& target = result->mask();
        const size_t rowBytes = sizeof(QRgb) * static_cast<size_t>(result->width());
        for (int y = 0; y < result->height(); ++y)
            std::memcpy(target.scanLine(y), mask->constScanLine(y), rowBytes);
    }
    return result;
}
