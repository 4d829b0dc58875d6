// Reading converted height files back: every damage the format can show, named
// by its byte offset, with the rest still decoded; which method and multipliers
// a grid admits; its statistics; and the keys that convert back to it.

#include "FileError.h"
#include "HeightFileAnalysis.h"
#include "HeightFileReader.h"
#include "NumberText.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <QTest>

#include <cmath>

using testsupport::heightFile;
using testsupport::linearHeights;
using testsupport::tableHeights;

namespace {

quint8 everyKey(int row, int column)
{
    return quint8((row * 7 + column * 13) % 256);
}

THeightCell fixtureCell(int row, int column)
{
    return linearHeights(everyKey(row, column), 23);
}

const QByteArray &goodFile()
{
    static const QByteArray bytes = heightFile(12, 34, fixtureCell);
    return bytes;
}

constexpr qint64 kLastCellFill = 24 + qint64(kGridCells - 2) * 6;

enum class Damage {
    None,
    Empty,
    HeaderOnly,
    Short,
    Long,
    FixedByte,
    FixedWord,
    ZeroField,
    RowCount,
    ColumnCount,
    FirstFill,
    LastFill,
    EveryFill,
};

QByteArray damaged(Damage damage)
{
    QByteArray bytes = goodFile();
    auto put32 = [&bytes](int offset, qint32 value) { qToLittleEndian(value, bytes.data() + offset); };
    switch (damage) {
    case Damage::None:
        break;
    case Damage::Empty:
        bytes.clear();
        break;
    case Damage::HeaderOnly:
        bytes.truncate(19);
        break;
    case Damage::Short:
        bytes.truncate(393000);
        break;
    case Damage::Long:
        bytes += QByteArray(66, '\x7f');
        break;
    case Damage::FixedByte:
        bytes[2] = '\x7f';
        break;
    case Damage::FixedWord:
        put32(3, 4097);
        break;
    case Damage::ZeroField:
        put32(7, -1);
        break;
    case Damage::RowCount:
        put32(11, 255);
        break;
    case Damage::ColumnCount:
        put32(15, 65536);
        break;
    case Damage::FirstFill:
        bytes[19] = '\x01';
        break;
    case Damage::LastFill:
        bytes[kLastCellFill + 1] = '\xff';
        break;
    case Damage::EveryFill:
        bytes[19] = '\x05';
        for (qint64 offset = 24; offset < bytes.size(); offset += 6)
            bytes[offset] = bytes[offset + 1] = '\x05';
        break;
    }
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestHeightFileReader : public QObject {
    Q_OBJECT

private slots:
    void damagedFiles_data();
    void damagedFiles();
    void readsFromDisk();
    void detection_data();
    void detection();
    void statistics();
    void restoredKeysConvertBack_data();
    void restoredKeysConvertBack();
};

void TestHeightFileReader::damagedFiles_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<int>("cells");

    const QString size = QStringLiteral("the file is %1 bytes long; a converted height file is 393,234");
    QTest::newRow("well-formed") << Damage::None << QStringList {} << kGridCells;
    QTest::newRow("empty") << Damage::Empty << QStringList {size.arg(0)} << 0;
    QTest::newRow("header only") << Damage::HeaderOnly << QStringList {size.arg(19)} << 0;
    // Cell 65,497 ends at byte 392,999; the next one is cut short.
    QTest::newRow("short") << Damage::Short << QStringList {size.arg(QStringLiteral("393,000"))} << 65497;
    QTest::newRow("long") << Damage::Long << QStringList {size.arg(QStringLiteral("393,300"))} << kGridCells;
    QTest::newRow("byte 2") << Damage::FixedByte << QStringList {"byte 2: 0x7f where 0x80 belongs"} << kGridCells;
    QTest::newRow("4096 field") << Damage::FixedWord << QStringList {"bytes 3 to 6: 4,097 where 4,096 belongs"}
                                << kGridCells;
    QTest::newRow("zero field") << Damage::ZeroField << QStringList {"bytes 7 to 10: -1 where 0 belongs"} << kGridCells;
    QTest::newRow("rows") << Damage::RowCount << QStringList {"bytes 11 to 14: 255 where 256 belongs"} << kGridCells;
    QTest::newRow("columns") << Damage::ColumnCount << QStringList {"bytes 15 to 18: 65,536 where 256 belongs"}
                             << kGridCells;
    QTest::newRow("first cell's fill byte")
        << Damage::FirstFill << QStringList {"byte 19: 0x01 where 0x00 belongs"} << kGridCells;
    QTest::newRow("last cell's second fill byte")
        << Damage::LastFill << QStringList {"byte 393,229: 0xff where 0x00 belongs"} << kGridCells;

    QStringList every {"byte 19: 0x05 where 0x00 belongs"};
    for (qint64 offset = 24; every.size() < kListedFillByteProblems; offset += 6) {
        every << QStringLiteral("byte %1: 0x05 where 0x00 belongs").arg(offset);
        if (every.size() < kListedFillByteProblems)
            every << QStringLiteral("byte %1: 0x05 where 0x00 belongs").arg(offset + 1);
    }
    every << "131,055 more fill bytes are not 0, the last at byte 393,229";
    QTest::newRow("every fill byte") << Damage::EveryFill << every << kGridCells;
}

void TestHeightFileReader::damagedFiles()
{
    QFETCH(Damage, damage);
    QFETCH(QStringList, problems);
    QFETCH(int, cells);

    const QByteArray bytes = damaged(damage);
    HeightFileReading reading;
    reading.grid.fill({111, 222}); // a reading reused from an earlier file
    parseHeightFile(bytes, bytes.size(), reading);
    QCOMPARE(reading.problems, problems);
    QCOMPARE(reading.isWellFormed(), problems.isEmpty());
    QCOMPARE(reading.cellCount, cells);
    QCOMPARE(reading.fileSize, qint64(bytes.size()));

    // Whatever the damage, the cells the file holds are decoded, the rest are 0.
    for (int i = 0; i < kGridCells; ++i) {
        const THeightCell expected = i < cells ? fixtureCell(i / 256 + 1, i % 256 + 1) : THeightCell {};
        if (reading.grid[i] != expected)
            QFAIL(qPrintable(QStringLiteral("cell %1").arg(i)));
    }
    QCOMPARE(reading.hasMapNumbers, bytes.size() >= 2);
    if (reading.hasMapNumbers) {
        QCOMPARE(reading.header.MapNumber1, quint8(12));
        QCOMPARE(reading.header.MapNumber2, quint8(34));
    }
}

void TestHeightFileReader::readsFromDisk()
{
    QTemporaryDir folder;
    const QString longFile = folder.filePath("long_conv.dat");
    QVERIFY(testsupport::writeFileBytes(longFile, damaged(Damage::Long)));
    HeightFileReader reader;
    HeightFileReading reading;
    reader.read(longFile, reading);
    QCOMPARE(reading.fileSize, qint64(393300));
    QCOMPARE(reading.problems, QStringList {"the file is 393,300 bytes long; a converted height file is 393,234"});

    // The same reader and reading go on to the next file.
    const QString good = folder.filePath("12_34_conv.dat");
    QVERIFY(testsupport::writeFileBytes(good, goodFile()));
    reader.read(good, reading);
    QVERIFY(reading.isWellFormed());
    QCOMPARE(reading.grid[cellIndex(256, 256)], fixtureCell(256, 256));

    try {
        reader.read(folder.filePath("missing_conv.dat"), reading);
        QFAIL("a missing file was read");
    } catch (const platform::FileError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Cannot open file \"%1\". No such file or directory")
                     .arg(folder.filePath("missing_conv.dat")));
    }
}

