/*
 * Finds the seams between tiles placed on a world grid and flags those whose step across the
 * shared edge is large against the slope just inside each tile. tileEdges samples Height1 along
 * every side at each depth. findSeams maps each world cell to one tile and pairs it with its east
 * and south neighbours, measuring each pair once with measureSeam. betterOrientation repeats this
 * for every other orientation to find one with far fewer flagged seams.
 */
#include "TileSeams.h"

#include <QHash>

#include <algorithm>

#include <cstdlib>

namespace {

int sumOfDifferences(const TileEdges::Line &one, const TileEdges::Line &other)
{
    int sum = 0;
    for (std::size_t i = 0; i < one.size(); ++i)
        sum += std::abs(int(one[i]) - int(other[i]));
    return sum;
}

qsizetype cellKey(WorldCell cell)
{
    // Rows run from -255 to 255 at most: any fixed stride above that keeps keys apart.
    return qsizetype(cell.column) * 1024 + cell.row;
}

} // namespace

TileEdges tileEdges(const THeightGrid &grid)
{
    TileEdges edges;
    for (const TileSide side : kTileSides) {
        for (int depth = 0; depth < TileEdges::kDepths; ++depth) {
            TileEdges::Line &line = edges.line(side, depth);
            for (int along = 0; along < kGridColumns; ++along)
                line[std::size_t(along)] = grid[std::size_t(edgeCellIndex(side, depth, along))].Height1;
        }
    }
    return edges;
}

TileSide sideOfA(SeamDirection direction)
{
    switch (direction) {
    case SeamDirection::EastWest:
        return TileSide::East;
    case SeamDirection::NorthSouth:
        return TileSide::South;
    }
    return TileSide::East;
}

bool isSeamFlagged(double across, double inside)
{
    return across > kSeamSlopeFactor * inside + kSeamAllowance;
}

TileSeam measureSeam(const TileEdges &a, const TileEdges &b, SeamDirection direction)
{
    const TileSide sideA = sideOfA(direction);
    const TileSide sideB = oppositeSide(sideA);
    const int across = sumOfDifferences(a.line(sideA, 0), b.line(sideB, 0));
    const int inside
        = sumOfDifferences(a.line(sideA, 0), a.line(sideA, 1)) + sumOfDifferences(b.line(sideB, 0), b.line(sideB, 1));
    TileSeam seam;
    seam.direction = direction;
    // across is the mean step per position between the facing edge lines, and inside is the mean
    // step from edge line to next line over both tiles, so the step is judged against the terrain
    // beside it.
    seam.across = double(across) / kGridColumns;
    seam.inside = double(inside) / (2 * kGridColumns);
    seam.flagged = isSeamFlagged(seam.across, seam.inside);
    return seam;
}

std::vector<TileSeam> findSeams(std::span<const WorldCell> cells, std::span<const TileEdges> edges)
{
    Q_ASSERT(cells.size() == edges.size());
    QHash<qsizetype, qsizetype> tileAt;
    tileAt.reserve(qsizetype(cells.size()));
    for (std::size_t i = cells.size(); i-- > 0;)
        tileAt.insert(cellKey(cells[i]), qsizetype(i)); // backwards: the first stays

    std::vector<TileSeam> seams;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const WorldCell cell = cells[i];
        // A tile that lost its cell to an earlier duplicate forms no seams, so each occupied cell
        // is measured once.
        if (tileAt.value(cellKey(cell)) != qsizetype(i))
            continue;
        const std::pair<WorldCell, SeamDirection> neighbours[] = {
            {{cell.column + 1, cell.row}, SeamDirection::EastWest},
            {{cell.column, cell.row + 1}, SeamDirection::NorthSouth},
        };
        // Only the east and south neighbours are looked up, so each adjacent pair yields one seam,
        // with a as the west or north tile.
        for (const auto &[neighbour, direction] : neighbours) {
            const auto found = tileAt.constFind(cellKey(neighbour));
            if (found == tileAt.cend())
                continue;
            TileSeam seam = measureSeam(edges[i], edges[std::size_t(*found)], direction);
            seam.a = qsizetype(i);
            seam.b = *found;
            seams.push_back(seam);
        }
    }
    return seams;
}

qsizetype flaggedSeamCount(std::span<const TileSeam> seams)
{
    return std::count_if(seams.begin(), seams.end(), [](const TileSeam &seam) { return seam.flagged; });
}

std::optional<WorldOrientation> betterOrientation(std::span<const MapNumbers> numbers, std::span<const TileEdges> edges,
                                                  WorldOrientation current)
{
    const auto flaggedIn = [&](WorldOrientation orientation) {
        return flaggedSeamCount(findSeams(worldCells(numbers, orientation), edges));
    };
    const qsizetype currentFlagged = flaggedIn(current);
    std::optional<WorldOrientation> best;
    qsizetype bestFlagged = currentFlagged;
    for (const WorldOrientation &orientation : kWorldOrientations) {
        if (orientation == current)
            continue;
        const qsizetype flagged = flaggedIn(orientation);
        // An orientation must have fewer than half the current flagged seams, for example 3 when 7
        // are flagged now. Among those the fewest wins, and a tie keeps the earlier one in
        // kWorldOrientations. With none flagged now, nothing is returned.
        if (2 * flagged < currentFlagged && flagged < bestFlagged) {
            best = orientation;
            bestFlagged = flagged;
        }
    }
    return best;
}
