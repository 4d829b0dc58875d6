// The point plot of the height grid, pixel for pixel, as a plain
// function, and its PNG export.

#include "LandscapePlot.h"
#include "LandscapePng.h"

#include <QTest>

namespace {

// Height1 29,770 sends a point of any row above the surface: y = row − 1,488.
constexpr qint16 kClippedHeight = 29770;

THeightGrid gridOf(qint16 height)
{
    THeightGrid grid;
    grid.fill(THeightCell {height, 0});
    return grid;
}

int whitePoints(const QImage &plot)
{
    int count = 0;
    for (int y = 0; y < plot.height(); ++y) {
        for (int x = 0; x < plot.width(); ++x)
            count += plot.pixel(x, y) == kLandscapePoint;
    }
    return count;
}

} // namespace

class TestLandscapePlot : public QObject {
    Q_OBJECT

private slots:
    void zeroGridIsParallelogram();
    void singleCell_data();
    void singleCell();
    void surfaceReused();
    void pngIsPixelForPixel();
};

void TestLandscapePlot::zeroGridIsParallelogram()
{
    const QImage plot = landscapePlot(gridOf(0));
    QCOMPARE(plot.size(), QSize(kLandscapeSize, kLandscapeSize));
    for (int y = 0; y < kLandscapeSize; ++y) {
        for (int x = 0; x < kLandscapeSize; ++x) {
            // Row i draws x = i + 1 to i + 256 on the line y = i.
            const bool onRow = y >= 1 && y <= 256 && x >= y + 1 && x <= y + 256;
            if ((plot.pixel(x, y) == kLandscapePoint) != onRow)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }
    // Only the point (512, 256) of row 256, column 256 falls outside.
    QCOMPARE(whitePoints(plot), kGridCells - 1);
    QCOMPARE(plot.pixel(511, 256), kLandscapePoint);
    QCOMPARE(plot.pixel(0, 0), kLandscapeBackground);
}

void TestLandscapePlot::singleCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("point"); // (-1, -1): clipped

    QTest::newRow("-5888 at row 10, column 5") << 10 << 5 << -5888 << QPoint(15, 304);
    QTest::newRow("29770 in row 10 is clipped") << 10 << 5 << 29770 << QPoint(-1, -1);
    QTest::newRow("-19 stays on the row's line") << 10 << 5 << -19 << QPoint(15, 10);
    QTest::newRow("-20 moves one pixel down") << 10 << 5 << -20 << QPoint(15, 11);
    QTest::newRow("19 stays on the row's line") << 10 << 5 << 19 << QPoint(15, 10);
    QTest::newRow("20 moves one pixel up") << 10 << 5 << 20 << QPoint(15, 9);
    QTest::newRow("y = 0 is drawn") << 10 << 5 << 200 << QPoint(15, 0);
    QTest::newRow("y = -1 is clipped") << 10 << 5 << 220 << QPoint(-1, -1);
    QTest::newRow("y = 511 is drawn") << 11 << 5 << -10000 << QPoint(16, 511);
    QTest::newRow("y = 512 is clipped") << 12 << 5 << -10000 << QPoint(-1, -1);
    QTest::newRow("x = 2, the first point") << 1 << 1 << 0 << QPoint(2, 1);
    QTest::newRow("x = 511 is drawn") << 256 << 255 << 0 << QPoint(511, 256);
    QTest::newRow("x = 512 is clipped") << 256 << 256 << 0 << QPoint(-1, -1);
    QTest::newRow("lowest height") << 1 << 1 << -32768 << QPoint(-1, -1);
    QTest::newRow("-25600 at row 256") << 256 << 1 << -25600 << QPoint(-1, -1);
}

void TestLandscapePlot::singleCell()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, height);
    QFETCH(QPoint, point);

    // Every other cell lies above the surface, so only this one can show.
    THeightGrid grid = gridOf(kClippedHeight);
    grid[cellIndex(row, column)].Height1 = qint16(height);
    const QImage plot = landscapePlot(grid);
    if (point == QPoint(-1, -1)) {
        QCOMPARE(whitePoints(plot), 0);
    } else {
        QCOMPARE(plot.pixel(point), kLandscapePoint);
        QCOMPARE(whitePoints(plot), 1);
    }
}

void TestLandscapePlot::surfaceReused()
{
    QImage surface(kLandscapeSize, kLandscapeSize, QImage::Format_RGB32);
    const uchar *const before = surface.constBits();
    drawLandscapePlot(gridOf(0), surface);
    QCOMPARE(surface.constBits(), before);
    // A later plot replaces the earlier one entirely.
    drawLandscapePlot(gridOf(kClippedHeight), surface);
    QCOMPARE(whitePoints(surface), 0);

    QImage wrong(10, 10, QImage::Format_ARGB32);
    drawLandscapePlot(gridOf(0), wrong);
    QCOMPARE(wrong.size(), QSize(kLandscapeSize, kLandscapeSize));
    QCOMPARE(wrong.format(), QImage::Format_RGB32);
}

void TestLandscapePlot::pngIsPixelForPixel()
{
    THeightGrid grid;
    for (int i = 0; i < kGridCells; ++i)
        grid[i].Height1 = qint16((i * 37) % 12000 - 6000);
    const QImage plot = landscapePlot(grid);
    const QByteArray png = landscapePng(grid);
    QVERIFY(png.startsWith("\x89PNG"));
    QImage loaded;
    QVERIFY(loaded.loadFromData(png, "PNG"));
    QCOMPARE(loaded.convertToFormat(QImage::Format_RGB32), plot);
}

QTEST_GUILESS_MAIN(TestLandscapePlot)
#include "tst_landscapeplot.moc"
