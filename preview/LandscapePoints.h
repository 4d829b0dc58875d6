// Where the landscape preview puts each cell of the height grid: one point on a
// 512 × 512 surface at x = row + column, y = row − Height1 / 20 (the division
// truncating toward zero), points off the surface dropped. The window paints the
// points, the converter exports them as a 1-bit PNG; neither needs more than this
// and Qt Core.
#pragma once

#include "Buffers.h"

#include <QByteArray>

#include <array>

inline constexpr int kLandscapeSize = 512;
inline constexpr int kLandscapeHeightPerPixel = 20;

// Calls setPoint(x, y) for every cell's point that lies on the surface, row by row.
template<typename SetPoint>
void forEachLandscapePoint(const THeightGrid &grid, SetPoint setPoint)
{
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            // int division truncates toward zero: -19 / 20 is 0, -20 / 20 is -1.
            const int height = grid[cellIndex(row, column)].Height1;
            const int x = row + column;
            const int y = row - height / kLandscapeHeightPerPixel;
            if (x >= 0 && x < kLandscapeSize && y >= 0 && y < kLandscapeSize)
                setPoint(x, y);
        }
    }
}

// The plot as 1-bit rows, top row first, leftmost pixel in the highest bit, 1 for
// a white point: the layout of a 1-bit greyscale PNG's rows.
inline constexpr int kLandscapeBitsPerRow = kLandscapeSize / 8;
using TLandscapeBits = std::array<quint8, kLandscapeBitsPerRow * kLandscapeSize>;

void plotLandscapeBits(const THeightGrid &grid, TLandscapeBits &bits);

// A 512 × 512 1-bit greyscale PNG of the plot: black background, white points.
QByteArray encodeLandscapePng(const TLandscapeBits &bits);
