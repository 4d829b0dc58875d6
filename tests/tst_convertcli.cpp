// tessaline-convert as a user runs it: real BMP files in, exact files out, one
// line per failure, and the exit status a script can rely on.

#include "ConversionJob.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QtEndian>
#include <cstdio>

using testsupport::folderEntries;
using testsupport::pathBytes;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

using testsupport::ProgramRun;

// Runs the converter in the given working folder and returns its exit code and captured output.
// The program and environment are parameters so that picturesModuleFromItsPlace can run a copied
// converter and loadsQtGuiOnlyWhenARunNeedsIt can add a loader trace.
ProgramRun convert(const QStringList &arguments, const QString &folder, const QString &program = TESSALINE_CONVERT_PATH,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return testsupport::runProgram(program, arguments, folder, environment);
}

// Runs the converter with a terminal as its output, which is where terminalEndsWithASummary
// expects a closing summary; lines read back this way end in "\r\n" rather than "\n".
ProgramRun convertOnTerminal(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgramOnTerminal(TESSALINE_CONVERT_PATH, arguments, folder);
}

// Key of a cell: (row + 7 × column) mod 256, so keyOf(1, 1) is 8 and keyOf(3, 40) is 283 mod 256 =
// 27. Because 7 is odd, 256 consecutive columns of a row take each key exactly once, which the
// palette counts in the table rows rely on.
quint8 keyOf(int row, int column)
{
    return quint8((row + column * 7) % 256);
}

// The first cell's two heights sit at offsets 20 and 22, little-endian.
QPair<int, int> firstCellHeights(const QByteArray &file)
{
    // Joins the low and high byte, then the qint16 cast turns values from 0x8000 up negative.
    // Bytes B8 E9 give 0xE9B8, read as -5704, which is (keyOf(1, 1) - 256) × 23.
    auto at = [&file](int offset) { return int(qint16(quint8(file[offset]) | (quint8(file[offset + 1]) << 8))); };
    return {at(20), at(22)};
}

// The same pixels behind a version 5 header, as today's editors write them: the
// pixels start at byte 138 instead of 54.
QByteArray withVersionFiveHeader(const QByteArray &classic)
{
    // 14 bytes of file header plus a 124-byte version 5 info header put the pixels at 138, 84
    // bytes later than the classic 54.
    constexpr int kVersionFiveOffset = 14 + 124;
    QByteArray bytes = classic.left(kPixelDataOffset);
    // Keeps the width, height and other fields of the first 54 bytes and zero-fills the 84 new
    // header bytes, so every version 5 field not set below is 0.
    bytes.append(kVersionFiveOffset - kPixelDataOffset, '\0');
    // The file size at offset 2 grows by the same 84 bytes that the pixels move.
    qToLittleEndian(quint32(kVersionFiveOffset + kPixelBlockBytes), bytes.data() + 2);
    // The pixel data offset lives at offset 10.
    qToLittleEndian(quint32(kVersionFiveOffset), bytes.data() + 10);
    // The info header size at offset 14 is what marks the header as version 5.
    qToLittleEndian(quint32(124), bytes.data() + 14);
    // The colour space field lies 56 bytes into the info header.
    qToLittleEndian(quint32(0x73524742), bytes.data() + 14 + 56); // "sRGB"
    // Only kPixelBlockBytes of pixel data follow, so anything the classic file held after its
    // pixel block is left out.
    return bytes + classic.mid(kPixelDataOffset, kPixelBlockBytes);
}

// What a run is given to convert.
enum class Tile { None, Classic, VersionFive, Png };
// Where the copied converter finds its pictures module.
enum class PicturesModule { Installed, Missing, NotALibrary };

} // namespace

// Registers both enums as metatypes so they can be data table columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Tile)
Q_DECLARE_METATYPE(PicturesModule)

class TestConvertCli : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and before each of its data rows.
    void init();

    void convertsLikeTheJob_data();
    void convertsLikeTheJob();
    void mapNameAndOutputFolder();
    void failuresAreReportedAndTheRestConverted();
    void notesAreToldButNotCounted();
    void secondRunOverAFolderKeepsItsOutputs();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void batchLargerThanOneFlush();
    void foldersStandForTheirBitmaps();
    void folderEntriesFailOnTheirOwn();
    void terminalEndsWithASummary();
    void interruptLeavesOnlyCompleteFiles();
    void loadsQtGuiOnlyWhenARunNeedsIt_data();
    void loadsQtGuiOnlyWhenARunNeedsIt();
    void picturesModuleFromItsPlace_data();
    void picturesModuleFromItsPlace();

private:
    // Writes a generated geodata bitmap called name into the current folder, with keyOf giving the
    // cell keys, and returns its path.
    QString bitmap(const QString &name);
    // Returns the path of the input for the given kind, or an empty string for Tile::None or when
    // writing fails.
    QString tile(Tile tile);
    // The folder of the running test; every file a test writes, and every relative name it passes
    // to the converter, lives here.
    std::optional<QTemporaryDir> m_dir;
};

