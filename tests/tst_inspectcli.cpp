// tessaline-inspect as a user runs it: real files converted by tessaline-convert,
// read back, restored and converted again; its reports, pictures, refusals and
// exit status.

#include "HeightFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <optional>

using testsupport::folderEntries;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

using testsupport::ProgramRun;
using testsupport::runProgram;

// Runs the inspect program with the temporary folder as its working directory, so the relative
// names the tests pass resolve inside it.
ProgramRun inspect(const QStringList &arguments, const QString &folder)
{
    return runProgram(TESSALINE_INSPECT_PATH, arguments, folder);
}

ProgramRun convert(const QStringList &arguments, const QString &folder)
{
    return runProgram(TESSALINE_CONVERT_PATH, arguments, folder);
}

// Row 1, column 1 gives 128 + 4 = 132; the remainder 0 to 126 keeps every key in the upper half.
quint8 upperKeys(int row, int column)
{
    return quint8(128 + (row + column * 3) % 127); // 128 to 254: no key 255
}

// A malformed report stops the whole test run with the program's output printed, rather than
// failing one check and reading on from a broken document.
QJsonArray jsonReport(const ProgramRun &run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qFatal("not a JSON array: %s", run.out.constData());
    return document.array();
}

enum class Keys { Every, Upper };

} // namespace

// Registers Keys with Qt's meta-type system so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Keys)

class TestInspectCli : public QObject {
    Q_OBJECT

private slots:
    void init();

    void roundTrips_data();
    void roundTrips();
    void textSummary();
    void jsonReportsEveryFile();
    void heightMapReadsBack();
    void plotEqualsConverterPreview();
    void refusalsAndFailures();
    void nameThatIsNotUtf8();
    void folderEntriesFailOnTheirOwn();
    void interruptKeepsWhatWasInspected();
    void usageErrors_data();
    void usageErrors();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Held in an optional so init() can emplace a new temporary folder for every test; emplace
    // destroys the previous QTemporaryDir, and with it that test's folder, first.
    std::optional<QTemporaryDir> m_dir;
};

void TestInspectCli::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestInspectCli::roundTrips_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<int>>("multipliers");

    // The table method reports no multipliers, so the list is empty.
    QTest::newRow("table") << QStringList {"--method", "table"} << Keys::Every << "table" << QList<int> {};
    QTest::newRow("linear, m = 1") << QStringList {"--multiplier", "1"} << Keys::Every << "linear" << QList<int> {1};
    QTest::newRow("linear, m = 23") << QStringList {} << Keys::Every << "linear" << QList<int> {23};
    QTest::newRow("linear, m = 100") << QStringList {"--multiplier", "100"} << Keys::Every << "linear"
                                     << QList<int> {100};
    // Without key 255 the heights (b - 256) * 2 are also (b' - 256) * 1.
    QTest::newRow("linear, m = 2, two multipliers fit")
        << QStringList {"--multiplier", "2"} << Keys::Upper << "linear" << QList<int> {1, 2};
}

