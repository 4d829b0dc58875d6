// tessaline-cut: heights to keys and what the report says of them, tile names
// in every orientation drawn back by tessaline-inspect --world, the raster
// formats, resampling with --tiles, the refusals that write nothing, and height
// files identical to tessaline-convert's.

#include "ConversionJob.h"
#include "FileError.h"
#include "FileKinds.h"
#include "GeodataBitmap.h"
#include "HeightFileReader.h"
#include "LoadedRasterLibrary.h"
#include "RasterLibrary.h"
#include "Run.h"
#include "TerrainCut.h"
#include "TestSupport.h"
#include "WorldFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using testsupport::ProgramRun;

constexpr float kNoData = -9999;
constexpr double kMetresPerKey = 10;

// The GDAL module the build put beside the programs (the tests' own folder has none).
const RasterLibrary &builtGdal()
{
    static const RasterLibrary *library = [] {
        QLibrary module(QStringLiteral(TESSALINE_GDAL_MODULE_PATH));
        const auto entry = reinterpret_cast<RasterLibraryEntry>(module.resolve(kRasterLibraryEntry));
        return entry ? entry() : nullptr;
    }();
    if (!library)
        qFatal("The GDAL module %s did not load", TESSALINE_GDAL_MODULE_PATH);
    return *library;
}

ProgramRun runCut(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(TESSALINE_CUT_PATH, arguments, folder);
}

// A terrain whose every 256 × 256 block differs and has no symmetry, in whole
// keys of kMetresPerKey each: cut over 0:2550 it gives back exactly these keys.
int terrainKey(int x, int y)
{
    return (x / 2 + (y * 3) / 4 + (x * y) % 7 + (x / 256) * 37 + (y / 256) * 71) % 256;
}

using Heights = std::vector<float>;

Heights terrainHeights(int width, int height)
{
    Heights heights(std::size_t(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            heights[std::size_t(y * width + x)] = float(terrainKey(x, y) * kMetresPerKey);
    }
    return heights;
}

// An ESRI ASCII grid, top row first, as terrain tools write it.
QString writeAsciiGrid(const QString &path, int width, int height, const Heights &heights)
{
    QByteArray text = QStringLiteral("ncols %1\nnrows %2\nxllcorner 0\nyllcorner 0\ncellsize 30\nNODATA_value %3\n")
                          .arg(width)
                          .arg(height)
                          .arg(double(kNoData))
                          .toUtf8();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            text += QByteArray::number(double(heights[std::size_t(y * width + x)]), 'g', 9);
            text += x + 1 < width ? ' ' : '\n';
        }
    }
    return testsupport::writeFileBytes(path, text) ? path : QString();
}

QString writeInt16GeoTiff(const QString &path, int width, int height, const Heights &heights)
{
    std::vector<qint16> cells(heights.begin(), heights.end());
    QString error;
    const QByteArray tiff = builtGdal().encodeGeoTiffInt16(width, height, cells.data(), qint16(kNoData), &error);
    if (tiff.isEmpty())
        qWarning("%s", qPrintable(error));
    return !tiff.isEmpty() && testsupport::writeFileBytes(path, tiff) ? path : QString();
}

// The keys of the bitmap's pixels, top line first, as the terrain was given.
std::vector<int> bitmapKeysTopDown(const QByteArray &bitmap)
{
    std::vector<int> keys;
    for (int line = kTileSide - 1; line >= 0; --line) {
        for (int column = 0; column < kTileSide; ++column)
            keys.push_back(quint8(bitmap[bitmap::kClassicPixelOffset + (line * kTileSide + column) * 3]));
    }
    return keys;
}

std::vector<int> terrainKeysOfTile(int tileColumn, int tileRow)
{
    std::vector<int> keys;
    for (int y = 0; y < kTileSide; ++y) {
        for (int x = 0; x < kTileSide; ++x)
            keys.push_back(terrainKey(tileColumn * kTileSide + x, tileRow * kTileSide + y));
    }
    return keys;
}

// Raw cells with an ENVI header beside them: every bit of every height as
// given, infinite ones and doubles too large for a float included.
enum class CellType { Float32, Float64 };

QString writeEnvi(const QString &path, int width, int height, const std::vector<double> &heights, CellType type)
{
    QByteArray cells;
    for (const double h : heights) {
        switch (type) {
        case CellType::Float32: {
            const float cell = float(h);
            cells.append(reinterpret_cast<const char *>(&cell), sizeof cell);
            break;
        }
        case CellType::Float64:
            cells.append(reinterpret_cast<const char *>(&h), sizeof h);
            break;
        }
    }
    // ENVI's data types: 4 is a 32-bit float, 5 a 64-bit one.
    const QByteArray header = QStringLiteral("ENVI\nsamples = %1\nlines = %2\nbands = 1\nheader offset = 0\n"
                                             "file type = ENVI Standard\ndata type = %3\ninterleave = bsq\n"
                                             "byte order = 0\n")
                                  .arg(width)
                                  .arg(height)
                                  .arg(type == CellType::Float32 ? 4 : 5)
                                  .toUtf8();
    QString headerPath = path;
    headerPath.replace(QStringLiteral(".img"), QStringLiteral(".hdr"));
    return testsupport::writeFileBytes(path, cells) && testsupport::writeFileBytes(headerPath, header) ? path
                                                                                                       : QString();
}

// The world file a cut left in folder.
std::optional<WorldFile> worldIn(const QString &folder)
{
    const QString path = worldFilePathIn(folder);
    const QByteArray bytes = testsupport::readFileBytes(path);
    if (bytes.isEmpty())
        return std::nullopt;
    return parseWorldFile(bytes, path);
}

QByteArray sha256Of(const QString &path)
{
    return QCryptographicHash::hash(testsupport::readFileBytes(path), QCryptographicHash::Sha256).toHex();
}

// The world's tiles as world.json lists them, by name.
QStringList listedTiles(const WorldFile &world)
{
    QStringList names;
    for (const WorldFileTile &tile : world.tiles)
        names << tile.bitmap;
    return names;
}

// What befalls a cut once it has read up to a row.
enum class Mishap {
    StopRequest, // as Ctrl+C would, while the cut writes
    ReadError,   // a raster damaged part-way
};

