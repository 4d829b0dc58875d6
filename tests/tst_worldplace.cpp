// A world that knows its scale and place, taken out: read back by GDAL's own
// tools, the GeoTIFF lies where the world file says (moved to the tiles' own
// corner when tiles at the box's edge are missing) and holds each cell's
// height in the world's unit, the key's height in the source; the virtual
// raster reads the same cells out of the height files as the 16-bit GeoTIFF
// holds, with the scale to the unit; the side files tell the scale and place;
// and a user's VRT is never replaced.

#include "TestSupport.h"
#include "WorldFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

using testsupport::ProgramRun;

constexpr int kTileSide = 256;
constexpr int kColumns = 3; // tiles of the test world
constexpr int kRows = 2;
constexpr int kMultiplier = 23;
constexpr int kFirstNumber = 5;
constexpr double kLow = -120.5;
constexpr double kHigh = 2430.25;
const std::array<double, 6> kTransform {500000, 30, 0, 4100000, 0, -30};
const QString kUtm33 = QStringLiteral(
    "PROJCS[\"WGS 84 / UTM zone 33N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS "
    "84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION["
    "\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",15],PARAMETER["
    "\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1],"
    "AUTHORITY[\"EPSG\",\"32633\"]]");

ProgramRun inspect(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(TESSALINE_INSPECT_PATH, arguments, folder);
}

// How the world's rows of tiles are numbered.
enum class Rows { Down, Up };

// The north-east tile is missing; the world file's box has one more column of
// tiles to the west (rows down) or row to the north (rows up) than the tiles,
// so the map starts a tile east or south of the box's corner.
bool isMissing(int tileColumn, int tileRow)
{
    return tileColumn == kColumns - 1 && tileRow == 0;
}

QPoint mapNumbers(Rows rows, int tileColumn, int tileRow)
{
    switch (rows) {
    case Rows::Down:
        return {kFirstNumber + tileColumn, kFirstNumber + tileRow};
    case Rows::Up:
        return {kFirstNumber + tileColumn, kFirstNumber + kRows - 1 - tileRow};
    }
    return {};
}

// The key of a cell, within the method's keys.
int keyAt(HeightMethod method, int tileColumn, int tileRow, int row, int column)
{
    const int key = testsupport::worldTerrainKey(tileColumn, tileRow, row, column);
    switch (method) {
    case HeightMethod::Linear:
        return key;
    case HeightMethod::Table:
        return 56 + key % 110;
    }
    return key;
}

THeightCell heightsOf(HeightMethod method, int key)
{
    switch (method) {
    case HeightMethod::Linear:
        return testsupport::linearHeights(key, kMultiplier);
    case HeightMethod::Table:
        return testsupport::tableHeights(key);
    }
    return {};
}

WorldFile worldFile(HeightMethod method, Rows rows, bool scaled)
{
    WorldFile world;
    world.method = method;
    world.multiplier = kMultiplier;
    switch (rows) {
    case Rows::Down:
        world.orientation = {RowDirection::Down, AxisOrder::FirstIsColumn};
        world.box = {kFirstNumber - 1, kFirstNumber, kColumns + 1, kRows};
        break;
    case Rows::Up:
        world.orientation = {RowDirection::Up, AxisOrder::FirstIsColumn};
        world.box = {kFirstNumber, kFirstNumber, kColumns, kRows + 1};
        break;
    }
    if (scaled)
        world.scale = WorldScale {kLow, kHigh, QStringLiteral("m"), keySpanOf(method)};
    world.georeference = WorldGeoreference {kTransform, kUtm33};
    world.source = QStringLiteral("dem.tif");
    return world;
}

