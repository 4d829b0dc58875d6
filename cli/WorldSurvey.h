// tessaline-inspect's view of the files as one world: each well-formed file is
// a tile placed by its header map numbers. It measures the seams between
// neighbouring tiles, names an orientation that fits the tiles better than the
// default, and draws the world map: every tile's shaded relief over one height
// range, the world's, so that heights compare between tiles; and the world's
// heights, cell for cell, as one height map.
//
// It keeps only each tile's edges, height range and a digest of its heights;
// the maps read every tile again when they are made, so a world of a thousand
// tiles fits in little memory. A tile that reads differently then fails the
// map rather than mixing two states of the world in one picture.
#pragma once

#include "JobSettings.h"
#include "Run.h"
#include "SeamMending.h"
#include "TerrainMesh.h"
#include "TileSeams.h"
#include "WorldFile.h"
#include "WorldHeightMap.h"
#include "WorldLayout.h"
#include "WorldTiles.h"

#include <QJsonArray>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

struct FileInspection;
class HeightFileReader;
struct HeightFileReading;
class TileEdit;

// The world map's name must end so; any other name is far more likely a height
// file given where the map's name belongs.
inline const QString kWorldMapSuffix = QStringLiteral(".png");
inline const QString kTileSizeOption = QStringLiteral("tile-size");
inline const QString kMendWidthOption = QStringLiteral("mend-width");
inline const QString kMendOnlyOption = QStringLiteral("mend-only");
inline const QString kInPlaceOption = QStringLiteral("in-place");

// The height method and multiplier a world's tiles were made with, as far as
// the world file or the command line tells, and who told it, for the messages.
struct TileRule {
    std::optional<HeightMethod> method;
    // Settled only by a world file or --multiplier; never guessed from heights
    // that several multipliers give.
    std::optional<int> multiplier;
    // "the world file "…/world.json"", "--multiplier 46"
    QString source;
};

// How the flagged seams are mended.
struct MendSettings {
    int width = kDefaultMendWidth;
    // Map names of the tiles whose sides are mended, each against its
    // neighbour as that is; empty: both sides of every flagged seam.
    QStringList only;
    TileRule rule;
    // Each mended tile's own bitmap, found beside its height file, is what is
    // mended: its keys outside the blended lines stay as they are.
    bool inPlace = false;
    WorldOrientation orientation;
};

// What mending the flagged seams came to. Nothing is written yet: the caller
// writes each tile's bitmap through the run.
struct WorldMending {
    struct MendedTile {
        Run::InputId input = Run::kWholeRun;
        QString file; // the height file, as given
        std::unique_ptr<KeyedTile> tile;
        // In place: the tile's own bitmap, its keys those of tile.
        std::shared_ptr<TileEdit> bitmap;
    };
    struct Failure {
        Run::InputId input = Run::kWholeRun; // kWholeRun: a failure of the run as a whole
        QString message;
    };
    std::vector<MendedTile> tiles;
    // One line per mended seam: "12_34 | 13_34: 928 across before, 4 after".
    QString seamLines;
    QJsonArray seamsJson;
    // Tiles left alone, and seams that still do not meet.
    std::vector<Failure> failures;
};

class WorldSurvey {
public:
    // The world file, when one lies beside the tiles, tells what the tiles
    // themselves cannot: their scale and place, and the method they were made for.
    explicit WorldSurvey(WorldOrientation orientation, std::optional<WorldFile> worldFile = std::nullopt);

    const std::optional<WorldFile> &worldFile() const { return m_worldFile; }

    void add(const FileInspection &inspection, Run::InputId input = Run::kWholeRun);
    // The tiles' height files, as given.
    QStringList files() const;

    const std::vector<TileSeam> &seams() const { return m_seams; }
    // Measures the seams once every tile is added.
    void measureSeams();

    // One line per flagged seam: "12_34 | 13_34: 840 across, 35 inside", the
    // names escaped as in the error lines.
    QString flaggedSeamLines() const;
    QJsonArray seamsJson() const;

    // Another orientation that fits far better than the one the tiles are read
    // in, if any.
    std::optional<WorldOrientation> betterOrientation() const;

    // Blends every flagged seam over the width's lines on each side (or only
    // the named tiles' sides), in the tiles' keys; tiles whose method is
    // unknown, whose multiplier is not settled, that break the rule, or that
    // read differently now, are left alone, and so are their seams. Reads each
    // tile to mend again.
    WorldMending mendSeams(const MendSettings &settings) const;

