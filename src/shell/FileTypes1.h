#pragma once

#include "platform/FileType.h"

#include <QString>
#include <vector>

// The program's picture file types, used as the filters of every open and
// save dialog. Built once at start-up and never changed afterwards.
namespace FileTypes1 {

// Builds the seven types, in order; later calls do nothing.
void Initialize();

const FileType& BMP();        // "Bitmap": .bmp
const FileType& JPEG();       // "JPEG": .jpeg, .jpg
const FileType& GIF();        // "GIF": .gif
const FileType& PICT();       // "Picture": .pict, .pic
const FileType& AllImages();  // "All Images": BMP, JPEG, GIF and PICT
const FileType& PNG();        // "PNG": .png
const FileType& TIFF();       // "TIFF": .tiff

// All seven, in the order above.
const std::vector<FileType>& AllFileTypes();

// Names of several types joined into one filter text: "JPEG;Bitmap;PNG".
QString JoinNames(const std::vector<FileType>& types);

} // namespace FileTypes1
