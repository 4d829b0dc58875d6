// The pixel block read from a geodata bitmap and the height grid computed from it.
// One set exists per process and every job reuses it: these machines pay dearly
// for touching fresh memory, so the buffers are never reallocated, only zeroed.
#pragma once

#include "ClassicBitmap.h"

#include <QtGlobal>

#include <array>

inline constexpr int kGridRows = bitmap::kGeodataSide;
inline constexpr int kGridColumns = bitmap::kGeodataSide;
inline constexpr int kGridCells = kGridRows * kGridColumns;

// Row 1 is the picture's bottom row, the first row a classic bottom-up bitmap
// stores after its header (ClassicBitmap.h); other layouts are decoded into the
// same block (GeodataBitmap.h). Only each pixel's first byte (blue) is used.
using TPixelBlock = std::array<quint8, bitmap::kGeodataPixelBytes>;

struct THeightCell {
    qint16 Height1 = 0;
    qint16 Height2 = 0;

    friend bool operator==(const THeightCell &, const THeightCell &) = default;
};

// Stored row by row; cell (row, column) comes from pixel (row, column).
using THeightGrid = std::array<THeightCell, kGridCells>;

// Rows and columns count from 1, as everywhere in the conversion.
constexpr int pixelOffset(int row, int column)
{
    return int((row - 1) * bitmap::kGeodataRowBytes) + (column - 1) * bitmap::kGeodataBytesPerPixel;
}

constexpr int cellIndex(int row, int column)
{
    return (row - 1) * kGridColumns + (column - 1);
}
