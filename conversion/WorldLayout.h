// Where the tiles of a world lie: each tile's two header map numbers name its
// grid cell, the first the column and the second the row, rows growing
// downwards, unless the orientation says otherwise. Map makers lay their worlds
// out in all four ways, and the files do not say which.
//
// Knows nothing of pictures; the world map draws what this places.
#pragma once

#include "TileSides.h"

#include <QString>

#include <array>
#include <span>
#include <vector>

enum class RowDirection { Down, Up };
enum class AxisOrder { FirstIsColumn, FirstIsRow };

struct WorldOrientation {
    RowDirection rows = RowDirection::Down;
    AxisOrder axes = AxisOrder::FirstIsColumn;

    friend bool operator==(const WorldOrientation &, const WorldOrientation &) = default;
};

// The default first, then the others in the order a hint names them.
inline constexpr std::array<WorldOrientation, 4> kWorldOrientations {{
    {RowDirection::Down, AxisOrder::FirstIsColumn},
    {RowDirection::Up, AxisOrder::FirstIsColumn},
    {RowDirection::Down, AxisOrder::FirstIsRow},
    {RowDirection::Up, AxisOrder::FirstIsRow},
}};

struct MapNumbers {
    quint8 first = 0;
    quint8 second = 0;
};

// A cell of the world's grid in picture terms: column to the east, row to the
// south (downwards).
struct WorldCell {
    int column = 0;
    int row = 0;

    friend bool operator==(const WorldCell &, const WorldCell &) = default;
};

WorldCell worldCell(MapNumbers numbers, WorldOrientation orientation);
// The cell beside this one on the side given.
WorldCell cellBeside(WorldCell cell, TileSide side);
// The map numbers a tile at the cell would have; the cell must lie within the
// numbers' range.
MapNumbers mapNumbersOf(WorldCell cell, WorldOrientation orientation);
// "06_00", as tiles are usually named.
QString mapNumbersName(MapNumbers numbers);

// The smallest box of cells that holds every tile; none for no tiles.
struct WorldBounds {
    WorldCell first; // the north-west corner
    int columns = 0;
    int rows = 0;

    // A cell's place within the box, from (0, 0) at the north-west.
    WorldCell offsetOf(WorldCell cell) const { return {cell.column - first.column, cell.row - first.row}; }
};

WorldBounds worldBounds(std::span<const WorldCell> cells);

std::vector<WorldCell> worldCells(std::span<const MapNumbers> tiles, WorldOrientation orientation);

// The cells of the tiles' box that hold no tile, row by row from the north-west.
std::vector<WorldCell> emptyCells(std::span<const WorldCell> cells);
