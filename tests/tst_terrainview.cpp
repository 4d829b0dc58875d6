// The 3D view without a window: the height fields of a tile and of a world, the
// mesh made of them, the orbiting camera and the software renderer.

#include "OrbitCamera.h"
#include "ShadedRelief.h"
#include "SoftwareRenderer.h"
#include "TerrainMesh.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using HeightAt = std::function<int(int row, int column)>;

// Builds a whole tile from a height function, writing only Height1 of each cell. Rows and columns
// run from 1 up to kGridRows and kGridColumns, the way cellIndex takes them, and each height is
// cast to qint16.
std::unique_ptr<THeightGrid> gridOf(const HeightAt &height)
{
    auto grid = std::make_unique<THeightGrid>();
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            (*grid)[cellIndex(row, column)].Height1 = qint16(height(row, column));
    }
    // The grid comes back behind a unique_ptr, and callers dereference it into tileHeightField or
    // addTile. A temporary one lives until the end of the full expression that made it.
    return grid;
}

// A cone on flat ground at 0: its tip, at (row, column), is the only highest
// cell, and its sides are wide enough to show from any side.
HeightAt cone(int tipRow, int tipColumn, int tipHeight, int radius)
{
    // Captured by value, so the lambda keeps the arguments after cone returns. Example: tipHeight
    // 1000 and radius 60 give 1000 × (1 − 0.5) = 500 at a cell 30 away. From 60 away outwards the
    // formula gives 0 or less, and max keeps it at 0, so the ground outside the circle is flat.
    return [=](int row, int column) {
        const double distance = std::hypot(row - tipRow, column - tipColumn);
        return int(std::lround(std::max(0.0, tipHeight * (1 - distance / radius))));
    };
}

// Only the red, green and blue bits are compared, so a pixel counts as background whatever its
// alpha byte holds. Any other colour counts as terrain.
bool isTerrain(QRgb pixel)
{
    return (pixel & 0xFFFFFF) != (kViewBackground & 0xFFFFFF);
}

// The topmost terrain pixel, the leftmost of its line; none in a blank picture.
std::optional<QPoint> topmostTerrain(const QImage &picture)
{
    // Lines are scanned from the top down and each from the left. The first hit is therefore on
    // the topmost line holding terrain, and it is the leftmost pixel of that line.
    for (int y = 0; y < picture.height(); ++y) {
        // Each scan line is read as 32-bit QRgb words, so the picture must be in a 32-bit format
        // for x to index whole pixels.
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (isTerrain(line[x]))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// Counts every non-background pixel, line by line, with the same 32-bit reading as topmostTerrain.
// A blank picture gives 0.
qsizetype terrainPixels(const QImage &picture)
{
    qsizetype count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        count += std::count_if(line, line + picture.width(), isTerrain);
    }
    return count;
}

// Makes a tile's mesh straight from a height function: the grid is built, turned into a tile's
// height field and meshed at the given exaggeration.
TerrainMesh tileMesh(const HeightAt &height, double exaggeration = kDefaultExaggeration)
{
    return terrainMesh(tileHeightField(*gridOf(height)), exaggeration);
}

// Compass sides, used to say where the second tile of a world lies from the first.
enum class Side { West, East, North, South };
// Sides of the picture, used to say where the tile's east edge should show.
enum class PictureSide { Left, Right, Top, Bottom };

} // namespace

// QTest runs each private slot as a test. A slot ending in _data fills the table of rows that its
// namesake reads with QFETCH, and the namesake runs once per row.
class TestTerrainView : public QObject {
    Q_OBJECT

private slots:
    void flatTileIsAPlane_data();
    void flatTileIsAPlane();
    void heightsRiseByTheRange_data();
    void heightsRiseByTheRange();
    void worldTilesJoinWithoutCracks_data();
    void worldTilesJoinWithoutCracks();
    void worldFollowsTheOrientation_data();
    void worldFollowsTheOrientation();
    void missingTileGetsNoTriangles();
    void halvedFieldKeepsShapeAndHoles();
    void wholeTerrainFitsThePicture_data();
    void wholeTerrainFitsThePicture();
    void poseKeptInRange_data();
    void poseKeptInRange();
    void peakIsTheTopmostPixel_data();
    void peakIsTheTopmostPixel();
    void flatTileDrawsEvenly();
    void azimuthsGiveDifferentPictures();
    void pictureIsNeverMirrored_data();
    void pictureIsNeverMirrored();
    void closeUpCutsTrianglesAtTheNearPlane();
};

