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

MapNumbers mapNumbersOf(WorldCell cell, WorldOrientation orientation)
{
    int row = cell.row;
    switch (orientation.rows) {
    case RowDirection::Down:
        break;
    case RowDirection::Up:
        row = -row;
        break;
    }
    int column = cell.column;
    switch (orientation.axes) {
    case AxisOrder::FirstIsColumn:
        break;
    case AxisOrder::FirstIsRow:
        std::swap(column, row);
        break;
    }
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
