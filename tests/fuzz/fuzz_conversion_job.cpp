// A whole conversion job on arbitrary file bytes, with arbitrary file and map
// names, in a folder of its own. Whatever the input, the job must leave the output
// path holding either the complete new file (with the heights the rules give for
// those bytes) or exactly what it held before; leave no temporary file; touch
// nothing else in or outside the bitmap's folder; never block; close every file it
// opened; and, when it fails, say which file and why.
//
// Input layout (missing bytes read as 0):
//   byte 0       scenario: bits 0-1 method (linear, table, both, none); bits 2-3
//                what stands at the output path (nothing, an earlier output, a
//                folder, a link to a FIFO in the neighbouring folder); bits 4-5 the
//                input (regular file, link to a device, FIFO, folder);
//                bit 6 a relative input path; bit 7 a file too short for a bitmap,
//                read raw (a long file starts with the classic bitmap header, so
//                that its bytes from offset 54 are read as they lie)
//   bytes 1-4    multiplier, signed 32-bit little-endian
//   bytes 5-7    file size: below the bitmap minimum when short, else up to 64 KiB
//                above it
//   byte 8       length of the file name, then its UTF-8 bytes ("/" becomes "|")
//   next byte    length of the map name, then its UTF-8 bytes
//   the rest     the file's bytes, repeated to fill its size

#include "ConversionJob.h"
#include "FileError.h"
#include "FuzzCheck.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <span>

namespace {

namespace fs = std::filesystem;

enum class InputKind { RegularFile, DeviceLink, Fifo, Folder };
enum class AtOutput { Nothing, EarlierOutput, Folder, LinkToFifo };

struct Scenario {
    bool table = false;
    bool linear = true;
    AtOutput atOutput = AtOutput::Nothing;
    InputKind inputKind = InputKind::RegularFile;
    bool relativePath = false;
    qint32 multiplier = 23;
    qint64 fileSize = 0;
    QString fileName;
    QString mapName;
    QByteArray pattern;
};

constexpr qint64 kSizeSpreadAboveMinimum = 65536;

class InputReader {
public:
    explicit InputReader(std::span<const std::uint8_t> data)
        : m_data(data)
    {
    }

    std::uint8_t byte() { return m_position < m_data.size() ? m_data[m_position++] : 0; }

    std::uint32_t littleEndian(int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t(byte()) << (8 * i);
        return value;
    }

    QByteArray bytes(std::size_t count)
    {
        count = std::min(count, m_data.size() - m_position);
        const QByteArray taken(reinterpret_cast<const char *>(m_data.data() + m_position), qsizetype(count));
        m_position += count;
        return taken;
    }