void TestTerrainView::flatTileIsAPlane_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("sea level") << 0;
    QTest::newRow("high plateau") << 12000;
    QTest::newRow("below sea level") << -3000;
}

void TestTerrainView::flatTileIsAPlane()
{
    QFETCH(int, height);
    // Even at the maximum exaggeration a flat tile must stay at z 0, since every height equals the
    // field's lowest.
    const TerrainMesh mesh = tileMesh([height](int, int) { return height; }, kMaximumExaggeration);

    // There is one vertex per cell. Each square between four neighbouring cells gets two
    // triangles, six indices, giving (kGridRows − 1) × (kGridColumns − 1) squares.
    QCOMPARE(mesh.positions.size(), std::size_t(kGridCells));
    QCOMPARE(mesh.indices.size(), std::size_t(kGridRows - 1) * (kGridColumns - 1) * 6);
    // z is counted from the field's lowest height, not from sea level. So all three rows, at 0,
    // 12000 and −3000, give z 0 everywhere.
    QVERIFY(std::all_of(mesh.positions.begin(), mesh.positions.end(), [](QVector3D p) { return p.z() == 0; }));
    QCOMPARE(mesh.minimum, QVector3D(0, 0, 0));
    // x runs over columns and y over rows, one unit per cell, from 0 to one less than the count.
    QCOMPARE(mesh.maximum, QVector3D(kGridColumns - 1, kGridRows - 1, 0));
    // One colour, as the relief gives flat ground.
    QVERIFY(std::all_of(mesh.colours.begin(), mesh.colours.end(), [&](QRgb c) { return c == mesh.colours[0]; }));
}

void TestTerrainView::heightsRiseByTheRange_data()
{
    QTest::addColumn<double>("exaggeration");
    QTest::addColumn<int>("worldSide"); // 0: a tile alone
    QTest::newRow("tile") << kDefaultExaggeration << 0;
    QTest::newRow("tile, least exaggeration") << kMinimumExaggeration << 0;
    QTest::newRow("tile, most exaggeration") << kMaximumExaggeration << 0;
    QTest::newRow("world of 1 x 1") << kDefaultExaggeration << 1;
    QTest::newRow("world of 3 x 3, exaggerated") << 2.5 << 3;
}

void TestTerrainView::heightsRiseByTheRange()
{
    QFETCH(double, exaggeration);
    QFETCH(int, worldSide);

    // Heights from -700 to 2300 in every tile, the lowest and highest cells
    // standing in blocks so that a world's coarser samples keep them.
    const auto grid = gridOf([](int row, int) { return row <= 64 ? -700 : row > 192 ? 2300 : 500; });
    HeightField field;
    // A worldSide of 0 meshes one tile alone. Otherwise the same grid fills every tile of a square
    // world, at the spacing worldFieldSpacing picks for that box.
    if (worldSide == 0) {
        field = tileHeightField(*grid);
    } else {
        const WorldBounds bounds {{0, 0}, worldSide, worldSide};
        WorldHeightFieldBuilder builder(bounds, worldFieldSpacing(bounds));
        for (int row = 0; row < worldSide; ++row) {
            for (int column = 0; column < worldSide; ++column)
                builder.addTile({column, row}, *grid);
        }
        field = builder.take();
    }
    // Both kinds of field must report the tile's own extremes, even after a world's coarser
    // sampling.
    QCOMPARE(field.range.minimum, -700);
    QCOMPARE(field.range.maximum, 2300);

    const TerrainMesh mesh = terrainMesh(field, exaggeration);
    // The top of the mesh must stand kReliefRangeCells per tile of world width, times the
    // exaggeration. For the 3 × 3 world at 2.5 that is kReliefRangeCells × 3 × 2.5. A tile alone
    // counts as one tile wide, through max.
    const double rise = kReliefRangeCells * std::max(worldSide, 1) * exaggeration;
    QCOMPARE(mesh.minimum.z(), 0.0f);
    // Allows a relative error of one part in a thousand.
    QVERIFY2(std::abs(mesh.maximum.z() - rise) < 1e-3 * rise, qPrintable(QString::number(mesh.maximum.z())));
}

