// tessaline-inspect on a world of tiles: folders, the world map, the seams and
// their report, the orientation hint, and the exit statuses scripts rely on.

#include "ConversionJob.h"
#include "TestSupport.h"
#include "WorldMap.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

using testsupport::ProgramRun;

ProgramRun inspect(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(TESSALINE_INSPECT_PATH, arguments, folder);
}

constexpr int kWorldSize = 3;

enum class Naming { RowsDown, RowsUp };

// The 3 × 3 world of the test terrain as converted height files (linear, 23),
// in a folder of its own; the tile at (1, 1) may be raised or left out.
enum class Centre { AsIs, Raised, Missing };

void writeWorld(const QString &folder, Naming naming, Centre centre)
{
    for (int tileRow = 0; tileRow < kWorldSize; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kWorldSize; ++tileColumn) {
            const bool isCentre = tileColumn == 1 && tileRow == 1;
            if (isCentre && centre == Centre::Missing)
                continue;
            const int raise = isCentre && centre == Centre::Raised ? 30 : 0;
            const int second = naming == Naming::RowsDown ? tileRow : kWorldSize - 1 - tileRow;
            const QByteArray bytes
                = testsupport::heightFile(quint8(tileColumn), quint8(second), [=](int row, int column) {
                      return testsupport::linearHeights(
                          testsupport::worldTerrainKey(tileColumn, tileRow, row, column) + raise, 23);
                  });
            const QString name
                = QString("%1_%2_conv.dat").arg(tileColumn, 2, 10, QChar('0')).arg(second, 2, 10, QChar('0'));
            if (!testsupport::writeFileBytes(folder + '/' + name, bytes))
                qFatal("cannot write %s", qPrintable(name));
        }
    }
}

// A flat tile: every cell the same heights.
QByteArray flatTile(quint8 first, quint8 second, qint16 height)
{
    return testsupport::heightFile(first, second, [height](int, int) {
        return THeightCell {height, qint16(height - 32)};
    });
}

// Standard error of a world run split into its last line, the world's account,
// and what came before it.
struct WorldErrors {
    QString before;
    QString account;
};

WorldErrors worldErrors(const QByteArray &err)
{
    QString text = QString::fromUtf8(err);
    if (!text.endsWith('\n'))
        return {text, QString()};
    text.chop(1);
    const qsizetype lastLine = text.lastIndexOf('\n') + 1;
    return {text.left(lastLine), text.mid(lastLine)};
}

QRgb evenColour(const QImage &picture, const QRect &block)
{
    const QRgb colour = picture.pixel(block.topLeft());
    for (int y = block.top(); y <= block.bottom(); ++y) {
        for (int x = block.left(); x <= block.right(); ++x) {
            if (picture.pixel(x, y) != colour)
                return 0;
        }
    }
    return colour;
}

} // namespace

class TestInspectWorld : public QObject {
    Q_OBJECT

private slots:
    void init();

    void seamsAndHint_data();
    void seamsAndHint();
    void seamsAsJson();
    void worldMapPlacesEachTile();
    void worldMapOfAWorldWithAGap();
    void worldMapWithinLimits_data();
    void worldMapWithinLimits();
    void seamLinesEscapeNames();
    void foldersStandForTheirHeightFiles();
    void usageErrors_data();
    void usageErrors();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::optional<QTemporaryDir> m_dir;
};

void TestInspectWorld::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("world"));
}

