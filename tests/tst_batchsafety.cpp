// tessaline-convert where a run could destroy its own work or look successful
// when it was not: two inputs that want one output, links planted in shared
// folders, other users' files, readers that meet, names that are not UTF-8 or
// hold control characters, and a low limit of open files.

#include "BatchConverter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

using platform::testing::Condition;
using platform::testing::Conditions;
using platform::testing::FileLock;
using platform::testing::ownershipOf;
using testsupport::folderEntries;
using testsupport::kOtherGroup;
using testsupport::kOtherUser;
using testsupport::readFileBytes;
using testsupport::runAsOtherUser;

namespace {

using testsupport::ProgramRun;

// Runs the converter as its own process, in the given folder, with arguments passed as raw bytes,
// so that a test can give names that are not valid text; fileLimit is the open-file limit that
// lowDescriptorLimit passes.
ProgramRun convertRaw(const QList<QByteArray> &arguments, const QString &folder, std::optional<int> fileLimit = {})
{
    return testsupport::runProgramWithBytes(TESSALINE_CONVERT_PATH, arguments, folder, fileLimit);
}

// Turns text arguments into the bytes the file system uses (QFile::encodeName), so that tests
// written with QString arguments reach the converter the same way as the byte-level ones.
QList<QByteArray> encoded(const QStringList &arguments)
{
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << QFile::encodeName(argument);
    return bytes;
}

// A distinct picture per bitmap, so that a file shows whose heights it holds.
testsupport::PixelKey keyFor(int seed)
{
    // Each seed shifts every key by 41 (mod 256). For example, seed 1 gives 41 at row 0, column 0,
    // and 1*3 + 2*5 + 41 = 54 at row 1, column 2; seed 2 gives 82 and 95 there. So two seeds never
    // give the same picture.
    return [seed](int row, int column) { return quint8((row * 3 + column * 5 + seed * 41) % 256); };
}

// The cells of a converted file, without the header, for the default method.
QByteArray cellsOf(int seed)
{
    // The map numbers passed here are 0, 0 because mid(19) cuts off the bytes that hold them, and
    // the comparison is made on what follows. Multiplier 23 matches what the converter writes when
    // no method is named on its command line.
    const testsupport::PixelKey key = keyFor(seed);
    return testsupport::heightFile(
               0, 0, [&key](int row, int column) { return testsupport::linearHeights(key(row, column), 23); })
        .mid(19);
}

// The four ways two arguments can lead to one output; each data row of oneOutputPerRun picks one.
enum class Collision { SameDerivedName, SameNameInTwoFolders, SameBitmapTwice, SameFileThroughDotDot };
enum class Lock { None, Shared, Exclusive };
enum class LinkOwner { OtherUser, FolderOwner, Us };
enum class EarlierOutputs { None, Replaced };
enum class LimitedTool { Converter, Inspector };

} // namespace

// Each test runs the converter binary (or, last, the batch class in-process) against files written
// into a fresh temporary folder, and then checks its exit code, its exact standard error text and
// the bytes left on disk.
class TestBatchSafety : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. emplace destroys the previous
    // QTemporaryDir, which deletes its contents, so no row sees another row's outputs.
    void init();

    void oneOutputPerRun_data();
    void oneOutputPerRun();
    void linkInSharedFolder_data();
    void linkInSharedFolder();
    void danglingOutputLink();
    void ownerKept();
    void inputLocks_data();
    void inputLocks();
    void readersNeverFailEachOther();
    void nameThatIsNotUtf8();
    void namesEscapedOnStandardError_data();
    void namesEscapedOnStandardError();
    void lowDescriptorLimit_data();
    void lowDescriptorLimit();
    void interruptionNamesWhatIsLeft_data();
    void interruptionNamesWhatIsLeft();

private:
    // Writes a geodata bitmap with keyFor(seed)'s picture under the temporary folder and returns
    // its full path.
    QString bitmap(const QString &name, int seed = 0);
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Held in an optional so that init can replace the folder between rows.
    std::optional<QTemporaryDir> m_dir;
};

void TestBatchSafety::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

QString TestBatchSafety::bitmap(const QString &name, int seed)
{
    return testsupport::geodataBitmapIn(m_dir->path(), name, keyFor(seed));
}

