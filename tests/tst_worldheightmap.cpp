// tessaline-inspect --world-heightmap: the world's Height1 read back from each
// format, cell for cell, against heights computed here from the tiles' keys;
// the side files, the orientations, missing tiles, the size bound, the files it
// leaves alone and its usage errors.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

// Standard error without the world's account, the run's last line, which the
// inspector's world tests check on their own.
QString errorsBeforeAccount(const QByteArray &err)
{
    QString text = QString::fromUtf8(err);
    static const QRegularExpression account(QStringLiteral("[0-9,]+ placed, [^\n]* flagged\n$"));
    text.remove(account);
    return text;
}

using testsupport::ProgramRun;

constexpr int kTileSide = 256;
constexpr int kColumns = 3; // tiles of the test world
constexpr int kRows = 2;
constexpr int kMultiplier = 23;
constexpr int kOffset = 32768;
constexpr int kLargestValue = std::numeric_limits<quint16>::max();
// The map numbers of the world's north-west tile, in its naming.
constexpr int kFirstNumber = 5;

ProgramRun inspect(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(TESSALINE_INSPECT_PATH, arguments, folder);
}

// How the tiles are named, each read with the options that place them right.
enum class Naming { ColumnRowDown, RowsUp, AxesSwapped, AxesSwappedRowsUp };

QStringList orientationOptions(Naming naming)
{
    switch (naming) {
    case Naming::ColumnRowDown:
        return {};
    case Naming::RowsUp:
        return {"--y-up"};
    case Naming::AxesSwapped:
        return {"--swap-axes"};
    case Naming::AxesSwappedRowsUp:
        return {"--y-up", "--swap-axes"};
    }
    return {};
}

// The header numbers of the terrain's tile (tileColumn, tileRow), rows of
// tiles counted from the north.
QPoint mapNumbers(Naming naming, int tileColumn, int tileRow)
{
    const int rowDown = kFirstNumber + tileRow;
    const int rowUp = kFirstNumber + kRows - 1 - tileRow;
    const int column = kFirstNumber + tileColumn;
    switch (naming) {
    case Naming::ColumnRowDown:
        return {column, rowDown};
    case Naming::RowsUp:
        return {column, rowUp};
    case Naming::AxesSwapped:
        return {rowDown, column};
    case Naming::AxesSwappedRowsUp:
        return {rowUp, column};
    }
    return {};
}

QString tileName(QPoint numbers)
{
    return QString("%1_%2").arg(numbers.x(), 2, 10, QChar('0')).arg(numbers.y(), 2, 10, QChar('0'));
}

// The world's tile left out, if any: its north-east one.
enum class Gap { None, NorthEastMissing };

bool isMissing(Gap gap, int tileColumn, int tileRow)
{
    switch (gap) {
    case Gap::None:
        return false;
    case Gap::NorthEastMissing:
        return tileColumn == kColumns - 1 && tileRow == 0;
    }
    return false;
}

int terrainKey(int tileColumn, int tileRow, int row, int column)
{
    return testsupport::worldTerrainKey(tileColumn, tileRow, row, column);
}

void writeWorld(const QString &folder, Naming naming, Gap gap)
{
    for (int tileRow = 0; tileRow < kRows; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kColumns; ++tileColumn) {
            if (isMissing(gap, tileColumn, tileRow))
                continue;
            const QPoint numbers = mapNumbers(naming, tileColumn, tileRow);
            const QByteArray bytes
                = testsupport::heightFile(quint8(numbers.x()), quint8(numbers.y()), [=](int row, int column) {
                      return testsupport::linearHeights(terrainKey(tileColumn, tileRow, row, column), kMultiplier);
                  });
            if (!testsupport::writeFileBytes(QString("%1/%2_conv.dat").arg(folder, tileName(numbers)), bytes))
                qFatal("cannot write a tile into %s", qPrintable(folder));
        }
    }
}

// The expected Height1 at a cell of the map, rows from the north, none where
// no tile lies. A tile's first row of cells is its block's bottom line.
std::optional<int> expectedHeight(Gap gap, int x, int y)
{
    const int tileColumn = x / kTileSide;
    const int tileRow = y / kTileSide;
    if (isMissing(gap, tileColumn, tileRow))
        return std::nullopt;
    const int row = kTileSide - y % kTileSide;
    const int column = x % kTileSide + 1;
    return (terrainKey(tileColumn, tileRow, row, column) - 256) * kMultiplier;
}

