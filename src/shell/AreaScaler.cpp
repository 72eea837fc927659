/*
 * Scales a picture by exact area averaging. makeAxis precomputes, for each destination column or
 * row, which source indices overlap it and by how much. scale walks the destination rows: it adds
 * each overlapping source row, weighted vertically, into per-column sums, then combines those sums
 * horizontally for each destination pixel. Pixels of a source with alpha or a mask are converted
 * through sourceWeights, so transparency scales their colour. RoundingDivider turns each total
 * into a rounded 8-bit value.
 */
#include "shell/AreaScaler.h"

#include "platform/FrameworkException.h"

#include <algorithm>
#include <vector>

namespace {

// Which source pixels cover each destination pixel along one axis, and by
// how much: destination d covers [d src, (d + 1) src) and source s covers
// [s dst, (s + 1) dst), in units of 1 / (src dst) of the whole length.
struct Axis
{
    std::vector<int> first;           // first source index, per destination
    std::vector<int> offset;          // start of its weights in `weights`
    std::vector<int> count;           // number of source indices
    // The weights of all destinations are stored back to back; offset and count pick out one
    // destination's slice.
    std::vector<std::uint32_t> weights;
};

Axis makeAxis(int src, int dst)
{
    Axis axis;
    axis.first.resize(static_cast<size_t>(dst));
    axis.offset.resize(static_cast<size_t>(dst));
    axis.count.resize(static_cast<size_t>(dst));
    for (int d = 0; d < dst; ++d) {
        // With src 3 and dst 2, destination 0 covers [0,3) and takes source 0 with weight 2 and
        // source 1 with weight 1; destination 1 covers [3,6) and takes source 1 with weight 1 and
        // source 2 with weight 2. Each destination's weights sum to src.
        const std::int64_t lo = std::int64_t(d) * src;
        const std::int64_t hi = std::int64_t(d + 1) * src;
        const int s0 = static_cast<int>(lo / dst);
        // Using hi - 1 leaves out a source pixel that starts exactly at hi, which would otherwise
        // get a zero weight.
        const int s1 = static_cast<int>((hi - 1) / dst);
        axis.first[size_t(d)] = s0;
        axis.offset[size_t(d)] = static_cast<int>(axis.weights.size());
        axis.count[size_t(d)] = s1 - s0 + 1;
        for (int s = s0; s <= s1; ++s) {
            const std::int64_t a = std::max(lo, std::int64_t(s) * dst);
            const std::int64_t b = std::min(hi, std::int64_t(s + 1) * dst);
            axis.weights.push_back(static_cast<std::uint32_t>(b - a));
        }
    }
    return axis;
}

// round(n / d), halves up, exactly; n and d stay below 2^53, so the double
// quotient is within one of the answer and one correction step settles it.
struct RoundingDivider
{
    explicit RoundingDivider(std::uint64_t divisor) : d(divisor), half(divisor / 2), inverse(1.0 / double(divisor)) {}

    std::uint32_t operator()(std::uint64_t n) const
    {
        // Adding half turns the floored quotient into rounding with halves up; for example, d = 4
        // and n = 6 give m = 8 and q = 2, so 1.5 rounds to 2.
        const std::uint64_t m = n + half;
        std::uint64_t q = static_cast<std::uint64_t>(double(m) * inverse);
        // The double estimate can be off by one in either direction, and these checks bring it to
        // floor(m / d).
        if (q * d > m)
            --q;
        else if ((q + 1) * d <= m)
            ++q;
        return static_cast<std::uint32_t>(q);
    }

    std::uint64_t d;
    std::uint64_t half;
    double inverse;
};

} // namespace

