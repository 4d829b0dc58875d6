// The world map: each tile's picture scaled to N × N pixels at its cell of the
// world, the picture spanning exactly the tiles' bounding box. Cells without a
// tile are a neutral grey hatch; flagged seams are red lines along the two
// tiles' shared edge.
//
// The tiles' pictures come from the caller, one per worker at a time, so a
// world of a thousand tiles never holds more than a few full-size pictures.
// The map itself is one picture in memory, so its size is bounded: two tiles
// at opposite corners of the map numbers' range would otherwise ask for
// gigabytes.
#pragma once

#include "TileSeams.h"
#include "WorldLayout.h"

#include <QImage>
#include <QRgb>

#include <functional>
#include <optional>
#include <span>

inline constexpr int kDefaultWorldTileSize = 64;
inline constexpr int kMinimumWorldTileSize = 8;
inline constexpr int kMaximumWorldTileSize = 256;

// Past either limit a map is refused before anything is drawn.
inline constexpr qint64 kMaximumWorldMapSide = 16384;
inline constexpr qint64 kMaximumWorldMapBytes = qint64(256) << 20;

inline constexpr QImage::Format kWorldMapFormat = QImage::Format_RGB32;

struct WorldMapSize {
    qint64 width = 0;
    qint64 height = 0;
    qint64 bytes = 0; // of the picture drawWorldMap allocates

    bool isWithinLimits() const
    {
        return width <= kMaximumWorldMapSide && height <= kMaximumWorldMapSide && bytes <= kMaximumWorldMapBytes;
    }
};

WorldMapSize worldMapSize(const WorldBounds &bounds, int tileSize);

// The largest tile size from the minimum to the maximum whose map stays within
// the limits; none when even the minimum's does not.
std::optional<int> largestFittingWorldTileSize(const WorldBounds &bounds);

inline constexpr QRgb kMissingTileColour = 0xFFA0A0A0;
inline constexpr QRgb kMissingTileHatchColour = 0xFF8A8A8A;
inline constexpr QRgb kFlaggedSeamColour = 0xFFFF0000;

// At most this many threads make the tiles' pictures.
inline constexpr unsigned kMaximumWorldWorkers = 8;

// The picture of one tile, any size; it is scaled to the tile size. It is
// called from several threads at once, once for each tile drawn; what it
// throws ends the drawing and leaves drawWorldMap.
using TilePicture = std::function<QImage(qsizetype tile)>;

// Of several tiles in one cell the first is drawn, as the seams take it. A map
// past the limits is a null picture, and no tile's picture is asked for.
QImage drawWorldMap(std::span<const WorldCell> cells, std::span<const TileSeam> seams, int tileSize,
                    const TilePicture &tilePicture);