void TestConvertCli::init()
{
    // Emplacing destroys the previous QTemporaryDir first, which removes its folder by default, so
    // no test sees another's files; usageErrors relies on the folder starting empty.
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

QString TestConvertCli::bitmap(const QString &name)
{
    return testsupport::geodataBitmapIn(m_dir->path(), name, keyOf);
}

QString TestConvertCli::tile(Tile tile)
{
    switch (tile) {
    case Tile::None:
        return {};
    case Tile::Classic:
        return bitmap("12_34.bmp");
    case Tile::VersionFive: {
        const QString path = m_dir->filePath("56_78.bmp");
        // The bitmap is written at this same path, read back, and only then overwritten with its
        // version 5 form, so the name stays 56_78.bmp.
        if (!writeFileBytes(path, withVersionFiveHeader(readFileBytes(bitmap("56_78.bmp")))))
            return {};
        return path;
    }
    case Tile::Png: {
        const QString path = m_dir->filePath("56_78.png");
        // QImage decodes the classic bitmap in this process and re-encodes it as PNG; the
        // 56_78.bmp it came from stays in the folder.
        return QImage(bitmap("56_78.bmp")).save(path, "PNG") ? path : QString();
    }
    }
    return {};
}

void TestConvertCli::convertsLikeTheJob_data()
{
    // Options given to the converter ahead of the bitmap.
    QTest::addColumn<QStringList>("options");
    // Whether the in-process job uses the table method; false means linear.
    QTest::addColumn<bool>("table");
    // The multiplier handed to the job, which must match the converter's own choice, default
    // included.
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<QString>("errors"); // %1: the bitmap's folder

    // A run with no options must match a linear job with multiplier 23, so these are the
    // converter's defaults.
    QTest::newRow("defaults") << QStringList {} << false << 23 << QString();
    QTest::newRow("linear, multiplier 100")
        << QStringList {"--method", "linear", "--multiplier", "100"} << false << 100 << QString();
    // Gives the multiplier in the --name=value form and leaves the method at its linear default.
    QTest::newRow("linear, multiplier 1") << QStringList {"--multiplier=1"} << false << 1 << QString();
    // Every row holds each key once, so 146 of its 256 cells miss the palette.
    QTest::newRow("table") << QStringList {"--method", "table"} << true << 23
                           << "tessaline-convert: note: \"%1/12_34.bmp\": 37,376 cells had keys outside the palette "
                              "(56 to 165) and were written as 0.\n";
}

void TestConvertCli::convertsLikeTheJob()
{
    QFETCH(QStringList, options);
    QFETCH(bool, table);
    QFETCH(int, multiplier);
    QFETCH(QString, errors);

    const QString input = bitmap("12_34.bmp");
    // The bitmap's absolute path is passed, and the output lands beside it as 12_34_conv.dat.
    const ProgramRun run = convert(options + QStringList {input}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    // Nothing goes to stdout; notes and failures go only to stderr.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QString::fromUtf8(run.err), errors.arg(m_dir->path()));
    const QByteArray converted = readFileBytes(m_dir->filePath("12_34_conv.dat"));

    // The same bitmap through the job in this process must give the same bytes.
    QTemporaryDir reference;
    // The copy goes into a second folder because the job writes its 12_34_conv.dat beside its
    // input, which would otherwise overwrite the converter's output before the comparison.
    QVERIFY(QFile::copy(input, reference.filePath("12_34.bmp")));
    HeadlessOperations operations;
    operations.fileName = reference.filePath("12_34.bmp");
    operations.mapName = "12_34";
    // The table and linear flags are set as opposites, as the two methods exclude each other.
    operations.tableSelected = table;
    operations.linearSelected = !table;
    operations.multiplier = multiplier;
    TConversionJob job(operations);
    QCOMPARE(job.Button1Click(), JobOutcome::Converted);
    QCOMPARE(converted, readFileBytes(reference.filePath("12_34_conv.dat")));
    // With linear, the first cell's heights are (key - 256) × multiplier and 32 below that. Key 8
    // with multiplier 23 gives -5704 and -5736, and with multiplier 100 gives -24800 and -24832.
    if (!table)
        QCOMPARE(firstCellHeights(converted),
                 qMakePair((keyOf(1, 1) - 256) * multiplier, (keyOf(1, 1) - 256) * multiplier - 32));
}

void TestConvertCli::mapNameAndOutputFolder()
{
    const QString input = bitmap("12_34.bmp");
    QVERIFY(QDir(m_dir->path()).mkdir("out"));

    // --map-name changes only the output's name, here north_conv.dat.
    QCOMPARE(convert({"--map-name", "north", input}, m_dir->path()).exitCode, 0);
    const QByteArray typed = readFileBytes(m_dir->filePath("north_conv.dat"));
    // The output must be exactly kHeightFileBytes long.
    QCOMPARE(typed.size(), kHeightFileBytes);
    // Header numbers come from the file name, not from the typed map name.
    QCOMPARE(typed.left(2), QByteArray::fromHex("0c22"));

    // An empty map name is used as given, leaving just "_conv.dat", with bytes identical to the
    // named run.
    QCOMPARE(convert({"--map-name", "", input}, m_dir->path()).exitCode, 0);
    QCOMPARE(readFileBytes(m_dir->filePath("_conv.dat")), typed);

    // Both the output folder and the bitmap are relative names, resolved against the working
    // folder; the output is written only in out.
    QCOMPARE(convert({"--output-dir", "out", "12_34.bmp"}, m_dir->path()).exitCode, 0);
    QCOMPARE(readFileBytes(m_dir->filePath("out/12_34_conv.dat")), typed);
    QCOMPARE(folderEntries(m_dir->filePath("out")), QStringList {"12_34_conv.dat"});
}

void TestConvertCli::failuresAreReportedAndTheRestConverted()
{
    // Called for the file it writes; the path is not needed, because the arguments below are
    // relative names.
    bitmap("12_34.bmp");
    bitmap("56_78.bmp");
    // 100 and 1 bytes are both short of the 196662-byte minimum the messages name, and the 1-byte
    // file checks the singular "byte".
    QVERIFY(writeFileBytes(m_dir->filePath("short_1.bmp"), QByteArray(100, 'x')));
    QVERIFY(writeFileBytes(m_dir->filePath("short_2.bmp"), QByteArray(1, 'x')));
    // A folder whose name ends in .bmp is still taken as a folder; being empty, it gets the folder
    // message rather than a file error.
    QVERIFY(QDir(m_dir->path()).mkdir("folder.bmp"));
    // Its header's own bytes would become the first cells.
    QByteArray insideHeader = readFileBytes(m_dir->filePath("12_34.bmp"));
    // Offset 10 holds where the pixel data starts, and 20 lies inside the 54-byte header.
    qToLittleEndian(quint32(20), insideHeader.data() + 10);
    QVERIFY(writeFileBytes(m_dir->filePath("90_12.bmp"), insideHeader));
    // A PNG whose header's check sum is wrong: libpng would print its own line.
    const QString damaged = m_dir->filePath("damaged.png");
    QVERIFY(QImage(m_dir->filePath("12_34.bmp")).save(damaged, "PNG"));
    QByteArray png = readFileBytes(damaged);
    // A PNG starts with 8 signature bytes, then the IHDR chunk's 4-byte length, 4-byte type and 13
    // data bytes: 8 + 4 + 4 + 13 = 29. Byte 29 is therefore the first byte of that chunk's CRC,
    // and flipping its bits makes the check fail.
    png[29] = char(png[29] ^ 0x55);
    QVERIFY(writeFileBytes(damaged, png));

    const ProgramRun run = convert({"missing.bmp", "12_34.bmp", "short_1.bmp", "short_2.bmp", "damaged.png",
                                    "90_12.bmp", "folder.bmp", "56_78.bmp"},
                                   m_dir->path());
    // The exit status is 1 once any input fails, even though the two good bitmaps are converted.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    const QString path = m_dir->path();
    // The empty folder's line comes first, ahead of missing.bmp although folder.bmp is given
    // later. The file failures follow in argument order, one line each, and nothing else from
    // libpng reaches stderr.
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-convert: Folder \"%1/folder.bmp\" holds no file ending in .bmp or .png.\n"
                     "tessaline-convert: Cannot open file \"%1/missing.bmp\". No such file or directory.\n"
                     "tessaline-convert: Cannot read file \"%1/short_1.bmp\". The file is 100 bytes long, but a "
                     "geodata bitmap needs at least 196662 bytes.\n"
                     "tessaline-convert: Cannot read file \"%1/short_2.bmp\". The file is 1 byte long, but a "
                     "geodata bitmap needs at least 196662 bytes.\n"
                     "tessaline-convert: Cannot read file \"%1/damaged.png\". Its PNG data is damaged: IHDR: CRC "
                     "error.\n"
                     "tessaline-convert: Cannot read file \"%1/90_12.bmp\". It is not a picture this program can "
                     "read: its pixel data starts at byte 20, inside its header, which ends at byte 54.\n")
                 .arg(path));
    QCOMPARE(readFileBytes(m_dir->filePath("12_34_conv.dat")).size(), kHeightFileBytes);
    QCOMPARE(readFileBytes(m_dir->filePath("56_78_conv.dat")).size(), kHeightFileBytes);
    // No output and no leftover file exists for any failed input; the folder holds only the inputs
    // and the two outputs.
    QCOMPARE(folderEntries(m_dir->path()),
             (QStringList {"12_34.bmp", "12_34_conv.dat", "56_78.bmp", "56_78_conv.dat", "90_12.bmp", "damaged.png",
                           "folder.bmp", "short_1.bmp", "short_2.bmp"}));

    // The output folder does not exist and is not created, so creating the file fails with exit 1.
    const ProgramRun unwritable = convert({"--output-dir", "nowhere", "12_34.bmp"}, m_dir->path());
    QCOMPARE(unwritable.exitCode, 1);
    QCOMPARE(
        QString::fromUtf8(unwritable.err),
        QString("tessaline-convert: Cannot create file \"%1/nowhere/12_34_conv.dat\". No such file or directory.\n")
            .arg(path));
}

