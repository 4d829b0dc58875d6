// tessaline-erode as a user runs it: a 2 × 2 world eroded into a folder, the
// same bytes on one core and on two, no seam where there was none, and a world
// refused whole when a tile of it cannot be read or written.
#include "TestSupport.h"

#include "WorldFile.h"

#include <QStandardPaths>
#include <QTest>

namespace {

using testsupport::runProgram;

const QStringList kTiles {QStringLiteral("00_00.bmp"), QStringLiteral("01_00.bmp"), QStringLiteral("00_01.bmp"),
                          QStringLiteral("01_01.bmp")};

// The blue bytes of a bitmap's pixels, read as the converter reads them.
QByteArray keysOfBitmap(const QString &path)
{
    const QByteArray bytes = testsupport::readFileBytes(path);
    QByteArray keys;
    for (qsizetype at = bitmap::kClassicPixelOffset; at + bitmap::kGeodataBytesPerPixel <= bytes.size();
         at += bitmap::kGeodataBytesPerPixel)
        keys.append(bytes[at]);
    return keys;
}

} // namespace

class ErodeCliTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void erodesTheWorldIntoAFolder();
    void sameBytesOnOneCoreAndTwo();
    void noDropletsGiveTheInputsKeys();
    void leavesNoSeam();
    void reportsInTheWorldsUnit();
    void showsProgressOnATerminal();
    void replacesTilesInPlace();
    void refusesTheWorldWhole_data();
    void refusesTheWorldWhole();
    void refusesCommandLines_data();
    void refusesCommandLines();

private:
    testsupport::ProgramRun erode(const QStringList &arguments, const QStringList &prefix = {}) const;
    QString folder(const QString &name) const;
    QStringList outputsIn(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_world;
};

void ErodeCliTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_world = folder(QStringLiteral("world"));
    for (int tileRow = 0; tileRow < 2; ++tileRow) {
        for (int tileColumn = 0; tileColumn < 2; ++tileColumn) {
            testsupport::geodataBitmapIn(
                m_world,
                QStringLiteral("%1_%2.bmp").arg(tileColumn, 2, 10, QChar(u'0')).arg(tileRow, 2, 10, QChar(u'0')),
                [=](int row, int column) { return testsupport::worldTerrainKey(tileColumn, tileRow, row, column); });
        }
    }
}

QString ErodeCliTest::folder(const QString &name) const
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(path);
    return path;
}

QStringList ErodeCliTest::outputsIn(const QString &name) const
{
    return QDir(m_dir->filePath(name)).entryList(QDir::Files, QDir::Name);
}

testsupport::ProgramRun ErodeCliTest::erode(const QStringList &arguments, const QStringList &prefix) const
{
    if (prefix.isEmpty())
        return runProgram(QStringLiteral(TESSALINE_ERODE_PATH), arguments, m_dir->path());
    return runProgram(prefix.first(), prefix.sliced(1) + QStringList {QStringLiteral(TESSALINE_ERODE_PATH)} + arguments,
                      m_dir->path());
}

