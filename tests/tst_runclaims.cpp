// What a run of tessaline-convert or tessaline-inspect refuses to write, before
// anything is written: a file the run reads, a file another input of the run
// already wrote under another name, a file of another kind, and a link planted
// by another user anywhere on the way. And what a run over the project's own
// files counts, reports and exits with.

#include "FileError.h"
#include "FileKinds.h"
#include "Run.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using platform::testing::Condition;
using platform::testing::Conditions;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

// Picks both the program that is run and the prefix its messages carry.
enum class Tool { Convert, Inspect };

// Each value names one setup that claimsRefused builds before running a tool.
enum class Claim {
    BitmapNamedAsItsOutput,
    DamagedHeightFileReadRaw,
    OutputLinkedToTheInput,
    OutputIsALaterInput,
    TwoNamesThroughALinkedFolder,
    TwoNamesThroughABindMount,
    PngAtTheHeightFile,
    HeightFileAtTheWorldMap,
    JpegAtTheRestoredBitmap,
    TextAtTheRelief,
    EmptyFilesAtTheConverterOutputs,
    EmptyFilesAtTheInspectorOutputs,
    OurLinkToAPlantedLink,
    OutputFolderThroughAPlantedLink,
    OutputFolderIsAPlantedLink,
    WorldMapIsAPlantedLink,
    InspectorFolderThroughAPlantedLink,
};

// Each value names one setup for runsOverOwnFiles.
enum class Counted { GlobOverOwnOutputs, OnlyOwnPictures, GoodAndDamagedHeightFile };

// The tools name files by their full paths; in the expected lines "@" stands
// for the test's folder.
const QString kFolderMark = QStringLiteral("@");

// These reasons are compared word for word with the tools' output, so they must match the printed
// text exactly.
const QString kInputOfRun = QStringLiteral("It is an input of this run.");
const QString kPlantedLink = QStringLiteral("It is a link owned by another user in a shared folder.");
// The skip message for rows that could not plant a link.
const char kCannotPlant[] = "needs root and setpriv, to plant a link as another user";

QString toolName(Tool tool)
{
    // The empty return after the switch is reached only for a value outside the enum.
    switch (tool) {
    case Tool::Convert:
        return QStringLiteral("tessaline-convert");
    case Tool::Inspect:
        return QStringLiteral("tessaline-inspect");
    }
    return {};
}

QString programPath(Tool tool)
{
    // The paths come from compile-time macros, so the tests run the built programs rather than
    // ones found on PATH.
    switch (tool) {
    case Tool::Convert:
        return QStringLiteral(TESSALINE_CONVERT_PATH);
    case Tool::Inspect:
        return QStringLiteral(TESSALINE_INSPECT_PATH);
    }
    return {};
}

// The line a tool prints for an output it refuses, the output named within the
// folder; the reason as shown, with its full stop where the tools put one.
QString refusal(Tool tool, const QString &output, const QString &reason)
{
    // For example, refusal(Tool::Convert, "12_34_conv.dat", kInputOfRun) gives: tessaline-convert:
    // Cannot create file "@/12_34_conv.dat". It is an input of this run. withFolder later puts the
    // folder in place of "@".
    return QStringLiteral("%1: Cannot create file \"@/%2\". %3").arg(toolName(tool), output, reason);
}

QString otherKind(const QString &found, const QString &wanted)
{
    // Both kinds are spelled as the tools spell them. Callers pass fileKindName values, or a
    // literal where FileKinds has no matching kind.
    return QStringLiteral("It is %1, not %2; it is left as it is.").arg(found, wanted);
}

QString skipped(const QString &input, const QString &what)
{
    // Only tessaline-convert prints these skip lines.
    return QStringLiteral("tessaline-convert: Skipped \"@/%1\": it is %2.").arg(input, what);
}

testsupport::PixelKey keyFor(int seed)
{
    // Each pixel is (row * 3 + column * 5 + seed * 41) % 256. With seed 1, row 1 and column 2 give
    // 3 + 10 + 41 = 54. Different seeds give different bitmaps.
    return [seed](int row, int column) { return quint8((row * 3 + column * 5 + seed * 41) % 256); };
}

