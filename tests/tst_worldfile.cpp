// The world file: what is written reads back the same, a file that is not
// one is refused with its reason, Height1 becomes the source's heights by
// either method, and the tools find the one world file beside their inputs.

#include "ConversionJob.h"
#include "FileError.h"
#include "TestSupport.h"
#include "WorldFile.h"

#include <QTest>

namespace {

WorldFile sampleWorld()
{
    WorldFile world;
    world.box = {3, 4, 2, 5};
    world.orientation = {RowDirection::Up, AxisOrder::FirstIsRow};
    world.method = HeightMethod::Linear;
    world.multiplier = 46;
    world.scale = WorldScale {-754.25, 2250.75, QStringLiteral("m"), keySpanOf(HeightMethod::Linear)};
    world.georeference = WorldGeoreference {{500000.5, 30, 0, 4100000.25, 0, -30}, QStringLiteral("PROJCS[\"x\"]")};
    world.source = QStringLiteral("terrain.tif");
    world.tiles = {{QStringLiteral("03_08.bmp"), QByteArray(64, 'a')}};
    return world;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestWorldFile : public QObject {
    Q_OBJECT

private slots:
    void writtenWorldReadsBack()
    {
        const WorldFile world = sampleWorld();
        const WorldFile read = parseWorldFile(worldFileJson(world), QStringLiteral("world.json"));
        QCOMPARE(read.box.firstColumn, 3);
        QCOMPARE(read.box.firstRow, 4);
        QCOMPARE(read.box.columns, 2);
        QCOMPARE(read.box.rows, 5);
        QVERIFY(read.orientation == world.orientation);
        QCOMPARE(read.method, HeightMethod::Linear);
        QCOMPARE(read.multiplier, 46);
        QVERIFY(read.scale);
        QCOMPARE(read.scale->low, -754.25);
        QCOMPARE(read.scale->high, 2250.75);
        QCOMPARE(read.scale->unit, QStringLiteral("m"));
        QVERIFY(read.georeference);
        QVERIFY(read.georeference->transform == world.georeference->transform);
        QCOMPARE(read.georeference->crsWkt, world.georeference->crsWkt);
        QCOMPARE(read.source, world.source);
        QCOMPARE(read.tiles.size(), 1);
        QCOMPARE(read.tiles[0].sha256, world.tiles[0].sha256);
        QVERIFY(isWorldFileText(worldFileJson(world)));
        QVERIFY(!isWorldFileText(R"({"offset": 32768})"));
    }

    void worldWithoutScaleHasNoUnits()
    {
        WorldFile world;
        world.box = {0, 0, 1, 1};
        const WorldFile read = parseWorldFile(worldFileJson(world), QStringLiteral("world.json"));
        QVERIFY(!read.scale);
        QVERIFY(!read.georeference);
        QVERIFY(!read.heightToUnit());
        QVERIFY(read.unitRangeText(-100, 0).isEmpty());
    }

    void malformedFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        const QByteArray good = worldFileJson(sampleWorld());
        auto replaced = [&](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
        QTest::newRow("not JSON") << QByteArray("{ nope") << QStringLiteral("It is no JSON text");
        QTest::newRow("JSON array") << QByteArray("[1]") << QStringLiteral("no object");
        QTest::newRow("other JSON") << QByteArray(R"({"offset": 1})") << QStringLiteral("It is no world file");
        QTest::newRow("newer version") << replaced("\"version\": 1", "\"version\": 2")
                                       << QStringLiteral("version 2, newer");
        QTest::newRow("tile size") << replaced("\"tileSize\": 256", "\"tileSize\": 512")
                                   << QStringLiteral("\"tileSize\" must be a whole number from 256 to 256");
        QTest::newRow("box past 99") << replaced("\"columns\": 2", "\"columns\": 98")
                                     << QStringLiteral("\"columns\" must be a whole number from 1 to 97");
        QTest::newRow("method") << replaced("\"linear\"", "\"spline\"") << QStringLiteral("\"method\" is neither");
        QTest::newRow("multiplier") << replaced("\"multiplier\": 46", "\"multiplier\": 0")
                                    << QStringLiteral("\"multiplier\" must be a whole number from 1 to 100");
        QTest::newRow("scale reversed") << replaced("\"low\": -754.25", "\"low\": 3000")
                                        << QStringLiteral("must lie below");
        QTest::newRow("key span") << replaced("\"lastKey\": 255", "\"lastKey\": 300")
                                  << QStringLiteral("\"lastKey\" must be a whole number");
        QTest::newRow("transform") << replaced("\"transform\": [", "\"transform\": [1,")
                                   << QStringLiteral("must be six numbers");
    }

    void malformedFileIsRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        try {
            parseWorldFile(text, QStringLiteral("/w/world.json"));
            QFAIL("accepted");
        } catch (const platform::FileError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("\"/w/world.json\"")), qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }

    // Both methods' keys span LOW..HIGH: a Height1 converted from a key comes
    // back as the height that key stands for.
    void height1BecomesTheSourcesHeight_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("multiplier");
        QTest::addRow("linear 23") << int(HeightMethod::Linear) << 23;
        QTest::addRow("linear 46") << int(HeightMethod::Linear) << 46;
        QTest::addRow("table") << int(HeightMethod::Table) << 23;
    }

