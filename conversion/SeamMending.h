// Mending a flagged seam: where two neighbouring tiles meet at a step, both
// tiles' Height1 is blended over the lines nearest their shared edge so that
// the two edge lines meet, and each tile keeps only heights its own height
// method gives, so that its keys convert back to the mended tile.
//
// The work is in keys, the bitmap's terms: a tile is the keys its method (and
// multiplier) converts into its heights. It knows nothing of files or of where
// the tiles lie in a world; the caller hands it the two tiles of one seam.
#pragma once

#include "HeightFileAnalysis.h"
#include "TileSeams.h"

inline constexpr int kMinimumMendWidth = 1;
inline constexpr int kMaximumMendWidth = 64;
inline constexpr int kDefaultMendWidth = 8;

// The share of its edge line's move that a line depth lines in takes when a
// seam is blended over width lines: all of it at the edge, falling evenly by
// 1/width a line to nothing at the width-th line.
constexpr double taperShare(int depth, int width)
{
    return double(width - depth) / width;
}

// A tile as the keys its method converts into its heights: the table method,
// or the linear one with its multiplier.
struct KeyedTile {
    HeightMethod method = HeightMethod::Table;
    int multiplier = 0; // linear only
    TPixelKeys keys {};

    // Height1 of a key by the tile's method; a key the palette has no entry
    // for gives 0, as the table method leaves such a cell.
    int heightOfKey(quint8 key) const;
    // The key whose height is nearest, within what the method can give.
    quint8 nearestKey(double height) const;
    // The difference between neighbouring heights the method can give.
    int heightStep() const;
    int heightAt(int index) const { return heightOfKey(keys[std::size_t(index)]); }
};

// The tile of a reading whose method is known, keyed for the multiplier
// given, which must be one of the summary's; nothing for an unknown method.
// Several multipliers give the same heights but different keys: the caller
// settles which one the tile was made with, never this.
std::optional<KeyedTile> keyedTile(const THeightGrid &grid, const HeightSummary &summary, int multiplier);

// Blends a and b across their shared edge over width lines on each side: the
// two edge lines meet halfway (as near as both methods allow), and each line
// further in moves by a share of its edge's move that falls off evenly to
// nothing at the width-th line from the edge; lines beyond keep their keys. A
// tile mended at two edges that meet at a corner is mended at one and then at
// the other, the second working on the first's result.
void mendSeam(KeyedTile &a, KeyedTile &b, SeamDirection direction, int width);

// Which tile of a seam: a is west of (or north of) b.
enum class SeamEnd { A, B };

// Mends one tile's side of a seam and leaves the neighbour as it is: the
// tile's edge line takes the neighbour's edge heights (as near as its method
// allows) and each line further in moves by a share that falls off evenly to
// nothing at the width-th line, as mendSeam moves each side. neighbourEdge is
// the neighbour's edge line that touches the tile, as tileEdges gives it (the
// left or top line of b, the right or bottom line of a).
void matchSeamSide(KeyedTile &tile, SeamEnd end, const TileEdges::Line &neighbourEdge, SeamDirection direction,
                   int width);

// Height1 along the tile's edges, as tileEdges gives it of the converted grid.
TileEdges keyedTileEdges(const KeyedTile &tile);