namespace {

enum class Grid {
    TableFixture,
    TableAllZero,
    LinearEveryKey,
    LinearOneValueMany,
    LinearOneValueSmall,
    LinearNoKey255,
    LinearExtremes,
    LinearHeight2Off,
    LinearMultiplierTooLarge,
    PositiveLinearPair,
    TableOffPalette,
    TableHeightsDiffer,
};

THeightGrid gridOf(Grid kind)
{
    THeightGrid grid {};
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const quint8 key = everyKey(row, column);
            THeightCell &cell = grid[cellIndex(row, column)];
            switch (kind) {
            case Grid::TableFixture:
            case Grid::TableOffPalette:
            case Grid::TableHeightsDiffer:
                cell = tableHeights(key);
                break;
            case Grid::TableAllZero:
                break;
            case Grid::LinearEveryKey:
            case Grid::LinearHeight2Off:
                cell = linearHeights(key, 23);
                break;
            case Grid::LinearOneValueMany:
                cell = linearHeights(0, 12); // -3,072 = -256 * 12
                break;
            case Grid::LinearOneValueSmall:
                cell = linearHeights(156, 1); // -100
                break;
            case Grid::LinearNoKey255:
                cell = linearHeights(128 + key % 127, 2); // keys 128 to 254
                break;
            case Grid::LinearExtremes:
                cell = linearHeights((row + column) % 2 == 0 ? 0 : 255, 100);
                break;
            case Grid::LinearMultiplierTooLarge:
                cell = linearHeights(200 + key % 56, 101);
                break;
            case Grid::PositiveLinearPair:
                cell = {qint16(key * 4), qint16(key * 4 - 32)};
                break;
            }
        }
    }
    switch (kind) {
    case Grid::TableOffPalette:
        grid[cellIndex(200, 7)] = {104, 104}; // key 78's height is 103
        break;
    case Grid::TableHeightsDiffer:
        grid[cellIndex(1, 1)] = {103, 444};
        break;
    case Grid::LinearHeight2Off:
        grid[cellIndex(256, 256)].Height2 -= 1;
        break;
    default:
        break;
    }
    return grid;
}

