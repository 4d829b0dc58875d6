#include "MeshOutput.h"

#include "AtomicFile.h"
#include "CommandLine.h"
#include "FileError.h"
#include "NumberText.h"
#include "Run.h"
#include "RunWriter.h"
#include "TerrainMesh.h"
#include "TerrainViewOutput.h"
#include "WorldSurvey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

const QString kMaxErrorOption = QStringLiteral("max-error");
const QString kPerTileOption = QStringLiteral("per-tile");
const QString kSolidOption = QStringLiteral("solid");
// Far past any Height1's range: an error that large keeps two triangles a tile.
constexpr double kLargestMeshError = 65535;

// Files held open at once, two descriptors each.
constexpr qsizetype kFilesPerBatch = 128;

// Height1 in the world's unit where its world file gives a scale, times the
// exaggeration.
HeightToZ heightToZ(const WorldSurvey &survey, double exaggeration)
{
    HeightToUnit toUnit;
    if (const std::optional<WorldFile> &world = survey.worldFile()) {
        if (const std::optional<HeightToUnit> scaled = world->heightToUnit())
            toUnit = *scaled;
    }
    return {toUnit.factor * exaggeration, toUnit.offset * exaggeration};
}

struct TileMesh {
    QString path;
    int column = 0;
    int row = 0;
};

} // namespace

MeshCommandLine::MeshCommandLine()
    : mesh(kMeshOption,
           QStringLiteral("Write the world's Height1 as a triangle mesh, by OUT's ending: %1 (with --%2, one per tile "
                          "instead).")
               .arg(meshSuffixes(), kPerTileOption),
           QStringLiteral("OUT"))
    , maxError(kMaxErrorOption,
               QStringLiteral("With --%1: no sample lies farther than E Height1 units from the surface, vertically, 0 "
                              "keeping every sample (default %2).")
                   .arg(kMeshOption)
                   .arg(kDefaultMeshError),
               QStringLiteral("E"))
    , perTile(kPerTileOption,
              QStringLiteral("With --%1: write MAPNAME and OUT's ending for each tile into DIR, which must exist; "
                             "neighbours share their border's vertices.")
                  .arg(kMeshOption),
              QStringLiteral("DIR"))
    , solid(kSolidOption,
            QStringLiteral("With --%1 to a .stl file: a closed solid standing on a flat base, for printing.")
                .arg(kMeshOption))
{
}

std::optional<int> MeshCommandLine::read(const QCommandLineParser &parser, std::optional<MeshOptions> &found) const
{
    if (!parser.isSet(mesh)) {
        for (const QCommandLineOption &option : {maxError, perTile, solid}) {
            if (parser.isSet(option))
                return commandline::usageError(
                    QStringLiteral("--%1 goes with --%2.").arg(option.names().constLast(), kMeshOption));
        }
        found.reset();
        return std::nullopt;
    }
    MeshOptions options;
    options.path = parser.value(mesh);
    const std::optional<MeshFormat> format = meshFormatOf(options.path);
    if (!format)
        return commandline::usageError(QStringLiteral("--%1 needs an output name ending in %2, not '%3'.")
                                           .arg(kMeshOption, meshSuffixes(), options.path));
    options.format = *format;
    if (parser.isSet(maxError)) {
        if (const std::optional<int> status = commandline::readNumber(
                parser, maxError, commandline::NumberRange {0, kLargestMeshError}, options.maxError))
            return status;
    }
    if (parser.isSet(perTile))
        options.perTileFolder = parser.value(perTile);
    if (parser.isSet(solid)) {
        if (options.format != MeshFormat::Stl)
            return commandline::usageError(
                QStringLiteral("--%1 goes with --%2 to a .stl file.").arg(kSolidOption, kMeshOption));
        options.shape = StlShape::Solid;
    }
    if (parser.isSet(kExaggerationOption)) {
        const QCommandLineOption exaggeration(kExaggerationOption);
        if (const std::optional<int> status = commandline::readNumber(
                parser, exaggeration, commandline::NumberRange {kMinimumExaggeration, kMaximumExaggeration},
                options.exaggeration))
            return status;
    }
    found = options;
    return std::nullopt;
}

