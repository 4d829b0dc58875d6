// The erosion layer: what a pass does to a cone and a ridge, that its account
// adds up, and that it gives the same field whatever the threads.
#include "ErosionPass.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kTile = 256;

// A cone and a ridge over a 2 × 2 world of tiles, with a little ripple so
// that no two slopes are quite alike.
ErosionField coneAndRidge(int width = 2 * kTile, int height = 2 * kTile)
{
    ErosionField field(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double cone = 220 - 0.9 * std::hypot(x - width * 0.3, y - height * 0.35);
            const double ridge = 180 - 1.4 * std::abs((x - width * 0.7) + 0.3 * (y - height * 0.6));
            const double ripple = 3 * std::sin(x * 0.21) * std::cos(y * 0.17);
            field.heights[std::size_t(y * width + x)] = float(std::clamp(std::max(cone, ridge) + ripple, 0.0, 255.0));
        }
    }
    return field;
}

std::vector<quint8> keysOf(const ErosionField &field)
{
    std::vector<quint8> keys(field.heights.size());
    std::transform(field.heights.begin(), field.heights.end(), keys.begin(), keyOfHeight);
    return keys;
}

// Each cell's steepest drop to a neighbour, the field's edge cells left out.
std::vector<std::pair<float, qsizetype>> slopes(const ErosionField &field)
{
    std::vector<std::pair<float, qsizetype>> result;
    for (int y = 1; y + 1 < field.height; ++y) {
        for (int x = 1; x + 1 < field.width; ++x) {
            const qsizetype at = qsizetype(y) * field.width + x;
            const float h = field.heights[std::size_t(at)];
            float steepest = 0;
            for (const qsizetype n : {at - 1, at + 1, at - field.width, at + field.width})
                steepest = std::max(steepest, h - field.heights[std::size_t(n)]);
            result.emplace_back(steepest, at);
        }
    }
    return result;
}

double meanChange(const ErosionField &before, const ErosionField &after, std::span<const qsizetype> cells)
{
    double sum = 0;
    for (const qsizetype cell : cells)
        sum += double(after.heights[std::size_t(cell)]) - double(before.heights[std::size_t(cell)]);
    return sum / double(cells.size());
}

} // namespace

class ErosionTest : public QObject {
    Q_OBJECT

private slots:
    void passWearsSlopesDownAndFillsHollows_data();
    void passWearsSlopesDownAndFillsHollows();
    void accountAddsUp_data();
    void accountAddsUp();
    void sameFieldWhateverTheThreads();
    void seedChangesTheField();
    void nothingAskedChangesNothing();
    void missingGroundStaysMissing();
};

void ErosionTest::passWearsSlopesDownAndFillsHollows_data()
{
    QTest::addColumn<qint64>("droplets");
    QTest::addColumn<int>("thermalPasses");
    QTest::newRow("droplets") << qint64(6000) << 0;
    QTest::newRow("talus alone") << qint64(0) << 20;
}

void ErosionTest::passWearsSlopesDownAndFillsHollows()
{
    QFETCH(qint64, droplets);
    QFETCH(int, thermalPasses);
    const ErosionField before = coneAndRidge();
    ErosionField after = before;
    erodeField(after, {.droplets = droplets, .seed = 7, .thermalPasses = thermalPasses});

    std::vector<std::pair<float, qsizetype>> bySlope = slopes(before);
    std::sort(bySlope.begin(), bySlope.end());
    const std::size_t tenth = bySlope.size() / 10;
    std::vector<qsizetype> steepest;
    for (std::size_t i = bySlope.size() - tenth; i < bySlope.size(); ++i)
        steepest.push_back(bySlope[i].second);
    std::vector<qsizetype> byHeight(std::size_t(before.cellCount()));
    std::iota(byHeight.begin(), byHeight.end(), 0);
    std::sort(byHeight.begin(), byHeight.end(), [&](qsizetype a, qsizetype b) {
        return before.heights[std::size_t(a)] < before.heights[std::size_t(b)];
    });
    byHeight.resize(std::size_t(before.cellCount() / 10));

    QVERIFY2(meanChange(before, after, steepest) < 0, "the steepest tenth is not lower on average");
    QVERIFY2(meanChange(before, after, byHeight) > 0, "the lowest tenth is not higher on average");
    for (const float height : after.heights)
        QVERIFY(height >= kLowestKeyHeight && height <= kHighestKeyHeight + 0.5f);
}

