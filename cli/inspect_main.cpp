// tessaline-inspect: reads converted height files back, reports on each and, on
// request, writes the restored bitmap and pictures of the heights. Runs without a
// display.

#include "ClassicBitmap.h"
#include "CommandLine.h"
#include "Console.h"
#include "ConversionJob.h"
#include "EngineTilesOutput.h"
#include "FileError.h"
#include "FileKinds.h"
#include "FileNames.h"
#include "FolderFiles.h"
#include "HeightFile.h"
#include "HeightFileInspector.h"
#include "MainGuard.h"
#include "MeshOutput.h"
#include "RunWriter.h"
#include "SysUtils.h"
#include "TerrainViewOutput.h"
#include "TileEdit.h"
#include "WorldHeightExport.h"
#include "WorldMap.h"
#include "WorldSurvey.h"
#include "WorldVrt.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr char kProgramName[] = "tessaline-inspect";

enum ExitStatus { kAllInspected = 0 };

using commandline::usageError;

// Options that treat the inputs as one world rather than tile by tile. Only the fields listed in
// isSurveying switch that on.
struct WorldOptions {
    std::optional<QString> mapPath; // --world
    // Set for the option named by kWorldHeightMapOption: the output path, its format taken from
    // the ending, and, with the normalize option, a normalized scale.
    std::optional<WorldHeightOptions> heightMap;
    std::optional<QString> vrtPath; // --vrt
    bool seams = false;
    // Set exactly when --mend-seams is given, so its presence is the switch for mending. It holds
    // kDefaultMendWidth unless the mend width option replaces it.
    std::optional<int> mendWidth; // --mend-seams
    QStringList mendOnly;
    bool inPlace = false;
    // Built by tileRule from the options and the world file; it also carries the text naming where
    // the rule came from.
    TileRule rule;
    std::optional<QString> worldFileFolder; // --write-world-file
    // Points at the flag from catchStopRequests once inspectMain sets it. Null means mending is
    // never stopped early.
    const std::atomic<bool> *stopRequested = nullptr;
    int tileSize = kDefaultWorldTileSize;
    // Starts as the world file's orientation, and --y-up and --swap-axes then apply on top.
    WorldOrientation orientation;

    // mendOnly, inPlace, rule, tileSize and orientation do not count here; they only refine the
    // outputs that do.
    bool isSurveying() const { return mapPath || heightMap || vrtPath || seams || mendWidth || worldFileFolder; }
};