void AreaScaler::sourceWeights(QRgb stored, bool hasAlpha, int maskGrey, std::uint32_t& opacity,
                               std::uint32_t& red, std::uint32_t& green, std::uint32_t& blue)
{
    // k is 255 where there is no mask (grey 0) and 0 where the mask pixel is white, so a white
    // mask pixel contributes no opacity and no colour.
    const std::uint32_t k = static_cast<std::uint32_t>(255 - maskGrey);
    const std::uint32_t a = hasAlpha ? std::uint32_t(qAlpha(stored)) : 255u;
    opacity = a * k;
    red = std::uint32_t(qRed(stored)) * k;
    green = std::uint32_t(qGreen(stored)) * k;
    blue = std::uint32_t(qBlue(stored)) * k;
}

PicturePtr AreaScaler::scale(const Picture& source, int width, int height)
{
    // The opaque path below writes what sourceWeights would give for alpha 255 and mask grey 0:
    // opacity 65025 and each channel times 255.
    const bool opaque = !source.hasAlpha() && !source.hasMask();
    PicturePtr result = opaque ? Picture::create(width, height) : Picture::createWithAlpha(width, height);

    const int sw = source.width();
    const int sh = source.height();
    const Axis across = makeAxis(sw, width);
    const Axis down = makeAxis(sh, height);
    const Picture* mask = source.maskIfAny();
    const bool alpha = source.hasAlpha();

    // One converted source row, and the vertical sums of one destination
    // row; each sum stays below sh x 65025 < 2^32.
    std::vector<std::uint32_t> row(size_t(sw) * 4);
    std::vector<std::uint32_t> sums(size_t(sw) * 4);
    // The weights of one destination pixel sum to sw x sh, and every converted value carries an
    // extra factor of 255, so this divisor brings a full-opacity total back to 255.
    const RoundingDivider divide(std::uint64_t(255) * std::uint64_t(sw) * std::uint64_t(sh));

    for (int y = 0; y < height; ++y) {
        // The sums hold one destination row only, so they start from zero for each row.
        std::fill(sums.begin(), sums.end(), 0u);
        const int t0 = down.first[size_t(y)];
        const std::uint32_t* wy = down.weights.data() + down.offset[size_t(y)];
        for (int i = 0; i < down.count[size_t(y)]; ++i) {
            const int t = t0 + i;
            const QRgb* in = source.constScanLine(t);
            const QRgb* maskIn = mask ? mask->constScanLine(t) : nullptr;
            std::uint32_t* r = row.data();
            if (opaque) {
                for (int s = 0; s < sw; ++s, r += 4) {
                    const QRgb c = in[s];
                    r[0] = 65025u;
                    r[1] = std::uint32_t(qRed(c)) * 255u;
                    r[2] = std::uint32_t(qGreen(c)) * 255u;
                    r[3] = std::uint32_t(qBlue(c)) * 255u;
                }
            } else {
                for (int s = 0; s < sw; ++s, r += 4)
                    sourceWeights(in[s], alpha, maskIn ? qGray(maskIn[s]) : 0, r[0], r[1], r[2], r[3]);
            }
            const std::uint32_t w = wy[i];
            const std::uint32_t* from = row.data();
            std::uint32_t* to = sums.data();
            for (size_t n = 0; n < sums.size(); ++n)
                to[n] += w * from[n];
        }

        QRgb* out = result->scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t* wx = across.weights.data() + across.offset[size_t(x)];
            // v starts at the four sums (opacity, red, green, blue) of the first source column
            // that this destination column covers.
            const std::uint32_t* v = sums.data() + size_t(across.first[size_t(x)]) * 4;
            // 64 bits are needed because the horizontal weights multiply in another factor of up
            // to sw on top of the vertical sums.
            std::uint64_t o = 0, r = 0, g = 0, b = 0;
            for (int i = 0; i < across.count[size_t(x)]; ++i, v += 4) {
                const std::uint64_t w = wx[i];
                o += w * v[0];
                r += w * v[1];
                g += w * v[2];
                b += w * v[3];
            }
            // An opaque result drops the opacity total, which here always works out to 255.
            if (opaque)
                out[x] = qRgb(int(divide(r)), int(divide(g)), int(divide(b)));
            else
                out[x] = qRgba(int(divide(r)), int(divide(g)), int(divide(b)), int(divide(o)));
        }
    }
    return result;
}
