#include "BenchFiles.h"
#include "BenchHarness.h"

#include "hiddenimage/frmHiddenImage.h"
#include "platform/PrinterSetup.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/PictureChooser.h"

#include <QCoreApplication>
#include <QPrinter>

// A window's own work on a picture file, timed against Qt's plain reader
// of the same file in the same run.
namespace {

MIROVANE_BENCH("window open/bmp Qt reader", {QSize(7680, 4320)}, [](QSize s) { return BenchFiles::qtReads(s, "bmp"); });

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
MIROVANE_BENCH_AGAINST("window open/bmp as depth map, to fitted window", "window open/bmp Qt reader", {QSize(7680, 4320)}, [](QSize s) {
    FileTypes1::Initialize();
    auto dialogs = std::make_unique<AnsweringDialogs>();
    dialogs->file = BenchFiles::pictureFile(s, "bmp");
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
