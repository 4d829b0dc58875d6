// The two height methods and the progress step that runs before every cell.

#include "ConversionJob.h"
#include "RecordingOperations.h"

#include <QTest>

#include <climits>
#include <memory>

namespace {

// A probe cell whose row and column differ and which sits away from the grid's first row and
// column, so a method that swaps row and column or starts counting at the wrong place writes a
// different cell.
constexpr int kProbeRow = 7;
constexpr int kProbeColumn = 9;

} // namespace

// Each test slot gets fresh buffers and a fresh operations recorder from init(), so nothing one
// test writes, sets or records carries into the next.
class TestHeightMethods : public QObject {
    Q_OBJECT

private slots:
    void init();

    void linearHeights_data();
    void linearHeights();
    void paletteHeights_data();
    void paletteHeights();
    void everyCellComesFromItsOwnPixel();

    void progressText_data();
    void progressText();
    void progressFollowsTheMapNameField();
    void progressRunsBeforeEveryCell();
    void fixedControlsAreReadOnceAndProgressOncePerRow_data();
    void fixedControlsAreReadOnceAndProgressOncePerRow();
    void multiplierChangeTakesEffectFromTheNextCell();

private:
    // Rebuilt by init() before every test; each TConversionJob only borrows these buffers by
    // reference, so a job must not outlive the test that made it.
    std::unique_ptr<TConversionBuffers> m_buffers;
    // Gives the job its inputs (multiplier, map name, controlsFixed, an onEvents hook) and records
    // what the job does with them: status texts, pump count and, when logCellCalls is set, a call
    // log.
    RecordingOperations m_operations;
};

void TestHeightMethods::init()
{
    m_buffers = std::make_unique<TConversionBuffers>();
    // Assigning a default-constructed recorder clears recorded texts, counts and log, and drops
    // any onEvents hook left by the previous test.
    m_operations = RecordingOperations {};
}

void TestHeightMethods::linearHeights_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<int>("height1");
    QTest::addColumn<int>("height2");

    // Expected heights follow Height1 = (key - 256) × multiplier and Height2 = Height1 - 32; for
    // key 0 and multiplier 23 that is -256 × 23 = -5888 and -5920.
    QTest::newRow("start multiplier, black") << 0 << 23 << -5888 << -5920;
    QTest::newRow("start multiplier, full blue") << 255 << 23 << -23 << -55;
    QTest::newRow("start multiplier, half") << 128 << 23 << -2944 << -2976;
    QTest::newRow("largest multiplier") << 0 << 100 << -25600 << -25632;
    QTest::newRow("smallest multiplier") << 255 << 1 << -1 << -33;
    // Values typed into the field while a job runs are used as typed and wrap.
    QTest::newRow("first product past 16 bits") << 0 << 128 << -32768 << 32736;
    QTest::newRow("zero") << 0 << 0 << 0 << -32;
    // -256 × -1 = 256, so a negative multiplier turns the lowest key into a positive height.
    QTest::newRow("negative") << 0 << -1 << 256 << 224;
    // The expected values are the low 16 bits of the exact product: -256 × (2^31 - 1) = -2^39 +
    // 256, which leaves 256, and 256 - 32 = 224.
    QTest::newRow("largest int") << 0 << INT_MAX << 256 << 224;
    // Key 255 gives -1 × (2^31 - 1); its low 16 bits read as a signed value are 1, so Height2 is 1
    // - 32 = -31.
    QTest::newRow("largest int, full blue") << 255 << INT_MAX << 1 << -31;
    // -256 × -2^31 = 2^39 and -56 × -2^31 = 56 × 2^31 both have all low 16 bits clear, so any key
    // whose distance below 256 is a multiple of 256 or just even gives 0 and -32 here.
    QTest::newRow("smallest int") << 0 << INT_MIN << 0 << -32;
    QTest::newRow("smallest int, other key") << 200 << INT_MIN << 0 << -32;
}

void TestHeightMethods::linearHeights()
{
    QFETCH(int, key);
    QFETCH(int, multiplier);
    QFETCH(int, height1);
    QFETCH(int, height2);

    // Only the probe pixel's first byte is set; every other pixel keeps whatever the fresh buffers
    // hold.
    m_buffers->pixels[pixelOffset(kProbeRow, kProbeColumn)] = quint8(key);
    m_operations.multiplier = multiplier;
    // The same expectations must hold whether the controls are re-read before each cell or read
    // once, so both ways of running are checked against one row of data.
    for (const bool fixed : {false, true}) {
        m_operations.controlsFixed = fixed;
        // Clearing the grid before each pass keeps the second pass from passing on a value the
        // first pass left behind.
        m_buffers->grid.fill(THeightCell {});
        TConversionJob job(m_operations, *m_buffers);
        job.Morlen_Alg();

        const THeightCell cell = m_buffers->grid[cellIndex(kProbeRow, kProbeColumn)];
        QCOMPARE(int(cell.Height1), height1);
        QCOMPARE(int(cell.Height2), height2);
    }
}

