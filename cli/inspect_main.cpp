// tessaline-inspect: reads converted height files back, reports on each and, on
// request, writes the restored bitmap and pictures of the heights. Runs without a
// display.

#include "AtomicFile.h"
#include "CommandLine.h"
#include "ConversionJob.h"
#include "EngineTilesOutput.h"
#include "FileError.h"
#include "FileNames.h"
#include "FolderFiles.h"
#include "HeightFileInspector.h"
#include "MeshOutput.h"
#include "SysUtils.h"
#include "TerrainViewOutput.h"
#include "WorldHeightExport.h"
#include "WorldMap.h"
#include "WorldSurvey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

enum ExitStatus { kAllInspected = 0 };

using commandline::usageError;

struct WorldOptions {
    std::optional<QString> mapPath; // --world
    std::optional<WorldHeightOptions> heightMap;
    bool seams = false;
    std::optional<int> mendWidth; // --mend-seams
    int tileSize = kDefaultWorldTileSize;
    WorldOrientation orientation;

    bool isSurveying() const { return mapPath || heightMap || seams || mendWidth; }
};

// Writes the world map, claimed for the run as a whole.
void writeWorldMap(Run &run, const WorldSurvey &survey, const WorldOptions &options)
{
    try {
        const platform::OutputTarget target = run.claim(Run::kWholeRun, *options.mapPath, FileKind::Png);
        const QByteArray png = survey.worldMapPng(options.tileSize, *options.mapPath);
        platform::AtomicFile file = platform::AtomicFile::create(*options.mapPath, target);
        file.write(png.constData(), png.size());
        file.commit();
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
}

// Each mended tile's bitmap, claimed for the tile's height file; a tile left
// alone and a seam that still does not meet fail the run.
void writeMending(Run &run, const WorldMending &mending, const QString &outputFolder)
{
    for (const WorldMending::MendedTile &mended : mending.tiles) {
        const QString path = outputPathFor(mended.file, kMendedSuffix, outputFolder);
        try {
            const QByteArray bitmap = classicBitmap(mended.tile->keys, path);
            const platform::OutputTarget target = run.claim(mended.input, path, FileKind::Bitmap);
            platform::AtomicFile file = platform::AtomicFile::create(path, target);
            file.write(bitmap.constData(), bitmap.size());
            file.commit();
        } catch (const platform::FileError &error) {
            run.failed(mended.input, error.message());
        }
    }
    for (const WorldMending::Failure &failure : mending.failures) {
        if (failure.input == Run::kWholeRun)
            run.failedRun(failure.message);
        else
            run.failed(failure.input, failure.message);
    }
}

QString betterOrientationHint(WorldOrientation better)
{
    const QString options = orientationOptions(better);
    return options.isEmpty() ? QStringLiteral("the tiles fit better with neither --y-up nor --swap-axes")
                             : QStringLiteral("the tiles fit better with %1").arg(options);
}

// Seams, the hint, the mending, the world map and the JSON they share; a map
// not written, flagged seams when asked for seams, and seams left unmended
// when asked to mend them, fail the run.
void surveyWorld(Run &run, WorldSurvey &survey, const WorldOptions &options, const QJsonArray &jsonFiles,
                 const InspectSettings &settings)
{
    survey.measureSeams();
    if (const std::optional<WorldOrientation> better = survey.betterOrientation()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                     qUtf8Printable(betterOrientationHint(*better)));
    }
    std::optional<WorldMending> mending;
    if (options.mendWidth)
        mending = survey.mendSeams(*options.mendWidth);
    if (settings.json) {
        QJsonObject report {{QStringLiteral("files"), jsonFiles}, {QStringLiteral("seams"), survey.seamsJson()}};
        if (mending)
            report.insert(QStringLiteral("mended"), mending->seamsJson);
        std::fputs(QJsonDocument(report).toJson(QJsonDocument::Indented).constData(), stdout);
    } else {
        if (options.mapPath || options.seams)
            std::fputs(qUtf8Printable(survey.flaggedSeamLines()), stdout);
        if (mending)
            std::fputs(qUtf8Printable(mending->seamLines), stdout);
    }
    std::fflush(stdout);
    if (mending)
        writeMending(run, *mending, settings.outputFolder);
    if (options.mapPath)
        writeWorldMap(run, survey, options);
    if (options.heightMap)
        writeWorldHeightMap(run, survey, *options.heightMap);
    // The flagged seams are listed above already; mended ones no longer count.
    if (options.seams && !mending && flaggedSeamCount(survey.seams()) > 0)
        run.failedRun({});
}

