// The terrain as a mesh of triangles, the one shape both ways of drawing it in
// perspective take: OpenGL in the window, the software rasteriser everywhere
// else. Knows nothing of windows or files.
//
// Space is measured in cell widths: x grows to the east, y to the north, z up
// (right-handed). A tile's cell (row, column) stands at x = column - 1,
// y = row - 1: grid row 1 is the tile's south edge, as it is the bitmap's
// bottom line. Tiles of a world stand side by side as the world map lays them,
// 256 cell widths apart, the box's north-west tile at the top left.
//
// Heights rise as the relief's do: a tile's lowest to highest Height1 spans
// kReliefRangeCells cell widths times the exaggeration; a world uses one range
// for all its tiles, spanning kReliefRangeCells × N cell widths times the
// exaggeration, N the world's larger side in tiles. A range of one height lies
// flat at z = 0.
#pragma once

#include "Buffers.h"
#include "HeightPictures.h"
#include "WorldLayout.h"

#include <QRgb>
#include <QVector3D>

#include <optional>
#include <span>
#include <vector>

inline constexpr double kDefaultExaggeration = 1.0;
inline constexpr double kMinimumExaggeration = 0.1;
inline constexpr double kMaximumExaggeration = 20;

// Samples of Height1 on a regular grid, row 0 the southernmost, spaced
// `spacing` cell widths apart; a sample outside every tile is absent, and no
// triangle touches it.
struct HeightField {
    int columns = 0;
    int rows = 0;
    int spacing = 1;
    std::vector<qint16> heights; // row by row from the south-west
    std::vector<quint8> present; // 1 where a tile gave the sample
    HeightRange range;           // over the present samples' tiles
    int rangeTiles = 1;          // N: the larger side of the world in tiles, 1 for a tile

    qint16 at(int column, int row) const
    {
        return heights[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
    }
    bool isPresent(int column, int row) const
    {
        return present[std::size_t(row) * std::size_t(columns) + std::size_t(column)] != 0;
    }
};

// Every cell of one tile, spacing 1.
HeightField tileHeightField(const THeightGrid &grid);

// A world's height field, made tile by tile so that a world of a thousand tiles
// never holds more than one grid: each block of spacing × spacing cells of a
// tile becomes one sample, their mean, of one field over the tiles' box; a
// sample stands at its block's middle. Neighbouring tiles' samples join into one
// surface, so no crack shows where they meet.
class WorldHeightFieldBuilder {
public:
    // spacing: a power of two from 1 to 256; worldFieldSpacing picks one.
    WorldHeightFieldBuilder(const WorldBounds &bounds, int spacing);
    // The cell must lie in the bounds; a second tile at the same cell is passed
    // over, as the world map uses the first.
    void addTile(WorldCell cell, const THeightGrid &grid);
    HeightField take();

private:
    WorldBounds m_bounds;
    HeightField m_field;
    std::vector<bool> m_filled; // per cell of the box: a tile was added there
    bool m_anyTile = false;
};

// The spacing that keeps a world's field within about 512 samples a side.
int worldFieldSpacing(const WorldBounds &bounds);

// The field at half its resolution, for drawing while the camera moves: each
// sample the mean of a block of 2 × 2, present only where all four are, so
// that no hole is bridged. The range and the vertical scale stay the field's,
// so the terrain keeps its shape; an odd last column or row is left out.
HeightField halvedField(const HeightField &field);

// The vertical scale: how many cell widths z rises per unit of Height1.
double verticalScale(const HeightField &field, double exaggeration);

struct TerrainMesh {
    std::vector<QVector3D> positions;
    std::vector<QVector3D> normals;
    std::vector<QRgb> colours;    // the relief's ramp times its hillshade, per vertex
    std::vector<quint32> indices; // triangles, counter-clockwise seen from above
    QVector3D minimum;            // the box that holds every vertex
    QVector3D maximum;

    QVector3D centre() const { return (minimum + maximum) / 2; }
};

TerrainMesh terrainMesh(const HeightField &field, double exaggeration);
