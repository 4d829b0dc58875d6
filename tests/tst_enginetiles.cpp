// tessaline-inspect --engine-tiles: a generated world with a missing tile,
// re-tiled at several sizes in each format and read back. Every sample is the
// world's cell it covers (the last line repeated past the world's end, the
// world's lowest height where a tile is missing), neighbours' shared edges are
// the same bytes, the names follow the pattern, tiles.json tells the truth;
// names that collide and bad options are refused before anything is written.

#include "TestSupport.h"
#include "WorldFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

using testsupport::ProgramRun;

constexpr int kTileSide = 256;
constexpr int kColumns = 3; // tiles of the test world
constexpr int kRows = 2;
constexpr int kWidth = kColumns * kTileSide;
constexpr int kHeight = kRows * kTileSide;
constexpr int kMultiplier = 23;
constexpr int kOffset = 32768;
constexpr int kLargestValue = std::numeric_limits<quint16>::max();
// The world's north-east tile is left out.
constexpr int kMissingColumn = kColumns - 1;
constexpr int kMissingRow = 0;

ProgramRun inspect(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(TESSALINE_INSPECT_PATH, arguments, folder);
}

bool isMissing(int x, int y)
{
    return x / kTileSide == kMissingColumn && y / kTileSide == kMissingRow;
}

// Height1 at a cell of the world, rows from the north; a tile's first row of
// cells is its bottom line.
int heightAt(int x, int y)
{
    const int row = kTileSide - y % kTileSide;
    const int column = x % kTileSide + 1;
    return (testsupport::worldTerrainKey(x / kTileSide, y / kTileSide, row, column) - 256) * kMultiplier;
}

struct HeightSpan {
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
};

HeightSpan worldSpan()
{
    HeightSpan span;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (isMissing(x, y))
                continue;
            span.lowest = std::min(span.lowest, heightAt(x, y));
            span.highest = std::max(span.highest, heightAt(x, y));
        }
    }
    return span;
}

// Tiles named by header numbers, columns first and rows growing southwards.
void writeWorld(const QString &folder)
{
    for (int tileRow = 0; tileRow < kRows; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kColumns; ++tileColumn) {
            if (tileColumn == kMissingColumn && tileRow == kMissingRow)
                continue;
            const QByteArray bytes
                = testsupport::heightFile(quint8(tileColumn), quint8(tileRow), [=](int row, int column) {
                      return testsupport::linearHeights(testsupport::worldTerrainKey(tileColumn, tileRow, row, column),
                                                        kMultiplier);
                  });
            const QString name = QString("%1/%2_%3_conv.dat")
                                     .arg(folder)
                                     .arg(tileColumn, 2, 10, QChar('0'))
                                     .arg(tileRow, 2, 10, QChar('0'));
            if (!testsupport::writeFileBytes(name, bytes))
                qFatal("cannot write a tile into %s", qPrintable(folder));
        }
    }
}

enum class Format { Png, R16, Raw };
enum class Scale { Offset, Normalized };

QString suffix(Format format)
{
    switch (format) {
    case Format::Png:
        return "png";
    case Format::R16:
        return "r16";
    case Format::Raw:
        return "raw";
    }
    return {};
}

// A tile's samples, rows from the north; empty when the file is not an N × N
// tile of the format.
std::vector<quint16> readTile(Format format, const QString &path, int samples)
{
    std::vector<quint16> values;
    switch (format) {
    case Format::Png: {
        const QImage picture(path);
        if (picture.format() != QImage::Format_Grayscale16 || picture.size() != QSize(samples, samples))
            return {};
        for (int y = 0; y < samples; ++y) {
            const auto *line = reinterpret_cast<const quint16 *>(picture.constScanLine(y));
            values.insert(values.end(), line, line + samples);
        }
        return values;
    }
    case Format::R16:
    case Format::Raw: {
        const QByteArray bytes = testsupport::readFileBytes(path);
        if (bytes.size() != qsizetype(samples) * samples * 2)
            return {};
        for (qsizetype at = 0; at < bytes.size(); at += 2)
            values.push_back(qFromLittleEndian<quint16>(bytes.constData() + at));
        return values;
    }
    }
    return values;
}

