#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// Picture files for the opening benchmarks, made once per run in a
// temporary folder.
namespace BenchFiles {

// A photograph-like picture: smooth shading with fine detail, which no
// coding makes unduly small.
QImage photoLike(QSize size);

// A file of `format` ("bmp", "jpeg", "png") holding a photograph-like
// picture of `size`.
QString pictureFile(QSize size, const char* format);

// Qt's plain reader on that file, the yardstick of every open.
std::function<void()> qtReads(QSize size, const char* format);

} // namespace BenchFiles
