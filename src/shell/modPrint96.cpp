/*
 * Turns pictures made at 72 per inch into another resolution: ScaledSize works out the new size,
 * and ConvertToDPI draws the whole source stretched into a new picture of that size.
 */
#include "shell/modPrint96.h"

#include "platform/Graphics.h"

#include <cmath>

namespace modPrint96 {

QSize ScaledSize(int width, int height, double dpi)
{
    // For example, a 100 x 50 picture at 96 dpi has a factor of 1.333…, so it becomes 133 x 66
    // after truncation.
    const double factor = dpi / 72.0;
    const double w = std::trunc(width * factor);
    const double h = std::trunc(height * factor);
    // Clamped only so the conversion to int is defined; callers check range.
    auto toInt = [](double v) { return static_cast<int>(std::clamp(v, -1.0, 2147483647.0)); };
    return QSize(toInt(w), toInt(h));
}

PicturePtr ConvertToDPI(const Picture& picture, double dpi)
{
    const QSize size = ScaledSize(picture.width(), picture.height(), dpi);
    PicturePtr result = Picture::create(size.width(), size.height());
    result->graphics().drawPicture(picture, 0, 0, size.width(), size.height(),
                                   0, 0, picture.width(), picture.height());
    return result;
}

} // namespace modPrint96