void writeWorld(const QString &folder, HeightMethod method, Rows rows, bool scaled)
{
    for (int tileRow = 0; tileRow < kRows; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kColumns; ++tileColumn) {
            if (isMissing(tileColumn, tileRow))
                continue;
            const QPoint numbers = mapNumbers(rows, tileColumn, tileRow);
            const QByteArray bytes
                = testsupport::heightFile(quint8(numbers.x()), quint8(numbers.y()), [=](int row, int column) {
                      return heightsOf(method, keyAt(method, tileColumn, tileRow, row, column));
                  });
            const QString name = QString("%1/%2_%3_conv.dat")
                                     .arg(folder)
                                     .arg(numbers.x(), 2, 10, QChar('0'))
                                     .arg(numbers.y(), 2, 10, QChar('0'));
            QVERIFY(testsupport::writeFileBytes(name, bytes));
        }
    }
    QVERIFY(testsupport::writeFileBytes(worldFilePathIn(folder), worldFileJson(worldFile(method, rows, scaled))));
}

// The map's cell (x, y), rows from the north: the key of the source there, or
// none where no tile lies. A tile's first row of cells is its block's bottom line.
std::optional<int> keyOfCell(HeightMethod method, int x, int y)
{
    const int tileColumn = x / kTileSide;
    const int tileRow = y / kTileSide;
    if (isMissing(tileColumn, tileRow))
        return std::nullopt;
    return keyAt(method, tileColumn, tileRow, kTileSide - y % kTileSide, x % kTileSide + 1);
}

// The map's corner: the box's, moved a tile east (rows down) or south (rows up).
std::array<double, 6> expectedTransform(Rows rows)
{
    std::array<double, 6> transform = kTransform;
    switch (rows) {
    case Rows::Down:
        transform[0] += kTileSide * kTransform[1];
        break;
    case Rows::Up:
        transform[3] += kTileSide * kTransform[5];
        break;
    }
    return transform;
}

QJsonObject gdalInfo(const QStringList &arguments)
{
    QProcess info;
    info.start(QStandardPaths::findExecutable("gdalinfo"), QStringList {"-json"} + arguments);
    if (!info.waitForFinished(60000) || info.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(info.readAllStandardOutput()).object();
}

QJsonObject firstBand(const QJsonObject &info)
{
    return info["bands"].toArray().first().toObject();
}

// Every cell of the raster as GDAL reads it, as 32-bit floats, rows from the north.
std::vector<float> gdalCells(const QString &path, QSize size)
{
    const QTemporaryDir elsewhere; // GDAL writes a header beside its output
    const QString raw = elsewhere.filePath(QStringLiteral("cells.raw"));
    QProcess translate;
    translate.start(QStandardPaths::findExecutable("gdal_translate"),
                    {"-q", "-of", "ENVI", "-ot", "Float32", path, raw});
    if (!translate.waitForFinished(60000) || translate.exitCode() != 0)
        return {};
    const QByteArray bytes = testsupport::readFileBytes(raw);
    if (bytes.size() != qsizetype(size.width()) * size.height() * 4)
        return {};
    std::vector<float> cells(std::size_t(size.width()) * std::size_t(size.height()));
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = qFromLittleEndian<float>(bytes.constData() + i * 4);
    return cells;
}

void compareTransform(const QJsonObject &info, const std::array<double, 6> &expected)
{
    const QJsonArray transform = info["geoTransform"].toArray();
    QCOMPARE(transform.size(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(transform[i].toDouble(), expected[std::size_t(i)]);
    QVERIFY2(info["coordinateSystem"]["wkt"].toString().contains("WGS 84 / UTM zone 33N"),
             qPrintable(info["coordinateSystem"]["wkt"].toString()));
}

bool hasGdalTools()
{
    return !QStandardPaths::findExecutable("gdalinfo").isEmpty()
        && !QStandardPaths::findExecutable("gdal_translate").isEmpty();
}

const QSize kMapSize(kColumns *kTileSide, kRows *kTileSide);

} // namespace

class TestWorldPlace : public QObject {
    Q_OBJECT

private slots:
    void init();

    void geoTiffInTheWorldsUnit_data();
    void geoTiffInTheWorldsUnit();
    void virtualRasterReadsTheTiles_data();
    void virtualRasterReadsTheTiles();
    void sideFileTellsScaleAndPlace();
    void virtualRasterReplacesOnlyOurs_data();
    void virtualRasterReplacesOnlyOurs();
    void virtualRasterRefusesNamesXmlCannotHold();
    void scaleOfAnotherMethod_data();
    void scaleOfAnotherMethod();
    void writeFailureLeavesNoFile_data();
    void writeFailureLeavesNoFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::optional<QTemporaryDir> m_dir;
};

void TestWorldPlace::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("world"));
}