void TestHeightMethods::paletteHeights_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<int>("height");

    // Matched keys run from 56 to 165 and follow 341 × key - 26495: key 56 gives 19096 - 26495 =
    // -7399, key 165 gives 56265 - 26495 = 29770.
    QTest::newRow("below the table") << 55 << false << 0;
    QTest::newRow("first key") << 56 << true << -7399;
    QTest::newRow("second key") << 57 << true << -7058;
    QTest::newRow("last negative") << 77 << true << -238;
    // 341 × 78 - 26495 = 103, so the same step of 341 carries the heights across zero without a
    // gap.
    QTest::newRow("first positive, step stays 341") << 78 << true << 103;
    QTest::newRow("third positive") << 79 << true << 444;
    QTest::newRow("next to last") << 164 << true << 29429;
    QTest::newRow("last key") << 165 << true << 29770;
    QTest::newRow("above the table") << 166 << false << 0;
    QTest::newRow("zero") << 0 << false << 0;
    QTest::newRow("full blue") << 255 << false << 0;
}

void TestHeightMethods::paletteHeights()
{
    QFETCH(int, key);
    QFETCH(bool, matched);
    QFETCH(int, height);

    // The table method leaves unmatched cells alone, so a marker shows whether it
    // wrote the cell.
    constexpr THeightCell kMarker {1234, -1234};
    m_buffers->pixels[pixelOffset(kProbeRow, kProbeColumn)] = quint8(key);
    for (const bool fixed : {false, true}) {
        m_operations.controlsFixed = fixed;
        m_buffers->grid.fill(kMarker);
        TConversionJob job(m_operations, *m_buffers);
        job.C_Alg();

        // A matched key writes the same height into both fields; an unmatched one must leave the
        // marker untouched.
        const THeightCell expected = matched ? THeightCell {qint16(height), qint16(height)} : kMarker;
        QCOMPARE(m_buffers->grid[cellIndex(kProbeRow, kProbeColumn)], expected);
    }
}

void TestHeightMethods::everyCellComesFromItsOwnPixel()
{
    // Distinct keys in every pixel's first byte and noise in the other two bytes:
    // a method that reads the wrong pixel or byte gives the wrong height.
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const int offset = pixelOffset(row, column);
            // Keys stay within 56 to 165, exactly the table's matched range, so every cell gets
            // written; row 1, column 1 gives 56 + 38 % 110 = key 94.
            m_buffers->pixels[offset] = quint8(56 + (row * 31 + column * 7) % 110);
            m_buffers->pixels[offset + 1] = quint8(row);
            m_buffers->pixels[offset + 2] = quint8(column);
        }
    }
    TConversionJob job(m_operations, *m_buffers);
    job.C_Alg();
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            // For key 94 this is 341 × 94 - 26495 = 5559.
            const qint16 height = qint16(341 * (56 + (row * 31 + column * 7) % 110) - 26495);
            if (m_buffers->grid[cellIndex(row, column)] != THeightCell {height, height})
                QFAIL(qPrintable(QString("table method, cell %1,%2").arg(row).arg(column)));
        }
    }

    // Run on the same job right after the table method, so every cell it fails to write would
    // still hold a table height and fail the check; the default multiplier of 23 gives key 94 the
    // heights -162 × 23 = -3726 and -3758.
    job.Morlen_Alg();
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const int key = 56 + (row * 31 + column * 7) % 110;
            const THeightCell expected {qint16((key - 256) * 23), qint16((key - 256) * 23 - 32)};
            if (m_buffers->grid[cellIndex(row, column)] != expected)
                QFAIL(qPrintable(QString("linear method, cell %1,%2").arg(row).arg(column)));
        }
    }
}

void TestHeightMethods::progressText_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("mapName");
    QTest::addColumn<QString>("text");

    // The per cent is the cell's 1-based number in row order, 256 cells to a row, times 100 over
    // 65,536, rounded down: row 1, column 1 is cell 1 and gives 0.
    QTest::newRow("first cell") << 1 << 1 << "12_34"
                                << "Generating 0% \"12_34\" Geodata";
    // Row 3, column 143 is cell 2 × 256 + 143 = 655, and 65,500 / 65,536 still rounds down to 0;
    // one cell later 65,600 / 65,536 gives 1.
    QTest::newRow("cell 655") << 3 << 143 << "12_34"
                              << "Generating 0% \"12_34\" Geodata";
    QTest::newRow("cell 656") << 3 << 144 << "12_34"
                              << "Generating 1% \"12_34\" Geodata";
    QTest::newRow("row 128 end") << 128 << 256 << "12_34"
                                 << "Generating 50% \"12_34\" Geodata";
    // Row 95, column 185 is cell 94 × 256 + 185 = 24,249, and 2,424,900 / 65,536 ≈ 37.001.
    QTest::newRow("37 per cent") << 95 << 185 << "12_34"
                                 << "Generating 37% \"12_34\" Geodata";
    QTest::newRow("next to last cell") << 256 << 255 << "12_34"
                                       << "Generating 99% \"12_34\" Geodata";
    // Only the very last cell, 65,536, reaches 100; cell 65,535 gives 99.
    QTest::newRow("last cell") << 256 << 256 << "12_34"
                               << "Generating 100% \"12_34\" Geodata";
    QTest::newRow("empty map name") << 1 << 1 << ""
                                    << "Generating 0% \"\" Geodata";
    // The map name goes into the text as it stands: neither a "%1" in it nor its quotes are
    // replaced or escaped.
    QTest::newRow("map name with percent and quote") << 1 << 1 << "%1 \"x\""
                                                     << "Generating 0% \"%1 \"x\"\" Geodata";
}

