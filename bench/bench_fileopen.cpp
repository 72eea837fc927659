#include "BenchHarness.h"

#include "hiddenimage/frmHiddenImage.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"
#include "platform/PrinterSetup.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/PictureChooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QPrinter>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Opening picture files: the program's own open path against Qt's plain
// reader on the same file, at a full-HD and an 8K picture.
namespace {

const std::vector<QSize> sizes = {{1920, 1080}, {7680, 4320}};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Something like a photograph: smooth shading with some grain, so that
// compressed formats work about as hard as they do on real pictures.
QImage photoLike(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(11);
    const double w = size.width(), h = size.height();
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double u = x / w, v = y / h;
            const int grain = int(rng.bounded(24)) - 12;
            const int r = std::clamp(int(128 + 100 * std::sin(6 * u + 2 * v)) + grain, 0, 255);
            const int g = std::clamp(int(128 + 90 * std::cos(5 * v - 3 * u)) + grain, 0, 255);
            const int b = std::clamp(int(255 * u * v) + grain, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QString fileFor(QSize size, const char* format)
{
    const QString path = QDir(folder().path()).filePath(
        QStringLiteral("photo-%1x%2.%3").arg(size.width()).arg(size.height()).arg(QLatin1String(format)));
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
    const QString path = fileFor(size, format);
    return [path] {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull())
            std::abort();
    };
}

std::function<void()> programOpens(QSize size, const char* format)
{
    const QString path = fileFor(size, format);
    return [path] { PictureFile::open(path); };
}

MIROVANE_BENCH("open/bmp Qt reader", sizes, [](QSize s) { return qtReads(s, "bmp"); });
MIROVANE_BENCH_AGAINST("open/bmp PictureFile", "open/bmp Qt reader", sizes, [](QSize s) { return programOpens(s, "bmp"); });
MIROVANE_BENCH("open/jpeg Qt reader", sizes, [](QSize s) { return qtReads(s, "jpeg"); });
MIROVANE_BENCH_AGAINST("open/jpeg PictureFile", "open/jpeg Qt reader", sizes, [](QSize s) { return programOpens(s, "jpeg"); });
MIROVANE_BENCH("open/png Qt reader", sizes, [](QSize s) { return qtReads(s, "png"); });
MIROVANE_BENCH_AGAINST("open/png PictureFile", "open/png Qt reader", sizes, [](QSize s) { return programOpens(s, "png"); });

// The open dialog answers at once with one file; nothing else is asked.
class AnsweringDialogs : public UserDialogs
{
public:
    QString file;
    Button message(QWidget*, const Message&) override { return Button::Action; }
    FileResult openFile(QWidget*, const FileRequest&) override { return {file, QStringLiteral("All Images")}; }
    FileResult saveFile(QWidget*, const FileRequest&) override { return {}; }
    std::optional<QColor> selectColor(QWidget*, const QColor&, const QString&) override { return std::nullopt; }
    bool pageSetup(QWidget*, PrinterSetup&) override { return false; }
    std::unique_ptr<QPrinter> print(QWidget*, PrinterSetup&) override { return nullptr; }
    bool openUrl(const QUrl&) override { return false; }
    QAction* popUp(QMenu&, const QPoint&) override { return nullptr; }
    int showModal(DesignWindow&) override { return 0; }
};

// "Open Depthmap" in the hidden-image window with an 8K BMP, from the
// dialog's close to the window fitted around the new map and painted.
MIROVANE_BENCH_AGAINST("open/bmp as depth map, to fitted window", "open/bmp Qt reader", {QSize(7680, 4320)}, [](QSize s) {
    FileTypes1::Initialize();
    auto dialogs = std::make_unique<AnsweringDialogs>();
    dialogs->file = fileFor(s, "bmp");
    UserDialogs::setInstance(std::move(dialogs));
    frmHiddenImage* window = frmHiddenImage::instance();
    window->show();
    return [window] {
        window->chooseMenuItem(QStringLiteral("mnuOpenDepthMap"));
        while (PictureChooser::busy())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
});

} // namespace