void TestInspectCli::roundTrips()
{
    QFETCH(QStringList, options);
    QFETCH(Keys, keys);
    QFETCH(QString, method);
    QFETCH(QList<int>, multipliers);

    // The converter writes 12_34_conv.dat next to the bitmap; the key function picks what goes
    // into each pixel.
    testsupport::geodataBitmapIn(m_dir->path(), "12_34.bmp", keys == Keys::Every ? testsupport::sampleKey : upperKeys);
    QCOMPARE(convert(options + QStringList {"12_34.bmp"}, m_dir->path()).exitCode, 0);
    const QByteArray original = readFileBytes(path("12_34_conv.dat"));
    QCOMPARE(original.size(), kHeightFileBytes);

    // --restore also writes 12_34_restored.bmp beside the height file, which the checks below read
    // back.
    const ProgramRun run = inspect({"--json", "--restore", "12_34_conv.dat"}, m_dir->path());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject report = jsonReport(run).at(0).toObject();
    QCOMPARE(report["method"].toString(), method);
    QList<int> found;
    for (const QJsonValue value : report["multipliers"].toArray())
        found << value.toInt();
    QCOMPARE(found, multipliers);
    QCOMPARE(report["restorable"].toBool(), true);

    // A classic 24-bit bitmap, bottom-up, grey pixels.
    const QByteArray bitmap = readFileBytes(path("12_34_restored.bmp"));
    QCOMPARE(bitmap.size(), kMinimumBitmapBytes);
    QCOMPARE(bitmap.left(2), QByteArray("BM"));
    // Standard bitmap header fields: pixel data at offset 54, a 40-byte info header, height at
    // byte 22 and 24 bits per pixel at byte 28.
    QCOMPARE(qFromLittleEndian<quint32>(bitmap.constData() + 10), quint32(54));
    QCOMPARE(qFromLittleEndian<quint32>(bitmap.constData() + 14), quint32(40));
    QCOMPARE(qFromLittleEndian<qint32>(bitmap.constData() + 22), 256); // positive: bottom-up
    QCOMPARE(qFromLittleEndian<quint16>(bitmap.constData() + 28), quint16(24));
    // Steps through the pixel data three bytes at a time from the data offset; a grey pixel has
    // its three colour bytes equal.
    for (qint64 pixel = 54; pixel < bitmap.size(); pixel += 3) {
        if (bitmap[pixel] != bitmap[pixel + 1] || bitmap[pixel] != bitmap[pixel + 2])
            QFAIL(qPrintable(QStringLiteral("pixel at byte %1 is not grey").arg(pixel)));
    }

    // Converted again, by the method found and its smallest multiplier, in a
    // folder of its own: the very same file.
    QVERIFY(QDir(m_dir->path()).mkdir("again"));
    QVERIFY(QFile::copy(path("12_34_restored.bmp"), path("again/12_34_restored.bmp")));
    // Uses the first multiplier listed, which in the two-multiplier row is 1, so the restored
    // bitmap must convert back under the smaller one as well.
    QStringList again {"--method", method};
    if (!multipliers.isEmpty())
        again << "--multiplier" << QString::number(multipliers.constFirst());
    QCOMPARE(convert(again + QStringList {"again/12_34_restored.bmp"}, m_dir->path()).exitCode, 0);
    // Byte-for-byte equality with the first conversion is what makes the file restorable.
    QVERIFY(readFileBytes(path("again/12_34_conv.dat")) == original);
}