void ErosionTest::accountAddsUp_data()
{
    QTest::addColumn<qint64>("droplets");
    QTest::addColumn<int>("thermalPasses");
    QTest::addColumn<double>("strength");
    QTest::newRow("droplets") << qint64(6000) << 0 << 1.0;
    QTest::newRow("strong droplets and talus") << qint64(6000) << 5 << 3.0;
    QTest::newRow("talus alone loses nothing") << qint64(0) << 10 << 1.0;
}

void ErosionTest::accountAddsUp()
{
    QFETCH(qint64, droplets);
    QFETCH(int, thermalPasses);
    QFETCH(double, strength);
    const ErosionField before = coneAndRidge();
    ErosionField after = before;
    const ErosionReport report
        = erodeField(after, {.droplets = droplets, .seed = 11, .thermalPasses = thermalPasses, .strength = strength});
    const MaterialTally &material = report.material;

    QCOMPARE(report.droplets, droplets);
    QVERIFY(material.removed > 0);
    QVERIFY(std::abs(material.removed - material.deposited - material.lostOverEdge) <= 1e-4 * material.removed);
    if (droplets == 0)
        QCOMPARE(material.lostOverEdge, 0.0);

    // What the keys lost in all is what went over the edge, give or take
    // half a key of rounding per changed cell.
    KeyChanges changes;
    changes.add(keysOf(before), keysOf(after));
    QVERIFY(changes.cells > 0);
    QVERIFY2(std::abs(double(changes.net) + material.lostOverEdge) <= 0.5 * double(changes.cells),
             qPrintable(QStringLiteral("net %1, lost %2, %3 cells changed")
                            .arg(changes.net)
                            .arg(material.lostOverEdge)
                            .arg(changes.cells)));
}

void ErosionTest::sameFieldWhateverTheThreads()
{
    // 3 × 2 regions: two in some rounds, so threads share them.
    const ErosionField start = coneAndRidge(3 * kTile, 2 * kTile);
    const ErosionSettings settings {.droplets = 8000, .seed = 3, .thermalPasses = 2, .threads = 1};
    ErosionField alone = start;
    const ErosionReport aloneReport = erodeField(alone, settings);
    for (const int threads : {2, 3}) {
        ErosionSettings shared = settings;
        shared.threads = threads;
        ErosionField field = start;
        const ErosionReport report = erodeField(field, shared);
        QVERIFY2(field.heights == alone.heights, qPrintable(QStringLiteral("%1 threads differ").arg(threads)));
        QCOMPARE(report.material.removed, aloneReport.material.removed);
        QCOMPARE(report.material.lostOverEdge, aloneReport.material.lostOverEdge);
    }
    ErosionField again = start;
    erodeField(again, settings);
    QVERIFY(again.heights == alone.heights);
}

void ErosionTest::seedChangesTheField()
{
    ErosionField one = coneAndRidge();
    ErosionField other = one;
    erodeField(one, {.droplets = 5000, .seed = 1});
    erodeField(other, {.droplets = 5000, .seed = 2});
    QVERIFY(keysOf(one) != keysOf(other));
}

void ErosionTest::nothingAskedChangesNothing()
{
    const ErosionField before = coneAndRidge();
    ErosionField after = before;
    const ErosionReport report = erodeField(after, {.droplets = 0, .seed = 5, .thermalPasses = 0});
    QVERIFY(after.heights == before.heights);
    QCOMPARE(report.material.removed, 0.0);
}

void ErosionTest::missingGroundStaysMissing()
{
    ErosionField field = coneAndRidge();
    // The world's north-east tile is missing; its cells hold a height no
    // erosion would leave.
    field.ground.assign(std::size_t(field.cellCount()), 1);
    for (int y = 0; y < kTile; ++y) {
        for (int x = kTile; x < 2 * kTile; ++x) {
            field.ground[std::size_t(y * field.width + x)] = 0;
            field.heights[std::size_t(y * field.width + x)] = -1;
        }
    }
    const ErosionReport report = erodeField(field, {.droplets = 6000, .seed = 9, .thermalPasses = 3});
    QVERIFY(report.droplets < 6000); // those that fell on the hole never ran
    for (int y = 0; y < kTile; ++y) {
        for (int x = kTile; x < 2 * kTile; ++x)
            QCOMPARE(field.heights[std::size_t(y * field.width + x)], -1.0f);
    }
    QVERIFY(report.material.lostOverEdge > 0);
}

QTEST_GUILESS_MAIN(ErosionTest)
#include "tst_erosion.moc"