    QByteArray rest() { return bytes(m_data.size() - m_position); }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
};

Scenario readScenario(std::span<const std::uint8_t> data)
{
    InputReader reader(data);
    Scenario scenario;
    const std::uint8_t flags = reader.byte();
    scenario.table = (flags & 3) == 1 || (flags & 3) == 2;
    scenario.linear = (flags & 3) == 0 || (flags & 3) == 2;
    scenario.atOutput = AtOutput((flags >> 2) & 3);
    scenario.inputKind = InputKind((flags >> 4) & 3);
    scenario.relativePath = flags & 64;
    scenario.multiplier = qint32(reader.littleEndian(4));
    const qint64 size = reader.littleEndian(3);
    scenario.fileSize
        = (flags & 128) ? size % kMinimumBitmapBytes : kMinimumBitmapBytes + size % kSizeSpreadAboveMinimum;
    // A file name is one folder entry; the map name stays as typed.
    scenario.fileName = QString::fromUtf8(reader.bytes(reader.byte())).replace(u'/', u'|');
    scenario.mapName = QString::fromUtf8(reader.bytes(reader.byte()));
    scenario.pattern = reader.rest();
    return scenario;
}

QByteArray fileBytes(const Scenario &scenario)
{
    QByteArray bytes(scenario.fileSize, '\0');
    if (!scenario.pattern.isEmpty()) {
        for (qint64 i = 0; i < scenario.fileSize; ++i)
            bytes[i] = scenario.pattern[i % scenario.pattern.size()];
    }
    if (scenario.fileSize >= kMinimumBitmapBytes)
        bytes.replace(0, kPixelDataOffset, testsupport::classicBitmapHeader());
    return bytes;
}

// Everything under a folder: each entry's kind, and for files size and digest.
using Snapshot = std::map<std::string, QByteArray>;

QByteArray describeEntry(const fs::directory_entry &entry)
{
    const fs::file_status status = entry.symlink_status();
    if (status.type() == fs::file_type::symlink)
        return "link to " + QByteArray::fromStdString(fs::read_symlink(entry.path()).string());
    if (status.type() != fs::file_type::regular)
        return QByteArray::number(int(status.type()));
    QFile file(QFile::decodeName(QByteArray::fromStdString(entry.path().string())));
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return "file " + QByteArray::number(file.size()) + ' ' + hash.result().toHex();
}

Snapshot snapshot(const fs::path &folder)
{
    Snapshot entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
        entries[entry.path().lexically_relative(folder).string()] = describeEntry(entry);
    return entries;
}

QString differences(const Snapshot &before, const Snapshot &after)
{
    QString text;
    for (const auto &[name, entry] : after) {
        const auto earlier = before.find(name);
        if (earlier == before.end())
            text += QStringLiteral("new: %1\n").arg(quoted(QString::fromStdString(name)));
        else if (earlier->second != entry)
            text += QStringLiteral("changed: %1\n").arg(quoted(QString::fromStdString(name)));
    }
    for (const auto &[name, entry] : before) {
        if (!after.contains(name))
            text += QStringLiteral("gone: %1\n").arg(quoted(QString::fromStdString(name)));
    }
    return text;
}

// An unnamed temporary file lives as long as its descriptor: a leaked one is the
// stray file that no folder shows.
int openDescriptors()
{
    return platform::testing::openFileCount();
}

// Only entries the job added count: a bitmap or an output may well be named
// like a temporary file.
bool holdsNewTemporaryFile(const Snapshot &before, const Snapshot &after, const std::string &output)
{
    for (const auto &[name, entry] : after) {
        if (!before.contains(name) && name != output && fs::path(name).filename().string().starts_with(".tessaline-"))
            return true;
    }
    return false;
}

// The file the rules give for these input bytes.
QByteArray expectedOutput(const Scenario &scenario, const QByteArray &input, const QString &bitmapName)
{
    const auto mapNumber = [&](qsizetype first) {
        return quint8(platform::StrToIntDef(QStringView(bitmapName).mid(first, 2), 0) & 0xFF);
    };
    return testsupport::heightFile(mapNumber(0), mapNumber(3), [&](int row, int column) {
        const int key = quint8(input[kPixelDataOffset + pixelOffset(row, column)]);
        if (scenario.linear)
            return testsupport::linearHeights(key, scenario.multiplier);
        return scenario.table ? testsupport::tableHeights(key) : THeightCell {};
    });
}

// Only what a folder can really hold gets created; other names stay missing.
bool isCreatable(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) && name != u"." && name != u"..";
}

void createInput(const Scenario &scenario, const QString &path, const QByteArray &bytes)
{
    if (!isCreatable(scenario.fileName))
        return;
    switch (scenario.inputKind) {
    case InputKind::RegularFile:
        testsupport::writeFileBytes(path, bytes);
        break;
    case InputKind::DeviceLink:
        QFile::link(platform::testing::endlessDevice(), path);
        break;
    case InputKind::Fifo:
        platform::testing::makeFifo(path);
        break;
    case InputKind::Folder:
        QDir().mkdir(path);
        break;
    }
}

void createAtOutput(AtOutput what, const QString &path, const QString &neighbourFifo)
{
    switch (what) {
    case AtOutput::Nothing:
        break;
    case AtOutput::EarlierOutput:
        testsupport::writeFileBytes(path, "an earlier output");
        break;
    case AtOutput::Folder:
        QDir().mkdir(path);
        break;
    case AtOutput::LinkToFifo:
        platform::testing::makeFifo(neighbourFifo);
        QFile::link(neighbourFifo, path);
        break;
    }
}

QString temporaryRoot()
{
    // A memory file system makes the job's flush to disk free.
    return platform::testing::memoryFolder().value_or(QDir::tempPath());
}

const QString kStatusBefore = QStringLiteral("before");