// A height file the linear method gives, so that a bitmap restores from it.
QByteArray linearHeightFile(quint8 mapNumber1, quint8 mapNumber2, int seed)
{
    // The key is captured by reference. This is fine because heightFile uses the lambda only
    // during this call.
    const testsupport::PixelKey key = keyFor(seed);
    return testsupport::heightFile(mapNumber1, mapNumber2, [&key](int row, int column) {
        return testsupport::linearHeights(key(row, column), 23);
    });
}

QByteArray pngBytes()
{
    // A 4 by 4 PNG, built in memory, that stands in wherever some other kind of file must sit.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Every entry below the folder, links not followed, with a regular file's bytes.
std::map<QString, QByteArray> folderContents(const QString &folder)
{
    std::map<QString, QByteArray> contents;
    // Hidden and System entries are included, so dotfiles and links are listed too. Keys are
    // relative paths. Anything that is not a regular file maps to empty bytes, so a new or removed
    // entry of any type still shows up.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        contents[name] = entry.isFile() && !entry.isSymLink() ? readFileBytes(entry.filePath()) : QByteArray();
    }
    return contents;
}

// The lines as the terminal shows them: a progress line the tool cleared is gone.
QStringList shownLines(const QByteArray &terminal)
{
    QStringList lines;
    // Splits on "\r\n", the line end the terminal writes. Only text after the last "\033[K" is
    // kept. For example, "2/3\r\033[Ktessaline-convert: Skipped …" becomes the Skipped line. A
    // progress line cleared with nothing after it is dropped.
    for (QString line : QString::fromUtf8(terminal).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype cleared = line.lastIndexOf(QStringLiteral("\033[K"));
        if (cleared >= 0)
            line = line.sliced(cleared + 3);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace

// Registers these types so they can be used as QTest data columns.
Q_DECLARE_METATYPE(Tool)
Q_DECLARE_METATYPE(Claim)
Q_DECLARE_METATYPE(Counted)
Q_DECLARE_METATYPE(RunWork)

class TestRunClaims : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void claimsRefused_data();
    void claimsRefused();
    void runsOverOwnFiles_data();
    void runsOverOwnFiles();
    void reportOfARun_data();
    void reportOfARun();
    void inputsClaimTheirOwnFiles();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void bitmap(const QString &name, int seed = 0) const;
    // What a planted link leads to, a file and a folder only root may write,
    // beside a shared folder; false when they could not be made.
    bool makeVictims() const;
    // A link owned by the other user; false where none can be planted here.
    bool plant(const QString &target, const QString &link) const;
    QStringList withFolder(const QStringList &lines) const;

    std::optional<QTemporaryDir> m_dir;
    // cleanup resets this before m_dir, so the bind mount is undone before the folder holding it
    // is removed.
    std::optional<platform::testing::BoundFolder> m_mount;
};

void TestRunClaims::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestRunClaims::cleanup()
{
    m_mount.reset();
    m_dir.reset();
}

void TestRunClaims::bitmap(const QString &name, int seed) const
{
    testsupport::geodataBitmapIn(m_dir->path(), name, keyFor(seed));
}

bool TestRunClaims::makeVictims() const
{
    // The test writes a restorable height file, a PNG and a folder. Each gets mode 0700, and then
    // a shared folder is made beside them. Any step that fails makes the result false.
    if (!writeFileBytes(path("victim.dat"), linearHeightFile(1, 2, 2))
        || !writeFileBytes(path("victim.png"), pngBytes()) || !QDir(m_dir->path()).mkdir("victims"))
        return false;
    for (const char *name : {"victim.dat", "victim.png", "victims"}) {
        if (!platform::testing::setPermissions(path(name), 0700))
            return false;
    }
    return testsupport::sharedFolderIn(m_dir->path(), "shared").has_value();
}

bool TestRunClaims::plant(const QString &target, const QString &link) const
{
    // ln runs as the other user, so that user owns the link. Its target is an absolute path into
    // the test folder.
    return testsupport::runAsOtherUser({QStringLiteral("ln"), QStringLiteral("-s"), path(target), path(link)});
}

QStringList TestRunClaims::withFolder(const QStringList &lines) const
{
    QStringList placed;
    for (const QString &line : lines)
        placed << QString(line).replace(kFolderMark, m_dir->path());
    return placed;
}

void TestRunClaims::claimsRefused_data()
{
    QTest::addColumn<Claim>("claim");
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("errors");
    // These are relative paths. claimsRefused requires each one to exist and be non-empty after
    // the run. Every other entry must be exactly as it was.
    QTest::addColumn<QStringList>("written"); // the entries the run adds or replaces
    QTest::addColumn<Conditions>("needs");

    // Kind names come from fileKindName, so the expected text follows the wording in FileKinds.
    const QString heightFile = fileKindName(FileKind::HeightFile);
    const QString png = fileKindName(FileKind::Png);

    // The bitmap sits under the name 56_78_conv.dat. Its own output name for tile 56_78 is that
    // same file.
    QTest::newRow("a bitmap named as its own output")
        << Claim::BitmapNamedAsItsOutput << Tool::Convert << QStringList {"56_78_conv.dat"}
        << QStringList {refusal(Tool::Convert, "56_78_conv.dat", kInputOfRun)} << QStringList {} << Conditions();
    // The file differs from a restorable one in a single byte. With --raw it is still taken as an
    // input, so its own name is refused as an output.
    QTest::newRow("a height file one byte off, read raw, onto itself")
        << Claim::DamagedHeightFileReadRaw << Tool::Convert << QStringList {"--raw", "12_34_conv.dat"}
        << QStringList {refusal(Tool::Convert, "12_34_conv.dat", kInputOfRun)} << QStringList {} << Conditions();
    QTest::newRow("the output's name links to the input")
        << Claim::OutputLinkedToTheInput << Tool::Convert << QStringList {"12_34.bmp"}
        << QStringList {refusal(Tool::Convert, "12_34_conv.dat", kInputOfRun)} << QStringList {} << Conditions();
    // The bitmap at 12_34_conv.dat is no file of ours; it is refused as the
    // first input's output before it is read, and then as its own output.
    QTest::newRow("an output onto an input still to come")
        << Claim::OutputIsALaterInput << Tool::Convert << QStringList {"12_34.bmp", "12_34_conv.dat"}
        << QStringList {refusal(Tool::Convert, "12_34_conv.dat", kInputOfRun),
                        refusal(Tool::Convert, "12_34_conv.dat", kInputOfRun)}
        << QStringList {} << Conditions();

    const QString restoredTwice = QStringLiteral("It was already written in this run from \"@/a/12_34_conv.dat\", "
                                                 "so it is not written from \"@/%1/12_34_conv.dat\"");
    // Through the linked folder al, both inputs are one file. The first restore is written, and
    // the second is refused.
    QTest::newRow("one output through a linked folder")
        << Claim::TwoNamesThroughALinkedFolder << Tool::Inspect
        << QStringList {"--restore", "a/12_34_conv.dat", "al/12_34_conv.dat"}
        << QStringList {refusal(Tool::Inspect, "al/12_34_restored.bmp", restoredTwice.arg("al"))}
        << QStringList {"a/12_34_restored.bmp"} << Conditions();
    // b shows the same folder as a, so the single restored file is listed under both names.
    QTest::newRow("one output through a bind mount")
        << Claim::TwoNamesThroughABindMount << Tool::Inspect
        << QStringList {"--restore", "a/12_34_conv.dat", "b/12_34_conv.dat"}
        << QStringList {refusal(Tool::Inspect, "b/12_34_restored.bmp", restoredTwice.arg("b"))}
        << QStringList {"a/12_34_restored.bmp", "b/12_34_restored.bmp"} << Conditions(Condition::Mounting);

    QTest::newRow("a PNG where the height file goes")
        << Claim::PngAtTheHeightFile << Tool::Convert << QStringList {"12_34.bmp"}
        << QStringList {refusal(Tool::Convert, "12_34_conv.dat", otherKind(png, heightFile))} << QStringList {}
        << Conditions();
    QTest::newRow("a height file where the world map goes")
        << Claim::HeightFileAtTheWorldMap << Tool::Inspect << QStringList {"--world", "world.png", "tiles"}
        << QStringList {refusal(Tool::Inspect, "world.png", otherKind(heightFile, png))} << QStringList {}
        << Conditions();
    QTest::newRow("a JPEG where the restored bitmap goes")
        << Claim::JpegAtTheRestoredBitmap << Tool::Inspect << QStringList {"--restore", "12_34_conv.dat"}
        << QStringList {refusal(Tool::Inspect, "12_34_restored.bmp",
                                otherKind(QStringLiteral("a JPEG picture"), fileKindName(FileKind::Bitmap)))}
        << QStringList {} << Conditions();
    QTest::newRow("text where the relief goes")
        << Claim::TextAtTheRelief << Tool::Inspect << QStringList {"--relief", "12_34_conv.dat"}
        << QStringList {refusal(Tool::Inspect, "12_34_relief.png", "It is not a PNG picture; it is left as it is.")}
        << QStringList {} << Conditions();
    // Empty files already at the output names are replaced without any message. The rows list them
    // as written, so they must be non-empty afterwards.
    QTest::newRow("empty files at the converter's outputs")
        << Claim::EmptyFilesAtTheConverterOutputs << Tool::Convert << QStringList {"--preview", "12_34.bmp"}
        << QStringList {} << QStringList {"12_34_conv.dat", "12_34_preview.png"} << Conditions();
    QTest::newRow("empty files at the inspector's outputs")
        << Claim::EmptyFilesAtTheInspectorOutputs << Tool::Inspect
        << QStringList {"--restore", "--relief", "--heightmap", "--plot", "--world", "world.png", "12_34_conv.dat"}
        << QStringList {}
        << QStringList {"12_34_restored.bmp", "12_34_relief.png", "12_34_height16.png", "12_34_preview.png",
                        "world.png"}
        << Conditions();

    // These rows need another user to own the planted links. A row is skipped where that condition
    // fails.
    QTest::newRow("our link to a link planted at the output")
        << Claim::OurLinkToAPlantedLink << Tool::Convert << QStringList {"--output-dir", "shared", "12_34.bmp"}
        << QStringList {refusal(Tool::Convert, "shared/12_34_conv.dat", kPlantedLink)} << QStringList {}
        << Conditions(Condition::OtherUsers);
    QTest::newRow("output folder through our link to a planted one")
        << Claim::OutputFolderThroughAPlantedLink << Tool::Convert
        << QStringList {"--output-dir", "shared/mine", "12_34.bmp"}
        << QStringList {refusal(Tool::Convert, "shared/mine/12_34_conv.dat", kPlantedLink)} << QStringList {}
        << Conditions(Condition::OtherUsers);
    QTest::newRow("output folder is a planted link")
        << Claim::OutputFolderIsAPlantedLink << Tool::Convert
        << QStringList {"--output-dir", "shared/planted", "12_34.bmp"}
        << QStringList {refusal(Tool::Convert, "shared/planted/12_34_conv.dat", kPlantedLink)} << QStringList {}
        << Conditions(Condition::OtherUsers);
    QTest::newRow("world map at a planted link")
        << Claim::WorldMapIsAPlantedLink << Tool::Inspect << QStringList {"--world", "shared/world.png", "tiles"}
        << QStringList {refusal(Tool::Inspect, "shared/world.png", kPlantedLink)} << QStringList {}
        << Conditions(Condition::OtherUsers);
    QTest::newRow("inspector's output folder through a planted link")
        << Claim::InspectorFolderThroughAPlantedLink << Tool::Inspect
        << QStringList {"--relief", "--output-dir", "shared/mine", "tiles/12_34_conv.dat"}
        << QStringList {refusal(Tool::Inspect, "shared/mine/12_34_relief.png", kPlantedLink)} << QStringList {}
        << Conditions(Condition::OtherUsers);
}

void TestRunClaims::claimsRefused()
{
    QFETCH(Claim, claim);
    QFETCH(Tool, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, written);
    QFETCH(Conditions, needs);
    TESSALINE_SKIP_WITHOUT(needs);

    QDir folder(m_dir->path());
    // A height file for tile 12_34 that can be restored to a bitmap. Most setups below place it as
    // the input.
    const QByteArray restorable = linearHeightFile(12, 34, 1);
    switch (claim) {
    case Claim::BitmapNamedAsItsOutput:
        bitmap("56_78_conv.dat");
        break;
    case Claim::DamagedHeightFileReadRaw: {
        QByteArray damaged = restorable;
        // Alters one byte of an otherwise restorable file.
        damaged[2] = '\x7f';
        QVERIFY(writeFileBytes(path("12_34_conv.dat"), damaged));
        break;
    }
    case Claim::OutputLinkedToTheInput:
        bitmap("12_34.bmp");
        // The target is relative, so the link resolves to 12_34.bmp in the same folder.
        QVERIFY(QFile::link("12_34.bmp", path("12_34_conv.dat")));
        break;
    case Claim::OutputIsALaterInput:
        bitmap("12_34.bmp", 1);
        // Different seeds make the two bitmaps differ.
        bitmap("12_34_conv.dat", 2);
        break;
    case Claim::TwoNamesThroughALinkedFolder:
        QVERIFY(folder.mkdir("a"));
        QVERIFY(writeFileBytes(path("a/12_34_conv.dat"), restorable));
        QVERIFY(QFile::link("a", path("al")));
        break;
    case Claim::TwoNamesThroughABindMount:
        QVERIFY(folder.mkdir("a"));
        QVERIFY(folder.mkdir("b"));
        QVERIFY(writeFileBytes(path("a/12_34_conv.dat"), restorable));
        m_mount.emplace(path("a"), path("b"));
        // A bind mount needs root. Without it the row is skipped, not failed.
        if (!m_mount->isMounted())
            QSKIP(qPrintable("Cannot bind a folder at another place here (mounting needs root): " + m_mount->error()));
        break;
    case Claim::PngAtTheHeightFile:
        bitmap("12_34.bmp");
        QVERIFY(writeFileBytes(path("12_34_conv.dat"), pngBytes()));
        break;
    case Claim::HeightFileAtTheWorldMap:
        QVERIFY(folder.mkdir("tiles"));
        QVERIFY(writeFileBytes(path("tiles/12_34_conv.dat"), restorable));
        QVERIFY(writeFileBytes(path("world.png"), linearHeightFile(5, 6, 3)));
        break;
    case Claim::JpegAtTheRestoredBitmap:
        QVERIFY(writeFileBytes(path("12_34_conv.dat"), restorable));
        // Only the leading bytes of a JPEG file, enough for the refusal to name the kind.
        QVERIFY(writeFileBytes(path("12_34_restored.bmp"), QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11)));
        break;
    case Claim::TextAtTheRelief:
        QVERIFY(writeFileBytes(path("12_34_conv.dat"), restorable));
        QVERIFY(writeFileBytes(path("12_34_relief.png"), "Shading to do: north slopes darker.\n"));
        break;
    case Claim::EmptyFilesAtTheConverterOutputs:
        bitmap("12_34.bmp");
        // The written list doubles as the set of names to fill with empty files beforehand.
        for (const QString &output : written)
            QVERIFY(writeFileBytes(path(output), {}));
        break;
    case Claim::EmptyFilesAtTheInspectorOutputs:
        QVERIFY(writeFileBytes(path("12_34_conv.dat"), restorable));
        for (const QString &output : written)
            QVERIFY(writeFileBytes(path(output), {}));
        break;
    case Claim::OurLinkToAPlantedLink:
        QVERIFY(makeVictims());
        bitmap("12_34.bmp");
        // A plant that fails skips the row, because some systems cannot run as another user.
        if (!plant("victim.dat", "shared/planted"))
            QSKIP(kCannotPlant);
        // Two hops: our link, shared/12_34_conv.dat, leads to the planted link, which leads to
        // victim.dat.
        QVERIFY(QFile::link(path("shared/planted"), path("shared/12_34_conv.dat")));
        break;
    case Claim::OutputFolderThroughAPlantedLink:
        QVERIFY(makeVictims());
        bitmap("12_34.bmp");
        if (!plant("victims", "shared/planted"))
            QSKIP(kCannotPlant);
        QVERIFY(QFile::link(path("shared/planted"), path("shared/mine")));
        break;
    case Claim::OutputFolderIsAPlantedLink:
        QVERIFY(makeVictims());
        bitmap("12_34.bmp");
        if (!plant("victims", "shared/planted"))
            QSKIP(kCannotPlant);
        break;
    case Claim::WorldMapIsAPlantedLink:
        QVERIFY(makeVictims());
        QVERIFY(folder.mkdir("tiles"));
        QVERIFY(writeFileBytes(path("tiles/12_34_conv.dat"), restorable));
        if (!plant("victim.png", "shared/world.png"))
            QSKIP(kCannotPlant);
        break;
    case Claim::InspectorFolderThroughAPlantedLink:
        QVERIFY(makeVictims());
        QVERIFY(folder.mkdir("tiles"));
        QVERIFY(writeFileBytes(path("tiles/12_34_conv.dat"), restorable));
        if (!plant("victims", "shared/planted"))
            QSKIP(kCannotPlant);
        QVERIFY(QFile::link(path("shared/planted"), path("shared/mine")));
        break;
    }
    // Snapshot taken after every setup step, so only the run's own changes count against it.
    const std::map<QString, QByteArray> before = folderContents(m_dir->path());

    const testsupport::ProgramRun run = testsupport::runProgram(programPath(tool), arguments, m_dir->path());
    // A world run ends with its account, which the world tests check.
    QStringList lines = QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts);
    // Drops lines such as "1,024 placed, …", which start with digits and commas followed by "
    // placed, ".
    lines.removeIf([](const QString &line) { return line.contains(QRegularExpression("^[0-9,]+ placed, ")); });
    QCOMPARE(lines, withFolder(errors));
    // The exit code is 1 exactly when some refusal line is expected, and 0 otherwise.
    QCOMPARE(run.exitCode, errors.isEmpty() ? 0 : 1);

    // Nothing but the outputs written is new or changed, and they are whole.
    std::map<QString, QByteArray> after = folderContents(m_dir->path());
    // Each written output must exist and be non-empty. It is then left out of the comparison.
    for (const QString &output : written) {
        QVERIFY2(after.contains(output), qPrintable(output));
        QVERIFY2(!after[output].isEmpty(), qPrintable(output));
        after.erase(output);
    }
    std::map<QString, QByteArray> unwritten = before;
    for (const QString &output : written)
        unwritten.erase(output);
    // Equal sizes catch any new entry. The loop below catches any removed or changed one.
    QCOMPARE(after.size(), unwritten.size());
    for (const auto &[name, bytes] : unwritten) {
        QVERIFY2(after.contains(name), qPrintable(name + " is gone"));
        QVERIFY2(after[name] == bytes, qPrintable(name + " changed"));
    }
}

