#include "BenchFiles.h"
#include "BenchHarness.h"

#include "picturefiles/PictureFile.h"
#include "platform/Picture.h"

// Opening picture files: the program's own open path against Qt's plain
// reader on the same file, at a full-HD and an 8K picture.
namespace {

const std::vector<QSize> sizes = {{1920, 1080}, {7680, 4320}};

std::function<void()> programOpens(QSize size, const char* format)
{
    const QString path = BenchFiles::pictureFile(size, format);
    return [path] { PictureFile::open(path); };
}

MIROVANE_BENCH("open/bmp Qt reader", sizes, [](QSize s) { return BenchFiles::qtReads(s, "bmp"); });
MIROVANE_BENCH_AGAINST("open/bmp PictureFile", "open/bmp Qt reader", sizes, [](QSize s) { return programOpens(s, "bmp"); });
MIROVANE_BENCH("open/jpeg Qt reader", sizes, [](QSize s) { return BenchFiles::qtReads(s, "jpeg"); });
MIROVANE_BENCH_AGAINST("open/jpeg PictureFile", "open/jpeg Qt reader", sizes, [](QSize s) { return programOpens(s, "jpeg"); });
MIROVANE_BENCH("open/png Qt reader", sizes, [](QSize s) { return BenchFiles::qtReads(s, "png"); });
MIROVANE_BENCH_AGAINST("open/png PictureFile", "open/png Qt reader", sizes, [](QSize s) { return programOpens(s, "png"); });

} // namespace
