// tessaline-inspect on a world of tiles: folders, the world map, the seams and
// their report, the orientation hint, and the exit statuses scripts rely on.

#include "ConversionJob.h"
#include "HeightFileReader.h"
#include "SeamMending.h"
#include "TestSupport.h"
#include "WorldFile.h"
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
#include <memory>

namespace {

using testsupport::ProgramRun;

// Runs the inspect program with folder as its working directory, so relative arguments such as
// "world" or "map.png" name entries of the test's temporary folder; the exit code, standard output
// and standard error come back in the ProgramRun.
ProgramRun inspect(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(TESSALINE_INSPECT_PATH, arguments, folder);
}

// Side of the square world in tiles: writeWorld lays out 3 × 3 = 9 tiles, which share 12 seams
// (two east-west seams in each of three rows, plus two north-south seams in each of three
// columns).
constexpr int kWorldSize = 3;

// How the second map number counts. RowsDown names a tile by its row from the top; RowsUp names it
// kWorldSize - 1 - row, so the top row, 0, is named 02.
enum class Naming { RowsDown, RowsUp };

// The 3 × 3 world of the test terrain as converted height files (linear, 23),
// in a folder of its own; the tile at (1, 1) may be raised or left out.
enum class Centre { AsIs, Raised, Missing, Unknown };

// Writes one height file per position, row by row, named "CC_SS_conv.dat" after its column and its
// second map number. The same numbers go into the file's header, so name and header always agree.
void writeWorld(const QString &folder, Naming naming, Centre centre)
{
    for (int tileRow = 0; tileRow < kWorldSize; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kWorldSize; ++tileColumn) {
            // Only the tile at column 1, row 1 is affected by the Centre setting.
            const bool isCentre = tileColumn == 1 && tileRow == 1;
            if (isCentre && centre == Centre::Missing)
                continue;
            // Unknown is raised as well, so its four seams step like Raised's, and its Height2 is
            // also pushed off the usual gap.
            const bool raised = isCentre && (centre == Centre::Raised || centre == Centre::Unknown);
            // The 30 is added to the terrain key before linearHeights, so every centre cell shifts
            // by the same number of keys against its neighbours, which makes its four seams step.
            const int raise = raised ? 30 : 0;
            // Heights of no method: Height2 not 32 below Height1.
            const int oddDrop = isCentre && centre == Centre::Unknown ? 5 : 0;
            // Worked: with RowsUp, tileRow 0 gives second = 3 - 1 - 0 = 2, so the top-left tile is
            // written as 02 in both its header and its name.
            const int second = naming == Naming::RowsDown ? tileRow : kWorldSize - 1 - tileRow;
            const QByteArray bytes
                = testsupport::heightFile(quint8(tileColumn), quint8(second), [=](int row, int column) {
                      THeightCell cell = testsupport::linearHeights(
                          testsupport::worldTerrainKey(tileColumn, tileRow, row, column) + raise, 23);
                      // Adds the drop after linearHeights has built the cell, so only Unknown's
                      // centre breaks the relation between Height1 and Height2.
                      cell.Height2 = qint16(cell.Height2 + oddDrop);
                      return cell;
                  });
            // Two digits with leading zeros, e.g. column 1 and second 2 give "01_02_conv.dat".
            const QString name
                = QString("%1_%2_conv.dat").arg(tileColumn, 2, 10, QChar('0')).arg(second, 2, 10, QChar('0'));
            // qFatal stops the whole test run, because a partly written world would make every
            // later comparison meaningless.
            if (!testsupport::writeFileBytes(folder + '/' + name, bytes))
                qFatal("cannot write %s", qPrintable(name));
        }
    }
}

// A flat tile: every cell the same heights.
QByteArray flatTile(quint8 first, quint8 second, qint16 height)
{
    // Every cell gets Height1 = height and Height2 = height - 32. For example, -2300 gives -2332,
    // the same 32 gap whose absence makes the Unknown centre fit no method.
    return testsupport::heightFile(first, second, [height](int, int) {
        return THeightCell {height, qint16(height - 32)};
    });
}

// Standard error of a world run split into its last line, the world's account,
// and what came before it.
struct WorldErrors {
    // Everything up to and including the newline before the last line. It is empty when standard
    // error held only the account.
    QString before;
    // The last line without its newline. It is empty when standard error did not end in a newline.
    QString account;
};

// Worked: "a\nb\n" loses its final newline to become "a\nb". lastIndexOf gives 1, so lastLine is
// 2, before is "a\n" and account is "b". For "x\n", lastIndexOf gives -1 and lastLine is 0, so
// before is empty. Text without a final newline goes wholly into before.
WorldErrors worldErrors(const QByteArray &err)
{
    QString text = QString::fromUtf8(err);
    if (!text.endsWith('\n'))
        return {text, QString()};
    text.chop(1);
    const qsizetype lastLine = text.lastIndexOf('\n') + 1;
    return {text.left(lastLine), text.mid(lastLine)};
}

// Two tiles side by side, flat across their seam: west by the table method (key
// 66) and east by the linear one (multiplier 23, keys 126 and 127), a thousand
// apart in height.
void writeTableBesideLinear(const QString &folder)
{
    // Every cell of the west tile comes from the same table key, so the tile is flat.
    const QByteArray west = testsupport::heightFile(0, 0, [](int, int) { return testsupport::tableHeights(66); });
    // Keys alternating by row, so that 23 is the only multiplier that fits.
    const QByteArray east
        = testsupport::heightFile(1, 0, [](int row, int) { return testsupport::linearHeights(126 + row % 2, 23); });
    // The file names match the header numbers (0, 0) and (1, 0), so the two tiles sit side by side
    // with one east-west seam.
    if (!testsupport::writeFileBytes(folder + "/00_00_conv.dat", west)
        || !testsupport::writeFileBytes(folder + "/01_00_conv.dat", east))
        qFatal("cannot write the tiles");
}

// The reading is heap-allocated and returned whatever read reports. mendSeams checks isWellFormed
// on the mended side before comparing grids.
std::unique_ptr<HeightFileReading> readHeightFile(const QString &path)
{
    auto reading = std::make_unique<HeightFileReading>();
    HeightFileReader reader;
    reader.read(path, *reading);
    return reading;
}

