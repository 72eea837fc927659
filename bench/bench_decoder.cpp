#include "BenchFiles.h"
#include "BenchHarness.h"
#include "PictureFixtures.h"

#include "picturefiles/PictReader.h"
#include "picturefiles/PictureFile.h"
#include "platform/Picture.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

// Opening a picture through the decoding process against the same reading
// in this process: what the process costs an opening, for a small picture
// of each kind (its start, the limits, the filter and the hand-over of the
// pixels) and for large ones (the pixels' way back).
namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void writeOrAbort(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// A file of the picture `BenchFiles` makes, in `kind`: the toolkit's
// writers where it has one (TIFF in LZW), the program's own for PICT.
QString fileOf(QSize size, const QString& kind)
{
    const QString path = QDir(folder().path()).filePath(
        QStringLiteral("picture-%1x%2.%3").arg(size.width()).arg(size.height()).arg(kind));
    if (QFile::exists(path))
        return path;
    const QImage picture = BenchFiles::photoLike(size);
    bool written = false;
    if (kind == QLatin1String("gif")) {
        writeOrAbort(path, PictureFixtures::gifOnScreen(size));
        written = true;
    } else if (kind == QLatin1String("pict")) {
        QString error;
        written = PictReader::write(picture, path, &error);
    } else {
        QImageWriter writer(path, kind.toLatin1());
        writer.setQuality(90);
        if (kind == QLatin1String("tif"))
            writer.setCompression(1);
        written = writer.write(picture);
    }
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

std::function<void()> inProcess(QSize size, const QString& kind)
{
    const QString path = fileOf(size, kind);
    return [path] { PictureFile::openInProcess(path); };
}

std::function<void()> throughDecoder(QSize size, const QString& kind)
{
    const QString path = fileOf(size, kind);
    return [path] { PictureFile::open(path); };
}

const std::vector<QSize> small = {{64, 64}};
const std::vector<QSize> large = {{6000, 4000}};

const bool registered = [] {
    for (const char* kind : {"bmp", "jpg", "png", "gif", "tif", "pict"}) {
        const QString here = QStringLiteral("decoder/%1 in process").arg(QLatin1String(kind));
        const QString k = QString::fromLatin1(kind);
        BenchHarness::add(here, small, [k](QSize s) { return inProcess(s, k); });
        BenchHarness::addAgainst(QStringLiteral("decoder/%1 through the decoder").arg(QLatin1String(kind)), here, small,
                                 [k](QSize s) { return throughDecoder(s, k); });
    }
    for (const char* kind : {"jpg", "png", "tif"}) {
        const QString here = QStringLiteral("decoder/%1 large in process").arg(QLatin1String(kind));
        const QString k = QString::fromLatin1(kind);
        BenchHarness::add(here, large, [k](QSize s) { return inProcess(s, k); });
        BenchHarness::addAgainst(QStringLiteral("decoder/%1 large through the decoder").arg(QLatin1String(kind)), here, large,
                                 [k](QSize s) { return throughDecoder(s, k); });
    }
    return true;
}();

} // namespace
