// tessaline-inspect --engine-tiles: the world's Height1 written as a terrain
// engine's square tiles with shared edges, and tiles.json beside them telling
// the engine and the map maker what each tile holds. The names are checked
// against each other, and every file is claimed for the run, before the first
// one is written; a failure fails the run and leaves no file half written.
//
// It does not place or read the tiles: the survey does.
#pragma once

#include "EngineTiles.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <optional>

class QCommandLineParser;
class Run;
class WorldSurvey;

inline const QString kEngineTilesOption = QStringLiteral("engine-tiles");
inline const QString kEngineTilesSideFile = QStringLiteral("tiles.json");

struct EngineTilesOptions {
    QString folder;
    int samples = 0;
    EngineEdge edge = EngineEdge::Shared;
    EngineTileFormat format = EngineTileFormat::Png;
    QString pattern = kDefaultEngineTilePattern;
    TileRowOrder rowOrder = TileRowOrder::FromNorth;
    HeightScale scale = HeightScale::Offset;
};

// --engine-tiles and the options that shape the tiles, as tessaline-inspect
// takes them; --normalize is the inspector's own option, read here by name.
struct EngineTilesCommandLine {
    QCommandLineOption engineTiles;
    QCommandLineOption samples;
    QCommandLineOption format;
    QCommandLineOption name;
    QCommandLineOption yUpOut;
    QCommandLineOption noSharedEdge;

    EngineTilesCommandLine();
    QList<QCommandLineOption> options() const { return {engineTiles, samples, format, name, yUpOut, noSharedEdge}; }
    // The tiles asked for, if any; the usage error's status when an option is
    // refused or given without --engine-tiles.
    std::optional<int> read(const QCommandLineParser &parser, std::optional<EngineTilesOptions> &tiles) const;
};

// What the tiles came to, for the report and the tests.
struct EngineTilesWritten {
    EngineTileGrid grid;
    qsizetype written = 0;
};

// Writes every tile and tiles.json; what fails fails the run, with its line.
// A grid whose names would fall on one file is refused before anything is
// written.
EngineTilesWritten writeEngineTiles(Run &run, const WorldSurvey &survey, const EngineTilesOptions &options,
                                    WorldOrientation orientation);