void TestInspectWorld::seamsAndHint_data()
{
    QTest::addColumn<Naming>("naming");
    QTest::addColumn<Centre>("centre");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("hint");

    const QString noHint;
    QTest::newRow("rows down, read down")
        << Naming::RowsDown << Centre::AsIs << QStringList {"--seams"} << 0 << QStringList {} << noHint;
    const QStringList misplaced {"00_01 | 00_02", "01_01 | 01_02", "02_01 | 02_02",
                                 "00_00 | 00_01", "01_00 | 01_01", "02_00 | 02_01"};
    QTest::newRow("rows up, read down: hint") << Naming::RowsUp << Centre::AsIs << QStringList {"--seams"} << 1
                                              << misplaced << "tessaline-inspect: the tiles fit better with --y-up\n";
    QTest::newRow("rows up, read with --y-up")
        << Naming::RowsUp << Centre::AsIs << QStringList {"--seams", "--y-up"} << 0 << QStringList {} << noHint;
    QTest::newRow("rows up, read with --swap-axes: hint against it")
        << Naming::RowsUp << Centre::AsIs << QStringList {"--seams", "--swap-axes"} << 1 << QStringList()
        << "tessaline-inspect: the tiles fit better with --y-up\n";
    QTest::newRow("rows down, read with --y-up: hint to drop it")
        << Naming::RowsDown << Centre::AsIs << QStringList {"--seams", "--y-up"} << 1 << QStringList()
        << "tessaline-inspect: the tiles fit better with neither --y-up nor --swap-axes\n";
    QTest::newRow("centre raised: its four seams")
        << Naming::RowsDown << Centre::Raised << QStringList {"--seams"} << 1
        << QStringList {"01_00 | 01_01", "00_01 | 01_01", "01_01 | 02_01", "01_01 | 01_02"} << noHint;
    QTest::newRow("world alone does not fail on seams")
        << Naming::RowsDown << Centre::Raised << QStringList {"--world", "world.png"} << 0
        << QStringList {"01_00 | 01_01", "00_01 | 01_01", "01_01 | 02_01", "01_01 | 01_02"} << noHint;
}

void TestInspectWorld::seamsAndHint()
{
    QFETCH(Naming, naming);
    QFETCH(Centre, centre);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QString, hint);

    writeWorld(path("world"), naming, centre);
    const ProgramRun run = inspect(options + QStringList {"world"}, m_dir->path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(worldErrors(run.err).before, hint);
    // The seam lines follow the nine files' summaries.
    QStringList found;
    const QRegularExpression seamLine(R"(^(\d\d_\d\d \| \d\d_\d\d): (\d+) across, (\d+) inside$)");
    for (const QString &line : QString::fromUtf8(run.out).split('\n')) {
        if (const QRegularExpressionMatch match = seamLine.match(line); match.hasMatch()) {
            found << match.captured(1);
            QVERIFY2(match.captured(2).toInt() > 3 * match.captured(3).toInt() + 32, qPrintable(line));
        }
    }
    // In the files' order, which is name order here.
    found.sort();
    lines.sort();
    if (options.contains("--swap-axes") || (naming == Naming::RowsDown && options.contains("--y-up")))
        QVERIFY(!found.isEmpty()); // the wrong fit is reported in its own terms
    else
        QCOMPARE(found, lines);
}