// The seam names of the lines matching pattern, whose first capture is the name.
QStringList seamNames(const QByteArray &out, const QRegularExpression &pattern)
{
    // Lines come in output order and non-matching lines are skipped, so the list keeps the
    // program's order. Callers compare it as is or sort it first.
    QStringList names;
    for (const QString &line : QString::fromUtf8(out).split('\n')) {
        if (const QRegularExpressionMatch match = pattern.match(line); match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

// How far a cell lies from the nearest of a tile's mended edges, in lines; the
// edge line is 0. Sides: 'n' the northern edge (picture top, grid row 256), 's'
// the southern (grid row 1), 'w' and 'e'.
int distanceFromMendedEdges(const QString &sides, int row, int column)
{
    // Starting at kGridRows means a tile with no mended sides lies at that distance everywhere.
    // Each listed side can only lower it.
    int distance = kGridRows;
    if (sides.contains('n'))
        distance = std::min(distance, kGridRows - row);
    if (sides.contains('s'))
        distance = std::min(distance, row - 1);
    if (sides.contains('w'))
        distance = std::min(distance, column - 1);
    if (sides.contains('e'))
        distance = std::min(distance, kGridColumns - column);
    return distance;
}

// The mended edges of each tile, from the mended seams' names ("01_00 | 01_01").
QHash<QString, QString> mendedSides(const QStringList &seams)
{
    // A tile in several mended seams collects several letters, e.g. the raised centre ends with
    // all four. A repeated letter does no harm, since distanceFromMendedEdges only tests contains.
    QHash<QString, QString> sides;
    for (const QString &seam : seams) {
        const QString a = seam.section(" | ", 0, 0);
        const QString b = seam.section(" | ", 1, 1);
        // The tiles share their second map number, and so their row, only across an east-west
        // seam. For "00_01 | 01_01", both give "01", so a gets 'e' and b gets 'w'.
        const bool eastWest = a.section('_', 1) == b.section('_', 1);
        // For "01_00 | 01_01", the rows differ, so a (row 0) gets its southern edge 's' and b (row
        // 1) its northern edge 'n'. This matches rows counting downwards.
        sides[a] += eastWest ? 'e' : 's';
        sides[b] += eastWest ? 'w' : 'n';
    }
    return sides;
}

// A two-tile world cut for multiplier 46: every key at least 150, so that its
// heights fit multiplier 23 as well, keyed quite differently; the east tile
// raised so that their seam is flagged.
quint8 keyOf46World(int tileColumn, int row, int column)
{
    // Integer division by 3 narrows the terrain's keys before 150 is added. Worked: terrain key 61
    // gives 150 + 20 = 170 on the west tile and 190 on the east one, whose extra 20 makes the step
    // at the seam.
    return quint8(150 + testsupport::worldTerrainKey(tileColumn, 0, row, column) / 3 + (tileColumn == 1 ? 20 : 0));
}

// Writes the two tiles 00_00 and 01_00, with header numbers equal to their names, from
// keyOf46World with multiplier 46.
void write46World(const QString &folder)
{
    for (int tileColumn = 0; tileColumn < 2; ++tileColumn) {
        const QByteArray bytes = testsupport::heightFile(quint8(tileColumn), 0, [=](int row, int column) {
            return testsupport::linearHeights(keyOf46World(tileColumn, row, column), 46);
        });
        if (!testsupport::writeFileBytes(QString("%1/%2_00_conv.dat").arg(folder).arg(tileColumn, 2, 10, QChar('0')),
                                         bytes))
            qFatal("cannot write the tiles");
    }
}

// The world file of a linear world of tiles 00_00 to (columns - 1)_(rows - 1).
WorldFile linearWorld(int columns, int rows, int multiplier)
{
    WorldFile world;
    // The box is given as first column, first row, columns and rows, the order in which
    // writeWorldFile later reads box.firstColumn, firstRow, columns and rows back.
    world.box = {0, 0, columns, rows};
    world.method = HeightMethod::Linear;
    world.multiplier = multiplier;
    return world;
}

// Writes at worldFilePathIn(folder). The tests later refer to that same file as world.json in the
// folder.
void writeWorldFileIn(const QString &folder, const WorldFile &world)
{
    if (!testsupport::writeFileBytes(worldFilePathIn(folder), worldFileJson(world)))
        qFatal("cannot write the world file");
}

// The blue byte of each pixel of a bitmap file in the classic layout.
quint8 bitmapKey(const QByteArray &bitmap, int row, int column)
{
    // Row and column count from 1, as in the height grid, and pixelOffset maps them into the pixel
    // data that starts at kPixelDataOffset.
    return quint8(bitmap.at(kPixelDataOffset + pixelOffset(row, column)));
}

// The 3 x 3 world of the test terrain as bitmaps, its centre raised, in
// folder; the centre as a PNG when asked. Keys from worldTerrainKey.
quint8 raisedWorldKey(int tileColumn, int tileRow, int row, int column)
{
    // The centre's keys are 12 higher than the terrain's, so its seams with the four neighbours
    // step. The tests compare mended bitmaps against these same values to see what stayed
    // unchanged.
    const bool centre = tileColumn == 1 && tileRow == 1;
    return quint8(testsupport::worldTerrainKey(tileColumn, tileRow, row, column) + (centre ? 12 : 0));
}

// Tiles are named by column and row with rows counting down, matching writeWorld's RowsDown. The
// first failed write returns false and leaves the files already written.
bool writeWorldBitmaps(const QString &folder, bool centreAsPng)
{
    for (int tileRow = 0; tileRow < kWorldSize; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kWorldSize; ++tileColumn) {
            const QString name
                = QString("%1/%2_%3").arg(folder).arg(tileColumn, 2, 10, QChar('0')).arg(tileRow, 2, 10, QChar('0'));
            const auto key = [=](int row, int column) { return raisedWorldKey(tileColumn, tileRow, row, column); };
            // Every tile goes through writeGeodataBitmap except the centre when a PNG is asked
            // for.
            if (!(centreAsPng && tileColumn == 1 && tileRow == 1)) {
                if (!testsupport::writeGeodataBitmap(name + ".bmp", key))
                    return false;
                continue;
            }
            // The PNG is built by hand in grey, with the key in all three channels.
            QImage picture(kGridColumns, kGridRows, QImage::Format_RGB32);
            for (int row = 1; row <= kGridRows; ++row) {
                for (int column = 1; column <= kGridColumns; ++column) {
                    const int value = key(row, column);
                    // Grid row 1 goes to the bottom of the picture and row kGridRows to y 0 at the
                    // top. Column 1 goes to x 0.
                    picture.setPixel(column - 1, kGridRows - row, qRgb(value, value, value));
                }
            }
            // A failed save makes writeWorldBitmaps return false, and the caller's QVERIFY fails
            // the test.
            if (!picture.save(name + ".PNG", "PNG"))
                return false;
        }
    }
    return true;
}

// Returns the block's colour when every pixel equals its top-left one, and 0 otherwise. Callers
// treat 0 as "not one even colour".
QRgb evenColour(const QImage &picture, const QRect &block)
{
    const QRgb colour = picture.pixel(block.topLeft());
    // QRect's bottom and right are inclusive, so QRect(0, 0, 16, 16) scans y and x from 0 to 15.
    for (int y = block.top(); y <= block.bottom(); ++y) {
        for (int x = block.left(); x <= block.right(); ++x) {
            if (picture.pixel(x, y) != colour)
                return 0;
        }
    }
    return colour;
}

} // namespace

// Each private slot is one test, and most are data-driven. They run the inspect and convert
// programs as separate processes in a fresh temporary folder, then check exit codes, output text,
// and the files written or left alone.
class TestInspectWorld : public QObject {
    Q_OBJECT

private slots:
    void init();

    void seamsAndHint_data();
    void seamsAndHint();
    void seamsAsJson();
    void worldAccount_data();
    void worldAccount();
    void mendSeams_data();
    void mendSeams();
    void mendByTheWorldsMultiplier_data();
    void mendByTheWorldsMultiplier();
    void mendOneTile_data();
    void mendOneTile();
    void mendInPlaceRefused_data();
    void mendInPlaceRefused();
    void mendingFolderHoldingTheWorld();
    void optionsOverTheWorldFile_data();
    void optionsOverTheWorldFile();
    void heightsInTheWorldsUnit();
    void tileBreakingTheWorldFile();
    void writeWorldFile_data();
    void writeWorldFile();
    void writeWorldFileReplacesOnlyAWorldFile_data();
    void writeWorldFileReplacesOnlyAWorldFile();
    void worldMapPlacesEachTile();
    void worldMapOfAWorldWithAGap();
    void worldMapWithinLimits_data();
    void worldMapWithinLimits();
    void seamLinesEscapeNames();
    void foldersStandForTheirHeightFiles();
    void usageErrors_data();
    void usageErrors();

private:
    // Resolves name inside the current test's temporary folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Held in an optional so that init can replace it. emplace destroys the previous
    // QTemporaryDir, which by default removes its contents, before making a new one.
    std::optional<QTemporaryDir> m_dir;
};

// QTest calls init before every test function and before every data row, so each row starts with
// an empty temporary folder holding only "world". Later mkpath("world") calls succeed on the
// existing folder.
void TestInspectWorld::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("world"));
}