void ErodeCliTest::erodesTheWorldIntoAFolder()
{
    const auto run
        = erode({QStringLiteral("--droplets"), QStringLiteral("20000"), QStringLiteral("--seed"), QStringLiteral("4"),
                 QStringLiteral("--convert"), QStringLiteral("--output-dir"), folder(QStringLiteral("out")), m_world});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(
        outputsIn(QStringLiteral("out")),
        QStringList({QStringLiteral("00_00.bmp"), QStringLiteral("00_00_conv.dat"), QStringLiteral("00_01.bmp"),
                     QStringLiteral("00_01_conv.dat"), QStringLiteral("01_00.bmp"), QStringLiteral("01_00_conv.dat"),
                     QStringLiteral("01_01.bmp"), QStringLiteral("01_01_conv.dat")}));
    QVERIFY2(run.out.contains("4 tiles in a 2 × 2 world"), run.out.constData());
    QVERIFY2(run.out.contains("Droplets: 20,000 run"), run.out.constData());
    QVERIFY(run.out.contains("lost over the edge"));

    // The height files are what the converter makes of the eroded bitmaps.
    const QString converted = folder(QStringLiteral("converted"));
    for (const QString &tile : kTiles)
        QFile::copy(m_dir->filePath(QStringLiteral("out/") + tile), converted + u'/' + tile);
    const auto convert = runProgram(QStringLiteral(TESSALINE_CONVERT_PATH), {converted}, m_dir->path());
    QCOMPARE(convert.exitCode, 0);
    for (const QString &tile : kTiles) {
        const QString heightFile = QString(tile).replace(QStringLiteral(".bmp"), QStringLiteral("_conv.dat"));
        QCOMPARE(testsupport::readFileBytes(m_dir->filePath(QStringLiteral("out/") + heightFile)),
                 testsupport::readFileBytes(converted + u'/' + heightFile));
        QVERIFY(keysOfBitmap(m_dir->filePath(QStringLiteral("out/") + tile)) != keysOfBitmap(m_world + u'/' + tile));
    }
}

void ErodeCliTest::sameBytesOnOneCoreAndTwo()
{
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    const QList<std::pair<QString, QStringList>> runs {
        {QStringLiteral("first"), {}},
        {QStringLiteral("again"), {}},
        {QStringLiteral("one core"),
         taskset.isEmpty() ? QStringList() : QStringList {taskset, QStringLiteral("-c"), QStringLiteral("0")}},
        {QStringLiteral("two cores"),
         taskset.isEmpty() ? QStringList() : QStringList {taskset, QStringLiteral("-c"), QStringLiteral("0,1")}},
        {QStringLiteral("other seed"), {}},
    };
    QList<QByteArray> tiles;
    for (const auto &[name, prefix] : runs) {
        const QString out = folder(name);
        const QString seed = name == QStringLiteral("other seed") ? QStringLiteral("8") : QStringLiteral("7");
        const auto run
            = erode({QStringLiteral("--droplets"), QStringLiteral("10000"), QStringLiteral("--thermal"),
                     QStringLiteral("2"), QStringLiteral("--seed"), seed, QStringLiteral("--output-dir"), out, m_world},
                    prefix);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QByteArray bytes;
        for (const QString &tile : kTiles)
            bytes += testsupport::readFileBytes(out + u'/' + tile);
        tiles << bytes;
    }
    QCOMPARE(tiles[1], tiles[0]);
    QCOMPARE(tiles[2], tiles[0]);
    QCOMPARE(tiles[3], tiles[0]);
    QVERIFY(tiles[4] != tiles[0]);
}

void ErodeCliTest::noDropletsGiveTheInputsKeys()
{
    const QString out = folder(QStringLiteral("out"));
    const auto run = erode({QStringLiteral("--droplets"), QStringLiteral("0"), QStringLiteral("--thermal"),
                            QStringLiteral("0"), QStringLiteral("--output-dir"), out, m_world});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(run.out.contains("Cells changed: 0;"));
    for (const QString &tile : kTiles)
        QCOMPARE(keysOfBitmap(out + u'/' + tile), keysOfBitmap(m_world + u'/' + tile));
}

void ErodeCliTest::leavesNoSeam()
{
    const QString out = folder(QStringLiteral("out"));
    const auto run = erode({QStringLiteral("--droplets"), QStringLiteral("40000"), QStringLiteral("--thermal"),
                            QStringLiteral("3"), QStringLiteral("--strength"), QStringLiteral("2"),
                            QStringLiteral("--convert"), QStringLiteral("--output-dir"), out, m_world});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const auto seams
        = runProgram(QStringLiteral(TESSALINE_INSPECT_PATH), {QStringLiteral("--seams"), out}, m_dir->path());
    QVERIFY2(seams.exitCode == 0, seams.out + seams.err);
    QVERIFY(seams.err.contains(", 4 seams, 0 flagged"));
}