// A raster that raises a stop request, or fails, once the cut has read up to a row.
class StoppingRaster final : public Raster {
public:
    StoppingRaster(std::unique_ptr<Raster> raster, int stopAtRow, std::atomic<bool> &stop, Mishap mishap)
        : m_raster(std::move(raster))
        , m_stopAtRow(stopAtRow)
        , m_stop(stop)
        , m_mishap(mishap)
    {
    }
    QSize size() const override { return m_raster->size(); }
    int bandCount() const override { return m_raster->bandCount(); }
    std::optional<double> noDataValue(int band) const override { return m_raster->noDataValue(band); }
    QString units(int band) const override { return m_raster->units(band); }
    bool readRows(int band, QSize readSize, int firstRow, int rowCount, float *cells, QString *error) override
    {
        if (firstRow >= m_stopAtRow) {
            switch (m_mishap) {
            case Mishap::StopRequest:
                m_stop = true;
                break;
            case Mishap::ReadError:
                *error = QStringLiteral("A block is damaged");
                return false;
            }
        }
        return m_raster->readRows(band, readSize, firstRow, rowCount, cells, error);
    }
    std::optional<std::array<double, 6>> geoTransform() const override { return m_raster->geoTransform(); }
    QString crsWkt() const override { return m_raster->crsWkt(); }
    QString crsHeightUnit() const override { return m_raster->crsHeightUnit(); }
    void boundBlockCache(int band, QSize readSize, int rowCount) override
    {
        m_raster->boundBlockCache(band, readSize, rowCount);
    }

private:
    std::unique_ptr<Raster> m_raster;
    int m_stopAtRow;
    std::atomic<bool> &m_stop;
    Mishap m_mishap;
};

class StoppingLibrary final : public RasterLibrary {
public:
    StoppingLibrary(int stopAtRow, std::atomic<bool> &stop, Mishap mishap = Mishap::StopRequest)
        : m_stopAtRow(stopAtRow)
        , m_stop(stop)
        , m_mishap(mishap)
    {
    }
    QString unavailableReason() const override { return {}; }
    std::unique_ptr<Raster> open(const QString &path, QString *error) const override
    {
        std::unique_ptr<Raster> raster = builtGdal().open(path, error);
        return raster ? std::make_unique<StoppingRaster>(std::move(raster), m_stopAtRow, m_stop, m_mishap) : nullptr;
    }
    QByteArray encodeGeoTiffInt16(int width, int height, const qint16 *cells, qint16 noData,
                                  QString *error) const override
    {
        return builtGdal().encodeGeoTiffInt16(width, height, cells, noData, error);
    }
    std::unique_ptr<RasterWriter> createGeoTiff(const QString &path, const GeoTiffLayout &layout,
                                                QString *error) const override
    {
        return builtGdal().createGeoTiff(path, layout, error);
    }

private:
    int m_stopAtRow;
    std::atomic<bool> &m_stop;
    Mishap m_mishap;
};

// Cuts in-process through the built module, recording in a run of its own.
struct CutResult {
    std::optional<CutReport> report;
    RunReport run;
};

CutResult cutInProcess(const CutSettings &settings, const QString &raster, const RasterLibrary &library = builtGdal(),
                       const std::atomic<bool> &stopRequested = false)
{
    Run run(RunWork::Cut, kFileKindRule);
    CutResult result;
    result.report = TerrainCut(settings, library).cut(run, raster, stopRequested);
    result.run = run.report();
    return result;
}

} // namespace

class TestTerrainCut : public QObject {
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void tileNames_data();
    void tileNames();
    void sizeRefusals_data();
    void sizeRefusals();
    void orientationsDrawBack_data();
    void orientationsDrawBack();
    void rasterFormats_data();
    void rasterFormats();
    void resampling_data();
    void resampling();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void convertedLikeTheConverter_data();
    void convertedLikeTheConverter();
    void worldFileGivesHeights_data();
    void worldFileGivesHeights();
    void faults_data();
    void faults();
    void rasterPaths_data();
    void rasterPaths();
    void interrupted_data();
    void interrupted();
    void recut_data();
    void recut();
    void usageErrors_data();
    void usageErrors();
    void erodedBeforeTheKeys();
};

void TestTerrainCut::keys_data()
{
    QTest::addColumn<HeightMethod>("method");
    QTest::addColumn<Heights>("heights");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<double>("maxError");
    QTest::addColumn<double>("meanError");
    QTest::addColumn<qint64>("clamped");
    QTest::addColumn<qint64>("noData");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const HeightMethod linear = HeightMethod::Linear;
    const HeightMethod table = HeightMethod::Table;
    const float infinity = std::numeric_limits<float>::infinity();
    QTest::newRow("ends and middle") << linear << Heights {0, 255, 127.5f} << 0.0 << 255.0 << QList<int> {0, 255, 128}
                                     << 0.5 << 0.5 / 3 << qint64(0) << qint64(0);
    QTest::newRow("rounds to the nearest key")
        << linear << Heights {100, 101.4f, 101.6f} << 100.0 << 355.0 << QList<int> {0, 1, 2} << 0.4 << (0.4 + 0.4) / 3
        << qint64(0) << qint64(0);
    QTest::newRow("clamped both ways, not in the errors")
        << linear << Heights {-50, 20, 600} << 0.0 << 510.0 << QList<int> {0, 10, 255} << 0.0 << 0.0 << qint64(2)
        << qint64(0);
    QTest::newRow("no-data value and NaN get key 0") << linear << Heights {kNoData, nan, 255} << 0.0 << 255.0
                                                     << QList<int> {0, 0, 255} << 0.0 << 0.0 << qint64(0) << qint64(2);
    QTest::newRow("infinite heights are no data") << linear << Heights {infinity, -infinity, 255} << 0.0 << 255.0
                                                  << QList<int> {0, 0, 255} << 0.0 << 0.0 << qint64(0) << qint64(2);
    // The table gives heights to keys 56 to 165 only: the scale spans those,
    // and clamping lands on them too.
    QTest::newRow("table: the palette's keys, ends and middle")
        << table << Heights {0, 109, 54.5f} << 0.0 << 109.0 << QList<int> {56, 165, 111} << 0.5 << 0.5 / 3 << qint64(0)
        << qint64(0);
    QTest::newRow("table: clamped to the palette's keys")
        << table << Heights {-1, 200, nan} << 0.0 << 109.0 << QList<int> {56, 165, 0} << 0.0 << 0.0 << qint64(2)
        << qint64(1);
    QTest::newRow("one height: every key 0")
        << linear << Heights {7, 7} << 7.0 << 7.0 << QList<int> {0, 0} << 0.0 << 0.0 << qint64(0) << qint64(0);

    // Long enough that whole stretches of plain cells go another way than the
    // stretch around the odd ones; every key must come out the same regardless.
    Heights run;
    QList<int> runKeys;
    for (int cell = 0; cell < 5000; ++cell) {
        run.push_back(float(cell % 255) + 0.25f);
        runKeys << cell % 255;
    }
    const std::size_t middle = run.size() / 2;
    const std::array<std::pair<float, int>, 4> odd {{{nan, 0}, {kNoData, 0}, {300, 255}, {-1, 0}}};
    for (std::size_t index = 0; index < odd.size(); ++index) {
        run[middle + index] = odd[index].first;
        runKeys[qsizetype(middle + index)] = odd[index].second;
    }
    QTest::newRow("a long run, odd cells in its middle")
        << linear << run << 0.0 << 255.0 << runKeys << 0.25 << 0.25 << qint64(2) << qint64(2);
}