MeshWritten writeMesh(Run &run, const WorldSurvey &survey, const MeshOptions &options, WorldOrientation orientation)
{
    MeshWritten written;
    QElapsedTimer clock;
    clock.start();
    try {
        std::optional<platform::OutputTarget> wholeTarget;
        if (!options.perTileFolder)
            wholeTarget = run.claim(Run::kWholeRun, options.path, FileKind::Mesh);
        const QString errorPath = options.perTileFolder ? *options.perTileFolder : options.path;
        const WorldHeights heights = survey.worldHeights(errorPath);
        const HeightSamples samples {heights.width, heights.height, heights.cells, kMissingHeight};
        const int threads = std::max(1, QThread::idealThreadCount());
        SimplifiedTerrain terrain = simplifyTerrain(samples, options.maxError, threads);
        if (terrain.triangleCount() == 0)
            throw outputNotMade(errorPath,
                                QStringLiteral("The world has no two neighbouring samples to make a triangle of"));
        written.largestError = measureSurfaceError(samples, terrain, threads);
        const HeightToZ toZ = heightToZ(survey, options.exaggeration);

        if (!options.perTileFolder) {
            const SurfaceMesh mesh = surfaceMesh(samples, std::move(terrain), toZ);
            platform::AtomicFile file = RunWriter::create(options.path, *wholeTarget);
            writeMeshFile(mesh, options.format, options.shape,
                          [&](const char *data, qsizetype size) { file.write(data, size); });
            RunWriter::placeNow(std::move(file));
            written = {1, mesh.vertexCount(), mesh.triangleCount(), written.largestError};
        } else {
            // One mesh per source tile, named by the map numbers its place has.
            const WorldCell northWest = worldCell(survey.northWestCorner(), orientation);
            std::vector<TileMesh> tiles;
            for (int row = 0; row < terrain.blockRows; ++row) {
                for (int column = 0; column < terrain.blockColumns; ++column) {
                    if (terrain.block(column, row).empty())
                        continue;
                    const WorldCell cell {northWest.column + column, northWest.row + row};
                    const QString name = mapNumbersName(mapNumbersOf(cell, orientation)) + meshSuffix(options.format);
                    tiles.push_back({QDir(*options.perTileFolder).filePath(name), column, row});
                }
            }
            std::vector<platform::OutputTarget> targets;
            for (const TileMesh &tile : tiles)
                targets.push_back(run.claim(Run::kWholeRun, tile.path, FileKind::Mesh));
            RunWriter writer(run, kFilesPerBatch);
            // Counts what a group put in place; false when a file failed (the
            // writer told the run).
            const auto countPlaced = [&](const std::vector<RunWriter::Placed> &placed) {
                bool allWritten = true;
                for (const RunWriter::Placed &result : placed) {
                    if (result.error)
                        allWritten = false;
                    else
                        ++written.files;
                }
                return allWritten;
            };
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                const SurfaceMesh mesh = surfaceMesh(samples, {&terrain.block(tiles[i].column, tiles[i].row)}, toZ);
                platform::AtomicFile file = RunWriter::create(tiles[i].path, targets[i]);
                writeMeshFile(mesh, options.format, options.shape,
                              [&](const char *data, qsizetype size) { file.write(data, size); });
                written.vertices += mesh.vertexCount();
                written.triangles += mesh.triangleCount();
                if (!countPlaced(writer.add(Run::kWholeRun, std::move(file))))
                    return written;
            }
            if (!countPlaced(writer.placeAdded()))
                return written;
        }
        std::printf("%s: %s %s, %s vertices, %s triangles, largest error %s (at most %s), %s s\n",
                    qUtf8Printable(QCoreApplication::applicationName()),
                    options.perTileFolder ? qUtf8Printable(QStringLiteral("%1 tile meshes in").arg(written.files))
                                          : "mesh",
                    qUtf8Printable(options.perTileFolder ? *options.perTileFolder : options.path),
                    qUtf8Printable(groupedNumber(written.vertices)), qUtf8Printable(groupedNumber(written.triangles)),
                    qUtf8Printable(groupedDecimal(written.largestError, 3)),
                    qUtf8Printable(groupedDecimal(options.maxError, 3)),
                    qUtf8Printable(groupedDecimal(double(clock.elapsed()) / 1000, 2)));
        std::fflush(stdout);
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
    return written;
}