void TestBatchSafety::oneOutputPerRun_data()
{
    QTest::addColumn<Collision>("collision");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");       // the one output both want
    QTest::addColumn<QString>("refused");      // the output as the second one names it
    QTest::addColumn<QString>("firstBitmap");  // the one that keeps it
    QTest::addColumn<QString>("secondBitmap"); // refused

    // By the map name rule, the underscore in "1_05.bmp" sits at index 1, which is too early, so
    // the map name is empty. "2_05.bmp" gives the same empty name, so both outputs are
    // "_conv.dat".
    QTest::newRow("same derived map name")
        << Collision::SameDerivedName << QStringList {"1_05.bmp", "2_05.bmp"} << "_conv.dat"
        << "_conv.dat"
        << "1_05.bmp"
        << "2_05.bmp";
    QTest::newRow("same name in two folders, one output folder")
        << Collision::SameNameInTwoFolders << QStringList {"a/40_50.bmp", "b/40_50.bmp", "--output-dir", "out"}
        << "out/40_50_conv.dat"
        << "out/40_50_conv.dat"
        << "a/40_50.bmp"
        << "b/40_50.bmp";
    QTest::newRow("one bitmap given twice")
        << Collision::SameBitmapTwice << QStringList {"12_34.bmp", "12_34.bmp"} << "12_34_conv.dat"
        << "12_34_conv.dat"
        << "12_34.bmp"
        << "12_34.bmp";
    // The second argument reaches 12_34.bmp through "sub/..". The refusal names the output as that
    // argument spells it, not in a cleaned form.
    QTest::newRow("the same file through ..")
        << Collision::SameFileThroughDotDot << QStringList {"12_34.bmp", "sub/../12_34.bmp"} << "12_34_conv.dat"
        << "sub/../12_34_conv.dat"
        << "12_34.bmp"
        << "sub/../12_34.bmp";
}

void TestBatchSafety::oneOutputPerRun()
{
    QFETCH(Collision, collision);
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QString, refused);
    QFETCH(QString, firstBitmap);
    QFETCH(QString, secondBitmap);

    // For the last two collisions only one bitmap is written, because both arguments name that
    // same file.
    switch (collision) {
    case Collision::SameDerivedName:
        bitmap(firstBitmap, 1);
        bitmap(secondBitmap, 2);
        break;
    case Collision::SameNameInTwoFolders:
        // The output folder is made beforehand along with the two input folders.
        for (const char *folder : {"a", "b", "out"})
            QVERIFY(QDir(m_dir->path()).mkdir(folder));
        bitmap(firstBitmap, 1);
        bitmap(secondBitmap, 2);
        break;
    case Collision::SameBitmapTwice:
        bitmap(firstBitmap, 1);
        break;
    case Collision::SameFileThroughDotDot:
        QVERIFY(QDir(m_dir->path()).mkdir("sub"));
        bitmap(firstBitmap, 1);
        break;
    }

    // Running in the temporary folder makes every relative argument resolve there.
    const ProgramRun run = convertRaw(encoded(arguments), m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // 1_05.bmp's map numbers get a note of their own; the errors count here.
    QStringList errors = QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts);
    errors.removeIf([](const QString &line) { return line.startsWith("tessaline-convert: note: "); });
    // Exactly one error line may remain: the second input is refused, and the run still exits 1.
    QCOMPARE(errors,
             QStringList {QString("tessaline-convert: Cannot create file \"%1\". It was already written in this run "
                                  "from \"%2\", so it is not written from \"%3\"")
                              .arg(path(refused), path(firstBitmap), path(secondBitmap))});
    // Seed 1's cells show that the first bitmap's output was kept and was not overwritten by the
    // second bitmap (seed 2).
    QCOMPARE(readFileBytes(path(output)).mid(19), cellsOf(1));
    // No entry starting with "." may be left beside the output after the refusal.
    for (const QString &entry : folderEntries(QFileInfo(path(output)).path()))
        QVERIFY2(!entry.startsWith('.'), qPrintable(entry));
}