void TestWorldPlace::geoTiffInTheWorldsUnit_data()
{
    QTest::addColumn<HeightMethod>("method");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("linear, rows down") << HeightMethod::Linear << Rows::Down;
    QTest::newRow("linear, rows up") << HeightMethod::Linear << Rows::Up;
    QTest::newRow("table, rows down") << HeightMethod::Table << Rows::Down;
}

void TestWorldPlace::geoTiffInTheWorldsUnit()
{
    QFETCH(HeightMethod, method);
    QFETCH(Rows, rows);
    if (!hasGdalTools())
        QSKIP("gdalinfo and gdal_translate (gdal-bin) are not installed to read the GeoTIFF back");
    writeWorld(path("world"), method, rows, true);

    const ProgramRun run = inspect({"--world-heightmap", "map.tif", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);

    const QJsonObject info = gdalInfo({path("map.tif")});
    QCOMPARE(info["size"].toArray(), (QJsonArray {kMapSize.width(), kMapSize.height()}));
    compareTransform(info, expectedTransform(rows));
    const QJsonObject band = firstBand(info);
    QCOMPARE(band["type"].toString(), QString("Float32"));
    QCOMPARE(band["unit"].toString(), QString("m"));
    const float noData = std::numeric_limits<float>::lowest();
    QCOMPARE(float(band["noDataValue"].toDouble()), noData);

    const std::vector<float> cells = gdalCells(path("map.tif"), kMapSize);
    QCOMPARE(cells.size(), std::size_t(kMapSize.width()) * std::size_t(kMapSize.height()));
    const WorldFile world = worldFile(method, rows, true);
    const HeightToUnit toUnit = *world.heightToUnit();
    const double halfKey = (kHigh - kLow) / (world.scale->keys.last - world.scale->keys.first) / 2;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int x = int(i % std::size_t(kMapSize.width()));
        const int y = int(i / std::size_t(kMapSize.width()));
        const std::optional<int> key = keyOfCell(method, x, y);
        if (!key) {
            if (cells[i] != noData)
                QFAIL(qPrintable(QString("cell %1, %2 of a missing tile holds %3").arg(x).arg(y).arg(cells[i])));
            continue;
        }
        // The key's height in the source, and Height1 through the world file.
        const double source = world.scale->heightOfKey(*key);
        const double unit = toUnit(heightsOf(method, *key).Height1);
        if (std::abs(cells[i] - unit) > 1e-3 || std::abs(cells[i] - source) > halfKey)
            QFAIL(qPrintable(QString("cell %1, %2 (key %3) holds %4, not %5 (the source's %6)")
                                 .arg(x)
                                 .arg(y)
                                 .arg(*key)
                                 .arg(cells[i])
                                 .arg(unit)
                                 .arg(source)));
    }
}

void TestWorldPlace::virtualRasterReadsTheTiles_data()
{
    QTest::addColumn<HeightMethod>("method");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("linear, rows down") << HeightMethod::Linear << Rows::Down;
    QTest::newRow("table, rows up") << HeightMethod::Table << Rows::Up;
}

