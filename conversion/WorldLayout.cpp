#include "WorldLayout.h"

#include <algorithm>

namespace {

// Each step undoes itself, so placing a tile and naming a place take the same
// two steps in opposite orders.
void orderAxes(int &column, int &row, AxisOrder axes)
{
    if (axes == AxisOrder::FirstIsRow)
        std::swap(column, row);
}

void directRows(int &row, RowDirection rows)
{
    if (rows == RowDirection::Up)
        row = -row;
}

} // namespace

WorldCell worldCell(MapNumbers numbers, WorldOrientation orientation)
{
    int column = numbers.first;
    int row = numbers.second;
    orderAxes(column, row, orientation.axes);
    directRows(row, orientation.rows);
    return {column, row};
}

WorldCell cellBeside(WorldCell cell, TileSide side)
{
    switch (side) {
    case TileSide::North:
        return {cell.column, cell.row - 1};
    case TileSide::East:
        return {cell.column + 1, cell.row};
    case TileSide::South:
        return {cell.column, cell.row + 1};
    case TileSide::West:
        return {cell.column - 1, cell.row};
    }
    return cell;
}

MapNumbers mapNumbersOf(WorldCell cell, WorldOrientation orientation)
{
    int column = cell.column;
    int row = cell.row;
    directRows(row, orientation.rows);
    orderAxes(column, row, orientation.axes);
    return {quint8(column), quint8(row)};
}

QString mapNumbersName(MapNumbers numbers)
{
    return QStringLiteral("%1_%2").arg(numbers.first, 2, 10, QChar(u'0')).arg(numbers.second, 2, 10, QChar(u'0'));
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

std::vector<WorldCell> emptyCells(std::span<const WorldCell> cells)
{
    const WorldBounds bounds = worldBounds(cells);
    std::vector<bool> taken(std::size_t(bounds.columns) * std::size_t(bounds.rows));
    for (const WorldCell &cell : cells) {
        const WorldCell offset = bounds.offsetOf(cell);
        taken[std::size_t(offset.row) * std::size_t(bounds.columns) + std::size_t(offset.column)] = true;
    }
    std::vector<WorldCell> empty;
    for (int row = 0; row < bounds.rows; ++row) {
        for (int column = 0; column < bounds.columns; ++column) {
            if (!taken[std::size_t(row) * std::size_t(bounds.columns) + std::size_t(column)])
                empty.push_back({bounds.first.column + column, bounds.first.row + row});
        }
    }
    return empty;
}
