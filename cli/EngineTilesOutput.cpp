#include "EngineTilesOutput.h"

#include "AtomicFile.h"
#include "CommandLine.h"
#include "FileError.h"
#include "Run.h"
#include "RunWriter.h"
#include "WorldHeightExport.h"
#include "WorldSurvey.h"

#include <QCommandLineParser>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kSamplesOption = QStringLiteral("samples");
const QString kFormatOption = QStringLiteral("format");
const QString kNameOption = QStringLiteral("name");
const QString kYUpOutOption = QStringLiteral("y-up-out");
const QString kNoSharedEdgeOption = QStringLiteral("no-shared-edge");
const QString kFormatNames = QStringLiteral("png, r16 or raw");

// Files held open at once: each pending file holds two descriptors, its own and
// its folder's, and a world cut into small tiles has tens of thousands.
constexpr qsizetype kFilesPerBatch = 128;

QString sideRule(EngineEdge edge)
{
    return edge == EngineEdge::Shared
        ? QStringLiteral("2^n + 1 from %1 to %2")
              .arg((1 << kSmallestEngineTilePower) + 1)
              .arg((1 << kLargestEngineTilePower) + 1)
        : QStringLiteral("2^n from %1 to %2").arg(1 << kSmallestEngineTilePower).arg(1 << kLargestEngineTilePower);
}

QString formatName(EngineTileFormat format)
{
    return engineTileSuffix(format).sliced(1);
}

FileKind fileKindOf(EngineTileFormat format)
{
    switch (format) {
    case EngineTileFormat::Png:
        return FileKind::Png;
    case EngineTileFormat::R16:
    case EngineTileFormat::Raw:
        return FileKind::RawHeights;
    }
    return FileKind::Other;
}

struct PlannedTile {
    int column = 0;
    int row = 0;
    QString name; // with the format's ending
    QString path;
};