void TestRunClaims::runsOverOwnFiles_data()
{
    QTest::addColumn<Counted>("counted");
    QTest::addColumn<QString>("closingLine");
    QTest::addColumn<int>("exitCode");

    // Every entry of the folder, as dir/* names them: bitmaps, their converted
    // files and the inspector's pictures of them. Only the bitmaps convert,
    // each replacing its converted file with the same bytes.
    QTest::newRow("a glob over bitmaps and their own outputs")
        << Counted::GlobOverOwnOutputs << "3 converted, 9 skipped, 0 failed" << 0;
    QTest::newRow("a glob over only our own pictures")
        << Counted::OnlyOwnPictures << "0 converted, 3 skipped, 0 failed" << 1;
    // The damaged one's failures, one line each, count it once.
    QTest::newRow("a good and a short height file, every output asked for")
        << Counted::GoodAndDamagedHeightFile << "1 inspected, 1 failed" << 1;
}

void TestRunClaims::runsOverOwnFiles()
{
    QFETCH(Counted, counted);
    QFETCH(QString, closingLine);
    QFETCH(int, exitCode);

    QDir folder(m_dir->path());
    // All files go in w, so the globs below see only them.
    QVERIFY(folder.mkdir("w"));
    // Runs a tool beforehand to produce its own outputs, and returns that run's exit code.
    const auto prepare = [this](Tool tool, const QStringList &arguments) {
        return testsupport::runProgram(programPath(tool), arguments, m_dir->path()).exitCode;
    };
    // Stands in for a shell glob: files only, sorted by name, each prefixed with "w/".
    const auto globbed = [this](const QString &pattern) {
        QStringList names;
        for (const QString &name : QDir(path("w")).entryList({pattern}, QDir::Files, QDir::Name))
            names << "w/" + name;
        return names;
    };

    Tool tool = Tool::Convert;
    QStringList arguments;
    QStringList lines;
    QStringList written;
    switch (counted) {
    case Counted::GlobOverOwnOutputs:
        bitmap("w/12_34.bmp", 1);
        bitmap("w/12_35.bmp", 2);
        bitmap("w/13_34.bmp", 3);
        QCOMPARE(prepare(Tool::Convert, {"w"}), 0);
        QCOMPARE(prepare(Tool::Inspect, {"--relief", "--heightmap", "w"}), 0);
        arguments = globbed("*");
        // Three bitmaps, plus three each of converted files, reliefs and height maps, make twelve.
        QCOMPARE(arguments.size(), 12);
        // Bitmaps print no line. Every other entry gets one skip line, in name order, which gives
        // 9 skipped.
        for (const QString &input : std::as_const(arguments)) {
            if (input.endsWith("_conv.dat"))
                lines << skipped(input, fileKindName(FileKind::HeightFile));
            else if (input.endsWith("_height16.png"))
                lines << skipped(input, "a height map written by tessaline-inspect");
            else if (input.endsWith("_relief.png"))
                lines << skipped(input, "a shaded relief written by tessaline-inspect");
        }
        break;
    case Counted::OnlyOwnPictures:
        QVERIFY(writeFileBytes(path("w/12_34_conv.dat"), linearHeightFile(12, 34, 1)));
        QVERIFY(writeFileBytes(path("w/13_34_conv.dat"), linearHeightFile(13, 34, 2)));
        // world.png is written inside w, so the "*.png" glob picks up two reliefs and the world
        // map.
        QCOMPARE(prepare(Tool::Inspect, {"--relief", "--world", "w/world.png", "w"}), 0);
        arguments = globbed("*.png");
        lines << skipped("w/12_34_relief.png", "a shaded relief written by tessaline-inspect")
              << skipped("w/13_34_relief.png", "a shaded relief written by tessaline-inspect")
              << skipped("w/world.png", "a world map written by tessaline-inspect");
        break;
    case Counted::GoodAndDamagedHeightFile:
        tool = Tool::Inspect;
        QVERIFY(writeFileBytes(path("w/12_34_conv.dat"), linearHeightFile(12, 34, 1)));
        // The first 1000 bytes only, a height file cut short.
        QVERIFY(writeFileBytes(path("w/56_78_conv.dat"), linearHeightFile(56, 78, 2).left(1000)));
        // Sorted by name, so the good file 12_34 comes before the short one.
        arguments = QStringList {"--restore", "--heightmap", "--relief", "--plot"} + globbed("*_conv.dat");
        written
            = QStringList {"w/12_34_restored.bmp", "w/12_34_height16.png", "w/12_34_relief.png", "w/12_34_preview.png"};
        break;
    }
    const std::map<QString, QByteArray> before = folderContents(m_dir->path());

    // Run on a terminal so the tool shows progress. shownLines must remove it before the lines are
    // compared.
    const testsupport::ProgramRun run = testsupport::runProgramOnTerminal(programPath(tool), arguments, m_dir->path());
    QStringList shown = shownLines(run.err);
    QVERIFY2(!shown.isEmpty(), run.err.constData());
    QCOMPARE(shown.takeLast(), closingLine);
    QCOMPARE(run.exitCode, exitCode);
    switch (counted) {
    case Counted::GlobOverOwnOutputs:
    case Counted::OnlyOwnPictures:
        // Once the closing line is taken off, exactly the skip lines remain, in order.
        QCOMPARE(shown, withFolder(lines));
        break;
    case Counted::GoodAndDamagedHeightFile:
        // Each of the damaged file's outputs is refused in a line of its own.
        QCOMPARE(shown.size(), 5);
        // Every remaining line names the short file's outputs, and none names the good file.
        for (const QString &line : std::as_const(shown))
            QVERIFY2(line.startsWith("tessaline-inspect: ") && line.contains(path("w/56_78_")), qPrintable(line));
        break;
    }

    std::map<QString, QByteArray> after = folderContents(m_dir->path());
    for (const QString &output : std::as_const(written)) {
        QVERIFY2(after.contains(output) && !after[output].isEmpty(), qPrintable(output));
        after.erase(output);
    }
    // Apart from the good file's four outputs, nothing is added, removed or changed. That includes
    // the short file.
    QVERIFY(after == before);
}

