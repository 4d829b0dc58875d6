// The tiles of one world as first read, and the rules that every reader of a
// world (the inspector, the window's dropped folder, the 3D view) shares: each
// well-formed height file is placed by its header map numbers in the
// orientation given, never by its name; of several tiles at one position the
// first given is used; and a tile read again must read as it did (the same
// map numbers and heights), or it is refused rather than mixing two states of
// the world in one picture.
//
// Keeps only each tile's file, numbers and a digest of its heights, so a world
// of a thousand tiles fits in little memory. Knows nothing of seams, maps or
// height methods, and shows nothing: the notes and refusals are text.
#pragma once

#include "WorldLayout.h"

#include <QString>
#include <QStringList>

#include <map>
#include <span>
#include <vector>

struct HeightFileReading;

class WorldTiles {
public:
    explicit WorldTiles(WorldOrientation orientation = {});

    WorldOrientation orientation() const { return m_orientation; }

    // A well-formed reading's tile, after those added before it. mapName is
    // what the file's name says of the tile ("01_02"), for the notes.
    void add(const QString &file, const QString &mapName, const HeightFileReading &reading);

    qsizetype size() const { return qsizetype(m_tiles.size()); }
    bool isEmpty() const { return m_tiles.empty(); }
    const QString &file(qsizetype tile) const { return m_tiles[std::size_t(tile)].file; }
    MapNumbers numbers(qsizetype tile) const { return m_numbers[std::size_t(tile)]; }
    std::span<const MapNumbers> numbers() const { return m_numbers; }
    // Each tile's cell, in the tiles' order.
    std::vector<WorldCell> cells() const { return worldCells(m_numbers, m_orientation); }

    // The tile used at this tile's position: itself, or the first added there.
    qsizetype usedAt(qsizetype tile) const { return m_usedAt[std::size_t(tile)]; }
    // Why a tile that shares its position is not used; the tile must be one.
    QString sharedPositionNote(qsizetype tile) const;

    // Where the tiles lie: the positions in the box without a tile (the first
    // few), files that share a position, and files whose names give other map
    // numbers than their headers. One note each.
    QStringList placementNotes() const;
    // How many positions hold a tile.
    qsizetype placedCount() const;

    // Reads the tile again into reading; throws platform::FileError, ending in
    // the consequence, when it cannot be read or reads differently now.
    void readAgain(qsizetype tile, HeightFileReading &reading, const QString &consequence) const;

private:
    struct Tile {
        QString file;
        QString mapName;
        std::size_t digest = 0; // of the grid
    };

    // What differs in a tile read again, or nothing.
    QString changeSinceAdded(qsizetype tile, const HeightFileReading &reading) const;

    WorldOrientation m_orientation;
    std::vector<Tile> m_tiles;
    std::vector<MapNumbers> m_numbers;
    std::vector<qsizetype> m_usedAt;
    std::map<qint64, qsizetype> m_firstAt; // by cell
};
