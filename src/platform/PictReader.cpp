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

QImage PictReader::read(const QByteArray& data, QString* error)
{
    initialiseOnce();
    try {
        Magick::Blob blob(data.constData(), static_cast<size_t>(data.size()));
        Magick::Image probe;
        probe.quiet(true);
        probe.magick("PICT");
        probe.ping(blob);
        const int width = static_cast<int>(probe.columns());
        const int height = static_cast<int>(probe.rows());
        if (width < 1 || height < 1 || width > Picture::MaxSide || height > Picture::MaxSide) {
            if (error)
                *error = QStringLiteral("The picture is %1 x %2 pixels; pictures must be 1 to %3 pixels a side.")
                             .arg(width).arg(height).arg(Picture::MaxSide);
            return QImage();
        }
        Magick::Image image;
        image.quiet(false);
        image.magick("PICT");
        image.read(blob);
        if (static_cast<int>(image.columns()) != width || static_cast<int>(image.rows()) != height) {
            if (error)
                *error = QStringLiteral("The picture's data does not match its size.");
            return QImage();
        }
        QImage result(width, height, QImage::Format_RGB32);
        if (result.isNull()) {
            if (error)
                *error = QStringLiteral("Not enough memory to open the picture.");
            return QImage();
        }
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
        if (error)
            *error = QString::fromLocal8Bit(w.what());
        return QImage();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return QImage();
    }
}

bool PictReader::write(const QImage& image, const QString& path, QString* error)
{
    initialiseOnce();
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