void TestConvertCli::notesAreToldButNotCounted()
{
    // Characters 1-2 and 4-5 of this name are "ti" and "e1", not digits.
    bitmap("tile13_24.bmp");
    bitmap("12_34.bmp");
    const ProgramRun run = convert({"--method", "table", "tile13_24.bmp", "missing.bmp", "12_34.bmp"}, m_dir->path());

    // Only the missing bitmap fails; each note is one line of its own.
    QCOMPARE(run.exitCode, 1);
    // Notes leave the exit status alone; the 1 comes from missing.bmp alone.
    QCOMPARE(run.out, QByteArray());
    // Each table-method bitmap gets its palette note, in argument order: 146 misses in each of 256
    // rows make 37,376.
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-convert: note: \"%1/tile13_24.bmp\" gives the map numbers 0 and 0: the header takes "
                     "them from characters 1-2 and 4-5 of the file name (\"ti\" and \"e1\"), which are not two "
                     "digits each.\n"
                     "tessaline-convert: note: \"%1/tile13_24.bmp\": 37,376 cells had keys outside the palette (56 "
                     "to 165) and were written as 0.\n"
                     "tessaline-convert: Cannot open file \"%1/missing.bmp\". No such file or directory.\n"
                     "tessaline-convert: note: \"%1/12_34.bmp\": 37,376 cells had keys outside the palette (56 to "
                     "165) and were written as 0.\n")
                 .arg(m_dir->path()));
    // The output is named 13_24_conv.dat, and its first two bytes are the map numbers 0 and 0.
    QCOMPARE(readFileBytes(m_dir->filePath("13_24_conv.dat")).left(2), QByteArray::fromHex("0000"));
    QCOMPARE(readFileBytes(m_dir->filePath("12_34_conv.dat")).size(), kHeightFileBytes);
}

