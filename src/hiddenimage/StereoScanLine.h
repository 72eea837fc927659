#pragma once

#include <QRgb>

#include <algorithm>

// One scan line of a hidden-image stereogram: link the columns that must
// show the same pixel, then fill from the right.
//
// Column x at depth value d links column x - half with that column plus
// sep (half = sep div 2); a column keeps the first link made from it, links
// with an end outside the line are dropped. Filling from the right then
// gives an unlinked column the background's pixel and a linked one the
// already final pixel of its right end.
namespace StereoScanLine {

// One depth value's link, so that a pixel costs one table lookup.
struct Link
{
    int half;  // sep div 2
    int sep;
};

struct Tables
{
    // `separations` holds the 256 separations of the depth values.
    explicit Tables(const int* separations)
    {
        for (int i = 0; i < 256; ++i) {
            const int s = separations[i];
            links[i] = Link{s / 2, s};
            anyNegative = anyNegative || s < 0;
            maxHalf = std::max(maxHalf, s / 2);
            maxReach = std::max(maxReach, s - s / 2);
        }
    }

    Link links[256];
    // True when some separation is negative (distances outside the sliders'
    // ranges): links may then point left, to columns not yet filled.
    bool anyNegative = false;
    // Columns from maxHalf on link no column left of the line; columns up
    // to width - 1 - maxReach link no column right of it.
    int maxHalf = 0;
    int maxReach = 0;
};

// Depth value of an opaque depth-map pixel: its red channel, or the Mid
// Point grey for pixels whose red, green and blue are all below 5.
template <bool MidPoint>
inline int depthOf(QRgb p, int midPoint)
{
    // Below 8 in every channel is the rare case; only then look closer.
    if (MidPoint && (p & 0xf8f8f8u) == 0 && (p & 0x070000u) < 0x050000u && (p & 0x0700u) < 0x0500u
        && (p & 0x07u) < 0x05u)
        return midPoint;
    return int((p >> 16) & 0xffu);
}

template <bool MidPoint, bool Checked>
inline void linkColumns(const QRgb* depth, int* same, int from, int to, int x2, const Tables& t, int midPoint)
{
    for (int x = from; x < to; ++x) {
        // A link never starts right of the column that makes it, so each
        // entry is reset just before the first link that may read it.
        same[x] = x;
        const Link link = t.links[depthOf<MidPoint>(depth[x], midPoint)];
        const int left = x - link.half;
        const int right = left + link.sep;
        if ((!Checked || (left >= 0 && right <= x2)) && same[left] == left)
            same[left] = right;
    }
}

// Background pixel x is background[columns[x]]: few columns are unlinked,
// so the background is kept folded and looked up only for those.
inline void fill(const QRgb* background, const int* columns, QRgb* out, const int* same, int width)
{
    for (int x = width - 1; x >= 0; --x) {
        const int to = same[x];
        out[x] = to == x ? background[columns[x]] : out[to];
    }
}

// `same` holds width entries of scratch space. `depth` is the scan line of
// an opaque depth map, `background` and `columns` give that of the tiled
// background (see fill), `out` receives the stereogram's scan line.
template <bool MidPoint>
inline void render(const QRgb* depth, const QRgb* background, const int* columns, QRgb* out, int* same,
                   int width, const Tables& t, int midPoint)
{
    const int x2 = width - 1;
    if (!t.anyNegative) {
        // The middle of the line needs no range checks.
        const int safeFrom = std::min(t.maxHalf, width);
        const int safeTo = std::max(safeFrom, width - t.maxReach);
        linkColumns<MidPoint, true>(depth, same, 0, safeFrom, x2, t, midPoint);
        linkColumns<MidPoint, false>(depth, same, safeFrom, safeTo, x2, t, midPoint);
        linkColumns<MidPoint, true>(depth, same, safeTo, width, x2, t, midPoint);
        fill(background, columns, out, same, width);
        return;
    }
    for (int x = 0; x <= x2; ++x) {
        same[x] = x;
        out[x] = 0xffffffffu;  // a column read before it is filled shows white
    }
    for (int x = 0; x <= x2; ++x) {
        const Link link = t.links[depthOf<MidPoint>(depth[x], midPoint)];
        const int left = x - link.half;
        const int right = left + link.sep;
        if (left >= 0 && left <= x2 && right >= 0 && right <= x2 && same[left] == left)
            same[left] = right;
    }
    fill(background, columns, out, same, width);
}

} // namespace StereoScanLine