void TestTerrainCut::keys()
{
    QFETCH(HeightMethod, method);
    QFETCH(Heights, heights);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<int>, keys);
    QFETCH(double, maxError);
    QFETCH(double, meanError);
    QFETCH(qint64, clamped);
    QFETCH(qint64, noData);

    std::vector<quint8> given(heights.size());
    KeyTally tally;
    heightsToKeys(heights, WorldScale {low, high, kUnknownUnit, keySpanOf(method)}, double(kNoData), given.data(),
                  tally);
    QCOMPARE(QList<int>(given.begin(), given.end()), keys);
    QVERIFY(std::abs(tally.maxError - maxError) < 1e-4);
    QVERIFY(std::abs(tally.meanError() - meanError) < 1e-4);
    QCOMPARE(tally.clamped, clamped);
    QCOMPARE(tally.noData, noData);

    FoundRange range;
    widenRange(heights, double(kNoData), range);
    FoundRange expected;
    for (const float height : heights) {
        if (!std::isfinite(height) || height == kNoData)
            continue;
        expected = expected.any
            ? FoundRange {std::min(expected.low, double(height)), std::max(expected.high, double(height)), true}
            : FoundRange {height, height, true};
    }
    QCOMPARE(range.any, expected.any);
    QCOMPARE(range.low, expected.low);
    QCOMPARE(range.high, expected.high);
}

void TestTerrainCut::tileNames_data()
{
    QTest::addColumn<WorldOrientation>("orientation");
    QTest::addColumn<QStringList>("expected"); // a world 2 × 2 tiles, origin 10,20, north-west first

    QTest::newRow("rows down") << WorldOrientation {RowDirection::Down, AxisOrder::FirstIsColumn}
                               << QStringList {"10_20", "11_20", "10_21", "11_21"};
    QTest::newRow("rows up: the south-west tile is the origin")
        << WorldOrientation {RowDirection::Up, AxisOrder::FirstIsColumn}
        << QStringList {"10_21", "11_21", "10_20", "11_20"};
    QTest::newRow("row first") << WorldOrientation {RowDirection::Down, AxisOrder::FirstIsRow}
                               << QStringList {"20_10", "20_11", "21_10", "21_11"};
    QTest::newRow("row first, rows up") << WorldOrientation {RowDirection::Up, AxisOrder::FirstIsRow}
                                        << QStringList {"21_10", "21_11", "20_10", "20_11"};
}

void TestTerrainCut::tileNames()
{
    QFETCH(WorldOrientation, orientation);
    QStringList names;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column)
            names << tileName(column, row, 2, {10, 20}, orientation);
    }
    QFETCH(QStringList, expected);
    QCOMPARE(names, expected);
}

void TestTerrainCut::sizeRefusals_data()
{
    QTest::addColumn<QSize>("cells");
    QTest::addColumn<QString>("suggestion"); // empty: cut as it is

    QTest::newRow("whole tiles") << QSize(512, 256) << QString();
    QTest::newRow("rounded to the nearest") << QSize(1000, 700) << QStringLiteral("--tiles 4x3");
    QTest::newRow("at least one tile") << QSize(100, 1) << QStringLiteral("--tiles 1x1");
    QTest::newRow("at most what --tiles takes") << QSize(40000, 300) << QStringLiteral("--tiles 100x1");
}

void TestTerrainCut::sizeRefusals()
{
    QFETCH(QSize, cells);
    QFETCH(QString, suggestion);
    const std::optional<QString> refusal = sizeRefusal(cells);
    QCOMPARE(refusal.has_value(), !suggestion.isEmpty());
    if (refusal)
        QVERIFY2(refusal->contains(suggestion), qPrintable(*refusal));
}

void TestTerrainCut::orientationsDrawBack_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("rows down") << QStringList {};
    QTest::newRow("rows up") << QStringList {"--y-up"};
    QTest::newRow("row first") << QStringList {"--swap-axes"};
    QTest::newRow("row first, rows up") << QStringList {"--y-up", "--swap-axes"};
}

// Each orientation's tiles, drawn by --world with the same options, give the
// same picture as the default's; the default's tiles hold the raster's blocks.
void TestTerrainCut::orientationsDrawBack()
{
    QFETCH(QStringList, options);
    const QTemporaryDir folder;
    const int width = 3 * kTileSide;
    const int height = 2 * kTileSide;
    const QString raster
        = writeInt16GeoTiff(folder.filePath("terrain.tif"), width, height, terrainHeights(width, height));
    QVERIFY(!raster.isEmpty());

    auto cutAndDraw = [&](const QString &name, const QStringList &orientation) {
        const QString tiles = folder.filePath(name);
        QDir().mkpath(tiles);
        const ProgramRun cut
            = runCut(QStringList {"--convert", "--origin", "3,4", "--range", "0:2550", "--output-dir", tiles, raster}
                         + orientation,
                     folder.path());
        if (cut.exitCode != 0)
            qWarning("%s", cut.err.constData());
        const QString map = folder.filePath(name + ".png");
        const ProgramRun draw = testsupport::runProgram(
            TESSALINE_INSPECT_PATH, QStringList {"--world", map, tiles} + orientation, folder.path());
        return cut.exitCode == 0 && draw.exitCode == 0 ? QImage(map) : QImage();
    };
    const QImage expected = cutAndDraw("default", {});
    const QImage drawn = cutAndDraw("oriented", options);
    QVERIFY(!expected.isNull());
    QCOMPARE(drawn, expected);

    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QString tile = folder.filePath(QStringLiteral("default/%1_%2.bmp")
                                                     .arg(3 + column, 2, 10, QChar(u'0'))
                                                     .arg(4 + row, 2, 10, QChar(u'0')));
            QCOMPARE(bitmapKeysTopDown(testsupport::readFileBytes(tile)), terrainKeysOfTile(column, row));
        }
    }
}

enum class Format { AsciiGrid, FloatGeoTiff, Png16 };

void TestTerrainCut::rasterFormats_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<bool>("hasNoData");
    QTest::newRow("ESRI ASCII grid with no-data cells") << Format::AsciiGrid << true;
    QTest::newRow("float GeoTIFF with no-data cells") << Format::FloatGeoTiff << true;
    QTest::newRow("16-bit PNG") << Format::Png16 << false;
}