void TestConvertCli::secondRunOverAFolderKeepsItsOutputs()
{
    const QByteArray classic = readFileBytes(bitmap("12_34.bmp"));
    const QByteArray versionFive = withVersionFiveHeader(classic);
    // The version 5 file under 56_78.bmp carries the same pixels as 12_34.bmp.
    QVERIFY(writeFileBytes(m_dir->filePath("56_78.bmp"), versionFive));

    QCOMPARE(convert({"12_34.bmp", "56_78.bmp"}, m_dir->path()).exitCode, 0);
    const QByteArray first = readFileBytes(m_dir->filePath("12_34_conv.dat"));
    const QByteArray second = readFileBytes(m_dir->filePath("56_78_conv.dat"));
    QCOMPARE(first.size(), kHeightFileBytes);
    // One picture, one height file: only the map numbers differ.
    QCOMPARE(second.mid(2), first.mid(2));

    // As a shell expands dir/*: the outputs of the first run are among the inputs.
    const QStringList everything = folderEntries(m_dir->path());
    // They are passed over, and the bitmaps' new outputs replace them.
    const ProgramRun again = convert(everything, m_dir->path());
    // Skipping a converted height file is reported but does not count as a failure, so the exit
    // status stays 0.
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(QString::fromUtf8(again.err),
             QString("tessaline-convert: Skipped \"%1/12_34_conv.dat\": it is a converted height file.\n"
                     "tessaline-convert: Skipped \"%1/56_78_conv.dat\": it is a converted height file.\n")
                 .arg(m_dir->path()));
    // The outputs are rewritten with identical bytes, and no new entry appears in the folder.
    QCOMPARE(readFileBytes(m_dir->filePath("12_34_conv.dat")), first);
    QCOMPARE(readFileBytes(m_dir->filePath("56_78_conv.dat")), second);
    QCOMPARE(folderEntries(m_dir->path()), everything);

    // --raw reads from byte 54 as the converter always did: header bytes become
    // heights and every cell moves by 28 pixels.
    QCOMPARE(convert({"--raw", "56_78.bmp"}, m_dir->path()).exitCode, 0);
    // With --raw, pixels are read from byte 54 although the header says 138. The 84 zero header
    // bytes in between are read as the first 28 pixels, shifting every cell by 28, and the default
    // multiplier 23 applies.
    QCOMPARE(
        readFileBytes(m_dir->filePath("56_78_conv.dat")), testsupport::heightFile(56, 78, [&](int row, int column) {
            // Cell (row, column) must hold the linear heights of the byte at 54 + pixelOffset(row,
            // column) in the version 5 file.
            return testsupport::linearHeights(quint8(versionFive[kPixelDataOffset + pixelOffset(row, column)]), 23);
        }));
}

void TestConvertCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    // Every row expects exit 2, the complaint, a pointer to --help, and no file written. a.bmp
    // never exists, so the exact match shows options are checked before any bitmap is opened.
    QTest::newRow("no bitmap") << QStringList {} << "no bitmap given.";
    QTest::newRow("unknown method") << QStringList {"--method", "cubic", "a.bmp"}
                                    << "--method must be table or linear, not 'cubic'.";
    QTest::newRow("multiplier zero") << QStringList {"--multiplier", "0", "a.bmp"}
                                     << "--multiplier must be a whole number from 1 to 100, not '0'.";
    QTest::newRow("multiplier 101") << QStringList {"--multiplier", "101", "a.bmp"}
                                    << "--multiplier must be a whole number from 1 to 100, not '101'.";
    QTest::newRow("multiplier letters") << QStringList {"--multiplier", "abc", "a.bmp"}
                                        << "--multiplier must be a whole number from 1 to 100, not 'abc'.";
    // Only plain decimal digits count; a value with a "$" prefix is refused like letters.
    QTest::newRow("multiplier hex") << QStringList {"--multiplier", "$10", "a.bmp"}
                                    << "--multiplier must be a whole number from 1 to 100, not '$10'.";
    // Two bitmaps with --map-name is a usage error, whereas a folder holding a single bitmap is
    // accepted in foldersStandForTheirBitmaps.
    QTest::newRow("map name with two bitmaps")
        << QStringList {"--map-name", "x", "a.bmp", "b.bmp"} << "--map-name goes with exactly one bitmap.";
    QTest::newRow("unknown option") << QStringList {"--colour", "a.bmp"} << "Unknown option 'colour'.";
    // This complaint starts in lower case and suggests -- or ./ as the way out.
    QTest::newRow("file name starting with -")
        << QStringList {"-1_05.bmp"}
        << "unknown option '-1_05.bmp'. A file name starting with \"-\" needs -- before it or ./ in front.";
    // --help-all is refused as unknown, and helpAndVersion checks that the help text never
    // mentions it.
    QTest::newRow("--help-all is not offered") << QStringList {"--help-all"} << "Unknown option 'help-all'.";
}

void TestConvertCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);

    const ProgramRun run = convert(arguments, m_dir->path());
    // Usage errors exit with 2, keeping them apart from the 1 used for conversion failures.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-convert: %1\nTry 'tessaline-convert --help' for more information.\n").arg(complaint));
    // Nothing is written on a usage error.
    QCOMPARE(folderEntries(m_dir->path()), QStringList {});
}

void TestConvertCli::helpAndVersion()
{
    // --help writes to stdout and exits 0.
    const ProgramRun help = convert({"--help"}, m_dir->path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: tessaline-convert [options] BITMAP..."));
    // Each listed option must appear in the help; QVERIFY2 names the one that is missing.
    for (const char *option : {"--method", "--multiplier", "--map-name", "--output-dir", "--raw", "--version"})
        QVERIFY2(help.out.contains(option), option);
    // The method names and the multiplier's range, as the window's controls hold them.
    QVERIFY(help.out.contains("--method <table|linear>"));
    QVERIFY(help.out.contains("table (the palette) or linear"));
    QVERIFY(help.out.contains("Multiplier of the linear method, 1 to 100"));
    QVERIFY(!help.out.contains("--help-all"));
    QVERIFY(help.out.endsWith('\n'));

    // Started under a name that stands elsewhere in the text, only the usage
    // line's name is replaced.
    const ProgramRun renamed
        = testsupport::runProgram("bash", {"-c", "exec -a t \"$0\" --help", TESSALINE_CONVERT_PATH}, m_dir->path());
    // bash's exec -a t starts the converter with argv[0] set to "t", a letter found all through
    // the help text, while "$0" is the converter's path given after the script. The help must
    // still match the normal run byte for byte.
    QCOMPARE(renamed.exitCode, 0);
    QCOMPARE(renamed.out, help.out);

    // After --, a name starting with - is a bitmap.
    QCOMPARE(QString::fromUtf8(convert({"--", "-1_05.bmp"}, m_dir->path()).err),
             QString("tessaline-convert: Cannot open file \"%1/-1_05.bmp\". No such file or directory.\n")
                 .arg(m_dir->path()));

    // --version prints to stdout and exits 0; only the program name at its start is fixed.
    const ProgramRun version = convert({"--version"}, m_dir->path());
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith("tessaline-convert "));
}