struct HeightSpan {
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
};

HeightSpan expectedSpan(Gap gap)
{
    HeightSpan span;
    for (int y = 0; y < kRows * kTileSide; ++y) {
        for (int x = 0; x < kColumns * kTileSide; ++x) {
            if (const std::optional<int> height = expectedHeight(gap, x, y)) {
                span.lowest = std::min(span.lowest, *height);
                span.highest = std::max(span.highest, *height);
            }
        }
    }
    return span;
}

enum class Format { Png, Raw16, GeoTiff };
enum class Scale { Offset, Normalized };

// The map's 16-bit values, row by row from the north, as the file holds them.
std::vector<quint16> readValues(Format format, const QString &path, QSize size)
{
    std::vector<quint16> values;
    switch (format) {
    case Format::Png: {
        const QImage picture(path);
        if (picture.format() != QImage::Format_Grayscale16 || picture.size() != size)
            return {};
        for (int y = 0; y < picture.height(); ++y) {
            const auto *line = reinterpret_cast<const quint16 *>(picture.constScanLine(y));
            values.insert(values.end(), line, line + picture.width());
        }
        return values;
    }
    case Format::Raw16: {
        const QByteArray bytes = testsupport::readFileBytes(path);
        if (bytes.size() != qsizetype(size.width()) * size.height() * 2)
            return {};
        for (qsizetype at = 0; at < bytes.size(); at += 2)
            values.push_back(qFromLittleEndian<quint16>(bytes.constData() + at));
        return values;
    }
    case Format::GeoTiff: {
        // Read back by GDAL's own tools, as raw signed heights; the missing
        // tiles' no-data value -32,768 reads as the PNG's 0.
        const QTemporaryDir elsewhere; // GDAL writes a header beside its output
        const QString raw = elsewhere.filePath(QStringLiteral("heights.raw"));
        QProcess translate;
        translate.start(QStandardPaths::findExecutable("gdal_translate"),
                        {"-q", "-of", "ENVI", "-ot", "Int16", path, raw});
        if (!translate.waitForFinished() || translate.exitCode() != 0)
            return {};
        const QByteArray bytes = testsupport::readFileBytes(raw);
        if (bytes.size() != qsizetype(size.width()) * size.height() * 2)
            return {};
        for (qsizetype at = 0; at < bytes.size(); at += 2)
            values.push_back(quint16(qFromLittleEndian<qint16>(bytes.constData() + at) + 32768));
        return values;
    }
    }
    return values;
}

// The first cell whose value does not give back its height, or an empty text.
QString firstMismatch(const std::vector<quint16> &values, Scale scale, Gap gap, HeightSpan span)
{
    const int width = kColumns * kTileSide;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int x = int(i % std::size_t(width));
        const int y = int(i / std::size_t(width));
        const std::optional<int> height = expectedHeight(gap, x, y);
        int expected = 0;
        switch (scale) {
        case Scale::Offset:
            expected = height ? *height + kOffset : 0;
            break;
        case Scale::Normalized:
            // Each step of the stretch is wider than one height, so rounding
            // back gives every height exactly.
            if (height) {
                const double back
                    = span.lowest + double(values[i]) * (span.highest - span.lowest) / double(kLargestValue);
                if (std::lround(back) != *height)
                    return QString("cell %1, %2: %3 reads back as %4, not %5")
                        .arg(x)
                        .arg(y)
                        .arg(values[i])
                        .arg(back)
                        .arg(*height);
                continue;
            }
            break;
        }
        if (values[i] != expected)
            return QString("cell %1, %2: %3, not %4").arg(x).arg(y).arg(values[i]).arg(expected);
    }
    return {};
}

QJsonObject readJson(const QString &path)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(testsupport::readFileBytes(path), &error).object();
    return error.error == QJsonParseError::NoError ? object : QJsonObject();
}