// Writes the world map, claimed for the run as a whole.
void writeWorldMap(Run &run, const WorldSurvey &survey, const WorldOptions &options)
{
    try {
        // The claim comes before the PNG is built and is made for kWholeRun, so a map that cannot
        // be written fails the run rather than any one tile.
        const platform::OutputTarget target = run.claim(Run::kWholeRun, *options.mapPath, FileKind::Png);
        RunWriter::writeNow(*options.mapPath, target, survey.worldMapPng(options.tileSize, *options.mapPath));
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
}

// Why the output folder may not take the mended bitmaps: it holds the world's
// own tiles (a tile's bitmap lies beside its height file), and a folder must
// never hold two bitmaps of one map name.
std::optional<QString> mendingFolderRefusal(const QString &outputFolder, const QStringList &heightFiles)
{
    // canonicalFilePath is empty for a path that does not exist. A folder not yet made cannot hold
    // any tiles, so it gets no refusal.
    const QString folder = QFileInfo(outputFolder).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    for (const QString &file : heightFiles) {
        // Both sides are canonical, so a relative path, a symlink or a different spelling of the
        // same folder still match. The first tile found there produces the refusal.
        if (QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath() != folder)
            continue;
        return QStringLiteral("Cannot write the mended bitmaps into \"%1\". It holds the world's own tiles "
                              "(\"%2\"), and a folder must not hold two bitmaps of one map name; give another "
                              "--output-dir, or --%3")
            .arg(platform::fullPath(outputFolder), platform::fullPath(file), kInPlaceOption);
    }
    return std::nullopt;
}

// The mended tile's own bitmap and its height file, converted from it as the
// converter would: both put in place together, or neither.
void writeInPlace(Run &run, const WorldMending::MendedTile &mended)
{
    // The bitmap path comes from the tile's own bitmap path, so a PNG tile gets a .bmp beside it,
    // as the --in-place help describes.
    const QString bitmapPath = classicBitmapPathFor(mended.bitmap->path());
    const CellsByKey cells = cellsByKey(mended.tile->method, mended.tile->multiplier);
    const auto grid = std::make_unique<THeightGrid>();
    // Each of the tile's keys becomes its cell value through the method's table, in order, filling
    // the grid from its start. This is the same conversion the converter would apply to the mended
    // bitmap.
    std::transform(mended.tile->keys.begin(), mended.tile->keys.end(), grid->begin(),
                   [&cells](quint8 key) { return cells[key]; });
    const auto image = std::make_unique<HeightFileImage>();
    HeightFileStream stream(*image);
    // The header is derived from the bitmap's file name, as TConversionJob would derive it for
    // that bitmap.
    WriteHeightFile(stream, TConversionJob::headerForFileName(platform::ExtractFileName(bitmapPath)), *grid);

    constexpr qsizetype kFilesOfATile = 2;
    // The writer is told to expect two files, and both are added before placeAdded places them
    // together.
    RunWriter writer(run, kFilesOfATile);
    writer.add(mended.input, bitmapPath, FileKind::Bitmap, mended.bitmap->savedBytes());
    // Exactly kHeightFileBytes of the image are written.
    writer.add(mended.input, mended.file, FileKind::HeightFile, QByteArrayView(image->data(), kHeightFileBytes));
    writer.placeAdded();
}

// Each mended tile's bitmap, claimed for the tile's height file (in place, the
// tile's own bitmap and height file); a tile left alone and a seam that still
// does not meet fail the run.
void writeMending(Run &run, const WorldMending &mending, const WorldOptions &options, const QString &outputFolder)
{
    if (options.inPlace) {
        // The height files mended in place are sources of this run that it
        // replaces on purpose.
        QSet<QString> replaced;
        for (const WorldMending::MendedTile &mended : mending.tiles)
            replaced.insert(mended.file);
        // The test captures a copy of the set, so it stays valid after this function returns. Only
        // the height files of mended tiles pass it.
        run.setOwnFileTest([replaced](const QString &source) { return replaced.contains(source); });
    }
    for (std::size_t i = 0; i < mending.tiles.size(); ++i) {
        const WorldMending::MendedTile &mended = mending.tiles[i];
        // The stop flag is checked before each tile, so a tile already being written is finished.
        // For example, with 5 tiles and a stop seen at i = 2, the message says 3 were not written.
        if (options.stopRequested && options.stopRequested->load()) {
            const std::size_t left = mending.tiles.size() - i;
            commandline::reportError(stderr,
                                     left == 1
                                         ? QStringLiteral("Interrupted: 1 mended tile was not written")
                                         : QStringLiteral("Interrupted: %1 mended tiles were not written").arg(left));
            // After the break the mending's own failures below are still reported.
            run.interrupt();
            break;
        }
        try {
            if (options.inPlace) {
                writeInPlace(run, mended);
                // In place, the tile's own files are written and the output-folder path is
                // skipped.
                continue;
            }
            // The bitmap is named after the height file, with the first bitmap suffix, inside the
            // output folder.
            const QString path = outputPathFor(mended.file, kBitmapSuffixes.first(), outputFolder);
            const QByteArray bitmap = bitmap::classicBitmap(mended.tile->keys);
            RunWriter(run).writeNow(mended.input, path, FileKind::Bitmap, bitmap);
        } catch (const platform::FileError &error) {
            // A write failure fails only that tile's input, and the loop goes on to the next tile.
            run.failed(mended.input, error.message());
        }
    }
    for (const WorldMending::Failure &failure : mending.failures) {
        // A failure tied to no single tile fails the run; any other is charged to its tile's
        // input.
        if (failure.input == Run::kWholeRun)
            run.failedRun(failure.message);
        else
            run.failed(failure.input, failure.message);
    }
}

// One line for each option that says otherwise than the world file; the
// option wins.
void warnOverrides(const LocatedWorldFile &worldFile, WorldOrientation orientation, std::optional<HeightMethod> method,
                   std::optional<int> multiplier)
{
    const WorldFile &world = worldFile.world;
    const auto warn = [&](const QString &option, const QString &whose) {
        commandline::reportError(stderr,
                                 QStringLiteral("%1 overrides the world file \"%2\", whose %3")
                                     .arg(option, platform::fullPath(worldFile.path), whose));
    };
    // orientation already holds the world file's values with the options applied on top, and the
    // options can only set Up or FirstIsRow. A difference therefore means the option changed it,
    // and the world file had the other value, as the message says.
    if (orientation.rows != world.orientation.rows)
        warn(QStringLiteral("--y-up"), QStringLiteral("rows count downwards"));
    if (orientation.axes != world.orientation.axes)
        warn(QStringLiteral("--swap-axes"), QStringLiteral("first map number is the column"));
    // Method and multiplier are compared only when their option was given.
    if (method && *method != world.method)
        warn(QStringLiteral("--method %1").arg(heightMethodName(*method)),
             QStringLiteral("tiles are made by %1").arg(heightRuleText(world.method, std::nullopt)));
    if (multiplier && *multiplier != world.multiplier)
        warn(QStringLiteral("--multiplier %1").arg(*multiplier),
             QStringLiteral("multiplier is %1").arg(world.multiplier));
}

// The method and multiplier the tiles are held to: the options', else the
// world file's. A multiplier the world file gives for another method than the
// one that holds is none.
TileRule tileRule(const std::optional<LocatedWorldFile> &worldFile, std::optional<HeightMethod> method,
                  std::optional<int> multiplier)
{
    // The options' values go in first, and the source text starts by naming them.
    TileRule rule {method, multiplier, {}};
    QStringList sources;
    if (method)
        sources << QStringLiteral("--method %1").arg(heightMethodName(*method));
    if (multiplier)
        sources << QStringLiteral("--multiplier %1").arg(*multiplier);
    // The world file is consulted only when an option is missing, and it is named in the source
    // only then. For example, --method linear with a linear world file whose multiplier is 4 gives
    // linear with 4, and both are named.
    if (worldFile && (!method || !multiplier)) {
        const WorldFile &world = worldFile->world;
        if (!rule.method)
            rule.method = world.method;
        // rule.method is always set by this point. The world file's multiplier is taken only when
        // both it and the holding method are linear, so --method linear over a table world file
        // leaves the multiplier unset.
        if (!rule.multiplier && world.method == HeightMethod::Linear && *rule.method == HeightMethod::Linear)
            rule.multiplier = world.multiplier;
        sources << QStringLiteral("the world file \"%1\"").arg(platform::fullPath(worldFile->path));
    }
    rule.source = sources.join(QStringLiteral(" and "));
    return rule;
}

// The world file of a world made elsewhere, claimed for the run as a whole. It
// replaces only a world file: any other file of that name is someone's own.
void writeMadeWorldFile(Run &run, const WorldSurvey &survey, const WorldOptions &options)
{
    // The target is the world file's name inside the --write-world-file folder.
    const QString path = worldFilePathIn(*options.worldFileFolder);
    try {
        // Any failure so far, such as a tile that could not be read, means the box, method or
        // multiplier may be wrong. The file is therefore not written, and the run fails.
        if (run.report().failed > 0)
            throw platform::FileError(platform::FileError::Operation::Create, path,
                                      QStringLiteral("Not every tile was read whole, so the world is not known"));
        const QByteArray json = worldFileJson(survey.madeWorldFile(options.rule, path));
        const platform::OutputTarget target = run.claim(Run::kWholeRun, path, FileKind::Json);
        // An empty file of that name is replaced. A non-empty one is replaced only if its head
        // reads as world file text.
        if (target.existing && target.existing->size > 0
            && !isWorldFileText(platform::readFileHead(target.path(), target.existing->size)))
            throw platform::FileError(platform::FileError::Operation::Create, path,
                                      QStringLiteral("A file of that name is there and is no world file"));
        RunWriter::writeNow(path, target, json);
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
}

QString betterOrientationHint(WorldOrientation better)
{
    // No options to suggest means the default orientation fits better than the one in use.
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
    // Seams are measured first; the hint, the mending, the reports and the outputs below all read
    // the survey after this.
    survey.measureSeams();
    if (const std::optional<WorldOrientation> better = survey.betterOrientation()) {
        // The hint goes to stderr with the program name in front and does not fail the run.
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                     qUtf8Printable(betterOrientationHint(*better)));
    }
    std::optional<WorldMending> mending;
    if (options.mendWidth) {
        if (const std::optional<QString> refusal
            = options.inPlace ? std::nullopt : mendingFolderRefusal(settings.outputFolder, survey.files())) {
            run.failedRun(*refusal);
        } else {
            mending = survey.mendSeams(MendSettings {*options.mendWidth, options.mendOnly, options.rule,
                                                     options.inPlace, options.orientation});
        }
    }
    // With --json a single object carries the tiles' JSON, the seams and, when there was mending,
    // the mended seams. Plain text lists flagged seams only with --world or --seams.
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
    // stdout is flushed so the report is complete before any write below reports on stderr.
    std::fflush(stdout);
    // Before anything that may fail the run: only the tiles' own failures keep it unwritten.
    if (options.worldFileFolder)
        writeMadeWorldFile(run, survey, options);
    // The mended tiles come after the world file, so a failed mend cannot keep the world file from
    // being written.
    if (mending)
        writeMending(run, *mending, options, settings.outputFolder);
    if (options.mapPath)
        writeWorldMap(run, survey, options);
    if (options.heightMap)
        writeWorldHeightMap(run, survey, *options.heightMap);
    if (options.vrtPath)
        writeWorldVrt(run, survey, *options.vrtPath);
    // The flagged seams are listed above already; mended ones no longer count.
    if (options.seams && !mending && flaggedSeamCount(survey.seams()) > 0)
        run.failedRun({});
}

// The run's last lines on standard error: where the tiles lie, and the account.
void printWorldAccount(const WorldSurvey &survey)
{
    // Placement notes come first, then the account line, which ends the run's output on stderr.
    for (const QString &note : survey.placementNotes())
        commandline::reportError(stderr, note);
    std::fprintf(stderr, "%s\n", qUtf8Printable(survey.accountLine()));
    std::fflush(stderr);
}

int inspectMain(int argc, char *argv[])
{
    // As in the eroder, the application, its name and its version come before the parser that
    // reads them.
    QCoreApplication application(argc, argv);
    // Qt decodes the arguments lossily; a file name must keep its bytes.
    const QStringList arguments = platform::commandLineArguments(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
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
        QStringLiteral(
            "Write the world's Height1 cell for cell as one height map, by OUT's ending: .png (16-bit grey, "
            "Height1 + %1), .tif (GeoTIFF; in the world's unit and place when its world file gives them) or .r16 "
            "(raw, with OUT.r16.json).")
            .arg(kHeightMapOffset),
        QStringLiteral("OUT"));
    const QCommandLineOption vrtOption(
        kVrtOption,
        QStringLiteral("Write the world as a GDAL virtual raster that reads each tile's Height1 straight out of its "
                       "height file."),
        QStringLiteral("OUT") + kVrtSuffix);
    // The normalize option is shared with the engine tiles options, which read it on their own.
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
        QStringLiteral("Blend both tiles of every flagged seam so that they meet, and write MAPNAME.bmp for each tile "
                       "mended into the --output-dir (or, with --in-place, over the tile's own bitmap). A tile whose "
                       "heights fit several multipliers needs the world file's or --multiplier's."));
    const QCommandLineOption mendOnlyOption(
        kMendOnlyOption,
        QStringLiteral("With --mend-seams: mend only this tile's sides of its flagged seams, its edges taking its "
                       "neighbours' heights; the neighbours stay as they are. Repeatable."),
        QStringLiteral("MAPNAME"));
    const QCommandLineOption inPlaceOption(
        kInPlaceOption,
        QStringLiteral("With --mend-seams: mend each tile's own bitmap beside its height file (a PNG is saved as "
                       "MAPNAME.bmp beside it) and convert it into the height file again, instead of writing "
                       "MAPNAME.bmp into the --output-dir."));
    const QCommandLineOption writeWorldFileOption(
        QStringLiteral("write-world-file"),
        QStringLiteral("Write DIR/%1 for the tiles in DIR, a world made elsewhere: their box placed by --y-up and "
                       "--swap-axes, the method and multiplier from --method and --multiplier or, when every tile "
                       "follows one, from the tiles. Replaces only a world file.")
            .arg(kWorldFileName),
        QStringLiteral("DIR"));
    // The converter's options, but here they tell how the tiles were made
    // rather than choose it, and a value not given is the world file's.
    commandline::HeightMethodOptions methodOptions;
    // The descriptions are replaced because here the options describe how the tiles were made
    // rather than choosing it; for the same reason methodOptions is not const.
    methodOptions.method.setDescription(
        QStringLiteral("The height method the tiles were made with, for --mend-seams and --write-world-file, over "
                       "the world file's: table or linear (default: the world file's, else the tiles' own)."));
    methodOptions.multiplier.setDescription(
        QStringLiteral("The linear method's multiplier the tiles were made with, %1 to %2, over the world file's "
                       "(default: the world file's, else the one multiplier the tiles' heights fit).")
            .arg(kMultiplierMinimum)
            .arg(kMultiplierMaximum));
    const QCommandLineOption mendWidthOption(kMendWidthOption,
                                             QStringLiteral("Lines blended on each side of a mended seam, %1 to %2 "
                                                            "(default %3).")
                                                 .arg(kMinimumMendWidth)
                                                 .arg(kMaximumMendWidth)
                                                 .arg(kDefaultMendWidth),
                                             QStringLiteral("K"));
    parser.addOptions({jsonOption, restoreOption, heightMapOption, reliefOption, reliefScaleOption, plotOption,
                       outputOption, worldOption, worldHeightMapOption, vrtOption, normalizeOption, tileSizeOption,
                       seamsOption, mendSeamsOption, mendWidthOption, yUpOption, swapAxesOption});
    parser.addOptions(
        {mendOnlyOption, inPlaceOption, methodOptions.method, methodOptions.multiplier, writeWorldFileOption});
    // Each of these helpers adds its own options now and reads and checks them further down.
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
    // The relief scale is refused without --relief, and is read only when it is given.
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
        // The ending is checked without regard to case.
        if (!world.mapPath->endsWith(kWorldMapSuffix, Qt::CaseInsensitive))
            return usageError(QStringLiteral("--world needs an output name ending in %1, not '%2'.")
                                  .arg(kWorldMapSuffix, *world.mapPath));
    }
    if (parser.isSet(worldHeightMapOption)) {
        const QString path = parser.value(worldHeightMapOption);
        // The format comes from the name's ending; a name with no known ending is refused, and the
        // message lists every accepted ending.
        const std::optional<WorldHeightFormat> format = worldHeightFormatOf(path);
        if (!format)
            return usageError(QStringLiteral("--%1 needs an output name ending in %2, not '%3'.")
                                  .arg(kWorldHeightMapOption, worldHeightSuffixes(SuffixChoice::All), path));
        world.heightMap = WorldHeightOptions {path, *format};
    }
    if (parser.isSet(vrtOption)) {
        world.vrtPath = parser.value(vrtOption);
        if (!world.vrtPath->endsWith(kVrtSuffix, Qt::CaseInsensitive))
            return usageError(QStringLiteral("--%1 needs an output name ending in %2, not '%3'.")
                                  .arg(kVrtOption, kVrtSuffix, *world.vrtPath));
    }
    // The normalize option is checked here unless it comes only with the engine tiles option and
    // no world height map, in which case it is left for the engine tiles to read.
    if (parser.isSet(normalizeOption) && (world.heightMap || !parser.isSet(kEngineTilesOption))) {
        if (!world.heightMap || !canNormalize(world.heightMap->format))
            return usageError(
                QStringLiteral("--%1 goes with --%2 to a %3 file.")
                    .arg(kNormalizeOption, kWorldHeightMapOption, worldHeightSuffixes(SuffixChoice::Normalizable)));
        world.heightMap->scale = HeightScale::Normalized;
    }
    world.seams = parser.isSet(seamsOption);
    world.inPlace = parser.isSet(inPlaceOption);
    world.mendOnly = parser.values(mendOnlyOption);
    if (parser.isSet(mendSeamsOption)) {
        // Mending needs exactly one destination: either --in-place or --output-dir, never both and
        // never neither.
        if (world.inPlace && !settings.outputFolder.isEmpty())
            return usageError(
                QStringLiteral("--%1 writes beside the tiles; it does not go with --output-dir.").arg(kInPlaceOption));
        if (!world.inPlace && settings.outputFolder.isEmpty())
            return usageError(QStringLiteral("--mend-seams needs --output-dir, the folder for the mended bitmaps, "
                                             "or --%1.")
                                  .arg(kInPlaceOption));
        // Setting mendWidth is what switches mending on; the mend width option below may only
        // replace the value.
        world.mendWidth = kDefaultMendWidth;
    } else if (world.inPlace || !world.mendOnly.isEmpty()) {
        return usageError(
            QStringLiteral("--%1 goes with --mend-seams.").arg(world.inPlace ? kInPlaceOption : kMendOnlyOption));
    }
    // Starting values only. They count as given only when their option is set, as checked further
    // down.
    HeightMethod methodGiven = kStartHeightMethod;
    int multiplierGiven = kMultiplierStart;
    if (const std::optional<int> status = methodOptions.read(parser, methodGiven, multiplierGiven))
        return *status;
    if (parser.isSet(mendWidthOption)) {
        // mendWidth is empty here exactly when --mend-seams is absent, so a mend width without
        // mending is refused.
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
    QStringList files = parser.positionalArguments();
    // --write-world-file takes its folder as the only input, so any FILE given with it is refused.
    if (parser.isSet(writeWorldFileOption)) {
        if (!files.isEmpty())
            return usageError(QStringLiteral("--write-world-file takes the tiles in DIR; give no FILE."));
        world.worldFileFolder = parser.value(writeWorldFileOption);
        files << *world.worldFileFolder;
    }
    std::optional<View3dOptions> view3d;
    if (const std::optional<int> status = view3dOptions.read(parser, view3d))
        return *status;
    // This starts from the world options and is extended by the engine tiles, the mesh and, once
    // the inputs are known, the world view.
    bool surveying = world.isSurveying();
    std::optional<EngineTilesOptions> engineTiles;
    if (const std::optional<int> status = engineTilesOptions.read(parser, engineTiles))
        return *status;
    std::optional<MeshOptions> mesh;
    if (const std::optional<int> status = meshOptions.read(parser, mesh))
        return *status;
    surveying = surveying || engineTiles || mesh;
    if (parser.isSet(tileSizeOption)) {
        // The tile size is used only for the world map, so it is refused without --world.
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
    // The orientation only matters for something that places tiles; worldView is not yet known
    // here, so any 3D view is enough.
    if ((parser.isSet(yUpOption) || parser.isSet(swapAxesOption)) && !surveying && !view3d)
        return usageError(
            QStringLiteral("--y-up and --swap-axes go with --world, --%1, --vrt, --%2, --seams, --mend-seams or "
                           "--write-world-file.")
                .arg(kWorldHeightMapOption, kView3dOption));
    if (files.isEmpty())
        return usageError(QStringLiteral("no file given."));
    // The run is built only after every command-line check, so usage errors return without one.
    Run run(RunWork::Inspect, kFileKindRule, commandline::runListener(stderr));
    std::optional<LocatedWorldFile> worldFile;
    try {
        // The world file being written is no truth to read.
        if (!world.worldFileFolder)
            worldFile = worldFileBeside(files);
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
    // The options' own values count only when the option was given; the others stay empty, so
    // tileRule and warnOverrides can fall back to the world file.
    const std::optional<HeightMethod> methodOption
        = parser.isSet(methodOptions.method) ? std::optional<HeightMethod>(methodGiven) : std::nullopt;
    const std::optional<int> multiplierOption
        = parser.isSet(methodOptions.multiplier) ? std::optional<int>(multiplierGiven) : std::nullopt;
    if (worldFile)
        warnOverrides(*worldFile, world.orientation, methodOption, multiplierOption);
    world.rule = tileRule(worldFile, methodOption, multiplierOption);
    if (worldFile) {
        // The inspector sees the world file as the options and rule change it, with the text of
        // where the rule came from.
        WorldFile effective = worldFile->world;
        effective.orientation = world.orientation;
        effective.method = world.rule.method.value_or(effective.method);
        effective.multiplier = world.rule.multiplier.value_or(effective.multiplier);
        settings.world = effective;
        settings.worldSource = world.rule.source;
    }
    const platform::FolderExpansion inputs = platform::expandFolders(files, {kOutputSuffix});
    // A folder, or more than one file, is a world; one file alone is a tile.
    const bool worldView = view3d && (inputs.files.size() > 1 || files.size() > 1 || inputs.files != files);
    surveying = surveying || worldView;
    // Inputs that cannot be expanded fail the run, yet the files that were found are still
    // inspected.
    for (const QString &error : inputs.errors)
        run.failedRun(error);

    HeightFileInspector inspector(settings, stdout, stderr);
    std::optional<WorldSurvey> survey;
    QJsonArray jsonFiles;
    std::optional<HeightField> tileField;
    if (surveying) {
        // The survey exists exactly when surveying. Engine tiles, mesh and a world view all imply
        // surveying, so the dereferences of survey below always find one.
        survey.emplace(world.orientation, settings.world);
        inspector.keepJsonFiles(&jsonFiles);
    }
    if (surveying || view3d) {
        // Every inspected tile is added to the survey. For a single-tile view the last tile's
        // field is kept, overwriting any earlier one.
        inspector.setTileSink([&](const FileInspection &inspection, Run::InputId input) {
            if (survey)
                survey->add(inspection, input);
            if (view3d && !worldView)
                tileField = tileHeightField(inspection.reading->grid);
        });
    }
    const std::atomic<bool> &stopRequested = platform::catchStopRequests();
    world.stopRequested = &stopRequested;
    inspector.stopWhen(stopRequested);
    // The same flag stops the inspector and, through world.stopRequested, the mending.
    inspector.run(run, inputs.files);
    // Stopped while reading, the world is not all there: nothing is made of it.
    const bool readWhole = !run.report().interrupted;
    if (survey && readWhole)
        surveyWorld(run, *survey, world, jsonFiles, settings);
    if (engineTiles && readWhole)
        writeEngineTiles(run, *survey, *engineTiles, world.orientation);
    if (mesh && readWhole)
        writeMesh(run, *survey, *mesh, world.orientation);
    if (view3d && readWhole) {
        writeTerrainView(run, *view3d, [&] {
            if (worldView)
                return survey->worldHeightField();
            // A tile view with no tile read gets an empty field.
            return tileField.value_or(HeightField {});
        });
    }
    const RunReport report = run.report();
    // The summary goes to stderr on a terminal unless the run was interrupted; the world account
    // follows it only when the inputs were read whole.
    if (platform::isTerminal(stderr) && !report.interrupted)
        std::fprintf(stderr, "%s\n", qUtf8Printable(report.summaryLine()));
    if (survey && readWhole)
        printWorldAccount(*survey);
    return report.exitStatus();
}

} // namespace

int main(int argc, char *argv[])
{
    return guardMain(kProgramName, [&] { return inspectMain(argc, argv); });
}
