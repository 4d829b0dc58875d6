// The classic layout of a geodata bitmap: the common 54-byte header of an
// uncompressed 24-bit bitmap, then 256 rows of 256 three-byte pixels, the
// picture's bottom row first and blue first in each pixel. Every program here
// writes this layout, and the reader takes it as it lies; the pixel block holds
// any picture's pixels in its order. The sizes of the format are named here
// once, for every layer above.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace bitmap {

inline constexpr int kGeodataSide = 256;
inline constexpr int kGeodataPixelCount = kGeodataSide * kGeodataSide;
inline constexpr int kGeodataBytesPerPixel = 3;
inline constexpr qint64 kGeodataRowBytes = kGeodataSide * kGeodataBytesPerPixel;
inline constexpr qint64 kGeodataPixelBytes = kGeodataSide * kGeodataRowBytes;

// Where the classic layout's pixel bytes start, behind the common 54-byte header
// of an uncompressed 24-bit bitmap.
inline constexpr qint64 kClassicPixelOffset = 54;
inline constexpr qint64 kMinimumClassicBitmapBytes = kClassicPixelOffset + kGeodataPixelBytes;

// Whether a file of size bytes that starts with head is in the classic layout,
// the one the reader takes as it lies: its pixel bytes sit behind the header,
// and every other byte of it is the file's own.
bool isClassicBitmap(QByteArrayView head, qint64 size);

// The 54-byte header of a classic bitmap, the one layout every editor and
// every reader of geodata bitmaps takes: its pixel bytes follow it as they lie.
QByteArray classicBitmapHeader();

} // namespace bitmap
