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

#include "TileSeams.h"
#include "WorldHeightMap.h"
#include "WorldLayout.h"

#include <QJsonArray>
#include <QString>

#include <optional>
#include <vector>

struct FileInspection;
class HeightFileReader;
struct HeightFileReading;

// The world map's name must end so; any other name is far more likely a height
// file given where the map's name belongs.
inline const QString kWorldMapSuffix = QStringLiteral(".png");
inline const QString kTileSizeOption = QStringLiteral("tile-size");

class WorldSurvey {
public:
    explicit WorldSurvey(WorldOrientation orientation);

    void add(const FileInspection &inspection);

    const std::vector<TileSeam> &seams() const { return m_seams; }
    // Measures the seams once every tile is added.
    void measureSeams();

    // One line per flagged seam: "12_34 | 13_34: 840 across, 35 inside", the
    // names escaped as in the error lines.
    QString flaggedSeamLines() const;
    QJsonArray seamsJson() const;

    // Another orientation that fits far better than the default, if any.
    std::optional<WorldOrientation> betterOrientation() const;

    // The world map as PNG bytes; throws platform::FileError when the map would
    // be past its limits (before anything is drawn), a tile cannot be read again
    // or reads differently from when it was added, or the picture cannot be made.
    QByteArray worldMapPng(int tileSize, const QString &outputPath) const;

    // The world's Height1 cell for cell, as the world height map holds it;
    // throws platform::FileError as worldMapPng does.
    WorldHeights worldHeights(const QString &outputPath) const;
    // The map numbers of the box's north-west corner, whether a tile lies there
    // or not.
    MapNumbers northWestCorner() const;
    // "2 missing in the 8 × 4 box: 06_00, 07_00", the first few named; empty
    // when no cell of the box is missing.
    QString missingTilesText() const;

private:
    struct Tile {
        QString file;
        QString mapName;
        MapNumbers numbers;
        int lowest = 0;
        int highest = 0;
        std::size_t digest = 0; // of the grid
    };

    // What differs in a tile read again, or nothing.
    static QString changeSinceAdded(const Tile &tile, const HeightFileReading &reading);
    // Reads the tile again; throws platform::FileError, ending in the sentence,
    // when it cannot be read or has changed.
    static void readAgain(const Tile &tile, HeightFileReader &reader, HeightFileReading &reading,
                          const QString &notWrittenSentence);

    WorldOrientation m_orientation;
    std::vector<Tile> m_tiles;
    std::vector<MapNumbers> m_numbers;
    std::vector<TileEdges> m_edges;
    std::vector<TileSeam> m_seams;
};

// The options that choose an orientation: "--y-up", "--swap-axes", both or none.
QString orientationOptions(WorldOrientation orientation);