void TestTerrainView::worldTilesJoinWithoutCracks_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("spacing");
    QTest::newRow("two side by side, every cell") << 2 << 1 << 1;
    QTest::newRow("two side by side, every 8th cell") << 2 << 1 << 8;
    QTest::newRow("two above each other, every 4th cell") << 1 << 2 << 4;
    // A spacing of kGridColumns keeps one sample per tile each way.
    QTest::newRow("3 x 3, coarsest") << 3 << 3 << kGridColumns;
}

void TestTerrainView::worldTilesJoinWithoutCracks()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, spacing);

    // One plane across the whole world, cut into tiles: x east and y north
    // in the world's cells, as the world map lays the tiles.
    const int worldHeightCells = rows * kGridRows;
    // The plane climbs 3 per cell east and falls 2 per cell north, so a step at a seam in either
    // direction would show.
    auto planeAt = [](double x, double y) { return 3 * x - 2 * y; };
    // The box starts at cell {5, 7}, and tiles are placed at offsets from it, so the field must
    // not assume a box that starts at 0.
    const WorldBounds bounds {{5, 7}, columns, rows};
    WorldHeightFieldBuilder builder(bounds, spacing);
    for (int tileRow = 0; tileRow < rows; ++tileRow) {
        for (int tileColumn = 0; tileColumn < columns; ++tileColumn) {
            const auto grid = gridOf([&](int row, int column) {
                return int(planeAt(tileColumn * kGridColumns + column - 1,
                                   worldHeightCells - (tileRow + 1) * kGridRows + row - 1));
            });
            builder.addTile({bounds.first.column + tileColumn, bounds.first.row + tileRow}, *grid);
        }
    }
    const HeightField field = builder.take();
    // There is one sample every spacing cells. Two tiles side by side at every 8th cell give 2 ×
    // kGridColumns / 8 columns.
    QCOMPARE(field.columns, columns * kGridColumns / spacing);
    QCOMPARE(field.rows, rows * kGridRows / spacing);

    // Every sample lies on the plane where it stands: the field runs on across
    // every seam without a step.
    const TerrainMesh mesh = terrainMesh(field, kDefaultExaggeration);
    // The mesh must hold (height − lowest height) × verticalScale. int() cuts the plane's values
    // to whole numbers, so each may sit up to one height unit, that is one scale, away.
    const double scale = verticalScale(field, kDefaultExaggeration);
    // The plane is evaluated at the vertex's own x and y. This also requires vertices to stand in
    // world cells, not in sample counts.
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const QVector3D p = mesh.positions[i];
        // All tiles of the box were added, so every sample must be present.
        QVERIFY(field.present[i]);
        const double expected = (planeAt(p.x(), p.y()) - field.range.minimum) * scale;
        QVERIFY2(std::abs(p.z() - expected) <= scale,
                 qPrintable(QStringLiteral("(%1, %2): %3, not %4").arg(p.x()).arg(p.y()).arg(p.z()).arg(expected)));
    }
    // And triangles span every seam, both ways.
    qsizetype acrossWestEast = 0;
    qsizetype acrossNorthSouth = 0;
    // Each triangle's x and y extent comes from its three corners. It spans a seam when its two
    // ends fall in different tiles, by integer division by the tile size.
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        // The start values lie beyond any coordinate, so the first corner sets all four.
        float west = 1e9f, east = -1e9f, south = 1e9f, north = -1e9f;
        for (std::size_t corner = 0; corner < 3; ++corner) {
            const QVector3D p = mesh.positions[mesh.indices[i + corner]];
            west = std::min(west, p.x()), east = std::max(east, p.x());
            south = std::min(south, p.y()), north = std::max(north, p.y());
        }
        acrossWestEast += int(west / kGridColumns) != int(east / kGridColumns);
        acrossNorthSouth += int(south / kGridRows) != int(north / kGridRows);
    }
    // One column of squares straddles each west-east seam, with two triangles in each of its
    // field.rows − 1 squares. For 3 × 3 at the coarsest spacing, samples stand at 0, kGridColumns
    // and 2 × kGridColumns. Every square then straddles, giving 2 × 2 × 2 = 8.
    QCOMPARE(acrossWestEast, qsizetype(columns - 1) * (field.rows - 1) * 2);
    QCOMPARE(acrossNorthSouth, qsizetype(rows - 1) * (field.columns - 1) * 2);
}

