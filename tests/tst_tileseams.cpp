// Seams between tiles and where tiles lie, on worlds cut from one continuous
// terrain: tiles in their right places meet without a step, tiles in the wrong
// places or raised on their own do not.

#include "TestSupport.h"
#include "TileSeams.h"
#include "WorldLayout.h"

#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(WorldOrientation)

namespace {

// The world is three tiles by three. makeWorld walks tile rows, then tile columns, so a tile's
// index in TestWorld is tileRow * 3 + tileColumn. numbersFor also uses the size to count rows
// upwards: row 0 gets 22 and row 2 gets 20.
constexpr int kWorldSize = 3;
// Passed unchanged with every key to testsupport::linearHeights, so all tiles turn keys into
// heights alike.
constexpr int kMultiplier = 23;

enum class World {
    Continuous,   // the terrain as it is
    CentreRaised, // the centre tile's keys raised by a step
};

// How the tiles' map numbers were given: by the map maker's convention, which
// the tools do not know.
enum class Naming {
    ColumnRowDown, // first number the column, rows counted downwards
    ColumnRowUp,   // rows counted upwards
    RowColumn,     // first number the row
};

// Added to the key of every cell of the centre tile only. That tile keeps its inner slope, so the
// check on seam.inside still holds, while each of its four edges meets its neighbour with a step.
constexpr int kRaise = 30;

// Three parallel vectors with one entry per tile, in the order makeWorld builds them; the tile
// indices a and b of a TileSeam address all three.
struct TestWorld {
    std::vector<MapNumbers> numbers;
    std::vector<TileEdges> edges;
    std::vector<QString> names;
};

// A tile's place in the world is always (tileColumn, tileRow); only the numbers given for it
// follow the convention. For tile column 2, row 0: ColumnRowDown gives (12, 20), ColumnRowUp gives
// (12, 22), RowColumn gives (20, 12).
MapNumbers numbersFor(Naming naming, int tileColumn, int tileRow)
{
    switch (naming) {
    case Naming::ColumnRowDown:
        return {quint8(10 + tileColumn), quint8(20 + tileRow)};
    case Naming::ColumnRowUp:
        return {quint8(10 + tileColumn), quint8(20 + kWorldSize - 1 - tileRow)};
    case Naming::RowColumn:
        return {quint8(20 + tileRow), quint8(10 + tileColumn)};
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

TestWorld makeWorld(World world, Naming naming)
{
    TestWorld made;
    // One grid serves all nine tiles: each cell the loops reach is rewritten before tileEdges
    // reads the tile, and only the edges are kept.
    const auto grid = std::make_unique<THeightGrid>();
    for (int tileRow = 0; tileRow < kWorldSize; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kWorldSize; ++tileColumn) {
            // Only tile (1, 1), the middle of the three by three world, is raised.
            const bool raised = world == World::CentreRaised && tileColumn == 1 && tileRow == 1;
            for (int row = 1; row <= kGridRows; ++row) {
                for (int column = 1; column <= kGridColumns; ++column) {
                    // The key depends on the tile's true place and the cell within it, never on
                    // the naming, so every naming yields the same terrain and only the map numbers
                    // differ.
                    const int key = testsupport::worldTerrainKey(tileColumn, tileRow, row, column);
                    (*grid)[cellIndex(row, column)]
                        = testsupport::linearHeights(key + (raised ? kRaise : 0), kMultiplier);
                }
            }
            // Numbers, edges and name are pushed together so one index finds all three; under
            // ColumnRowDown the centre tile is named "11_21".
            const MapNumbers numbers = numbersFor(naming, tileColumn, tileRow);
            made.numbers.push_back(numbers);
            made.edges.push_back(tileEdges(*grid));
            made.names.push_back(QString("%1_%2").arg(numbers.first).arg(numbers.second));
        }
    }
    return made;
}

// Lists each flagged seam as "first | second" by tile name, in the order findSeams returned the
// seams; unflagged seams leave no entry. The comparison with the expected list is order-sensitive,
// so expected lists must follow that order.
QStringList flaggedPairs(const TestWorld &world, const std::vector<TileSeam> &seams)
{
    QStringList pairs;
    for (const TileSeam &seam : seams) {
        if (seam.flagged)
            pairs << world.names[std::size_t(seam.a)] + " | " + world.names[std::size_t(seam.b)];
    }
    return pairs;
}

} // namespace

class TestTileSeams : public QObject {
    Q_OBJECT

private slots:
    void worldSeams_data();
    void worldSeams();
    void flaggedBeyondThreeTimesTheSlopePlus32_data();
    void flaggedBeyondThreeTimesTheSlopePlus32();
    void placesAndBounds();
    void onlyTheFirstTileOfACellTakesPart();
};

void TestTileSeams::worldSeams_data()
{
    QTest::addColumn<World>("world");
    QTest::addColumn<Naming>("naming");
    QTest::addColumn<WorldOrientation>("orientation");
    QTest::addColumn<QStringList>("flagged");
    // Twelve in every row: a full three by three world has six east-west and six north-south
    // neighbour pairs.
    QTest::addColumn<int>("seams");
    // Index into kWorldOrientations of the hint, against the orientation read
    // in; -1 for none.
    QTest::addColumn<int>("better");

    // The default orientation leaves map numbers as they are, as placesAndBounds shows; this is
    // the convention ColumnRowDown follows.
    const WorldOrientation down {};
    const WorldOrientation up {RowDirection::Up, AxisOrder::FirstIsColumn};
    const WorldOrientation swapped {RowDirection::Down, AxisOrder::FirstIsRow};
    // Rows counted upwards but read downwards mirror the world north to south. East-west
    // neighbours still share a row and meet, while all six north-south seams join the wrong edges.
    const QStringList rowsMisplaced {"10_21 | 10_22", "11_21 | 11_22", "12_21 | 12_22",
                                     "10_20 | 10_21", "11_20 | 11_21", "12_20 | 12_21"};

    QTest::newRow("right orientation: no seam")
        << World::Continuous << Naming::ColumnRowDown << down << QStringList {} << 12 << -1;
    // The hint must be kWorldOrientations[1], compared whole at the end of worldSeams.
    QTest::newRow("rows counted upwards, read downwards")
        << World::Continuous << Naming::ColumnRowUp << down << rowsMisplaced << 12 << 1;
    QTest::newRow("rows counted upwards, read with --y-up")
        << World::Continuous << Naming::ColumnRowUp << up << QStringList {} << 12 << -1;
    QTest::newRow("axes swapped, read with --swap-axes")
        << World::Continuous << Naming::RowColumn << swapped << QStringList {} << 12 << -1;
    // Raising one tile is no misplacement, so no orientation is hinted; only the four seams
    // touching 11_21 are flagged.
    QTest::newRow("centre raised: its four seams")
        << World::CentreRaised << Naming::ColumnRowDown << down
        << QStringList {"11_20 | 11_21", "10_21 | 11_21", "11_21 | 12_21", "11_21 | 11_22"} << 12 << -1;
}

void TestTileSeams::worldSeams()
{
    QFETCH(World, world);
    QFETCH(Naming, naming);
    QFETCH(WorldOrientation, orientation);
    QFETCH(QStringList, flagged);
    QFETCH(int, seams);
    QFETCH(int, better);

    const TestWorld made = makeWorld(world, naming);
    // worldCells places the tiles by the orientation read in, and findSeams pairs the tiles whose
    // cells touch.
    const std::vector<TileSeam> found = findSeams(worldCells(made.numbers, orientation), made.edges);
    QCOMPARE(qsizetype(found.size()), seams);
    QCOMPARE(flaggedPairs(made, found), flagged);
    for (const TileSeam &seam : found) {
        // The terrain's own slope: at most one key step between lines.
        QVERIFY2(seam.inside < 25, qPrintable(QString::number(seam.inside)));
        // Only unflagged seams must also stay below the bound across; a flagged seam is expected
        // to exceed it.
        if (!seam.flagged)
            QVERIFY2(seam.across < 25, qPrintable(QString::number(seam.across)));
    }

    // Given the orientation read in; an empty optional means no orientation is hinted.
    const std::optional<WorldOrientation> hint = betterOrientation(made.numbers, made.edges, orientation);
    if (better < 0)
        QVERIFY(!hint);
    else
        QCOMPARE(hint, std::optional(kWorldOrientations[std::size_t(better)]));
}

void TestTileSeams::flaggedBeyondThreeTimesTheSlopePlus32_data()
{
    QTest::addColumn<SeamDirection>("direction");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("flagged");

    // Each tile slopes by 10 across its edge lines: inside 10, so the limit is 62.
    QTest::newRow("east-west at the limit") << SeamDirection::EastWest << 62 << false;
    // 63 exceeds 3 × 10 + 32 = 62 by one, so it is the first step flagged.
    QTest::newRow("east-west beyond it") << SeamDirection::EastWest << 63 << true;
    QTest::newRow("north-south at the limit") << SeamDirection::NorthSouth << 62 << false;
    QTest::newRow("north-south beyond it") << SeamDirection::NorthSouth << 63 << true;
    // The step's sign is dropped: across is |−63| = 63, as the check on seam.across shows.
    QTest::newRow("a step down counts as much") << SeamDirection::NorthSouth << -63 << true;
}

void TestTileSeams::flaggedBeyondThreeTimesTheSlopePlus32()
{
    QFETCH(SeamDirection, direction);
    QFETCH(int, step);
    QFETCH(bool, flagged);

    // Height1 = 10 per line towards the seam in a, the same slope on in b after the step.
    const auto a = std::make_unique<THeightGrid>();
    const auto b = std::make_unique<THeightGrid>();
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            switch (direction) {
            // a has 50 at column 255 and 60 at column 256. b has 60 + step at column 1 and 70 +
            // step at column 2. Both slope 10 per line, and the edge lines differ by exactly step.
            case SeamDirection::EastWest: // a's column 256 meets b's column 1
                (*a)[cellIndex(row, column)].Height1 = qint16(10 * (column - 250));
                (*b)[cellIndex(row, column)].Height1 = qint16(60 + step + 10 * (column - 1));
                break;
            // a has 50 at row 1 and 40 at row 2. b has 50 + step at row kGridRows and 60 + step
            // one row above. Again the slope is 10 and the gap is step.
            case SeamDirection::NorthSouth: // a's row 1 meets b's row 256
                (*a)[cellIndex(row, column)].Height1 = qint16(10 * (6 - row));
                (*b)[cellIndex(row, column)].Height1 = qint16(50 + step + 10 * (kGridRows - row));
                break;
            }
        }
    }
    // measureSeam is called on the two tiles directly, with the direction given, without placing
    // them in a world.
    const TileSeam seam = measureSeam(tileEdges(*a), tileEdges(*b), direction);
    QCOMPARE(seam.inside, 10.0);
    QCOMPARE(seam.across, double(std::abs(step)));
    QCOMPARE(seam.flagged, flagged);
}