// needs lists what the machine must offer, such as a second user account; rows whose needs are not
// met are skipped.
void TestBatchSafety::linkInSharedFolder_data()
{
    QTest::addColumn<LinkOwner>("owner");
    QTest::addColumn<bool>("followed");
    QTest::addColumn<Conditions>("needs");

    QTest::newRow("another user's link is refused")
        << LinkOwner::OtherUser << false << Conditions(Condition::OtherUsers);
    QTest::newRow("the folder owner's link is followed")
        << LinkOwner::FolderOwner << true << Conditions(Condition::OtherUsers);
    QTest::newRow("our own link is followed") << LinkOwner::Us << true << Conditions();
}

void TestBatchSafety::linkInSharedFolder()
{
    QFETCH(LinkOwner, owner);
    QFETCH(bool, followed);
    QFETCH(Conditions, needs);
    TESSALINE_SKIP_WITHOUT(needs);

    // The link is planted where the converter will write 12_34_conv.dat, pointing at victim.dat
    // outside the shared folder.
    const std::optional<QString> sharedFolder = testsupport::sharedFolderIn(m_dir->path(), "shared");
    QVERIFY(sharedFolder);
    const QString shared = *sharedFolder;
    const QString victim = path("victim.dat");
    const QByteArray victimBytes = testsupport::heightFile(1, 2, [](int, int) { return THeightCell {}; });
    QVERIFY(testsupport::writeFileBytes(victim, victimBytes));
    const QString link = shared + "/12_34_conv.dat";
    switch (owner) {
    case LinkOwner::OtherUser:
        if (!runAsOtherUser({"ln", "-s", victim, link}))
            QSKIP("cannot create a link as another user here (setpriv)");
        break;
    case LinkOwner::FolderOwner:
        // When the folder belongs to the other user, that user's link counts as the folder
        // owner's, which is the second row.
        QVERIFY(platform::testing::setOwner(shared, kOtherUser, kOtherGroup));
        if (!runAsOtherUser({"ln", "-s", victim, link}))
            QSKIP("cannot create a link as another user here (setpriv)");
        break;
    case LinkOwner::Us:
        QVERIFY(QFile::link(victim, link));
        break;
    }
    bitmap("12_34.bmp");

    const ProgramRun run = convertRaw(encoded({"--output-dir", shared, "12_34.bmp"}), m_dir->path());
    // In every row the link itself stays a link; when it is followed, the converter writes through
    // it rather than replacing it.
    QVERIFY(ownershipOf(link).isLink);
    if (followed) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFileBytes(victim).size(), kHeightFileBytes);
    } else {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 QString("tessaline-convert: Cannot create file \"%1\". It is a link owned by another user in a "
                         "shared folder.\n")
                     .arg(link));
        // On refusal the victim must keep its exact bytes, not just its size.
        QCOMPARE(readFileBytes(victim), victimBytes);
    }
}

