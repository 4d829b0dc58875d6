// The editor's brushes as plain functions on a tile's keys: where they reach,
// what they aim for, and that keys never leave 0 to 255.

#include "HeightBrush.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(BrushKind)

namespace {

enum class Fixture {
    Sample,  // every key, neighbours differ
    Flat,    // one key everywhere
    Noise,   // random keys from 100 to 140
    Checker, // 0 and 255 side by side
};

std::unique_ptr<TPixelKeys> keysOf(Fixture fixture, quint8 flatKey = 128)
{
    auto keys = std::make_unique<TPixelKeys>();
    QRandomGenerator random(20);
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            quint8 &key = (*keys)[std::size_t(cellIndex(row, column))];
            switch (fixture) {
            case Fixture::Sample:
                key = testsupport::sampleKey(row, column);
                break;
            case Fixture::Flat:
                key = flatKey;
                break;
            case Fixture::Noise:
                key = quint8(100 + random.bounded(41));
                break;
            case Fixture::Checker:
                key = (row + column) % 2 == 0 ? 0 : 255;
                break;
            }
        }
    }
    return keys;
}

double distanceOf(int row, int column, GridPoint point)
{
    return std::hypot(column - point.x(), row - point.y());
}

// Keys within a square around the point, the whole tile for a radius of 256.
std::pair<int, int> rangeAround(const TPixelKeys &keys, GridPoint point, int radius)
{
    int lowest = 255, highest = 0;
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            if (std::abs(row - point.y()) > radius || std::abs(column - point.x()) > radius)
                continue;
            const int key = keys[std::size_t(cellIndex(row, column))];
            lowest = std::min(lowest, key);
            highest = std::max(highest, key);
        }
    }
    return {lowest, highest};
}

} // namespace

class TestHeightBrush : public QObject {
    Q_OBJECT

private slots:
    void weightFallsOffWithinLimits_data();
    void weightFallsOffWithinLimits();
    void strokeChangesOnlyCellsWithinRadius_data();
    void strokeChangesOnlyCellsWithinRadius();
    void erodeCarriesGroundDownhill();
    void brushReachesItsTarget_data();
    void brushReachesItsTarget();
    void smoothNeverWidensTheRange_data();
    void smoothNeverWidensTheRange();
    void fastDragLeavesNoGaps_data();
    void fastDragLeavesNoGaps();
};

void TestHeightBrush::weightFallsOffWithinLimits_data()
{
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("strength");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("weight");

    QTest::newRow("full strength at the centre") << 8 << 100 << 0.0 << 1.0;
    QTest::newRow("half strength at the centre") << 8 << 50 << 0.0 << 0.5;
    QTest::newRow("halfway out: (1 - 1/4) squared") << 8 << 100 << 4.0 << 0.5625;
    QTest::newRow("nothing at the radius") << 8 << 100 << 8.0 << 0.0;
    QTest::newRow("nothing beyond it") << 8 << 100 << 30.0 << 0.0;
    QTest::newRow("strength 0 taken as the lowest") << 8 << 0 << 0.0 << 0.01;
    QTest::newRow("strength above 100 taken as 100") << 8 << 250 << 0.0 << 1.0;
    QTest::newRow("radius 0 taken as 1") << 0 << 100 << 0.5 << 0.5625;
    QTest::newRow("radius above 64 taken as 64") << 500 << 100 << 64.0 << 0.0;
    QTest::newRow("largest radius reaches 63 cells") << 64 << 100 << 63.0 << std::pow(1 - std::pow(63.0 / 64, 2), 2);
}

void TestHeightBrush::weightFallsOffWithinLimits()
{
    QFETCH(int, radius);
    QFETCH(int, strength);
    QFETCH(double, distance);
    QFETCH(double, weight);

    const BrushSettings settings {BrushKind::Raise, radius, strength};
    QVERIFY(std::abs(brushWeight(distance, settings) - weight) < 1e-9);
    // Soft: never rising outwards.
    for (double d = 0; d < kMaximumBrushRadius + 2; d += 0.25)
        QVERIFY(brushWeight(d + 0.25, settings) <= brushWeight(d, settings));
}

