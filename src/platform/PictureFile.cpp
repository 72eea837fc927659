/*
 * Loads picture files into Pictures and saves Pictures to files. open() reads the whole file into
 * memory and sends it to the PICT reader or to a Qt image reader, chosen by the file's extension.
 * Before decoding, it checks the detected format against that extension and the header size
 * against Picture::MaxSide, and for PNG, JPEG, GIF and BMP it checks that the data reaches that
 * format's end. It then composites any alpha over a matte colour. save() flattens masks and alpha
 * into an opaque copy and writes through QSaveFile, so the destination is replaced only by a
 * complete file. Every failure becomes a FrameworkException that names the file, never the full
 * path.
 */
#include "platform/PictureFile.h"

#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/PictReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

QString displayName(const QString& path)
{
    return QFileInfo(path).fileName();
}

quint32 be32(const uchar* p)
{
    // Big-endian, as PNG stores its chunk lengths.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The Qt readers return what they decoded of a cut-off file without an
// error, so each format's own end marker is looked for before decoding.

bool pngIsComplete(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    // Starts past the 8-byte signature; each chunk is length, type, data and CRC, so a chunk with
    // 13 data bytes advances 12 + 13 = 25 bytes.
    qint64 pos = 8;
    while (pos + 12 <= data.size()) {
        const quint32 length = be32(p + pos);
        // PNG lengths above 2^31 − 1 are invalid, and such a value is refused rather than used to
        // jump.
        if (length > 0x7fffffffu)
            return false;
        // The loop condition already guarantees that all 12 bytes of a zero-length IEND chunk lie
        // within the data.
        if (std::memcmp(p + pos + 4, "IEND", 4) == 0)
            return true;
        pos += 12 + qint64(length);
    }
    return false;
}

bool jpegIsComplete(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 n = data.size();
    // Starts just past the two-byte start-of-image marker.
    qint64 pos = 2;
    // Walk the marker segments up to the first scan.
    while (pos + 4 <= n) {
        if (p[pos] != 0xff)
            return false;
        const uchar marker = p[pos + 1];
        // A run of 0xff fill bytes before a marker is skipped one byte at a time.
        if (marker == 0xff) {
            ++pos;
            continue;
        }
        // Start-of-image, the restart markers RST0–RST7 and TEM carry no length field and take
        // just their two bytes.
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        // An end-of-image marker before any scan means there is no image data.
        if (marker == 0xd9)
            return false;
        const qint64 length = (qint64(p[pos + 2]) << 8) | p[pos + 3];
        // At start-of-scan, pos stays at the scan's marker, and the search below looks only beyond
        // it.
        if (marker == 0xda)
            break;
        // The segment length counts its own two bytes but not the marker's, hence 2 + length.
        pos += 2 + length;
    }
    // After the first scan the picture must end with its end-of-image marker
    // (zeros or other padding after it are allowed).
    for (qint64 i = n - 2; i > pos; --i) {
        if (p[i] == 0xff && p[i + 1] == 0xd9)
            return true;
    }
    return false;
}

bool skipGifSubBlocks(const uchar* p, qint64 n, qint64* pos)
{
    // Each sub-block is a size byte followed by that many bytes, and a zero size byte ends the
    // run; it fails if the data ends first or the last jump overruns.
    while (*pos < n) {
        const int size = p[*pos];
        *pos += 1 + size;
        if (size == 0)
            return *pos <= n;
    }
    return false;
}

bool gifIsComplete(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 n = data.size();
    if (n < 13)
        return false;
    // The 6-byte signature and 7-byte screen descriptor come first; when bit 7 of byte 10 is set,
    // a global colour table of 3 × 2^(N+1) bytes follows, where N is the low three bits, so N = 7
    // gives 768 bytes.
    qint64 pos = 13;
    if (p[10] & 0x80)
        pos += 3 * (qint64(1) << ((p[10] & 0x07) + 1));
    while (pos < n) {
        const uchar block = p[pos];
        // The trailer byte is the one correct end.
        if (block == 0x3b)
            return true;
        if (block == 0x21) {
            // An extension is an introducer byte and a label byte, followed by sub-blocks.
            pos += 2;
            if (!skipGifSubBlocks(p, n, &pos))
                return false;
        } else if (block == 0x2c) {
            // An image descriptor is 10 bytes with its flags at byte 9, and its local colour table
            // is sized like the global one.
            if (pos + 10 > n)
                return false;
            const uchar flags = p[pos + 9];
            pos += 10;
            if (flags & 0x80)
                pos += 3 * (qint64(1) << ((flags & 0x07) + 1));
            pos += 1; // LZW minimum code size
            if (!skipGifSubBlocks(p, n, &pos))
                return false;
        } else {
            // Any other byte cannot start a block, so the data is taken as damaged.
            return false;
        }
    }
    return false;
}

bool bmpIsComplete(const QByteArray& data)
{
    // 26 bytes cover the file header and the info header up to the height field read below.
    if (data.size() < 26)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    auto le32 = [p](int at) { return quint32(p[at]) | (quint32(p[at + 1]) << 8) | (quint32(p[at + 2]) << 16) | (quint32(p[at + 3]) << 24); };
    auto le16 = [p](int at) { return quint32(p[at]) | (quint32(p[at + 1]) << 8); };
    const quint32 offset = le32(10);
    const quint32 headerSize = le32(14);
    // For short headers only the pixel-data offset is checked, because the width and height fields
    // read below are laid out for 40-byte and larger headers.
    if (headerSize < 40 || data.size() < 54)
        return offset <= quint32(data.size()); // old OS/2 headers: let the reader judge
    const qint64 width = qint32(le32(18));
    const qint64 height = qint32(le32(22));
    const quint32 bits = le16(28);
    const quint32 compression = le32(30);
    // Only uncompressed (0) and bitfield (3) data have a size that follows from the header alone.
    if (compression != 0 && compression != 3)
        return offset < quint32(data.size()); // run-length data: the reader checks it
    // Rows are padded to four bytes: width 10 at 24 bits gives (240 + 31) / 32 × 4 = 32 bytes a
    // row. A negative height marks top-down rows, hence abs.
    const qint64 stride = ((std::abs(width) * bits + 31) / 32) * 4;
    return qint64(offset) + stride * std::abs(height) <= data.size();
}

bool looksComplete(const QByteArray& format, const QByteArray& data)
{
    if (format == "png")
        return pngIsComplete(data);
    if (format == "jpeg" || format == "jpg")
        return jpegIsComplete(data);
    if (format == "gif")
        return gifIsComplete(data);
    if (format == "bmp")
        return bmpIsComplete(data);
    // Other formats, such as TIFF, get no such check and are left to the reader.
    return true;
}

QByteArray qtFormatOf(PictureFile::Format format)
{
    switch (format) {
    case PictureFile::Format::BMP: return "bmp";
    case PictureFile::Format::JPEG: return "jpeg";
    case PictureFile::Format::PNG: return "png";
    case PictureFile::Format::GIF: return "gif";
    case PictureFile::Format::TIFF: return "tiff";
    case PictureFile::Format::PICT: return "pict";
    }
    return QByteArray();
}

QString sizeError(const QString& name, QSize size)
{
    return QStringLiteral("“%1” is %2 x %3 pixels; pictures can be at most %4 pixels wide and high.")
        .arg(name).arg(size.width()).arg(size.height()).arg(Picture::MaxSide);
}

} // namespace