void TestInspectWorld::seamsAndHint_data()
{
    // Each row sets the world's naming and centre, the options before "world", the expected exit
    // code, the seam pairs expected in the seam lines, and the text expected before the account
    // line.
    QTest::addColumn<Naming>("naming");
    QTest::addColumn<Centre>("centre");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("hint");

    // An empty hint means nothing may come before the account line on standard error.
    const QString noHint;
    QTest::newRow("rows down, read down")
        << Naming::RowsDown << Centre::AsIs << QStringList {"--seams"} << 0 << QStringList {} << noHint;
    // The six north-south seams. Read downwards, RowsUp tiles put terrain row 2 above row 1 above
    // row 0, so each column's vertical seams join edges that were never neighbours. The east-west
    // seams still fit, because each row stays whole.
    const QStringList misplaced {"00_01 | 00_02", "01_01 | 01_02", "02_01 | 02_02",
                                 "00_00 | 00_01", "01_00 | 01_01", "02_00 | 02_01"};
    // With --seams, any flagged seam makes the run exit 1. The hint names the reading that would
    // fit.
    QTest::newRow("rows up, read down: hint") << Naming::RowsUp << Centre::AsIs << QStringList {"--seams"} << 1
                                              << misplaced << "tessaline-inspect: the tiles fit better with --y-up\n";
    QTest::newRow("rows up, read with --y-up")
        << Naming::RowsUp << Centre::AsIs << QStringList {"--seams", "--y-up"} << 0 << QStringList {} << noHint;
    // The lines column is unused for this row, since seamsAndHint checks only that seams were
    // found when --swap-axes is given.
    QTest::newRow("rows up, read with --swap-axes: hint against it")
        << Naming::RowsUp << Centre::AsIs << QStringList {"--seams", "--swap-axes"} << 1 << QStringList()
        << "tessaline-inspect: the tiles fit better with --y-up\n";
    // Rows-down tiles read with --y-up: the hint asks for neither option.
    QTest::newRow("rows down, read with --y-up: hint to drop it")
        << Naming::RowsDown << Centre::AsIs << QStringList {"--seams", "--y-up"} << 1 << QStringList()
        << "tessaline-inspect: the tiles fit better with neither --y-up nor --swap-axes\n";
    // Only the raised centre's four seams step. Sorted comparison makes their order irrelevant.
    QTest::newRow("centre raised: its four seams")
        << Naming::RowsDown << Centre::Raised << QStringList {"--seams"} << 1
        << QStringList {"01_00 | 01_01", "00_01 | 01_01", "01_01 | 02_01", "01_01 | 01_02"} << noHint;
    // With --world alone, flagged seams still print their lines but the run exits 0. Only --seams
    // turns them into a failure.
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
    // The options come first and the folder last, as in every run of this test.
    const ProgramRun run = inspect(options + QStringList {"world"}, m_dir->path());
    QCOMPARE(run.exitCode, exitCode);
    // When no hint is expected, this also proves that nothing but the account was written to
    // standard error.
    QCOMPARE(worldErrors(run.err).before, hint);
    // The seam lines follow the nine files' summaries.
    QStringList found;
    // Captures the pair of map names, the across value and the inside value from each seam line.
    const QRegularExpression seamLine(R"(^(\d\d_\d\d \| \d\d_\d\d): (\d+) across, (\d+) inside$)");
    for (const QString &line : QString::fromUtf8(run.out).split('\n')) {
        if (const QRegularExpressionMatch match = seamLine.match(line); match.hasMatch()) {
            found << match.captured(1);
            // Every printed seam must meet the flag rule, across > 3 × inside + 32. For example,
            // inside 10 needs across above 62. seamsAsJson checks the same rule against the flag.
            QVERIFY2(match.captured(2).toInt() > 3 * match.captured(3).toInt() + 32, qPrintable(line));
        }
    }
    // In the files' order, which is name order here.
    found.sort();
    lines.sort();
    // In these two rows the tiles are placed by a wrong reading, so the flagged seams are not the
    // expected pairs. Only that some were reported is checked.
    if (options.contains("--swap-axes") || (naming == Naming::RowsDown && options.contains("--y-up")))
        QVERIFY(!found.isEmpty()); // the wrong fit is reported in its own terms
    else
        QCOMPARE(found, lines);
}

void TestInspectWorld::seamsAsJson()
{
    writeWorld(path("world"), Naming::RowsDown, Centre::Raised);
    const ProgramRun run = inspect({"--seams", "--json", "world"}, m_dir->path());
    // The raised centre flags seams, so --seams exits 1 in JSON too.
    QCOMPARE(run.exitCode, 1);
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject::keys comes back sorted, so this checks that the report holds exactly these two
    // members.
    QCOMPARE(report.keys(), (QStringList {"files", "seams"}));
    QCOMPARE(report["files"].toArray().size(), 9);
    // File paths are reported as given on the command line, relative to the working folder.
    QCOMPARE(report["files"].toArray()[0].toObject()["file"].toString(), QString("world/00_00_conv.dat"));

    const QJsonArray seams = report["seams"].toArray();
    // All 12 seams of the 3 × 3 world are listed, flagged or not.
    QCOMPARE(seams.size(), 12);
    int flagged = 0;
    for (const QJsonValue &value : seams) {
        const QJsonObject seam = value.toObject();
        // Each seam object must have exactly these five members, compared in sorted key order.
        QCOMPARE(seam.keys(), (QStringList {"a", "across", "b", "flagged", "inside"}));
        const bool touchesCentre = seam["a"].toString() == "01_01" || seam["b"].toString() == "01_01";
        // A seam is flagged exactly when one of its tiles is the raised centre.
        QCOMPARE(seam["flagged"].toBool(), touchesCentre);
        // The JSON flag must agree with the same rule the text lines are checked against.
        QCOMPARE(seam["flagged"].toBool(), seam["across"].toDouble() > 3 * seam["inside"].toDouble() + 32);
        flagged += seam["flagged"].toBool();
    }
    // Four flagged seams, one per side of the centre.
    QCOMPARE(flagged, 4);
    // Unrounded: 256 and 512 differences rarely make whole means.
    const QJsonObject first = seams[0].toObject();
    // The first seam joins 00_00 to its eastern neighbour 01_00.
    QCOMPARE(first["a"].toString(), QString("00_00"));
    QCOMPARE(first["b"].toString(), QString("01_00"));
}

// Each value selects how worldAccount builds the world before the run.
enum class Placement { Complete, CentreMissing, FarCorner, SharedPosition, MisnamedTile };

void TestInspectWorld::worldAccount_data()
{
    QTest::addColumn<Placement>("placement");
    QTest::addColumn<QStringList>("options");
    // Rows whose text contains %1 have it replaced by the test folder before comparing.
    QTest::addColumn<QString>("before"); // %1: the test folder
    QTest::addColumn<QString>("account");

    // Worked: 9 tiles fill the 3 × 3 box and share 12 seams.
    const QString complete = "9 placed, 0 missing in the 3 \u00d7 3 box, 12 seams, 0 flagged";
    QTest::newRow("complete, as a map") << Placement::Complete << QStringList {"--world", "map.png"} << QString()
                                        << complete;
    // Without the centre, its four seams disappear, leaving 12 - 4 = 8.
    QTest::newRow("centre missing") << Placement::CentreMissing << QStringList {"--seams"}
                                    << "tessaline-inspect: no tile at 01_01.\n"
                                    << "8 placed, 1 missing in the 3 \u00d7 3 box, 8 seams, 0 flagged";
    // Worked: adding 05_04 widens the box to columns 0 to 5 and rows 0 to 4, that is 6 × 5 = 30
    // cells. 10 are placed and 20 are missing. The missing ones are listed row by row, the first
    // five named and the other 15 counted. 05_04 has no placed neighbour, so the seams stay at 12.
    QTest::newRow("a far tile: the first five missing named")
        << Placement::FarCorner << QStringList {"--seams"}
        << "tessaline-inspect: no tile at 03_00, 04_00, 05_00, 03_01, 04_01 and 15 more.\n"
        << "10 placed, 20 missing in the 6 \u00d7 5 box, 12 seams, 0 flagged";
    // The same position in two inputs: the file from "world", given first, is used and the copy
    // from "other" is named. The account is still complete.
    QTest::newRow("two files at one position")
        << Placement::SharedPosition << QStringList {"--seams"}
        << "tessaline-inspect: \"%1/other/01_01_conv.dat\" shares 01_01 with \"%1/world/01_01_conv.dat\", which is "
           "used.\n"
        << complete;
    // Placement follows the header, so the renamed tile still fills 02_02 and nothing is missing.
    QTest::newRow("named for another position")
        << Placement::MisnamedTile << QStringList {"--seams"}
        << "tessaline-inspect: \"%1/world/07_02_conv.dat\" is named 07_02 but its header says 02_02; placed by the "
           "header.\n"
        << complete;
    // Mending prints the same account as --seams, with the flagged count taken before anything is
    // mended.
    QTest::newRow("flagged counted before mending")
        << Placement::CentreMissing << QStringList {"--mend-seams", "--output-dir", "."}
        << "tessaline-inspect: no tile at 01_01.\n"
        << "8 placed, 1 missing in the 3 \u00d7 3 box, 8 seams, 0 flagged";
}

