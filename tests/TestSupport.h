// Fixtures shared by the tests: geodata bitmaps written as real 24-bit BMP files,
// and the raw bytes of files.
#pragma once

#include "Buffers.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace testsupport {

// The first byte (blue) of each pixel, by grid row and column counted from 1.
using PixelKey = std::function<quint8(int row, int column)>;

// Writes a 256 × 256 24-bit BMP through QImage whose pixel bytes, read from offset
// 54 as the converter reads them, have the given first byte. Returns false on
// failure.
bool writeGeodataBitmap(const QString &path, const PixelKey &key);

// A file of exactly the given bytes.
bool writeFileBytes(const QString &path, const QByteArray &bytes);
QByteArray readFileBytes(const QString &path);

// The names of the entries of a folder, hidden ones included.
QStringList folderEntries(const QString &folder);

} // namespace testsupport
