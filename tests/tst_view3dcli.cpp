// tessaline-inspect --view3d: the camera options and their usage errors, a tile
// and a world drawn as the renderer draws them, a damaged file among a world,
// and the picture claimed like every other output of a run.

#include "FileKinds.h"
#include "OrbitCamera.h"
#include "SoftwareRenderer.h"
#include "TerrainMesh.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using testsupport::ProgramRun;

// Runs the program built at TESSALINE_INSPECT_PATH with folder as its working folder. The relative
// names the tests pass, including the pictures they ask for, therefore resolve inside the
// temporary folder.
ProgramRun inspect(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(TESSALINE_INSPECT_PATH, arguments, folder);
}

// A hill off the tile's centre, so that every side of it looks different.
THeightCell hillCell(int row, int column)
{
    // The hill's top is at row 100, column 160; it falls 12 per cell of distance, reaching 0 at
    // distance 100, and adding the column tilts the whole tile up towards higher columns. At (100,
    // 160) the height is 1200 + 160 = 1360; at (100, 260) it is 0 + 260 = 260.
    const double distance = std::hypot(row - 100, column - 160);
    const auto height = qint16(std::lround(std::max(0.0, 1200 - distance * 12)) + column);
    // The second value is always 32 below the first.
    return {height, qint16(height - 32)};
}

// Holds the same cells that hillFile writes, so a test can render in-process what the program
// should draw from the file.
std::unique_ptr<THeightGrid> hillGrid()
{
    auto grid = std::make_unique<THeightGrid>();
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            (*grid)[cellIndex(row, column)] = hillCell(row, column);
    }
    return grid;
}

// first and second are the tile's map numbers in the written converted height file.
QByteArray hillFile(quint8 first, quint8 second)
{
    return testsupport::heightFile(first, second, hillCell);
}

// Compares only the red, green and blue bits, so alpha never decides.
bool isTerrain(QRgb pixel)
{
    return (pixel & 0xFFFFFF) != (kViewBackground & 0xFFFFFF);
}

qsizetype terrainPixels(const QImage &picture)
{
    qsizetype count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            count += isTerrain(picture.pixel(x, y));
    }
    return count;
}

// The exact standard error of a usage error: the complaint, then the pointer to --help.
QString usageLine(const QString &complaint)
{
    return QStringLiteral("tessaline-inspect: %1\nTry 'tessaline-inspect --help' for more information.\n")
        .arg(complaint);
}

// What lies at v.png before outputClaimed runs the program.
enum class InTheWay { Nothing, EarlierView, InputHeightFile, Text };

} // namespace

class TestView3dCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void usageErrors_data();
    void usageErrors();
    void tileAsTheRendererDrawsIt_data();
    void tileAsTheRendererDrawsIt();
    void world();
    void damagedFileAmongAWorld();
    void damagedFileAlone();
    void outputClaimed_data();
    void outputClaimed();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Made anew by init before every test. Replacing it destroys the previous QTemporaryDir, which
    // by default removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestView3dCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Every test starts with this one tile, map numbers 0 and 0, in an otherwise empty folder.
    QVERIFY(testsupport::writeFileBytes(path("hill_conv.dat"), hillFile(0, 0)));
}

