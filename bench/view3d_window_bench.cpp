// The window's 3D view on OpenGL: the frame time of one tile and of a world of
// SIDE × SIDE tiles, beside a baseline measured in the same run, a frame of the
// same surface at the same size with no mesh (clear, draw nothing, read back).
// Each frame turns the camera a degree and reads the picture back, which waits
// for OpenGL to finish it; the figures are medians of FRAMES frames, after one
// frame that uploads the mesh, timed on its own. Meant to run under a virtual
// display with Mesa's software renderer (bench/view3d-window-bench).
//
// Usage: tessaline-bench-view3d-window [SIDE] [FRAMES]   (32 and 15 by default)

#include "LoadedOpenGLViews.h"
#include "TerrainSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr QSize kViewSize {512, 512}; // the LandScape window's

// Ridges and valleys that run on across tiles, so a world is one terrain.
THeightGrid terrainGrid(int tileColumn, int tileRow)
{
    THeightGrid grid {};
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const double x = tileColumn * 256 + column, y = -tileRow * 256 + row;
            const double terrain = std::sin(x * 0.021) * std::cos(y * 0.017) + 0.35 * std::sin(x * 0.083 - y * 0.051)
                + 0.1 * std::sin(x * 0.29) * std::sin(y * 0.31);
            const auto height = qint16(std::lround(terrain * 2000));
            grid[cellIndex(row, column)] = {height, height};
        }
    }
    return grid;
}

HeightField worldField(int side)
{
    WorldBounds bounds;
    bounds.columns = side;
    bounds.rows = side;
    WorldHeightFieldBuilder builder(bounds, worldFieldSpacing(bounds));
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            builder.addTile({column, row}, terrainGrid(column, row));
    return builder.take();
}

double milliseconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct FrameTimes {
    double first = 0; // the upload included
    double median = 0;
    double slowest = 0;
};

FrameTimes timeFrames(TerrainSurface &surface, std::shared_ptr<const TerrainMesh> mesh, int frames)
{
    CameraPose pose;
    surface.setPose(pose);
    surface.setMesh(std::move(mesh));
    QElapsedTimer timer;
    timer.start();
    surface.picture();
    FrameTimes times;
    times.first = milliseconds(timer);
    std::vector<double> each;
    for (int frame = 0; frame < frames; ++frame) {
        pose.azimuth += 1;
        surface.setPose(pose);
        timer.restart();
        const QImage picture = surface.picture();
        each.push_back(milliseconds(timer));
        if (picture.isNull())
            std::fprintf(stderr, "a frame gave no picture\n");
    }
    times.median = median(each);
    times.slowest = *std::max_element(each.begin(), each.end());
    return times;
}

// What draws: Mesa's llvmpipe on a machine without a graphics card.
QByteArray rendererName()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return "unknown";
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    QByteArray result(name ? name : "unknown");
    context.doneCurrent();
    return result;
}

void printRow(const char *name, const FrameTimes &times)
{
    std::printf("%-44s %9.1f ms %9.1f ms %9.1f ms\n", name, times.median, times.slowest, times.first);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int side = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    const OpenGLTerrainViews *openGL = openGLViews().usable();
    if (!openGL) {
        std::fprintf(stderr, "No OpenGL here: %s\n", qPrintable(openGLViews().unavailableReason()));
        return 1;
    }
    QWidget window;
    window.setFixedSize(kViewSize);
    TerrainSurface *const surface = openGL->createView(&window);
    surface->widget()->setGeometry(0, 0, kViewSize.width(), kViewSize.height());
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    const auto tile = std::make_shared<const TerrainMesh>(terrainMesh(tileHeightField(terrainGrid(0, 0)), 1));
    const double tileMesh = milliseconds(timer);
    timer.restart();
    const HeightField world = worldField(side);
    const double worldSampling = milliseconds(timer);
    timer.restart();
    const auto worldMesh = std::make_shared<const TerrainMesh>(terrainMesh(world, 1));
    const double worldMeshTime = milliseconds(timer);

    // What the view draws while its camera moves: half the samples.
    const auto movingTile
        = std::make_shared<const TerrainMesh>(terrainMesh(halvedField(tileHeightField(terrainGrid(0, 0))), 1));
    const auto movingWorld = std::make_shared<const TerrainMesh>(terrainMesh(halvedField(world), 1));

    const FrameTimes baseline = timeFrames(*surface, nullptr, frames);
    const FrameTimes tileTimes = timeFrames(*surface, tile, frames);
    const FrameTimes movingTileTimes = timeFrames(*surface, movingTile, frames);
    const FrameTimes worldTimes = timeFrames(*surface, worldMesh, frames);
    const FrameTimes movingWorldTimes = timeFrames(*surface, movingWorld, frames);
    const FrameTimes baselineAgain = timeFrames(*surface, nullptr, frames);

    std::printf("3D view on OpenGL, %d x %d pixels, %d frames each; renderer %s\n", kViewSize.width(),
                kViewSize.height(), frames, rendererName().constData());
    std::printf("%-44s %12s %12s %12s\n", "", "median", "slowest", "first");
    printRow("no mesh: clear and read back (baseline)", baseline);
    char name[96];
    std::snprintf(name, sizeof name, "tile at rest, %zu triangles", tile->indices.size() / 3);
    printRow(name, tileTimes);
    std::snprintf(name, sizeof name, "tile moving, %zu triangles (aim: 33 ms)", movingTile->indices.size() / 3);
    printRow(name, movingTileTimes);
    std::snprintf(name, sizeof name, "world %d x %d, %zu triangles (aim: 500 ms)", side, side,
                  worldMesh->indices.size() / 3);
    printRow(name, worldTimes);
    std::snprintf(name, sizeof name, "world moving, %zu triangles", movingWorld->indices.size() / 3);
    printRow(name, movingWorldTimes);
    printRow("no mesh again (baseline)", baselineAgain);
    // The world's grids are computed here, trigonometry and all, so that time
    // says nothing of reading a world; only the meshes are the window's work.
    std::printf("made once, before the frames: tile mesh %.1f ms; world mesh %.1f ms (its %d x %d grids made and "
                "sampled in %.1f ms)\n",
                tileMesh, worldMeshTime, side, side, worldSampling);
    return 0;
}