// A tile whose every cell is one height.
QByteArray flatTile(quint8 first, quint8 second, qint16 height)
{
    return testsupport::heightFile(first, second, [height](int, int) {
        return THeightCell {height, qint16(height - 32)};
    });
}

} // namespace

class TestWorldHeightMap : public QObject {
    Q_OBJECT

private slots:
    void init();

    void readsBackAsTheTiles_data();
    void readsBackAsTheTiles();
    void convertedRasterGivesBackItsKeys();
    void sizeBound_data();
    void sizeBound();
    void replacesOnlyItsOwnKind_data();
    void replacesOnlyItsOwnKind();
    void pictureSideFile_data();
    void pictureSideFile();
    void usageErrors_data();
    void usageErrors();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::optional<QTemporaryDir> m_dir;
};

void TestWorldHeightMap::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("world"));
}

void TestWorldHeightMap::readsBackAsTheTiles_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<Scale>("scale");
    QTest::addColumn<Naming>("naming");
    QTest::addColumn<Gap>("gap");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("sideFile"); // empty: none

    QTest::newRow("png") << Format::Png << Scale::Offset << Naming::ColumnRowDown << Gap::None << "map.png"
                         << QString();
    QTest::newRow("r16") << Format::Raw16 << Scale::Offset << Naming::ColumnRowDown << Gap::None << "map.r16"
                         << "map.r16.json";
    QTest::newRow("png normalized") << Format::Png << Scale::Normalized << Naming::ColumnRowDown << Gap::None
                                    << "map.png"
                                    << "map.json";
    QTest::newRow("r16 normalized, ending in capitals")
        << Format::Raw16 << Scale::Normalized << Naming::ColumnRowDown << Gap::None << "MAP.R16"
        << "MAP.R16.json";
    QTest::newRow("png, rows up") << Format::Png << Scale::Offset << Naming::RowsUp << Gap::None << "map.png"
                                  << QString();
    QTest::newRow("r16, axes swapped") << Format::Raw16 << Scale::Offset << Naming::AxesSwapped << Gap::None
                                       << "map.r16"
                                       << "map.r16.json";
    QTest::newRow("r16, axes swapped, rows up")
        << Format::Raw16 << Scale::Offset << Naming::AxesSwappedRowsUp << Gap::None << "map.r16"
        << "map.r16.json";
    QTest::newRow("png, a missing tile") << Format::Png << Scale::Offset << Naming::ColumnRowDown
                                         << Gap::NorthEastMissing << "map.png" << QString();
    QTest::newRow("tif") << Format::GeoTiff << Scale::Offset << Naming::ColumnRowDown << Gap::None << "map.tif"
                         << QString();
    QTest::newRow("tiff, rows up, a missing tile")
        << Format::GeoTiff << Scale::Offset << Naming::RowsUp << Gap::NorthEastMissing << "map.TIFF" << QString();
    QTest::newRow("r16 normalized, a missing tile, rows up")
        << Format::Raw16 << Scale::Normalized << Naming::RowsUp << Gap::NorthEastMissing << "map.r16"
        << "map.r16.json";
}