int keysOutsidePalette()
{
    int count = 0;
    for (int row = 1; row <= kGridRows; ++row)
        for (int column = 1; column <= kGridColumns; ++column)
            count += everyKey(row, column) < 56 || everyKey(row, column) > 165;
    return count;
}

} // namespace

Q_DECLARE_METATYPE(Grid)
using DetectedMethod = std::optional<HeightMethod>;
Q_DECLARE_METATYPE(DetectedMethod)

void TestHeightFileReader::detection_data()
{
    QTest::addColumn<Grid>("grid");
    QTest::addColumn<DetectedMethod>("method");
    QTest::addColumn<QList<int>>("multipliers");
    QTest::addColumn<int>("unmatched");

    QTest::newRow("table, keys outside the palette at 0")
        << Grid::TableFixture << DetectedMethod(HeightMethod::Table) << QList<int> {} << keysOutsidePalette();
    QTest::newRow("table, every cell 0") << Grid::TableAllZero << DetectedMethod(HeightMethod::Table) << QList<int> {}
                                         << kGridCells;
    QTest::newRow("linear with key 255: one multiplier")
        << Grid::LinearEveryKey << DetectedMethod(HeightMethod::Linear) << QList<int> {23} << 0;
    QTest::newRow("linear, one value, many multipliers")
        << Grid::LinearOneValueMany << DetectedMethod(HeightMethod::Linear) << QList<int> {12, 16, 24, 32, 48, 64, 96}
        << 0;
    QTest::newRow("linear, one small value, every divisor")
        << Grid::LinearOneValueSmall << DetectedMethod(HeightMethod::Linear)
        << QList<int> {1, 2, 4, 5, 10, 20, 25, 50, 100} << 0;
    QTest::newRow("linear without key 255")
        << Grid::LinearNoKey255 << DetectedMethod(HeightMethod::Linear) << QList<int> {1, 2} << 0;
    QTest::newRow("linear, -25,600 and -100")
        << Grid::LinearExtremes << DetectedMethod(HeightMethod::Linear) << QList<int> {100} << 0;
    QTest::newRow("one Height2 off") << Grid::LinearHeight2Off << DetectedMethod() << QList<int> {} << 0;
    QTest::newRow("multiplier 101") << Grid::LinearMultiplierTooLarge << DetectedMethod() << QList<int> {} << 0;
    QTest::newRow("positive heights 32 apart") << Grid::PositiveLinearPair << DetectedMethod() << QList<int> {} << 0;
    QTest::newRow("one height off the palette") << Grid::TableOffPalette << DetectedMethod() << QList<int> {} << 0;
    QTest::newRow("table heights differ") << Grid::TableHeightsDiffer << DetectedMethod() << QList<int> {} << 0;
}