void TestHeightBrush::strokeChangesOnlyCellsWithinRadius_data()
{
    QTest::addColumn<BrushKind>("kind");
    QTest::addColumn<int>("radius");
    QTest::addColumn<GridPoint>("point");

    for (const BrushKind kind : kBrushKinds) {
        const QByteArray name = brushName(kind).toUtf8();
        QTest::newRow(name + ", radius 8 in the middle") << kind << 8 << GridPoint(128, 100);
        QTest::newRow(name + ", radius 1 between cells") << kind << 1 << GridPoint(40.5, 40.5);
        QTest::newRow(name + ", radius 64 over a corner") << kind << 64 << GridPoint(250, 3);
        QTest::newRow(name + ", radius 20 beyond the edge") << kind << 20 << GridPoint(-5, 128);
    }
}

void TestHeightBrush::strokeChangesOnlyCellsWithinRadius()
{
    QFETCH(BrushKind, kind);
    QFETCH(int, radius);
    QFETCH(GridPoint, point);

    // Noise: smoothing a plane, as the sample is nearly everywhere, changes nothing.
    const auto keys = keysOf(Fixture::Noise);
    const TPixelKeys original = *keys;
    BrushStroke stroke(*keys, {kind, radius, 100}, point);
    for (int dab = 0; dab < 10; ++dab)
        stroke.moveTo(point);

    QCOMPARE(stroke.keysBefore(), original);
    int changed = 0;
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const std::size_t at = std::size_t(cellIndex(row, column));
            if ((*keys)[at] == original[at])
                continue;
            ++changed;
            QVERIFY2(distanceOf(row, column, point) < radius,
                     qPrintable(QStringLiteral("%1, %2").arg(row).arg(column)));
            QVERIFY(stroke.changedCells().contains(column, row));
            switch (kind) {
            case BrushKind::Raise:
                QVERIFY((*keys)[at] > original[at]);
                break;
            case BrushKind::Lower:
                QVERIFY((*keys)[at] < original[at]);
                break;
            case BrushKind::Smooth:
            case BrushKind::Flatten:
            case BrushKind::Erode:
                break;
            }
        }
    }
    QVERIFY(changed > 0);
}

void TestHeightBrush::erodeCarriesGroundDownhill()
{
    // A slope falling towards row 1, rippled so that water gathers in furrows.
    const auto slope
        = [](int row, int column) { return quint8(std::lround(40 + row * 0.6 + 4 * std::sin(column * 0.4))); };
    auto strokeOnSlope = [&] {
        auto keys = std::make_unique<TPixelKeys>();
        for (int row = 1; row <= kGridRows; ++row) {
            for (int column = 1; column <= kGridColumns; ++column)
                (*keys)[std::size_t(cellIndex(row, column))] = slope(row, column);
        }
        const GridPoint centre(128, 128);
        BrushStroke stroke(*keys, {BrushKind::Erode, 30, 100}, centre);
        for (int dab = 0; dab < 20; ++dab)
            stroke.moveTo(centre);
        return keys;
    };
    const auto keys = strokeOnSlope();
    // Ground leaves the upper half of the dab and settles in the lower.
    double upper = 0, lower = 0;
    int lowered = 0, raised = 0;
    for (int row = 99; row <= 157; ++row) {
        for (int column = 99; column <= 157; ++column) {
            const int change = int((*keys)[std::size_t(cellIndex(row, column))]) - slope(row, column);
            (row > 128 ? upper : lower) += change;
            lowered += change < 0;
            raised += change > 0;
        }
    }
    QVERIFY2(upper < lower, qPrintable(QStringLiteral("upper %1, lower %2").arg(upper).arg(lower)));
    QVERIFY(lowered > 0 && raised > 0);
    // The same stroke gives the same keys.
    QCOMPARE(*strokeOnSlope(), *keys);
}

void TestHeightBrush::brushReachesItsTarget_data()
{
    QTest::addColumn<BrushKind>("kind");
    QTest::addColumn<int>("strength");
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<int>("target"); // the centre's key in the end

    QTest::newRow("raise stops at 255") << BrushKind::Raise << 100 << Fixture::Sample << 255;
    QTest::newRow("raise at 1 % adds up") << BrushKind::Raise << 1 << Fixture::Flat << 255;
    QTest::newRow("lower stops at 0") << BrushKind::Lower << 100 << Fixture::Sample << 0;
    QTest::newRow("lower at 1 % adds up") << BrushKind::Lower << 1 << Fixture::Flat << 0;
    // The first point of the stroke lies on the sample's cell (row 60, column 60).
    QTest::newRow("flatten to the first key")
        << BrushKind::Flatten << 100 << Fixture::Sample << int(testsupport::sampleKey(60, 60));
    QTest::newRow("flatten at 1 % gets there")
        << BrushKind::Flatten << 1 << Fixture::Sample << int(testsupport::sampleKey(60, 60));
    QTest::newRow("smooth a flat tile leaves it") << BrushKind::Smooth << 100 << Fixture::Flat << 128;
}

