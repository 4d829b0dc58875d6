// The open tile's edges against its neighbours': bitmaps of the neighbouring
// map numbers in the same folder, placed by the world's naming rule and
// orientation. Only the open tile is ever changed; the neighbours are read,
// never written.
#pragma once

#include "HeightBrush.h"
#include "JobSettings.h"
#include "TileSeams.h"
#include "TileSides.h"
#include "WorldLayout.h"

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

// How many lines nearest a flagged edge "Match edges" blends, the edge line
// included.
inline constexpr int kMatchedLines = 8;
// At most this many times "Match edges" matches the edges still flagged.
inline constexpr int kMatchRounds = 4;

// The action's name, on its button and its undo step.
inline const QString kMatchEdgesName = QStringLiteral("Match edges");

// The neighbour's keys along the shared edge: its line that touches the open
// tile, cell by cell along the open tile's edge line (west to east for the
// north and south sides, south to north for east and west).
using EdgeKeys = std::array<quint8, kGridColumns>;

struct NeighbourEdge {
    TileSide side = TileSide::North;
    QString path;           // the neighbour's bitmap
    EdgeKeys keys {};       // its line next to the open tile
    EdgeKeys insideKeys {}; // its next line inward, for the seam's slope
};

// The bitmap in the open tile's folder whose file name carries the map numbers
// of the neighbour on that side, placed by the orientation: .bmp or .png in
// any letter case, the first by name of several, none of the project's own
// pictures. Nothing when the open tile's name carries no plain map numbers or
// no such bitmap is there.
std::optional<QString> neighbourPath(const QString &tilePath, TileSide side, WorldOrientation orientation);

// The neighbour's lines along the shared edge, from its keys.
NeighbourEdge neighbourEdge(TileSide side, const QString &path, const TPixelKeys &neighbourKeys);

// The neighbours' sides whose seam with the open tile would be flagged with
// the window's method and multiplier, measured as the inspector measures seams
// of converted tiles.
std::vector<TileSide> flaggedSides(const TPixelKeys &keys, std::span<const NeighbourEdge> neighbours,
                                   HeightMethod method, int multiplier);

// Blends the kMatchedLines lines nearest the edge so that the edge line takes
// the neighbour's keys and each line further in moves by a share that falls
// off evenly to nothing past the last; keys elsewhere stay as they were.
void matchEdge(TPixelKeys &keys, const NeighbourEdge &edge);