void TestInspectWorld::worldAccount()
{
    QFETCH(Placement, placement);
    QFETCH(QStringList, options);
    QFETCH(QString, before);
    QFETCH(QString, account);

    QStringList inputs {"world"};
    switch (placement) {
    case Placement::Complete:
        writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
        break;
    case Placement::CentreMissing:
        writeWorld(path("world"), Naming::RowsDown, Centre::Missing);
        break;
    case Placement::FarCorner:
        writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
        // A flat tile at 05_04, far from the 3 × 3 block, stretches the box without adding a seam.
        QVERIFY(testsupport::writeFileBytes(path("world/05_04_conv.dat"), flatTile(5, 4, -2300)));
        break;
    case Placement::SharedPosition:
        writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
        QVERIFY(QDir(m_dir->path()).mkdir("other"));
        // A byte-for-byte copy, so only the position clash can differ between the two inputs.
        QVERIFY(QFile::copy(path("world/01_01_conv.dat"), path("other/01_01_conv.dat")));
        inputs << "other";
        break;
    case Placement::MisnamedTile:
        writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
        QVERIFY(QFile::rename(path("world/02_02_conv.dat"), path("world/07_02_conv.dat")));
        break;
    }
    // Every row exits 0: missing, shared and misnamed tiles produce messages but not failures.
    const ProgramRun run = inspect(options + inputs, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    const WorldErrors errors = worldErrors(run.err);
    QCOMPARE(errors.before, before.contains("%1") ? before.arg(m_dir->path()) : before);
    QCOMPARE(errors.account, account);

    // On a terminal too, and after the closing line.
    const ProgramRun shown = testsupport::runProgramOnTerminal(TESSALINE_INSPECT_PATH, options + inputs, m_dir->path());
    const QString expectedEnd
        = QString(" inspected, 0 failed\r\n%1%2\r\n").arg(QString(errors.before).replace("\n", "\r\n"), account);
    QVERIFY2(QString::fromUtf8(shown.err).endsWith(expectedEnd), shown.err.constData());
}

void TestInspectWorld::mendSeams_data()
{
    // Each row sets the world, the mend width, the mended seam pairs in printed order, and the
    // bitmaps expected in the output folder.
    QTest::addColumn<Centre>("centre"); // Centre::AsIs: the table tile beside the linear one
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("mended");
    QTest::addColumn<QStringList>("bitmaps");

    const QStringList aroundCentre {"00_01 | 01_01", "01_00 | 01_01", "01_01 | 02_01", "01_01 | 01_02"};
    // One bitmap for each tile touching a mended seam: the centre and its four neighbours, in name
    // order.
    const QStringList fiveBitmaps {"00_01.bmp", "01_00.bmp", "01_01.bmp", "01_02.bmp", "02_01.bmp"};
    QTest::newRow("raised centre, default width") << Centre::Raised << 8 << aroundCentre << fiveBitmaps;
    // Width 1 lets only the edge line itself change.
    QTest::newRow("raised centre, width 1") << Centre::Raised << 1 << aroundCentre << fiveBitmaps;
    QTest::newRow("table tile beside a linear one")
        << Centre::AsIs << 8 << QStringList {"00_00 | 01_00"} << QStringList {"00_00.bmp", "01_00.bmp"};
    // A centre of no method cannot be mended, so no seam is mended and no bitmap is written.
    QTest::newRow("centre of no method left alone") << Centre::Unknown << 8 << QStringList() << QStringList();
}

void TestInspectWorld::mendSeams()
{
    QFETCH(Centre, centre);
    QFETCH(int, width);
    QFETCH(QStringList, mended);
    QFETCH(QStringList, bitmaps);

    const bool tableBesideLinear = centre == Centre::AsIs;
    if (tableBesideLinear)
        writeTableBesideLinear(path("world"));
    else
        writeWorld(path("world"), Naming::RowsDown, centre);
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    QStringList options {"--mend-seams", "--output-dir", "out"};
    // --mend-width is passed only when the width differs from 8, so the default rows exercise the
    // program's own default.
    if (width != 8)
        options << "--mend-width" << QString::number(width);
    const ProgramRun run = inspect(options + QStringList {"world"}, m_dir->path());

    const QRegularExpression mendLine(R"(^(\d\d_\d\d \| \d\d_\d\d): (\d+) across before, (\d+) after$)");
    QCOMPARE(seamNames(run.out, mendLine), mended);
    // Only tiles on a mended seam get a bitmap in the output folder.
    QCOMPARE(testsupport::folderEntries(path("out")), bitmaps);
    // The Unknown row stops here: exit 1, and a refusal that names the centre's four neighbours.
    if (centre == Centre::Unknown) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(QString("tessaline-inspect: \"%1\" is not mended: its heights follow neither "
                                            "height method, so no bitmap converts to them; its flagged seams with "
                                            "00_01, 01_00, 02_01, 01_02 are left as they are.\n")
                                        .arg(path("world/01_01_conv.dat"))
                                        .toUtf8()),
                 run.err.constData());
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());

    // The mended world: the tiles left alone and the mended bitmaps converted.
    QVERIFY(QDir(m_dir->path()).mkdir("mended"));
    for (const QString &name : testsupport::folderEntries(path("world"))) {
        // The first five characters of "01_01_conv.dat" give its map name, "01_01".
        const QString mapName = name.left(5);
        if (!bitmaps.contains(mapName + ".bmp")) {
            QVERIFY(QFile::copy(path("world/" + name), path("mended/" + name)));
            continue;
        }
        // Only the west tile of the table-beside-linear world was made by the table method. Every
        // other tile here is linear with multiplier 23.
        const QStringList method = tableBesideLinear && mapName == "00_00"
            ? QStringList {"--method", "table"}
            : QStringList {"--method", "linear", "--multiplier", "23"};
        const ProgramRun converted = testsupport::runProgram(
            TESSALINE_CONVERT_PATH, method + QStringList {"--output-dir", "mended", "out/" + mapName + ".bmp"},
            m_dir->path());
        QCOMPARE(converted.exitCode, 0);
    }
    // Each conversion must produce exactly the height file it replaces, so the two folders list
    // the same names.
    QCOMPARE(testsupport::folderEntries(path("mended")), testsupport::folderEntries(path("world")));

    // After mending, no seam line may appear and --seams must exit 0.
    const ProgramRun again = inspect({"--seams", "mended"}, m_dir->path());
    const QRegularExpression flaggedLine(R"(^(\d\d_\d\d \| \d\d_\d\d): \d+ across, \d+ inside$)");
    QCOMPARE(seamNames(again.out, flaggedLine), QStringList());
    QCOMPARE(again.exitCode, 0);

    // Only the lines within the width of a mended edge may differ.
    const QHash<QString, QString> sides = mendedSides(mended);
    for (auto tile = sides.cbegin(); tile != sides.cend(); ++tile) {
        const auto before = readHeightFile(path("world/" + tile.key() + "_conv.dat"));
        const auto after = readHeightFile(path("mended/" + tile.key() + "_conv.dat"));
        QVERIFY(after->isWellFormed());
        int changedWithin = 0;
        for (int row = 1; row <= kGridRows; ++row) {
            for (int column = 1; column <= kGridColumns; ++column) {
                const THeightCell &was = before->grid[cellIndex(row, column)];
                const THeightCell &is = after->grid[cellIndex(row, column)];
                const bool same = was.Height1 == is.Height1 && was.Height2 == is.Height2;
                // Worked: with width 8, an edge cell at distance 0 through distance 7 may change,
                // and distance 8 must not. With width 1, only distance 0 may change.
                if (distanceFromMendedEdges(tile.value(), row, column) >= width)
                    QVERIFY2(same, qPrintable(QString("%1 row %2 column %3").arg(tile.key()).arg(row).arg(column)));
                else
                    changedWithin += !same;
            }
        }
        // Every tile on a mended seam must actually change somewhere within the band.
        QVERIFY2(changedWithin > 0, qPrintable(tile.key()));
    }
}

