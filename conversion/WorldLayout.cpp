#include "WorldLayout.h"

#include <algorithm>

WorldCell worldCell(MapNumbers numbers, WorldOrientation orientation)
{
    int column = numbers.first;
    int row = numbers.second;
    switch (orientation.axes) {
    case AxisOrder::FirstIsColumn:
        break;
    case AxisOrder::FirstIsRow:
        std::swap(column, row);
        break;
    }
    switch (orientation.rows) {
    case RowDirection::Down:
        break;
    case RowDirection::Up:
        row = -row;
        break;
    }
    return {column, row};
}

MapNumbers mapNumbersAt(WorldCell cell, WorldOrientation orientation)
{
    int first = cell.column;
    int second = cell.row;
    switch (orientation.rows) {
    case RowDirection::Down:
        break;
    case RowDirection::Up:
        second = -second;
        break;
    }
    switch (orientation.axes) {
    case AxisOrder::FirstIsColumn:
        break;
    case AxisOrder::FirstIsRow:
        std::swap(first, second);
        break;
    }
    return {quint8(first), quint8(second)};
}

WorldBounds worldBounds(std::span<const WorldCell> cells)
{
    if (cells.empty())
        return {};
    WorldCell first = cells.front();
    WorldCell last = cells.front();
    for (const WorldCell &cell : cells) {
        first = {std::min(first.column, cell.column), std::min(first.row, cell.row)};
        last = {std::max(last.column, cell.column), std::max(last.row, cell.row)};
    }
    return {first, last.column - first.column + 1, last.row - first.row + 1};
}

std::vector<WorldCell> worldCells(std::span<const MapNumbers> tiles, WorldOrientation orientation)
{
    std::vector<WorldCell> cells;
    cells.reserve(tiles.size());
    for (const MapNumbers &numbers : tiles)
        cells.push_back(worldCell(numbers, orientation));
    return cells;
}
