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
    for (int i = 1; i <= kGridColumns; ++i) {
        const std::size_t at = std::size_t(i - 1);
        edges.bottom[at] = grid[cellIndex(1, i)].Height1;
        edges.aboveBottom[at] = grid[cellIndex(2, i)].Height1;
        edges.belowTop[at] = grid[cellIndex(kGridRows - 1, i)].Height1;
        edges.top[at] = grid[cellIndex(kGridRows, i)].Height1;
        edges.left[at] = grid[cellIndex(i, 1)].Height1;
        edges.besideLeft[at] = grid[cellIndex(i, 2)].Height1;
        edges.besideRight[at] = grid[cellIndex(i, kGridColumns - 1)].Height1;
        edges.right[at] = grid[cellIndex(i, kGridColumns)].Height1;
    }
    return edges;
}

bool isSeamFlagged(double across, double inside)
{
    return across > kSeamSlopeFactor * inside + kSeamAllowance;
}

TileSeam measureSeam(const TileEdges &a, const TileEdges &b, SeamDirection direction)
{
    int across = 0;
    int inside = 0;
    switch (direction) {
    case SeamDirection::EastWest:
        across = sumOfDifferences(a.right, b.left);
        inside = sumOfDifferences(a.right, a.besideRight) + sumOfDifferences(b.left, b.besideLeft);
        break;
    case SeamDirection::NorthSouth:
        // The northern tile's bottom line meets the southern tile's top line.
        across = sumOfDifferences(a.bottom, b.top);
        inside = sumOfDifferences(a.bottom, a.aboveBottom) + sumOfDifferences(b.top, b.belowTop);
        break;
    }
    TileSeam seam;
    seam.direction = direction;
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
        if (tileAt.value(cellKey(cell)) != qsizetype(i))
            continue;
        const std::pair<WorldCell, SeamDirection> neighbours[] = {
            {{cell.column + 1, cell.row}, SeamDirection::EastWest},
            {{cell.column, cell.row + 1}, SeamDirection::NorthSouth},
        };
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
        if (2 * flagged < currentFlagged && flagged < bestFlagged) {
            best = orientation;
            bestFlagged = flagged;
        }
    }
    return best;
}