void TestView3dCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("complaint");

    const QStringList view {"--view3d", "v.png"};
    // Builds the number complaint. The range is empty for azimuth, so "north" gives "--azimuth
    // must be a number, not 'north'.".
    const auto number = [](const QString &option, const QString &range, const QString &text) {
        return QStringLiteral("--%1 must be a number%2, not '%3'.").arg(option, range, text);
    };
    const QString elevations = " from 0 to 90";
    const QString exaggerations = " from 0.1 to 20";
    const auto size = [](const QString &text) {
        return QStringLiteral("--size must be WIDTHxHEIGHT, each from 16 to 8192, not '%1'.").arg(text);
    };
    // A forgotten picture name: the height file would take its place.
    QTest::newRow("view name not a PNG") << QStringList {"--view3d", "hill_conv.dat"}
                                         << "--view3d needs an output name ending in .png, not 'hill_conv.dat'.";
    // Each camera option is refused unless --view3d is given too.
    QTest::newRow("azimuth without a view") << QStringList {"--azimuth", "10"} << "--azimuth goes with --view3d.";
    QTest::newRow("elevation without a view") << QStringList {"--elevation", "10"} << "--elevation goes with --view3d.";
    QTest::newRow("exaggeration without a view")
        << QStringList {"--exaggeration", "2"} << "--exaggeration goes with --view3d.";
    QTest::newRow("size without a view") << QStringList {"--size", "64x64"} << "--size goes with --view3d.";
    QTest::newRow("azimuth a word") << view + QStringList {"--azimuth", "north"} << number("azimuth", "", "north");
    // Azimuth has no range, but a value that is not finite is still refused.
    QTest::newRow("azimuth not finite") << view + QStringList {"--azimuth", "inf"} << number("azimuth", "", "inf");
    // The elevation's ends are 0 and 90: -0.5 and 90.01 lie just outside them, and nan is no
    // number at all.
    QTest::newRow("elevation below the horizon")
        << view + QStringList {"--elevation", "-0.5"} << number("elevation", elevations, "-0.5");
    QTest::newRow("elevation past straight above")
        << view + QStringList {"--elevation", "90.01"} << number("elevation", elevations, "90.01");
    QTest::newRow("elevation not a number")
        << view + QStringList {"--elevation", "nan"} << number("elevation", elevations, "nan");
    // 0.09 and 21 lie just outside 0.1 to 20.
    QTest::newRow("exaggeration too small")
        << view + QStringList {"--exaggeration", "0.09"} << number("exaggeration", exaggerations, "0.09");
    QTest::newRow("exaggeration too large")
        << view + QStringList {"--exaggeration", "21"} << number("exaggeration", exaggerations, "21");
    // Each side must be from 16 to 8192, so 15 and 8193 are one outside. One side, three sides, a
    // sign, spaces or an empty value are refused alike.
    QTest::newRow("size too narrow") << view + QStringList {"--size", "15x600"} << size("15x600");
    QTest::newRow("size too tall") << view + QStringList {"--size", "800x8193"} << size("800x8193");
    QTest::newRow("size one side") << view + QStringList {"--size", "800"} << size("800");
    QTest::newRow("size three sides") << view + QStringList {"--size", "8x8x8"} << size("8x8x8");
    QTest::newRow("size negative") << view + QStringList {"--size", "-64x64"} << size("-64x64");
    QTest::newRow("size with spaces") << view + QStringList {"--size", "64 x 64"} << size("64 x 64");
    QTest::newRow("size empty") << view + QStringList {"--size", ""} << size("");
}

void TestView3dCli::usageErrors()
{
    QFETCH(QStringList, options);
    QFETCH(QString, complaint);

    // The tile comes last, after the options. Exit code 2 marks a usage error, and a folder still
    // holding only the tile shows that nothing was written.
    const ProgramRun run = inspect(options + QStringList {"hill_conv.dat"}, m_dir->path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(QString::fromUtf8(run.err), usageLine(complaint));
    QCOMPARE(testsupport::folderEntries(m_dir->path()), QStringList {"hill_conv.dat"});
}

void TestView3dCli::tileAsTheRendererDrawsIt_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<CameraPose>("pose");
    QTest::addColumn<QSize>("size");

    // With no options, the default pose and picture size are expected.
    QTest::newRow("defaults") << QStringList {} << CameraPose {} << kDefaultViewSize;
    // CameraPose lists azimuth, elevation, zoom and exaggeration; no option here sets zoom, so
    // kDefaultZoom is expected.
    QTest::newRow("every option") << QStringList {"--azimuth",      "100", "--elevation", "12.5",
                                                  "--exaggeration", "3",   "--size",      "320x200"}
                                  << CameraPose {100, 12.5, kDefaultZoom, 3} << QSize(320, 200);
    // -45 degrees becomes 315, the size's separator may be a capital X, and 16 is the narrowest
    // side allowed.
    QTest::newRow("azimuth below 0, tall") << QStringList {"--azimuth", "-45", "--size", "16X400"}
                                           << CameraPose {315, kDefaultElevation, kDefaultZoom, 1} << QSize(16, 400);
    // Both range ends are accepted: elevation 90 and exaggeration 0.1.
    QTest::newRow("the ranges' ends") << QStringList {"--elevation", "90", "--exaggeration", "0.1"}
                                      << CameraPose {kDefaultAzimuth, 90, kDefaultZoom, 0.1} << kDefaultViewSize;
    // A world's orientation means nothing to one tile.
    QTest::newRow("orientation given") << QStringList {"--y-up", "--swap-axes"} << CameraPose {} << kDefaultViewSize;
}