void TestWorldHeightMap::readsBackAsTheTiles()
{
    QFETCH(Format, format);
    QFETCH(Scale, scale);
    QFETCH(Naming, naming);
    QFETCH(Gap, gap);
    QFETCH(QString, output);
    QFETCH(QString, sideFile);
    if (format == Format::GeoTiff && QStandardPaths::findExecutable("gdal_translate").isEmpty())
        QSKIP("gdal_translate (gdal-bin) is not installed to read the GeoTIFF back");

    writeWorld(path("world"), naming, gap);
    QStringList arguments = QStringList {"--world-heightmap", output} + orientationOptions(naming);
    if (scale == Scale::Normalized)
        arguments << "--normalize";
    const ProgramRun run = inspect(arguments + QStringList {"world"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    const QString missingLine = QString("tessaline-inspect: no tile at %1.\n").arg(tileName(mapNumbers(naming, 2, 0)));
    QCOMPARE(errorsBeforeAccount(run.err), gap == Gap::None ? QString() : missingLine);

    const QSize size(kColumns * kTileSide, kRows * kTileSide);
    const std::vector<quint16> values = readValues(format, path(output), size);
    QCOMPARE(values.size(), std::size_t(size.width()) * std::size_t(size.height()));
    const HeightSpan span = expectedSpan(gap);
    const QString mismatch = firstMismatch(values, scale, gap, span);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    if (format == Format::Png)
        QCOMPARE(QImage(path(output)).text("Description"), QString("world height map"));

    QStringList expectedEntries {output, "world"};
    if (!sideFile.isEmpty())
        expectedEntries << sideFile;
    expectedEntries.sort();
    QCOMPARE(testsupport::folderEntries(m_dir->path()), expectedEntries);
    if (sideFile.isEmpty())
        return;
    const QPoint northWest = mapNumbers(naming, 0, 0);
    QJsonObject expected {
        {"format", "tessaline-height-map"},
        {"width", size.width()},
        {"height", size.height()},
        {"tileSize", kTileSide},
        {"northWest", QJsonArray {northWest.x(), northWest.y()}},
    };
    switch (scale) {
    case Scale::Offset:
        expected.insert("offset", kOffset);
        break;
    case Scale::Normalized:
        expected.insert("lowest", span.lowest);
        expected.insert("highest", span.highest);
        // Over the full range: the world's highest is 65,535.
        QCOMPARE(*std::max_element(values.begin(), values.end()), quint16(kLargestValue));
        break;
    }
    QCOMPARE(readJson(path(sideFile)), expected);
}

void TestWorldHeightMap::convertedRasterGivesBackItsKeys()
{
    // Bitmaps of one terrain, converted as a user would, then exported.
    for (int tileRow = 0; tileRow < kRows; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kColumns; ++tileColumn) {
            const QString name = tileName(mapNumbers(Naming::ColumnRowDown, tileColumn, tileRow)) + ".bmp";
            testsupport::geodataBitmapIn(path("world"), name, [=](int row, int column) {
                return quint8(terrainKey(tileColumn, tileRow, row, column));
            });
        }
    }
    QDir world(path("world"));
    const QStringList bitmaps = world.entryList({"*.bmp"}, QDir::Files, QDir::Name);
    const ProgramRun converted = testsupport::runProgram(
        TESSALINE_CONVERT_PATH,
        QStringList {"--method", "linear", "--multiplier", QString::number(kMultiplier)} + bitmaps, path("world"));
    QCOMPARE(converted.exitCode, 0);

    const ProgramRun run = inspect({"--world-heightmap", "map.r16", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    const std::vector<quint16> values
        = readValues(Format::Raw16, path("map.r16"), QSize(kColumns * kTileSide, kRows * kTileSide));
    QVERIFY(!values.empty());
    const QString mismatch = firstMismatch(values, Scale::Offset, Gap::None, {});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestWorldHeightMap::sizeBound_data()
{
    QTest::addColumn<int>("farNumber"); // of the tile at the far corner from 00_00
    QTest::addColumn<QString>("refusal");

    QTest::newRow("past the side") << 255
                                   << "The world height map would be 65,536 x 65,536 cells (8,192 MiB), past the limit "
                                      "of 16,384 cells a side and 256 MiB";
    QTest::newRow("within the side, past the bytes")
        << 50
        << "The world height map would be 13,056 x 13,056 cells (326 MiB), past the limit of 16,384 cells a side and "
           "256 MiB";
}

void TestWorldHeightMap::sizeBound()
{
    QFETCH(int, farNumber);
    QFETCH(QString, refusal);

    QVERIFY(testsupport::writeFileBytes(path("world/00_00_conv.dat"), flatTile(0, 0, -2300)));
    QVERIFY(testsupport::writeFileBytes(path("world/far_conv.dat"), flatTile(quint8(farNumber), quint8(farNumber), 0)));
    // An earlier export in the way, which a refusal leaves as it was.
    const QByteArray earlier(kTileSide * kTileSide * 2, '\x01');
    QVERIFY(testsupport::writeFileBytes(path("map.r16"), earlier));

    const ProgramRun run = inspect({"--world-heightmap", "map.r16", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // The refusal comes first; the missing positions of this sparse world follow.
    const QString refused
        = QString("tessaline-inspect: Cannot create file \"%1\". %2.\n").arg(path("map.r16"), refusal);
    QVERIFY2(errorsBeforeAccount(run.err).startsWith(refused), run.err.constData());
    QCOMPARE(testsupport::readFileBytes(path("map.r16")), earlier);
    QCOMPARE(testsupport::folderEntries(m_dir->path()), (QStringList {"map.r16", "world"}));
}

// What lies at the map's or the side file's name before the export.
enum class Earlier { PreviousExport, TextAtTheMap, PictureAtTheSideFile, UsersJsonAtTheSideFile };

void TestWorldHeightMap::replacesOnlyItsOwnKind_data()
{
    QTest::addColumn<Earlier>("earlier");
    QTest::addColumn<QString>("refusal"); // empty: both files replaced

    QTest::newRow("a previous export is replaced") << Earlier::PreviousExport << QString();
    QTest::newRow("text at the map")
        << Earlier::TextAtTheMap
        << "Cannot create file \"%1/map.r16\". It is not a raw height map; it is left as it is.";
    QTest::newRow("a PNG at the side file")
        << Earlier::PictureAtTheSideFile
        << "Cannot create file \"%1/map.r16.json\". It is a PNG picture, not a side file written by "
           "tessaline-inspect; it is left as it is.";
    QTest::newRow("a user's JSON text at the side file")
        << Earlier::UsersJsonAtTheSideFile
        << "Cannot create file \"%1/map.r16.json\". It is a JSON text, not a side file written by "
           "tessaline-inspect; it is left as it is.";
}

void TestWorldHeightMap::replacesOnlyItsOwnKind()
{
    QFETCH(Earlier, earlier);
    QFETCH(QString, refusal);

    writeWorld(path("world"), Naming::ColumnRowDown, Gap::None);
    switch (earlier) {
    case Earlier::PreviousExport:
        QVERIFY(testsupport::writeFileBytes(path("map.r16"), QByteArray(kTileSide * kTileSide * 2, '\0')));
        // Ours, however it was laid out since.
        QVERIFY(testsupport::writeFileBytes(path("map.r16.json"),
                                            " \n{ \"format\" :\n\"tessaline-height-map\", \"width\": 256}"));
        break;
    case Earlier::TextAtTheMap:
        QVERIFY(testsupport::writeFileBytes(path("map.r16"), "notes kept under the map's name\n"));
        QVERIFY(testsupport::writeFileBytes(path("map.r16.json"), "{}"));
        break;
    case Earlier::PictureAtTheSideFile:
        QVERIFY(testsupport::writeFileBytes(path("map.r16"), QByteArray()));
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(path("map.r16.json"), "PNG"));
        break;
    case Earlier::UsersJsonAtTheSideFile:
        QVERIFY(testsupport::writeFileBytes(path("map.r16"), QByteArray(kTileSide * kTileSide * 2, '\0')));
        QVERIFY(testsupport::writeFileBytes(path("map.r16.json"), "{\"width\": 256, \"notes\": \"mine\"}\n"));
        break;
    }
    const QByteArray map = testsupport::readFileBytes(path("map.r16"));
    const QByteArray side = testsupport::readFileBytes(path("map.r16.json"));

    const ProgramRun run = inspect({"--world-heightmap", "map.r16", "world"}, m_dir->path());
    QCOMPARE(testsupport::folderEntries(m_dir->path()), (QStringList {"map.r16", "map.r16.json", "world"}));
    if (refusal.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readJson(path("map.r16.json"))["width"].toInt(), kColumns * kTileSide);
        QCOMPARE(testsupport::readFileBytes(path("map.r16")).size(),
                 qsizetype(kColumns * kRows) * kTileSide * kTileSide * 2);
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(errorsBeforeAccount(run.err), QString("tessaline-inspect: %1\n").arg(refusal.arg(m_dir->path())));
    QCOMPARE(testsupport::readFileBytes(path("map.r16")), map);
    QCOMPARE(testsupport::readFileBytes(path("map.r16.json")), side);
}

// What lies at a picture's side file's name before the run.
enum class SideBefore { UsersJson, OursStretched };

void TestWorldHeightMap::pictureSideFile_data()
{
    QTest::addColumn<SideBefore>("before");
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<QString>("refusal"); // empty: the run succeeds
    QTest::addColumn<bool>("rewritten");  // the side file holds this run's description

    // A project's own proj.json beside its proj.png is the user's, never a side file of ours.
    QTest::newRow("a user's proj.json is not replaced by a stretched picture's")
        << SideBefore::UsersJson << true
        << "Cannot create file \"%1/proj.json\". It is a JSON text, not a side file written by tessaline-inspect; "
           "it is left as it is."
        << false;
    QTest::newRow("a user's proj.json stays beside a plain picture")
        << SideBefore::UsersJson << false << QString() << false;
    QTest::newRow("a plain picture rewrites a stretched one's side file")
        << SideBefore::OursStretched << false << QString() << true;
}

void TestWorldHeightMap::pictureSideFile()
{
    QFETCH(SideBefore, before);
    QFETCH(bool, normalize);
    QFETCH(QString, refusal);
    QFETCH(bool, rewritten);

    writeWorld(path("world"), Naming::ColumnRowDown, Gap::None);
    switch (before) {
    case SideBefore::UsersJson:
        QVERIFY(testsupport::writeFileBytes(path("proj.json"), "{\n  \"name\": \"my project\"\n}\n"));
        break;
    case SideBefore::OursStretched: {
        const ProgramRun stretched = inspect({"--world-heightmap", "proj.png", "--normalize", "world"}, m_dir->path());
        QCOMPARE(stretched.exitCode, 0);
        QVERIFY(readJson(path("proj.json")).contains("lowest"));
        break;
    }
    }
    const QByteArray side = testsupport::readFileBytes(path("proj.json"));
    QStringList entriesBefore = testsupport::folderEntries(m_dir->path());

    QStringList arguments {"--world-heightmap", "proj.png"};
    if (normalize)
        arguments << "--normalize";
    const ProgramRun run = inspect(arguments + QStringList {"world"}, m_dir->path());
    if (!refusal.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorsBeforeAccount(run.err), QString("tessaline-inspect: %1\n").arg(refusal.arg(m_dir->path())));
        QCOMPARE(testsupport::readFileBytes(path("proj.json")), side);
        QCOMPARE(testsupport::folderEntries(m_dir->path()), entriesBefore);
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(path("proj.png")).isFile());
    if (!rewritten) {
        QCOMPARE(testsupport::readFileBytes(path("proj.json")), side);
        return;
    }
    const QJsonObject description = readJson(path("proj.json"));
    QCOMPARE(description["offset"].toInt(), kOffset);
    QVERIFY(!description.contains("lowest"));
    QVERIFY(!description.contains("highest"));
}

void TestWorldHeightMap::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    // A forgotten map name: the first height file would take its place.
    QTest::newRow("name of no known format")
        << QStringList {"--world-heightmap", "world/00_00_conv.dat", "world"}
        << "--world-heightmap needs an output name ending in .png, .tif, .tiff or .r16, not 'world/00_00_conv.dat'.";
    QTest::newRow("normalize alone") << QStringList {"--normalize", "world"}
                                     << "--normalize goes with --world-heightmap to a .png or .r16 file.";
    QTest::newRow("normalize with the world map") << QStringList {"--world", "map.png", "--normalize", "world"}
                                                  << "--normalize goes with --world-heightmap to a .png or .r16 file.";
    QTest::newRow("normalize a GeoTIFF") << QStringList {"--world-heightmap", "map.tif", "--normalize", "world"}
                                         << "--normalize goes with --world-heightmap to a .png or .r16 file.";
}

void TestWorldHeightMap::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    const QByteArray tile = flatTile(0, 0, -2300);
    QVERIFY(testsupport::writeFileBytes(path("world/00_00_conv.dat"), tile));
    const ProgramRun run = inspect(arguments, m_dir->path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: %1\nTry 'tessaline-inspect --help' for more information.\n").arg(complaint));
    QCOMPARE(testsupport::readFileBytes(path("world/00_00_conv.dat")), tile);
    QCOMPARE(testsupport::folderEntries(m_dir->path()), QStringList {"world"});
}

QTEST_GUILESS_MAIN(TestWorldHeightMap)
#include "tst_worldheightmap.moc"
