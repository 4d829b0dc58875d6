// The world survey's two passes: the maps read every tile again, and a tile that
// reads differently then fails a map instead of being drawn as it now is.

#include "FileError.h"
#include "HeightFileInspector.h"
#include "TestSupport.h"
#include "WorldSurvey.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kTileSize = 8;

// A tile whose heights climb with the column, so that every tile differs inside.
QByteArray slopedTile(quint8 first, quint8 second)
{
    return testsupport::heightFile(first, second,
                                   [](int, int column) { return testsupport::linearHeights(column % 200, 23); });
}

enum class Change { None, SameBytesAgain, OneCellRaised, MapNumbers, CutShort, Removed };

} // namespace

class TestWorldSurvey : public QObject {
    Q_OBJECT

private slots:
    void tileChangedBetweenPasses_data();
    void tileChangedBetweenPasses();
    void madeWorldFileBox_data();
    void madeWorldFileBox();
};

void TestWorldSurvey::tileChangedBetweenPasses_data()
{
    QTest::addColumn<Change>("change");
    // %1 the changed tile's full path, %2 the map; empty: the maps are made
    QTest::addColumn<QString>("error");

    const QString changed = "Cannot read file \"%1\". It changed after it was first read: %3. No %2 is written.";
    const auto change = [&](const QString &what) { return QString(changed).replace("%3", what); };
    QTest::newRow("unchanged") << Change::None << QString();
    QTest::newRow("written again with the same bytes") << Change::SameBytesAgain << QString();
    QTest::newRow("one inner cell raised") << Change::OneCellRaised << change("its heights differ");
    QTest::newRow("other map numbers") << Change::MapNumbers << change("its map numbers are now 7 and 9");
    QTest::newRow("cut short") << Change::CutShort
                               << change("the file is 1,000 bytes long; a converted height file is 393,234");
    QTest::newRow("removed") << Change::Removed
                             << "Cannot open file \"%1\". No such file or directory. No %2 is written.";
}

void TestWorldSurvey::tileChangedBetweenPasses()
{
    QFETCH(Change, change);
    QFETCH(QString, error);

    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString west = dir.filePath("00_00_conv.dat");
    const QString east = dir.filePath("01_00_conv.dat");
    const QByteArray eastBytes = slopedTile(1, 0);
    QVERIFY(testsupport::writeFileBytes(west, slopedTile(0, 0)));
    QVERIFY(testsupport::writeFileBytes(east, eastBytes));

    WorldSurvey survey({});
    HeightFileReader reader;
    for (const QString &file : {west, east}) {
        FileInspection inspection;
        inspectHeightFile(file, reader, inspection);
        QVERIFY(inspection.isWellFormed());
        survey.add(inspection);
    }
    survey.measureSeams();

    switch (change) {
    case Change::None:
        break;
    case Change::SameBytesAgain:
        QVERIFY(QFile::remove(east));
        QVERIFY(testsupport::writeFileBytes(east, eastBytes));
        break;
    case Change::OneCellRaised:
        // Neither an edge nor the highest or lowest cell: only a digest sees it.
        QVERIFY(testsupport::writeFileBytes(east, testsupport::heightFile(1, 0, [](int row, int column) {
                                                const int key = column % 200 + (row == 100 && column == 100 ? 1 : 0);
                                                return testsupport::linearHeights(key, 23);
                                            })));
        break;
    case Change::MapNumbers:
        QVERIFY(testsupport::writeFileBytes(east, slopedTile(7, 9)));
        break;
    case Change::CutShort:
        QVERIFY(testsupport::shortenFile(east, 1000));
        break;
    case Change::Removed:
        QVERIFY(QFile::remove(east));
        break;
    }

    const QString map = dir.filePath("map.png");
    if (error.isEmpty()) {
        const QImage picture = QImage::fromData(survey.worldMapPng(kTileSize, map), "PNG");
        QCOMPARE(picture.size(), QSize(2 * kTileSize, kTileSize));
        std::vector<qint16> strip(std::size_t(2 * 256 * 256));
        const WorldHeightLayout layout = survey.worldHeightLayout(map);
        survey.fillWorldHeightStrip(layout, 0, strip);
        QVERIFY(std::find(strip.begin(), strip.end(), kMissingHeight) == strip.end());
        return;
    }
    try {
        survey.worldMapPng(kTileSize, map);
        QFAIL("the map was drawn from a changed tile");
    } catch (const platform::FileError &failure) {
        QCOMPARE(failure.message(), error.arg(east, "world map"));
    }
    try {
        std::vector<qint16> strip(std::size_t(2 * 256 * 256));
        survey.fillWorldHeightStrip(survey.worldHeightLayout(map), 0, strip);
        QFAIL("the height map was made from a changed tile");
    } catch (const platform::FileError &failure) {
        QCOMPARE(failure.message(), error.arg(east, "world height map"));
    }
}

void TestWorldSurvey::madeWorldFileBox_data()
{
    QTest::addColumn<WorldOrientation>("orientation");
    QTest::addColumn<QList<int>>("box"); // first column, first row, columns, rows

    // Tiles 05_10 to 06_12: first numbers 5 and 6, second 10 to 12.
    QTest::newRow("first number the column") << WorldOrientation {} << QList<int> {5, 10, 2, 3};
    QTest::newRow("rows up") << WorldOrientation {RowDirection::Up, AxisOrder::FirstIsColumn}
                             << QList<int> {5, 10, 2, 3};
    QTest::newRow("first number the row")
        << WorldOrientation {RowDirection::Down, AxisOrder::FirstIsRow} << QList<int> {10, 5, 3, 2};
}

void TestWorldSurvey::madeWorldFileBox()
{
    QFETCH(WorldOrientation, orientation);
    QFETCH(QList<int>, box);

    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WorldSurvey survey(orientation);
    HeightFileReader reader;
    for (int first = 5; first <= 6; ++first) {
        for (int second = 10; second <= 12; ++second) {
            const QString file = dir.filePath(QString("%1_%2_conv.dat").arg(first, 2, 10, QChar('0')).arg(second));
            QVERIFY(testsupport::writeFileBytes(file, slopedTile(quint8(first), quint8(second))));
            FileInspection inspection;
            inspectHeightFile(file, reader, inspection);
            survey.add(inspection);
        }
    }
    const WorldFile world = survey.madeWorldFile({}, dir.filePath("world.json"));
    QCOMPARE(QList<int>({world.box.firstColumn, world.box.firstRow, world.box.columns, world.box.rows}), box);
    QVERIFY(world.orientation == orientation);
    QCOMPARE(world.method, HeightMethod::Linear);
    // Keys 0 to 199 at 23: Height1 down to -5,888, which only 23 gives.
    QCOMPARE(world.multiplier, 23);
}

QTEST_GUILESS_MAIN(TestWorldSurvey)
#include "tst_worldsurvey.moc"
