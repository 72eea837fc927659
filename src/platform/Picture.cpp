/*
 * Creates, copies and converts 32-bit pictures and their optional masks. All pixel memory comes
 * through allocate(), which checks the side limits first and turns a failed allocation into an
 * OutOfMemory exception. Opaque pictures keep RGB32 storage and alpha pictures premultiplied
 * ARGB32, so pixel(), setPixel(), mapChannels() and fill() convert between plain and premultiplied
 * values at that boundary. The mask is a second Picture owned by this one and made on demand, and
 * displayImage() folds it into an alpha channel by scaling each premultiplied channel by the
 * mask's inverted grey level.
 */
#include "platform/Picture.h"

#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/PixelMemory.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {

inline int maskAlpha(QRgb maskPixel)
{
    // Black (grey 0) gives 255, fully opaque; white gives 0; a mid grey of 128 gives 127.
    return 255 - qGray(maskPixel);
}

// Every pixel to one stored value. Not QImage::fill: its wide-register fill
// leaves the upper halves of the vector registers in use, and the plain
// vector code of the pixel loops that follow on the same thread then runs
// several times slower.
void fillImage(QImage& image, QRgb value)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + w, value);
    }
}

} // namespace

Picture::Picture(QImage image) : m_image(std::move(image)) {}

Picture::~Picture() = default;

void Picture::checkSize(int width, int height)
{
    // Checked before any memory is asked for, so a 0 x 10 or 40000 x 1 request throws OutOfBounds
    // without reaching the allocator.
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide) {
        throw FrameworkException::outOfBounds(
            QStringLiteral("A picture must be 1 to %1 pixels a side, not %2 x %3.")
                .arg(MaxSide).arg(width).arg(height));
    }
}

QImage Picture::allocate(int width, int height, QImage::Format format)
{
    checkSize(width, height);
    QImage image = PixelMemory::allocate(width, height, format);
    // PixelMemory reports failure as a null image; throwing here means no picture is ever built
    // around a null QImage.
    if (image.isNull()) {
        throw FrameworkException::outOfMemory(
            QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.").arg(width).arg(height));
    }
    return image;
}

PicturePtr Picture::create(int width, int height)
{
    QImage image = allocate(width, height, QImage::Format_RGB32);
    // 0xffffffff is opaque white in RGB32 storage.
    fillImage(image, 0xffffffffu);
    return PicturePtr(new Picture(std::move(image)));
}

PicturePtr Picture::createToOverwrite(int width, int height)
{
    return PicturePtr(new Picture(allocate(width, height, QImage::Format_RGB32)));
}

PicturePtr Picture::createWithAlpha(int width, int height)
{
    QImage image = allocate(width, height, QImage::Format_ARGB32_Premultiplied);
    // Zero is fully transparent in premultiplied storage, whatever the colour.
    fillImage(image, 0u);
    return PicturePtr(new Picture(std::move(image)));
}

PicturePtr Picture::fromImage(const QImage& source)
{
    if (source.isNull())
        throw FrameworkException::nilObject(QStringLiteral("No picture to copy."));
    // Without alpha the format conversion keeps every pixel as it is, but convertToFormat knows
    // nothing of MaxSide, hence the explicit check.
    if (!source.hasAlphaChannel()) {
        checkSize(source.width(), source.height());
        QImage converted = source.convertToFormat(QImage::Format_RGB32);
        if (converted.isNull())
            throw FrameworkException::outOfMemory(QStringLiteral("Not enough memory to convert the picture."));
        return PicturePtr(new Picture(std::move(converted)));
    }
    // A source with alpha is drawn over a white picture so the result is opaque; create() does the
    // size check on this path.
    PicturePtr result = create(source.width(), source.height());
    QPainter painter(&result->m_image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, source);
    return result;
}

QRgb Picture::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    const QRgb value = constScanLine(y)[x];
    // Alpha storage is premultiplied, so the value is unpremultiplied before it is returned.
    return hasAlpha() ? qUnpremultiply(value) : value;
}

void Picture::setPixel(int x, int y, QRgb colour)
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return;
    // Opaque storage forces alpha to 255, keeping every RGB32 pixel 0xffRRGGBB even when the
    // colour carries a lower alpha.
    scanLine(y)[x] = hasAlpha() ? qPremultiply(colour) : (colour | 0xff000000u);
}

