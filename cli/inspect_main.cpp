// tessaline-inspect: reads converted height files back, reports on each and, on
// request, writes the restored bitmap and pictures of the heights. Runs without a
// display.

#include "AtomicFile.h"
#include "CommandLine.h"
#include "ConversionJob.h"
#include "FileError.h"
#include "FileNames.h"
#include "FolderFiles.h"
#include "HeightFileInspector.h"
#include "SysUtils.h"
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
    int tileSize = kDefaultWorldTileSize;
    WorldOrientation orientation;
    bool orientationGiven = false;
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

// Seams, the hint, the world map and the JSON they share; a map not written,
// and flagged seams when asked for seams, fail the run.
void surveyWorld(Run &run, WorldSurvey &survey, const WorldOptions &options, const QJsonArray &jsonFiles, bool json)
{
    survey.measureSeams();
    if (!options.orientationGiven) {
        if (const std::optional<WorldOrientation> better = survey.betterOrientation()) {
            std::fprintf(stderr, "%s: the tiles fit better with %s\n",
                         qUtf8Printable(QCoreApplication::applicationName()),
                         qUtf8Printable(orientationOptions(*better)));
        }
    }
    if (json) {
        const QJsonObject report {{QStringLiteral("files"), jsonFiles}, {QStringLiteral("seams"), survey.seamsJson()}};
        std::fputs(QJsonDocument(report).toJson(QJsonDocument::Indented).constData(), stdout);
    } else {
        std::fputs(qUtf8Printable(survey.flaggedSeamLines()), stdout);
    }
    std::fflush(stdout);
    if (options.mapPath)
        writeWorldMap(run, survey, options);
    if (options.heightMap)
        writeWorldHeightMap(run, survey, *options.heightMap);
    // The flagged seams are listed above already.
    if (options.seams && flaggedSeamCount(survey.seams()) > 0)
        run.failedRun({});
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
    parser.addOptions({jsonOption, restoreOption, heightMapOption, reliefOption, reliefScaleOption, plotOption,
                       outputOption, worldOption, worldHeightMapOption, normalizeOption, tileSizeOption, seamsOption,
                       yUpOption, swapAxesOption});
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
        bool isNumber = false;
        const QString text = parser.value(reliefScaleOption);
        settings.reliefScale = text.toDouble(&isNumber);
        if (!isNumber || !(settings.reliefScale >= kMinimumReliefScale && settings.reliefScale <= kMaximumReliefScale))
            return usageError(QStringLiteral("--relief-scale must be a number from %1 to %2, not '%3'.")
                                  .arg(kMinimumReliefScale)
                                  .arg(kMaximumReliefScale)
                                  .arg(text));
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
    if (parser.isSet(normalizeOption)) {
        if (!world.heightMap || !canNormalize(world.heightMap->format))
            return usageError(
                QStringLiteral("--%1 goes with --%2 to a %3 file.")
                    .arg(kNormalizeOption, kWorldHeightMapOption, worldHeightSuffixes(SuffixChoice::Normalizable)));
        world.heightMap->scale = HeightScale::Normalized;
    }
    world.seams = parser.isSet(seamsOption);
    const bool surveying = world.mapPath || world.heightMap || world.seams;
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
    world.orientationGiven = parser.isSet(yUpOption) || parser.isSet(swapAxesOption);
    if (world.orientationGiven && !surveying)
        return usageError(
            QStringLiteral("--y-up and --swap-axes go with --world, --%1 or --seams.").arg(kWorldHeightMapOption));
    if (parser.isSet(yUpOption))
        world.orientation.rows = RowDirection::Up;
    if (parser.isSet(swapAxesOption))
        world.orientation.axes = AxisOrder::FirstIsRow;

    if (parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("no file given."));
    const platform::FolderExpansion inputs = platform::expandFolders(parser.positionalArguments(), {kOutputSuffix});
    Run run(RunWork::Inspect, commandline::runListener(stderr));
    for (const QString &error : inputs.errors)
        run.failedRun(error);

    HeightFileInspector inspector(settings, stdout, stderr);
    std::optional<WorldSurvey> survey;
    QJsonArray jsonFiles;
    if (surveying) {
        survey.emplace(world.orientation);
        inspector.setTileSink([&survey](const FileInspection &inspection) { survey->add(inspection); });
        inspector.keepJsonFiles(&jsonFiles);
    }
    inspector.run(run, inputs.files);
    if (survey)
        surveyWorld(run, *survey, world, jsonFiles, settings.json);
    const RunReport report = run.report();
    if (::isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s\n", qUtf8Printable(report.summaryLine()));
    return report.exitStatus();
}