void TestTerrainView::worldFollowsTheOrientation_data()
{
    QTest::addColumn<WorldOrientation>("orientation");
    QTest::addColumn<int>("secondFirst"); // the second tile's map numbers; the first's are 0 and 0
    QTest::addColumn<int>("secondSecond");
    QTest::addColumn<Side>("side"); // where the second tile lies from the first

    const WorldOrientation plain;
    // yUp turns the second number northwards, and swapped makes the first number run along rows.
    // Both together send the first number north.
    const WorldOrientation yUp {RowDirection::Up, AxisOrder::FirstIsColumn};
    const WorldOrientation swapped {RowDirection::Down, AxisOrder::FirstIsRow};
    const WorldOrientation both {RowDirection::Up, AxisOrder::FirstIsRow};
    QTest::newRow("first number: east") << plain << 1 << 0 << Side::East;
    QTest::newRow("second number: south") << plain << 0 << 1 << Side::South;
    QTest::newRow("--y-up: second number north") << yUp << 0 << 1 << Side::North;
    QTest::newRow("--y-up: first number still east") << yUp << 1 << 0 << Side::East;
    QTest::newRow("--swap-axes: first number south") << swapped << 1 << 0 << Side::South;
    QTest::newRow("--swap-axes: second number east") << swapped << 0 << 1 << Side::East;
    QTest::newRow("both: first number north") << both << 1 << 0 << Side::North;
}

void TestTerrainView::worldFollowsTheOrientation()
{
    QFETCH(WorldOrientation, orientation);
    QFETCH(int, secondFirst);
    QFETCH(int, secondSecond);
    QFETCH(Side, side);

    // The first tile is at map numbers 0 and 0. worldCells turns both pairs into world cells under
    // the orientation, and worldBounds boxes them.
    const std::vector<MapNumbers> numbers {{0, 0}, {quint8(secondFirst), quint8(secondSecond)}};
    const std::vector<WorldCell> cells = worldCells(numbers, orientation);
    const WorldBounds bounds = worldBounds(cells);
    // Spacing 1 keeps every cell, and the flat heights 100 and 200 tell the two tiles apart.
    WorldHeightFieldBuilder builder(bounds, 1);
    builder.addTile(cells[0], *gridOf([](int, int) { return 100; }));
    builder.addTile(cells[1], *gridOf([](int, int) { return 200; }));
    const HeightField field = builder.take();

    // The second tile's height at the middle of the field's side.
    const int middleColumn = field.columns / 2;
    const int middleRow = field.rows / 2;
    int column = middleColumn, row = middleRow;
    switch (side) {
    case Side::West:
        column = 0;
        break;
    case Side::East:
        column = field.columns - 1;
        break;
    case Side::North:
        row = field.rows - 1;
        break;
    case Side::South:
        row = 0;
        break;
    }
    // The point mirrored through the field's centre must fall in the first tile. For East, column
    // field.columns − 1 holds 200, and column 0 at the mirrored row holds 100.
    QCOMPARE(field.at(column, row), qint16(200));
    QCOMPARE(field.at(field.columns - 1 - column, field.rows - 1 - row), qint16(100));
}

void TestTerrainView::missingTileGetsNoTriangles()
{
    // An L of three tiles: the north-east corner of the box is empty.
    const WorldBounds bounds {{0, 0}, 2, 2};
    // At every 4th cell, a tile gives side = kGridColumns / 4 samples each way.
    WorldHeightFieldBuilder builder(bounds, 4);
    const auto grid = gridOf(cone(128, 128, 900, 100));
    // World cells are {column, row} here with row 0 in the north, so the tile left out is {1, 0},
    // the north-east one.
    for (const WorldCell cell : {WorldCell {0, 0}, WorldCell {0, 1}, WorldCell {1, 1}})
        builder.addTile(cell, *grid);
    const HeightField field = builder.take();
    const TerrainMesh mesh = terrainMesh(field, kDefaultExaggeration);

    const int side = kGridColumns / 4;
    // Sample (side, side) is the empty tile's south-west corner. Its neighbours to the west and
    // south belong to present tiles.
    QVERIFY(!field.isPresent(side, side));
    QVERIFY(field.isPresent(side - 1, side));
    QVERIFY(field.isPresent(side, side - 1));
    // Indices address the samples one to one, so each must point at a present sample.
    QVERIFY(std::all_of(mesh.indices.begin(), mesh.indices.end(), [&](quint32 i) { return field.present[i] != 0; }));
    // Every square of the box but those with a corner in the empty tile.
    QCOMPARE(mesh.indices.size(), std::size_t((2 * side - 1) * (2 * side - 1) - side * side) * 6);
}

