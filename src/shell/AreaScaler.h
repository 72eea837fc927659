#pragma once

#include "platform/Picture.h"

#include <cstdint>

// Scales a picture by area averaging: every destination pixel is the mean of
// the source area it covers, each source pixel weighted by how much of it
// lies under the destination pixel and by how opaque it is. Shrinking a
// large picture keeps its detail as an average instead of skipping pixels,
// and transparent pixels lend no colour to the edges next to them.
//
// The arithmetic is exact integer arithmetic, so the result is the same
// however it is computed:
//   opacity of a source pixel   O = alpha x (255 - mask grey)          (0..65025)
//   colour weight of a channel  Q = premultiplied channel x (255 - mask grey)
//   weight of source (s, t) in destination (x, y) = wx(s, x) x wy(t, y), where
//   wx(s, x) is the overlap of [x sw, (x + 1) sw) and [s dw, (s + 1) dw)
//   (and wy likewise), so the weights of one destination pixel sum to sw x sh;
//   destination alpha   = round(sum(w O) / (255 sw sh))
//   destination channel = round(sum(w Q) / (255 sw sh))   (premultiplied)
// with round() halves up.
class AreaScaler
{
public:
    // The picture as it draws (its alpha and its mask applied), scaled to
    // width x height. A picture without alpha and without a mask gives an
    // opaque picture; any other gives one with an alpha channel. Throws
    // FrameworkException for a size a picture cannot have.
    static PicturePtr scale(const Picture& source, int width, int height);

    // The two weights of one stored pixel, as defined above. `maskGrey` is
    // the grey level of the mask pixel (0 where there is no mask).
    static void sourceWeights(QRgb stored, bool hasAlpha, int maskGrey, std::uint32_t& opacity,
                              std::uint32_t& red, std::uint32_t& green, std::uint32_t& blue);
};