// Every format reads with its north up; no-data cells get key 0 and stay out of
// the range and the errors.
void TestTerrainCut::rasterFormats()
{
    QFETCH(Format, format);
    QFETCH(bool, hasNoData);
    const QTemporaryDir folder;
    const int width = 2 * kTileSide;
    const int height = kTileSide;
    Heights heights = terrainHeights(width, height);
    // Below and above every height there is, so they would show in the range.
    const QList<QPoint> noDataCells {{0, 0}, {300, 17}, {511, 255}};
    if (hasNoData) {
        for (const QPoint cell : noDataCells)
            heights[std::size_t(cell.y() * width + cell.x())] = kNoData;
    }
    QString raster;
    switch (format) {
    case Format::AsciiGrid:
        raster = writeAsciiGrid(folder.filePath("terrain.asc"), width, height, heights);
        break;
    case Format::FloatGeoTiff: {
        const QString translate = QStandardPaths::findExecutable("gdal_translate");
        if (translate.isEmpty())
            QSKIP("gdal_translate (gdal-bin) is not installed");
        const QString grid = writeAsciiGrid(folder.filePath("grid.asc"), width, height, heights);
        raster = folder.filePath("terrain.tif");
        const ProgramRun run
            = testsupport::runProgram(translate, {"-q", "-ot", "Float32", grid, raster}, folder.path());
        QCOMPARE(run.exitCode, 0);
        QFile::remove(grid);
        break;
    }
    case Format::Png16: {
        QImage image(width, height, QImage::Format_Grayscale16);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                reinterpret_cast<quint16 *>(image.scanLine(y))[x] = quint16(heights[std::size_t(y * width + x)]);
        }
        raster = folder.filePath("terrain.png");
        QVERIFY(image.save(raster));
        break;
    }
    }
    QVERIFY(!raster.isEmpty());
    const QString tiles = folder.filePath("tiles");
    QDir().mkpath(tiles);

    const ProgramRun run = runCut({"--json", "--output-dir", tiles, raster}, folder.path());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(report["tiles"].toArray(), QJsonArray({"00_00.bmp", "01_00.bmp"}));
    QCOMPARE(report["noData"].toInt(), hasNoData ? noDataCells.size() : 0);
    QCOMPARE(report["clamped"].toInt(), 0);
    const Heights withData = [&] {
        Heights kept;
        std::copy_if(heights.begin(), heights.end(), std::back_inserter(kept), [](float h) { return h != kNoData; });
        return kept;
    }();
    const double low = *std::min_element(withData.begin(), withData.end());
    const double high = *std::max_element(withData.begin(), withData.end());
    QCOMPARE(report["low"].toDouble(), low);
    QCOMPARE(report["high"].toDouble(), high);
    QCOMPARE(report["unitsPerKey"].toDouble(), (high - low) / 255);
    QVERIFY(report["maxError"].toDouble() <= (high - low) / 255 / 2 + 1e-9);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList {QFileInfo(raster).fileName()});

    for (int column = 0; column < 2; ++column) {
        const std::vector<int> keys
            = bitmapKeysTopDown(testsupport::readFileBytes(QStringLiteral("%1/0%2_00.bmp").arg(tiles).arg(column)));
        for (int y = 0; y < height; y += 17) {
            for (int x = 0; x < kTileSide; x += 13) {
                const float h = heights[std::size_t(y * width + column * kTileSide + x)];
                const int expected = h == kNoData ? 0 : int(std::lround((h - low) * 255 / (high - low)));
                QCOMPARE(keys[std::size_t(y * kTileSide + x)], expected);
            }
        }
        if (hasNoData)
            QCOMPARE(keys[column == 0 ? 0 : std::size_t(17 * kTileSide + 300 - kTileSide)], 0);
    }
}

void TestTerrainCut::resampling_data()
{
    QTest::addColumn<QSize>("tiles");
    QTest::newRow("enlarged") << QSize(3, 2);
    QTest::newRow("shrunk") << QSize(1, 1);
}

// A ramp from west to east stays a ramp at any size: keys grow along each line
// and span the scale, whose range comes from the resampled raster.
void TestTerrainCut::resampling()
{
    QFETCH(QSize, tiles);
    const QTemporaryDir folder;
    const int width = 2 * kTileSide;
    const int height = kTileSide;
    Heights heights(std::size_t(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            heights[std::size_t(y * width + x)] = float(1000 + x * 2);
    }
    const QString raster = writeAsciiGrid(folder.filePath("ramp.asc"), width, height, heights);
    CutSettings settings;
    settings.tiles = tiles;
    settings.outputFolder = folder.filePath("tiles");
    QDir().mkpath(settings.outputFolder);

    const CutResult cut = cutInProcess(settings, raster);
    QCOMPARE(cut.run.failures, QStringList());
    QVERIFY(cut.report);
    QCOMPARE(cut.report->tiles.size(), tiles.width() * tiles.height());
    QStringList names = cut.report->tiles;
    names << kWorldFileName;
    names.sort();
    QCOMPARE(QDir(settings.outputFolder).entryList(QDir::Files), names);
    // The resampled ends lie near the raster's own: within one cell's rise.
    QVERIFY(std::abs(cut.report->scale.low - 1000) <= 4);
    QVERIFY(std::abs(cut.report->scale.high - (1000 + (width - 1) * 2)) <= 4);

    std::vector<int> line; // the middle line across the world, west to east
    for (int column = 0; column < tiles.width(); ++column) {
        const QString tile = QStringLiteral("%1/%2_00.bmp").arg(settings.outputFolder).arg(column, 2, 10, QChar(u'0'));
        const std::vector<int> keys = bitmapKeysTopDown(testsupport::readFileBytes(tile));
        line.insert(line.end(), keys.begin() + 128 * kTileSide, keys.begin() + 129 * kTileSide);
    }
    QCOMPARE(line.front(), 0);
    QCOMPARE(line.back(), 255);
    QVERIFY(std::is_sorted(line.begin(), line.end()));

    // The world's north-west corner stays the raster's; its cells are the
    // raster's 30 m cells stretched or shrunk to the tiles.
    const std::optional<WorldFile> world = worldIn(settings.outputFolder);
    QVERIFY(world && world->georeference);
    const std::array<double, 6> expected {0, 30.0 * width / (tiles.width() * kTileSide),   0, 30.0 * height,
                                          0, -30.0 * height / (tiles.height() * kTileSide)};
    QCOMPARE(world->georeference->transform, expected);
}

enum class Refusal { NamesPast99, NotWholeTiles, OutputOfAnotherKind, FolderAtWorldFile, NoGdal, MissingRaster };

void TestTerrainCut::refusalsWriteNothing_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("reason");
    QTest::newRow("names past 99") << Refusal::NamesPast99
                                   << QStringLiteral("would be numbered up to 100, but tile names have two digits");
    QTest::newRow("not whole tiles") << Refusal::NotWholeTiles << QStringLiteral("--tiles 2x1 resamples it");
    QTest::newRow("a later tile's name holds a height file")
        << Refusal::OutputOfAnotherKind << QStringLiteral("It is a converted height file, not a bitmap");
    QTest::newRow("a folder in the world file's place")
        << Refusal::FolderAtWorldFile << QStringLiteral("Is a directory");
    QTest::newRow("GDAL not loaded") << Refusal::NoGdal << QStringLiteral("GDAL could not be loaded: ");
    QTest::newRow("no raster by that name") << Refusal::MissingRaster << QStringLiteral("No such file or directory");
}

