#pragma once

#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>
#include <memory>

class Graphics;
class Picture;
using PicturePtr = std::shared_ptr<Picture>;

// A 32-bit raster of 1..32767 pixels a side, with an optional separate mask.
//
// Opaque pictures are stored as QImage::Format_RGB32 (every pixel 0xffRRGGBB);
// pictures made with an alpha channel as Format_ARGB32_Premultiplied. The mask
// is itself an opaque picture of the same size whose grey level says how
// transparent the pixel is: black opaque, white transparent, grey in between.
//
// Every new picture starts opaque pure white (or fully transparent when it
// has an alpha channel); no pixel is ever left uninitialised, except by
// createToOverwrite(), whose caller writes every pixel before anyone reads.
class Picture
{
public:
    static constexpr int MaxSide = 32767;

    // Both throw FrameworkException: OutOfBounds for a side outside
    // 1..MaxSide, OutOfMemory when the pixels cannot be allocated.
    static PicturePtr create(int width, int height);
    static PicturePtr createWithAlpha(int width, int height);
    // An opaque picture whose pixels are left as the memory holds them, for
    // a caller that writes every pixel itself (a file decoder); filling a
    // large picture first would touch all of its memory twice.
    static PicturePtr createToOverwrite(int width, int height);

    // A new opaque picture holding `image` drawn over white at (0, 0).
    static PicturePtr fromImage(const QImage& image);

    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    QSize size() const { return m_image.size(); }
    bool hasAlpha() const { return m_image.format() == QImage::Format_ARGB32_Premultiplied; }

    // Raw storage; for pictures with alpha the pixels are premultiplied.
    QRgb* scanLine(int y) { return reinterpret_cast<QRgb*>(m_image.scanLine(y)); }
    const QRgb* constScanLine(int y) const { return reinterpret_cast<const QRgb*>(m_image.constScanLine(y)); }
    QImage& image() { return m_image; }
    const QImage& image() const { return m_image; }

    // Single pixels as plain (not premultiplied) QRgb. Out-of-range
    // coordinates read as 0 and write nothing.
    QRgb pixel(int x, int y) const;
    void setPixel(int x, int y, QRgb colour);

    // The mask is made on the first request, all black (fully opaque), so
    // asking for it never changes how the picture looks.
    bool hasMask() const { return m_mask != nullptr; }
    Picture& mask();
    // The mask as above, but one made now is not filled: for callers that
    // write every one of its pixels before anything reads it.
    Picture& maskToOverwrite();
    const Picture* maskIfAny() const { return m_mask.get(); }
    void removeMask();

    Graphics graphics();

    // Maps every pixel's red, green and blue through 256-entry tables.
    void mapChannels(const std::array<std::uint8_t, 256>& table);
    void mapChannels(const std::array<std::uint8_t, 256>& red,
                     const std::array<std::uint8_t, 256>& green,
                     const std::array<std::uint8_t, 256>& blue);

    // The "32-bit copy": a new opaque picture of the same size with this one
    // drawn into it at (0, 0), mask and alpha applied over white.
    PicturePtr copy32() const;
    // An exact duplicate, mask and alpha included.
    PicturePtr clone() const;
    // For showing on screen: ARGB32 premultiplied with the mask folded into
    // the alpha channel.
    QImage displayImage() const;

    // Fills the whole picture with one colour (alpha pictures keep the
    // colour's alpha).
    void fill(QRgb colour);

private:
    explicit Picture(QImage image);
    static void checkSize(int width, int height);
    static QImage allocate(int width, int height, QImage::Format format);
    // A copy of the image's pixels in memory of our own.
    static QImage duplicate(const QImage& image);

    QImage m_image;
    std::unique_ptr<Picture> m_mask;

    friend class Graphics;
};