void TestConvertCli::batchLargerThanOneFlush()
{
    // More files than are put in place at once, with a failure in the middle.
    QStringList names;
    // The first bitmap is generated once, and the rest are file copies of it under other names.
    const QString first = bitmap("00_00.bmp");
    for (int i = 0; i < 70; ++i) {
        // Two-digit zero-padded numbers from i: i = 23 gives "02_03.bmp" and i = 69 gives
        // "06_09.bmp".
        const QString name = QString("%1_%2.bmp").arg(i / 10, 2, 10, QChar('0')).arg(i % 10, 2, 10, QChar('0'));
        // i = 0 is the generated file itself, so it is not copied.
        if (i > 0)
            QVERIFY(QFile::copy(first, m_dir->filePath(name)));
        names << name;
    }
    // missing.bmp becomes the 31st argument, between 02_09.bmp and 03_00.bmp.
    names.insert(30, "missing.bmp");

    const ProgramRun run = convert(names, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // The only stderr line is the one for missing.bmp, and every one of the 70 outputs is still
    // complete.
    QCOMPARE(run.err.count('\n'), 1);
    for (int i = 0; i < 70; ++i) {
        const QString output
            = m_dir->filePath(QString("%1_%2_conv.dat").arg(i / 10, 2, 10, QChar('0')).arg(i % 10, 2, 10, QChar('0')));
        QCOMPARE(readFileBytes(output).size(), kHeightFileBytes);
    }
    // 70 bitmaps plus 70 outputs; nothing else is left in the folder.
    QCOMPARE(folderEntries(m_dir->path()).size(), 140);
}

void TestConvertCli::foldersStandForTheirBitmaps()
{
    // Any letter case, name order, nothing hidden, no sub-folder, no other suffix;
    // the short ones report in the order they were converted.
    QDir root(m_dir->path());
    // tiles/03_03.bmp is a folder with a bitmap's name and tiles/deeper is a sub-folder; neither
    // is converted.
    for (const char *folder : {"tiles", "tiles/deeper", "tiles/03_03.bmp", "empty"})
        QVERIFY(root.mkdir(folder));
    // 01_01.BMP and 04_04.Bmp show that the suffix is matched in any letter case.
    testsupport::geodataBitmapIn(root.filePath("tiles"), "01_01.BMP", keyOf);
    testsupport::geodataBitmapIn(root.filePath("tiles"), "04_04.Bmp", keyOf);
    testsupport::geodataBitmapIn(root.filePath("tiles/deeper"), "05_05.bmp", keyOf);
    // A hidden bitmap is passed over.
    testsupport::geodataBitmapIn(root.filePath("tiles"), ".06_06.bmp", keyOf);
    // Each of these is 60 bytes: the two .bmp files fail as too short, the .txt files are ignored,
    // and empty is left with no candidate.
    for (const char *name : {"tiles/10_10.bmp", "tiles/02_02.bmp", "tiles/notes.txt", "empty/readme.txt"})
        QVERIFY(writeFileBytes(root.filePath(name), QByteArray(60, 'x')));
    bitmap("07_07.bmp");

    const ProgramRun run = convert({"tiles", "empty", "07_07.bmp"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    const QString path = m_dir->path();
    // The empty folder's line comes first. 02_02.bmp reports before 10_10.bmp even though it was
    // written after it, because a folder's entries are taken in name order.
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-convert: Folder \"%1/empty\" holds no file ending in .bmp or .png.\n"
                     "tessaline-convert: Cannot read file \"%1/tiles/02_02.bmp\". The file is 60 bytes long, but a "
                     "geodata bitmap needs at least 196662 bytes.\n"
                     "tessaline-convert: Cannot read file \"%1/tiles/10_10.bmp\". The file is 60 bytes long, but a "
                     "geodata bitmap needs at least 196662 bytes.\n")
                 .arg(path));
    // Outputs go beside their bitmaps in tiles; hidden, nested, folder-named and failed entries
    // get none.
    QCOMPARE(folderEntries(root.filePath("tiles")),
             (QStringList {".06_06.bmp", "01_01.BMP", "01_01_conv.dat", "02_02.bmp", "03_03.bmp", "04_04.Bmp",
                           "04_04_conv.dat", "10_10.bmp", "deeper", "notes.txt"}));
    QCOMPARE(folderEntries(root.filePath("tiles/deeper")), QStringList {"05_05.bmp"});
    QCOMPARE(readFileBytes(m_dir->filePath("07_07_conv.dat")).size(), kHeightFileBytes);

    // A folder of one bitmap is one bitmap, so a map name may go with it.
    QVERIFY(root.mkdir("single"));
    testsupport::geodataBitmapIn(root.filePath("single"), "08_08.bmp", keyOf);
    // A folder holding one bitmap counts as one bitmap, so --map-name is accepted and own_conv.dat
    // is written inside that folder.
    QCOMPARE(convert({"--map-name", "own", "single"}, m_dir->path()).exitCode, 0);
    QCOMPARE(readFileBytes(root.filePath("single/own_conv.dat")).size(), kHeightFileBytes);
}

void TestConvertCli::folderEntriesFailOnTheirOwn()
{
    // Each entry is taken by its bytes and tried on its own: links that lead to
    // no file fail one by one, beside the tiles, a PNG tile among them.
    QDir root(m_dir->path());
    QVERIFY(root.mkdir("tiles"));
    const QString tiles = root.filePath("tiles");
    testsupport::geodataBitmapIn(tiles, "01_01.bmp", keyOf);
    // The PNG tile in the folder is made from a root-level 02_02.bmp, which is also converted
    // below for comparison.
    QVERIFY(QImage(bitmap("02_02.bmp")).save(root.filePath("tiles/02_02.png"), "PNG"));
    testsupport::geodataBitmapIn(tiles, "renamed.bmp", keyOf);
    // The literal is split after "\xff" because a hex escape takes every hex digit after it, so
    // "\xff5" would be one escape. The rename gives the bitmap a name whose first byte is not
    // valid UTF-8, and std::rename returns 0 on success.
    QVERIFY(std::rename(pathBytes(tiles, "renamed.bmp"),
                        pathBytes(tiles,
                                  "\xff"
                                  "5_05.bmp"))
            == 0);
    // brokenLinksIn adds links ending in .bmp that lead nowhere; the expected lines name
    // dangling.bmp, loop_a.bmp and loop_b.bmp.
    QVERIFY(!testsupport::brokenLinksIn(tiles, ".bmp").isEmpty());

    // The arguments go to the converter as raw bytes.
    const ProgramRun run
        = testsupport::runProgramWithBytes(TESSALINE_CONVERT_PATH, {"tiles", "02_02.bmp"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // The name that starts with byte 0xFF gets a note on its map numbers.
    QString errors = QString::fromUtf8(run.err);
    // MultilineOption makes ^ match at every line start, so all note lines are dropped and only
    // the failures remain to compare.
    errors.remove(QRegularExpression("^tessaline-convert: note: .*\n", QRegularExpression::MultilineOption));
    // Each broken link fails on its own line, in name order, while the other entries are
    // converted.
    QCOMPARE(errors,
             QString("tessaline-convert: Cannot open file \"%1/dangling.bmp\". It is a link to nothing that exists.\n"
                     "tessaline-convert: Cannot open file \"%1/loop_a.bmp\". Too many levels of symbolic links.\n"
                     "tessaline-convert: Cannot open file \"%1/loop_b.bmp\". Too many levels of symbolic links.\n")
                 .arg(tiles));
    QCOMPARE(readFileBytes(root.filePath("tiles/01_01_conv.dat")).size(), kHeightFileBytes);
    // The PNG in the folder must give the same bytes as its source bitmap converted from the root;
    // both names carry the map numbers 02 and 02.
    QCOMPARE(readFileBytes(root.filePath("tiles/02_02_conv.dat")), readFileBytes(root.filePath("02_02_conv.dat")));
    // The output keeps the non-UTF-8 leading byte of its bitmap's name.
    QVERIFY(testsupport::existsByBytes(pathBytes(tiles,
                                                 "\xff"
                                                 "5_05_conv.dat")));

    // A folder whose own name is not UTF-8 is a folder all the same.
    QVERIFY(root.mkdir("more"));
    testsupport::geodataBitmapIn(root.filePath("more"), "03_03.bmp", keyOf);
    // The folder is renamed after its bitmap has been written.
    QVERIFY(std::rename(pathBytes(m_dir->path(), "more"),
                        pathBytes(m_dir->path(),
                                  "\xff"
                                  "more"))
            == 0);
    const ProgramRun named = testsupport::runProgramWithBytes(TESSALINE_CONVERT_PATH,
                                                              {"\xff"
                                                               "more"},
                                                              m_dir->path());
    // A folder with a non-UTF-8 name is still opened and converted, with no message at all.
    QCOMPARE(named.err, QByteArray());
    QCOMPARE(named.exitCode, 0);
    QVERIFY(testsupport::existsByBytes(pathBytes(m_dir->path(),
                                                 "\xff"
                                                 "more/03_03_conv.dat")));
}

void TestConvertCli::terminalEndsWithASummary()
{
    bitmap("01_01.bmp");
    bitmap("02_02.bmp");
    QVERIFY(QDir(m_dir->path()).mkdir("empty"));

    // Two converted and two failed: missing.bmp and the empty folder each count as one failure.
    const ProgramRun run = convertOnTerminal({"01_01.bmp", "missing.bmp", "02_02.bmp", "empty"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // QVERIFY2 shows the whole stderr if the ending is wrong.
    QVERIFY2(run.err.endsWith("\r\n2 converted, 2 failed\r\n"), run.err.constData());

    // Without a terminal, a run that fully succeeds prints nothing.
    const ProgramRun quiet = convert({"01_01.bmp"}, m_dir->path());
    QCOMPARE(quiet.err, QByteArray());
}

void TestConvertCli::interruptLeavesOnlyCompleteFiles()
{
    // Enough tiles that the run is still going when its first output appears.
    constexpr int kTiles = 400;
    const QString first = bitmap("00_00.bmp");
    QStringList names {"00_00.bmp"};
    for (int i = 1; i < kTiles; ++i) {
        // i from 0 to 399 gives 00_00.bmp to 03_99.bmp; for example, i = 250 gives 02_50.bmp.
        names << QString("%1_%2.bmp").arg(i / 100, 2, 10, QChar('0')).arg(i % 100, 2, 10, QChar('0'));
        QVERIFY(QFile::copy(first, m_dir->filePath(names.back())));
    }

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(TESSALINE_CONVERT_PATH, names);
    QVERIFY(process.waitForStarted());
    // Interrupt once the first group of files is in place, in the middle of the run.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(m_dir->filePath("00_00_conv.dat")) || process.state() == QProcess::NotRunning, 30000);
    // The stop request goes to the process by its id. If the process had already ended, the else
    // branch below expects a normal finish.
    platform::testing::requestStop(process.processId());
    QVERIFY(process.waitForFinished(30000));

    const QByteArray errors = process.readAllStandardError();
    int converted = 0;
    for (const QString &entry : folderEntries(m_dir->path())) {
        // No hidden entry may remain after the stop.
        QVERIFY2(!entry.startsWith('.'), qPrintable(entry));
        if (entry.endsWith("_conv.dat")) {
            // Each _conv.dat present must already be full length.
            QCOMPARE(QFileInfo(m_dir->filePath(entry)).size(), kHeightFileBytes);
            ++converted;
        }
    }
    // Exit 1 means the run was interrupted, and the message counts every bitmap without an output:
    // 150 outputs on disk give "250 bitmaps were not converted".
    if (process.exitCode() == 1) {
        // The count is exact: every bitmap without its file, pending ones included.
        QCOMPARE(errors,
                 QStringLiteral("tessaline-convert: Interrupted: %1 bitmaps were not converted.\n")
                     .arg(kTiles - converted)
                     .toUtf8());
    } else {
        QCOMPARE(process.exitCode(), 0); // it had already finished
        QCOMPARE(converted, kTiles);
    }
}

void TestConvertCli::loadsQtGuiOnlyWhenARunNeedsIt_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Tile>("tile");
    QTest::addColumn<bool>("loadsQtGui");

    // Even --version must start without Qt Gui.
    QTest::newRow("version") << QStringList {"--version"} << Tile::None << false;
    QTest::newRow("classic tile") << QStringList {} << Tile::Classic << false;
    QTest::newRow("version 5 tile read raw") << QStringList {"--raw"} << Tile::VersionFive << false;
    // Every bitmap is read without it; PNG needs libpng, which comes with the module.
    QTest::newRow("version 5 tile") << QStringList {} << Tile::VersionFive << false;
    // The PNG tile and --preview are the only rows that load Qt Gui.
    QTest::newRow("PNG tile") << QStringList {} << Tile::Png << true;
    QTest::newRow("classic tile with preview") << QStringList {"--preview"} << Tile::Classic << true;
}

// Qt Gui and the libraries it brings cost every start more than converting a
// tile does, so only the pictures module may bring it, and only when needed.
void TestConvertCli::loadsQtGuiOnlyWhenARunNeedsIt()
{
    QFETCH(QStringList, options);
    QFETCH(Tile, tile);
    QFETCH(bool, loadsQtGui);

    // this-> picks the member function tile rather than the local variable of the same name
    // fetched above.
    const QString input = this->tile(tile);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LD_DEBUG=files makes the glibc dynamic loader write a line naming each shared object it
    // loads to stderr.
    environment.insert("LD_DEBUG", "files");
    // Tile::None gives an empty path, so only the options are passed.
    const ProgramRun run = convert(input.isEmpty() ? options : options + QStringList {input}, m_dir->path(),
                                   TESSALINE_CONVERT_PATH, environment);
    QCOMPARE(run.exitCode, 0);
    // Seeing libQt6Core's line proves the trace is on, so a missing Qt Gui line really means Qt
    // Gui was not loaded.
    QVERIFY2(run.err.contains("file=libQt6Core.so"), "the loader's trace is missing");
    QCOMPARE(run.err.contains("file=libQt6Gui.so"), loadsQtGui);
    // The pictures module's file name must appear in the trace exactly when Qt Gui does.
    QCOMPARE(run.err.contains(QFileInfo(TESSALINE_PICTURES_MODULE_PATH).fileName().toUtf8()), loadsQtGui);
}

void TestConvertCli::picturesModuleFromItsPlace_data()
{
    QTest::addColumn<PicturesModule>("module");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("installed, picture") << PicturesModule::Installed << QStringList {};
    QTest::newRow("installed, preview") << PicturesModule::Installed << QStringList {"--preview"};
    QTest::newRow("missing, picture") << PicturesModule::Missing << QStringList {};
    QTest::newRow("missing, preview") << PicturesModule::Missing << QStringList {"--preview"};
    QTest::newRow("not a library, picture") << PicturesModule::NotALibrary << QStringList {};
}

// A converter installed without a working pictures module still converts
// classic tiles; each tile that needs the module fails, saying why.
void TestConvertCli::picturesModuleFromItsPlace()
{
    QFETCH(PicturesModule, module);
    QFETCH(QStringList, options);

    QDir root(m_dir->path());
    // The copy is laid out as an install, with the program in bin and the module in lib/tessaline.
    QVERIFY(root.mkpath("bin") && root.mkpath("lib/tessaline"));
    const QString program = root.filePath("bin/tessaline-convert");
    // Only the program is copied, so the module is looked up relative to the copy.
    QVERIFY(QFile::copy(TESSALINE_CONVERT_PATH, program));
    const QString moduleName = QFileInfo(TESSALINE_PICTURES_MODULE_PATH).fileName();
    QString modulePath = root.filePath("lib/tessaline/" + moduleName);
    switch (module) {
    case PicturesModule::Installed:
        QVERIFY(QFile::copy(TESSALINE_PICTURES_MODULE_PATH, modulePath));
        break;
    case PicturesModule::Missing:
        break;
    case PicturesModule::NotALibrary:
        // Beside the program, where a build tree has it: found first.
        modulePath = root.filePath("bin/" + moduleName);
        // A plain text file under the module's name, placed in bin, which cannot be loaded as a
        // library.
        QVERIFY(writeFileBytes(modulePath, "not a shared library"));
        break;
    }
    // Tile::Classic writes 12_34.bmp, and Tile::Png writes 56_78.bmp and 56_78.png.
    const QString classic = tile(Tile::Classic);
    const QString picture = tile(Tile::Png);
    QVERIFY(!classic.isEmpty() && !picture.isEmpty());

    // The classic tile comes first, then the PNG.
    const ProgramRun run = convert(options + QStringList {classic, picture}, m_dir->path(), program);
    const bool preview = options.contains("--preview");
    switch (module) {
    case PicturesModule::Installed: {
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        // The picture gives the heights its classic file gives.
        QCOMPARE(convert({"--map-name", "reference", bitmap("56_78.bmp")}, m_dir->path(), program).exitCode, 0);
        QCOMPARE(readFileBytes(m_dir->filePath("56_78_conv.dat")),
                 readFileBytes(m_dir->filePath("reference_conv.dat")));
        // --preview also writes 56_78_preview.png.
        QCOMPARE(QFileInfo::exists(m_dir->filePath("56_78_preview.png")), preview);
        break;
    }
    case PicturesModule::Missing:
    case PicturesModule::NotALibrary: {
        QCOMPARE(run.exitCode, 1);
        // Empty pieces are dropped, so the trailing newline adds no line.
        const QStringList lines = QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts);
        // With --preview, the first failure is the classic tile's preview, the first step that
        // needs the module; without it, the first failure is the PNG's read.
        const QString expected = preview
            ? QString("tessaline-convert: Cannot write file \"%1\". The picture writer could not be loaded: ")
                  .arg(m_dir->filePath("12_34_preview.png"))
            : QString("tessaline-convert: Cannot read file \"%1\". The picture reader could not be loaded: ")
                  .arg(picture);
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith(expected), run.err);
        // The reason names the folder of modulePath: lib/tessaline when the module is missing, bin
        // for the text file.
        QVERIFY2(lines.first().contains(QFileInfo(modulePath).path()), "the reason names where the module should be");
        // Without the preview, the classic tile needs no module and is converted.
        QCOMPARE(QFileInfo::exists(m_dir->filePath("12_34_conv.dat")), !preview);
        // With --preview both tiles fail, one line each; without it only the PNG fails.
        QCOMPARE(lines.size(), preview ? 2 : 1);
        // The PNG is never converted when the module cannot be loaded.
        QVERIFY(!QFileInfo::exists(m_dir->filePath("56_78_conv.dat")));
        break;
    }
    }
}

// Runs the test class under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestConvertCli)
#include "tst_convertcli.moc"
