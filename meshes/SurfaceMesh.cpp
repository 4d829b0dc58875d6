#include "SurfaceMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr quint32 kNoVertex = std::numeric_limits<quint32>::max();

// The slope of z along one axis at a sample, from the samples on either side
// where they are present, else from the one that is; flat without either.
double slope(const HeightSamples &samples, const HeightToZ &toZ, int x, int y, int stepX, int stepY)
{
    const auto zAt = [&](int px, int py) -> std::optional<double> {
        if (px < 0 || py < 0 || !samples.isPresent(px, py))
            return std::nullopt;
        return toZ(samples.at(px, py));
    };
    const std::optional<double> before = zAt(x - stepX, y - stepY);
    const std::optional<double> after = zAt(x + stepX, y + stepY);
    const double here = toZ(samples.at(x, y));
    if (before && after)
        return (*after - *before) / 2;
    if (after)
        return *after - here;
    if (before)
        return here - *before;
    return 0;
}

// Calls partDone(i) once part i's triangles are in the mesh.
template<typename PartDone>
SurfaceMesh buildMesh(const HeightSamples &samples, const std::vector<const std::vector<GridTriangle> *> &parts,
                      HeightToZ toZ, const PartDone &partDone)
{
    std::size_t triangles = 0;
    for (const std::vector<GridTriangle> *part : parts)
        triangles += part->size();
    SurfaceMesh mesh;
    if (triangles == 0)
        return mesh;
    // Each sample becomes a vertex once. A part's triangles lie in one square
    // of the network's blocks, so a sample inside a square is found in that
    // square's own index, and one on the lines between squares in the lines'.
    const int side = kSimplifierBlockSide;
    const std::size_t columnLine = std::size_t(samples.height) + 1;
    const std::size_t rowLine = std::size_t(samples.width) + 1;
    std::vector<quint32> columnLines(std::size_t(samples.width / side + 1) * columnLine, kNoVertex);
    std::vector<quint32> rowLines(std::size_t(samples.height / side + 1) * rowLine, kNoVertex);
    std::vector<quint32> inside(std::size_t(side) * side);
    SamplePoint corner; // the current part's square
    // A network has about half as many vertices as triangles, and its borders some more.
    const std::size_t vertices = triangles / 2 + 4 * (columnLine + rowLine);
    mesh.positions.reserve(3 * vertices);
    mesh.normals.reserve(3 * vertices);
    mesh.indices.reserve(3 * triangles);
    const auto slotOf = [&](SamplePoint p) -> quint32 & {
        if (p.x % side == 0)
            return columnLines[std::size_t(p.x / side) * columnLine + std::size_t(p.y)];
        if (p.y % side == 0)
            return rowLines[std::size_t(p.y / side) * rowLine + std::size_t(p.x)];
        return inside[std::size_t(p.y - corner.y) * side + std::size_t(p.x - corner.x)];
    };
    const auto vertexOf = [&](SamplePoint p) {
        quint32 &slot = slotOf(p);
        if (slot != kNoVertex)
            return slot;
        slot = quint32(mesh.positions.size() / 3);
        mesh.positions.insert(mesh.positions.end(), {float(p.x), float(-p.y), float(toZ(samples.at(p.x, p.y)))});
        // Rising eastwards tilts the normal west; rising southwards (rows
        // grow southwards, y northwards) tilts it north.
        double east = 0;
        double south = 0;
        // Most samples have all four neighbours: the same differences as
        // slope()'s, without its questions.
        const std::size_t width = std::size_t(samples.width);
        const qint16 *cell = samples.cells.data() + std::size_t(p.y) * width + std::size_t(p.x);
        if (p.x > 0 && p.y > 0 && p.x + 1 < samples.width && p.y + 1 < samples.height && cell[-1] != samples.missing
            && cell[1] != samples.missing && cell[-std::ptrdiff_t(width)] != samples.missing
            && cell[width] != samples.missing) {
            east = (toZ(cell[1]) - toZ(cell[-1])) / 2;
            south = (toZ(cell[width]) - toZ(cell[-std::ptrdiff_t(width)])) / 2;
        } else {
            east = slope(samples, toZ, p.x, p.y, 1, 0);
            south = slope(samples, toZ, p.x, p.y, 0, 1);
        }
        const double nx = -east, ny = south, nz = 1;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        mesh.normals.insert(mesh.normals.end(), {float(nx / length), float(ny / length), float(nz / length)});
        return slot;
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i]->empty())
            continue;
        // A triangle's centroid lies inside its square, never on its lines.
        const GridTriangle &t0 = parts[i]->front();
        corner = {(t0.a.x + t0.b.x + t0.c.x) / 3 / side * side, (t0.a.y + t0.b.y + t0.c.y) / 3 / side * side};
        std::fill(inside.begin(), inside.end(), kNoVertex);
        for (const GridTriangle &t : *parts[i])
            mesh.indices.insert(mesh.indices.end(), {vertexOf(t.a), vertexOf(t.b), vertexOf(t.c)});
        partDone(i);
    }
    return mesh;
}

} // namespace

SurfaceMesh surfaceMesh(const HeightSamples &samples, const std::vector<const std::vector<GridTriangle> *> &parts,
                        HeightToZ toZ)
{
    return buildMesh(samples, parts, toZ, [](std::size_t) {});
}

SurfaceMesh surfaceMesh(const HeightSamples &samples, SimplifiedTerrain &&terrain, HeightToZ toZ)
{
    std::vector<const std::vector<GridTriangle> *> parts;
    for (const std::vector<GridTriangle> &block : terrain.blocks)
        parts.push_back(&block);
    // Each block's memory goes as the mesh takes its triangles, so that the
    // two are not held whole at once.
    return buildMesh(samples, parts, toZ, [&](std::size_t i) { std::vector<GridTriangle>().swap(terrain.blocks[i]); });
}