quint16 expectedValue(Scale scale, int height, HeightSpan span)
{
    switch (scale) {
    case Scale::Offset:
        return quint16(height + kOffset);
    case Scale::Normalized:
        break;
    }
    // Rounded to the nearest value, halves up.
    const qint64 range = span.highest - span.lowest;
    return quint16((qint64(height - span.lowest) * kLargestValue * 2 + range) / (range * 2));
}

QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(testsupport::readFileBytes(path)).object();
}

} // namespace

class TestEngineTiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tilesHoldTheWorld_data();
    void tilesHoldTheWorld();
    void worldFileGivesTheUnit();
    void filesInTheWay_data();
    void filesInTheWay();
    void collidingNamesWriteNothing();
    void usageErrors_data();
    void usageErrors();

private:
    QTemporaryDir m_world;
};

void TestEngineTiles::initTestCase()
{
    QVERIFY(m_world.isValid());
    writeWorld(m_world.path());
}

void TestEngineTiles::tilesHoldTheWorld_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<Format>("format");
    QTest::addColumn<Scale>("scale");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("pattern"); // empty: the default
    QTest::addColumn<bool>("yUp");
    QTest::addColumn<QString>("firstName"); // of the north-west tile
    QTest::addColumn<QString>("lastName");  // of the south-east tile

    QTest::newRow("33, png") << 33 << Format::Png << Scale::Offset << true << QString() << false << "tile_0_0.png"
                             << "tile_23_15.png";
    QTest::newRow("33, r16, padded, rows from the south")
        << 33 << Format::R16 << Scale::Offset << true << "t{n}_{X}_{Y}" << true << "t33_00_15.r16"
        << "t33_23_00.r16";
    QTest::newRow("257, raw") << 257 << Format::Raw << Scale::Offset << true << QString() << false << "tile_0_0.raw"
                              << "tile_2_1.raw";
    QTest::newRow("257, png, stretched") << 257 << Format::Png << Scale::Normalized << true << "{x}-{y}" << false
                                         << "0-0.png"
                                         << "2-1.png";
    QTest::newRow("513, r16, stretched") << 513 << Format::R16 << Scale::Normalized << true << QString() << false
                                         << "tile_0_0.r16"
                                         << "tile_1_0.r16";
    QTest::newRow("513, png") << 513 << Format::Png << Scale::Offset << true << QString() << true << "tile_0_0.png"
                              << "tile_1_0.png";
    QTest::newRow("256 without a shared edge, raw")
        << 256 << Format::Raw << Scale::Offset << false << QString() << false << "tile_0_0.raw"
        << "tile_2_1.raw";
}