// Where the multiplier 46 comes from in mendByTheWorldsMultiplier, or nowhere.
enum class MultiplierSource { None, Option, WorldFile };

void TestInspectWorld::mendByTheWorldsMultiplier_data()
{
    QTest::addColumn<MultiplierSource>("source");
    QTest::newRow("guessed: refused") << MultiplierSource::None;
    QTest::newRow("--multiplier 46") << MultiplierSource::Option;
    QTest::newRow("world file, multiplier 46") << MultiplierSource::WorldFile;
}

// The 46 world's heights also fit multiplier 23, so mending has to be told the multiplier the
// world was made with.
void TestInspectWorld::mendByTheWorldsMultiplier()
{
    QFETCH(MultiplierSource, source);

    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    write46World(path("world"));
    QStringList options {"--mend-seams", "--output-dir", "out"};
    switch (source) {
    case MultiplierSource::None:
        break;
    case MultiplierSource::Option:
        options << "--multiplier"
                << "46";
        break;
    case MultiplierSource::WorldFile:
        // A 2 × 1 world file with multiplier 46, covering both tiles.
        writeWorldFileIn(path("world"), linearWorld(2, 1, 46));
        break;
    }
    const ProgramRun run = inspect(options + QStringList {"world"}, m_dir->path());

    // With the multiplier only guessed, both tiles are refused separately, nothing is written, and
    // the run exits 1.
    if (source == MultiplierSource::None) {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(testsupport::folderEntries(path("out")), QStringList());
        // Each refusal must name its own file.
        for (const QString tile : {"00_00", "01_00"}) {
            const QString refusal = QString("tessaline-inspect: Cannot mend \"%1\". Its heights fit multipliers 23 "
                                            "and 46; give --multiplier.\n")
                                        .arg(path("world/" + tile + "_conv.dat"));
            QVERIFY2(run.err.contains(refusal.toUtf8()), run.err.constData());
        }
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(testsupport::folderEntries(path("out")), QStringList({"00_00.bmp", "01_00.bmp"}));

    // Far from the seam, every key is the world's own, not one re-derived.
    for (int tileColumn = 0; tileColumn < 2; ++tileColumn) {
        const QByteArray bitmap
            = testsupport::readFileBytes(path(QString("out/%1_00.bmp").arg(tileColumn, 2, 10, QChar('0'))));
        int changedWithin = 0;
        for (int row = 1; row <= kGridRows; ++row) {
            for (int column = 1; column <= kGridColumns; ++column) {
                // The west tile meets the seam at its last column, where distance is 0. The east
                // tile meets it at column 1.
                const int distance = tileColumn == 0 ? kGridColumns - column : column - 1;
                // Compared with the keys the world was built from. Bitmaps derived with multiplier
                // 23 would hold different keys.
                const bool same = bitmapKey(bitmap, row, column) == keyOf46World(tileColumn, row, column);
                // No --mend-width was given, so the band is the program's default width.
                if (distance >= kDefaultMendWidth)
                    QVERIFY2(same,
                             qPrintable(QString("tile %1 row %2 column %3").arg(tileColumn).arg(row).arg(column)));
                else
                    changedWithin += !same;
            }
        }
        QVERIFY(changedWithin > 0);
    }
    // Converted as the world was made, the two tiles meet.
    const ProgramRun converted = testsupport::runProgram(
        TESSALINE_CONVERT_PATH, {"--multiplier", "46", "--output-dir", "out", "out"}, m_dir->path());
    QVERIFY2(converted.exitCode == 0, converted.err.constData());
    const ProgramRun again = inspect({"--seams", "out"}, m_dir->path());
    QVERIFY2(again.exitCode == 0, again.out.constData());
}

// Where mendOneTile writes: beside the tiles over a classic bitmap, beside the tiles next to a
// PNG, or into a separate folder.
enum class MendTarget { OwnBitmap, OwnPng, OutputFolder };

void TestInspectWorld::mendOneTile_data()
{
    QTest::addColumn<MendTarget>("target");
    QTest::newRow("in place, classic bitmap") << MendTarget::OwnBitmap;
    QTest::newRow("in place, PNG saved as a bitmap beside it") << MendTarget::OwnPng;
    QTest::newRow("into an output folder") << MendTarget::OutputFolder;
}

void TestInspectWorld::mendOneTile()
{
    QFETCH(MendTarget, target);

    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    // The centre is a PNG only for OwnPng. Converting with no options then gives each bitmap its
    // height file in "world".
    QVERIFY(writeWorldBitmaps(path("world"), target == MendTarget::OwnPng));
    const ProgramRun converted = testsupport::runProgram(TESSALINE_CONVERT_PATH, {"world"}, m_dir->path());
    QVERIFY2(converted.exitCode == 0, converted.err.constData());
    const QStringList before = testsupport::folderEntries(path("world"));
    // Every file's bytes are recorded so that anything rewritten without being expected can be
    // detected.
    QHash<QString, QByteArray> bytesBefore;
    for (const QString &name : before)
        bytesBefore.insert(name, testsupport::readFileBytes(path("world/" + name)));

    const bool inPlace = target != MendTarget::OutputFolder;
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    const QStringList where = inPlace ? QStringList {"--in-place"} : QStringList {"--output-dir", "out"};
    const ProgramRun run
        = inspect(QStringList {"--mend-seams", "--mend-only", "01_01"} + where + QStringList {"world"}, m_dir->path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QRegularExpression mendLine(R"(^(\d\d_\d\d \| \d\d_\d\d): (\d+) across before, (\d+) after$)");
    // All four of the centre's seams are mended and reported.
    QCOMPARE(seamNames(run.out, mendLine),
             QStringList({"00_01 | 01_01", "01_00 | 01_01", "01_01 | 02_01", "01_01 | 01_02"}));

    // Only the centre's bitmap and height file changed, in place; a PNG stays
    // and the classic bitmap joins it. Into a folder, the centre's bitmap alone.
    const QStringList changed = inPlace ? QStringList {"01_01.bmp", "01_01_conv.dat"} : QStringList();
    QStringList after = testsupport::folderEntries(path("world"));
    QStringList expected = before;
    // Mending in place beside a PNG adds a classic bitmap 01_01.bmp and keeps the PNG.
    if (target == MendTarget::OwnPng)
        expected << "01_01.bmp";
    after.sort();
    expected.sort();
    QCOMPARE(after, expected);
    for (const QString &name : before) {
        // For OwnPng the new 01_01.bmp is not in before, so only files that existed are compared.
        if (!changed.contains(name))
            QVERIFY2(testsupport::readFileBytes(path("world/" + name)) == bytesBefore[name], qPrintable(name));
    }
    // In place, the output folder stays empty. Otherwise it holds only the centre's bitmap.
    QCOMPARE(testsupport::folderEntries(path("out")), inPlace ? QStringList() : QStringList {"01_01.bmp"});
    const QString mended = inPlace ? "world/01_01.bmp" : "out/01_01.bmp";
    const QByteArray centre = testsupport::readFileBytes(path(mended));
    int changedWithin = 0;
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const bool same = bitmapKey(centre, row, column) == raisedWorldKey(1, 1, row, column);
            // The centre touches mended seams on all four sides, so the unchanged cells are those
            // at least kDefaultMendWidth from every edge.
            if (distanceFromMendedEdges("nswe", row, column) >= kDefaultMendWidth)
                QVERIFY2(same, qPrintable(QString("row %1 column %2").arg(row).arg(column)));
            else
                changedWithin += !same;
        }
    }
    QVERIFY(changedWithin > 0);

    // In place, the height file is what the converter makes of the new
    // bitmap; the world meets at every seam with it.
    QVERIFY(QDir(m_dir->path()).mkpath("check"));
    // A fresh conversion of the mended bitmap with default options serves as the reference height
    // file.
    const ProgramRun again
        = testsupport::runProgram(TESSALINE_CONVERT_PATH, {"--output-dir", "check", mended}, m_dir->path());
    QVERIFY2(again.exitCode == 0, again.err.constData());
    if (inPlace) {
        // In place, the rewritten height file must equal the fresh conversion byte for byte.
        QCOMPARE(testsupport::readFileBytes(path("world/01_01_conv.dat")),
                 testsupport::readFileBytes(path("check/01_01_conv.dat")));
    } else {
        // Into a folder, the world's height files are not touched, so the fresh conversion
        // replaces the centre's file before checking that all seams now fit.
        QVERIFY(QFile::remove(path("world/01_01_conv.dat")));
        QVERIFY(QFile::rename(path("check/01_01_conv.dat"), path("world/01_01_conv.dat")));
    }
    const ProgramRun seams = inspect({"--seams", "world"}, m_dir->path());
    QVERIFY2(seams.exitCode == 0, seams.out.constData());
}

