// The classic layout of a geodata bitmap: the common 54-byte header of an
// uncompressed 24-bit bitmap, then 256 rows of 256 three-byte pixels, the
// picture's bottom row first and blue first in each pixel. Every program here
// writes this layout, and the reader takes it as it lies; the pixel block holds
// any picture's pixels in its order. The sizes of the format are named here
// once, for every layer above.
//
// The writer encodes bytes only: opening, claiming and placing the file is the
// caller's.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <span>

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

// A tile's keys in the pixel block's order: the picture's bottom row first,
// each row from west to east.
using GeodataKeys = std::span<const quint8, kGeodataPixelCount>;

// The classic bitmap of a tile's keys, grey: the key in every channel, so that
// the blue byte a conversion reads is the key and any picture viewer shows the
// terrain.
QByteArray classicBitmap(GeodataKeys keys);

// For a writer that has a tile's keys a few picture lines at a time, as a
// raster's rows come: the header and room for every pixel, to be filled by
// putClassicLine before the bytes are used.
QByteArray classicBitmapFrame();

// One picture line of keys, grey, into a classic bitmap; lines count from the
// picture's top, as rasters are read, while the layout stores the bottom line
// first. Inline: the cut lays out every line of every tile through it.
inline void putClassicLine(QByteArray &bitmap, int lineFromTop, std::span<const quint8, kGeodataSide> keys)
{
    char *pixel = bitmap.data() + kClassicPixelOffset + qint64(kGeodataSide - 1 - lineFromTop) * kGeodataRowBytes;
    for (const quint8 key : keys) {
        pixel[0] = pixel[1] = pixel[2] = char(key);
        pixel += kGeodataBytesPerPixel;
    }
}

} // namespace bitmap
