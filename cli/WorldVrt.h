// tessaline-inspect --vrt: the world as a GDAL virtual raster, XML text that
// reads each tile's Height1 straight out of its height file whenever a GIS
// opens it, so that the world is one raster without a copy of its heights.
// Each tile is a raw source of its own: 2-byte little-endian cells 6 bytes
// apart, its lines running bottom-up through the file (grid row 1 is the
// block's bottom line), placed as on the world height map. Missing tiles are
// no-data; a world file's place and scale become the raster's georeference
// and the band's scale and offset to the world's unit.
//
// Writing it needs no GDAL; the text is written through the run like every
// output, and replaces only a virtual raster of ours.
#pragma once

#include "WorldFile.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class Run;
class WorldSurvey;

inline const QString kVrtOption = QStringLiteral("vrt");
inline const QString kVrtSuffix = QStringLiteral(".vrt");

struct WorldVrtTile {
    QString file;   // the height file, relative to the virtual raster's folder
    int column = 0; // its block's top-left cell on the map
    int line = 0;
};

struct WorldVrt {
    int width = 0; // cells
    int height = 0;
    std::vector<WorldVrtTile> tiles;
    std::optional<WorldGeoreference> georeference;
    std::optional<HeightToUnit> toUnit;
    QString unit; // empty: none named
};

// The virtual raster's text, opening with the mark that tells it as ours.
QByteArray worldVrtText(const WorldVrt &vrt);

// Writes the virtual raster of the survey's world to path; what fails fails
// the run, with its line.
void writeWorldVrt(Run &run, const WorldSurvey &survey, const QString &path);
