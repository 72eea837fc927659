#include "BenchHarness.h"

#include <QByteArray>
#include <QSize>
#include <cstdio>
#include <mutex>

// The C interface, in the namespace the C++ one puts it in.
#include <Magick++.h>

// GraphicsMagick unpacks every row of a PICT's pixel map into a row of its
// own, 32 KB and more however narrow the map, all of a map's rows cleared
// before its first is unpacked: a picture of narrow maps costs it the
// clearing of fresh memory, a first touch of every page, however little it
// shows. Here PICTs of 24 maps one pixel wide, each as tall as a picture
// two pixels wide, decoded by the library's PICT decoder alone (no check
// of the program's before it); the size is the maps and their rows. The
// memory each map's rows take, 32769 bytes a row, is the work: 24 maps of
// 1024 rows are 0.8 GB. Divide the time by it for what a byte costs, which
// PictReader's bound on the rows all maps clear is set from.
namespace {

const std::vector<QSize> sizes = {{24, 512}, {24, 1024}, {24, 2048}};

void putWord(QByteArray& out, int v)
{
    out.append(char((v >> 8) & 0xff));
    out.append(char(v & 0xff));
}

void putRect(QByteArray& out, int top, int left, int bottom, int right)
{
    for (const int v : {top, left, bottom, right})
        putWord(out, v);
}

// A version 2 PICT of `frame` whose opcodes are `maps` pixel maps of 8-bit
// indices, each a column one pixel wide and as tall as the frame, in the
// frame's two columns by turns, its rows stored as they are (two bytes).
QByteArray columnsPict(int maps, int rows)
{
    QByteArray out(512, '\0');
    putWord(out, 0);
    putRect(out, 0, 0, rows, 2);
    out.append("\x00\x11\x02\xff", 4);
    putWord(out, 0x0c00);
    putWord(out, 0xfffe);
    putWord(out, 0);
    for (const int v : {0x48, 0, 0x48, 0})
        putWord(out, v);
    putRect(out, 0, 0, rows, 2);
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, 0x0001);
    putWord(out, 10);
    putRect(out, 0, 0, rows, 2);
    for (int m = 0; m < maps; ++m) {
        const int x = m % 2;
        putWord(out, 0x0098);
        putWord(out, 0x8000 | 2);
        putRect(out, 0, x, rows, x + 1);
        for (const int v : {0, 0, 0, 0, 0x48, 0, 0x48, 0, 0, 8, 1, 8, 0, 0, 0, 0, 0, 0})
            putWord(out, v);
        for (const int v : {0, 0, 0, 1, 0, 0x9999, 0x1111, 0x2222, 1, 0xcccc, 0xdddd, 0xffff})
            putWord(out, v);
        putRect(out, 0, x, rows, x + 1);
        putRect(out, 0, x, rows, x + 1);
        putWord(out, 0);
        out.append(QByteArray(2 * qsizetype(rows), char(m % 2)));
    }
    putWord(out, 0x00ff);
    return out;
}

std::function<void()> libraryDecodes(QSize size)
{
    static std::once_flag once;
    std::call_once(once, [] { MagickLib::InitializeMagick(nullptr); });
    const QByteArray pict = columnsPict(size.width(), size.height());
    return [pict] {
        MagickLib::ExceptionInfo exception;
        MagickLib::GetExceptionInfo(&exception);
        MagickLib::ImageInfo* info = MagickLib::CloneImageInfo(nullptr);
        qstrncpy(info->filename, "PICT:", sizeof(info->filename));
        MagickLib::Image* image = MagickLib::BlobToImage(info, pict.constData(), size_t(pict.size()), &exception);
        MagickLib::DestroyImageInfo(info);
        if (!image || exception.severity != MagickLib::UndefinedException)
            std::fprintf(stderr, "the library refused the picture: %s\n", exception.reason ? exception.reason : "");
        if (image)
            MagickLib::DestroyImageList(image);
        MagickLib::DestroyExceptionInfo(&exception);
    };
}

MIROVANE_BENCH("pict/library clears map rows", sizes, libraryDecodes);

} // namespace
