// A folder of converted height files as one world for the 3D view, read by
// the world's one set of rules (WorldTiles): each tile placed by its header map
// numbers, in the orientation of the world file beside them or else the default
// one, sampled into one height field. Files are read twice (once for the
// world's box, once for the heights) so that a world of a thousand tiles never
// holds more than one grid.
//
// A file that cannot be drawn (unreadable, damaged, short, at the place of an
// earlier one, or read differently the second time) is left out and named with
// the reason; the world is the rest. A world file that cannot be read or is
// malformed is named, and no world is drawn.
#pragma once

#include "TerrainMesh.h"

#include <QString>
#include <QStringList>

#include <memory>

struct WorldFolderReading {
    std::shared_ptr<const HeightField> field; // null when no tile could be drawn
    QStringList problems;                     // one message per file left out
};

WorldFolderReading readWorldFolder(const QString &folder);
