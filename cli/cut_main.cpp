// tessaline-cut: a terrain raster into a world of geodata bitmaps, and on
// request their converted height files. Runs without a display.

#include "CommandLine.h"
#include "Console.h"
#include "FileKinds.h"
#include "FileNames.h"
#include "LoadedRasterLibrary.h"
#include "MainGuard.h"
#include "SysUtils.h"
#include "TerrainCut.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

constexpr char kProgramName[] = "tessaline-cut";

enum ExitStatus { kAllCut = 0 };

using commandline::usageError;

// Two whole numbers joined by separator ("3,4", "2x3"); nothing otherwise.
std::optional<std::pair<int, int>> numberPair(const QString &text, QChar separator)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<qint32> first = platform::parseInteger(parts[0]);
    const std::optional<qint32> second = platform::parseInteger(parts[1]);
    if (!first || !second)
        return std::nullopt;
    return std::pair(int(*first), int(*second));
}

// LOW:HIGH, LOW below HIGH, both finite: "inf" reads as a number, but no
// scale of keys spans it.
std::optional<std::pair<double, double>> heightRange(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool lowIsNumber = false;
    bool highIsNumber = false;
    const double low = parts[0].toDouble(&lowIsNumber);
    const double high = parts[1].toDouble(&highIsNumber);
    if (!lowIsNumber || !highIsNumber || !std::isfinite(low) || !std::isfinite(high) || !(low < high))
        return std::nullopt;
    return std::pair(low, high);
}