void TestTileSeams::placesAndBounds()
{
    // Three tiles scattered over columns 12 to 14 and rows 33 to 36.
    const std::vector<MapNumbers> numbers {{12, 34}, {14, 33}, {13, 36}};
    QCOMPARE(worldCells(numbers, {}), (std::vector<WorldCell> {{12, 34}, {14, 33}, {13, 36}}));
    // Rows counted upwards negate the second number; FirstIsRow swaps the two numbers.
    QCOMPARE(worldCells(numbers, {RowDirection::Up, AxisOrder::FirstIsColumn}),
             (std::vector<WorldCell> {{12, -34}, {14, -33}, {13, -36}}));
    QCOMPARE(worldCells(numbers, {RowDirection::Down, AxisOrder::FirstIsRow}),
             (std::vector<WorldCell> {{34, 12}, {33, 14}, {36, 13}}));

    const std::vector<WorldCell> cells = worldCells(numbers, {});
    const WorldBounds bounds = worldBounds(cells);
    // first takes the smallest column and the smallest row separately: (12, 33), though no tile
    // lies there.
    QCOMPARE(bounds.first, (WorldCell {12, 33}));
    // Counts are inclusive: columns 12 to 14 make 3, rows 33 to 36 make 4.
    QCOMPARE(bounds.columns, 3);
    QCOMPARE(bounds.rows, 4);
    // offsetOf subtracts first: (13 − 12, 36 − 33) = (1, 3).
    QCOMPARE(bounds.offsetOf({13, 36}), (WorldCell {1, 3}));
    // An empty list of cells gives zero columns.
    QCOMPARE(worldBounds({}).columns, 0);
}

void TestTileSeams::onlyTheFirstTileOfACellTakesPart()
{
    // Two files of one tile (from two folders, say) and an eastern neighbour.
    const auto flat = std::make_unique<THeightGrid>();
    // flat is left as constructed; high holds the same cell value everywhere.
    const auto high = std::make_unique<THeightGrid>();
    high->fill({5000, 4968});
    // Tiles 0 and 1 share cell (1, 1); tile 2 lies east of it at (2, 1).
    const std::vector<WorldCell> cells {{1, 1}, {1, 1}, {2, 1}};
    const std::vector<TileEdges> edges {tileEdges(*flat), tileEdges(*high), tileEdges(*flat)};
    const std::vector<TileSeam> seams = findSeams(cells, edges);
    // There is only one seam. Tile 1, the second file of cell (1, 1), is paired with nothing, and
    // tile 0 meets tile 2 with no step.
    QCOMPARE(seams.size(), std::size_t(1));
    QCOMPARE(seams[0].a, 0);
    QCOMPARE(seams[0].b, 2);
    QVERIFY(!seams[0].flagged);
}

QTEST_GUILESS_MAIN(TestTileSeams)
#include "tst_tileseams.moc"