void checkFailure(const platform::FileError &error, const QString &inputPath, const QString &outputPath,
                  const QString &statusText)
{
    const QString &message = error.message();
    const bool openOrRead = message.startsWith(QStringLiteral("Cannot open file \""))
        || message.startsWith(QStringLiteral("Cannot read file \""));
    const bool createOrWrite = message.startsWith(QStringLiteral("Cannot create file \""))
        || message.startsWith(QStringLiteral("Cannot write file \""));
    fuzzCheck(openOrRead || createOrWrite, "an error says what could not be done", message);

    const QString &namedFile = openOrRead ? inputPath : outputPath;
    const QString prefix = message.section(u'"', 0, 0) + u'"' + namedFile + QStringLiteral("\". ");
    fuzzCheck(message.startsWith(prefix) && message.size() > prefix.size(), "an error names the file and the reason",
              QStringLiteral("%1, expected the file %2").arg(quoted(message), quoted(namedFile)));

    // Before the heights are computed nothing is shown; after, the last progress stays.
    const bool statusKept
        = statusText == kStatusBefore || (createOrWrite && statusText.startsWith(QStringLiteral("Generating 100% ")));
    fuzzCheck(statusKept, "a failed job leaves the status text as the error found it", quoted(statusText));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir root(temporaryRoot() + QStringLiteral("/tessaline-fuzz-XXXXXX"));
    if (!root.isValid())
        qFatal("cannot create a temporary folder");

    const Scenario scenario = readScenario(std::span(data, size));

    // The job's whole world: the bitmap's folder and a neighbour it must not touch.
    const QString world = root.filePath(QStringLiteral("world"));
    const QString bitmapFolder = world + QStringLiteral("/maps");
    QDir().mkpath(bitmapFolder);
    QDir().mkpath(world + QStringLiteral("/neighbour"));
    testsupport::writeFileBytes(world + QStringLiteral("/neighbour/keep.dat"), "untouched");

    const QString inputPath = bitmapFolder + u'/' + scenario.fileName;
    const QString outputName = scenario.mapName + kOutputSuffix;
    const QString outputPath = bitmapFolder + u'/' + outputName;
    // An input named like its output stands where the output goes: nothing else
    // can be there (writing it into a FIFO would wait for ever).
    const bool outputNameValid = isCreatable(outputName) && outputName != scenario.fileName;
    if (outputNameValid)
        createAtOutput(scenario.atOutput, outputPath, world + QStringLiteral("/neighbour/fifo"));
    const QByteArray input = fileBytes(scenario);
    createInput(scenario, inputPath, input);

    const QString previousFolder = QDir::currentPath();
    if (scenario.relativePath)
        QDir::setCurrent(bitmapFolder);

    const Snapshot before = snapshot(world.toStdString());
    const int descriptorsBefore = openDescriptors();
    HeadlessOperations operations;
    operations.fileName = scenario.relativePath ? scenario.fileName : inputPath;
    operations.mapName = scenario.mapName;
    operations.tableSelected = scenario.table;
    operations.linearSelected = scenario.linear;
    operations.multiplier = scenario.multiplier;
    operations.statusText = kStatusBefore;
    TConversionJob job(operations);
    // A short file could by chance be a small picture, whose heights the raw rule
    // below does not describe; read raw it is always refused.
    if (scenario.fileSize < kMinimumBitmapBytes)
        job.setBitmapReading(platform::BitmapReading::Raw);

    std::optional<JobOutcome> outcome;
    std::optional<platform::FileError> failure;
    try {
        outcome = job.Button1Click();
    } catch (const platform::FileError &error) {
        failure = error;
    }
    // The job names files by their full paths as seen from the current folder.
    const QString namedInput = platform::fullPath(operations.fileName);
    const QString namedOutput = platform::fullPath(platform::ExtractFilePath(operations.fileName) + outputName);
    QDir::setCurrent(previousFolder);
    const Snapshot after = snapshot(world.toStdString());

    fuzzCheck(operations.fileNameEnabled && operations.convertEnabled, "the controls are enabled again");
    const std::string outputEntry
        = fs::path(QFile::encodeName(outputPath).toStdString()).lexically_relative(world.toStdString()).string();
    fuzzCheck(!holdsNewTemporaryFile(before, after, outputEntry), "no temporary file is left behind",
              differences(before, after));
    fuzzCheck(openDescriptors() == descriptorsBefore, "the job closes every file it opened");

    if (failure) {
        checkFailure(*failure, namedInput, namedOutput, operations.statusText);
        fuzzCheck(before == after, "a failed job changes no file", differences(before, after));
    } else if (outcome == JobOutcome::Skipped) {
        fuzzCheck(!job.skipReason().isEmpty(), "a skipped input is told why");
        fuzzCheck(operations.statusText == kStatusBefore, "a skipped input changes nothing");
        fuzzCheck(before == after, "a skipped input changes no file", differences(before, after));
    } else if (outcome == JobOutcome::NoSuchFile) {
        fuzzCheck(!platform::FileExists(inputPath), "only a missing input returns silently", quoted(inputPath));
        fuzzCheck(operations.statusText == kStatusBefore, "a missing input changes nothing");
        fuzzCheck(before == after, "a missing input changes no file", differences(before, after));
    } else {
        fuzzCheck(operations.statusText == QStringLiteral("Done"), "a converted job says so");
        const QByteArray written = testsupport::readFileBytes(outputPath);
        fuzzCheck(written.size() == kHeightFileBytes, "the output is complete",
                  QStringLiteral("%1 bytes in %2").arg(written.size()).arg(quoted(outputPath)));
        fuzzCheck(written == expectedOutput(scenario, input, scenario.fileName),
                  "the output holds the heights of the input's bytes");
        Snapshot expected = before;
        expected[outputEntry] = describeEntry(fs::directory_entry(QFile::encodeName(outputPath).toStdString()));
        fuzzCheck(after == expected, "the job writes its output and nothing else", differences(before, after));
    }

    fs::remove_all(world.toStdString());
    return 0;
}
