#include "picturefiles/PictureFile.h"

#include "picturefiles/BmpReader.h"
#include "picturefiles/ChunkedFile.h"
#include "picturefiles/GifCheck.h"
#include "picturefiles/JpegReader.h"
#include "picturefiles/PictReader.h"
#include "picturefiles/PngReader.h"
#include "picturefiles/RowBands.h"
#include "picturefiles/TiffCheck.h"
#include "picturefiles/TiffReader.h"
#include "platform/FrameworkException.h"
#include "platform/PixelMemory.h"
#include "platform/Sentence.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

QString displayName(const QString& path)
{
    return QFileInfo(path).fileName();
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

namespace {

bool checksSkipped = false;

// The kinds this file reads itself, told by their first bytes.
enum class Sniffed { Unknown, BMP, JPEG, PNG, GIF, TIFF };

Sniffed sniff(const QByteArray& head)
{
    if (head.startsWith("BM"))
        return Sniffed::BMP;
    if (head.startsWith("\xff\xd8"))
        return Sniffed::JPEG;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return Sniffed::PNG;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return Sniffed::GIF;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return Sniffed::TIFF;
    return Sniffed::Unknown;
}

PictureFile::Format formatOf(Sniffed kind)
{
    switch (kind) {
    case Sniffed::BMP: return PictureFile::Format::BMP;
    case Sniffed::JPEG: return PictureFile::Format::JPEG;
    case Sniffed::PNG: return PictureFile::Format::PNG;
    case Sniffed::GIF: return PictureFile::Format::GIF;
    default: return PictureFile::Format::TIFF;
    }
}

// Everything one opening needs to say what went wrong.
struct Opening
{
    QString name;
    QString corrupt;

    FrameworkException damaged() const { return FrameworkException::unsupportedFormat(corrupt); }
    FrameworkException noMemory() const
    {
        return FrameworkException::outOfMemory(QStringLiteral("Not enough memory to open “%1”.").arg(name));
    }
    FrameworkException tooLarge(QSize size) const { return FrameworkException::outOfBounds(sizeError(name, size)); }
    // For a picture within the program's limits that a reader of the
    // toolkit will not make: it is not damaged, only too large for us.
    FrameworkException tooLargeFor(QSize size, const QString& kind) const
    {
        return FrameworkException::outOfBounds(
            QStringLiteral("“%1” is %2 x %3 pixels, too large a %4 picture for this program to open.")
                .arg(name).arg(size.width()).arg(size.height()).arg(kind));
    }
};

// The last step of every reader that gives a QImage: the picture as this
// program keeps it, with transparent parts laid over the matte.
PicturePtr toPicture(const QImage& image, QRgb matte, const Opening& opening)
{
    if (image.width() > Picture::MaxSide || image.height() > Picture::MaxSide)
        throw opening.tooLarge(image.size());
    if (!image.hasAlphaChannel() || (matte & 0xffffffu) == 0xffffffu)
        return Picture::fromImage(image);
    PicturePtr result = Picture::create(image.width(), image.height());
    result->fill(matte | 0xff000000u);
    QPainter painter(&result->image());
    painter.drawImage(0, 0, image);
    return result;
}

PicturePtr openBmp(QFile& file, QRgb matte, const Opening& opening)
{
    ChunkedFile chunks(file, file.size());
    BmpReader reader(chunks);
    if (reader.readHeader() != BmpReader::Result::Ok)
        throw opening.damaged();
    const QSize size(reader.width(), reader.height());
    if (size.width() > Picture::MaxSide || size.height() > Picture::MaxSide)
        throw opening.tooLarge(size);
    // Before the memory of a frame that the data may be far too short for.
    if (reader.checkPixels() != BmpReader::Result::Ok)
        throw opening.damaged();
    PictureFile::tellDecoding(size);
    if (!reader.hasAlpha()) {
        PicturePtr picture = Picture::createToOverwrite(size.width(), size.height());
        RowBands finished(picture->image());
        if (reader.readPixels(picture->image(), &finished) != BmpReader::Result::Ok)
            throw opening.damaged();
        return picture;
    }
    QImage image;
    try {
        image = QImage(size, QImage::Format_ARGB32);
    } catch (const std::bad_alloc&) {
        throw opening.noMemory();
    }
    if (image.isNull())
        throw opening.noMemory();
    if (reader.readPixels(image) != BmpReader::Result::Ok)
        throw opening.damaged();
    return toPicture(image, matte, opening);
}

PicturePtr openJpeg(QFile& file, const Opening& opening)
{
    PicturePtr picture;
    QSize frame;
    int scans = 0;
    switch (JpegReader::read(file, file.size() - file.pos(), &picture, &frame, &scans)) {
    case JpegReader::Result::Ok:
        return picture;
    case JpegReader::Result::TooLarge:
        throw opening.tooLarge(frame);
    case JpegReader::Result::TooManyScans:
        throw FrameworkException::outOfBounds(
            QStringLiteral("“%1” is a JPEG picture of %2 scans; pictures of more than %3 scans are not opened, "
                           "as decoding them would take far too long.")
                .arg(opening.name).arg(scans).arg(JpegReader::MaxScans));
    case JpegReader::Result::OutOfMemory:
        throw opening.noMemory();
    case JpegReader::Result::Damaged:
        break;
    }
    throw opening.damaged();
}

// The picture the toolkit's reader makes, or a null one where it makes
// none; memory it cannot get is said to be the memory.
QImage readByQt(QImageReader& reader, const Opening& opening)
{
    QImage image;
    try {
        if (!reader.read(&image))
            image = QImage();
    } catch (const std::bad_alloc&) {
        throw opening.noMemory();
    }
    return image;
}

// PNG through libpng, straight from the file and, for opaque pictures,
// straight into the picture's own memory.
PicturePtr openPng(QFile& file, QRgb matte, const Opening& opening)
{
    PicturePtr picture;
    QImage transparent;
    QSize frame;
    switch (PngReader::read(file, file.size() - file.pos(), &picture, &transparent, &frame)) {
    case PngReader::Result::Ok:
        return picture ? picture : toPicture(transparent, matte, opening);
    case PngReader::Result::TooLarge:
        throw opening.tooLarge(frame);
    case PngReader::Result::OutOfMemory:
        throw opening.noMemory();
    case PngReader::Result::Damaged:
        break;
    }
    throw opening.damaged();
}

// The whole file, for the readers that take it from memory: `bytes`, a
// view of `memory` for as long as this lives. A large file's memory is on
// huge pages (PixelMemory::Buffer), and the file is read straight into it.
// As a file read in pieces, it is the length it had when opened.
struct WholeFile
{
    PixelMemory::Buffer memory;
    QByteArray bytes;

    // Once the picture is decoded: a picture with transparency is made
    // again over its matte, and the file need not be held beside both.
    void release()
    {
        bytes = QByteArray();
        memory = PixelMemory::Buffer();
    }
};

WholeFile readWhole(QFile& file, const QString& name)
{
    const qint64 size = std::max<qint64>(file.size() - file.pos(), 0);
    WholeFile whole;
    whole.memory = PixelMemory::Buffer(size_t(size));
    if (whole.memory.isNull())
        throw FrameworkException::outOfMemory(QStringLiteral("Not enough memory to read “%1”.").arg(name));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(whole.memory.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (file.error() != QFile::NoError)
        throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2").arg(name, Sentence::ended(file.errorString())));
    whole.bytes = QByteArray::fromRawData(whole.memory.data(), got);
    return whole;
}

// The toolkit's readers fail alike on data they cannot read and on memory
// they cannot get. Only when the picture's memory cannot be had here either
// was it the memory; a damaged file claiming a large picture is damaged
// all the same.
FrameworkException qtReadFailure(QSize claimed, const Opening& opening)
{
    if (claimed.isValid() && !claimed.isEmpty()
        && PixelMemory::allocate(claimed.width(), claimed.height(), QImage::Format_ARGB32).isNull())
        return opening.noMemory();
    return opening.damaged();
}

FrameworkException notShown(const Opening& opening, const QString& kind)
{
    return FrameworkException::unsupportedFormat(
        QStringLiteral("“%1” holds %2, which this program cannot show.").arg(opening.name, kind));
}

PicturePtr readTiff(WholeFile& file, const TiffCheck::Facts& facts, QRgb matte, const Opening& opening);

// TIFF through libtiff, from the whole file in memory, after the check.
// What libtiff's RGBA reading cannot show, libtiff's own reading of its
// samples shows; a kind neither can show is said to be what it is.
PicturePtr openTiff(WholeFile& file, QRgb matte, const Opening& opening)
{
    const QByteArray& data = file.bytes;
    // libtiff reads a TIFF cut in its colour map as a grey picture, with a
    // warning only, and takes the whole frame before a missing strip is
    // found: the first image, and all its directory points at, must be in
    // the file before it is decoded.
    const TiffCheck::Facts facts = TiffCheck::inspect(data);
    if (checksSkipped)
        return readTiff(file, facts, matte, opening);
    if (facts.size.width() > Picture::MaxSide || facts.size.height() > Picture::MaxSide)
        throw opening.tooLarge(facts.size);
    if (facts.tooLongToDecode && facts.unshownSamples) {
        throw FrameworkException::outOfBounds(
            QStringLiteral("“%1” is a TIFF picture of %2 x %3 pixels of %4 samples each, of which at most %5 can be "
                           "shown; such pictures are not opened, as decoding the samples that are not shown would take "
                           "far too long.")
                .arg(opening.name).arg(facts.size.width()).arg(facts.size.height())
                .arg(facts.samplesPerPixel).arg(facts.samplesShown));
    }
    if (facts.tooLongToDecode) {
        throw FrameworkException::outOfBounds(
            QStringLiteral("“%1” is a TIFF picture of %2 x %3 pixels whose strips or tiles would have libtiff decode far "
                           "more than the file and the picture hold; such pictures are not opened, as decoding them "
                           "would take far too long.")
                .arg(opening.name).arg(facts.size.width()).arg(facts.size.height()));
    }
    if (!facts.notDecodable.isEmpty())
        throw notShown(opening, facts.notDecodable);
    if (!facts.whole)
        throw opening.damaged();
    return readTiff(file, facts, matte, opening);
}

PicturePtr readTiff(WholeFile& file, const TiffCheck::Facts& facts, QRgb matte, const Opening& opening)
{
    PicturePtr picture;
    QImage transparent;
    QSize frame;
    QString kind;
    const TiffReader::Result result =
        TiffReader::read(file.bytes, facts.size, facts.largestPiece, &picture, &transparent, &frame, &kind);
    file.release();
    switch (result) {
    case TiffReader::Result::Ok:
        return picture ? picture : toPicture(transparent, matte, opening);
    case TiffReader::Result::TooLarge:
        throw opening.tooLarge(frame);
    case TiffReader::Result::OutOfMemory:
        throw opening.noMemory();
    case TiffReader::Result::Damaged:
        break;
    case TiffReader::Result::NotShown:
        throw notShown(opening, kind);
    }
    throw opening.damaged();
}

// The other kinds through the toolkit's readers, from the whole file in
// memory; they are small in practice, and the GIF check needs all of it.
PicturePtr openWithQt(QFile& file, const QString& name, bool named, PictureFile::Format expected, QRgb matte,
                      const Opening& opening)
{
    WholeFile whole = readWhole(file, name);
    QByteArray& data = whole.bytes;

    QImage image;
    if (named && expected == PictureFile::Format::PICT) {
        QString error;
        PictReader::Failure why = PictReader::Failure::None;
        PictReader::Frame walked;
        image = PictReader::read(data, &error, &why, &walked);
        whole.release();
        if (image.isNull()) {
            const QSize size = walked.size;
            const qint64 pixels = qint64(size.width()) * size.height();
            const auto megabytes = [](qint64 bytes) { return (bytes + (qint64(1) << 20) - 1) >> 20; };
            switch (why) {
            case PictReader::Failure::Memory:
                throw opening.noMemory();
            case PictReader::Failure::Size:
                throw FrameworkException::unsupportedFormat(QStringLiteral("“%1”: %2").arg(name, error));
            case PictReader::Failure::Painting:
                throw FrameworkException::outOfBounds(
                    QStringLiteral("“%1” is a PICT picture of %2 x %3 pixels that paints over its whole area %4 times, "
                                   "where a picture needs a few at most; such pictures are not opened, as drawing them "
                                   "would take far too long.")
                        .arg(name).arg(size.width()).arg(size.height()).arg((walked.drawnPixels + pixels - 1) / pixels));
            case PictReader::Failure::MapMemory:
                throw FrameworkException::outOfBounds(
                    QStringLiteral("“%1” is a PICT picture of %2 x %3 pixels with a pixel map whose rows would have "
                                   "GraphicsMagick take %4 MB of memory to unpack, far more than the picture needs; such "
                                   "pictures are not opened, as drawing them would take far too much memory.")
                        .arg(name).arg(size.width()).arg(size.height()).arg(megabytes(walked.mapRowBytes)));
            case PictReader::Failure::Unpacking:
                throw FrameworkException::outOfBounds(
                    QStringLiteral("“%1” is a PICT picture of %2 x %3 pixels whose pixel maps would have GraphicsMagick "
                                   "clear %4 MB of memory to unpack their rows into, far more than drawing the picture "
                                   "needs; such pictures are not opened, as drawing them would take far too long.")
                        .arg(name).arg(size.width()).arg(size.height()).arg(megabytes(walked.unpackedRowBytes)));
            default:
                throw opening.damaged();
            }
        }
        return toPicture(image, matte, opening);
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray found = reader.format();
    if (found.isEmpty())
        throw opening.damaged();
    // Of the kinds this program opens, the toolkit reads GIF (and TIFF,
    // below); a file without a name's kind that holds another of its kinds
    // is none of ours.
    if (!named && found != "gif" && found != "tiff" && found != "tif")
        throw opening.damaged();
    if (named) {
        const QByteArray want = qtFormatOf(expected);
        const bool same = found == want || (want == "jpeg" && found == "jpg") || (want == "tiff" && found == "tif");
        if (!same) {
            throw FrameworkException::unsupportedFormat(QStringLiteral("“%1” is named as a %2 picture but holds something else.")
                                                            .arg(name, PictureFile::formatName(expected)));
        }
    }
    // Every TIFF the toolkit knows starts as the sniffing knows it; should
    // one come this way all the same, it is read as any other.
    if (found == "tiff" || found == "tif")
        return openTiff(whole, matte, opening);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > Picture::MaxSide || size.height() > Picture::MaxSide))
        throw opening.tooLarge(size);
    if (size.isValid() && (size.width() < 1 || size.height() < 1))
        throw opening.damaged();
    // The toolkit's reader would make the whole canvas of a GIF whose
    // image data is cut or far too short for its frame, and show the
    // missing pixels in the canvas's colour.
    const GifCheck::Facts gif = found == "gif" ? GifCheck::inspect(data) : GifCheck::Facts();
    if (found == "gif" && !gif.whole())
        throw opening.damaged();
    // The size told beforehand is not always the canvas the reader makes.
    if (found == "gif" && (gif.canvas.width() > Picture::MaxSide || gif.canvas.height() > Picture::MaxSide))
        throw opening.tooLarge(gif.canvas);
    if (found == "gif" && gif.mostlyOffCanvas()) {
        throw FrameworkException::outOfBounds(
            QStringLiteral("“%1” holds an image of %2 x %3 pixels, mostly off its screen of %4 x %5; such pictures are not "
                           "opened, as decoding them would take far too long.")
                .arg(name).arg(gif.image.width()).arg(gif.image.height()).arg(gif.canvas.width()).arg(gif.canvas.height()));
    }
    PictureFile::tellDecoding(found == "gif" ? gif.canvas : size);
    image = readByQt(reader, opening);
    whole.release();
    if (image.isNull()) {
        // The toolkit's GIF reader makes no canvas of 16384 x 16384 pixels
        // or more, though such a picture is within this program's limits.
        if (found == "gif" && qint64(gif.canvas.width()) * gif.canvas.height() >= qint64(16384) * 16384)
            throw opening.tooLargeFor(gif.canvas, QStringLiteral("GIF"));
        throw qtReadFailure(found == "gif" ? gif.canvas : size, opening);
    }
    return toPicture(image, matte, opening);
}

} // namespace

void PictureFile::refuseMissingOrFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FrameworkException::io(QStringLiteral("“%1” could not be found.").arg(displayName(path)));
    if (info.isDir())
        throw FrameworkException::io(QStringLiteral("“%1” is a folder, not a picture.").arg(displayName(path)));
}