void TestHeightBrush::brushReachesItsTarget()
{
    QFETCH(BrushKind, kind);
    QFETCH(int, strength);
    QFETCH(Fixture, fixture);
    QFETCH(int, target);

    const auto keys = keysOf(fixture);
    const GridPoint first(60, 60);
    BrushStroke stroke(*keys, {kind, 6, strength}, first);
    // Wandering about the centre, so that the stroke's later points do not
    // change what flatten aims for.
    for (int dab = 0; dab < 3000; ++dab)
        stroke.moveTo(first + GridPoint((dab % 3) - 1, (dab / 3 % 3) - 1));
    for (int row = 58; row <= 62; ++row) {
        for (int column = 58; column <= 62; ++column)
            QCOMPARE(int((*keys)[std::size_t(cellIndex(row, column))]), target);
    }
}

void TestHeightBrush::smoothNeverWidensTheRange_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("strength");

    QTest::newRow("noise, radius 8, full strength") << Fixture::Noise << 8 << 100;
    QTest::newRow("noise, radius 64, weak") << Fixture::Noise << 64 << 10;
    QTest::newRow("checker, radius 3") << Fixture::Checker << 3 << 100;
    QTest::newRow("sample, radius 30") << Fixture::Sample << 30 << 60;
}

void TestHeightBrush::smoothNeverWidensTheRange()
{
    QFETCH(Fixture, fixture);
    QFETCH(int, radius);
    QFETCH(int, strength);

    const auto keys = keysOf(fixture);
    const GridPoint point(128, 128);
    // Every cell the dabs below reach or read.
    const int around = radius + 8;
    const auto [lowest, highest] = rangeAround(*keys, point, around);
    BrushStroke stroke(*keys, {BrushKind::Smooth, radius, strength}, point);
    for (int dab = 0; dab < 20; ++dab) {
        stroke.moveTo(point + GridPoint(dab % 5, dab % 7));
        const auto [newLowest, newHighest] = rangeAround(*keys, point, around);
        QVERIFY(newLowest >= lowest);
        QVERIFY(newHighest <= highest);
    }
    // And it does smooth: the centre's own neighbourhood has narrowed.
    const auto [centreLowest, centreHighest] = rangeAround(*keys, point, 1);
    const auto [beforeLowest, beforeHighest] = rangeAround(stroke.keysBefore(), point, 1);
    QVERIFY(centreHighest - centreLowest < beforeHighest - beforeLowest);
}

void TestHeightBrush::fastDragLeavesNoGaps_data()
{
    QTest::addColumn<int>("radius");

    QTest::newRow("radius 1") << 1;
    QTest::newRow("radius 4") << 4;
    QTest::newRow("radius 64") << 64;
}

void TestHeightBrush::fastDragLeavesNoGaps()
{
    QFETCH(int, radius);

    const auto keys = keysOf(Fixture::Flat);
    BrushStroke stroke(*keys, {BrushKind::Raise, radius, 100}, GridPoint(10, 20));
    // One move across most of the tile, diagonally.
    const QRect changed = stroke.moveTo(GridPoint(240, 230));
    for (int step = 0; step <= 230; ++step) {
        const int column = 10 + step;
        const int row = 20 + step * 210 / 230;
        QVERIFY2((*keys)[std::size_t(cellIndex(row, column))] > 128,
                 qPrintable(QStringLiteral("row %1, column %2").arg(row).arg(column)));
        QVERIFY(stroke.changedCells().contains(column, row));
        // Beyond the first dab's reach, the move's own cells.
        if (step > radius)
            QVERIFY(changed.contains(column, row));
    }
}

QTEST_GUILESS_MAIN(TestHeightBrush)
#include "tst_heightbrush.moc"
