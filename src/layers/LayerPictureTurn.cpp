/*
 * Turns or mirrors a picture by mapping the kind to a PictureMoves move. The colours, and any
 * mask, are then written straight into a new picture of the moved size.
 */
#include "layers/LayerPictureTurn.h"

#include "shell/Module1Transforms.h"

namespace {

PictureMoves::Move moveOf(LayerPictureTurn::Kind kind)
{
    switch (kind) {
    case LayerPictureTurn::Kind::RotateCCW: return PictureMoves::Move::TurnCCW;
    case LayerPictureTurn::Kind::FlipHorz: return PictureMoves::Move::FlipHorz;
    case LayerPictureTurn::Kind::FlipVert: return PictureMoves::Move::FlipVert;
    // RotateCW, and any value outside the enum, falls through to TurnCW.
    case LayerPictureTurn::Kind::RotateCW: break;
    }
    return PictureMoves::Move::TurnCW;
}

} // namespace

PicturePtr LayerPictureTurn::Turned(const PicturePtr& source, Kind kind)
{
    if (!source)
        return nullptr;
    // The picture and its mask are written straight into the result: one
    // pass each, whatever the kind.
    const PictureMoves::Move move = moveOf(kind);
    const QSize size = PictureMoves::movedSize(source->size(), move);
    PicturePtr result = Picture::createToOverwrite(size.width(), size.height());
    PictureMoves::moveColours(*source, *result, move);
    // A source without a mask gives a result without one.
    if (const Picture* sourceMask = source->maskIfAny())
        PictureMoves::moveStored(*sourceMask, result->maskToOverwrite(), move);
    return result;
}
