// The world map picture: its size and limits, where each tile lands, the hatch
// of missing tiles and the red lines of flagged seams.

#include "WorldMap.h"

#include <QTest>

#include <atomic>

namespace {

constexpr QRgb kTileColours[] = {0xFF204080, 0xFF30A050, 0xFFC08020};

// Each tile a flat picture of its own colour, 256 × 256 as a relief is.
QImage flatTile(qsizetype tile)
{
    QImage picture(256, 256, QImage::Format_RGB32);
    picture.fill(kTileColours[tile]);
    return picture;
}

bool isEvenBlock(const QImage &picture, const QRect &block, QRgb colour)
{
    for (int y = block.top(); y <= block.bottom(); ++y) {
        for (int x = block.left(); x <= block.right(); ++x) {
            if (picture.pixel(x, y) != colour)
                return false;
        }
    }
    return true;
}

bool isHatched(const QImage &picture, const QRect &block)
{
    bool plain = false;
    bool hatch = false;
    for (int y = block.top(); y <= block.bottom(); ++y) {
        for (int x = block.left(); x <= block.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (pixel != kMissingTileColour && pixel != kMissingTileHatchColour)
                return false;
            plain |= pixel == kMissingTileColour;
            hatch |= pixel == kMissingTileHatchColour;
        }
    }
    return plain && hatch;
}

} // namespace

class TestWorldMap : public QObject {
    Q_OBJECT

private slots:
    void tilesLandInTheirCells_data();
    void tilesLandInTheirCells();
    void flaggedSeamsAreRedLines();
    void sizeAndLimits_data();
    void sizeAndLimits();
};

void TestWorldMap::tilesLandInTheirCells_data()
{
    QTest::addColumn<int>("tileSize");
    QTest::newRow("smallest") << kMinimumWorldTileSize;
    QTest::newRow("default") << kDefaultWorldTileSize;
    QTest::newRow("largest, unscaled") << kMaximumWorldTileSize;
}

void TestWorldMap::tilesLandInTheirCells()
{
    QFETCH(int, tileSize);

    // Cells (5, 7), (7, 8) and (6, 7): a box of 3 × 2 with three cells missing.
    const std::vector<WorldCell> cells {{5, 7}, {7, 8}, {6, 7}};
    const QImage picture = drawWorldMap(cells, {}, tileSize, flatTile);
    QCOMPARE(picture.size(), QSize(3 * tileSize, 2 * tileSize));

    const auto block
        = [tileSize](int column, int row) { return QRect(column * tileSize, row * tileSize, tileSize, tileSize); };
    QVERIFY(isEvenBlock(picture, block(0, 0), kTileColours[0]));
    QVERIFY(isEvenBlock(picture, block(2, 1), kTileColours[1]));
    QVERIFY(isEvenBlock(picture, block(1, 0), kTileColours[2]));
    for (const QRect &missing : {block(2, 0), block(0, 1), block(1, 1)})
        QVERIFY(isHatched(picture, missing));
}

void TestWorldMap::flaggedSeamsAreRedLines()
{
    constexpr int kTileSize = 16;
    // Three tiles in an L: a seam to the east and one to the south of tile 0.
    const std::vector<WorldCell> cells {{0, 0}, {1, 0}, {0, 1}};
    TileSeam east;
    east.a = 0;
    east.b = 1;
    east.direction = SeamDirection::EastWest;
    east.flagged = true;
    TileSeam south;
    south.a = 0;
    south.b = 2;
    south.direction = SeamDirection::NorthSouth;
    south.flagged = true;

    const auto red
        = [](const QImage &picture, const QRect &line) { return isEvenBlock(picture, line, kFlaggedSeamColour); };
    const QImage both = drawWorldMap(cells, std::vector {east, south}, kTileSize, flatTile);
    // One pixel on each side of the shared edge, the tiles' length.
    QVERIFY(red(both, QRect(kTileSize - 1, 0, 2, kTileSize)));
    QVERIFY(red(both, QRect(0, kTileSize - 1, kTileSize, 2)));
    QVERIFY(isEvenBlock(both, QRect(kTileSize + 1, 0, kTileSize - 1, kTileSize), kTileColours[1]));
    QVERIFY(isEvenBlock(both, QRect(0, 0, kTileSize - 1, kTileSize - 1), kTileColours[0]));
    QVERIFY(isHatched(both, QRect(kTileSize, kTileSize, kTileSize, kTileSize)));

    south.flagged = false;
    const QImage one = drawWorldMap(cells, std::vector {east, south}, kTileSize, flatTile);
    QVERIFY(red(one, QRect(kTileSize - 1, 0, 2, kTileSize)));
    QVERIFY(isEvenBlock(one, QRect(0, kTileSize, kTileSize, kTileSize), kTileColours[2]));
}

void TestWorldMap::sizeAndLimits_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("tileSize");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("largestThatFits"); // 0: none

    constexpr qint64 kMebibyte = 1 << 20;
    QTest::newRow("one tile, largest size")
        << 1 << 1 << 256 << QSize(256, 256) << 256 * kMebibyte / 1024 << true << 256;
    // Tiles at (0, 0) and (255, 255): the whole range of the map numbers.
    QTest::newRow("opposite corners, default size")
        << 256 << 256 << 64 << QSize(16384, 16384) << 1024 * kMebibyte << false << 32;
    QTest::newRow("opposite corners, largest size")
        << 256 << 256 << 256 << QSize(65536, 65536) << 16384 * kMebibyte << false << 32;
    QTest::newRow("opposite corners, exactly the byte limit")
        << 256 << 256 << 32 << QSize(8192, 8192) << 256 * kMebibyte << true << 32;
    QTest::newRow("opposite corners, one pixel a tile past it")
        << 256 << 256 << 33 << QSize(8448, 8448) << qint64(8448) * 8448 * 4 << false << 32;
    QTest::newRow("a row exactly as wide as the limit")
        << 64 << 1 << 256 << QSize(16384, 256) << 16 * kMebibyte << true << 256;
    QTest::newRow("a column past the limit's height")
        << 1 << 65 << 256 << QSize(256, 16640) << qint64(16640) * 256 * 4 << false << 252;
    QTest::newRow("too wide even at the smallest size")
        << 2049 << 1 << 8 << QSize(16392, 8) << qint64(16392) * 8 * 4 << false << 0;
}

void TestWorldMap::sizeAndLimits()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, tileSize);
    QFETCH(QSize, size);
    QFETCH(qint64, bytes);
    QFETCH(bool, fits);
    QFETCH(int, largestThatFits);

    const std::vector<WorldCell> cells {{3, 5}, {3 + columns - 1, 5 + rows - 1}};
    const WorldBounds bounds = worldBounds(cells);
    const WorldMapSize found = worldMapSize(bounds, tileSize);
    QCOMPARE(QSize(int(found.width), int(found.height)), size);
    QCOMPARE(found.bytes, bytes);
    QCOMPARE(found.isWithinLimits(), fits);
    QCOMPARE(largestFittingWorldTileSize(bounds).value_or(0), largestThatFits);

    // Past the limits nothing is drawn, not even one tile's picture.
    if (!fits) {
        std::atomic<int> picturesAsked = 0;
        const QImage picture = drawWorldMap(cells, {}, tileSize, [&](qsizetype tile) {
            ++picturesAsked;
            return flatTile(tile);
        });
        QVERIFY(picture.isNull());
        QCOMPARE(picturesAsked.load(), 0);
    }
}

QTEST_GUILESS_MAIN(TestWorldMap)
#include "tst_worldmap.moc"