void TestHeightMethods::progressText()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, mapName);
    QFETCH(QString, text);

    m_operations.mapName = mapName;
    TConversionJob job(m_operations, *m_buffers);
    job.ShowProgress(row, column);
    QCOMPARE(m_operations.statusText, text);
}

// The map name is read at each progress step, not when the job is made: the second call shows the
// new name. Cells 1029 and 1030 both give 1%.
void TestHeightMethods::progressFollowsTheMapNameField()
{
    TConversionJob job(m_operations, *m_buffers);
    m_operations.mapName = "12_34";
    job.ShowProgress(5, 5);
    m_operations.mapName = "56_78";
    job.ShowProgress(5, 6);
    QCOMPARE(m_operations.statusText, QString("Generating 1% \"56_78\" Geodata"));
}

void TestHeightMethods::progressRunsBeforeEveryCell()
{
    m_operations.mapName = "12_34";
    m_operations.logCellCalls = true;
    TConversionJob job(m_operations, *m_buffers);
    job.Morlen_Alg();

    // With controlsFixed left unset, every one of the grid's cells gets its own pump and status
    // text; text 655 belongs to cell 656, the first at 1%.
    QCOMPARE(m_operations.pumps, kGridCells);
    QCOMPARE(m_operations.statusTexts.size(), kGridCells);
    QCOMPARE(m_operations.statusTexts[0], QString("Generating 0% \"12_34\" Geodata"));
    QCOMPARE(m_operations.statusTexts[655], QString("Generating 1% \"12_34\" Geodata"));
    QCOMPARE(m_operations.statusTexts[kGridCells - 1], QString("Generating 100% \"12_34\" Geodata"));
    // Per cell: the progress step (map name, text, paint, events), then the
    // multiplier twice.
    QCOMPARE(m_operations.log.mid(0, 7),
             (QStringList {"mapName", "status Generating 0% \"12_34\" Geodata", "update", "events", "multiplier",
                           "multiplier", "mapName"}));
}

enum class Method { Table, Linear };

// With fixed controls, the table method never asks for the multiplier and the linear method asks
// exactly once for the whole run.
void TestHeightMethods::fixedControlsAreReadOnceAndProgressOncePerRow_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<int>("multiplierReads");

    QTest::newRow("table") << Method::Table << 0;
    QTest::newRow("linear") << Method::Linear << 1;
}

void TestHeightMethods::fixedControlsAreReadOnceAndProgressOncePerRow()
{
    QFETCH(Method, method);
    QFETCH(int, multiplierReads);

    m_operations.mapName = "12_34";
    m_operations.logCellCalls = true;
    m_operations.controlsFixed = true;
    TConversionJob job(m_operations, *m_buffers);
    switch (method) {
    case Method::Table:
        job.C_Alg();
        break;
    case Method::Linear:
        job.Morlen_Alg();
        break;
    }

    // One progress step per row instead of per cell.
    QCOMPARE(m_operations.pumps, kGridRows);
    QCOMPARE(m_operations.log.count("multiplier"), multiplierReads);
    // The same first and last texts as with a step before every cell.
    QCOMPARE(m_operations.statusTexts.size(), kGridRows);
    QCOMPARE(m_operations.statusTexts.front(), QString("Generating 0% \"12_34\" Geodata"));
    // Text 127 belongs to row 128; 50% fits that row's last cell, 128 × 256 = 32,768, while its
    // first cell would give 49%, so these texts match a step made with each row's last column.
    QCOMPARE(m_operations.statusTexts[kGridRows / 2 - 1], QString("Generating 50% \"12_34\" Geodata"));
    QCOMPARE(m_operations.statusTexts.back(), QString("Generating 100% \"12_34\" Geodata"));
}

void TestHeightMethods::multiplierChangeTakesEffectFromTheNextCell()
{
    // Pump 1000 comes before cell 1000, which is grid index 999, so that cell is the first to use
    // the new multiplier.
    constexpr int kChangeAtPump = 1000;
    m_operations.onEvents = [this](int pump) {
        if (pump == kChangeAtPump)
            m_operations.multiplier = 50;
    };
    TConversionJob job(m_operations, *m_buffers);
    job.Morlen_Alg();

    // The pump before a cell runs ahead of that cell's computation.
    QCOMPARE(m_buffers->grid[kChangeAtPump - 2], (THeightCell {-5888, -5920}));
    QCOMPARE(m_buffers->grid[kChangeAtPump - 1], (THeightCell {-12800, -12832}));
    QCOMPARE(m_buffers->grid[kGridCells - 1], (THeightCell {-12800, -12832}));
}

QTEST_GUILESS_MAIN(TestHeightMethods)
#include "tst_heightmethods.moc"