void TestHeightFileReader::detection()
{
    QFETCH(Grid, grid);
    QFETCH(DetectedMethod, method);
    QFETCH(QList<int>, multipliers);
    QFETCH(int, unmatched);

    const HeightSummary summary = summarizeHeights(gridOf(grid), kGridCells);
    QCOMPARE(summary.method, method);
    QCOMPARE(summary.multipliers, multipliers);
    QCOMPARE(summary.unmatchedCells, unmatched);
}

void TestHeightFileReader::statistics()
{
    THeightGrid grid {};
    grid[0] = {-5, -37};
    grid[1] = {7, -25};
    grid[2] = {-1, -33};
    grid[3] = {30000, 30000}; // beyond the cells counted
    const HeightSummary summary = summarizeHeights(grid, 3);
    QCOMPARE(summary.cellCount, 3);
    QCOMPARE(summary.height1.minimum, -5);
    QCOMPARE(summary.height1.maximum, 7);
    QCOMPARE(summary.height1.mean, 1.0 / 3);
    QCOMPARE(summary.height2.minimum, -37);
    QCOMPARE(summary.height2.maximum, -25);
    QCOMPARE(summary.height2.mean, -95.0 / 3);

    QCOMPARE(summarizeHeights(grid, 0).method, DetectedMethod());
    QCOMPARE(oneLineSummary("12_34_conv.dat", summarizeHeights(gridOf(Grid::LinearEveryKey), kGridCells), kMinusSign),
             QStringLiteral("12_34_conv.dat: linear, multiplier 23, Height1 \u22125,888 to \u221223"));
    QCOMPARE(oneLineSummary("a_conv.dat", summarizeHeights(gridOf(Grid::LinearNoKey255), kGridCells)),
             QStringLiteral("a_conv.dat: linear, multipliers 1 and 2, Height1 -256 to -4"));
    QCOMPARE(oneLineSummary("z_conv.dat", summarizeHeights(gridOf(Grid::TableAllZero), kGridCells)),
             QStringLiteral("z_conv.dat: table, 65,536 cells at 0, Height1 0 to 0"));
}

void TestHeightFileReader::restoredKeysConvertBack_data()
{
    QTest::addColumn<Grid>("grid");
    QTest::newRow("table") << Grid::TableFixture;
    QTest::newRow("linear") << Grid::LinearEveryKey;
    QTest::newRow("linear, smallest of two multipliers") << Grid::LinearNoKey255;
    QTest::newRow("unknown") << Grid::TableOffPalette;
}

void TestHeightFileReader::restoredKeysConvertBack()
{
    QFETCH(Grid, grid);
    const THeightGrid heights = gridOf(grid);
    const HeightSummary summary = summarizeHeights(heights, kGridCells);
    const std::optional<TPixelKeys> keys = restoredKeys(heights, summary);
    QCOMPARE(keys.has_value(), summary.method.has_value());
    if (!keys)
        return;
    for (int i = 0; i < kGridCells; ++i) {
        const THeightCell converted = summary.method == HeightMethod::Table
            ? tableHeights((*keys)[i])
            : linearHeights((*keys)[i], summary.multipliers.constFirst());
        if (converted != heights[i])
            QFAIL(qPrintable(QStringLiteral("cell %1").arg(i)));
    }
}

QTEST_APPLESS_MAIN(TestHeightFileReader)
#include "tst_heightfilereader.moc"