void TestBatchSafety::danglingOutputLink()
{
    bitmap("12_34.bmp");
    // gone.dat is never created, so the output name is a link to nothing.
    QVERIFY(QFile::link(path("gone.dat"), path("12_34_conv.dat")));
    const ProgramRun run = convertRaw({"12_34.bmp"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             QString("tessaline-convert: Cannot create file \"%1\". It is a link to a missing file.\n")
                 .arg(path("12_34_conv.dat")));
    // The refused run leaves the dangling link in place.
    QVERIFY(ownershipOf(path("12_34_conv.dat")).isLink);
}

// An existing output owned by another user, with mode 0640 (octal), must keep its user, group and
// mode after the converter rewrites it.
void TestBatchSafety::ownerKept()
{
    TESSALINE_SKIP_WITHOUT(Condition::OtherUsers);
    bitmap("12_34.bmp");
    const QString output = path("12_34_conv.dat");
    QVERIFY(
        testsupport::writeFileBytes(output, testsupport::heightFile(1, 2, [](int, int) { return THeightCell {}; })));
    QVERIFY(platform::testing::setOwner(output, kOtherUser, kOtherGroup));
    QVERIFY(platform::testing::setPermissions(output, 0640));

    QCOMPARE(convertRaw({"12_34.bmp"}, m_dir->path()).exitCode, 0);
    QCOMPARE(readFileBytes(output).size(), kHeightFileBytes);
    const platform::testing::Ownership after = ownershipOf(output);
    QCOMPARE(after.user, kOtherUser);
    QCOMPARE(after.group, kOtherGroup);
    QCOMPARE(after.permissions, 0640u);
}

void TestBatchSafety::inputLocks_data()
{
    QTest::addColumn<Lock>("lock");
    QTest::addColumn<bool>("converted");

    QTest::newRow("no lock") << Lock::None << true;
    QTest::newRow("another reader's shared lock") << Lock::Shared << true;
    QTest::newRow("a writer's exclusive lock") << Lock::Exclusive << false;
}

void TestBatchSafety::inputLocks()
{
    QFETCH(Lock, lock);
    QFETCH(bool, converted);

    const QString input = bitmap("12_34.bmp");
    // holder stays open until the function ends, so the lock, which is tied to this open file,
    // lasts through the whole run.
    QFile holder(input);
    QVERIFY(holder.open(QIODevice::ReadOnly));
    switch (lock) {
    case Lock::None:
        break;
    case Lock::Shared:
        QVERIFY(platform::testing::lockOpenFile(holder.handle(), FileLock::Shared));
        break;
    case Lock::Exclusive:
        QVERIFY(platform::testing::lockOpenFile(holder.handle(), FileLock::Exclusive));
        break;
    }

    const ProgramRun run = convertRaw({"12_34.bmp"}, m_dir->path());
    if (converted) {
        QCOMPARE(run.exitCode, 0);
        // Even when another reader holds a shared lock, the converter must not write anything to
        // standard error.
        QCOMPARE(run.err, QByteArray());
    } else {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(
            QString::fromUtf8(run.err),
            QString("tessaline-convert: Cannot open file \"%1\". The file is in use by another process.\n").arg(input));
    }
}

void TestBatchSafety::readersNeverFailEachOther()
{
    // Two batches over the same tiles, each into its own folder, again and again.
    constexpr int kTiles = 30;
    constexpr int kRounds = 5;
    QStringList tiles;
    const QString first = bitmap("00_00.bmp");
    for (int i = 0; i < kTiles; ++i) {
        tiles << QString("%1_00.bmp").arg(i, 2, 10, QChar('0'));
        if (i > 0)
            QVERIFY(QFile::copy(first, path(tiles.back())));
    }
    QVERIFY(QDir(m_dir->path()).mkdir("one"));
    QVERIFY(QDir(m_dir->path()).mkdir("two"));

    for (int round = 0; round < kRounds; ++round) {
        QProcess one;
        QProcess two;
        // Both processes are started before either is waited for, so their reads of the same tiles
        // overlap.
        for (auto [process, folder] : {std::pair {&one, "one"}, std::pair {&two, "two"}}) {
            process->setWorkingDirectory(m_dir->path());
            process->start(TESSALINE_CONVERT_PATH, QStringList {"--output-dir", folder} + tiles);
        }
        for (QProcess *process : {&one, &two}) {
            // Each process must finish within 60 s with an empty standard error and exit code 0,
            // in every round.
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->readAllStandardError(), QByteArray());
            QCOMPARE(process->exitCode(), 0);
        }
    }
}

void TestBatchSafety::nameThatIsNotUtf8()
{
    // An old archive's folder and file names, in Latin-1: "café", "carte_é".
    const QByteArray folder = QFile::encodeName(m_dir->path()) + "/caf\xe9";
    const QByteArray input = folder + "/12_34 carte\xe9.bmp";
    // The folder is made from its raw bytes, since QDir would take the name as text.
    QVERIFY(std::filesystem::create_directory(folder.toStdString()));
    // QTemporaryDir cannot remove what it cannot name.
    const auto removeByBytes = qScopeGuard([&] {
        std::error_code ignored;
        std::filesystem::remove_all(folder.toStdString(), ignored);
    });
    // The bitmap is written under a plain name and then renamed by bytes, because bitmap() takes a
    // QString.
    const QString written = bitmap("plain.bmp", 3);
    QCOMPARE(std::rename(QFile::encodeName(written).constData(), input.constData()), 0);

    // input is already bytes, so it is passed as-is, without encodeName.
    const ProgramRun run = convertRaw({input}, m_dir->path());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // Opened by its bytes: QFile would take the name as text.
    std::ifstream output((folder + "/12_34_conv.dat").toStdString(), std::ios::binary);
    QVERIFY(output.is_open());
    const std::string read {std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>()};
    const QByteArray bytes = QByteArray::fromStdString(read);
    // The header starts with the map numbers 12 and 34, each as one byte, taken from the "12_34"
    // in the file name.
    QCOMPARE(bytes.left(2), QByteArray::fromHex("0c22"));
    // The cells must be seed 3's picture converted with multiplier 23.
    QCOMPARE(bytes.mid(19), testsupport::heightFile(12, 34, [](int row, int column) {
                                return testsupport::linearHeights(keyFor(3)(row, column), 23);
                            }).mid(19));
}

