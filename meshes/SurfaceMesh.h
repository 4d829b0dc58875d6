// The simplified network's triangles as a mesh with shared vertices and
// normals, in one frame every file format is made from: x east and y north in
// cells (y = −row, so a world's north-west sample is the origin), z up in the
// caller's height unit. A vertex's place depends on its sample alone, so the
// meshes of neighbouring tiles hold the very same vertices on their border.
//
// It makes the mesh in memory; MeshFiles turns it into a file's bytes.
#pragma once

#include "LargePages.h"
#include "TerrainSimplifier.h"

#include <vector>

// z = offset + factor × Height1: the world's unit, times the exaggeration.
struct HeightToZ {
    double factor = 1;
    double offset = 0;

    double operator()(double height1) const { return offset + factor * height1; }
};

struct SurfaceMesh {
    platform::LargeVector<float> positions; // x, y, z per vertex
    platform::LargeVector<float> normals;   // unit, x, y, z per vertex
    platform::LargeVector<quint32> indices; // three per triangle, counter-clockwise seen from above

    qsizetype vertexCount() const { return qsizetype(positions.size() / 3); }
    qsizetype triangleCount() const { return qsizetype(indices.size() / 3); }
};

// The mesh of the given parts' triangles (a whole world's blocks, or one
// tile's), each sample one vertex.
SurfaceMesh surfaceMesh(const HeightSamples &samples, const std::vector<const std::vector<GridTriangle> *> &parts,
                        HeightToZ toZ);
// The whole network's mesh, letting go of each block's triangles as it goes.
SurfaceMesh surfaceMesh(const HeightSamples &samples, SimplifiedTerrain &&terrain, HeightToZ toZ);