void TestRunClaims::inputsClaimTheirOwnFiles()
{
    bitmap("00_00.bmp");
    bitmap("01_00.bmp", 1);
    QVERIFY(writeFileBytes(path("02_00.png"), pngBytes()));
    // A Run made in-process with no program. addSources returns the first input's id, and the next
    // inputs follow as first + 1 and first + 2.
    Run run(RunWork::Erode);
    const Run::InputId first = run.addSources({path("00_00.bmp"), path("01_00.bmp"), path("02_00.png")});
    // Each input may take its own file, once, and only its own.
    run.claimSource(first, FileKind::Bitmap);
    // Returns the FileError message, or an empty string if the claim throws nothing. An empty
    // string fails each contains check below. This lambda hides the refusal function above.
    const auto refusal = [&](const std::function<void()> &claim) {
        try {
            claim();
        } catch (const platform::FileError &error) {
            return error.message();
        }
        return QString();
    };
    QVERIFY(refusal([&] {
                // Another input's file is refused, even as the kind it holds.
                run.claim(first, path("01_00.bmp"), FileKind::Bitmap);
            }).contains(QStringLiteral("It is an input of this run")));
    // A second claim on the same source is refused as already written.
    QVERIFY(refusal([&] { run.claimSource(first, FileKind::Bitmap); }).contains(QStringLiteral("already written")));
    run.claimSource(first + 1, FileKind::Bitmap);
    // A bitmap does not take a PNG's place.
    QVERIFY(refusal([&] {
                // The third input's file is a PNG, so claiming it as a bitmap is refused.
                run.claimSource(first + 2, FileKind::Bitmap);
            }).contains(QStringLiteral("It is a PNG picture, not a bitmap")));
}