void TestEngineTiles::tilesHoldTheWorld()
{
    QFETCH(int, samples);
    QFETCH(Format, format);
    QFETCH(Scale, scale);
    QFETCH(bool, shared);
    QFETCH(QString, pattern);
    QFETCH(bool, yUp);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);

    const QTemporaryDir out;
    QStringList arguments {"--engine-tiles",         out.path(), "--samples",
                           QString::number(samples), "--format", suffix(format)};
    if (!pattern.isEmpty())
        arguments << "--name" << pattern;
    if (yUp)
        arguments << "--y-up-out";
    if (!shared)
        arguments << "--no-shared-edge";
    if (scale == Scale::Normalized)
        arguments << "--normalize";
    arguments << m_world.path();
    const ProgramRun run = inspect(arguments, out.path());
    QCOMPARE(run.exitCode, 0);

    const int step = shared ? samples - 1 : samples;
    const int needed = shared ? 1 : 0;
    const int columns = std::max(1, (kWidth - needed + step - 1) / step);
    const int rows = std::max(1, (kHeight - needed + step - 1) / step);
    const QJsonObject description = readJson(QDir(out.path()).filePath("tiles.json"));
    QCOMPARE(description["samples"].toInt(), samples);
    QCOMPARE(description["columns"].toInt(), columns);
    QCOMPARE(description["rows"].toInt(), rows);
    QCOMPARE(description["sharedEdge"].toBool(), shared);
    const QJsonArray missing = description["missingTiles"].toArray();
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing[0].toObject()["mapName"].toString(), QString("02_00"));
    const HeightSpan span = worldSpan();
    const QJsonObject values = description["values"].toObject();
    switch (scale) {
    case Scale::Offset:
        QCOMPARE(values["offset"].toInt(), kOffset);
        break;
    case Scale::Normalized:
        QCOMPARE(values["lowest"].toInt(), span.lowest);
        QCOMPARE(values["highest"].toInt(), span.highest);
        break;
    }

    // Every file in the folder is a tile the side file names, and no more.
    const QJsonArray tiles = description["tiles"].toArray();
    QCOMPARE(tiles.size(), qsizetype(columns) * rows);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), tiles.size() + 1);
    QCOMPARE(tiles.first().toObject()["name"].toString(), firstName);
    QCOMPARE(tiles.last().toObject()["name"].toString(), lastName);

    std::vector<std::vector<quint16>> read(std::size_t(columns) * std::size_t(rows));
    for (const QJsonValue &entry : tiles) {
        const QJsonObject tile = entry.toObject();
        const int column = tile["x"].toInt();
        const int row = yUp ? rows - 1 - tile["y"].toInt() : tile["y"].toInt();
        QCOMPARE(tile["firstColumn"].toInt(), column * step);
        QCOMPARE(tile["firstRow"].toInt(), row * step);
        std::vector<quint16> &tileValues = read[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
        tileValues = readTile(format, QDir(out.path()).filePath(tile["name"].toString()), samples);
        QVERIFY2(!tileValues.empty(), qPrintable(tile["name"].toString()));
        for (int y = 0; y < samples; ++y) {
            for (int x = 0; x < samples; ++x) {
                const int worldX = std::min(column * step + x, kWidth - 1);
                const int worldY = std::min(row * step + y, kHeight - 1);
                const int height = isMissing(worldX, worldY) ? span.lowest : heightAt(worldX, worldY);
                const quint16 value = tileValues[std::size_t(y) * std::size_t(samples) + std::size_t(x)];
                if (value != expectedValue(scale, height, span))
                    QFAIL(qPrintable(QString("%1 sample %2, %3: %4, not %5")
                                         .arg(tile["name"].toString())
                                         .arg(x)
                                         .arg(y)
                                         .arg(value)
                                         .arg(expectedValue(scale, height, span))));
            }
        }
    }

    if (!shared)
        return;
    // Each tile's east and south edge are its neighbour's west and north edge.
    const auto at = [&](int column, int row, int x, int y) {
        return read[std::size_t(row) * std::size_t(columns) + std::size_t(column)]
                   [std::size_t(y) * std::size_t(samples) + std::size_t(x)];
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            for (int i = 0; i < samples; ++i) {
                if (column + 1 < columns)
                    QCOMPARE(at(column, row, samples - 1, i), at(column + 1, row, 0, i));
                if (row + 1 < rows)
                    QCOMPARE(at(column, row, i, samples - 1), at(column, row + 1, i, 0));
            }
        }
    }
}

void TestEngineTiles::worldFileGivesTheUnit()
{
    const QTemporaryDir world;
    writeWorld(world.path());
    WorldFile file;
    file.box = {0, 0, kColumns, kRows};
    file.method = HeightMethod::Linear;
    file.multiplier = kMultiplier;
    file.scale = WorldScale {-1000, 1550, QStringLiteral("m"), keySpanOf(HeightMethod::Linear)};
    QVERIFY(testsupport::writeFileBytes(worldFilePathIn(world.path()), worldFileJson(file)));
    const HeightToUnit toUnit = *file.heightToUnit();

    const QTemporaryDir out;
    const ProgramRun run = inspect({"--engine-tiles", out.path(), "--samples", "513", world.path()}, out.path());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject values = readJson(QDir(out.path()).filePath("tiles.json"))["values"].toObject();
    QCOMPARE(values["unit"].toString(), QString("m"));
    QCOMPARE(values["unitFactor"].toDouble(), toUnit.factor);
    QCOMPARE(values["unitOffset"].toDouble(), toUnit.offset);
    QCOMPARE(values["lowestInUnit"].toDouble(), toUnit(worldSpan().lowest));
    QCOMPARE(values["highestInUnit"].toDouble(), toUnit(worldSpan().highest));
}

