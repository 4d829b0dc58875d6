// The world height map: every tile's Height1, cell for cell and unscaled, at
// its place in the world, so that a terrain engine imports the world as one
// height field. Each tile's block is in picture orientation (the tile's first
// row of cells at the block's bottom), as on the world map; the map's first row
// is the world's north edge.
//
// The map is made a strip at a time, one row of tiles (256 lines), and written
// out before the next: a world of 32 × 32 tiles holds 128 MiB of heights, and
// none of its formats needs them all at once. The size bound of the world map
// applies.
#pragma once

#include "Buffers.h"
#include "WorldFile.h"
#include "WorldLayout.h"
#include "WorldMap.h"

#include <QByteArray>
#include <QJsonObject>

#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

// Where no tile lies; a GeoTIFF's no-data value, and 0 once the height map
// offset is added.
inline constexpr qint16 kMissingHeight = std::numeric_limits<qint16>::min();
// Where no tile lies on a map in the world's unit.
inline constexpr float kMissingUnitHeight = std::numeric_limits<float>::lowest();
// Lines of one strip of the map: a row of tiles.
inline constexpr int kStripLines = kGridRows;

// 2 bytes a cell, in the world map's limits.
WorldMapSize worldHeightMapSize(const WorldBounds &bounds);

// Which tile fills each block of the map: of several tiles in one cell the
// first, as on the world map.
class WorldHeightLayout {
public:
    struct PlacedTile {
        qsizetype tile = 0; // in the order of the cells given
        WorldCell offset;   // its block, from (0, 0) at the north-west
    };

    explicit WorldHeightLayout(std::span<const WorldCell> cells);

    const WorldBounds &bounds() const { return m_bounds; }
    int width() const { return m_bounds.columns * kGridColumns; }
    int height() const { return m_bounds.rows * kGridRows; }
    int strips() const { return m_bounds.rows; }
    // The tiles of one strip, west to east.
    const std::vector<PlacedTile> &placedIn(int strip) const { return m_strips[std::size_t(strip)]; }

private:
    WorldBounds m_bounds;
    std::vector<std::vector<PlacedTile>> m_strips;
};

// A tile's grid, valid until the next call; what it throws ends the strip.
using TileHeights = std::function<const THeightGrid &(qsizetype tile)>;

// One strip's Height1, kStripLines lines of the map's width, rows from the
// north; kMissingHeight where no tile lies. Each tile's grid is asked for once.
void fillWorldHeightStrip(const WorldHeightLayout &layout, int strip, std::span<qint16> cells,
                          const TileHeights &tileHeights);

// The whole map in memory, for the outputs that need every cell at once (engine
// tiles cut across the world's tiles; a mesh is simplified over the whole field).
struct WorldHeights {
    int width = 0; // cells
    int height = 0;
    std::vector<qint16> cells; // Height1, row by row from the north-west; kMissingHeight where no tile lies
    // Over the tiles' cells only.
    int lowest = 0;
    int highest = 0;
};

// How the unsigned 16-bit files hold a height: Height1 + 32,768, or the world's
// lowest to highest Height1 stretched over 0 to 65,535. Missing tiles are 0 in
// both.
enum class HeightScale { Offset, Normalized };

// The lowest and highest Height1 over the tiles placed.
struct Height1Range {
    int lowest = 0;
    int highest = 0;
};

// Heights as the unsigned 16-bit files store them, in place.
void storeUnsigned(std::span<const qint16> heights, std::span<quint16> values, HeightScale scale, Height1Range range);

// What the side file tells of a map beside the map's own values.
struct WorldHeightFacts {
    int width = 0; // cells
    int height = 0;
    MapNumbers northWest; // of the box's north-west corner
    HeightScale scale = HeightScale::Offset;
    Height1Range range;
    // From the world file: what the keys stand for, and where the map lies.
    std::optional<WorldScale> worldScale;
    std::optional<HeightToUnit> toUnit;
    std::optional<WorldGeoreference> georeference;
};

// The side file's keys, as terrain engines import the raw file or a stretched
// picture: width, height and tileSize in cells, northWest the map numbers of
// the box's north-west corner; offset 32,768, or the lowest and highest height
// when stretched; the world's scale (low, high, unit, and Height1 to the unit
// as factor and offset) and georeference (transform, crs) when it has them.
QJsonObject worldHeightsDescription(const WorldHeightFacts &facts);

// The side file's text: the description behind the member that marks it as
// ours, first so that its first bytes tell it from a user's JSON text.
QByteArray sideFileText(const QJsonObject &description);