// How the centre's bitmap is spoiled before an in-place mend.
enum class CentreBitmap { Missing, EditedSince };

void TestInspectWorld::mendInPlaceRefused_data()
{
    QTest::addColumn<CentreBitmap>("bitmap");
    QTest::addColumn<QString>("reason"); // %1 the world folder
    // Each reason is appended to the shared "Cannot mend" line. %1 is filled with the world
    // folder.
    QTest::newRow("no bitmap beside it") << CentreBitmap::Missing
                                         << "No bitmap 01_01.bmp or 01_01.png lies beside it to mend in place.";
    QTest::newRow("bitmap edited since it was converted")
        << CentreBitmap::EditedSince
        << "Its bitmap \"%1/01_01.bmp\" does not convert to it by the linear method with multiplier 23; convert the "
           "bitmap first, or mend without --in-place.";
}

void TestInspectWorld::mendInPlaceRefused()
{
    QFETCH(CentreBitmap, bitmap);
    QFETCH(QString, reason);

    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    QVERIFY(writeWorldBitmaps(path("world"), false));
    const ProgramRun converted = testsupport::runProgram(TESSALINE_CONVERT_PATH, {"world"}, m_dir->path());
    QVERIFY2(converted.exitCode == 0, converted.err.constData());
    switch (bitmap) {
    case CentreBitmap::Missing:
        QVERIFY(QFile::remove(path("world/01_01.bmp")));
        break;
    case CentreBitmap::EditedSince:
        // After conversion, one key at row 128, column 128 is raised by 1, so the bitmap no longer
        // converts to the existing height file.
        QVERIFY(testsupport::writeGeodataBitmap(path("world/01_01.bmp"), [](int row, int column) {
            return quint8(raisedWorldKey(1, 1, row, column) + (row == 128 && column == 128 ? 1 : 0));
        }));
        break;
    }
    // A snapshot of every file, to show that the refused run writes nothing.
    QHash<QString, QByteArray> before;
    for (const QString &name : testsupport::folderEntries(path("world")))
        before.insert(name, testsupport::readFileBytes(path("world/" + name)));

    const ProgramRun run = inspect({"--mend-seams", "--in-place", "world"}, m_dir->path());
    // The refusal makes the run exit 1.
    QCOMPARE(run.exitCode, 1);
    const QString refusal
        = QString("tessaline-inspect: Cannot mend \"%1\". %2\n")
              .arg(path("world/01_01_conv.dat"), reason.contains("%1") ? reason.arg(path("world")) : reason);
    QVERIFY2(run.err.contains(refusal.toUtf8()), run.err.constData());
    // The centre's seams are left as they are, and so are both their sides.
    QStringList names = before.keys();
    // QHash keys come in no fixed order, so they are sorted before being compared with the
    // folder's listing.
    names.sort();
    QCOMPARE(testsupport::folderEntries(path("world")), names);
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        QVERIFY2(testsupport::readFileBytes(path("world/" + file.key())) == file.value(), qPrintable(file.key()));
}