// What lies at a tile's name before the run: an earlier run's tile is
// replaced, anything else is left alone and fails the run.
void TestEngineTiles::filesInTheWay_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("earlierRun");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("an earlier raw tile of 2^n + 1") << "r16" << 33 << true << 0;
    QTest::newRow("an earlier raw tile of 2^n") << "raw" << 64 << true << 0;
    QTest::newRow("an earlier PNG tile") << "png" << 257 << true << 0;
    QTest::newRow("a text in a raw tile's place") << "r16" << 33 << false << 1;
}

void TestEngineTiles::filesInTheWay()
{
    QFETCH(QString, format);
    QFETCH(int, samples);
    QFETCH(bool, earlierRun);
    QFETCH(int, exitCode);
    const QTemporaryDir out;
    QStringList arguments {"--engine-tiles", out.path(), "--samples", QString::number(samples), "--format", format};
    if (samples % 2 == 0)
        arguments << "--no-shared-edge";
    arguments << m_world.path();
    const QString first = QDir(out.path()).filePath("tile_0_0." + format);
    const QByteArray text("notes on the terrain\n");
    if (earlierRun)
        QCOMPARE(inspect(arguments, out.path()).exitCode, 0);
    else
        QVERIFY(testsupport::writeFileBytes(first, text));
    const QByteArray before = testsupport::readFileBytes(first);

    const ProgramRun run = inspect(arguments, out.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(testsupport::readFileBytes(first), before);
    if (!earlierRun) {
        QVERIFY2(run.err.contains("it is left as it is"), run.err);
        QVERIFY(!QFileInfo::exists(QDir(out.path()).filePath("tiles.json")));
    }
}

void TestEngineTiles::collidingNamesWriteNothing()
{
    const QTemporaryDir out;
    const ProgramRun run
        = inspect({"--engine-tiles", out.path(), "--samples", "257", "--name", "tile_{x}", m_world.path()}, out.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("The name pattern 'tile_{x}' gives tile (0, 1) the name of tile_0.png"), run.err);
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

void TestEngineTiles::usageErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");

    QTest::newRow("no samples") << QStringList {"--engine-tiles", "."} << "--engine-tiles needs --samples";
    QTest::newRow("samples not 2^n + 1") << QStringList {"--engine-tiles", ".", "--samples", "256"}
                                         << "--samples must be 2^n + 1 from 33 to 8193, not '256'.";
    QTest::newRow("samples too large") << QStringList {"--engine-tiles", ".", "--samples", "16385"}
                                       << "--samples must be 2^n + 1 from 33 to 8193";
    QTest::newRow("2^n + 1 without a shared edge")
        << QStringList {"--engine-tiles", ".", "--samples", "257", "--no-shared-edge"}
        << "--samples must be 2^n from 32 to 8192, not '257'.";
    QTest::newRow("unknown format") << QStringList {"--engine-tiles", ".", "--samples", "33", "--format", "tif"}
                                    << "--format must be png, r16 or raw, not 'tif'.";
    QTest::newRow("unknown placeholder") << QStringList {"--engine-tiles", ".", "--samples", "33", "--name", "t{z}"}
                                         << "opens none of {x}, {y}, {X}, {Y} and {n}";
    QTest::newRow("separator in the pattern")
        << QStringList {"--engine-tiles", ".", "--samples", "33", "--name", "a/{x}_{y}"} << "folder separator";
    QTest::newRow("samples alone") << QStringList {"--samples", "33"} << "--samples goes with --engine-tiles.";
}

void TestEngineTiles::usageErrors()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QTemporaryDir out;
    const ProgramRun run = inspect(options << m_world.path(), out.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err);
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestEngineTiles)
#include "tst_enginetiles.moc"
