// Where the landscape preview puts each cell of the height grid: one point on a
// 512 × 512 surface at x = row + column, y = row − Height1 / 20 (the division
// truncating toward zero), points off the surface dropped. The window's picture
// and the converter's PNG both put their points here, so the two never differ.
#pragma once

#include "Buffers.h"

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