// A refused cut fails naming the file and why, and leaves every folder as it
// was: no tile, no side file beside the raster, the file in the way untouched.
void TestTerrainCut::refusalsWriteNothing()
{
    QFETCH(Refusal, refusal);
    QFETCH(QString, reason);
    const QTemporaryDir folder;
    const QString tiles = folder.filePath("tiles");
    QDir().mkpath(tiles);
    const int width = refusal == Refusal::NotWholeTiles ? 2 * kTileSide - 20 : 2 * kTileSide;
    const QString raster
        = writeAsciiGrid(folder.filePath("terrain.asc"), width, kTileSide, terrainHeights(width, kTileSide));
    CutSettings settings;
    settings.outputFolder = tiles;
    settings.convert = true;
    const RasterLibrary *library = &builtGdal();
    QString cutFile = raster;
    QString failingFile = raster;
    switch (refusal) {
    case Refusal::NamesPast99:
        settings.origin = {99, 0};
        break;
    case Refusal::NotWholeTiles:
        break;
    case Refusal::OutputOfAnotherKind:
        failingFile = tiles + "/01_00.bmp";
        QVERIFY(testsupport::writeFileBytes(failingFile,
                                            testsupport::heightFile(1, 0, [](int, int) { return THeightCell {}; })));
        break;
    case Refusal::FolderAtWorldFile:
        failingFile = tiles + "/world.json";
        QVERIFY(QDir().mkpath(failingFile));
        break;
    case Refusal::NoGdal:
        // The tests' folder holds no module: the loader finds none.
        library = &gdalModule();
        break;
    case Refusal::MissingRaster:
        cutFile = failingFile = folder.filePath("terain.asc");
        break;
    }
    const QStringList before = QDir(tiles).entryList(QDir::Files);
    const QByteArray inTheWay = testsupport::readFileBytes(tiles + "/01_00.bmp");

    const CutResult cut = cutInProcess(settings, cutFile, *library);
    QVERIFY(!cut.report);
    QCOMPARE(cut.run.failed, 1);
    QCOMPARE(cut.run.exitStatus(), 1);
    QCOMPARE(cut.run.failures.size(), 1);
    QVERIFY2(cut.run.failures.first().contains(u'"' + failingFile + u'"'), qPrintable(cut.run.failures.first()));
    QVERIFY2(cut.run.failures.first().contains(reason), qPrintable(cut.run.failures.first()));
    QCOMPARE(QDir(tiles).entryList(QDir::Files), before);
    QCOMPARE(testsupport::readFileBytes(tiles + "/01_00.bmp"), inTheWay);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList {"terrain.asc"});
}

void TestTerrainCut::convertedLikeTheConverter_data()
{
    QTest::addColumn<QStringList>("method");
    QTest::newRow("linear, 23 by default") << QStringList {};
    QTest::newRow("linear, 7") << QStringList {"--multiplier", "7"};
    QTest::newRow("table") << QStringList {"--method", "table"};
}

// Each tile's height file is, byte for byte, what tessaline-convert writes from
// the tile's bitmap, header map numbers included.
void TestTerrainCut::convertedLikeTheConverter()
{
    QFETCH(QStringList, method);
    const QTemporaryDir folder;
    const QString raster = writeAsciiGrid(folder.filePath("terrain.asc"), 2 * kTileSide, kTileSide,
                                          terrainHeights(2 * kTileSide, kTileSide));
    QDir().mkpath(folder.filePath("cut"));
    QDir().mkpath(folder.filePath("converted"));
    const ProgramRun cut
        = runCut(QStringList {"--convert", "--origin", "12,34", "--output-dir", "cut", raster} + method, folder.path());
    QCOMPARE(cut.exitCode, 0);
    const QStringList bitmaps {"cut/12_34.bmp", "cut/13_34.bmp"};
    const ProgramRun convert = testsupport::runProgram(
        TESSALINE_CONVERT_PATH, QStringList {"--output-dir", "converted"} + method + bitmaps, folder.path());
    QCOMPARE(convert.exitCode, 0);
    for (const QString name : {"12_34_conv.dat", "13_34_conv.dat"}) {
        const QByteArray written = testsupport::readFileBytes(folder.filePath("cut/" + name));
        QCOMPARE(written.size(), 393234);
        QVERIFY2(written == testsupport::readFileBytes(folder.filePath("converted/" + name)), qPrintable(name));
    }
}

enum class Terrain { Land, SeaFloor };
enum class Crs { None, Utm };

void TestTerrainCut::worldFileGivesHeights_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Terrain>("terrain");
    QTest::addColumn<Crs>("crs");

    const QStringList table {"--method", "table"};
    QTest::newRow("linear, the data's range") << QStringList {} << Terrain::Land << Crs::None;
    QTest::newRow("table, the data's range") << table << Terrain::Land << Crs::None;
    QTest::newRow("linear ×7, a range wider than the data")
        << QStringList {"--multiplier", "7", "--range", "-3000:9000"} << Terrain::Land << Crs::Utm;
    QTest::newRow("table, a range wider than the data")
        << table + QStringList {"--range", "-3000:9000"} << Terrain::Land << Crs::None;
    QTest::newRow("linear, a sea floor below zero") << QStringList {} << Terrain::SeaFloor << Crs::Utm;
    QTest::newRow("table, a sea floor below zero") << table << Terrain::SeaFloor << Crs::Utm;
}

// Every cell's converted Height1, read through the world file's scale, gives
// back the raster's height within half a key's step, whichever method chose
// the keys: the table cut loses no cell to a key without a height. The world
// file places the world where the raster lies.
void TestTerrainCut::worldFileGivesHeights()
{
    QFETCH(QStringList, options);
    QFETCH(Terrain, terrain);
    QFETCH(Crs, crs);
    const QTemporaryDir folder;
    const int width = 2 * kTileSide;
    const int height = kTileSide;
    std::vector<float> heights(std::size_t(width * height));
    const double floor = terrain == Terrain::SeaFloor ? -4200.5 : 120.25;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            heights[std::size_t(y * width + x)] = float(floor + ((x * 37 + y * 53) % 3100) * 1.75 + (x % 3) * 0.3);
    }
    // Placed at 500,000 m east, 4,000,000 m north, 30 m cells.
    const QString grid = writeAsciiGrid(folder.filePath("terrain.asc"), width, height, heights);
    QVERIFY(!grid.isEmpty());
    QByteArray text = testsupport::readFileBytes(grid);
    text.replace("xllcorner 0\nyllcorner 0", "xllcorner 500000\nyllcorner 4000000");
    QVERIFY(testsupport::writeFileBytes(grid, text));
    QString raster = grid;
    if (crs == Crs::Utm) {
        const QString translate = QStandardPaths::findExecutable("gdal_translate");
        if (translate.isEmpty())
            QSKIP("gdal_translate (gdal-bin) is not installed");
        raster = folder.filePath("terrain.tif");
        const ProgramRun run = testsupport::runProgram(
            translate, {"-q", "-a_srs", "EPSG:32633", "-ot", "Float32", grid, raster}, folder.path());
        QCOMPARE(run.exitCode, 0);
    }
    const QString tiles = folder.filePath("tiles");
    QDir().mkpath(tiles);

    const ProgramRun cut = runCut(QStringList {"--convert", "--output-dir", tiles, raster} + options, folder.path());
    QCOMPARE(cut.err, QByteArray());
    QCOMPARE(cut.exitCode, 0);
    const std::optional<WorldFile> world = worldIn(tiles);
    QVERIFY(world);
    QVERIFY(world->scale);
    const std::optional<HeightToUnit> toUnit = world->heightToUnit();
    QVERIFY(toUnit);
    const double halfStep = world->scale->unitsPerKey() / 2;

    HeightFileReader reader;
    HeightFileReading reading;
    double worst = 0;
    for (int column = 0; column < 2; ++column) {
        const QString name = QStringLiteral("0%1_00").arg(column);
        reader.read(tiles + u'/' + name + kOutputSuffix, reading);
        QVERIFY(reading.isWellFormed());
        for (int cell = 0; cell < kGridCells; ++cell) {
            // The grid goes bottom-up, as the bitmap's lines do.
            const int y = kTileSide - 1 - cell / kTileSide;
            const int x = column * kTileSide + cell % kTileSide;
            const double expected = heights[std::size_t(y * width + x)];
            const double read = (*toUnit)(reading.grid[std::size_t(cell)].Height1);
            worst = std::max(worst, std::abs(read - expected));
        }
        const QString bitmap = tiles + u'/' + name + ".bmp";
        QCOMPARE(world->tiles[column].bitmap, name + ".bmp");
        QCOMPARE(world->tiles[column].sha256, sha256Of(bitmap));
    }
    QVERIFY2(worst <= halfStep * (1 + 1e-9), qPrintable(QStringLiteral("%1 > %2").arg(worst).arg(halfStep)));

    QCOMPARE(world->source, QFileInfo(raster).fileName());
    QCOMPARE(world->box.columns, 2);
    QCOMPARE(world->box.rows, 1);
    QCOMPARE(world->scale->keys, keySpanOf(options.contains("table") ? HeightMethod::Table : HeightMethod::Linear));
    QCOMPARE(world->scale->unit, crs == Crs::Utm ? QStringLiteral("m") : kUnknownUnit);
    QVERIFY(world->georeference);
    const std::array<double, 6> placed {500000, 30, 0, 4000000 + 30.0 * height, 0, -30};
    QCOMPARE(world->georeference->transform, placed);
    QCOMPARE(world->georeference->crsWkt.contains("UTM zone 33N"), crs == Crs::Utm);
    QCOMPARE(world->georeference->crsWkt.isEmpty(), crs == Crs::None);
}

