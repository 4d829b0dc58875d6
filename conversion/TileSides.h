// A tile's four sides and the lines along them, in the one set of words that
// the seams, their mending, the editor's edge matching and the world's layout
// share: north is the picture's top line (grid row 256, a bitmap storing its
// bottom row first), east its right-hand column.
//
// Says nothing of where tiles lie or how their heights compare; only which
// cells a side's lines are.
#pragma once

#include "Buffers.h"

#include <array>

enum class TileSide { North, East, South, West };
inline constexpr std::array<TileSide, 4> kTileSides {TileSide::North, TileSide::East, TileSide::South, TileSide::West};

// The side of the neighbour that touches this side of a tile.
TileSide oppositeSide(TileSide side);

// The cell at depth lines in from the side's edge (0 the edge line itself) and
// at along cells down that line, west to east for the north and south sides and
// south to north (grid row order) for east and west; a cellIndex. Two
// neighbours' facing lines so meet cell by cell.
constexpr int edgeCellIndex(TileSide side, int depth, int along)
{
    switch (side) {
    case TileSide::North:
        return cellIndex(kGridRows - depth, along + 1);
    case TileSide::East:
        return cellIndex(along + 1, kGridColumns - depth);
    case TileSide::South:
        return cellIndex(1 + depth, along + 1);
    case TileSide::West:
        return cellIndex(along + 1, 1 + depth);
    }
    return 0;
}