// The run's last lines on standard error: where the tiles lie, and the account.
void printWorldAccount(const WorldSurvey &survey)
{
    for (const QString &note : survey.placementNotes())
        commandline::reportError(stderr, note);
    std::fprintf(stderr, "%s\n", qUtf8Printable(survey.accountLine()));
    std::fflush(stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Qt decodes the arguments lossily; a file name must keep its bytes.
    const QStringList arguments = platform::commandLineArguments(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaline-inspect"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALINE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads converted height files (MAPNAME_conv.dat), checks them and reports what they hold.\n"
                       "Output files go beside each FILE unless --output-dir is given."));
    const QCommandLineOption helpOption = commandline::addHelpOption(parser);
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Report as one JSON array, one object per file."));
    const QCommandLineOption restoreOption(
        QStringLiteral("restore"),
        QStringLiteral("Write MAPNAME_restored.bmp, a bitmap that converts back to the same file."));
    const QCommandLineOption heightMapOption(
        QStringLiteral("heightmap"), QStringLiteral("Write MAPNAME_height16.png, Height1 + 32768 as 16-bit grey."));
    const QCommandLineOption reliefOption(QStringLiteral("relief"),
                                          QStringLiteral("Write MAPNAME_relief.png, a colour shaded relief."));
    const QCommandLineOption reliefScaleOption(
        QStringLiteral("relief-scale"),
        QStringLiteral("Vertical scale of the relief, %1 to %2 (default %3): the tile's height range rises %4 "
                       "cells times S.")
            .arg(kMinimumReliefScale)
            .arg(kMaximumReliefScale)
            .arg(kDefaultReliefScale)
            .arg(kReliefRangeCells),
        QStringLiteral("S"));
    const QCommandLineOption plotOption(
        QStringLiteral("plot"), QStringLiteral("Write MAPNAME_preview.png, the window's point plot of the heights."));
    const QCommandLineOption outputOption(QStringLiteral("output-dir"),
                                          QStringLiteral("Folder for the output files (default: each file's folder)."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption worldOption(
        QStringLiteral("world"),
        QStringLiteral("Write the world map: every file's relief placed by its map numbers, seams in red."),
        QStringLiteral("OUT") + kWorldMapSuffix);
    const QCommandLineOption worldHeightMapOption(
        kWorldHeightMapOption,
        QStringLiteral("Write the world's Height1 cell for cell as one height map, by OUT's ending: .png (16-bit grey, "
                       "Height1 + %1), .tif (GeoTIFF) or .r16 (raw, with OUT.r16.json).")
            .arg(kHeightMapOffset),
        QStringLiteral("OUT"));
    const QCommandLineOption normalizeOption(
        kNormalizeOption,
        QStringLiteral("With --%1 to a %2 file: stretch the world's lowest to highest Height1 over the full "
                       "16-bit range, the two heights in the side file.")
            .arg(kWorldHeightMapOption, worldHeightSuffixes(SuffixChoice::Normalizable)));
    const QCommandLineOption tileSizeOption(kTileSizeOption,
                                            QStringLiteral("Pixels per tile on the world map, %1 to %2 (default %3).")
                                                .arg(kMinimumWorldTileSize)
                                                .arg(kMaximumWorldTileSize)
                                                .arg(kDefaultWorldTileSize),
                                            QStringLiteral("N"));
    const QCommandLineOption seamsOption(
        QStringLiteral("seams"),
        QStringLiteral("Report the seams where neighbouring tiles do not meet; exit status 1 if any."));
    const QCommandLineOption yUpOption(QStringLiteral("y-up"),
                                       QStringLiteral("Rows of tiles grow upwards (default: downwards)."));
    const QCommandLineOption swapAxesOption(QStringLiteral("swap-axes"),
                                            QStringLiteral("The first map number is the row (default: the column)."));
    const QCommandLineOption mendSeamsOption(
        QStringLiteral("mend-seams"),
        QStringLiteral("Blend both tiles of every flagged seam so that they meet, and write MAPNAME%1 for each tile "
                       "mended into the --output-dir.")
            .arg(kMendedSuffix));
    const QCommandLineOption mendWidthOption(kMendWidthOption,
                                             QStringLiteral("Lines blended on each side of a mended seam, %1 to %2 "
                                                            "(default %3).")
                                                 .arg(kMinimumMendWidth)
                                                 .arg(kMaximumMendWidth)
                                                 .arg(kDefaultMendWidth),
                                             QStringLiteral("K"));
    parser.addOptions({jsonOption, restoreOption, heightMapOption, reliefOption, reliefScaleOption, plotOption,
                       outputOption, worldOption, worldHeightMapOption, normalizeOption, tileSizeOption, seamsOption,
                       mendSeamsOption, mendWidthOption, yUpOption, swapAxesOption});
    const View3dCommandLine view3dOptions;
    parser.addOptions(view3dOptions.options());
    const EngineTilesCommandLine engineTilesOptions;
    parser.addOptions(engineTilesOptions.options());
    const MeshCommandLine meshOptions;
    parser.addOptions(meshOptions.options());
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Converted height files to inspect; a folder stands for every *_conv.dat directly inside it."),
        QStringLiteral("FILE..."));

    if (!parser.parse(arguments))
        return commandline::refusedCommandLine(parser, arguments, helpOption.names() + versionOption.names());
    if (parser.isSet(helpOption)) {
        commandline::printHelp(parser, arguments);
        return kAllInspected;
    }
    if (parser.isSet(versionOption)) {
        commandline::printVersion(TESSALINE_VERSION);
        return kAllInspected;
    }

    InspectSettings settings;
    settings.json = parser.isSet(jsonOption);
    settings.restore = parser.isSet(restoreOption);
    settings.heightMap = parser.isSet(heightMapOption);
    settings.relief = parser.isSet(reliefOption);
    settings.plot = parser.isSet(plotOption);
    settings.outputFolder = parser.value(outputOption);
    if (parser.isSet(reliefScaleOption)) {
        if (!settings.relief)
            return usageError(QStringLiteral("--relief-scale goes with --relief."));
        if (const std::optional<int> status = commandline::readNumber(
                parser, reliefScaleOption, commandline::NumberRange {kMinimumReliefScale, kMaximumReliefScale},
                settings.reliefScale))
            return *status;
    }

    WorldOptions world;
    if (parser.isSet(worldOption)) {
        world.mapPath = parser.value(worldOption);
        if (!world.mapPath->endsWith(kWorldMapSuffix, Qt::CaseInsensitive))
            return usageError(QStringLiteral("--world needs an output name ending in %1, not '%2'.")
                                  .arg(kWorldMapSuffix, *world.mapPath));
    }
    if (parser.isSet(worldHeightMapOption)) {
        const QString path = parser.value(worldHeightMapOption);
        const std::optional<WorldHeightFormat> format = worldHeightFormatOf(path);
        if (!format)
            return usageError(QStringLiteral("--%1 needs an output name ending in %2, not '%3'.")
                                  .arg(kWorldHeightMapOption, worldHeightSuffixes(SuffixChoice::All), path));
        world.heightMap = WorldHeightOptions {path, *format};
    }
    if (parser.isSet(normalizeOption) && (world.heightMap || !parser.isSet(kEngineTilesOption))) {
        if (!world.heightMap || !canNormalize(world.heightMap->format))
            return usageError(
                QStringLiteral("--%1 goes with --%2 to a %3 file.")
                    .arg(kNormalizeOption, kWorldHeightMapOption, worldHeightSuffixes(SuffixChoice::Normalizable)));
        world.heightMap->scale = HeightScale::Normalized;
    }
    world.seams = parser.isSet(seamsOption);
    if (parser.isSet(mendSeamsOption)) {
        if (settings.outputFolder.isEmpty())
            return usageError(QStringLiteral("--mend-seams needs --output-dir, the folder for the mended bitmaps."));
        world.mendWidth = kDefaultMendWidth;
    }
    if (parser.isSet(mendWidthOption)) {
        if (!world.mendWidth)
            return usageError(QStringLiteral("--%1 goes with --mend-seams.").arg(kMendWidthOption));
        bool isNumber = false;
        world.mendWidth = parser.value(mendWidthOption).toInt(&isNumber, 10);
        if (!isNumber || *world.mendWidth < kMinimumMendWidth || *world.mendWidth > kMaximumMendWidth)
            return usageError(QStringLiteral("--%1 must be a whole number from %2 to %3, not '%4'.")
                                  .arg(kMendWidthOption)
                                  .arg(kMinimumMendWidth)
                                  .arg(kMaximumMendWidth)
                                  .arg(parser.value(mendWidthOption)));
    }
    std::optional<View3dOptions> view3d;
    if (const std::optional<int> status = view3dOptions.read(parser, view3d))
        return *status;
    bool surveying = world.isSurveying();
    std::optional<EngineTilesOptions> engineTiles;
    if (const std::optional<int> status = engineTilesOptions.read(parser, engineTiles))
        return *status;
    std::optional<MeshOptions> mesh;
    if (const std::optional<int> status = meshOptions.read(parser, mesh))
        return *status;
    surveying = surveying || engineTiles || mesh;
    if (parser.isSet(tileSizeOption)) {
        if (!world.mapPath)
            return usageError(QStringLiteral("--%1 goes with --world.").arg(kTileSizeOption));
        bool isNumber = false;
        world.tileSize = parser.value(tileSizeOption).toInt(&isNumber, 10);
        if (!isNumber || world.tileSize < kMinimumWorldTileSize || world.tileSize > kMaximumWorldTileSize)
            return usageError(QStringLiteral("--%1 must be a whole number from %2 to %3, not '%4'.")
                                  .arg(kTileSizeOption)
                                  .arg(kMinimumWorldTileSize)
                                  .arg(kMaximumWorldTileSize)
                                  .arg(parser.value(tileSizeOption)));
    }
    if ((parser.isSet(yUpOption) || parser.isSet(swapAxesOption)) && !surveying && !view3d)
        return usageError(QStringLiteral("--y-up and --swap-axes go with --world, --%1, --%2, --seams or --mend-seams.")
                              .arg(kWorldHeightMapOption, kView3dOption));
    if (parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("no file given."));
    Run run(RunWork::Inspect, commandline::runListener(stderr));
    std::optional<LocatedWorldFile> worldFile;
    try {
        worldFile = worldFileBeside(parser.positionalArguments());
    } catch (const platform::FileError &error) {
        // Tiles placed or scaled by a guess are worse than none.
        run.failedRun(error.message());
        return run.report().exitStatus();
    }
    if (worldFile)
        world.orientation = worldFile->world.orientation;
    if (parser.isSet(yUpOption))
        world.orientation.rows = RowDirection::Up;
    if (parser.isSet(swapAxesOption))
        world.orientation.axes = AxisOrder::FirstIsRow;
    const platform::FolderExpansion inputs = platform::expandFolders(parser.positionalArguments(), {kOutputSuffix});
    // A folder, or more than one file, is a world; one file alone is a tile.
    const bool worldView = view3d
        && (inputs.files.size() > 1 || parser.positionalArguments().size() > 1
            || inputs.files != parser.positionalArguments());
    surveying = surveying || worldView;
    for (const QString &error : inputs.errors)
        run.failedRun(error);

    HeightFileInspector inspector(settings, stdout, stderr);
    std::optional<WorldSurvey> survey;
    QJsonArray jsonFiles;
    std::optional<HeightField> tileField;
    if (surveying) {
        survey.emplace(world.orientation,
                       worldFile ? std::optional<WorldFile>(worldFile->world) : std::optional<WorldFile>());
        inspector.keepJsonFiles(&jsonFiles);
    }
    if (surveying || view3d) {
        inspector.setTileSink([&](const FileInspection &inspection, Run::InputId input) {
            if (survey)
                survey->add(inspection, input);
            if (view3d && !worldView)
                tileField = tileHeightField(inspection.reading->grid);
        });
    }
    inspector.run(run, inputs.files);
    if (survey)
        surveyWorld(run, *survey, world, jsonFiles, settings);
    if (engineTiles)
        writeEngineTiles(run, *survey, *engineTiles, world.orientation);
    if (mesh)
        writeMesh(run, *survey, *mesh, world.orientation);
    if (view3d) {
        writeTerrainView(run, *view3d, [&] {
            if (worldView)
                return survey->worldHeightField();
            return tileField.value_or(HeightField {});
        });
    }
    const RunReport report = run.report();
    if (::isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s\n", qUtf8Printable(report.summaryLine()));
    if (survey)
        printWorldAccount(*survey);
    return report.exitStatus();
}