void ErodeCliTest::reportsInTheWorldsUnit()
{
    WorldFile world;
    world.box = {0, 0, 2, 2};
    world.scale = WorldScale {.low = 100, .high = 610, .unit = QStringLiteral("m"), .keys = {}};
    world.tiles = {{QStringLiteral("00_00.bmp"), QByteArray(64, 'a')}};
    QVERIFY(testsupport::writeFileBytes(worldFilePathIn(m_world), worldFileJson(world)));
    const auto run = erode({QStringLiteral("--droplets"), QStringLiteral("5000"), QStringLiteral("--output-dir"),
                            folder(QStringLiteral("out")), m_world});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The world file goes with the tiles, without the cut's record of its bitmaps.
    const QString written = worldFilePathIn(m_dir->filePath(QStringLiteral("out")));
    const WorldFile copied = parseWorldFile(testsupport::readFileBytes(written), written);
    QCOMPARE(copied.scale->unit, QStringLiteral("m"));
    QVERIFY(copied.tiles.isEmpty());
    // 2 m a key.
    QVERIFY2(QRegularExpression(QStringLiteral("removed [0-9,.]+ keys \\([0-9,.]+ m\\)"))
                 .match(QString::fromUtf8(run.out))
                 .hasMatch(),
             run.out.constData());
}

void ErodeCliTest::showsProgressOnATerminal()
{
    const auto run = testsupport::runProgramOnTerminal(
        QStringLiteral(TESSALINE_ERODE_PATH),
        {QStringLiteral("--droplets"), QStringLiteral("40000"), QStringLiteral("--thermal"), QStringLiteral("1"),
         QStringLiteral("--output-dir"), folder(QStringLiteral("out")), m_world},
        m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("Eroding: 100% (40,000 of 40,000 droplets)"), run.err.constData());
    QVERIFY(run.err.contains("Eroding: 100% (1 of 1 thermal passes)"));
    QVERIFY(run.err.endsWith("4 eroded, 0 failed\r\n"));
}

void ErodeCliTest::replacesTilesInPlace()
{
    const QString original = m_world + QStringLiteral("/00_00.bmp");
    const QByteArray before = keysOfBitmap(original);
    const auto run = erode({QStringLiteral("--droplets"), QStringLiteral("20000"), QStringLiteral("--in-place"),
                            QStringLiteral("--convert"), m_world});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(keysOfBitmap(original) != before);
    QVERIFY(QFile::exists(m_world + QStringLiteral("/00_00_conv.dat")));
    // Not in place, the tiles' own folder is refused: they are the run's inputs.
    const auto refused
        = erode({QStringLiteral("--droplets"), QStringLiteral("10"), QStringLiteral("--output-dir"), m_world, m_world});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("It is an input of this run"), refused.err.constData());
}

enum class WorldFault {
    UnreadableTile,
    TwoTilesInOnePlace,
    NamelessTile,
    BoxTooLarge,
    OutputFolderMissing,
    PictureInPlace,
    FolderAtOutput
};

void ErodeCliTest::refusesTheWorldWhole_data()
{
    QTest::addColumn<WorldFault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("refusedBeforeEroding");
    QTest::newRow("a tile is no bitmap") << WorldFault::UnreadableTile << QStringLiteral("01_01.bmp") << true;
    QTest::newRow("two tiles in one place")
        << WorldFault::TwoTilesInOnePlace << QStringLiteral("It lies at the same place in the world as") << true;
    QTest::newRow("a name without map numbers")
        << WorldFault::NamelessTile << QStringLiteral("Its name gives no map numbers") << true;
    QTest::newRow("a box too large to hold")
        << WorldFault::BoxTooLarge << QStringLiteral("span a box of 100 × 100 tiles") << true;
    QTest::newRow("output folder missing") << WorldFault::OutputFolderMissing << QStringLiteral("missing") << true;
    QTest::newRow("a PNG tile in place") << WorldFault::PictureInPlace
                                         << QStringLiteral("It is a PNG picture, not a bitmap") << true;
    // Found only as it is written: that tile fails, the others are written.
    QTest::newRow("a folder in a tile's place") << WorldFault::FolderAtOutput << QStringLiteral("01_00.bmp") << false;
}