int cutMain(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Qt decodes the arguments lossily; a file name must keep its bytes.
    const QStringList arguments = platform::commandLineArguments(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALINE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Cuts a terrain raster (any single band GDAL reads: GeoTIFF, .hgt, .asc, PNG, BMP) into\n"
                       "%1 x %1 geodata bitmaps named CC_RR.bmp by their place in the world, the raster's top\n"
                       "row north, with keys the height method gives a height to. Tiles go into the current\n"
                       "folder unless --output-dir is given, with %2: the scale, the place and each bitmap\n"
                       "written. A bitmap already there is replaced only when %2 lists it unchanged.")
            .arg(kTileSide)
            .arg(kWorldFileName));
    const QCommandLineOption helpOption = commandline::addHelpOption(parser);
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption originOption(
        QStringLiteral("origin"),
        QStringLiteral("The world's smallest column and row numbers (default 0,0): the north-west tile is C_R."),
        QStringLiteral("C,R"));
    const QCommandLineOption yUpOption(QStringLiteral("y-up"),
                                       QStringLiteral("Rows of tiles count upwards: the south-west tile is C_R."));
    const QCommandLineOption swapAxesOption(QStringLiteral("swap-axes"),
                                            QStringLiteral("Names give the row first (the origin stays C,R)."));
    const QCommandLineOption bandOption(QStringLiteral("band"), QStringLiteral("The band to cut (default 1)."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption rangeOption(
        QStringLiteral("range"),
        QStringLiteral("Heights for the method's first and last keys (0 and 255; 56 and 165 for the table) "
                       "(default: the raster's lowest and highest); others are clamped."),
        QStringLiteral("LOW:HIGH"));
    const QCommandLineOption tilesOption(
        QStringLiteral("tiles"),
        QStringLiteral("Resample the raster to C x R tiles (cubic when either side grows, average when both "
                       "shrink)."),
        QStringLiteral("CxR"));
    const QCommandLineOption convertOption(QStringLiteral("convert"),
                                           QStringLiteral("Also write each tile's MAPNAME_conv.dat, as "
                                                          "tessaline-convert would from the tile."));
    const commandline::HeightMethodOptions methodOptions;
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Report as one JSON object: tiles, low, high, unit, firstKey, "
                                                       "lastKey, unitsPerKey, maxError, meanError, clamped, noData."));
    const QCommandLineOption outputOption(QStringLiteral("output-dir"),
                                          QStringLiteral("Folder for the tiles (default: the current folder)."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption erodeOption(
        QStringLiteral("erode"),
        QStringLiteral("Erode the raster as one field with N droplets (as tessaline-erode does a world) before its "
                       "heights become keys."),
        QStringLiteral("N"));
    const QCommandLineOption erodeSeedOption(
        QStringLiteral("erode-seed"),
        QStringLiteral("With --erode: where the droplets fall, a whole number (default 0)."), QStringLiteral("S"));
    parser.addOptions({originOption, yUpOption, swapAxesOption, bandOption, rangeOption, tilesOption, convertOption,
                       methodOptions.method, methodOptions.multiplier, jsonOption, outputOption, erodeOption,
                       erodeSeedOption});
    parser.addPositionalArgument(QStringLiteral("RASTER"), QStringLiteral("The terrain raster to cut."));

    if (!parser.parse(arguments))
        return commandline::refusedCommandLine(parser, arguments, helpOption.names() + versionOption.names());
    if (parser.isSet(helpOption)) {
        commandline::printHelp(parser, arguments);
        return kAllCut;
    }
    if (parser.isSet(versionOption)) {
        commandline::printVersion(TESSALINE_VERSION);
        return kAllCut;
    }

    CutSettings settings;
    if (parser.isSet(originOption)) {
        const std::optional<std::pair<int, int>> origin = numberPair(parser.value(originOption), u',');
        auto isTileNumber = [](int number) { return number >= 0 && number <= kLargestTileNumber; };
        if (!origin || !isTileNumber(origin->first) || !isTileNumber(origin->second))
            return usageError(QStringLiteral("--origin must be two whole numbers from 0 to %1 as C,R, not '%2'.")
                                  .arg(kLargestTileNumber)
                                  .arg(parser.value(originOption)));
        settings.origin = {origin->first, origin->second};
    }
    if (parser.isSet(yUpOption))
        settings.orientation.rows = RowDirection::Up;
    if (parser.isSet(swapAxesOption))
        settings.orientation.axes = AxisOrder::FirstIsRow;

    const std::optional<qint32> band = platform::parseInteger(parser.value(bandOption));
    if (!band || *band < 1)
        return usageError(
            QStringLiteral("--band must be a whole number from 1, not '%1'.").arg(parser.value(bandOption)));
    settings.band = *band;

    if (parser.isSet(rangeOption)) {
        const std::optional<std::pair<double, double>> range = heightRange(parser.value(rangeOption));
        if (!range)
            return usageError(QStringLiteral("--range must be two numbers LOW:HIGH with LOW below HIGH, not '%1'.")
                                  .arg(parser.value(rangeOption)));
        settings.low = range->first;
        settings.high = range->second;
    }

    if (parser.isSet(tilesOption)) {
        const std::optional<std::pair<int, int>> tiles = numberPair(parser.value(tilesOption).toLower(), u'x');
        auto isTileCount = [](int count) { return count >= 1 && count <= kLargestTileNumber + 1; };
        if (!tiles || !isTileCount(tiles->first) || !isTileCount(tiles->second))
            return usageError(QStringLiteral("--tiles must be two whole numbers from 1 to %1 as CxR, not '%2'.")
                                  .arg(kLargestTileNumber + 1)
                                  .arg(parser.value(tilesOption)));
        settings.tiles = QSize(tiles->first, tiles->second);
    }

    settings.convert = parser.isSet(convertOption);
    if (const std::optional<int> refused = methodOptions.read(parser, settings.method, settings.multiplier))
        return *refused;

    if (parser.isSet(erodeSeedOption) && !parser.isSet(erodeOption))
        return usageError(QStringLiteral("--erode-seed goes with --erode."));
    if (parser.isSet(erodeOption)) {
        ErosionSettings erosion;
        if (const std::optional<int> status
            = commandline::readWholeNumber(parser, erodeOption, 0, kMaximumDroplets, erosion.droplets))
            return *status;
        if (parser.isSet(erodeSeedOption)) {
            qint64 seed = 0;
            if (const std::optional<int> status
                = commandline::readWholeNumber(parser, erodeSeedOption, 0, std::numeric_limits<qint64>::max(), seed))
                return *status;
            erosion.seed = quint64(seed);
        }
        settings.erosion = erosion;
    }
    settings.json = parser.isSet(jsonOption);
    settings.outputFolder = parser.value(outputOption);

    const QStringList rasters = parser.positionalArguments();
    if (rasters.isEmpty())
        return usageError(QStringLiteral("no raster given."));
    if (rasters.size() > 1)
        return usageError(QStringLiteral("one raster at a time, not %1.").arg(rasters.size()));

    Run run(RunWork::Cut, kFileKindRule, commandline::runListener(stderr));
    const std::atomic<bool> &stopRequested = platform::catchStopRequests();
    const std::optional<CutReport> report = TerrainCut(settings, gdalModule()).cut(run, rasters.first(), stopRequested);
    if (report) {
        for (const QString &note : report->notes)
            commandline::reportError(stderr, note);
    }
    const RunReport summary = run.report();
    // A cut stopped before its first tile has nothing to report.
    const bool cutAny = report && !(summary.interrupted && report->tiles.isEmpty());
    if (cutAny && settings.json)
        std::fputs(QJsonDocument(report->json()).toJson(QJsonDocument::Indented).constData(), stdout);
    else if (cutAny)
        std::fputs(qUtf8Printable(report->text()), stdout);
    if (platform::isTerminal(stderr))
        std::fprintf(stderr, "%s\n", qUtf8Printable(summary.summaryLine()));
    return summary.exitStatus();
}

} // namespace

int main(int argc, char *argv[])
{
    return guardMain(kProgramName, [&] { return cutMain(argc, argv); });
}