enum class Fault { OneInfiniteCell, AllInfinite, TooLargeForFloat, RangeWithoutFiniteSpan };

void TestTerrainCut::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("refusal"); // empty: the cut goes ahead

    QTest::newRow("one +Inf cell is no data") << Fault::OneInfiniteCell << QString();
    QTest::newRow("only +Inf cells: no data at all")
        << Fault::AllInfinite << QStringLiteral("It holds no cells with data");
    QTest::newRow("a double too large for a float is no data") << Fault::TooLargeForFloat << QString();
    QTest::newRow("a range whose span overflows")
        << Fault::RangeWithoutFiniteSpan << QStringLiteral("spans no finite number of units per key");
}

// Heights no key can stand for never make keys of 0 with an infinite step:
// an infinite cell is no data, counted as such, and a scale that is not finite
// is refused before anything is written.
void TestTerrainCut::faults()
{
    QFETCH(Fault, fault);
    QFETCH(QString, refusal);
    const QTemporaryDir folder;
    const int width = 2 * kTileSide;
    const int height = kTileSide;
    std::vector<double> heights(std::size_t(width * height));
    for (std::size_t cell = 0; cell < heights.size(); ++cell)
        heights[cell] = double(cell % 1000);
    const std::size_t odd = 300 * 7 + 41;
    CellType type = CellType::Float32;
    CutSettings settings;
    switch (fault) {
    case Fault::OneInfiniteCell:
        heights[odd] = std::numeric_limits<double>::infinity();
        break;
    case Fault::AllInfinite:
        std::fill(heights.begin(), heights.end(), std::numeric_limits<double>::infinity());
        break;
    case Fault::TooLargeForFloat:
        heights[odd] = 1e300;
        type = CellType::Float64;
        break;
    case Fault::RangeWithoutFiniteSpan:
        settings.low = -1e308;
        settings.high = 1e308;
        break;
    }
    const QString raster = writeEnvi(folder.filePath("terrain.img"), width, height, heights, type);
    QVERIFY(!raster.isEmpty());
    settings.outputFolder = folder.filePath("tiles");
    QDir().mkpath(settings.outputFolder);

    const CutResult cut = cutInProcess(settings, raster);
    if (!refusal.isEmpty()) {
        QVERIFY(!cut.report);
        QCOMPARE(cut.run.exitStatus(), 1);
        QCOMPARE(cut.run.failures.size(), 1);
        QVERIFY2(cut.run.failures.first().contains(refusal), qPrintable(cut.run.failures.first()));
        QCOMPARE(testsupport::folderEntries(settings.outputFolder), QStringList {});
        return;
    }
    QCOMPARE(cut.run.failures, QStringList());
    QCOMPARE(cut.run.exitStatus(), 0);
    QVERIFY(cut.report);
    QCOMPARE(cut.report->tally.noData, 1);
    QCOMPARE(cut.report->scale.low, 0.0);
    QCOMPARE(cut.report->scale.high, 999.0);
    QVERIFY(scaleText(cut.report->scale.unitsPerKey(), {}).endsWith("3.92"));
    const std::optional<WorldFile> world = worldIn(settings.outputFolder);
    QVERIFY(world && world->scale);
    QCOMPARE(world->scale->high, 999.0);
    const std::vector<int> keys = bitmapKeysTopDown(testsupport::readFileBytes(settings.outputFolder + "/00_00.bmp"));
    QCOMPARE(keys[odd % width + (odd / width) * kTileSide], 0);
    QCOMPARE(keys[1], int(std::lround(heights[1] * 255 / 999)));
}

enum class RasterPath { Fifo, GdalVirtualPath };

void TestTerrainCut::rasterPaths_data()
{
    QTest::addColumn<RasterPath>("path");
    QTest::newRow("a FIFO is refused at once") << RasterPath::Fifo;
    QTest::newRow("a GDAL virtual path is no file, yet cuts") << RasterPath::GdalVirtualPath;
}

// The cut asks of what it opens what the converter asks: a FIFO, which GDAL
// would wait on for ever, is refused; a path only GDAL knows still opens.
void TestTerrainCut::rasterPaths()
{
    QFETCH(RasterPath, path);
    const QTemporaryDir folder;
    const QString tiles = folder.filePath("tiles");
    QDir().mkpath(tiles);
    QString raster;
    switch (path) {
    case RasterPath::Fifo:
        raster = folder.filePath("terrain.asc");
        QVERIFY(testsupport::makeFifo(raster));
        break;
    case RasterPath::GdalVirtualPath: {
        const QString grid = writeAsciiGrid(folder.filePath("terrain.asc"), kTileSide, kTileSide,
                                            terrainHeights(kTileSide, kTileSide));
        raster = QStringLiteral("/vsisubfile/0_%1,%2").arg(QFileInfo(grid).size()).arg(grid);
        break;
    }
    }
    const ProgramRun cut = runCut({"--output-dir", tiles, raster}, folder.path());
    switch (path) {
    case RasterPath::Fifo:
        QCOMPARE(cut.exitCode, 1);
        QCOMPARE(QString::fromUtf8(cut.err),
                 "tessaline-cut: "
                     + platform::fileErrorText(platform::FileError::Operation::Open, raster,
                                               platform::notARegularFileReason())
                     + ".\n");
        QCOMPARE(testsupport::folderEntries(tiles), QStringList {});
        break;
    case RasterPath::GdalVirtualPath:
        QCOMPARE(cut.err, QByteArray());
        QCOMPARE(cut.exitCode, 0);
        QCOMPARE(testsupport::folderEntries(tiles), (QStringList {"00_00.bmp", "world.json"}));
        break;
    }
}

