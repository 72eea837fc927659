#pragma once

#include <QSize>
#include <QString>
#include <functional>

// Picture files for the opening benchmarks, made once per run in a
// temporary folder.
namespace BenchFiles {

// A file of `format` ("bmp", "jpeg", "png") holding a photograph-like
// picture of `size`.
QString pictureFile(QSize size, const char* format);

// Qt's plain reader on that file, the yardstick of every open.
std::function<void()> qtReads(QSize size, const char* format);

} // namespace BenchFiles
