/*
 * Builds height fields from tile grids and turns them into a coloured triangle mesh. A tile's
 * field copies every cell, while a world's field is filled tile by tile through
 * WorldHeightFieldBuilder, whose addTile calls all come before take; halvedField coarsens any
 * field further. terrainMesh scales heights by verticalScale, gives every sample a vertex, shades
 * each present one from its neighbours' slope, and joins each square of four present samples into
 * two triangles.
 */
#include "TerrainMesh.h"

#include "ShadedRelief.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

// A world's field stays within about this many samples a side, which keeps
// its mesh near a quarter of a million vertices.
constexpr int kWorldFieldSamplesPerSide = 512;
// At this largest spacing one sample stands for a whole tile's width, so addTile makes a single
// sample per tile.
constexpr int kMaximumFieldSpacing = kGridColumns;

// Row-major order: with 4 columns, column 1 of row 2 is at 2 × 4 + 1 = 9.
std::size_t sampleIndex(int columns, int column, int row)
{
    return std::size_t(row) * std::size_t(columns) + std::size_t(column);
}

HeightRange widened(HeightRange range, HeightRange more)
{
    return {std::min(range.minimum, more.minimum), std::max(range.maximum, more.maximum)};
}

} // namespace

HeightField tileHeightField(const THeightGrid &grid)
{
    HeightField field;
    field.columns = kGridColumns;
    field.rows = kGridRows;
    field.heights.resize(std::size_t(kGridCells));
    // A tile's field has no gaps, so every sample is present.
    field.present.assign(std::size_t(kGridCells), 1);
    // Grid row 1 is the south edge, as the field's row 0.
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            field.heights[sampleIndex(field.columns, column - 1, row - 1)] = grid[cellIndex(row, column)].Height1;
    }
    field.range = heightRangeOf(grid);
    return field;
}

WorldHeightFieldBuilder::WorldHeightFieldBuilder(const WorldBounds &bounds, int spacing)
    : m_bounds(bounds)
    , m_filled(std::size_t(bounds.columns) * std::size_t(bounds.rows), false)
{
    Q_ASSERT(spacing >= 1 && spacing <= kMaximumFieldSpacing && std::has_single_bit(unsigned(spacing)));
    m_field.spacing = spacing;
    // Each tile gives kGridColumns / spacing samples a side: three tiles of 256 columns at spacing
    // 4 make 3 × 64 = 192 field columns.
    m_field.columns = bounds.columns * kGridColumns / spacing;
    m_field.rows = bounds.rows * kGridRows / spacing;
    m_field.heights.assign(std::size_t(m_field.columns) * std::size_t(m_field.rows), 0);
    // Samples start absent and only addTile marks them, so a cell of the box without a tile leaves
    // a hole.
    m_field.present.assign(m_field.heights.size(), 0);
    // This is N for verticalScale, at least 1 so that an empty box still gives a factor above
    // zero.
    m_field.rangeTiles = std::max({bounds.columns, bounds.rows, 1});
}

void WorldHeightFieldBuilder::addTile(WorldCell cell, const THeightGrid &grid)
{
    const WorldCell offset = m_bounds.offsetOf(cell);
    Q_ASSERT(offset.column >= 0 && offset.column < m_bounds.columns && offset.row >= 0 && offset.row < m_bounds.rows);
    // Two tiles at one place: the first given is used, as on the world map.
    const std::size_t slot = sampleIndex(m_bounds.columns, offset.column, offset.row);
    // m_filled is indexed by the box's cells, one per tile, not by samples.
    if (m_filled[slot])
        return;
    m_filled[slot] = true;

    const int spacing = m_field.spacing;
    const int samplesPerTile = kGridColumns / spacing;
    const int firstColumn = offset.column * samplesPerTile;
    // Box rows count from the north, field rows from the south.
    const int firstRow = (m_bounds.rows - 1 - offset.row) * samplesPerTile;
    const int cellsPerSample = spacing * spacing;
    // Each sample is its block's mean, so that a coarse world keeps the shape
    // of its ridges instead of whichever cells the grid happens to hit.
    for (int blockRow = 0; blockRow < samplesPerTile; ++blockRow) {
        for (int blockColumn = 0; blockColumn < samplesPerTile; ++blockColumn) {
            qint64 sum = 0;
            // Grid rows and columns count from 1, hence the + 1 on each block's first row and
            // column.
            for (int row = blockRow * spacing + 1; row <= (blockRow + 1) * spacing; ++row) {
                const THeightCell *line = &grid[cellIndex(row, blockColumn * spacing + 1)];
                for (int column = 0; column < spacing; ++column)
                    sum += line[column].Height1;
            }
            const std::size_t index = sampleIndex(m_field.columns, firstColumn + blockColumn, firstRow + blockRow);
            // lround rounds halves away from zero: a sum of 10 over 4 cells gives 2.5, stored as
            // 3.
            m_field.heights[index] = qint16(std::lround(double(sum) / cellsPerSample));
            m_field.present[index] = 1;
        }
    }
    const HeightRange range = heightRangeOf(grid);
    // The first tile sets the range; later ones only widen it.
    m_field.range = m_anyTile ? widened(m_field.range, range) : range;
    m_anyTile = true;
}