void TestBatchSafety::namesEscapedOnStandardError_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("shown");

    // Control bytes appear as backslash escapes: newline, tab and carriage return by letter, ESC
    // and the byte 0xFF in octal. A backslash is doubled, and valid UTF-8, including characters
    // beyond U+FFFF, is shown unchanged.
    QTest::newRow("newline") << QByteArray("12_34\n.bmp") << QByteArray("12_34\\n.bmp");
    QTest::newRow("escape sequence") << QByteArray("\x1b[31mred.bmp") << QByteArray("\\033[31mred.bmp");
    QTest::newRow("tab and carriage return") << QByteArray("a\tb\r.bmp") << QByteArray("a\\tb\\r.bmp");
    QTest::newRow("byte that is not UTF-8") << QByteArray("\xff_05.bmp") << QByteArray("\\377_05.bmp");
    QTest::newRow("backslash") << QByteArray("a\\b.bmp") << QByteArray("a\\\\b.bmp");
    QTest::newRow("character beyond U+FFFF as it stands")
        << QByteArray("\xf0\x9f\x82\x97.bmp") << QByteArray("\xf0\x9f\x82\x97.bmp");
    QTest::newRow("ordinary UTF-8 as it stands") << QByteArray("h\xc3\xb6he.bmp") << QByteArray("h\xc3\xb6he.bmp");
}

