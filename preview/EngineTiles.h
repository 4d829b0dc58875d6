// The world's heights re-tiled as terrain engines import them: square tiles of
// N × N samples, one sample per cell and never resampled, where neighbouring
// tiles hold the very same line of samples on their shared edge (or, without a
// shared edge, tiles of 2^n samples that abut). Tile (i, j) starts at cell
// i × step of the world's columns (j × step of its rows, from the north), step
// being N − 1 with a shared edge and N without.
//
// It makes the tiles' values and bytes and names them; it writes no file: the
// inspector writes them through its run.
#pragma once

#include "FileKinds.h"
#include "WorldHeightMap.h"
#include "WorldLayout.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <span>
#include <vector>

struct EngineTileGrid {
    int samples = 0; // N, a tile's side
    EngineEdge edge = EngineEdge::Shared;
    int columns = 0; // tiles
    int rows = 0;

    // The cells between one tile's first line and the next one's.
    int step() const { return edge == EngineEdge::Shared ? samples - 1 : samples; }
    qsizetype count() const { return qsizetype(columns) * rows; }
};

// The fewest tiles that hold every cell of a world of width × height cells.
EngineTileGrid engineTileGrid(int width, int height, int samples, EngineEdge edge);

// The world's cells a tile covers, first to last of each axis, within the
// world: past its end the tile repeats the last line.
struct EngineTileCells {
    int firstColumn = 0;
    int lastColumn = 0;
    int firstRow = 0; // rows from the north
    int lastRow = 0;
};
EngineTileCells engineTileCells(const EngineTileGrid &grid, int column, int row, int width, int height);

// How {y} counts the rows of tiles: from the north, or from the south.
enum class TileRowOrder { FromNorth, FromSouth };

// The name pattern's placeholders: {x}, {y}, the tile's column and row; {X},
// {Y} the same zero-padded to the grid's width (the digits of its largest
// index, either way); {n}, the samples a side.
inline const QString kDefaultEngineTilePattern = QStringLiteral("tile_{x}_{y}");
// Why the pattern cannot name files, or nothing: a brace that opens no known
// placeholder, a folder separator, or no text at all.
std::optional<QString> engineTilePatternRefusal(const QString &pattern);
QString engineTileName(const QString &pattern, const EngineTileGrid &grid, int column, int row, TileRowOrder order);

// The world's file values, as the world height map's unsigned files store them
// (Height1 + 32,768, or the lowest to highest Height1 stretched over 16 bits),
// little-endian in the heights' own memory; the cells of a missing tile hold the
// world's lowest height instead of no value, which an engine would take for a
// pit.
class EngineTileValues {
public:
    EngineTileValues(WorldHeights heights, HeightScale scale);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int lowest() const { return m_lowest; }
    int highest() const { return m_highest; }
    // The world's tiles, as offsets from its north-west one, that were missing.
    const std::vector<WorldCell> &missingTiles() const { return m_missing; }

    // One tile's N × N values, native byte order, rows from the north.
    std::vector<quint16> tileValues(const EngineTileGrid &grid, int column, int row) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_lowest = 0;
    int m_highest = 0;
    std::vector<WorldCell> m_missing;
    WorldHeights m_heights; // values little-endian in the cells' memory
};

enum class EngineTileFormat { Png, R16, Raw };

// ".png", ".r16", ".raw".
QString engineTileSuffix(EngineTileFormat format);
std::optional<EngineTileFormat> engineTileFormatOf(const QString &name);

// The tile's file bytes: a 16-bit grey PNG naming us, or little-endian raw
// values; empty when the PNG cannot be encoded.
QByteArray engineTileBytes(std::span<const quint16> values, int samples, EngineTileFormat format);
