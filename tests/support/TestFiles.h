#pragma once

#include <QByteArray>
#include <QString>

// Whole files read and written by the tests.
namespace TestFiles {

// The file's bytes; "<missing>" when it cannot be read, so that an absent
// file never passes for an empty one.
QByteArray readBytes(const QString& path);

// Writes the bytes as the whole file, making its folder when missing; a
// failure fails the calling test.
void writeBytes(const QString& path, const QByteArray& bytes);

} // namespace TestFiles