enum class Before { Nothing, EarlierCut };
enum class StopDuring { Tiles, Scale, TilesByReadError };

void TestTerrainCut::interrupted_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<StopDuring>("stopDuring");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QStringList>("written");

    const QStringList firstRow {"00_00.bmp", "01_00.bmp", "02_00.bmp"};
    QTest::newRow("a first cut") << Before::Nothing << StopDuring::Tiles
                                 << QStringLiteral("Interrupted: 3 of 6 tiles written, 00_00.bmp to 02_00.bmp")
                                 << firstRow;
    QTest::newRow("a re-cut: the tiles mix two cuts")
        << Before::EarlierCut << StopDuring::Tiles
        << QStringLiteral("Interrupted: 3 of 6 tiles written, 00_00.bmp to 02_00.bmp; the tiles now mix two cuts "
                          "(3 tile(s) from the earlier one, 00_01.bmp to 02_01.bmp)")
        << firstRow;
    QTest::newRow("a re-cut whose raster fails part-way: the tiles mix two cuts")
        << Before::EarlierCut << StopDuring::TilesByReadError
        << QStringLiteral("The tiles now mix two cuts (3 tile(s) from the earlier one, 00_01.bmp to 02_01.bmp)")
        << firstRow;
    QTest::newRow("a re-cut stopped while finding its scale changes nothing")
        << Before::EarlierCut << StopDuring::Scale << QStringLiteral("Interrupted: 0 of 6 tiles written")
        << QStringList {};
}

// A cut stopped between tiles ends with its account and status 1, leaves no
// temporary file, and never a world of two scales without a word: the world
// file then knows no scale, yet still lists every bitmap as cut, so that the
// next cut replaces them all. A raster failing part-way leaves the same.
void TestTerrainCut::interrupted()
{
    QFETCH(Before, before);
    QFETCH(StopDuring, stopDuring);
    QFETCH(QString, account);
    QFETCH(QStringList, written);
    const QTemporaryDir folder;
    const int width = 3 * kTileSide;
    const int height = 2 * kTileSide;
    const QString raster
        = writeInt16GeoTiff(folder.filePath("terrain.tif"), width, height, terrainHeights(width, height));
    CutSettings settings;
    settings.outputFolder = folder.filePath("tiles");
    QDir().mkpath(settings.outputFolder);
    settings.low = 0;
    settings.high = 2550;
    if (before == Before::EarlierCut) {
        QCOMPARE(cutInProcess(settings, raster).run.exitStatus(), 0);
        settings.high = 5100;
    }
    const QByteArray earlierWorld = testsupport::readFileBytes(worldFilePathIn(settings.outputFolder));
    int stopAtRow = kTileSide;
    Mishap mishap = Mishap::StopRequest;
    switch (stopDuring) {
    case StopDuring::Tiles:
        break;
    case StopDuring::TilesByReadError:
        mishap = Mishap::ReadError;
        break;
    case StopDuring::Scale:
        // The scale comes from the raster's own heights, found by a first reading.
        settings.low.reset();
        settings.high.reset();
        stopAtRow = 0;
        break;
    }

    std::atomic<bool> stop = false;
    const StoppingLibrary stopping(stopAtRow, stop, mishap);
    const CutResult cut = cutInProcess(settings, raster, stopping, stop);
    QCOMPARE(cut.run.interrupted, mishap == Mishap::StopRequest);
    QCOMPARE(cut.run.exitStatus(), 1);
    if (mishap == Mishap::ReadError) {
        QCOMPARE(cut.run.failures.size(), 1);
        QVERIFY2(cut.run.failures.first().endsWith("A block is damaged"), qPrintable(cut.run.failures.first()));
    }
    QVERIFY(cut.report);
    QCOMPARE(cut.report->tiles, written);
    QCOMPARE(cut.report->notes.size(), 1);
    QVERIFY2(cut.report->notes.first().startsWith(account), qPrintable(cut.report->notes.first()));
    const QStringList expectedFiles = before == Before::EarlierCut
        ? QStringList {"00_00.bmp", "00_01.bmp", "01_00.bmp", "01_01.bmp", "02_00.bmp", "02_01.bmp", "world.json"}
        : written + QStringList {"world.json"};
    QCOMPARE(testsupport::folderEntries(settings.outputFolder), expectedFiles);

    std::optional<WorldFile> world = worldIn(settings.outputFolder);
    QVERIFY(world);
    switch (stopDuring) {
    case StopDuring::Tiles:
    case StopDuring::TilesByReadError:
        QCOMPARE(world->scale.has_value(), before == Before::Nothing);
        break;
    case StopDuring::Scale:
        QCOMPARE(testsupport::readFileBytes(worldFilePathIn(settings.outputFolder)), earlierWorld);
        break;
    }
    for (const WorldFileTile &tile : std::as_const(world->tiles))
        QCOMPARE(tile.sha256, sha256Of(settings.outputFolder + u'/' + tile.bitmap));

    // Cut again, to its end: every tile is the cut's and is replaced.
    const CutResult again = cutInProcess(settings, raster);
    QCOMPARE(again.run.failures, QStringList());
    QCOMPARE(again.run.exitStatus(), 0);
    world = worldIn(settings.outputFolder);
    QVERIFY(world && world->scale);
    QCOMPARE(world->scale->high, settings.high.value_or(2550));
    QCOMPARE(world->tiles.size(), 6);
}

enum class Earlier { OwnCut, EditedSince, UsersOwnBitmap, UsersOwnJson };

void TestTerrainCut::recut_data()
{
    QTest::addColumn<Earlier>("earlier");
    QTest::addColumn<QString>("complaint"); // empty: all cut
    QTest::newRow("the cut's own bitmaps are replaced") << Earlier::OwnCut << QString();
    QTest::newRow("a bitmap edited since is kept")
        << Earlier::EditedSince
        << QStringLiteral("Cannot create file \"%1/01_00.bmp\". It was changed since the cut wrote it");
    QTest::newRow("the user's own bitmap is kept")
        << Earlier::UsersOwnBitmap
        << QStringLiteral("Cannot create file \"%1/01_00.bmp\". The world file world.json does not list it as cut");
    QTest::newRow("the user's own JSON at world.json: nothing is cut")
        << Earlier::UsersOwnJson << QStringLiteral("Cannot read file \"%1/world.json\". It is no world file");
}

