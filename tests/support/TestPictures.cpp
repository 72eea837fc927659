/*
 * Builds test pictures (seeded random, ramp, pattern, solid) straight into each Picture's scan
 * lines, and compares or reads pictures pixel by pixel. Random pictures come from a
 * QRandomGenerator seeded per call, so a seed gives the same picture on every run.
 */
#include "TestPictures.h"

#include "picturefiles/PictureFile.h"

#include <QDir>
#include <QRandomGenerator>

namespace TestPictures {

PicturePtr randomOpaque(int width, int height, quint32 seed)
{
    QRandomGenerator rng(seed);
    PicturePtr p = Picture::create(width, height);
    for (int y = 0; y < height; ++y) {
        QRgb* line = p->scanLine(y);
        // The high byte is forced to 0xff, so every pixel is opaque whatever the draw.
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffffu);
    }
    return p;
}

PicturePtr randomPicture(int width, int height, quint32 seed, bool alpha, bool masked)
{
    QRandomGenerator rng(seed);
    PicturePtr p = alpha ? Picture::createWithAlpha(width, height) : Picture::create(width, height);
    for (int y = 0; y < height; ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The colour and alpha draws happen whether or not alpha is set, so the same seed
            // gives the same colours and, after them, the same mask either way.
            const QRgb c = rng.generate();
            // One draw in four gives alpha 0. The stored value is premultiplied, so those pixels
            // hold 0 in every channel.
            const int a = rng.bounded(4) == 0 ? 0 : int(rng.bounded(256));
            line[x] = alpha ? qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), a)) : (c | 0xff000000u);
        }
    }
    if (masked) {
        Picture& mask = p->mask();
        for (int y = 0; y < height; ++y) {
            QRgb* line = mask.scanLine(y);
            for (int x = 0; x < width; ++x) {
                // Two picks in five give black, two give white and one gives a random grey.
                const int pick = int(rng.bounded(5));
                const int grey = pick < 2 ? 0 : pick < 4 ? 255 : int(rng.bounded(256));
                line[x] = qRgb(grey, grey, grey);
            }
        }
    }
    return p;
}

bool samePixels(const Picture& a, const Picture& b, QString* where)
{
    // Sizes are compared first, so the loop reads only rows both pictures have.
    if (a.size() != b.size()) {
        if (where)
            *where = QStringLiteral("sizes differ: %1x%2 vs %3x%4")
                         .arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* lineA = a.constScanLine(y);
        const QRgb* lineB = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            // Stored values are compared raw, so two alpha pictures match only if their
            // premultiplied values are equal.
            if (lineA[x] != lineB[x]) {
                if (where)
                    *where = QStringLiteral("(%1, %2): %3 vs %4")
                                 .arg(x)
                                 .arg(y)
                                 .arg(lineA[x], 8, 16, QLatin1Char('0'))
                                 .arg(lineB[x], 8, 16, QLatin1Char('0'));
                return false;
            }
        }
    }
    return true;
}

PicturePtr rampPicture(int width, int height)
{
    PicturePtr p = Picture::create(width, height);
    for (int y = 0; y < height; ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < width; ++x) {
            // A width of 5 gives 0, 63, 127, 191, 255; a width of 1 has no span and is mid-grey
            // 128.
            const int v = width > 1 ? (x * 255) / (width - 1) : 128;
            line[x] = qRgb(v, v, v);
        }
    }
    return p;
}

PicturePtr patternPicture(int width, int height)
{
    PicturePtr p = Picture::create(width, height);
    for (int y = 0; y < height; ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 37 + y * 11) & 255, (x * 13 + y * 29) & 255, (x * 7 + y * 3) & 255);
    }
    return p;
}

PicturePtr solidPicture(int width, int height, QRgb colour)
{
    PicturePtr p = Picture::create(width, height);
    p->fill(colour);
    return p;
}

QList<QRgb> pixelsOf(const Picture& picture)
{
    QList<QRgb> list;
    list.reserve(qsizetype(picture.width()) * picture.height());
    const bool alpha = picture.hasAlpha();
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* line = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            list << ((alpha ? qUnpremultiply(line[x]) : line[x]) | 0xff000000u);
    }
    return list;
}

int countOf(const Picture& picture, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* line = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            n += line[x] == colour;
    }
    return n;
}

QString writeBmp(const QString& folder, const QString& name, const PicturePtr& picture)
{
    const QString path = QDir(folder).filePath(name);
    // Quality 100 is passed; the save's outcome is not checked, and the path is returned whatever
    // it did.
    PictureFile::save(*picture, path, PictureFile::Format::BMP, 100);
    return path;
}

} // namespace TestPictures
