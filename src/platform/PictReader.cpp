#include "platform/PictReader.h"

#include "platform/Picture.h"

#include <Magick++.h>
#include <magick/resource.h>
#include <mutex>

namespace {

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, Picture::MaxSide);
        MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, Picture::MaxSide);
    });
}

} // namespace

namespace {

int be16(const QByteArray& data, qint64 at)
{
    return (int(uchar(data[at])) << 8) | int(uchar(data[at + 1]));
}

qint16 signed16(const QByteArray& data, qint64 at)
{
    return qint16(be16(data, at));
}

// Walks the opcodes that open a picture, up to its first clip rectangle,
// the rectangle the library sizes the picture by in the end. Nothing is
// found (false) when another opcode comes first, or the clip is one the
// library refuses.
bool firstClip(const QByteArray& data, qint64 at, int version, QSize* clip)
{
    const qint64 n = data.size();
    // Every step moves on by a byte at least.
    for (;;) {
        int code;
        if (version == 2) {
            at += at & 1;
            if (at + 2 > n)
                return false;
            code = be16(data, at);
            at += 2;
        } else {
            if (at + 1 > n)
                return false;
            code = uchar(data[at]);
            at += 1;
        }
        switch (code) {
        case 0x0000: // nothing
        case 0x001e: // default highlight
            break;
        case 0x0c00: // version 2 header
            at += 24;
            break;
        case 0x00a0: // short comment: its kind
            at += 2;
            break;
        case 0x00a1: // long comment: its kind, its length and its data
            if (at + 4 > n)
                return false;
            at += 4 + be16(data, at + 2);
            break;
        case 0x0001: {
            if (at + 2 > n)
                return false;
            const int length = be16(data, at);
            if (length != 10 || at + 10 > n)
                return false;
            const int top = signed16(data, at + 2), left = signed16(data, at + 4);
            const int bottom = signed16(data, at + 6), right = signed16(data, at + 8);
            // The library refuses a clip with a corner left of or above the
            // origin, or upside down, but only after making the canvas of
            // the frame.
            if (top < 0 || left < 0 || bottom < top || right < left)
                return false;
            *clip = QSize(right - left, bottom - top);
            return true;
        }
        default:
            return false;
        }
    }
}

// Nothing the library does for one picture may take more than that picture
// needs: its pixels (16 bits a channel here, in the canvas and in a tile
// drawn onto it) and some working memory, and no temporary pixel file
// larger than the picture's own 32-bit size.
void limitTo(qint64 pixels)
{
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, pixels);
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, pixels * 24 + (qint64(64) << 20));
    MagickLib::SetMagickResourceLimit(MagickLib::MapResource, pixels * 4);
    MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, pixels * 4);
}

} // namespace

PictReader::Frame PictReader::frame(const QByteArray& data)
{
    Frame result;
    // A 512-byte preamble, the picture's length, its frame, then the
    // version opcode after any padding.
    if (data.size() < 512 + 2 + 8 + 2)
        return result;
    const int top = signed16(data, 514), left = signed16(data, 516);
    const int bottom = signed16(data, 518), right = signed16(data, 520);
    result.size = QSize(right - left, bottom - top);
    qint64 at = 522;
    while (at < data.size() && data[at] == 0)
        ++at;
    if (at + 2 > data.size() || uchar(data[at]) != 0x11)
        return result;
    const int version = uchar(data[at + 1]);
    at += 2;
    if (version == 2) {
        if (at >= data.size() || uchar(data[at]) != 0xff)
            return result;
        at += 1;
    } else if (version != 1) {
        return result;
    }
    result.valid = true;
    result.hasClip = firstClip(data, at, version, &result.clip);
    return result;
}

QImage PictReader::read(const QByteArray& data, QString* error)
{
    initialiseOnce();
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    const Frame f = frame(data);
    if (!f.valid)
        return fail(QStringLiteral("The picture's header is damaged."));
    const int width = f.size.width();
    const int height = f.size.height();
    if (width < 1 || height < 1 || width > Picture::MaxSide || height > Picture::MaxSide)
        return fail(QStringLiteral("The picture is %1 x %2 pixels; pictures must be 1 to %3 pixels a side.")
                        .arg(width).arg(height).arg(Picture::MaxSide));
    // The library makes its canvas first at the frame's size and then at the
    // clip's; a frame that disagrees with the clip claims pixels the file
    // does not hold, and would cost its whole size for nothing.
    if (!f.hasClip || f.clip != f.size)
        return fail(QStringLiteral("The picture's frame does not match the picture it holds."));
    limitTo(qint64(width) * height);
    try {
        Magick::Blob blob(data.constData(), static_cast<size_t>(data.size()));
        Magick::Image image;
        image.quiet(false);
        image.magick("PICT");
        image.read(blob);
        if (static_cast<int>(image.columns()) != width || static_cast<int>(image.rows()) != height)
            return fail(QStringLiteral("The picture's data does not match its size."));
        QImage result(width, height, QImage::Format_RGB32);
        if (result.isNull())
            return fail(QStringLiteral("Not enough memory to open the picture."));
        for (int y = 0; y < height; ++y) {
            // Read one row at a time through the C++ interface: the library's
            // pixel type differs with its quantum depth.
            image.write(0, y, static_cast<unsigned>(width), 1, "BGRA", Magick::CharPixel, result.scanLine(y));
            QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
        }
        return result;
    } catch (const Magick::Warning& w) {
        return fail(QString::fromLocal8Bit(w.what()));
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

bool PictReader::write(const QImage& image, const QString& path, QString* error)
{
    initialiseOnce();
    limitTo(qint64(image.width()) * image.height());
    try {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        QByteArray packed;
        packed.reserve(rgb.width() * rgb.height() * 3);
        for (int y = 0; y < rgb.height(); ++y)
            packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        Magick::Image out(static_cast<unsigned>(rgb.width()), static_cast<unsigned>(rgb.height()), "RGB",
                          Magick::CharPixel, packed.constData());
        out.magick("PICT");
        out.write(path.toLocal8Bit().toStdString());
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}