// A re-cut replaces only bitmaps the cut wrote and nobody changed since; any
// other is kept, named, and the run fails. A world.json that is no world file
// is the user's: the cut writes nothing.
void TestTerrainCut::recut()
{
    QFETCH(Earlier, earlier);
    QFETCH(QString, complaint);
    const QTemporaryDir folder;
    const QString raster = writeAsciiGrid(folder.filePath("terrain.asc"), 2 * kTileSide, kTileSide,
                                          terrainHeights(2 * kTileSide, kTileSide));
    const QString tiles = folder.filePath("tiles");
    QDir().mkpath(tiles);
    const QString kept = tiles + "/01_00.bmp";
    const QString worldPath = worldFilePathIn(tiles);
    switch (earlier) {
    case Earlier::OwnCut:
        QCOMPARE(runCut({"--range", "0:5000", "--output-dir", tiles, raster}, folder.path()).exitCode, 0);
        break;
    case Earlier::EditedSince: {
        QCOMPARE(runCut({"--output-dir", tiles, raster}, folder.path()).exitCode, 0);
        QByteArray edited = testsupport::readFileBytes(kept);
        edited[bitmap::kClassicPixelOffset + 1000] = char(7);
        QVERIFY(testsupport::writeFileBytes(kept, edited));
        break;
    }
    case Earlier::UsersOwnBitmap:
        QVERIFY(testsupport::writeGeodataBitmap(kept, [](int, int) { return quint8(9); }));
        break;
    case Earlier::UsersOwnJson:
        QVERIFY(testsupport::writeFileBytes(worldPath, R"({"offset": 32768})"));
        break;
    }
    const QByteArray keptBytes = testsupport::readFileBytes(kept);
    const QByteArray worldBefore = testsupport::readFileBytes(worldPath);

    const ProgramRun cut = runCut({"--method", "table", "--output-dir", tiles, raster}, folder.path());
    if (complaint.isEmpty()) {
        QCOMPARE(cut.err, QByteArray());
        QCOMPARE(cut.exitCode, 0);
        const std::optional<WorldFile> world = worldIn(tiles);
        QVERIFY(world && world->scale);
        QCOMPARE(world->method, HeightMethod::Table);
        QCOMPARE(listedTiles(*world), (QStringList {"00_00.bmp", "01_00.bmp"}));
        QCOMPARE(world->tiles[1].sha256, sha256Of(kept));
        QVERIFY(testsupport::readFileBytes(kept) != keptBytes);
        return;
    }
    QCOMPARE(cut.exitCode, 1);
    QVERIFY2(cut.err.contains(complaint.arg(tiles).toUtf8()), cut.err.constData());
    QCOMPARE(testsupport::readFileBytes(kept), keptBytes);
    if (earlier == Earlier::UsersOwnJson) {
        QCOMPARE(testsupport::readFileBytes(worldPath), worldBefore);
        QCOMPARE(testsupport::folderEntries(tiles), QStringList {"world.json"});
        return;
    }
    // The rest of the world is cut, and its world file lists only what the
    // cut wrote.
    const std::optional<WorldFile> world = worldIn(tiles);
    QVERIFY(world && world->scale);
    QCOMPARE(listedTiles(*world), QStringList {"00_00.bmp"});
    QCOMPARE(world->tiles[0].sha256, sha256Of(tiles + "/00_00.bmp"));
}

void TestTerrainCut::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    const QString range = "--range must be two numbers LOW:HIGH with LOW below HIGH, not '%1'.";
    QTest::newRow("range of one height") << QStringList {"--range", "5:5", "x.asc"} << range.arg("5:5");
    QTest::newRow("range that is not numbers") << QStringList {"--range", "low:high", "x.asc"} << range.arg("low:high");
    // "inf" reads as a number, but no scale of keys spans it.
    QTest::newRow("range without end") << QStringList {"--range", "-inf:inf", "x.asc"} << range.arg("-inf:inf");
    QTest::newRow("range not a number") << QStringList {"--range", "nan:5", "x.asc"} << range.arg("nan:5");
    QTest::newRow("no raster") << QStringList {} << "no raster given.";
    QTest::newRow("seed without erosion")
        << QStringList {"--erode-seed", "3", "x.asc"} << "--erode-seed goes with --erode.";
    QTest::newRow("negative droplets") << QStringList {"--erode", "-1", "x.asc"}
                                       << "--erode must be a whole number from 0 to 1099511627776, not '-1'.";
}

// The raster eroded as one field before its keys: repeatable by its seed, no
// droplets gives the plain cut's bytes, and the material's account is told.
void TestTerrainCut::erodedBeforeTheKeys()
{
    QTemporaryDir folder;
    const int width = 2 * kTileSide;
    const QString raster
        = writeAsciiGrid(folder.filePath("terrain.asc"), width, kTileSide, terrainHeights(width, kTileSide));
    auto cutInto = [&](const QString &name, const QStringList &options) {
        const QString tiles = folder.filePath(name);
        QDir().mkpath(tiles);
        const ProgramRun run = runCut(options + QStringList {"--json", "--output-dir", tiles, raster}, folder.path());
        [&] { QCOMPARE(run.exitCode, 0); }();
        return std::pair(testsupport::readFileBytes(tiles + "/00_00.bmp")
                             + testsupport::readFileBytes(tiles + "/01_00.bmp"),
                         QJsonDocument::fromJson(run.out).object());
    };
    const auto [plain, plainReport] = cutInto("plain", {});
    const auto [none, noneReport] = cutInto("none", {"--erode", "0"});
    const auto [eroded, report] = cutInto("eroded", {"--erode", "20000", "--erode-seed", "7"});
    const auto [again, againReport] = cutInto("again", {"--erode", "20000", "--erode-seed", "7"});
    const auto [other, otherReport] = cutInto("other", {"--erode", "20000", "--erode-seed", "8"});
    QVERIFY(!plainReport.contains("erosion"));
    QCOMPARE(none, plain);
    QVERIFY(eroded != plain);
    QCOMPARE(again, eroded);
    QVERIFY(other != eroded);
    const QJsonObject erosion = report["erosion"].toObject();
    QVERIFY(erosion["droplets"].toInteger() > 0);
    QVERIFY(erosion["removed"].toDouble() > 0);
    // What was taken up was put down again or carried off the raster.
    QVERIFY(
        std::abs(erosion["removed"].toDouble() - erosion["deposited"].toDouble() - erosion["lostOverEdge"].toDouble())
        < 1e-3 * erosion["removed"].toDouble());
}

void TestTerrainCut::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    const QTemporaryDir folder;
    const ProgramRun run = runCut(arguments, folder.path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(QString::fromUtf8(run.err).section(u'\n', 0, 0), "tessaline-cut: " + complaint);
    QCOMPARE(testsupport::folderEntries(folder.path()), QStringList {});
}

QTEST_GUILESS_MAIN(TestTerrainCut)
#include "tst_terraincut.moc"