void TestInspectCli::textSummary()
{
    testsupport::geodataBitmapIn(m_dir->path(), "12_34.bmp", testsupport::sampleKey);
    QCOMPARE(convert({"12_34.bmp"}, m_dir->path()).exitCode, 0);
    QVERIFY(QFile::copy(path("12_34_conv.dat"), path("table_conv.dat")));
    // Writes 56_78_conv.dat from the same bitmap by the table method; the expected report below
    // still shows map numbers 12, 34 for it.
    QCOMPARE(convert({"--method", "table", "--map-name", "56_78", "12_34.bmp"}, m_dir->path()).exitCode, 0);

    const ProgramRun run = inspect({"12_34_conv.dat", "56_78_conv.dat"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // Keys 0 to 55 and 166 to 255 have no palette entry: 146 of every 256 cells.
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("12_34_conv.dat\n"
                            "  map numbers 12, 34; well-formed\n"
                            "  method linear, multiplier 23\n"
                            "  Height1 -5,888 to -23, mean -2,955.50\n"
                            "  Height2 -5,920 to -55, mean -2,987.50\n"
                            "\n"
                            "56_78_conv.dat\n"
                            "  map numbers 12, 34; well-formed\n"
                            "  method table, 37,376 cells at 0\n"
                            "  Height1 -7,399 to 29,770, mean 4,806.27\n"
                            "  Height2 -7,399 to 29,770, mean 4,806.27\n"));
}

void TestInspectCli::jsonReportsEveryFile()
{
    testsupport::geodataBitmapIn(m_dir->path(), "12_34.bmp", testsupport::sampleKey);
    QCOMPARE(convert({"12_34.bmp"}, m_dir->path()).exitCode, 0);
    QByteArray shortFile = readFileBytes(path("12_34_conv.dat"));
    // Cutting the file to 100 bytes and changing byte 2 gives two problems: standard error names
    // the first and counts the other, while the JSON lists both.
    shortFile.truncate(100);
    shortFile[2] = '\x7f';
    QVERIFY(writeFileBytes(path("short_conv.dat"), shortFile));
    // A folder whose name ends in _conv.dat is searched for height files rather than read as one;
    // this one is empty.
    QVERIFY(QDir(m_dir->path()).mkdir("folder_conv.dat"));

    const ProgramRun run
        = inspect({"--json", "12_34_conv.dat", "missing_conv.dat", "short_conv.dat", "folder_conv.dat"}, m_dir->path());
    // Exit status 1 whenever any input fails; the good file is still reported. The error lines
    // name the folder first even though it was given last.
    QCOMPARE(run.exitCode, 1);
    const QString folder = m_dir->path();
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: Folder \"%1/folder_conv.dat\" holds no file ending in _conv.dat.\n"
                     "tessaline-inspect: Cannot open file \"%1/missing_conv.dat\". No such file or directory.\n"
                     "tessaline-inspect: \"%1/short_conv.dat\" is not a well-formed converted height file: the file "
                     "is 100 bytes long; a converted height file is 393,234, and 1 more problem.\n")
                 .arg(folder));

    // A folder stands for its height files; this one has none, so no object.
    const QJsonArray report = jsonReport(run);
    QCOMPARE(report.size(), 3);
    // QJsonObject returns its keys sorted, and every object must carry all eleven of them, with
    // null values where nothing could be read.
    const QStringList keys {"cells",       "file",     "height1",    "height2",        "mapNumbers", "method",
                            "multipliers", "problems", "restorable", "unmatchedCells", "wellFormed"};
    for (const QJsonValue value : report)
        QCOMPARE(value.toObject().keys(), keys);

    const QJsonObject good = report[0].toObject();
    QCOMPARE(good["file"].toString(), "12_34_conv.dat");
    QCOMPARE(good["wellFormed"].toBool(), true);
    QCOMPARE(good["problems"].toArray(), QJsonArray {});
    QCOMPARE(good["mapNumbers"].toArray(), (QJsonArray {12, 34}));
    QCOMPARE(good["unmatchedCells"].toInt(), 0);
    // The mean exactly as computed, not rounded on the way.
    qint64 sum = 0;
    for (int row = 1; row <= kGridRows; ++row)
        for (int column = 1; column <= kGridColumns; ++column)
            sum += testsupport::linearHeights(testsupport::sampleKey(row, column), 23).Height1;
    const double mean = double(sum) / kGridCells;
    QCOMPARE(good["height1"].toObject()["mean"].toDouble(), mean);
    QCOMPARE(good["height1"].toObject()["min"].toInt(), -5888);
    QCOMPARE(good["height2"].toObject()["max"].toInt(), -55);

    // A mean that needs every digit of a double survives the trip too.
    THeightGrid odd {};
    odd[0] = {-1, -33};
    odd[1] = {-2, -34};
    odd[2] = {-2, -34};
    QVERIFY(writeFileBytes(
        path("odd_conv.dat"), testsupport::heightFile(0, 0, [&odd](int row, int column) {
            return odd[cellIndex(row, column)].Height1 ? odd[cellIndex(row, column)] : THeightCell {-3, -35};
        })));
    const QJsonObject oddReport = jsonReport(inspect({"--json", "odd_conv.dat"}, m_dir->path()))[0].toObject();
    // (-5 - 3 × 65,533) / 65,536 = -196,604 / 65,536 = -2.99993896484375, which has more than six
    // decimal places.
    const double oddMean = double(-1 - 2 - 2 - 3 * (kGridCells - 3)) / kGridCells;
    QCOMPARE(oddReport["height1"].toObject()["mean"].toDouble(), oddMean);
    QVERIFY(std::floor(oddMean * 1e6) != oddMean * 1e6); // more digits than a short print keeps

    const QJsonObject missing = report[1].toObject();
    QCOMPARE(missing["file"].toString(), "missing_conv.dat");
    QCOMPARE(missing["wellFormed"].toBool(), false);
    QCOMPARE(missing["problems"].toArray(),
             QJsonArray {QString("Cannot open file \"%1/missing_conv.dat\". No such file or directory.").arg(folder)});
    QVERIFY(missing["mapNumbers"].isNull());
    QVERIFY(missing["height1"].isNull());
    // A file that cannot be opened still gets a full object: null map numbers and heights, method
    // "unknown", not restorable.
    QCOMPARE(missing["method"].toString(), "unknown");
    QCOMPARE(missing["restorable"].toBool(), false);

    // What could be read of a damaged file is still reported.
    const QJsonObject damaged = report[2].toObject();
    QCOMPARE(damaged["wellFormed"].toBool(), false);
    QCOMPARE(damaged["problems"].toArray(),
             (QJsonArray {"the file is 100 bytes long; a converted height file is 393,234",
                          "byte 2: 0x7f where 0x80 belongs"}));
    QCOMPARE(damaged["mapNumbers"].toArray(), (QJsonArray {12, 34}));
    // Only the cells the 100 bytes hold are counted, and the method is still judged from them.
    QCOMPARE(damaged["cells"].toInt(), 13);
    QCOMPARE(damaged["method"].toString(), "linear");
    QCOMPARE(damaged["restorable"].toBool(), false);
}