PicturePtr PictureFile::openInProcess(const QString& path, QRgb matte)
{
    const QString name = displayName(path);
    refuseMissingOrFolder(path);
    const QFileInfo info(path);

    // Only a regular file has a length to check the picture against; a
    // pipe would wait for a writer and a device could give bytes for ever.
    if (!info.isFile())
        throw FrameworkException::io(QStringLiteral("“%1” is not a file that can be opened as a picture.").arg(name));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FrameworkException::io(QStringLiteral("“%1” could not be read: %2").arg(name, Sentence::ended(file.errorString())));
    return read(file, path, matte);
}

PicturePtr PictureFile::read(QFile& file, const QString& path, QRgb matte)
{
    // Qt refuses pictures over 128 MiB by default; every picture up to the
    // size limit must load when the memory is there.
    static std::once_flag limitOnce;
    std::call_once(limitOnce, [] { QImageReader::setAllocationLimit(4200); });
    const QString name = displayName(path);
    if (file.size() == 0)
        throw FrameworkException::unsupportedFormat(QStringLiteral("“%1” is empty.").arg(name));
    Format expected = Format::BMP;
    const bool named = formatFromFileName(path, &expected);
    Opening opening;
    opening.name = name;
    opening.corrupt = QStringLiteral("“%1” is not a readable %2 picture; it may be damaged or cut short.")
                          .arg(name, named ? formatName(expected) : QStringLiteral("BMP, JPEG, GIF, PNG, TIFF or PICT"));

    const Sniffed kind = (named && expected == Format::PICT) ? Sniffed::Unknown : sniff(file.peek(16));
    if (kind != Sniffed::Unknown && named && formatOf(kind) != expected) {
        throw FrameworkException::unsupportedFormat(
            QStringLiteral("“%1” is named as a %2 picture but holds something else.").arg(name, formatName(expected)));
    }
    try {
        switch (kind) {
        case Sniffed::BMP:
            return openBmp(file, matte, opening);
        case Sniffed::JPEG:
            return openJpeg(file, opening);
        case Sniffed::PNG:
            return openPng(file, matte, opening);
        case Sniffed::TIFF: {
            WholeFile whole = readWhole(file, name);
            return openTiff(whole, matte, opening);
        }
        default:
            return openWithQt(file, name, named, expected, matte, opening);
        }
    } catch (const std::bad_alloc&) {
        throw opening.noMemory();
    }
}