void TestInspectWorld::seamsAsJson()
{
    writeWorld(path("world"), Naming::RowsDown, Centre::Raised);
    const ProgramRun run = inspect({"--seams", "--json", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(report.keys(), (QStringList {"files", "seams"}));
    QCOMPARE(report["files"].toArray().size(), 9);
    QCOMPARE(report["files"].toArray()[0].toObject()["file"].toString(), QString("world/00_00_conv.dat"));

    const QJsonArray seams = report["seams"].toArray();
    QCOMPARE(seams.size(), 12);
    int flagged = 0;
    for (const QJsonValue &value : seams) {
        const QJsonObject seam = value.toObject();
        QCOMPARE(seam.keys(), (QStringList {"a", "across", "b", "flagged", "inside"}));
        const bool touchesCentre = seam["a"].toString() == "01_01" || seam["b"].toString() == "01_01";
        QCOMPARE(seam["flagged"].toBool(), touchesCentre);
        QCOMPARE(seam["flagged"].toBool(), seam["across"].toDouble() > 3 * seam["inside"].toDouble() + 32);
        flagged += seam["flagged"].toBool();
    }
    QCOMPARE(flagged, 4);
    // Unrounded: 256 and 512 differences rarely make whole means.
    const QJsonObject first = seams[0].toObject();
    QCOMPARE(first["a"].toString(), QString("00_00"));
    QCOMPARE(first["b"].toString(), QString("01_00"));
}

void TestInspectWorld::worldMapPlacesEachTile()
{
    // Flat tiles, two of one height side by side and a lower one apart (no
    // seam between them), in a box of 2 × 3 cells.
    QVERIFY(testsupport::writeFileBytes(path("world/05_07_conv.dat"), flatTile(5, 7, -2300)));
    QVERIFY(testsupport::writeFileBytes(path("world/06_09_conv.dat"), flatTile(6, 9, -5000)));
    QVERIFY(testsupport::writeFileBytes(path("world/05_08_conv.dat"), flatTile(5, 8, -2300)));
    constexpr int kTile = 16;
    const ProgramRun run
        = inspect({"--world", "map.png", "--tile-size", QString::number(kTile), "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: no tile at 06_07, 06_08 and 05_09.\n"
                     "3 placed, 3 missing in the 2 \u00d7 3 box, 1 seam, 0 flagged\n"));

    const QImage picture(path("map.png"));
    QCOMPARE(picture.size(), QSize(2 * kTile, 3 * kTile));
    const QRgb high = evenColour(picture, QRect(0, 0, kTile, kTile));
    const QRgb alsoHigh = evenColour(picture, QRect(0, kTile, kTile, kTile));
    const QRgb low = evenColour(picture, QRect(kTile, 2 * kTile, kTile, kTile));
    QVERIFY(high != 0 && low != 0);
    // One ramp across the world: equal heights the same colour, others not.
    QCOMPARE(alsoHigh, high);
    QVERIFY(low != high);
    QCOMPARE(evenColour(picture, QRect(kTile, 0, kTile, kTile)), QRgb(0));
    QCOMPARE(picture.pixel(kTile + 3, 1) | 0xFF000000, kMissingTileColour | 0xFF000000);
}

void TestInspectWorld::worldMapOfAWorldWithAGap()
{
    writeWorld(path("world"), Naming::RowsDown, Centre::Missing);
    const ProgramRun run = inspect({"--world", "map.png", "--tile-size", "8", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    const QImage picture(path("map.png"));
    QCOMPARE(picture.size(), QSize(24, 24));
    // The missing centre is hatched in its two greys, nothing else.
    QSet<QRgb> centre;
    for (int y = 8; y < 16; ++y) {
        for (int x = 8; x < 16; ++x)
            centre.insert(picture.pixel(x, y) | 0xFF000000);
    }
    QCOMPARE(centre, (QSet<QRgb> {kMissingTileColour, kMissingTileHatchColour}));
    QVERIFY(!centre.contains(picture.pixel(2, 2) | 0xFF000000));

    // A map that cannot be written fails the run and leaves nothing behind.
    const ProgramRun nowhere = inspect({"--world", "nowhere/map.png", "world"}, m_dir->path());
    QCOMPARE(nowhere.exitCode, 1);
    QVERIFY2(nowhere.err.contains(QString("Cannot create file \"%1\"").arg(path("nowhere/map.png")).toUtf8()),
             nowhere.err.constData());
}

void TestInspectWorld::worldMapWithinLimits_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("mapName");
    QTest::addColumn<QString>("refusal"); // empty: the map is drawn
    QTest::addColumn<QSize>("size");

    // Two tiles at opposite corners of the map numbers' range: 256 × 256 cells.
    QTest::newRow("default tile size refused")
        << QStringList {} << "map.png"
        << "The world map would be 16,384 x 16,384 pixels (1,024 MiB), past the limit of 16,384 pixels a side and "
           "256 MiB; the largest --tile-size that fits is 32"
        << QSize();
    QTest::newRow("largest tile size refused")
        << QStringList {"--tile-size", "256"} << "map.png"
        << "The world map would be 65,536 x 65,536 pixels (16,384 MiB), past the limit of 16,384 pixels a side and "
           "256 MiB; the largest --tile-size that fits is 32"
        << QSize();
    QTest::newRow("smallest tile size fits, name in capitals")
        << QStringList {"--tile-size", "8"} << "MAP.PNG" << QString() << QSize(2048, 2048);
}

void TestInspectWorld::worldMapWithinLimits()
{
    QFETCH(QStringList, options);
    QFETCH(QString, mapName);
    QFETCH(QString, refusal);
    QFETCH(QSize, size);

    QVERIFY(testsupport::writeFileBytes(path("world/00_00_conv.dat"), flatTile(0, 0, -2300)));
    QVERIFY(testsupport::writeFileBytes(path("world/255_255_conv.dat"), flatTile(255, 255, -5000)));
    // An earlier map in the way, which a refusal leaves as it was.
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(path(mapName), "PNG"));
    const QByteArray earlier = testsupport::readFileBytes(path(mapName));

    const ProgramRun run = inspect(QStringList {"--world", mapName} + options + QStringList {"world"}, m_dir->path());
    if (!refusal.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err).section('\n', 0, 0) + '\n',
                 QString("tessaline-inspect: Cannot create file \"%1\". %2.\n").arg(path(mapName), refusal));
        QCOMPARE(testsupport::readFileBytes(path(mapName)), earlier);
        QCOMPARE(testsupport::folderEntries(m_dir->path()), (QStringList {mapName, "world"}));
        return;
    }
    QCOMPARE(worldErrors(run.err).account,
             QString("2 placed, 65,534 missing in the 256 \u00d7 256 box, 0 seams, 0 flagged"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QImage(path(mapName)).size(), size);
}

void TestInspectWorld::seamLinesEscapeNames()
{
    // Two tiles side by side, a step of 2,700 between them; one name holds an
    // escape sequence, the other a byte that is not UTF-8.
    QVERIFY(testsupport::writeFileBytes(path("west"), flatTile(0, 0, -2300)));
    QVERIFY(testsupport::writeFileBytes(path("east"), flatTile(1, 0, -5000)));
    const QByteArray folder = QFile::encodeName(m_dir->path()) + '/';
    QVERIFY(::rename(folder + "west", folder + "\xff_00_conv.dat") == 0);
    QVERIFY(::rename(folder + "east", folder + "\x1b[1m_conv.dat") == 0);

    const ProgramRun run = testsupport::runProgramWithBytes(
        TESSALINE_INSPECT_PATH, {"--seams", "\xff_00_conv.dat", "\x1b[1m_conv.dat"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains("\n\\377_00 | \\033[1m: 2700 across, 0 inside\n"), run.out.constData());
    QVERIFY(!run.out.contains('\x1b'));
    QVERIFY(!run.out.contains('\xff'));
}

void TestInspectWorld::foldersStandForTheirHeightFiles()
{
    writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
    QVERIFY(QDir(m_dir->path()).mkdir("empty"));
    QVERIFY(testsupport::writeFileBytes(path("world/notes.txt"), "x"));
    QVERIFY(testsupport::writeFileBytes(path("world/09_09_CONV.DAT"), flatTile(9, 9, -100)));
    const ProgramRun run = inspect({"--json", "world", "empty"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: Folder \"%1\" holds no file ending in _conv.dat.\n").arg(path("empty")));
    QStringList files;
    for (const QJsonValue &value : QJsonDocument::fromJson(run.out).array())
        files << value.toObject()["file"].toString();
    QCOMPARE(
        files,
        (QStringList {"world/00_00_conv.dat", "world/00_01_conv.dat", "world/00_02_conv.dat", "world/01_00_conv.dat",
                      "world/01_01_conv.dat", "world/01_02_conv.dat", "world/02_00_conv.dat", "world/02_01_conv.dat",
                      "world/02_02_conv.dat", "world/09_09_CONV.DAT"}));
}

void TestInspectWorld::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("tile size 7") << QStringList {"--world", "m.png", "--tile-size", "7", "x"}
                                 << "--tile-size must be a whole number from 8 to 256, not '7'.";
    QTest::newRow("tile size 257") << QStringList {"--world", "m.png", "--tile-size", "257", "x"}
                                   << "--tile-size must be a whole number from 8 to 256, not '257'.";
    QTest::newRow("tile size without a world")
        << QStringList {"--tile-size", "32", "x"} << "--tile-size goes with --world.";
    // A forgotten map name: the first height file would take its place.
    QTest::newRow("world map name not a PNG")
        << QStringList {"--world", "world/00_00_conv.dat", "world/01_00_conv.dat"}
        << "--world needs an output name ending in .png, not 'world/00_00_conv.dat'.";
    QTest::newRow("orientation without seams or world")
        << QStringList {"--y-up", "x"} << "--y-up and --swap-axes go with --world, --seams or --mend-seams.";
    QTest::newRow("mending without an output folder")
        << QStringList {"--mend-seams", "world"}
        << "--mend-seams needs --output-dir, the folder for the mended bitmaps.";
    QTest::newRow("mend width 0") << QStringList {"--mend-seams", "--output-dir", "out", "--mend-width", "0", "x"}
                                  << "--mend-width must be a whole number from 1 to 64, not '0'.";
    QTest::newRow("mend width 65") << QStringList {"--mend-seams", "--output-dir", "out", "--mend-width", "65", "x"}
                                   << "--mend-width must be a whole number from 1 to 64, not '65'.";
    QTest::newRow("mend width without mending")
        << QStringList {"--mend-width", "4", "x"} << "--mend-width goes with --mend-seams.";
}

void TestInspectWorld::usageErrors()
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
    QCOMPARE(testsupport::folderEntries(path("world")), QStringList {"00_00_conv.dat"});
}

QTEST_GUILESS_MAIN(TestInspectWorld)
#include "tst_inspectworld.moc"