void TestTerrainView::halvedFieldKeepsShapeAndHoles()
{
    // The L of three tiles again, with a slope that tells the samples apart.
    const WorldBounds bounds {{0, 0}, 2, 2};
    WorldHeightFieldBuilder builder(bounds, 4);
    // The slope of 7 per row and −3 per column gives each sample of a block its own height. A
    // wrong pick or weighting therefore shows in the mean.
    const auto grid = gridOf([](int row, int column) { return 7 * row - 3 * column; });
    for (const WorldCell cell : {WorldCell {0, 0}, WorldCell {0, 1}, WorldCell {1, 1}})
        builder.addTile(cell, *grid);
    const HeightField field = builder.take();
    const HeightField half = halvedField(field);

    QCOMPARE(half.columns, field.columns / 2);
    QCOMPARE(half.rows, field.rows / 2);
    // Halving doubles the spacing, from 4 to 8 cells.
    QCOMPARE(half.spacing, 8);
    // Halving must leave the vertical scale as it was, so the coarse mesh stands as tall as the
    // fine one.
    QCOMPARE(verticalScale(half, 2.5), verticalScale(field, 2.5));
    for (int row = 0; row < half.rows; ++row) {
        for (int column = 0; column < half.columns; ++column) {
            const std::array<std::pair<int, int>, 4> block {{{2 * column, 2 * row},
                                                             {2 * column + 1, 2 * row},
                                                             {2 * column, 2 * row + 1},
                                                             {2 * column + 1, 2 * row + 1}}};
            const bool whole = std::all_of(block.begin(), block.end(),
                                           [&](const auto &at) { return field.isPresent(at.first, at.second); });
            // A halved sample is present only when all four samples of its 2 × 2 block are
            // present.
            QCOMPARE(half.isPresent(column, row), whole);
            if (!whole)
                continue;
            int sum = 0;
            for (const auto &[x, y] : block)
                sum += field.at(x, y);
            // The sample then holds the block's mean, rounded by lround with halves away from
            // zero. A sum of 10 gives 2.5 and so 3, and a sum of −10 gives −3.
            QCOMPARE(int(half.at(column, row)), int(std::lround(sum / 4.0)));
        }
    }
    // No triangle reaches into the empty tile, and the mesh stands where the
    // whole field's does.
    const TerrainMesh whole = terrainMesh(field, kDefaultExaggeration);
    const TerrainMesh coarse = terrainMesh(half, kDefaultExaggeration);
    QVERIFY(std::all_of(coarse.indices.begin(), coarse.indices.end(), [&](quint32 i) { return half.present[i] != 0; }));
    QVERIFY(!coarse.indices.empty());
    // On each axis, the coarse box lies within the fine one and keeps more than nine tenths of its
    // extent, so coarser sampling neither shifts nor shrinks the mesh much.
    for (int axis = 0; axis < 3; ++axis) {
        QVERIFY(coarse.minimum[axis] >= whole.minimum[axis]);
        QVERIFY(coarse.maximum[axis] <= whole.maximum[axis]);
        QVERIFY(coarse.maximum[axis] - coarse.minimum[axis] > 0.9 * (whole.maximum[axis] - whole.minimum[axis]));
    }
}

void TestTerrainView::wholeTerrainFitsThePicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("elevation");
    QTest::newRow("default") << kDefaultViewSize << kDefaultAzimuth << kDefaultElevation;
    QTest::newRow("wide, from the east, low") << QSize(1000, 200) << 90.0 << 0.0;
    QTest::newRow("tall, from the south-west") << QSize(200, 1000) << 225.0 << 20.0;
    QTest::newRow("tall, from above") << QSize(kMinimumViewSide, 400) << 10.0 << kMaximumElevation;
    QTest::newRow("square, from the north") << QSize(300, 300) << 0.0 << 60.0;
}