void TestInspectCli::heightMapReadsBack()
{
    // A grid whose every height differs from its neighbours', the wide 16-bit
    // range included, and whose rows show which way up the picture is.
    auto height = [](int row, int column) { return qint16(quint16(row * 256 + column * 97 + 12345)); };
    QVERIFY(writeFileBytes(path("12_34_conv.dat"), testsupport::heightFile(12, 34, [&](int row, int column) {
                               return THeightCell {height(row, column), 0};
                           })));
    const ProgramRun run = inspect({"--heightmap", "--relief", "12_34_conv.dat"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    const QByteArray png = readFileBytes(path("12_34_height16.png"));
    // In a PNG, byte 24 is the header's bit depth and byte 25 its colour type; 16 and 0 mean
    // 16-bit greyscale.
    QCOMPARE(png.mid(24, 2), QByteArray::fromHex("1000")); // 16 bits, grey
    QImage picture;
    QVERIFY(picture.loadFromData(png, "PNG"));
    QCOMPARE(picture.format(), QImage::Format_Grayscale16);
    QCOMPARE(picture.size(), QSize(256, 256));
    for (int row = 1; row <= kGridRows; ++row) {
        // Grid row 1 is the picture's bottom line.
        const auto *line = reinterpret_cast<const quint16 *>(picture.constScanLine(256 - row));
        for (int column = 1; column <= kGridColumns; ++column) {
            // Heights are stored shifted by 32,768 so that -32,768 becomes 0: the height -28,359
            // is stored as 4,409.
            if (line[column - 1] != quint16(height(row, column) + 32768))
                QFAIL(qPrintable(QStringLiteral("row %1, column %2").arg(row).arg(column)));
        }
    }

    QImage relief;
    QVERIFY(relief.load(path("12_34_relief.png"), "PNG"));
    QCOMPARE(relief.size(), QSize(256, 256));
}

void TestInspectCli::plotEqualsConverterPreview()
{
    testsupport::geodataBitmapIn(m_dir->path(), "12_34.bmp", testsupport::sampleKey);
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    QCOMPARE(convert({"--preview", "12_34.bmp"}, m_dir->path()).exitCode, 0);
    QCOMPARE(inspect({"--plot", "--output-dir", "out", "12_34_conv.dat"}, m_dir->path()).exitCode, 0);
    // The output folder receives the preview and nothing else.
    QCOMPARE(folderEntries(path("out")), QStringList {"12_34_preview.png"});
    // The same picture; only the text naming the program that wrote it differs.
    const QImage inspected(path("out/12_34_preview.png"));
    const QImage converted(path("12_34_preview.png"));
    QVERIFY(!inspected.isNull());
    QCOMPARE(inspected.text(QStringLiteral("Software")), QStringLiteral("tessaline-inspect"));
    QCOMPARE(converted.text(QStringLiteral("Software")), QStringLiteral("tessaline-convert"));
    // Converting both to one format compares pixels only, so the differing Software text does not
    // count.
    QCOMPARE(inspected.convertToFormat(QImage::Format_RGB32), converted.convertToFormat(QImage::Format_RGB32));
}

void TestInspectCli::refusalsAndFailures()
{
    // Heights no method gives, a short file and a good one, with outputs asked
    // for all three into a folder, and once more into a folder that is missing.
    QVERIFY(writeFileBytes(path("odd_conv.dat"), testsupport::heightFile(1, 2, [](int row, int column) {
                               return THeightCell {qint16(row + column), qint16(row)};
                           })));
    testsupport::geodataBitmapIn(m_dir->path(), "12_34.bmp", testsupport::sampleKey);
    QCOMPARE(convert({"12_34.bmp"}, m_dir->path()).exitCode, 0);
    // The first 5,000 bytes hold 830 whole cells, too few for a height picture.
    QVERIFY(writeFileBytes(path("cut_conv.dat"), readFileBytes(path("12_34_conv.dat")).left(5000)));
    QVERIFY(QDir(m_dir->path()).mkdir("out"));

    const ProgramRun run
        = inspect({"--restore", "--heightmap", "--output-dir", "out", "odd_conv.dat", "cut_conv.dat", "12_34_conv.dat"},
                  m_dir->path());
    QCOMPARE(run.exitCode, 1);
    const QString out = m_dir->filePath("out");
    // Each refusal is reported on its own and the remaining outputs are still written; any refusal
    // makes the exit status 1.
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: Cannot create file \"%1/odd_restored.bmp\". Its heights follow neither height "
                     "method, so no bitmap converts back to them.\n"
                     "tessaline-inspect: \"%2/cut_conv.dat\" is not a well-formed converted height file: the file is "
                     "5,000 bytes long; a converted height file is 393,234.\n"
                     "tessaline-inspect: Cannot create file \"%1/cut_restored.bmp\". The height file is damaged, so no "
                     "bitmap converts back to it byte for byte.\n"
                     "tessaline-inspect: Cannot create file \"%1/cut_height16.png\". The height file holds only 830 of "
                     "65,536 cells.\n")
                 .arg(out, m_dir->path()));
    // What could be written was.
    QCOMPARE(folderEntries(out), (QStringList {"12_34_height16.png", "12_34_restored.bmp", "odd_height16.png"}));

    // A missing output folder is not created; the write fails with the system's message.
    const ProgramRun nowhere = inspect({"--relief", "--output-dir", "nowhere", "12_34_conv.dat"}, m_dir->path());
    QCOMPARE(nowhere.exitCode, 1);
    QCOMPARE(QString::fromUtf8(nowhere.err),
             QString("tessaline-inspect: Cannot create file \"%1/nowhere/12_34_relief.png\". No such file or "
                     "directory.\n")
                 .arg(m_dir->path()));

    // An existing output is replaced whole, and two inputs of one name never
    // write the same output.
    QVERIFY(QDir(m_dir->path()).mkdir("copy"));
    QVERIFY(QFile::copy(path("12_34_conv.dat"), path("copy/12_34_conv.dat")));
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(path("out/12_34_relief.png"), "PNG"));
    const ProgramRun twice
        = inspect({"--relief", "--output-dir", "out", "12_34_conv.dat", "copy/12_34_conv.dat"}, m_dir->path());
    QCOMPARE(twice.exitCode, 1);
    // The second input of the same base name is refused for that output; this message ends without
    // a full stop.
    QCOMPARE(
        QString::fromUtf8(twice.err),
        QString("tessaline-inspect: Cannot create file \"%1/12_34_relief.png\". It was already written in this run "
                "from \"%2/12_34_conv.dat\", so it is not written from \"%2/copy/12_34_conv.dat\"\n")
            .arg(out, m_dir->path()));
    QImage relief;
    QVERIFY(relief.load(path("out/12_34_relief.png"), "PNG"));
}