void TestRunClaims::reportOfARun_data()
{
    QTest::addColumn<RunWork>("work");
    QTest::addColumn<bool>("stopped"); // after the first input
    QTest::addColumn<bool>("runFailed");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("exitStatus");

    QTest::newRow("an inspection stopped with nothing failed")
        << RunWork::Inspect << true << false << "1 inspected, 0 failed" << 1;
    // Flagged seams fail the run without a line of their own.
    QTest::newRow("an inspection failed as a whole")
        << RunWork::Inspect << false << true << "2 inspected, 1 failed" << 1;
    QTest::newRow("pictures saved") << RunWork::Save << false << false << "2 saved, 0 failed" << 0;
}

void TestRunClaims::reportOfARun()
{
    QFETCH(RunWork, work);
    QFETCH(bool, stopped);
    QFETCH(bool, runFailed);
    QFETCH(QString, summary);
    QFETCH(int, exitStatus);

    Run run(work);
    // addInput gives consecutive ids, so first + 1 is "two".
    const Run::InputId first = run.addInput(QStringLiteral("one"));
    run.addInput(QStringLiteral("two"));
    run.done(first);
    // Interrupting after the first input leaves one inspected. The row expects exit status 1 even
    // with nothing failed.
    if (stopped)
        run.interrupt();
    else
        run.done(first + 1);
    if (runFailed)
        run.failedRun({});

    const RunReport report = run.report();
    QCOMPARE(report.summaryLine(), summary);
    QCOMPARE(report.exitStatus(), exitStatus);
    // Each row ends with an empty failures list, including the run that failed as a whole.
    QCOMPARE(report.failures, QStringList {});
}

QTEST_GUILESS_MAIN(TestRunClaims)
#include "tst_runclaims.moc"