void TestTerrainView::wholeTerrainFitsThePicture()
{
    QFETCH(QSize, size);
    QFETCH(double, azimuth);
    QFETCH(double, elevation);

    // A world of 3 x 1 tiles, towering: its box far from a cube.
    const QVector3D minimum(0, 0, 0);
    // The box is three tiles east by one north, and as tall as the relief can rise in such a world
    // at the maximum exaggeration.
    const QVector3D maximum(3 * kGridColumns, kGridRows, kReliefRangeCells * 3 * kMaximumExaggeration);
    const CameraPose pose {azimuth, elevation, kDefaultZoom, kMaximumExaggeration};
    const QMatrix4x4 transform = viewProjection(pose, minimum, maximum, size);
    // Bits 0, 1 and 2 of corner choose the maximum in x, y and z. Corner 5 is (maximum x, minimum
    // y, maximum z).
    for (int corner = 0; corner < 8; ++corner) {
        const QVector3D point((corner & 1) ? maximum.x() : minimum.x(), (corner & 2) ? maximum.y() : minimum.y(),
                              (corner & 4) ? maximum.z() : minimum.z());
        const std::optional<QPointF> seen = projectToPicture(transform, point, size);
        // Every corner must project at all and land inside the picture's rectangle.
        QVERIFY(seen);
        QVERIFY2(QRectF(QPointF(0, 0), size).contains(*seen),
                 qPrintable(QStringLiteral("corner %1 at %2, %3").arg(corner).arg(seen->x()).arg(seen->y())));
    }
    // The box's centre must map to the picture's centre to within a hundredth of a pixel.
    const std::optional<QPointF> centre = projectToPicture(transform, (minimum + maximum) / 2, size);
    QVERIFY(centre);
    QVERIFY(std::abs(centre->x() - size.width() / 2.0) < 0.01);
    QVERIFY(std::abs(centre->y() - size.height() / 2.0) < 0.01);
}

void TestTerrainView::poseKeptInRange_data()
{
    QTest::addColumn<CameraPose>("pose");
    QTest::addColumn<CameraPose>("kept");
    // The fields of CameraPose go in the order azimuth, elevation, zoom, exaggeration.
    QTest::newRow("in range") << CameraPose {10, 20, 2, 3} << CameraPose {10, 20, 2, 3};
    // Azimuth wraps into the range 0 up to 360: −90 becomes 270, and 725, two turns and 5, becomes
    // 5. A NaN takes the default. Elevation, zoom and exaggeration are clamped to their bounds
    // instead.
    QTest::newRow("azimuth below 0") << CameraPose {-90, 20, 1, 1} << CameraPose {270, 20, 1, 1};
    QTest::newRow("azimuth past a turn") << CameraPose {725, 20, 1, 1} << CameraPose {5, 20, 1, 1};
    QTest::newRow("azimuth not a number") << CameraPose {qQNaN(), 20, 1, 1} << CameraPose {kDefaultAzimuth, 20, 1, 1};
    QTest::newRow("below the horizon") << CameraPose {0, -5, 1, 1} << CameraPose {0, kMinimumElevation, 1, 1};
    QTest::newRow("past straight above") << CameraPose {0, 95, 1, 1} << CameraPose {0, kMaximumElevation, 1, 1};
    QTest::newRow("too close, too flat") << CameraPose {0, 20, 0.01, 0}
                                         << CameraPose {0, 20, kMinimumZoom, kMinimumExaggeration};
    QTest::newRow("too far, too steep") << CameraPose {0, 20, 50, 100}
                                        << CameraPose {0, 20, kMaximumZoom, kMaximumExaggeration};
}

void TestTerrainView::poseKeptInRange()
{
    QFETCH(CameraPose, pose);
    QFETCH(CameraPose, kept);
    QCOMPARE(clampedPose(pose), kept);
}

void TestTerrainView::peakIsTheTopmostPixel_data()
{
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<int>("tipRow");
    QTest::addColumn<int>("tipColumn");
    QTest::newRow("from the north-west, centred peak") << 315.0 << 5.0 << 128 << 128;
    QTest::newRow("from the east, peak in the south-west") << 90.0 << 10.0 << 90 << 80;
    QTest::newRow("from the south, peak in the north-east") << 180.0 << 2.0 << 170 << 160;
    QTest::newRow("from the horizon") << 33.0 << 0.0 << 140 << 100;
}