void TestBatchSafety::namesEscapedOnStandardError()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);

    // Missing, so that each name fails with a message naming it.
    const ProgramRun run = convertRaw({name, name + "2"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // The folder part of the message is compared as raw bytes too.
    const QByteArray folder = QFile::encodeName(m_dir->path());
    QCOMPARE(run.err,
             "tessaline-convert: Cannot open file \"" + folder + '/' + shown
                 + "\". No such file or directory.\n"
                   "tessaline-convert: Cannot open file \""
                 + folder + '/' + shown + "2\". No such file or directory.\n");
}

void TestBatchSafety::lowDescriptorLimit_data()
{
    QTest::addColumn<LimitedTool>("tool");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<EarlierOutputs>("earlier");

    // Under 16 every tile is put in place on its own, which is slow; a few
    // dozen tiles show that the batch never runs out. A replaced file stays
    // open a while after its replacement is in place.
    QTest::newRow("128 open files, 200 tiles") << LimitedTool::Converter << 128 << 200 << EarlierOutputs::None;
    QTest::newRow("16 open files, 40 tiles") << LimitedTool::Converter << 16 << 40 << EarlierOutputs::None;
    QTest::newRow("16 open files, 40 tiles replacing earlier ones")
        << LimitedTool::Converter << 16 << 40 << EarlierOutputs::Replaced;
    // The inspector's outputs wait to be put in place in groups too.
    QTest::newRow("16 open files, 40 height files inspected with every output")
        << LimitedTool::Inspector << 16 << 40 << EarlierOutputs::None;
}

void TestBatchSafety::lowDescriptorLimit()
{
    QFETCH(LimitedTool, tool);
    QFETCH(int, limit);
    QFETCH(int, tiles);
    QFETCH(EarlierOutputs, earlier);

    // Every pending tile holds four descriptors with the preview.
    QList<QByteArray> arguments {"--preview"};
    const QString first = bitmap("00_00.bmp");
    for (int i = 0; i < tiles; ++i) {
        // Two two-digit parts keep up to 10,000 names apart; for example, i = 142 gives
        // "01_42.bmp" (142 / 100 = 1, 142 % 100 = 42).
        const QString name = QString("%1_%2.bmp").arg(i / 100, 2, 10, QChar('0')).arg(i % 100, 2, 10, QChar('0'));
        if (i > 0)
            QVERIFY(QFile::copy(first, path(name)));
        arguments << QFile::encodeName(name);
    }

    switch (earlier) {
    case EarlierOutputs::None:
        break;
    case EarlierOutputs::Replaced:
        // A first run with no limit leaves every output in place, so the limited run has to
        // replace each one.
        QCOMPARE(convertRaw(arguments, m_dir->path()).exitCode, 0);
        break;
    }

    switch (tool) {
    case LimitedTool::Converter: {
        const ProgramRun run = convertRaw(arguments, m_dir->path(), limit);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        break;
    }
    case LimitedTool::Inspector: {
        // The height files to inspect are made first without a limit; only the inspector runs
        // under the limit.
        QCOMPARE(convertRaw(arguments, m_dir->path()).exitCode, 0);
        QList<QByteArray> files {"--restore", "--heightmap", "--relief", "--plot", "--output-dir", "out"};
        QVERIFY(QDir(m_dir->path()).mkdir("out"));
        for (const QString &entry : folderEntries(m_dir->path())) {
            if (entry.endsWith("_conv.dat"))
                files << QFile::encodeName(entry);
        }
        const ProgramRun run = testsupport::runProgramWithBytes(TESSALINE_INSPECT_PATH, files, m_dir->path(), limit);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        // The four output switches give four files per height file, so 40 tiles must leave 160
        // entries in out.
        QCOMPARE(folderEntries(path("out")).size(), tiles * 4);
        break;
    }
    }
    int converted = 0;
    int previews = 0;
    for (const QString &entry : folderEntries(m_dir->path())) {
        // No entry starting with "." may remain in the folder once the limited run ends.
        QVERIFY2(!entry.startsWith('.'), qPrintable(entry));
        // A bool added to an int counts as 0 or 1. Only *_conv.dat files of full size count as
        // converted.
        converted += entry.endsWith("_conv.dat") && QFileInfo(path(entry)).size() == kHeightFileBytes;
        previews += entry.endsWith("_preview.png");
    }
    QCOMPARE(converted, tiles);
    QCOMPARE(previews, tiles);
}

void TestBatchSafety::interruptionNamesWhatIsLeft_data()
{
    QTest::addColumn<QStringList>("bitmaps");
    QTest::addColumn<QString>("message");

    // One bitmap is named in the singular; three are all named; six are only counted.
    QTest::newRow("one") << QStringList {"12_34.bmp"} << "Interrupted: 1 bitmap was not converted: 12_34.bmp.";
    QTest::newRow("few, named") << QStringList {"a.bmp", "b.bmp", "c.bmp"}
                                << "Interrupted: 3 bitmaps were not converted: a.bmp, b.bmp, c.bmp.";
    QTest::newRow("many, counted") << QStringList {"a", "b", "c", "d", "e", "f"}
                                   << "Interrupted: 6 bitmaps were not converted.";
}

void TestBatchSafety::interruptionNamesWhatIsLeft()
{
    QFETCH(QStringList, bitmaps);
    QFETCH(QString, message);

    // The messages go to a temporary file, which is rewound and read back byte by byte after
    // convert returns.
    std::FILE *errors = std::tmpfile();
    QVERIFY(errors);
    // The stop is requested before convert starts, so no bitmap is converted and the names need
    // not exist.
    const std::atomic<bool> stopRequested = true;
    Run run(RunWork::Convert);
    BatchConverter({}, errors).convert(run, bitmaps, stopRequested);
    std::rewind(errors);
    QByteArray text;
    for (int c; (c = std::fgetc(errors)) != EOF;)
        text += char(c);
    std::fclose(errors);
    const QString written = QString::fromUtf8(text);
    const RunReport report = run.report();
    QVERIFY(report.interrupted);
    // Every bitmap given is reported as not done, and the interrupted run's exit status is 1.
    QCOMPARE(report.notDone, bitmaps.size());
    QCOMPARE(report.exitStatus(), 1);
    // The message is prefixed with the application name, which QTEST_GUILESS_MAIN's application
    // provides.
    QCOMPARE(written, QCoreApplication::applicationName() + ": " + message + '\n');
}

QTEST_GUILESS_MAIN(TestBatchSafety)
#include "tst_batchsafety.moc"
