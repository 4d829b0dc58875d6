#include "EdgeMatching.h"

#include "ConversionJob.h"
#include "FileKinds.h"
#include "FolderFiles.h"
#include "SeamMending.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Map numbers are single bytes: a tile at the world's rim has no neighbour
// beyond it, which shows as numbers that do not lead back to the cell.
std::optional<MapNumbers> numbersAt(WorldCell cell, WorldOrientation orientation)
{
    const MapNumbers numbers = mapNumbersOf(cell, orientation);
    if (worldCell(numbers, orientation) != cell)
        return std::nullopt;
    return numbers;
}

std::optional<MapNumbers> plainMapNumbers(const QString &fileName)
{
    if (!TConversionJob::namesMapNumbersPlainly(fileName))
        return std::nullopt;
    const THeightFileHeader header = TConversionJob::headerForFileName(fileName);
    return MapNumbers {header.MapNumber1, header.MapNumber2};
}

TileEdges::Line heightLine(const EdgeKeys &keys, const CellsByKey &cells)
{
    TileEdges::Line line {};
    for (std::size_t i = 0; i < keys.size(); ++i)
        line[i] = cells[keys[i]].Height1;
    return line;
}

bool isEdgeFlagged(const TileEdges &own, const NeighbourEdge &edge, const CellsByKey &cells)
{
    const TileEdges::Line line = heightLine(edge.keys, cells);
    const TileEdges::Line inside = heightLine(edge.insideKeys, cells);
    TileEdges neighbour;
    neighbour.line(oppositeSide(edge.side), 0) = line;
    neighbour.line(oppositeSide(edge.side), 1) = inside;
    switch (edge.side) {
    case TileSide::North:
        return measureSeam(neighbour, own, SeamDirection::NorthSouth).flagged;
    case TileSide::East:
        return measureSeam(own, neighbour, SeamDirection::EastWest).flagged;
    case TileSide::South:
        return measureSeam(own, neighbour, SeamDirection::NorthSouth).flagged;
    case TileSide::West:
        return measureSeam(neighbour, own, SeamDirection::EastWest).flagged;
    }
    return false;
}

} // namespace

std::optional<QString> neighbourPath(const QString &tilePath, TileSide side, WorldOrientation orientation)
{
    const QFileInfo tile(tilePath);
    const std::optional<MapNumbers> own = plainMapNumbers(tile.fileName());
    if (!own)
        return std::nullopt;
    const std::optional<MapNumbers> wanted = numbersAt(cellBeside(worldCell(*own, orientation), side), orientation);
    if (!wanted)
        return std::nullopt;
    const QString folder = tile.absolutePath();
    // In name order, so the first that fits is the first by name.
    for (const QString &candidate : platform::expandFolders({folder}, kBitmapSuffixes).files) {
        const std::optional<MapNumbers> numbers = plainMapNumbers(QFileInfo(candidate).fileName());
        if (!numbers || numbers->first != wanted->first || numbers->second != wanted->second)
            continue;
        // A relief or height map written beside the tile carries its numbers too.
        if (isOwnFile(candidate))
            continue;
        return candidate;
    }
    return std::nullopt;
}

NeighbourEdge neighbourEdge(TileSide side, const QString &path, const TPixelKeys &neighbourKeys)
{
    NeighbourEdge edge;
    edge.side = side;
    edge.path = path;
    const TileSide touching = oppositeSide(side);
    for (int along = 0; along < kGridColumns; ++along) {
        edge.keys[std::size_t(along)] = neighbourKeys[std::size_t(edgeCellIndex(touching, 0, along))];
        edge.insideKeys[std::size_t(along)] = neighbourKeys[std::size_t(edgeCellIndex(touching, 1, along))];
    }
    return edge;
}

std::vector<TileSide> flaggedSides(const TPixelKeys &keys, std::span<const NeighbourEdge> neighbours,
                                   HeightMethod method, int multiplier)
{
    std::vector<TileSide> sides;
    if (neighbours.empty())
        return sides;
    const CellsByKey cells = cellsByKey(method, multiplier);
    const auto grid = std::make_unique<THeightGrid>();
    std::transform(keys.begin(), keys.end(), grid->begin(), [&cells](quint8 key) { return cells[key]; });
    const TileEdges own = tileEdges(*grid);
    for (const NeighbourEdge &edge : neighbours) {
        if (isEdgeFlagged(own, edge, cells))
            sides.push_back(edge.side);
    }
    return sides;
}

void matchEdge(TPixelKeys &keys, const NeighbourEdge &edge)
{
    for (int along = 0; along < kGridColumns; ++along) {
        const int difference
            = int(edge.keys[std::size_t(along)]) - int(keys[std::size_t(edgeCellIndex(edge.side, 0, along))]);
        for (int depth = 0; depth < kMatchedLines; ++depth) {
            quint8 &key = keys[std::size_t(edgeCellIndex(edge.side, depth, along))];
            const double share = taperShare(depth, kMatchedLines);
            key = quint8(std::clamp(int(key + std::lround(difference * share)), 0, 255));
        }
    }
}