namespace {

thread_local PictureFile::Progress* progress = nullptr;

} // namespace

void PictureFile::setProgress(Progress* p)
{
    progress = p;
}

void PictureFile::tellDecoding(QSize frame)
{
    if (progress)
        progress->decoding(frame);
}

void PictureFile::tellRowsDone(const QImage& image, int first, int count)
{
    if (progress && count > 0)
        progress->rowsDone(image, first, count);
}

void PictureFile::setChecksSkipped(bool skipped)
{
    checksSkipped = skipped;
}

void PictureFile::save(const Picture& picture, const QString& path, Format format, int quality)
{
    const QString name = displayName(path);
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
                                          .arg(name, Sentence::ended(error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : reason)));
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failure(file.errorString(), 0);
    QImageWriter writer(&file, qtFormatOf(format));
    writer.setQuality(quality);
    if (format == Format::BMP || format == Format::JPEG)
        image = image.convertToFormat(QImage::Format_RGB888);
    errno = 0;
    // Some writers report success after the file refused their bytes, and
    // the commit would then put a cut-off picture in place: the file's own
    // state decides.
    const bool written = writer.write(image);
    if (!written || !file.flush() || file.error() != QFileDevice::NoError) {
        const int error = errno;
        const bool fileFailed = file.error() != QFileDevice::NoError;
        file.cancelWriting();
        throw failure(fileFailed ? file.errorString() : writer.errorString(), fileFailed ? error : 0);
    }
    if (!file.commit())
        throw failure(file.errorString(), 0);
}