    void height1BecomesTheSourcesHeight()
    {
        QFETCH(int, method);
        QFETCH(int, multiplier);
        WorldFile world;
        world.method = HeightMethod(method);
        world.multiplier = multiplier;
        const KeySpan keys = keySpanOf(world.method);
        world.scale = WorldScale {-1000, 1076, QStringLiteral("m"), keys};
        const HeightToUnit toUnit = *world.heightToUnit();
        for (int key = keys.first; key <= keys.last; ++key) {
            const std::optional<THeightCell> cell = heightsOfKey(world.method, quint8(key), multiplier);
            QVERIFY(cell);
            const double expected = -1000 + (key - keys.first) * 2076.0 / (keys.last - keys.first);
            QVERIFY2(std::abs(toUnit(cell->Height1) - expected) < 1e-9, qPrintable(QString::number(key)));
        }
        QCOMPARE(world.unitRangeText(heightsOfKey(world.method, quint8(keys.first), multiplier)->Height1,
                                     heightsOfKey(world.method, quint8(keys.last), multiplier)->Height1),
                 QStringLiteral("\u22121,000.0 to 1,076.0 m"));
        world.scale->unit = kUnknownUnit;
        QCOMPARE(world.unitRangeText(0, 0).endsWith(QStringLiteral(", unit unknown")), true);
    }

    void worldFileFoundBesideInputs()
    {
        QTemporaryDir folder;
        const QString one = folder.filePath(QStringLiteral("one"));
        const QString two = folder.filePath(QStringLiteral("two"));
        QVERIFY(QDir().mkpath(one) && QDir().mkpath(two));
        const QStringList oneTiles {one + QStringLiteral("/00_00_conv.dat"), one + QStringLiteral("/01_00_conv.dat")};
        QVERIFY(!worldFileBeside(oneTiles));

        writeFile(worldFilePathIn(one), worldFileJson(sampleWorld()));
        const std::optional<LocatedWorldFile> found = worldFileBeside(oneTiles);
        QVERIFY(found);
        QCOMPARE(found->world.multiplier, 46);
        QVERIFY(worldFileBeside({one}));

        writeFile(worldFilePathIn(two), worldFileJson(WorldFile {}));
        try {
            worldFileBeside({one, two + QStringLiteral("/00_00_conv.dat")});
            QFAIL("two worlds accepted");
        } catch (const platform::FileError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("second world file")), qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestWorldFile)
#include "tst_worldfile.moc"