QString PictureFile::formatName(Format format)
{
    switch (format) {
    case Format::BMP: return QStringLiteral("BMP");
    case Format::JPEG: return QStringLiteral("JPEG");
    case Format::PNG: return QStringLiteral("PNG");
    case Format::GIF: return QStringLiteral("GIF");
    case Format::TIFF: return QStringLiteral("TIFF");
    case Format::PICT: return QStringLiteral("PICT");
    }
    return QString();
}

bool PictureFile::formatFromFileName(const QString& path, Format* format)
{
    // Case-insensitive; format may be null to only test whether the extension is known.
    const QString ext = QFileInfo(path).suffix().toLower();
    Format f;
    if (ext == QLatin1String("bmp"))
        f = Format::BMP;
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        f = Format::JPEG;
    else if (ext == QLatin1String("png"))
        f = Format::PNG;
    else if (ext == QLatin1String("gif"))
        f = Format::GIF;
    else if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        f = Format::TIFF;
    else if (ext == QLatin1String("pict") || ext == QLatin1String("pic") || ext == QLatin1String("pct"))
        f = Format::PICT;
    else
        return false;
    if (format)
        *format = f;
    return true;
}

PicturePtr PictureFile::open(const QString& path)
{
    return open(path, qRgb(255, 255, 255));
}

