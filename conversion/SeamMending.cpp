#include "SeamMending.h"

#include "ConversionJob.h"
#include "JobSettings.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kLowestKey = 0;
constexpr int kHighestKey = 255;

// The grid cells of a seam's two sides: line 0 is a tile's edge line, line 1
// the one next to it inside the tile; position runs along the edge from 1.
struct SeamSides {
    SeamDirection direction;

    int cellOfA(int position, int line) const { return edgeCellIndex(sideOfA(direction), line, position - 1); }
    int cellOfB(int position, int line) const
    {
        return edgeCellIndex(oppositeSide(sideOfA(direction)), line, position - 1);
    }

    int cellOf(SeamEnd end, int position, int line) const
    {
        switch (end) {
        case SeamEnd::A:
            return cellOfA(position, line);
        case SeamEnd::B:
            return cellOfB(position, line);
        }
        return 0;
    }
};

// Moves the cells of one side's lines 1 to width - 1 by their share of the
// edge's move.
template<typename CellOf>
void taper(KeyedTile &tile, CellOf cellOf, int position, int edgeMove, int width)
{
    for (int line = 1; line < width; ++line) {
        const int index = cellOf(position, line);
        const double share = taperShare(line, width);
        tile.keys[std::size_t(index)] = tile.nearestKey(tile.heightAt(index) + edgeMove * share);
    }
}

} // namespace

int KeyedTile::heightOfKey(quint8 key) const
{
    return heightsOfKey(method, key, multiplier).value_or(THeightCell {}).Height1;
}

quint8 KeyedTile::nearestKey(double height) const
{
    switch (method) {
    case HeightMethod::Table: {
        const auto key = int(std::lround((height - kPaletteHeightOfKeyZero) / kPaletteHeightPerKey));
        const auto paletteKey = quint8(std::clamp(key, kPaletteFirstKey, kPaletteLastKey));
        // Key 0 gives a height too (0, no palette entry), and a cell already
        // there must stay put when it is not moved.
        return std::abs(height) < std::abs(height - heightOfKey(paletteKey)) ? quint8(0) : paletteKey;
    }
    case HeightMethod::Linear: {
        const auto key = int(std::lround(height / multiplier)) + kLinearKeyOffset;
        return quint8(std::clamp(key, kLowestKey, kHighestKey));
    }
    }
    Q_ASSERT(false);
    return 0;
}

int KeyedTile::heightStep() const
{
    return method == HeightMethod::Table ? kPaletteHeightPerKey : multiplier;
}

std::optional<KeyedTile> keyedTile(const THeightGrid &grid, const HeightSummary &summary, int multiplier)
{
    const std::optional<TPixelKeys> keys = restoredKeys(grid, summary, multiplier);
    if (!keys)
        return std::nullopt;
    KeyedTile tile;
    tile.method = *summary.method;
    tile.multiplier = tile.method == HeightMethod::Linear ? multiplier : 0;
    tile.keys = *keys;
    return tile;
}

void mendSeam(KeyedTile &a, KeyedTile &b, SeamDirection direction, int width)
{
    Q_ASSERT(width >= kMinimumMendWidth && width <= kMaximumMendWidth);
    const SeamSides sides {direction};
    // The coarser tile chooses the meeting height first and the finer one comes
    // as near to it as it can: tiles of one method and multiplier meet exactly.
    const bool aIsCoarser = a.heightStep() >= b.heightStep();
    for (int position = 1; position <= kGridColumns; ++position) {
        const int edgeA = sides.cellOfA(position, 0);
        const int edgeB = sides.cellOfB(position, 0);
        const int heightA = a.heightAt(edgeA);
        const int heightB = b.heightAt(edgeB);
        if (heightA == heightB)
            continue;
        const double halfway = (heightA + heightB) / 2.0;
        if (aIsCoarser) {
            a.keys[std::size_t(edgeA)] = a.nearestKey(halfway);
            b.keys[std::size_t(edgeB)] = b.nearestKey(a.heightAt(edgeA));
        } else {
            b.keys[std::size_t(edgeB)] = b.nearestKey(halfway);
            a.keys[std::size_t(edgeA)] = a.nearestKey(b.heightAt(edgeB));
        }
        const auto cellOfA = [&](int at, int line) { return sides.cellOfA(at, line); };
        const auto cellOfB = [&](int at, int line) { return sides.cellOfB(at, line); };
        taper(a, cellOfA, position, a.heightAt(edgeA) - heightA, width);
        taper(b, cellOfB, position, b.heightAt(edgeB) - heightB, width);
    }
}

void matchSeamSide(KeyedTile &tile, SeamEnd end, const TileEdges::Line &neighbourEdge, SeamDirection direction,
                   int width)
{
    Q_ASSERT(width >= kMinimumMendWidth && width <= kMaximumMendWidth);
    const SeamSides sides {direction};
    for (int position = 1; position <= kGridColumns; ++position) {
        const int edge = sides.cellOf(end, position, 0);
        const int height = tile.heightAt(edge);
        const int wanted = neighbourEdge[std::size_t(position - 1)];
        if (height == wanted)
            continue;
        tile.keys[std::size_t(edge)] = tile.nearestKey(wanted);
        const auto cellOf = [&](int at, int line) { return sides.cellOf(end, at, line); };
        taper(tile, cellOf, position, tile.heightAt(edge) - height, width);
    }
}

TileEdges keyedTileEdges(const KeyedTile &tile)
{
    const auto grid = std::make_unique<THeightGrid>();
    for (int i = 0; i < kGridCells; ++i) {
        const auto height = qint16(tile.heightAt(i));
        (*grid)[std::size_t(i)] = {height, height};
    }
    return tileEdges(*grid);
}
