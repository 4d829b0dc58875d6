// The world height map: every tile's Height1, cell for cell and unscaled, at
// its place in the world, so that a terrain engine imports the world as one
// height field. Each tile's block is in picture orientation (the tile's first
// row of cells at the block's bottom), as on the world map; the map's first row
// is the world's north edge.
//
// The whole map is one 16-bit buffer, made once and turned into the file's
// values where it lies: a world of 32 × 32 tiles holds 128 MiB of heights, and
// a copy of them would double that. The size bound of the world map applies.
#pragma once

#include "Buffers.h"
#include "WorldLayout.h"
#include "WorldMap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>

#include <functional>
#include <limits>
#include <span>
#include <vector>

// Where no tile lies; a GeoTIFF's no-data value, and 0 once the height map
// offset is added.
inline constexpr qint16 kMissingHeight = std::numeric_limits<qint16>::min();

struct WorldHeights {
    int width = 0; // cells
    int height = 0;
    std::vector<qint16> cells; // Height1, row by row from the north-west
    // Over the tiles' cells only; none without a tile.
    int lowest = 0;
    int highest = 0;
};

// 2 bytes a cell, in the world map's limits.
WorldMapSize worldHeightMapSize(const WorldBounds &bounds);

// A tile's grid, valid until the next call; what it throws ends the making and
// leaves worldHeights.
using TileHeights = std::function<const THeightGrid &(qsizetype tile)>;

// Of several tiles in one cell the first is placed, as on the world map. Each
// tile's grid is asked for once, in order. Empty heights (width 0) for no
// cells, or a map past the limits.
WorldHeights worldHeights(std::span<const WorldCell> cells, const TileHeights &tileHeights);

// How the unsigned 16-bit files hold a height: Height1 + 32,768, or the world's
// lowest to highest Height1 stretched over 0 to 65,535. Missing tiles are 0 in
// both.
enum class HeightScale { Offset, Normalized };

// The PNG: 16-bit grey, naming its writer and kind. Empty when it cannot be
// encoded.
QByteArray worldHeightPng(WorldHeights heights, HeightScale scale);

// The raw file's bytes: unsigned 16-bit little-endian cells, rows north first.
// They are made in the heights' own memory, which the view shows.
QByteArrayView rawWorldHeights(WorldHeights &heights, HeightScale scale);

// The side file's keys, as terrain engines import the raw file or a stretched
// picture: width, height and tileSize in cells, northWest the map numbers of
// the box's north-west corner; offset 32,768, or the lowest and highest height
// when stretched.
QJsonObject worldHeightsDescription(const WorldHeights &heights, HeightScale scale, MapNumbers northWest);

// The side file's text: the description behind the member that marks it as
// ours, first so that its first bytes tell it from a user's JSON text.
QByteArray sideFileText(const QJsonObject &description);