PicturePtr PictureFile::open(const QString& path, QRgb matte)
{
    // Qt refuses pictures over 128 MiB by default; every picture up to the
    // size limit must load when the memory is there.
    static std::once_flag limitOnce;
    // The limit is in megabytes: 32767 × 32767 × 4 bytes is about 4096 MiB, and 4200 covers that.
    std::call_once(limitOnce, [] { QImageReader::setAllocationLimit(4200); });
    const QString name = displayName(path);
    QFileInfo info(path);
    if (!info.exists())
        throw FrameworkException::io(QStringLiteral("“%1” could not be found.").arg(name));
    if (info.isDir())
        throw FrameworkException::io(QStringLiteral("“%1” is a folder, not a picture.").arg(name));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2").arg(name, file.errorString()));
    QByteArray data;
    try {
        // readAll may throw bad_alloc for a very large file, which is reported as OutOfMemory.
        data = file.readAll();
    } catch (const std::bad_alloc&) {
        throw FrameworkException::outOfMemory(QStringLiteral("Not enough memory to read “%1”.").arg(name));
    }
    if (file.error() != QFile::NoError)
        throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2").arg(name, file.errorString()));
    if (data.isEmpty())
        throw FrameworkException::unsupportedFormat(QStringLiteral("“%1” is empty.").arg(name));

    Format expected;
    const bool named = formatFromFileName(path, &expected);
    // Names the expected format, or lists every supported one when the extension is unknown.
    const QString corrupt = QStringLiteral("“%1” is not a readable %2 picture; it may be damaged or cut short.")
                                .arg(name, named ? formatName(expected) : QStringLiteral("BMP, JPEG, GIF, PNG, TIFF or PICT"));

    QImage image;
    // PICT is tried only when the extension says so, because Qt has no PICT reader and content
    // detection never reports it.
    if (named && expected == Format::PICT) {
        QString error;
        image = PictReader::read(data, &error);
        if (image.isNull()) {
            // The reader's size and memory messages are passed on as they stand; any other failure
            // gets the generic damaged message.
            if (error.contains(QLatin1String("pixels a side")) || error.startsWith(QLatin1String("Not enough")))
                throw FrameworkException::unsupportedFormat(QStringLiteral("“%1”: %2").arg(name, error));
            throw FrameworkException::unsupportedFormat(corrupt);
        }
    } else {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The format comes from the bytes, so a file with a wrong extension is caught by the check
        // below.
        reader.setDecideFormatFromContent(true);
        const QByteArray found = reader.format();
        if (found.isEmpty())
            throw FrameworkException::unsupportedFormat(corrupt);
        if (named) {
            const QByteArray want = qtFormatOf(expected);
            // Qt may name the same format jpg or tif, and these are accepted as equal.
            const bool same = found == want || (want == "jpeg" && found == "jpg") || (want == "tiff" && found == "tif");
            if (!same) {
                throw FrameworkException::unsupportedFormat(
                    QStringLiteral("“%1” is named as a %2 picture but holds something else.").arg(name, formatName(expected)));
            }
        }
        // size() reads only the header, so an oversized picture is refused before any pixel memory
        // is allocated; an invalid size skips both checks.
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > Picture::MaxSide || size.height() > Picture::MaxSide))
            throw FrameworkException::outOfBounds(sizeError(name, size));
        if (size.isValid() && (size.width() < 1 || size.height() < 1))
            throw FrameworkException::unsupportedFormat(corrupt);
        // Done before read(), because Qt readers return a partial image from a cut-off file
        // without reporting an error.
        if (!looksComplete(found, data))
            throw FrameworkException::unsupportedFormat(corrupt);
        try {
            if (!reader.read(&image))
                image = QImage();
        } catch (const std::bad_alloc&) {
            throw FrameworkException::outOfMemory(QStringLiteral("Not enough memory to open “%1”.").arg(name));
        }
        if (image.isNull()) {
            // A null result with InvalidDataError on a picture over 64 Mi pixels, such as 8192 ×
            // 8193, is taken as a failed allocation inside the reader rather than damage.
            if (reader.error() == QImageReader::InvalidDataError && size.isValid()
                && qint64(size.width()) * size.height() > 64ll * 1024 * 1024)
                throw FrameworkException::outOfMemory(QStringLiteral("Not enough memory to open “%1”.").arg(name));
            throw FrameworkException::unsupportedFormat(corrupt);
        }
    }
    // Checked again on the decoded image for readers whose header gave no size.
    if (image.width() > Picture::MaxSide || image.height() > Picture::MaxSide)
        throw FrameworkException::outOfBounds(sizeError(name, image.size()));
    // With no alpha, or with a white matte, fromImage() already gives the right result by drawing
    // over white.
    if (!image.hasAlphaChannel() || (matte & 0xffffffu) == 0xffffffu)
        return Picture::fromImage(image);
    // Otherwise the picture is filled with the matte made opaque, and the image is drawn over it
    // with QPainter's default source-over mode.
    PicturePtr result = Picture::create(image.width(), image.height());
    result->fill(matte | 0xff000000u);
    QPainter painter(&result->image());
    painter.drawImage(0, 0, image);
    return result;
}

