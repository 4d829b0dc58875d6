// A world's height samples as few triangles as keep every sample within a
// vertical distance of the surface: a right-triangulated irregular network
// (the grid halved and halved again along the hypotenuses, as a terrain engine's
// level of detail does), refined wherever a triangle's bound is not met.
//
// The bound is exact, not estimated: a triangle is kept only when the largest
// vertical distance of the samples it covers from its plane is at most the
// error asked for, measured sample by sample where a cheaper bound does not
// already settle it. A split is decided per hypotenuse midpoint and carried to
// every triangle that depends on it, so the surface has no T-junction.
//
// The network is always split down to squares of one source tile (256 cells)
// lying on the tiles' grid, so each tile's triangles lie in its own square and
// share their border vertices with the neighbour's: the tiles' meshes stitch
// exactly. A missing sample (a missing tile, or beyond the world) has no
// triangle, and the triangles next to one are refined to single cells.
//
// It reads heights and gives triangles of grid points; it writes no file and
// knows no file format.
#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

// The world's samples, rows from the north; cells equal to missing have no
// height.
struct HeightSamples {
    int width = 0;
    int height = 0;
    std::span<const qint16> cells;
    qint16 missing = 0;

    bool isPresent(int x, int y) const
    {
        return x < width && y < height && cells[std::size_t(y) * std::size_t(width) + std::size_t(x)] != missing;
    }
    int at(int x, int y) const { return cells[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// A sample's place: x the column from the west, y the row from the north.
struct SamplePoint {
    int x = 0;
    int y = 0;

    friend bool operator==(const SamplePoint &, const SamplePoint &) = default;
};

// A sample's place as a triangle keeps it: a world's side is at most 16,384
// cells, and a world's mesh holds tens of millions of triangles.
struct PackedPoint {
    quint16 x = 0;
    quint16 y = 0;

    PackedPoint() = default;
    PackedPoint(SamplePoint point)
        : x(quint16(point.x))
        , y(quint16(point.y))
    {
    }
    operator SamplePoint() const { return {x, y}; }
};

// Counter-clockwise seen from above (north up, east right).
struct GridTriangle {
    PackedPoint a;
    PackedPoint b;
    PackedPoint c;
};

// The side of the squares the network is always split into, the source tiles'.
inline constexpr int kSimplifierBlockSide = 256;

struct SimplifiedTerrain {
    int blockColumns = 0; // squares of kSimplifierBlockSide cells
    int blockRows = 0;
    // The triangles of each square, row by row from the north-west.
    std::vector<std::vector<GridTriangle>> blocks;

    const std::vector<GridTriangle> &block(int column, int row) const
    {
        return blocks[std::size_t(row) * std::size_t(blockColumns) + std::size_t(column)];
    }
    qsizetype triangleCount() const;
};

// maxError in height units, 0 keeping every sample; on up to threads threads.
SimplifiedTerrain simplifyTerrain(const HeightSamples &samples, double maxError, int threads);

// The largest vertical distance of a sample from the triangle that covers it,
// measured at every sample the triangles cover.
double measureSurfaceError(const HeightSamples &samples, const SimplifiedTerrain &terrain, int threads);