void TestInspectCli::nameThatIsNotUtf8()
{
    // The name's bytes reach the file and the output's name whole.
    testsupport::geodataBitmapIn(m_dir->path(), "12_34.bmp", testsupport::sampleKey);
    QCOMPARE(convert({"12_34.bmp"}, m_dir->path()).exitCode, 0);
    const QByteArray folder = QFile::encodeName(m_dir->path()) + '/';
    // Renaming by bytes puts 0xff into the file name, which no UTF-8 decoding can represent.
    QVERIFY(std::rename(folder + "12_34_conv.dat", folder + "\xff_05_conv.dat") == 0);

    const ProgramRun run
        = testsupport::runProgramWithBytes(TESSALINE_INSPECT_PATH, {"--relief", "\xff_05_conv.dat"}, m_dir->path());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // The report prints the non-UTF-8 byte as the octal escape \377, while the output file keeps
    // the raw byte in its name.
    QVERIFY2(run.out.startsWith("\\377_05_conv.dat\n"), run.out.constData());
    QVERIFY(testsupport::existsByBytes(folder + "\xff_05_relief.png"));
}

void TestInspectCli::folderEntriesFailOnTheirOwn()
{
    // A folder named in bytes that are not UTF-8, holding such a name too: both
    // are read; links that lead to no file fail one by one.
    QVERIFY(QDir(m_dir->path()).mkdir("world"));
    testsupport::geodataBitmapIn(path("world"), "12_34.bmp", testsupport::sampleKey);
    QCOMPARE(convert({"world"}, m_dir->path()).exitCode, 0);
    // The copy is renamed by bytes to carry a 0xff byte inside the folder as well.
    QVERIFY(QFile::copy(path("world/12_34_conv.dat"), path("world/copy_conv.dat")));
    const QByteArray world = testsupport::pathBytes(m_dir->path(), "world/");
    QVERIFY(std::rename(world + "copy_conv.dat",
                        world
                            + "\xff"
                              "5_05_conv.dat")
            == 0);
    // The expected errors name three such entries, dangling_conv.dat, loop_a_conv.dat and
    // loop_b_conv.dat, each failing on its own while the good files in the folder are still
    // reported.
    QVERIFY(!testsupport::brokenLinksIn(path("world"), "_conv.dat").isEmpty());
    // The folder itself is renamed last, after everything inside it was made through its readable
    // name.
    QVERIFY(std::rename(world,
                        testsupport::pathBytes(m_dir->path(),
                                               "\xff"
                                               "world"))
            == 0);

    const ProgramRun run = testsupport::runProgramWithBytes(TESSALINE_INSPECT_PATH,
                                                            {"\xff"
                                                             "world"},
                                                            m_dir->path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: Cannot open file \"%1/\\377world/dangling_conv.dat\". It is a link to "
                     "nothing that exists.\n"
                     "tessaline-inspect: Cannot open file \"%1/\\377world/loop_a_conv.dat\". Too many levels of "
                     "symbolic links.\n"
                     "tessaline-inspect: Cannot open file \"%1/\\377world/loop_b_conv.dat\". Too many levels of "
                     "symbolic links.\n")
                 .arg(m_dir->path()));
    QVERIFY2(run.out.startsWith("\\377world/12_34_conv.dat\n"), run.out.constData());
    QVERIFY2(run.out.contains("\n\\377world/\\3775_05_conv.dat\n"), run.out.constData());
}