// Every tile's name, in rows from the north; throws when two would be one file
// (on a file system that ignores case, too).
std::vector<PlannedTile> plannedTiles(const EngineTilesOptions &options, const EngineTileGrid &grid)
{
    std::vector<PlannedTile> tiles;
    tiles.reserve(std::size_t(grid.count()));
    QHash<QString, qsizetype> seen;
    const QDir folder(options.folder);
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            PlannedTile tile {column, row, {}, {}};
            tile.name = engineTileName(options.pattern, grid, column, row, options.rowOrder)
                + engineTileSuffix(options.format);
            tile.path = folder.filePath(tile.name);
            const QString folded = tile.name.toCaseFolded();
            const auto found = seen.constFind(folded);
            if (found != seen.cend() || tile.name.compare(kEngineTilesSideFile, Qt::CaseInsensitive) == 0) {
                const QString other = found == seen.cend() ? kEngineTilesSideFile : tiles[std::size_t(*found)].name;
                throw outputNotMade(tile.path,
                                    QStringLiteral("The name pattern '%1' gives tile (%2, %3) the name of %4; no tile "
                                                   "was written")
                                        .arg(options.pattern)
                                        .arg(column)
                                        .arg(row)
                                        .arg(other));
            }
            seen.insert(folded, qsizetype(tiles.size()));
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

QJsonObject cellsJson(const EngineTileCells &cells)
{
    return {{QStringLiteral("firstColumn"), cells.firstColumn},
            {QStringLiteral("lastColumn"), cells.lastColumn},
            {QStringLiteral("firstRow"), cells.firstRow},
            {QStringLiteral("lastRow"), cells.lastRow}};
}

QJsonObject valuesJson(const EngineTilesOptions &options, const EngineTileValues &values, const WorldSurvey &survey)
{
    QJsonObject json;
    switch (options.scale) {
    case HeightScale::Offset:
        json.insert(QStringLiteral("offset"), kHeightMapOffset);
        break;
    case HeightScale::Normalized:
        json.insert(QStringLiteral("lowest"), values.lowest());
        json.insert(QStringLiteral("highest"), values.highest());
        break;
    }
    const std::optional<WorldFile> &world = survey.worldFile();
    if (const std::optional<HeightToUnit> toUnit = world ? world->heightToUnit() : std::nullopt) {
        // A height in the unit is offset + factor × Height1.
        json.insert(QStringLiteral("unit"), world->scale->unit);
        json.insert(QStringLiteral("unitFactor"), toUnit->factor);
        json.insert(QStringLiteral("unitOffset"), toUnit->offset);
        json.insert(QStringLiteral("lowestInUnit"), (*toUnit)(values.lowest()));
        json.insert(QStringLiteral("highestInUnit"), (*toUnit)(values.highest()));
    }
    return json;
}

QByteArray sideFile(const EngineTilesOptions &options, const EngineTileGrid &grid, const EngineTileValues &values,
                    const std::vector<PlannedTile> &tiles, const WorldSurvey &survey, WorldOrientation orientation)
{
    QJsonArray tilesJson;
    for (const PlannedTile &tile : tiles) {
        QJsonObject json = cellsJson(engineTileCells(grid, tile.column, tile.row, values.width(), values.height()));
        json.insert(QStringLiteral("name"), tile.name);
        json.insert(QStringLiteral("x"), tile.column);
        json.insert(QStringLiteral("y"),
                    options.rowOrder == TileRowOrder::FromNorth ? tile.row : grid.rows - 1 - tile.row);
        tilesJson.append(json);
    }
    const WorldCell northWest = worldCell(survey.northWestCorner(), orientation);
    QJsonArray missing;
    for (const WorldCell &offset : values.missingTiles()) {
        const WorldCell cell {northWest.column + offset.column, northWest.row + offset.row};
        const int left = offset.column * kGridColumns;
        const int top = offset.row * kGridRows;
        QJsonObject json = cellsJson({left, left + kGridColumns - 1, top, top + kGridRows - 1});
        json.insert(QStringLiteral("mapName"), mapNumbersName(mapNumbersOf(cell, orientation)));
        missing.append(json);
    }
    const QJsonObject description {
        {QStringLiteral("samples"), grid.samples},
        {QStringLiteral("sharedEdge"), grid.edge == EngineEdge::Shared},
        {QStringLiteral("step"), grid.step()},
        {QStringLiteral("columns"), grid.columns},
        {QStringLiteral("rows"), grid.rows},
        {QStringLiteral("format"), formatName(options.format)},
        {QStringLiteral("byteOrder"), QStringLiteral("little-endian")},
        {QStringLiteral("firstSample"), QStringLiteral("north-west")},
        {QStringLiteral("yCountsFrom"),
         options.rowOrder == TileRowOrder::FromNorth ? QStringLiteral("north") : QStringLiteral("south")},
        {QStringLiteral("worldWidth"), values.width()},
        {QStringLiteral("worldHeight"), values.height()},
        {QStringLiteral("northWest"), QJsonArray {survey.northWestCorner().first, survey.northWestCorner().second}},
        {QStringLiteral("values"), valuesJson(options, values, survey)},
        {QStringLiteral("missingTiles"), missing},
        {QStringLiteral("tiles"), tilesJson},
    };
    return QJsonDocument(description).toJson(QJsonDocument::Indented);
}

// Counts what a group put in place; false when a file failed (the writer told
// the run). Only the tiles count as written, not the side file.
bool countPlaced(const std::vector<RunWriter::Placed> &placed, qsizetype &written, const QString &sidePath)
{
    bool allWritten = true;
    for (const RunWriter::Placed &result : placed) {
        if (result.error)
            allWritten = false;
        else if (result.path != sidePath)
            ++written;
    }
    return allWritten;
}

} // namespace

EngineTilesCommandLine::EngineTilesCommandLine()
    : engineTiles(kEngineTilesOption,
                  QStringLiteral("Write the world's Height1 as a terrain engine's square tiles into DIR, which must "
                                 "exist, with DIR/%1 describing them; needs --%2.")
                      .arg(kEngineTilesSideFile, kSamplesOption),
                  QStringLiteral("DIR"))
    , samples(kSamplesOption,
              QStringLiteral("With --%1: samples a tile's side, %2 (%3 with --%4); neighbours share their edge's "
                             "samples.")
                  .arg(kEngineTilesOption, sideRule(EngineEdge::Shared), sideRule(EngineEdge::Separate),
                       kNoSharedEdgeOption),
              QStringLiteral("N"))
    , format(kFormatOption,
             QStringLiteral("With --%1: the tiles' format, %2 (default png): 16-bit grey PNG or raw little-endian "
                            "unsigned 16-bit, Height1 + %3 or stretched with --%4.")
                 .arg(kEngineTilesOption, kFormatNames)
                 .arg(kHeightMapOffset)
                 .arg(kNormalizeOption),
             QStringLiteral("F"))
    , name(kNameOption,
           QStringLiteral("With --%1: the tiles' names, {x} and {y} the tile's column and row, {X} and {Y} the same "
                          "zero-padded, {n} the samples (default %2).")
               .arg(kEngineTilesOption, kDefaultEngineTilePattern),
           QStringLiteral("PATTERN"))
    , yUpOut(kYUpOutOption,
             QStringLiteral("With --%1: {y} counts rows of tiles from the south (default: from the north).")
                 .arg(kEngineTilesOption))
    , noSharedEdge(kNoSharedEdgeOption,
                   QStringLiteral("With --%1: tiles of 2^n samples that abut instead of sharing an edge.")
                       .arg(kEngineTilesOption))
{
}