HeightField WorldHeightFieldBuilder::take()
{
    return std::exchange(m_field, {});
}

HeightField halvedField(const HeightField &field)
{
    HeightField half;
    // Integer halving drops an odd last column or row: 5 columns give 2, built from columns 0 to
    // 3.
    half.columns = field.columns / 2;
    half.rows = field.rows / 2;
    half.spacing = field.spacing * 2;
    half.range = field.range;
    half.rangeTiles = field.rangeTiles;
    half.heights.assign(std::size_t(half.columns) * std::size_t(half.rows), 0);
    half.present.assign(half.heights.size(), 0);
    for (int row = 0; row < half.rows; ++row) {
        for (int column = 0; column < half.columns; ++column) {
            int sum = 0;
            bool whole = true;
            for (const auto &[dx, dy] : {std::pair {0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                whole = whole && field.isPresent(2 * column + dx, 2 * row + dy);
                // Absent samples are summed too, but a block with any of them is skipped below, so
                // their heights never reach the half field.
                sum += field.at(2 * column + dx, 2 * row + dy);
            }
            if (!whole)
                continue;
            const std::size_t index = sampleIndex(half.columns, column, row);
            half.heights[index] = qint16(std::lround(sum / 4.0));
            half.present[index] = 1;
        }
    }
    return half;
}

int worldFieldSpacing(const WorldBounds &bounds)
{
    const int cellsPerSide = std::max(bounds.columns, bounds.rows) * kGridColumns;
    int spacing = 1;
    // Doubles until the larger side fits in 512 samples or the maximum is reached: a box five
    // tiles wide with 256-cell tiles has 1280 cells, 640 at spacing 2 and 320 at spacing 4, so 4
    // is chosen.
    while (spacing < kMaximumFieldSpacing && cellsPerSide / spacing > kWorldFieldSamplesPerSide)
        spacing *= 2;
    return spacing;
}

double verticalScale(const HeightField &field, double exaggeration)
{
    const int span = field.range.maximum - field.range.minimum;
    // A range of one height, or an unset one, gives a scale of 0, which lays the terrain flat at z
    // = 0.
    if (span <= 0)
        return 0;
    // The whole span then rises kReliefRangeCells × N × exaggeration cell widths: a span of 1000
    // in a two-tile world at exaggeration 1 rises 2 × kReliefRangeCells.
    return kReliefRangeCells * field.rangeTiles * exaggeration / span;
}

namespace {

// Where a sample stands: at the middle of the block of cells it stands for.
float sampleCoordinate(int index, int spacing)
{
    // At spacing 4, sample 0 stands for cells 0 to 3 and lands at 0.5 × 4 − 0.5 = 1.5, their
    // middle; at spacing 1 each sample sits on its own cell.
    return float((index + 0.5) * spacing - 0.5);
}

// The samples' heights in cell widths; an absent sample, and the field's
// frame, take the height of the sample beside which they are asked for.
class ScaledHeights {
public:
    ScaledHeights(const HeightField &field, double scale)
        : m_field(field)
        , m_scale(float(scale))
    {
    }

    // Subtracting the range's minimum puts the lowest height at z = 0.
    float at(int column, int row) const { return float(m_field.at(column, row) - m_field.range.minimum) * m_scale; }

    float around(int column, int row, int fromColumn, int fromRow) const
    {
        // Putting in the sample's own height makes the step toward a missing neighbour flat, so
        // the frame and holes do not tilt the shading.
        if (column < 0 || row < 0 || column >= m_field.columns || row >= m_field.rows
            || !m_field.isPresent(column, row))
            return at(fromColumn, fromRow);
        return at(column, row);
    }

    HeightNeighbourhood neighbourhood(int column, int row) const
    {
        // The eight neighbours are listed from the northern row down, each row west to east,
        // without the centre.
        auto z = [&](int dx, int dy) { return around(column + dx, row + dy, column, row); };
        // Field rows grow to the north.
        return {z(-1, 1), z(0, 1), z(1, 1), z(-1, 0), z(1, 0), z(-1, -1), z(0, -1), z(1, -1)};
    }

private:
    const HeightField &m_field;
    float m_scale;
};

} // namespace

TerrainMesh terrainMesh(const HeightField &field, double exaggeration)
{
    TerrainMesh mesh;
    const std::size_t samples = std::size_t(field.columns) * std::size_t(field.rows);
    // An empty field gives a mesh with no vertices, no triangles and a zero box.
    if (samples == 0)
        return mesh;
    const ScaledHeights z(field, verticalScale(field, exaggeration));
    const LightDirection light = reliefLight();
    const float spacing = float(field.spacing);

    // Every sample gets a vertex, absent ones too, so that a vertex's index is
    // its sample's; no triangle uses an absent one.
    mesh.positions.resize(samples);
    // Absent samples keep the zero normal and colour 0 that resize gives; only their positions are
    // set.
    mesh.normals.resize(samples);
    mesh.colours.resize(samples);
    bool anyPresent = false;
    QVector3D minimum, maximum;
    for (int row = 0; row < field.rows; ++row) {
        for (int column = 0; column < field.columns; ++column) {
            const std::size_t index = sampleIndex(field.columns, column, row);
            const QVector3D position(sampleCoordinate(column, field.spacing), sampleCoordinate(row, field.spacing),
                                     z.at(column, row));
            mesh.positions[index] = position;
            if (!field.isPresent(column, row))
                continue;
            const Slope slope = hornSlope(z.neighbourhood(column, row), spacing);
            // A zero slope gives the straight-up normal (0, 0, 1).
            mesh.normals[index] = QVector3D(-slope.east, -slope.north, 1).normalized();
            // The ramp colour follows the raw height's place in the field's range; the slope's
            // shade under the relief's light then darkens or lightens it.
            const QRgb ramp = reliefRampColour(rangePosition(field.at(column, row), field.range));
            mesh.colours[index] = shadedColour(ramp, slopeShade(slope, light));
            // Only present samples size the box, so absent vertices, whose height may lie outside
            // the terrain's, do not widen what the camera frames.
            if (!anyPresent) {
                minimum = maximum = position;
                anyPresent = true;
            }
            minimum = QVector3D(std::min(minimum.x(), position.x()), std::min(minimum.y(), position.y()),
                                std::min(minimum.z(), position.z()));
            maximum = QVector3D(std::max(maximum.x(), position.x()), std::max(maximum.y(), position.y()),
                                std::max(maximum.z(), position.z()));
        }
    }
    mesh.minimum = minimum;
    mesh.maximum = maximum;

    // Two triangles per square of four present samples, counter-clockwise seen
    // from above (x east, y north).
    mesh.indices.reserve(std::size_t(std::max(field.columns - 1, 0)) * std::size_t(std::max(field.rows - 1, 0)) * 6);
    // A square with any absent corner is skipped, so holes and missing tiles stay open.
    for (int row = 0; row + 1 < field.rows; ++row) {
        for (int column = 0; column + 1 < field.columns; ++column) {
            if (!field.isPresent(column, row) || !field.isPresent(column + 1, row) || !field.isPresent(column, row + 1)
                || !field.isPresent(column + 1, row + 1))
                continue;
            const quint32 southWest = quint32(sampleIndex(field.columns, column, row));
            const quint32 southEast = southWest + 1;
            const quint32 northWest = quint32(sampleIndex(field.columns, column, row + 1));
            const quint32 northEast = northWest + 1;
            // Both triangles share the south-west to north-east diagonal, their corners ordered
            // counter-clockwise with x east and y north.
            mesh.indices.insert(mesh.indices.end(), {southWest, southEast, northEast, southWest, northEast, northWest});
        }
    }
    return mesh;
}