void TestInspectCli::interruptKeepsWhatWasInspected()
{
    constexpr int kFiles = 400;
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        // Names run 00_00 to 03_99, and each tile's map numbers match its name.
        names << QString("%1_%2_conv.dat").arg(i / 100, 2, 10, QChar('0')).arg(i % 100, 2, 10, QChar('0'));
        const QByteArray tile = testsupport::heightFile(quint8(i / 100), quint8(i % 100), [](int row, int column) {
            return testsupport::linearHeights(upperKeys(row, column), 23);
        });
        QVERIFY(writeFileBytes(m_dir->filePath(names.back()), tile));
    }

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(TESSALINE_INSPECT_PATH, QStringList {"--restore"} + names);
    QVERIFY(process.waitForStarted());
    // Interrupt once the first group of bitmaps is in place, in the middle of the run.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(m_dir->filePath("00_00_restored.bmp")) || process.state() == QProcess::NotRunning, 30000);
    platform::testing::requestStop(process.processId());
    QVERIFY(process.waitForFinished(30000));

    int restored = 0;
    for (const QString &entry : folderEntries(m_dir->path())) {
        // No entry in the folder may start with a dot once the process has stopped.
        QVERIFY2(!entry.startsWith('.'), qPrintable(entry));
        if (entry.endsWith("_restored.bmp")) {
            // Every bitmap present must be complete, at full size.
            QCOMPARE(QFileInfo(m_dir->filePath(entry)).size(), kMinimumBitmapBytes);
            ++restored;
        }
    }
    // The run may finish before the stop arrives, so both outcomes are accepted; when interrupted,
    // the count of files not inspected must equal the files without a bitmap.
    if (process.exitCode() == 1) {
        // Every file inspected keeps its bitmap; the rest are counted.
        QVERIFY(restored < kFiles);
        QCOMPARE(process.readAllStandardError(),
                 QString("tessaline-inspect: Interrupted: %1 height files were not inspected.\n")
                     .arg(kFiles - restored)
                     .toUtf8());
    } else {
        QCOMPARE(process.exitCode(), 0); // it had already finished
        QCOMPARE(restored, kFiles);
    }
}

void TestInspectCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    // Each case must exit with status 2, write nothing to standard output, and print one complaint
    // followed by the help hint.
    QTest::newRow("no file") << QStringList {"--json"} << "no file given.";
    QTest::newRow("scale without relief")
        << QStringList {"--relief-scale", "2", "a_conv.dat"} << "--relief-scale goes with --relief.";
    QTest::newRow("scale zero") << QStringList {"--relief", "--relief-scale", "0", "a_conv.dat"}
                                << "--relief-scale must be a number from 0.01 to 100, not '0'.";
    QTest::newRow("scale letters") << QStringList {"--relief", "--relief-scale", "steep", "a_conv.dat"}
                                   << "--relief-scale must be a number from 0.01 to 100, not 'steep'.";
    QTest::newRow("scale not finite") << QStringList {"--relief", "--relief-scale", "nan", "a_conv.dat"}
                                      << "--relief-scale must be a number from 0.01 to 100, not 'nan'.";
    QTest::newRow("unknown option") << QStringList {"--colour", "a_conv.dat"} << "Unknown option 'colour'.";
    // A name starting with a dash is taken for an option and refused, with a hint on how to pass
    // it.
    QTest::newRow("file name starting with a dash")
        << QStringList {"-1_05_conv.dat"}
        << "unknown option '-1_05_conv.dat'. A file name starting with \"-\" needs -- before it or ./ in front.";
    QTest::newRow("--help-all is not offered") << QStringList {"--help-all"} << "Unknown option 'help-all'.";
}

void TestInspectCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);

    const ProgramRun run = inspect(arguments, m_dir->path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-inspect: %1\nTry 'tessaline-inspect --help' for more "
                     "information.\n")
                 .arg(complaint));
    // A usage error must leave the folder empty: no output files are created.
    QCOMPARE(folderEntries(m_dir->path()), QStringList {});
}

QTEST_GUILESS_MAIN(TestInspectCli)
#include "tst_inspectcli.moc"
