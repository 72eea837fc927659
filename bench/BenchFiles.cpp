/*
 * Builds a fixed photograph-like picture, writes it once per size and format into one temporary
 * folder for the whole run, and hands back a closure that reads that file with Qt's reader.
 * Encoding happens while a case is prepared, so the timed closure only opens and decodes. Any
 * failure to write or read aborts the process.
 */
#include "BenchFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace BenchFiles {
namespace {

QTemporaryDir& folder()
{
    // Created on the first call and kept until the program exits; the QTemporaryDir destructor
    // then removes the folder and every picture written into it.
    static QTemporaryDir dir;
    return dir;
}

} // namespace

// Something like a photograph: smooth shading with some grain, so that
// compressed formats work about as hard as they do on real pictures.
QImage photoLike(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed gives the same grain for the same size on every call.
    QRandomGenerator rng(11);
    const double w = size.width(), h = size.height();
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double u = x / w, v = y / h;
            // bounded(24) yields 0 to 23, so the grain runs from -12 to 11.
            const int grain = int(rng.bounded(24)) - 12;
            const int r = std::clamp(int(128 + 100 * std::sin(6 * u + 2 * v)) + grain, 0, 255);
            const int g = std::clamp(int(128 + 90 * std::cos(5 * v - 3 * u)) + grain, 0, 255);
            // Near the bottom-right corner u and v approach 1, so blue nears 255, and a grain of
            // +11 would pass 255 without the clamp.
            const int b = std::clamp(int(255 * u * v) + grain, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}


QString pictureFile(QSize size, const char* format)
{
    const QString path = QDir(folder().path()).filePath(
        QStringLiteral("photo-%1x%2.%3").arg(size.width()).arg(size.height()).arg(QLatin1String(format)));
    // The path depends only on size and format, so a second request for both reuses the file
    // without encoding again.
    if (!QFile::exists(path)) {
        QImageWriter writer(path, format);
        writer.setQuality(90);
        if (!writer.write(photoLike(size))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            std::abort();
        }
    }
    return path;
}

std::function<void()> qtReads(QSize size, const char* format)
{
    const QString path = pictureFile(size, format);
    return [path] {
        // A fresh reader each run, so every run opens and decodes the file from the start.
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull())
            std::abort();
    };
}

} // namespace BenchFiles
