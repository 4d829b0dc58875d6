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
    // The parts' box, indexed densely: each sample becomes a vertex once.
    int left = std::numeric_limits<int>::max(), top = left, right = -1, bottom = -1;
    for (const std::vector<GridTriangle> *part : parts) {
        for (const GridTriangle &t : *part) {
            for (const GridPoint p : {GridPoint(t.a), GridPoint(t.b), GridPoint(t.c)}) {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
        }
    }
    SurfaceMesh mesh;
    if (right < 0)
        return mesh;
    std::size_t triangles = 0;
    for (const std::vector<GridTriangle> *part : parts)
        triangles += part->size();
    // A network has about half as many vertices as triangles, and its borders some more.
    const std::size_t vertices = triangles / 2 + 4 * std::size_t(right - left + bottom - top + 2);
    mesh.positions.reserve(3 * vertices);
    mesh.normals.reserve(3 * vertices);
    mesh.indices.reserve(3 * triangles);
    const std::size_t width = std::size_t(right - left + 1);
    std::vector<quint32> index(width * std::size_t(bottom - top + 1), kNoVertex);
    const auto vertexOf = [&](GridPoint p) {
        quint32 &slot = index[std::size_t(p.y - top) * width + std::size_t(p.x - left)];
        if (slot != kNoVertex)
            return slot;
        slot = quint32(mesh.positions.size() / 3);
        mesh.positions.insert(mesh.positions.end(), {float(p.x), float(-p.y), float(toZ(samples.at(p.x, p.y)))});
        // Rising eastwards tilts the normal west; rising southwards (rows
        // grow southwards, y northwards) tilts it north.
        const double east = slope(samples, toZ, p.x, p.y, 1, 0);
        const double south = slope(samples, toZ, p.x, p.y, 0, 1);
        const double nx = -east, ny = south, nz = 1;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        mesh.normals.insert(mesh.normals.end(), {float(nx / length), float(ny / length), float(nz / length)});
        return slot;
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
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
