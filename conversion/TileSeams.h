// Seams between neighbouring tiles: where two tiles of a world meet, do their
// heights carry on, or is there a step the terrain itself does not explain?
//
// Tiles abut and share no line. Across a seam the two edge lines are compared
// ("across", the mean absolute Height1 difference of their 256 cells); the
// terrain's own slope there is the difference between each edge line and the
// line next to it inside the same tile ("inside", over both tiles). A seam is
// flagged when across exceeds three times inside plus 32: steep ground may
// step far between lines, flat ground hardly at all.
//
// Works on the few lines each tile needs, so a world of a thousand tiles costs
// a few megabytes, not a grid per tile.
#pragma once

#include "Buffers.h"
#include "TileSides.h"
#include "WorldLayout.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

inline constexpr double kSeamSlopeFactor = 3;
inline constexpr double kSeamAllowance = 32;

// Height1 along each side's edge line (depth 0) and the line next to it inside
// (depth 1), cell by cell in edgeCellIndex's order, so that two tiles' facing
// lines compare cell by cell.
struct TileEdges {
    using Line = std::array<qint16, kGridColumns>;
    static constexpr int kDepths = 2;
    std::array<std::array<Line, kDepths>, kTileSides.size()> lines {};

    Line &line(TileSide side, int depth) { return lines[std::size_t(side)][std::size_t(depth)]; }
    const Line &line(TileSide side, int depth) const { return lines[std::size_t(side)][std::size_t(depth)]; }
};

TileEdges tileEdges(const THeightGrid &grid);

enum class SeamDirection {
    EastWest,   // a is west of b
    NorthSouth, // a is north of b (above it in the picture)
};

// The side of a (the western or northern tile) that meets b.
TileSide sideOfA(SeamDirection direction);

struct TileSeam {
    qsizetype a = 0; // indices into the tiles given
    qsizetype b = 0;
    SeamDirection direction = SeamDirection::EastWest;
    double across = 0;
    double inside = 0;
    bool flagged = false;
};

bool isSeamFlagged(double across, double inside);

TileSeam measureSeam(const TileEdges &a, const TileEdges &b, SeamDirection direction);

// Every pair of tiles whose cells differ by one in one axis, each tile's eastern
// neighbour before its southern one, in the tiles' order. Of several tiles in
// one cell only the first takes part.
std::vector<TileSeam> findSeams(std::span<const WorldCell> cells, std::span<const TileEdges> edges);

qsizetype flaggedSeamCount(std::span<const TileSeam> seams);

// Another orientation that flags fewer than half as many seams as the one the
// tiles are read in, the one that flags fewest; none when that one fits as well
// as any.
std::optional<WorldOrientation> betterOrientation(std::span<const MapNumbers> numbers, std::span<const TileEdges> edges,
                                                  WorldOrientation current);