Picture& Picture::mask()
{
    if (!m_mask) {
        QImage image = allocate(width(), height(), QImage::Format_RGB32);
        // 0xff000000 is black, which maskAlpha maps to full opacity, so a new mask leaves the
        // picture looking the same.
        fillImage(image, 0xff000000u);
        m_mask.reset(new Picture(std::move(image)));
    }
    return *m_mask;
}

Picture& Picture::maskToOverwrite()
{
    if (!m_mask)
        m_mask.reset(new Picture(allocate(width(), height(), QImage::Format_RGB32)));
    return *m_mask;
}

void Picture::removeMask()
{
    m_mask.reset();
}

Graphics Picture::graphics()
{
    return Graphics(*this);
}

void Picture::mapChannels(const std::array<std::uint8_t, 256>& table)
{
    mapChannels(table, table, table);
}

void Picture::mapChannels(const std::array<std::uint8_t, 256>& red,
                          const std::array<std::uint8_t, 256>& green,
                          const std::array<std::uint8_t, 256>& blue)
{
    const int w = width();
    const bool alpha = hasAlpha();
    for (int y = 0; y < height(); ++y) {
        QRgb* line = scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The tables act on plain colour values, so alpha pixels are unpremultiplied first and
            // premultiplied again after; alpha passes through unchanged.
            QRgb p = alpha ? qUnpremultiply(line[x]) : line[x];
            p = qRgba(red[qRed(p)], green[qGreen(p)], blue[qBlue(p)], qAlpha(p));
            line[x] = alpha ? qPremultiply(p) : p;
        }
    }
}

PicturePtr Picture::copy32() const
{
    // Relies on create() filling with white, so whatever the mask or alpha leaves uncovered shows
    // as white.
    PicturePtr result = create(width(), height());
    Graphics g(*result);
    g.drawPicture(*this, 0, 0);
    return result;
}

QImage Picture::duplicate(const QImage& image)
{
    QImage result = allocate(image.width(), image.height(), image.format());
    // Every format used here is four bytes a pixel, so a row 100 pixels wide copies 400 bytes;
    // resolution is copied too, since allocate() makes a fresh image.
    const size_t rowBytes = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(result.scanLine(y), image.constScanLine(y), rowBytes);
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    return result;
}

PicturePtr Picture::clone() const
{
    // Both are taken before the result exists, so a failure leaves nothing half made.
    QImage pixels = duplicate(m_image);
    QImage maskPixels = m_mask ? duplicate(m_mask->m_image) : QImage();
    PicturePtr result(new Picture(std::move(pixels)));
    if (m_mask)
        result->m_mask = std::unique_ptr<Picture>(new Picture(std::move(maskPixels)));
    return result;
}

QImage Picture::displayImage() const
{
    if (!m_mask)
        return m_image;
    QImage result = allocate(width(), height(), QImage::Format_ARGB32_Premultiplied);
    const int w = width();
    const bool alpha = hasAlpha();
    for (int y = 0; y < height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const QRgb* in = constScanLine(y);
        const QRgb* maskLine = m_mask->constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Opaque storage is already premultiplied at alpha 255.
            const QRgb p = alpha ? in[x] : (in[x] | 0xff000000u);
            const int k = maskAlpha(maskLine[x]);
            // A fully opaque mask pixel keeps the stored value exactly and skips the arithmetic.
            if (k == 255) {
                line[x] = p;
                continue;
            }
            // Each premultiplied channel is scaled by k/255 with rounding: red 200 under mask grey
            // 128 gives k = 127 and (200 × 127 + 127) / 255 = 100.
            line[x] = qRgba((qRed(p) * k + 127) / 255, (qGreen(p) * k + 127) / 255,
                            (qBlue(p) * k + 127) / 255, (qAlpha(p) * k + 127) / 255);
        }
    }
    return result;
}

void Picture::fill(QRgb colour)
{
    // As in setPixel: premultiplied for alpha storage, alpha forced to 255 for opaque storage.
    fillImage(m_image, hasAlpha() ? qPremultiply(colour) : (colour | 0xff000000u));
}