void ErodeCliTest::refusesTheWorldWhole()
{
    QFETCH(WorldFault, fault);
    QFETCH(QString, reason);
    QFETCH(bool, refusedBeforeEroding);
    QString out = folder(QStringLiteral("out"));
    switch (fault) {
    case WorldFault::UnreadableTile:
        QVERIFY(testsupport::writeFileBytes(m_world + QStringLiteral("/01_01.bmp"), "no picture"));
        break;
    case WorldFault::TwoTilesInOnePlace:
        QVERIFY(QFile::copy(m_world + QStringLiteral("/00_00.bmp"), m_world + QStringLiteral("/00_00_copy.bmp")));
        break;
    case WorldFault::NamelessTile:
        QVERIFY(QFile::copy(m_world + QStringLiteral("/00_00.bmp"), m_world + QStringLiteral("/terrain.bmp")));
        break;
    case WorldFault::BoxTooLarge:
        QVERIFY(QFile::copy(m_world + QStringLiteral("/00_00.bmp"), m_world + QStringLiteral("/99_99.bmp")));
        break;
    case WorldFault::OutputFolderMissing:
        out = m_dir->filePath(QStringLiteral("missing"));
        break;
    case WorldFault::PictureInPlace:
        // In place, a bitmap would take the PNG's name.
        QVERIFY(QImage(m_world + QStringLiteral("/00_00.bmp")).save(m_world + QStringLiteral("/00_00.png")));
        QVERIFY(QFile::remove(m_world + QStringLiteral("/00_00.bmp")));
        break;
    case WorldFault::FolderAtOutput:
        QVERIFY(testsupport::putFolderAt(out + QStringLiteral("/01_00.bmp")));
        break;
    }
    const QStringList before = QDir(m_world).entryList(QDir::Files, QDir::Name);
    QStringList arguments {QStringLiteral("--droplets"), QStringLiteral("100"), QStringLiteral("--convert")};
    arguments << (fault == WorldFault::PictureInPlace ? QStringList {QStringLiteral("--in-place")}
                                                      : QStringList {QStringLiteral("--output-dir"), out});
    const auto run = erode(arguments << m_world);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason.toUtf8()), run.err.constData());
    if (!refusedBeforeEroding) {
        QVERIFY(QFileInfo(out + QStringLiteral("/01_00.bmp")).isDir());
        QVERIFY(!QFile::exists(out + QStringLiteral("/01_00_conv.dat")));
        return;
    }
    QVERIFY(run.err.contains("Nothing was eroded"));
    QVERIFY(run.out.isEmpty());
    // Nothing written: no tile of the world is eroded apart from the others.
    QCOMPARE(outputsIn(QStringLiteral("out")), QStringList());
    QCOMPARE(QDir(m_world).entryList(QDir::Files, QDir::Name), before);
}

void ErodeCliTest::refusesCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("in place and a folder") << QStringList {QStringLiteral("--in-place"), QStringLiteral("--output-dir"),
                                                           QStringLiteral("x"), QStringLiteral("world")}
                                           << QStringLiteral("--in-place and --output-dir do not go together.");
    QTest::newRow("negative droplets") << QStringList {QStringLiteral("--droplets"), QStringLiteral("-1"),
                                                       QStringLiteral("world")}
                                       << QStringLiteral("--droplets must be a whole number from 0");
    QTest::newRow("strength past the range")
        << QStringList {QStringLiteral("--strength"), QStringLiteral("5"), QStringLiteral("world")}
        << QStringLiteral("--strength must be a number from 0.01 to 3");
    QTest::newRow("a method without converting")
        << QStringList {QStringLiteral("--method"), QStringLiteral("table"), QStringLiteral("world")}
        << QStringLiteral("--method and --multiplier go with --convert.");
    QTest::newRow("no files") << QStringList {} << QStringLiteral("no file given.");
}

void ErodeCliTest::refusesCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const auto run = erode(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
}

QTEST_GUILESS_MAIN(ErodeCliTest)
#include "tst_erodecli.moc"