void TestInspectWorld::mendingFolderHoldingTheWorld()
{
    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    writeWorld(path("world"), Naming::RowsDown, Centre::Raised);
    const QStringList before = testsupport::folderEntries(path("world"));

    // The output folder is the world's own folder, which would hold a second bitmap per map name.
    const ProgramRun run = inspect({"--mend-seams", "--output-dir", "world", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    const QString refusal = QString("tessaline-inspect: Cannot write the mended bitmaps into \"%1\". It holds the "
                                    "world's own tiles (\"%2\"), and a folder must not hold two bitmaps of one map "
                                    "name; give another --output-dir, or --in-place.\n")
                                .arg(path("world"), path("world/00_00_conv.dat"));
    QVERIFY2(run.err.contains(refusal.toUtf8()), run.err.constData());
    // Refused before writing, so the folder's listing is unchanged.
    QCOMPARE(testsupport::folderEntries(path("world")), before);
}

// Each option contradicts the 3 × 3, rows-down, column-first, linear, multiplier-23 world file
// that the test writes.
void TestInspectWorld::optionsOverTheWorldFile_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("warning"); // %1 the world file
    QTest::newRow("--y-up") << QStringList {"--seams", "--y-up"}
                            << "--y-up overrides the world file \"%1\", whose rows count downwards.";
    QTest::newRow("--swap-axes") << QStringList {"--seams", "--swap-axes"}
                                 << "--swap-axes overrides the world file \"%1\", whose first map number is the "
                                    "column.";
    QTest::newRow("--multiplier") << QStringList {"--multiplier", "46"}
                                  << "--multiplier 46 overrides the world file \"%1\", whose multiplier is 23.";
    QTest::newRow("--method") << QStringList {"--method", "table"}
                              << "--method table overrides the world file \"%1\", whose tiles are made by the "
                                 "linear method.";
}

void TestInspectWorld::optionsOverTheWorldFile()
{
    QFETCH(QStringList, options);
    QFETCH(QString, warning);

    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
    // The world file matches the tiles, so any warning comes from the option alone.
    writeWorldFileIn(path("world"), linearWorld(3, 3, 23));
    const ProgramRun run = inspect(options + QStringList {"world"}, m_dir->path());
    const QByteArray line = "tessaline-inspect: " + warning.arg(path("world/world.json")).toUtf8() + '\n';
    // The warning must come first on standard error and appear once, not once per tile.
    QVERIFY2(run.err.startsWith(line), run.err.constData());
    QCOMPARE(run.err.count(line), 1);

    // Agreeing with the world file is no override.
    const ProgramRun agreeing = inspect({"--seams", "--multiplier", "23", "world"}, m_dir->path());
    QVERIFY2(!agreeing.err.contains("overrides"), agreeing.err.constData());
    QCOMPARE(agreeing.exitCode, 0);
}

void TestInspectWorld::heightsInTheWorldsUnit()
{
    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    // Keys 40 and 200: Height1 from (40 - 256) x 23 to (200 - 256) x 23.
    QVERIFY(testsupport::writeFileBytes(path("world/00_00_conv.dat"), testsupport::heightFile(0, 0, [](int row, int) {
                                            return testsupport::linearHeights(row == 1 ? 40 : 200, 23);
                                        })));
    WorldFile world = linearWorld(1, 1, 23);
    // Worked: keys 0 to 255 spanning -1000 to 1550 give 2550 / 255 = 10 m a key, so key 40 is
    // -1000 + 400 = -600 and key 200 is -1000 + 2000 = 1000.
    world.scale = WorldScale {-1000, 1550, QStringLiteral("m"), {0, 255}};
    writeWorldFileIn(path("world"), world);
    // 10 m a key: key 40 stands for -600 m, key 200 for 1,000 m.
    const ProgramRun text = inspect({"world/00_00_conv.dat"}, m_dir->path());
    QVERIFY2(text.exitCode == 0, text.err.constData());
    // The text form uses a minus sign character and a thousands separator, to one decimal place.
    QVERIFY2(text.out.contains("  world heights \u2212600.0 to 1,000.0 m\n"), text.out.constData());

    const ProgramRun json = inspect({"--json", "world/00_00_conv.dat"}, m_dir->path());
    // The JSON output is an array with one object per file. The world's heights sit under
    // worldHeights.
    const QJsonObject heights
        = QJsonDocument::fromJson(json.out).array().at(0).toObject().value("worldHeights").toObject();
    QCOMPARE(heights.value("low").toDouble(), -600.0);
    QCOMPARE(heights.value("high").toDouble(), 1000.0);
    QCOMPARE(heights.value("unit").toString(), QString("m"));

    // Without a world file, nothing of it.
    QVERIFY(QFile::remove(path("world/world.json")));
    const ProgramRun plain = inspect({"--json", "world/00_00_conv.dat"}, m_dir->path());
    QVERIFY2(plain.exitCode == 0, plain.err.constData());
    QVERIFY(!plain.out.contains("worldHeights"));
}

// Tiles made for multiplier 46, which also fit 23, against a world file saying 40: the run fails
// and names both fitting multipliers.
void TestInspectWorld::tileBreakingTheWorldFile()
{
    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    write46World(path("world"));
    writeWorldFileIn(path("world"), linearWorld(2, 1, 40));
    const ProgramRun run = inspect({"world"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    const QString failure = QString("tessaline-inspect: \"%1\" does not follow the world file \"%2\": its heights "
                                    "fit multipliers 23 and 46, not 40.\n")
                                .arg(path("world/00_00_conv.dat"), path("world/world.json"));
    QVERIFY2(run.err.contains(failure.toUtf8()), run.err.constData());
}

void TestInspectWorld::writeWorldFile_data()
{
    QTest::addColumn<bool>("multiplier46");
    QTest::addColumn<QStringList>("options");
    // An empty refusal means the world file is written. In refused rows the multiplier column is
    // not used.
    QTest::addColumn<QString>("refusal"); // empty: written
    QTest::addColumn<WorldOrientation>("orientation");
    QTest::addColumn<int>("multiplier");

    // The default orientation: rows counting down and the first map number the column.
    const WorldOrientation down {};
    QTest::newRow("multiplier of the tiles") << false << QStringList() << QString() << down << 23;
    // Both options are recorded in the written file as rows up with the first number the row.
    QTest::newRow("rows up, axes swapped") << false << QStringList {"--y-up", "--swap-axes"} << QString()
                                           << WorldOrientation {RowDirection::Up, AxisOrder::FirstIsRow} << 23;
    // The 46 world fits two multipliers, so without --multiplier nothing is settled and nothing is
    // written.
    QTest::newRow("multiplier unsettled") << true << QStringList()
                                          << "Its tiles' heights fit multipliers 23 and 46; "
                                             "give --multiplier."
                                          << down << 0;
    QTest::newRow("--multiplier 46") << true << QStringList {"--multiplier", "46"} << QString() << down << 46;
    // A multiplier the tiles do not fit is refused, and %1 becomes the world folder.
    QTest::newRow("--multiplier the tiles break")
        << true << QStringList {"--multiplier", "40"}
        << "\"%1/00_00_conv.dat\" does not follow the linear method with multiplier 40: its heights fit "
           "multipliers 23 and 46, not 40."
        << down << 0;
}

void TestInspectWorld::writeWorldFile()
{
    QFETCH(bool, multiplier46);
    QFETCH(QStringList, options);
    QFETCH(QString, refusal);
    QFETCH(WorldOrientation, orientation);
    QFETCH(int, multiplier);

    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    if (multiplier46)
        write46World(path("world"));
    else
        writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
    const ProgramRun run = inspect(options + QStringList {"--write-world-file", "world"}, m_dir->path());
    const QString worldFile = path("world/world.json");
    // A refusal exits 1, names world.json and leaves no file behind.
    if (!refusal.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        const QString line = QString("tessaline-inspect: Cannot create file \"%1\". %2\n")
                                 .arg(worldFile, refusal.contains("%1") ? refusal.arg(path("world")) : refusal);
        QVERIFY2(run.err.contains(line.toUtf8()), run.err.constData());
        QVERIFY(!QFile::exists(worldFile));
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The box spans exactly the tiles present: 2 × 1 for the 46 world, 3 × 3 otherwise.
    const WorldFile world = parseWorldFile(testsupport::readFileBytes(worldFile), worldFile);
    QCOMPARE(world.box.firstColumn, 0);
    QCOMPARE(world.box.firstRow, 0);
    QCOMPARE(world.box.columns, multiplier46 ? 2 : kWorldSize);
    QCOMPARE(world.box.rows, multiplier46 ? 1 : kWorldSize);
    QVERIFY(world.orientation == orientation);
    QCOMPARE(world.method, HeightMethod::Linear);
    QCOMPARE(world.multiplier, multiplier);
    // Neither a scale nor a georeference is written.
    QVERIFY(!world.scale);
    QVERIFY(!world.georeference);

    // Read back by the next run, which needs no options now.
    const ProgramRun again = inspect({"--seams", "world"}, m_dir->path());
    QVERIFY2(!again.err.contains("overrides") && !again.err.contains("does not follow"), again.err.constData());
}

void TestInspectWorld::writeWorldFileReplacesOnlyAWorldFile_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("replaced");
    // An existing world file says 40, and the run replaces it with the tiles' 23.
    QTest::newRow("a world file") << worldFileJson(linearWorld(1, 1, 40)) << true;
    // JSON that is not a world file, and text that is not JSON, are both left untouched.
    QTest::newRow("someone's JSON") << QByteArray("{\"format\": \"notes\", \"multiplier\": 23}\n") << false;
    QTest::newRow("not JSON") << QByteArray("world notes\n") << false;
}

void TestInspectWorld::writeWorldFileReplacesOnlyAWorldFile()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, replaced);

    QVERIFY(QDir(m_dir->path()).mkpath("world"));
    writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
    const QString worldFile = path("world/world.json");
    QVERIFY(testsupport::writeFileBytes(worldFile, existing));
    const ProgramRun run = inspect({"--write-world-file", "world"}, m_dir->path());
    if (replaced) {
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // Rewritten from the tiles, so the multiplier is now 23.
        QCOMPARE(parseWorldFile(testsupport::readFileBytes(worldFile), worldFile).multiplier, 23);
        return;
    }
    QCOMPARE(run.exitCode, 1);
    // The file keeps its exact bytes, and standard error starts the usual "Cannot create file"
    // line.
    QCOMPARE(testsupport::readFileBytes(worldFile), existing);
    const QByteArray line = QString("tessaline-inspect: Cannot create file \"%1\". ").arg(worldFile).toUtf8();
    QVERIFY2(run.err.contains(line), run.err.constData());
}

void TestInspectWorld::worldMapPlacesEachTile()
{
    // Flat tiles, two of one height side by side and a lower one apart (no
    // seam between them), in a box of 2 × 3 cells.
    QVERIFY(testsupport::writeFileBytes(path("world/05_07_conv.dat"), flatTile(5, 7, -2300)));
    QVERIFY(testsupport::writeFileBytes(path("world/06_09_conv.dat"), flatTile(6, 9, -5000)));
    QVERIFY(testsupport::writeFileBytes(path("world/05_08_conv.dat"), flatTile(5, 8, -2300)));
    // Pixels per tile on the map.
    constexpr int kTile = 16;
    const ProgramRun run
        = inspect({"--world", "map.png", "--tile-size", QString::number(kTile), "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    // Worked: columns 5 to 6 and rows 7 to 9 make a 2 × 3 box of 6 cells. 3 are missing: 06_07,
    // 06_08 and 05_09. The only seam is 05_07 | 05_08, and it is flat.
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: no tile at 06_07, 06_08 and 05_09.\n"
                     "3 placed, 3 missing in the 2 \u00d7 3 box, 1 seam, 0 flagged\n"));

    const QImage picture(path("map.png"));
    // 2 × 16 by 3 × 16 pixels, with rows counting down from the top.
    QCOMPARE(picture.size(), QSize(2 * kTile, 3 * kTile));
    // 05_07 fills the block at (0, 0), 05_08 the one below it at (0, 16), and 06_09 the one at
    // (16, 32).
    const QRgb high = evenColour(picture, QRect(0, 0, kTile, kTile));
    const QRgb alsoHigh = evenColour(picture, QRect(0, kTile, kTile, kTile));
    const QRgb low = evenColour(picture, QRect(kTile, 2 * kTile, kTile, kTile));
    // Both flat tiles must draw as one even colour.
    QVERIFY(high != 0 && low != 0);
    // One ramp across the world: equal heights the same colour, others not.
    QCOMPARE(alsoHigh, high);
    QVERIFY(low != high);
    // The missing 06_07 block is not one colour, so evenColour returns 0.
    QCOMPARE(evenColour(picture, QRect(kTile, 0, kTile, kTile)), QRgb(0));
    // The alpha byte is forced on both sides, so only the colour is compared.
    QCOMPARE(picture.pixel(kTile + 3, 1) | 0xFF000000, kMissingTileColour | 0xFF000000);
}

void TestInspectWorld::worldMapOfAWorldWithAGap()
{
    writeWorld(path("world"), Naming::RowsDown, Centre::Missing);
    const ProgramRun run = inspect({"--world", "map.png", "--tile-size", "8", "world"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    const QImage picture(path("map.png"));
    // 3 tiles of 8 pixels a side make 24 × 24. The missing centre covers x and y from 8 to 15.
    QCOMPARE(picture.size(), QSize(24, 24));
    // The missing centre is hatched in its two greys, nothing else.
    QSet<QRgb> centre;
    for (int y = 8; y < 16; ++y) {
        for (int x = 8; x < 16; ++x)
            centre.insert(picture.pixel(x, y) | 0xFF000000);
    }
    QCOMPARE(centre, (QSet<QRgb> {kMissingTileColour, kMissingTileHatchColour}));
    // A placed tile's pixel is neither of the missing-tile colours.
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
    // 256 pixels a tile gives 65,536 a side and 65,536² × 4 bytes = 16,384 MiB. The suggested size
    // is still 32.
    QTest::newRow("largest tile size refused")
        << QStringList {"--tile-size", "256"} << "map.png"
        << "The world map would be 65,536 x 65,536 pixels (16,384 MiB), past the limit of 16,384 pixels a side and "
           "256 MiB; the largest --tile-size that fits is 32"
        << QSize();
    // 256 × 8 = 2,048 pixels a side, 16 MiB. The upper-case name checks that ".PNG" is accepted.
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
        // Only the first line of standard error is compared. The refusal text gets its closing
        // period here.
        QCOMPARE(QString::fromUtf8(run.err).section('\n', 0, 0) + '\n',
                 QString("tessaline-inspect: Cannot create file \"%1\". %2.\n").arg(path(mapName), refusal));
        QCOMPARE(testsupport::readFileBytes(path(mapName)), earlier);
        // No other file appears beside the map and the world folder after a refusal.
        QCOMPARE(testsupport::folderEntries(m_dir->path()), (QStringList {mapName, "world"}));
        return;
    }
    // Worked: 256 × 256 = 65,536 cells less 2 placed leaves 65,534. The two corner tiles share no
    // seam.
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
    // Raw bytes of the folder path, so names that are not valid UTF-8 can be created with
    // std::rename.
    const QByteArray folder = QFile::encodeName(m_dir->path()) + '/';
    QVERIFY(std::rename(folder + "west", folder + "\xff_00_conv.dat") == 0);
    QVERIFY(std::rename(folder + "east", folder + "\x1b[1m_conv.dat") == 0);

    // The arguments are passed as raw bytes, so the non-UTF-8 name reaches the program unchanged.
    const ProgramRun run = testsupport::runProgramWithBytes(
        TESSALINE_INSPECT_PATH, {"--seams", "\xff_00_conv.dat", "\x1b[1m_conv.dat"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // Names are printed with octal escapes: byte 0xFF as \377 and byte 0x1B as \033. Worked: the
    // flat tiles step -2300 - (-5000) = 2700 across the seam and 0 inside.
    QVERIFY2(run.out.contains("\n\\377_00 | \\033[1m: 2700 across, 0 inside\n"), run.out.constData());
    // Neither raw byte reaches standard output.
    QVERIFY(!run.out.contains('\x1b'));
    QVERIFY(!run.out.contains('\xff'));
}

void TestInspectWorld::foldersStandForTheirHeightFiles()
{
    writeWorld(path("world"), Naming::RowsDown, Centre::AsIs);
    QVERIFY(QDir(m_dir->path()).mkdir("empty"));
    QVERIFY(testsupport::writeFileBytes(path("world/notes.txt"), "x"));
    // An upper-case suffix still counts as a height file. notes.txt is skipped.
    QVERIFY(testsupport::writeFileBytes(path("world/09_09_CONV.DAT"), flatTile(9, 9, -100)));
    const ProgramRun run = inspect({"--json", "world", "empty"}, m_dir->path());
    // The empty folder fails the run with exit 1, but the world folder's files are still inspected
    // and reported.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: Folder \"%1\" holds no file ending in _conv.dat.\n").arg(path("empty")));
    QStringList files;
    // Files are reported in name order, with the upper-case 09_09 file last.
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
    // Each row is a command line and the complaint expected for it, all usage errors with exit
    // status 2.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("tile size 7") << QStringList {"--world", "m.png", "--tile-size", "7", "x"}
                                 << "--tile-size must be a whole number from 8 to 256, not '7'.";
    QTest::newRow("tile size 257") << QStringList {"--world", "m.png", "--tile-size", "257", "x"}
                                   << "--tile-size must be a whole number from 8 to 256, not '257'.";
    // --tile-size without --world is rejected even though its value is in range.
    QTest::newRow("tile size without a world")
        << QStringList {"--tile-size", "32", "x"} << "--tile-size goes with --world.";
    // A forgotten map name: the first height file would take its place.
    QTest::newRow("world map name not a PNG")
        << QStringList {"--world", "world/00_00_conv.dat", "world/01_00_conv.dat"}
        << "--world needs an output name ending in .png, not 'world/00_00_conv.dat'.";
    QTest::newRow("orientation without seams or world")
        << QStringList {"--y-up", "x"}
        << "--y-up and --swap-axes go with --world, --world-heightmap, --vrt, --view3d, --seams, --mend-seams or "
           "--write-world-file.";
    QTest::newRow("mending without an output folder")
        << QStringList {"--mend-seams", "world"}
        << "--mend-seams needs --output-dir, the folder for the mended bitmaps, or --in-place.";
    QTest::newRow("mend width 0") << QStringList {"--mend-seams", "--output-dir", "out", "--mend-width", "0", "x"}
                                  << "--mend-width must be a whole number from 1 to 64, not '0'.";
    QTest::newRow("mend width 65") << QStringList {"--mend-seams", "--output-dir", "out", "--mend-width", "65", "x"}
                                   << "--mend-width must be a whole number from 1 to 64, not '65'.";
    QTest::newRow("mend width without mending")
        << QStringList {"--mend-width", "4", "x"} << "--mend-width goes with --mend-seams.";
    QTest::newRow("in place without mending")
        << QStringList {"--in-place", "world"} << "--in-place goes with --mend-seams.";
    QTest::newRow("one tile without mending")
        << QStringList {"--mend-only", "00_00", "world"} << "--mend-only goes with --mend-seams.";
    QTest::newRow("in place and an output folder")
        << QStringList {"--mend-seams", "--in-place", "--output-dir", "out", "world"}
        << "--in-place writes beside the tiles; it does not go with --output-dir.";
    // Multipliers run from 1 to 100.
    QTest::newRow("multiplier 0") << QStringList {"--mend-seams", "--in-place", "--multiplier", "0", "world"}
                                  << "--multiplier must be a whole number from 1 to 100, not '0'.";
    // --write-world-file takes only a folder, so an added file is a usage error.
    QTest::newRow("world file and files") << QStringList {"--write-world-file", "world", "world/00_00_conv.dat"}
                                          << "--write-world-file takes the tiles in DIR; give no FILE.";
}

void TestInspectWorld::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    // A tile exists so that commands naming "world" find input. It must be left unchanged.
    const QByteArray tile = flatTile(0, 0, -2300);
    QVERIFY(testsupport::writeFileBytes(path("world/00_00_conv.dat"), tile));
    const ProgramRun run = inspect(arguments, m_dir->path());
    QCOMPARE(run.exitCode, 2);
    // Standard error holds exactly the complaint and the --help pointer.
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: %1\nTry 'tessaline-inspect --help' for more information.\n").arg(complaint));
    QCOMPARE(testsupport::readFileBytes(path("world/00_00_conv.dat")), tile);
    // No file is added to the world folder, so a usage error writes nothing.
    QCOMPARE(testsupport::folderEntries(path("world")), QStringList {"00_00_conv.dat"});
}

// Runs every private slot as a test under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestInspectWorld)
#include "tst_inspectworld.moc"