void TestWorldPlace::virtualRasterReadsTheTiles()
{
    QFETCH(HeightMethod, method);
    QFETCH(Rows, rows);
    if (!hasGdalTools())
        QSKIP("gdalinfo and gdal_translate (gdal-bin) are not installed to read the rasters back");

    // Without a scale the GeoTIFF holds Height1 as it is: the cells the
    // virtual raster reads out of the height files.
    writeWorld(path("world"), method, rows, false);
    const ProgramRun plain = inspect({"--world-heightmap", "int16.tif", "--vrt", "plain.vrt", "world"}, m_dir->path());
    QCOMPARE(plain.exitCode, 0);
    const QJsonObject tiff = gdalInfo({"-checksum", path("int16.tif")});
    const QJsonObject vrt = gdalInfo({"-checksum", path("plain.vrt")});
    QCOMPARE(firstBand(tiff)["type"].toString(), QString("Int16"));
    QCOMPARE(firstBand(vrt)["type"].toString(), QString("Int16"));
    QCOMPARE(firstBand(vrt)["checksum"].toInt(), firstBand(tiff)["checksum"].toInt());
    QVERIFY(firstBand(vrt)["checksum"].toInt() != 0);
    QCOMPARE(firstBand(vrt)["noDataValue"].toDouble(), -32768.0);
    compareTransform(vrt, expectedTransform(rows));
    compareTransform(tiff, expectedTransform(rows));
    QVERIFY(!firstBand(vrt).contains("scale"));
    QCOMPARE(gdalCells(path("plain.vrt"), kMapSize), gdalCells(path("int16.tif"), kMapSize));

    // With a scale the band takes Height1 to the world's unit, and a GIS
    // that applies it reads the same heights as the Float32 GeoTIFF.
    writeWorld(path("world"), method, rows, true);
    const ProgramRun scaled = inspect({"--world-heightmap", "map.tif", "--vrt", "map.vrt", "world"}, m_dir->path());
    QCOMPARE(scaled.exitCode, 0);
    const QJsonObject band = firstBand(gdalInfo({path("map.vrt")}));
    const HeightToUnit toUnit = *worldFile(method, rows, true).heightToUnit();
    QCOMPARE(band["scale"].toDouble(), toUnit.factor);
    QCOMPARE(band["offset"].toDouble(), toUnit.offset);
    QCOMPARE(band["unit"].toString(), QString("m"));
    const std::vector<float> heights = gdalCells(path("int16.tif"), kMapSize);
    const std::vector<float> units = gdalCells(path("map.tif"), kMapSize);
    QCOMPARE(heights.size(), units.size());
    for (std::size_t i = 0; i < heights.size(); i += 97) {
        if (heights[i] == -32768)
            continue;
        QVERIFY(std::abs(units[i] - (band["offset"].toDouble() + band["scale"].toDouble() * heights[i])) < 1e-3);
    }

    // The virtual raster names the tiles relative to itself: world and map move together.
    QVERIFY(QDir(m_dir->path()).mkdir("moved"));
    QVERIFY(QDir().rename(path("world"), path("moved/world")));
    QVERIFY(QFile::rename(path("plain.vrt"), path("moved/plain.vrt")));
    QCOMPARE(firstBand(gdalInfo({"-checksum", path("moved/plain.vrt")}))["checksum"].toInt(),
             firstBand(tiff)["checksum"].toInt());
}

