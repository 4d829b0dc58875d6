// The world file, world.json beside a world's tiles: what a world is once it has
// been cut, so that no later step has to guess it again. It records how the
// tiles are named and placed, the height method and multiplier their keys were
// chosen for, and, when the world came from a terrain raster, the scale from
// keys to the raster's heights and where the world lies on the earth.
//
// It reads and writes the file's text and answers what the text implies (a
// Height1 in the world's unit); it writes no file itself: the tools write it
// through their runs like every other output.
#pragma once

#include "JobSettings.h"
#include "WorldLayout.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

inline const QString kWorldFileName = QStringLiteral("world.json");
// The "format" member that tells a world file from any other JSON text.
inline const QString kWorldFileFormat = QStringLiteral("tessaline-world");
inline constexpr int kWorldFileVersion = 1;
// What the unit is called when the source named none.
inline const QString kUnknownUnit = QStringLiteral("unknown");

// The keys a height method gives a height to: every key for the linear method,
// the palette's keys for the table method. A world's scale spans exactly these.
struct KeySpan {
    int first = 0;
    int last = 255;

    friend bool operator==(const KeySpan &, const KeySpan &) = default;
};
KeySpan keySpanOf(HeightMethod method);

// Keys first..last stand for heights low..high of the source, evenly.
struct WorldScale {
    double low = 0;
    double high = 0;
    QString unit = kUnknownUnit;
    KeySpan keys;

    // The source's height a key (or a fraction between keys) stands for.
    double heightOfKey(double key) const;
    double unitsPerKey() const;
};

// Where the world lies: GDAL's six numbers for its north-west corner and cell
// size (x = t0 + column × t1 + row × t2, y = t3 + column × t4 + row × t5, the
// cell's corner), and the reference system as WKT, empty when the source had none.
struct WorldGeoreference {
    std::array<double, 6> transform {0, 1, 0, 0, 0, 1};
    QString crsWkt;
};

// The smallest column and row map numbers, as the names count them, and the
// box's size in tiles.
struct WorldBox {
    int firstColumn = 0;
    int firstRow = 0;
    int columns = 0;
    int rows = 0;
};

// A bitmap the cut wrote, with the SHA-256 of its bytes, so that a later cut
// can tell it from one edited since.
struct WorldFileTile {
    QString bitmap;
    QByteArray sha256; // hex
};

// A Height1 in the world's unit: unit = offset + factor × Height1.
struct HeightToUnit {
    double factor = 1;
    double offset = 0;

    double operator()(double height1) const { return offset + factor * height1; }
};

struct WorldFile {
    int tileSize = 256;
    WorldBox box;
    WorldOrientation orientation;
    HeightMethod method = kStartHeightMethod;
    int multiplier = kMultiplierStart;
    std::optional<WorldScale> scale;
    std::optional<WorldGeoreference> georeference;
    QString source; // the raster's file name, empty for a world made elsewhere
    QList<WorldFileTile> tiles;

    // How a Height1 of this world's method becomes a height in its unit; none
    // without a scale.
    std::optional<HeightToUnit> heightToUnit() const;
    // "−754.0 to 2,250.7 m" for Height1 from lowest to highest ("…, unit
    // unknown" when the source named none); empty without a scale.
    QString unitRangeText(int lowestHeight1, int highestHeight1) const;
};

QByteArray worldFileJson(const WorldFile &world);
// The world file in bytes, read from path; throws platform::FileError naming
// path and what is wrong with it.
WorldFile parseWorldFile(QByteArrayView bytes, const QString &path);
// Whether bytes are a world file's text (its format member), for the runs that
// may replace only a world file with a world file.
bool isWorldFileText(QByteArrayView bytes);

// folder/world.json.
QString worldFilePathIn(const QString &folder);

struct LocatedWorldFile {
    QString path;
    WorldFile world;
};

// The world file beside the inputs (files, or folders that stand for their
// files), when there is one; none when no input's folder holds one. Throws
// platform::FileError when one cannot be read or is malformed, or when the
// inputs' folders hold two different world files.
std::optional<LocatedWorldFile> worldFileBeside(const QStringList &inputs);