void TestView3dCli::tileAsTheRendererDrawsIt()
{
    QFETCH(QStringList, options);
    QFETCH(CameraPose, pose);
    QFETCH(QSize, size);

    // Success must be silent: exit code 0 and nothing at all on standard error.
    const ProgramRun run
        = inspect(QStringList {"--view3d", "v.png"} + options + QStringList {"hill_conv.dat"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    const QByteArray png = testsupport::readFileBytes(path("v.png"));
    // ownFileDescription is given the file's head, at most kOwnPictureHeadBytes long, and the
    // file's full size, and must recognise the picture as this program's 3D view.
    QCOMPARE(ownFileDescription(png.first(std::min<qsizetype>(png.size(), kOwnPictureHeadBytes)), png.size()),
             QString("a 3D view written by tessaline-inspect"));
    // Converted so that the pixels are compared in one format.
    const QImage picture = QImage::fromData(png).convertToFormat(QImage::Format_RGB32);
    // Built in-process from the same cells: height field, then a mesh with the pose's
    // exaggeration, then renderTerrain at the given size. Exact equality means the program draws a
    // tile the same way.
    const QImage expected = renderTerrain(terrainMesh(tileHeightField(*hillGrid()), pose.exaggeration), pose, size);
    QCOMPARE(picture.size(), size);
    // Some terrain must show, so the equality below is not between two empty backgrounds.
    QVERIFY(terrainPixels(picture) > 0);
    QCOMPARE(picture, expected);
}

void TestView3dCli::world()
{
    // Three tiles of one hill each, the third south of the first, or north of
    // it by --y-up: the world and its layout both show.
    QVERIFY(QDir(m_dir->path()).mkdir("world"));
    // Writes files 00_00, 01_00 and 00_01, with names zero-padded to two digits; the fourth place
    // of the 2 × 2 box, 01_01, stays empty.
    for (const auto &[first, second] : {std::pair {0, 0}, std::pair {1, 0}, std::pair {0, 1}})
        QVERIFY(testsupport::writeFileBytes(
            path(QString("world/%1_%2_conv.dat").arg(first, 2, 10, QChar('0')).arg(second, 2, 10, QChar('0'))),
            hillFile(quint8(first), quint8(second))));

    const ProgramRun down = inspect({"--view3d", "down.png", "world"}, m_dir->path());
    QCOMPARE(down.exitCode, 0);
    // Standard error reports the placement even on success.
    QVERIFY2(down.err.contains("3 placed, 1 missing in the 2 \u00d7 2 box"), down.err.constData());
    // --y-up moves the third tile to the other side of the first, so this picture must differ from
    // down.png.
    const ProgramRun up = inspect({"--view3d", "up.png", "--y-up", "world"}, m_dir->path());
    QCOMPARE(up.exitCode, 0);
    // Several files given one by one are a world too.
    const ProgramRun files
        = inspect({"--view3d", "files.png", "world/00_00_conv.dat", "world/01_00_conv.dat", "world/00_01_conv.dat"},
                  m_dir->path());
    QCOMPARE(files.exitCode, 0);
    // A single tile must draw differently from the world.
    const ProgramRun tile = inspect({"--view3d", "tile.png", "world/00_00_conv.dat"}, m_dir->path());
    QCOMPARE(tile.exitCode, 0);

    const QImage downView(path("down.png"));
    QCOMPARE(downView.size(), kDefaultViewSize);
    // More than a tenth of the picture must be terrain.
    QVERIFY(terrainPixels(downView) > downView.width() * downView.height() / 10);
    QCOMPARE(QImage(path("files.png")), downView);
    QVERIFY(QImage(path("up.png")) != downView);
    QVERIFY(QImage(path("tile.png")) != downView);
}

void TestView3dCli::damagedFileAmongAWorld()
{
    QVERIFY(QDir(m_dir->path()).mkdir("world"));
    QVERIFY(testsupport::writeFileBytes(path("world/00_00_conv.dat"), hillFile(0, 0)));
    QVERIFY(testsupport::writeFileBytes(path("world/01_00_conv.dat"), hillFile(1, 0)));
    // Only the first 100000 bytes are written, so the third file is not well-formed.
    QVERIFY(testsupport::writeFileBytes(path("world/00_01_conv.dat"), hillFile(0, 1).first(100000)));

    const ProgramRun run = inspect({"--view3d", "v.png", "world"}, m_dir->path());
    // Exit code 1 reports the bad file, yet the picture is still drawn from the other two, whose
    // box is 2 × 1.
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(
        err.contains(QString("\"%1\" is not a well-formed converted height file").arg(path("world/00_01_conv.dat"))),
        qPrintable(err));
    QVERIFY2(err.contains("2 placed, 0 missing in the 2 \u00d7 1 box"), qPrintable(err));

    // The rest drawn as a world of them alone.
    QVERIFY(QFile::remove(path("world/00_01_conv.dat")));
    QCOMPARE(inspect({"--view3d", "rest.png", "world"}, m_dir->path()).exitCode, 0);
    // Equal pictures show that the damaged file added nothing to the first one.
    QCOMPARE(QImage(path("v.png")), QImage(path("rest.png")));
}

void TestView3dCli::damagedFileAlone()
{
    QVERIFY(testsupport::writeFileBytes(path("short_conv.dat"), hillFile(0, 0).first(100000)));
    // With the only input damaged there is nothing to draw: exit code 1, both messages, and no
    // picture left behind.
    const ProgramRun run = inspect({"--view3d", "v.png", "short_conv.dat"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(QString("\"%1\" is not a well-formed converted height file").arg(path("short_conv.dat"))),
             qPrintable(err));
    QVERIFY2(err.contains(QString("tessaline-inspect: Cannot create file \"%1\". No well-formed height file was "
                                  "given to draw.\n")
                              .arg(path("v.png"))),
             qPrintable(err));
    QVERIFY(!QFile::exists(path("v.png")));
}

void TestView3dCli::outputClaimed_data()
{
    QTest::addColumn<InTheWay>("inTheWay");
    QTest::addColumn<QString>("refusal"); // empty: the view is written
    QTest::newRow("nothing") << InTheWay::Nothing << QString();
    // A picture written earlier with azimuth 10 is overwritten, since the default azimuth draws it
    // differently.
    QTest::newRow("an earlier view") << InTheWay::EarlierView << QString();
    // A height file named v.png that is also given as an input is refused, not overwritten.
    QTest::newRow("a height file named .png, an input") << InTheWay::InputHeightFile << "It is an input of this run.";
    // A file that is no PNG picture is left untouched.
    QTest::newRow("text named .png") << InTheWay::Text << "It is not a PNG picture; it is left as it is.";
}

void TestView3dCli::outputClaimed()
{
    QFETCH(InTheWay, inTheWay);
    QFETCH(QString, refusal);

    QStringList inputs {"hill_conv.dat"};
    switch (inTheWay) {
    case InTheWay::Nothing:
        break;
    case InTheWay::EarlierView:
        QCOMPARE(inspect({"--view3d", "v.png", "--azimuth", "10", "hill_conv.dat"}, m_dir->path()).exitCode, 0);
        break;
    case InTheWay::InputHeightFile:
        // The height file at v.png is passed as a second input.
        QVERIFY(testsupport::writeFileBytes(path("v.png"), hillFile(1, 0)));
        inputs << "v.png";
        break;
    case InTheWay::Text:
        QVERIFY(testsupport::writeFileBytes(path("v.png"), "a note, not a picture\n"));
        break;
    }
    // Read before the run, to show later whether the file changed.
    const QByteArray before = testsupport::readFileBytes(path("v.png"));

    const ProgramRun run = inspect(QStringList {"--view3d", "v.png"} + inputs, m_dir->path());
    if (refusal.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        // The file must have changed; for EarlierView this needs the new picture to differ from
        // the azimuth-10 one.
        QVERIFY(testsupport::readFileBytes(path("v.png")) != before);
        QCOMPARE(QImage(path("v.png")).size(), kDefaultViewSize);
        return;
    }
    // A refusal is exit code 1 with "Cannot create file", the path and the reason, and it leaves
    // the bytes exactly as they were.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(
                 QString("tessaline-inspect: Cannot create file \"%1\". %2\n").arg(path("v.png"), refusal)),
             run.err.constData());
    QCOMPARE(testsupport::readFileBytes(path("v.png")), before);
}

QTEST_GUILESS_MAIN(TestView3dCli)
#include "tst_view3dcli.moc"