void PictureFile::save(const Picture& picture, const QString& path, Format format, int quality)
{
    const QString name = displayName(path);
    // Masks and alpha are flattened over white by copy32(), so every format is written from an
    // opaque image.
    QImage image = picture.hasMask() || picture.hasAlpha() ? picture.copy32()->image() : picture.image();
    if (format == Format::PICT) {
        QString error;
        if (!PictReader::write(image, path, &error))
            throw FrameworkException::io(QStringLiteral("“%1” could not be written: %2").arg(name, error));
        return;
    }
    // The reason for a failed write. A short write (a full disk, the
    // file-size limit) leaves the file's and the writer's texts at "Unknown
    // error", while errno still holds the cause.
    const auto failure = [&name](const QString& reason, int error) {
        return FrameworkException::io(QStringLiteral("“%1” could not be written: %2")
                                          .arg(name, error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : reason));
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failure(file.errorString(), 0);
    QImageWriter writer(&file, qtFormatOf(format));
    writer.setQuality(quality);
    // BMP and JPEG are given 24-bit RGB before writing.
    if (format == Format::BMP || format == Format::JPEG)
        image = image.convertToFormat(QImage::Format_RGB888);
    // Cleared so that a value left by an earlier call is not taken as this write's cause.
    errno = 0;
    // Some writers report success after the file refused their bytes, and
    // the commit would then put a cut-off picture in place: the file's own
    // state decides.
    const bool written = writer.write(image);
    if (!written || !file.flush() || file.error() != QFileDevice::NoError) {
        // errno is read before cancelWriting() can change it.
        const int error = errno;
        const bool fileFailed = file.error() != QFileDevice::NoError;
        file.cancelWriting();
        // errno is used only when the file itself failed; a failure in the writer alone reports
        // the writer's text.
        throw failure(fileFailed ? file.errorString() : writer.errorString(), fileFailed ? error : 0);
    }
    // Only a successful commit replaces the destination; before that, an existing file at the path
    // is left as it was.
    if (!file.commit())
        throw failure(file.errorString(), 0);
}
