/*
 * Makes a scaled opaque copy: it checks the size against Picture::MaxSide, returns copy32 when the
 * size already matches, and otherwise scales displayImage smoothly, ignoring the aspect ratio.
 */
#include "hiddenimage/ScaledPicture.h"

#include "platform/FrameworkException.h"

PicturePtr ScaledPicture::make(const Picture& source, int width, int height)
{
    if (width < 1 || height < 1 || width > Picture::MaxSide || height > Picture::MaxSide) {
        throw FrameworkException::outOfBounds(
            QStringLiteral("A picture must be 1 to %1 pixels a side, not %2 x %3.")
                .arg(Picture::MaxSide).arg(width).arg(height));
    }
    // A matching size skips resampling, but still returns a new picture rather than the source.
    if (source.width() == width && source.height() == height)
        return source.copy32();
    const QImage scaled = source.displayImage().scaled(width, height, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
    // A null or wrongly sized result from QImage::scaled is reported as running out of memory for
    // this size.
    if (scaled.isNull() || scaled.size() != QSize(width, height))
        throw FrameworkException::outOfMemory(
            QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.").arg(width).arg(height));
    return Picture::fromImage(scaled);
}