void TestTerrainView::peakIsTheTopmostPixel()
{
    QFETCH(double, azimuth);
    QFETCH(double, elevation);
    QFETCH(int, tipRow);
    QFETCH(int, tipColumn);

    const double exaggeration = 4;
    // A single-peaked cone, 1000 high over a radius of 60 cells, at 4 times exaggeration.
    const TerrainMesh mesh = tileMesh(cone(tipRow, tipColumn, 1000, 60), exaggeration);
    const CameraPose pose {azimuth, elevation, kDefaultZoom, exaggeration};
    const QSize size = kDefaultViewSize;
    const QImage picture = renderTerrain(mesh, pose, size);
    QCOMPARE(picture.size(), size);

    // A tile's mesh has one vertex per cell in cellIndex order, so this is the tip's vertex. As
    // the only highest cell, it must set the mesh's top.
    const QVector3D tip = mesh.positions[std::size_t(cellIndex(tipRow, tipColumn))];
    QCOMPARE(tip.z(), mesh.maximum.z());
    const std::optional<QPointF> expected
        = projectToPicture(viewProjection(pose, mesh.minimum, mesh.maximum, size), tip, size);
    QVERIFY(expected);
    const std::optional<QPoint> found = topmostTerrain(picture);
    QVERIFY(found);
    // Pixel (x, y) covers x to x + 1, so its centre lies at +0.5. The check allows up to 1.5
    // pixels vertically and 3 across, since the topmost line's leftmost pixel may lie left of the
    // tip.
    QVERIFY2(std::abs(found->y() + 0.5 - expected->y()) <= 1.5 && std::abs(found->x() + 0.5 - expected->x()) <= 3,
             qPrintable(QStringLiteral("topmost pixel at %1, %2; the tip projects to %3, %4")
                            .arg(found->x())
                            .arg(found->y())
                            .arg(expected->x())
                            .arg(expected->y())));
}

void TestTerrainView::flatTileDrawsEvenly()
{
    const TerrainMesh mesh = tileMesh([](int, int) { return 250; });
    // CameraPose {} is the default pose.
    const QImage picture = renderTerrain(mesh, CameraPose {}, kDefaultViewSize);

    // A flat tile seen from the default pose covers a fair part of the picture...
    const qsizetype covered = terrainPixels(picture);
    // More than a fifth of the pixels must be terrain.
    QVERIFY2(covered > picture.width() * picture.height() / 5, qPrintable(QString::number(covered)));
    // ...in the one colour of its vertices.
    const QRgb flat = mesh.colours[0];
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (!isTerrain(line[x]))
                continue;
            const int difference
                = std::max({std::abs(qRed(line[x]) - qRed(flat)), std::abs(qGreen(line[x]) - qGreen(flat)),
                            std::abs(qBlue(line[x]) - qBlue(flat))});
            // Each terrain pixel may differ from the vertex colour by at most 1 in any channel.
            QVERIFY2(difference <= 1, qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
        }
    }
}

void TestTerrainView::azimuthsGiveDifferentPictures()
{
    // An off-centre cone, so that turning the camera moves it across the picture.
    const TerrainMesh mesh = tileMesh(cone(80, 170, 1500, 90));
    const QImage fromNorthWest = renderTerrain(mesh, CameraPose {}, kDefaultViewSize);
    // Azimuth 135 is set against the default pose. More than a tenth of the pixels must change,
    // compared as whole QRgb values.
    const QImage fromSouthEast = renderTerrain(mesh, CameraPose {135, kDefaultElevation, 1, 1}, kDefaultViewSize);

    qsizetype differing = 0;
    for (int y = 0; y < fromNorthWest.height(); ++y) {
        for (int x = 0; x < fromNorthWest.width(); ++x)
            differing += fromNorthWest.pixel(x, y) != fromSouthEast.pixel(x, y);
    }
    QVERIFY2(differing > fromNorthWest.width() * fromNorthWest.height() / 10, qPrintable(QString::number(differing)));
}

void TestTerrainView::pictureIsNeverMirrored_data()
{
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<PictureSide>("bump"); // where the tile's east edge shows
    QTest::newRow("from the south, straight above") << 180.0 << kMaximumElevation << PictureSide::Right;
    QTest::newRow("from the south, above") << 180.0 << 60.0 << PictureSide::Right;
    QTest::newRow("from the north, straight above") << 0.0 << kMaximumElevation << PictureSide::Left;
    QTest::newRow("from the north, above") << 0.0 << 60.0 << PictureSide::Left;
    QTest::newRow("from the west, straight above") << 270.0 << kMaximumElevation << PictureSide::Top;
    QTest::newRow("from the east, above") << 90.0 << 60.0 << PictureSide::Bottom;
}