std::optional<int> EngineTilesCommandLine::read(const QCommandLineParser &parser,
                                                std::optional<EngineTilesOptions> &tiles) const
{
    if (!parser.isSet(engineTiles)) {
        for (const QCommandLineOption &option : {samples, format, name, yUpOut, noSharedEdge}) {
            if (parser.isSet(option))
                return commandline::usageError(
                    QStringLiteral("--%1 goes with --%2.").arg(option.names().constLast(), kEngineTilesOption));
        }
        tiles.reset();
        return std::nullopt;
    }
    EngineTilesOptions found;
    found.folder = parser.value(engineTiles);
    found.edge = parser.isSet(noSharedEdge) ? EngineEdge::Separate : EngineEdge::Shared;
    if (!parser.isSet(samples))
        return commandline::usageError(
            QStringLiteral("--%1 needs --%2, %3.").arg(kEngineTilesOption, kSamplesOption, sideRule(found.edge)));
    bool isNumber = false;
    found.samples = parser.value(samples).toInt(&isNumber, 10);
    if (!isNumber || !isEngineTileSide(found.samples, found.edge))
        return commandline::usageError(QStringLiteral("--%1 must be %2, not '%3'.")
                                           .arg(kSamplesOption, sideRule(found.edge), parser.value(samples)));
    if (parser.isSet(format)) {
        const std::optional<EngineTileFormat> given = engineTileFormatOf(parser.value(format));
        if (!given)
            return commandline::usageError(
                QStringLiteral("--%1 must be %2, not '%3'.").arg(kFormatOption, kFormatNames, parser.value(format)));
        found.format = *given;
    }
    if (parser.isSet(name)) {
        found.pattern = parser.value(name);
        if (const std::optional<QString> refusal = engineTilePatternRefusal(found.pattern))
            return commandline::usageError(
                QStringLiteral("--%1 '%2' cannot name the tiles: %3.").arg(kNameOption, found.pattern, *refusal));
    }
    found.rowOrder = parser.isSet(yUpOut) ? TileRowOrder::FromSouth : TileRowOrder::FromNorth;
    found.scale = parser.isSet(kNormalizeOption) ? HeightScale::Normalized : HeightScale::Offset;
    tiles = found;
    return std::nullopt;
}

EngineTilesWritten writeEngineTiles(Run &run, const WorldSurvey &survey, const EngineTilesOptions &options,
                                    WorldOrientation orientation)
{
    EngineTilesWritten written;
    const QString sidePath = QDir(options.folder).filePath(kEngineTilesSideFile);
    try {
        const EngineTileValues values(survey.worldHeights(sidePath), options.scale);
        written.grid = engineTileGrid(values.width(), values.height(), options.samples, options.edge);
        const std::vector<PlannedTile> tiles = plannedTiles(options, written.grid);

        std::vector<platform::OutputTarget> targets;
        targets.reserve(tiles.size());
        for (const PlannedTile &tile : tiles)
            targets.push_back(run.claim(Run::kWholeRun, tile.path, fileKindOf(options.format)));
        const platform::OutputTarget sideTarget = run.claim(Run::kWholeRun, sidePath, FileKind::Json);

        RunWriter writer(run, kFilesPerBatch);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const PlannedTile &tile = tiles[i];
            const std::vector<quint16> samples = values.tileValues(written.grid, tile.column, tile.row);
            const QByteArray bytes = engineTileBytes(samples, options.samples, options.format);
            if (bytes.isEmpty())
                throw outputNotMade(tile.path, QStringLiteral("The tile could not be encoded as PNG"));
            platform::AtomicFile file = RunWriter::create(tile.path, targets[i]);
            file.write(bytes.constData(), bytes.size());
            if (!countPlaced(writer.add(Run::kWholeRun, std::move(file)), written.written, sidePath))
                return written;
        }
        // The side file last: one that lies beside the tiles describes them all.
        const QByteArray side = sideFile(options, written.grid, values, tiles, survey, orientation);
        platform::AtomicFile file = RunWriter::create(sidePath, sideTarget);
        file.write(side.constData(), side.size());
        if (countPlaced(writer.add(Run::kWholeRun, std::move(file)), written.written, sidePath))
            countPlaced(writer.placeAdded(), written.written, sidePath);
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
    return written;
}