void TestWorldPlace::sideFileTellsScaleAndPlace()
{
    writeWorld(path("world"), HeightMethod::Linear, Rows::Down, true);
    // A plain picture needs a side file too, for the scale and the place.
    const ProgramRun run = inspect({"--world-heightmap", "map.png", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject side = QJsonDocument::fromJson(testsupport::readFileBytes(path("map.json"))).object();
    QCOMPARE(side["format"].toString(), QString("tessaline-height-map"));
    QCOMPARE(side["offset"].toInt(), 32768);
    const HeightToUnit toUnit = *worldFile(HeightMethod::Linear, Rows::Down, true).heightToUnit();
    const QJsonObject scale = side["scale"].toObject();
    QCOMPARE(scale["low"].toDouble(), kLow);
    QCOMPARE(scale["high"].toDouble(), kHigh);
    QCOMPARE(scale["unit"].toString(), QString("m"));
    QCOMPARE(scale["factor"].toDouble(), toUnit.factor);
    QCOMPARE(scale["offset"].toDouble(), toUnit.offset);
    const QJsonObject georeference = side["georeference"].toObject();
    QCOMPARE(georeference["crs"].toString(), kUtm33);
    const std::array<double, 6> transform = expectedTransform(Rows::Down);
    QJsonArray expected;
    for (const double value : transform)
        expected.append(value);
    QCOMPARE(georeference["transform"].toArray(), expected);
}

// What lies at the virtual raster's name before the run.
enum class EarlierVrt { Ours, Users, Text };

void TestWorldPlace::virtualRasterReplacesOnlyOurs_data()
{
    QTest::addColumn<EarlierVrt>("earlier");
    QTest::addColumn<QString>("refusal"); // empty: replaced

    QTest::newRow("ours is replaced") << EarlierVrt::Ours << QString();
    QTest::newRow("a user's is left alone")
        << EarlierVrt::Users
        << "Cannot create file \"%1/world.vrt\". It is not a virtual raster written by tessaline-inspect; it is left "
           "as it is.";
    QTest::newRow("a user's JSON text is left alone")
        << EarlierVrt::Text
        << "Cannot create file \"%1/world.vrt\". It is a JSON text, not a virtual raster written by tessaline-inspect; "
           "it is left as it is.";
}

void TestWorldPlace::virtualRasterReplacesOnlyOurs()
{
    QFETCH(EarlierVrt, earlier);
    QFETCH(QString, refusal);
    writeWorld(path("world"), HeightMethod::Linear, Rows::Down, true);
    switch (earlier) {
    case EarlierVrt::Ours:
        QCOMPARE(inspect({"--vrt", "world.vrt", "world/05_05_conv.dat"}, m_dir->path()).exitCode, 0);
        break;
    case EarlierVrt::Users:
        QVERIFY(testsupport::writeFileBytes(path("world.vrt"),
                                            "<VRTDataset rasterXSize=\"1\" rasterYSize=\"1\">\n"
                                            "</VRTDataset>\n"));
        break;
    case EarlierVrt::Text:
        QVERIFY(testsupport::writeFileBytes(path("world.vrt"), "{\"layers\": []}\n"));
        break;
    }
    const QByteArray before = testsupport::readFileBytes(path("world.vrt"));

    const ProgramRun run = inspect({"--vrt", "world.vrt", "world"}, m_dir->path());
    if (refusal.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QVERIFY(testsupport::readFileBytes(path("world.vrt")) != before);
        QVERIFY(testsupport::readFileBytes(path("world.vrt")).startsWith("<!-- a world of height files"));
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.err).startsWith(QString("tessaline-inspect: %1\n").arg(refusal.arg(m_dir->path()))),
             run.err.constData());
    QCOMPARE(testsupport::readFileBytes(path("world.vrt")), before);
    QCOMPARE(testsupport::folderEntries(m_dir->path()), (QStringList {"world", "world.vrt"}));
}

void TestWorldPlace::virtualRasterRefusesNamesXmlCannotHold()
{
    // A tile whose name is no UTF-8 text: the virtual raster could not name
    // it, and GDAL would look for another file.
    writeWorld(path("world"), HeightMethod::Linear, Rows::Down, false);
    const QByteArray tile
        = testsupport::heightFile(9, 9, [](int, int) { return testsupport::linearHeights(7, kMultiplier); });
    // Qt names files by UTF-8 text only: the name's bytes come by a rename.
    QVERIFY(testsupport::writeFileBytes(path("world/09_09_conv.dat"), tile));
    QCOMPARE(std::rename(QFile::encodeName(path("world/09_09_conv.dat")).constData(),
                         testsupport::pathBytes(path("world"), "\xff_09_conv.dat").constData()),
             0);

    const ProgramRun run = inspect({"--vrt", "world.vrt", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(
        err.startsWith(QString("tessaline-inspect: Cannot create file \"%1\". The tile \"").arg(path("world.vrt"))),
        run.err.constData());
    QVERIFY2(err.contains("_09_conv.dat\" has a name that is no UTF-8 text or holds control characters, which a "
                          "virtual raster cannot name.\n"),
             run.err.constData());
    QCOMPARE(testsupport::folderEntries(m_dir->path()), QStringList {"world"});
}

void TestWorldPlace::scaleOfAnotherMethod_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<QString>("refused"); // the output named; empty: written

    QTest::newRow("a GeoTIFF in metres") << QStringList {"--world-heightmap", "map.tif"} << true << "map.tif";
    QTest::newRow("a picture's side file") << QStringList {"--world-heightmap", "map.png"} << true << "map.png";
    QTest::newRow("a virtual raster's scale") << QStringList {"--vrt", "world.vrt"} << true << "world.vrt";
    QTest::newRow("without a scale, Height1 as it is")
        << QStringList {"--world-heightmap", "map.tif", "--vrt", "world.vrt"} << false << QString();
}

void TestWorldPlace::scaleOfAnotherMethod()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, scaled);
    QFETCH(QString, refused);
    // One tile converted again with another multiplier than the world file's:
    // the world's scale no longer gives its heights.
    writeWorld(path("world"), HeightMethod::Linear, Rows::Down, scaled);
    const QByteArray tile = testsupport::heightFile(6, 6, [](int row, int column) {
        return testsupport::linearHeights(testsupport::worldTerrainKey(1, 1, row, column), 2 * kMultiplier);
    });
    QVERIFY(testsupport::writeFileBytes(path("world/06_06_conv.dat"), tile));

    const ProgramRun run = inspect(arguments + QStringList {"world"}, m_dir->path());
    // The tile fails the world file in any run; its heights as they are still go out.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains(QString("\"%1\" does not follow the world file").arg(path("world/06_06_conv.dat")).toUtf8()),
        run.err.constData());
    if (refused.isEmpty()) {
        QVERIFY(QFile::exists(path("map.tif")) && QFile::exists(path("world.vrt")));
        return;
    }
    const QString refusal = QString("tessaline-inspect: Cannot create file \"%1\". \"%2\" holds heights of linear, "
                                    "multiplier 46, not of linear, multiplier 23 as the world file says, so its "
                                    "heights in m would be wrong.\n")
                                .arg(path(refused), path("world/06_06_conv.dat"));
    QVERIFY2(QString::fromUtf8(run.err).contains(refusal), run.err.constData());
    QCOMPARE(testsupport::folderEntries(m_dir->path()), QStringList {"world"});
}

