// Times the 3D view's work in one process, apart from reading files: the mesh
// and the software renderer's picture of one tile at 800 × 600, and of a world
// of SIDE × SIDE tiles made in memory; beside them, the shaded relief of the
// same tile, the flat picture the inspector already draws. Medians of ROUNDS.
//
// Usage: tessaline-bench-view3d [SIDE] [ROUNDS]   (32 and 5 by default)

#include "OrbitCamera.h"
#include "ShadedRelief.h"
#include "SoftwareRenderer.h"
#include "TerrainMesh.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Rolling terrain that runs on across tiles, so that the world's seams meet.
std::unique_ptr<THeightGrid> terrainGrid(int tileColumn, int tileRow)
{
    auto grid = std::make_unique<THeightGrid>();
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const double x = tileColumn * kGridColumns + column, y = -tileRow * kGridRows + row;
            const double terrain = std::sin(x * 0.011) * std::cos(y * 0.013) + 0.35 * std::sin(x * 0.043 - y * 0.031)
                + 0.1 * std::sin(x * 0.29) * std::sin(y * 0.31);
            const auto height = qint16(std::lround(terrain * 2000));
            (*grid)[cellIndex(row, column)] = {height, qint16(height - 32)};
        }
    }
    return grid;
}

template<typename Work>
double medianMilliseconds(int rounds, Work work)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printLine(const char *what, double milliseconds)
{
    std::printf("%-52s %10.1f ms\n", what, milliseconds);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int side = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    const auto tile = terrainGrid(0, 0);
    const HeightField tileField = tileHeightField(*tile);
    TerrainMesh tileMesh;
    QImage picture;
    const double relief = medianMilliseconds(rounds, [&] { picture = shadedRelief(*tile, heightRangeOf(*tile)); });
    const double mesh = medianMilliseconds(rounds, [&] { tileMesh = terrainMesh(tileField, kDefaultExaggeration); });
    const double render
        = medianMilliseconds(rounds, [&] { picture = renderTerrain(tileMesh, CameraPose {}, kDefaultViewSize); });

    const WorldBounds bounds {{0, 0}, side, side};
    HeightField worldField;
    // Only the adding is timed: making the tiles' terrain costs far more.
    double field = 0;
    {
        WorldHeightFieldBuilder builder(bounds, worldFieldSpacing(bounds));
        for (int row = 0; row < side; ++row) {
            for (int column = 0; column < side; ++column) {
                const auto grid = terrainGrid(column, row);
                field += medianMilliseconds(1, [&] { builder.addTile({column, row}, *grid); });
            }
        }
        worldField = builder.take();
    }
    TerrainMesh worldMesh;
    const double worldMeshTime
        = medianMilliseconds(rounds, [&] { worldMesh = terrainMesh(worldField, kDefaultExaggeration); });
    const double worldRender
        = medianMilliseconds(rounds, [&] { picture = renderTerrain(worldMesh, CameraPose {}, kDefaultViewSize); });

    std::printf("3D view in memory, %d x %d pixels, medians of %d rounds\n", kDefaultViewSize.width(),
                kDefaultViewSize.height(), rounds);
    printLine("tile: shaded relief, 256 x 256 (baseline)", relief);
    printLine("tile: mesh of 65,536 vertices", mesh);
    printLine("tile: software renderer", render);
    std::printf("world of %d x %d tiles: field of %d x %d samples, spacing %d\n", side, side, worldField.columns,
                worldField.rows, worldField.spacing);
    printLine("world: field, every tile added (one round)", field);
    printLine("world: mesh", worldMeshTime);
    printLine("world: software renderer", worldRender);
    return 0;
}