    // The world file of these tiles for a world made elsewhere: the box of
    // their map numbers as the orientation places them, the method and
    // multiplier (the rule's, or the one every tile follows), no scale and no
    // place. Throws platform::FileError naming outputPath when there are no
    // tiles, the tiles settle no multiplier, or a tile breaks the rule.
    WorldFile madeWorldFile(const TileRule &rule, const QString &outputPath) const;

    // Where the tiles lie, told before the account: the positions in the box
    // without a tile (the first few), files that share a position, and files
    // whose names give other map numbers than their headers. One message each.
    QStringList placementNotes() const;
    // "30 placed, 2 missing in the 8 × 4 box, 46 seams, 0 flagged", the seams
    // as measured, before any mending.
    QString accountLine() const;

    // The world map as PNG bytes; throws platform::FileError when the map would
    // be past its limits (before anything is drawn), a tile cannot be read again
    // or reads differently from when it was added, or the picture cannot be made.
    QByteArray worldMapPng(int tileSize, const QString &outputPath) const;

    // Where the world height map's tiles lie; throws platform::FileError
    // naming outputPath when no tile was added, or, for a map that is written
    // out cell for cell, when it would be past its limits.
    enum class SizeBound { Applies, None };
    WorldHeightLayout worldHeightLayout(const QString &outputPath, SizeBound bound = SizeBound::Applies) const;
    // One strip of the world height map, each tile read again; throws
    // platform::FileError as worldMapPng does.
    void fillWorldHeightStrip(const WorldHeightLayout &layout, int strip, std::span<qint16> cells) const;
    // The whole height map at once, strip by strip; throws platform::FileError
    // as worldMapPng does.
    WorldHeights worldHeights(const QString &outputPath) const;
    // The lowest and highest Height1 of the tiles the layout places, as read
    // when they were added.
    Height1Range placedHeightRange(const WorldHeightLayout &layout) const;
    // A tile's height file, as given.
    const QString &tileFile(qsizetype tile) const { return m_tiles[std::size_t(tile)].file; }
    // Where the height map lies: the world file's georeference moved to the
    // map's north-west corner. None without one, or when the tiles are placed
    // in another orientation than the world file's, which its place does not
    // describe.
    std::optional<WorldGeoreference> heightMapGeoreference(const WorldHeightLayout &layout) const;
    // Throws platform::FileError naming outputPath when a tile the layout
    // places was made by another method or multiplier than the world file
    // says: its heights in the world's unit would be wrong.
    void checkScaleFits(const WorldHeightLayout &layout, const QString &outputPath) const;
    // The world's heights as one field for the 3D view, coarser the larger the
    // world; throws platform::FileError as worldMapPng does. No tiles: an empty
    // field.
    HeightField worldHeightField() const;
    // The map numbers of the box's north-west corner, whether a tile lies there
    // or not.
    MapNumbers northWestCorner() const;

private:
    struct Tile {
        QString file;
        Run::InputId input = Run::kWholeRun;
        QString mapName;
        MapNumbers numbers;
        bool methodKnown = false;
        HeightSummary summary;
        int lowest = 0;
        int highest = 0;
        // What made its heights, when not the world file's method and
        // multiplier, which the world's scale is for; empty when they did.
        QString otherMethod;
    };

    // Each tile's cell of the world, in the tiles' order.
    std::vector<WorldCell> cells() const { return m_world.cells(); }
    QString seamName(const TileSeam &seam) const;
    // The tile read again and keyed by the settled multiplier (in place, its
    // own bitmap's keys); nothing, with refusal saying why, when it cannot be.
    std::unique_ptr<KeyedTile> keyedForMending(qsizetype index, const MendSettings &settings,
                                               std::shared_ptr<TileEdit> &bitmap, QString &refusal) const;

    WorldTiles m_world; // where the tiles lie, and their reading again
    std::optional<WorldFile> m_worldFile;
    std::vector<Tile> m_tiles; // what the inspector keeps of each, in m_world's order
    std::vector<TileEdges> m_edges;
    std::vector<TileSeam> m_seams;
};

// The tile's own geodata bitmap beside its height file: MAPNAME.bmp or
// MAPNAME.png in any letter case, a .bmp before a .png; none of the project's
// own pictures. Nothing when there is none.
std::optional<QString> bitmapBesideHeightFile(const QString &heightFile);

// Where a mended bitmap goes in place of the one at path: path itself for a
// .bmp; a PNG stays as it is and the classic bitmap goes beside it under its
// name, as the editor saves one.
QString classicBitmapPathFor(const QString &path);

// The options that choose an orientation: "--y-up", "--swap-axes", both or none.
QString orientationOptions(WorldOrientation orientation);