void TestWorldPlace::writeFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<bool>("earlier"); // a file of the map's kind at its name, kept as it was
    QTest::addColumn<int>("blocks");   // of 512 bytes, fewer than the map needs

    // The test world's picture packs into a few kilobytes.
    QTest::newRow("png") << "map.png" << false << false << 1;
    QTest::newRow("r16 over an earlier one") << "map.r16" << false << true << 64;
    QTest::newRow("tif, Int16") << "map.tif" << false << false << 64;
    QTest::newRow("tif, Float32") << "map.tif" << true << false << 64;
}

void TestWorldPlace::writeFailureLeavesNoFile()
{
    QFETCH(QString, output);
    QFETCH(bool, scaled);
    QFETCH(bool, earlier);
    QFETCH(int, blocks);
    writeWorld(path("world"), HeightMethod::Linear, Rows::Down, scaled);
    const QByteArray earlierMap(kTileSide * kTileSide * 2, '\x01');
    if (earlier)
        QVERIFY(testsupport::writeFileBytes(path(output), earlierMap));
    const QStringList entries = testsupport::folderEntries(m_dir->path());

    // Writes past the limit fail with EFBIG, as on a device that takes no
    // more, and the signal that would end the program is ignored. The side
    // files are not written, then.
    const ProgramRun run
        = testsupport::runProgram("/bin/sh",
                                  {"-c", QString("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(blocks),
                                   TESSALINE_INSPECT_PATH, "--world-heightmap", output, "world"},
                                  m_dir->path());
    QCOMPARE(run.exitCode, 1);
    const QString failure = QString("tessaline-inspect: Cannot write file \"%1\". ").arg(path(output));
    QVERIFY2(QString::fromUtf8(run.err).startsWith(failure), run.err.constData());
    QCOMPARE(testsupport::folderEntries(m_dir->path()), entries);
    if (earlier)
        QCOMPARE(testsupport::readFileBytes(path(output)), earlierMap);
}

QTEST_GUILESS_MAIN(TestWorldPlace)
#include "tst_worldplace.moc"