void TestTerrainView::pictureIsNeverMirrored()
{
    QFETCH(double, azimuth);
    QFETCH(double, elevation);
    QFETCH(PictureSide, bump);

    // Low green ground with a ridge along the east edge at the ramp's pale top.
    const TerrainMesh mesh = tileMesh([](int, int column) { return column > 232 ? 800 : 0; });
    const QImage picture = renderTerrain(mesh, CameraPose {azimuth, elevation, 1, 1}, kDefaultViewSize);

    // Where the pale pixels lie, by their mean.
    double sumX = 0, sumY = 0;
    qsizetype pale = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Pale means green and blue both over 200. The mean position of those pixels, measured
            // from the picture's centre, says where the ridge shows.
            if (qGreen(picture.pixel(x, y)) > 200 && qBlue(picture.pixel(x, y)) > 200)
                sumX += x, sumY += y, ++pale;
        }
    }
    QVERIFY(pale > 0);
    const double offsetX = sumX / pale - picture.width() / 2.0;
    const double offsetY = sumY / pale - picture.height() / 2.0;
    // Seen from the south, east is to the right, and from the north it is to the left. From the
    // west it is the far side, at the top, and from the east the near side, at the bottom. The
    // mean must be more than 50 pixels off centre that way and less than 50 across.
    switch (bump) {
    case PictureSide::Right:
        QVERIFY2(offsetX > 50 && std::abs(offsetY) < 50, qPrintable(QString::number(offsetX)));
        break;
    case PictureSide::Left:
        QVERIFY2(offsetX < -50 && std::abs(offsetY) < 50, qPrintable(QString::number(offsetX)));
        break;
    case PictureSide::Top:
        QVERIFY2(offsetY < -50 && std::abs(offsetX) < 50, qPrintable(QString::number(offsetY)));
        break;
    case PictureSide::Bottom:
        QVERIFY2(offsetY > 50 && std::abs(offsetX) < 50, qPrintable(QString::number(offsetY)));
        break;
    }
}

void TestTerrainView::closeUpCutsTrianglesAtTheNearPlane()
{
    // The coarsest world: one sample a tile, so that the ground near the
    // camera is a few huge triangles reaching behind it. The heights climb
    // eastwards tile by tile, keeping the camera above the ground.
    const WorldBounds bounds {{0, 0}, 3, 3};
    // With spacing kGridColumns the 3 × 3 world gives 3 × 3 samples, so four squares, eight
    // triangles, cover all of it.
    WorldHeightFieldBuilder builder(bounds, kGridColumns);
    for (int row = 0; row < bounds.rows; ++row) {
        for (int column = 0; column < bounds.columns; ++column)
            builder.addTile({column, row}, *gridOf([column](int, int) { return 100 * column; }));
    }
    const TerrainMesh mesh = terrainMesh(builder.take(), kDefaultExaggeration);
    // The lowest elevation and the closest zoom put the camera down among the triangles.
    const CameraPose pose {kDefaultAzimuth, kMinimumElevation, kMinimumZoom, kDefaultExaggeration};
    const QImage picture = renderTerrain(mesh, pose, kDefaultViewSize);

    // Standing inside the terrain's box, the camera sees ground right down to
    // the picture's bottom edge, drawn from the parts of the triangles in
    // front of it.
    const QVector3D camera = cameraPosition(pose, mesh.minimum, mesh.maximum);
    // The camera must stand within the box's x and y extent.
    QVERIFY(camera.x() > mesh.minimum.x() && camera.x() < mesh.maximum.x());
    QVERIFY(camera.y() > mesh.minimum.y() && camera.y() < mesh.maximum.y());
    // The picture's bottom line must be terrain from edge to edge.
    const auto *bottom = reinterpret_cast<const QRgb *>(picture.constScanLine(picture.height() - 1));
    QVERIFY(std::all_of(bottom, bottom + picture.width(), isTerrain));
}

QTEST_GUILESS_MAIN(TestTerrainView)
#include "tst_terrainview.moc"
