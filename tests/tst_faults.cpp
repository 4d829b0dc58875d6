// Faults from outside the program while a job runs: a disk that fills up, an
// input that changes under the job or is no file at all, a target folder that
// goes away. After each, the output path holds the earlier complete file or the
// new complete one, the error names the file and the reason, and no temporary
// file remains.

#include "AtomicFile.h"
#include "BatchConverter.h"
#include "ConversionJob.h"
#include "RecordingOperations.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <future>
#include <memory>

using platform::testing::Condition;
using platform::testing::Conditions;
using platform::testing::FileSizeLimit;
using platform::testing::SmallFileSystem;
using testsupport::folderEntries;
using testsupport::makeFifo;
using testsupport::readFileBytes;
using testsupport::sampleKey;
using testsupport::writeFileBytes;
using testsupport::writeGeodataBitmap;

namespace {

constexpr int kEarlierMultiplier = 50;
constexpr int kNewMultiplier = 23;
constexpr qsizetype kShrunkBytes = 1000;
constexpr std::chrono::seconds kJobDeadline {60};
constexpr qint64 kPageBytes = 4096;

const QString kBitmapName = QStringLiteral("12_34.bmp");
const QString kOutputName = QStringLiteral("12_34_conv.dat");

qint64 pagesFor(qint64 bytes)
{
    return (bytes + kPageBytes - 1) / kPageBytes;
}

// Acts at the moments another program could interfere: after the existence check
// (the job then disables the Convert button) and between the open and the read
// (the job then reads the map name for the output's name).
class InterferingOperations : public RecordingOperations {
public:
    std::function<void()> afterExistenceCheck;
    mutable std::function<void()> betweenOpenAndRead;

    void setConvertEnabled(bool enabled) override
    {
        RecordingOperations::setConvertEnabled(enabled);
        if (!enabled && afterExistenceCheck)
            std::exchange(afterExistenceCheck, nullptr)();
    }
    QString mapNameText() const override
    {
        if (betweenOpenAndRead)
            std::exchange(betweenOpenAndRead, nullptr)();
        return RecordingOperations::mapNameText();
    }
};

// Puts each output in place as the window does, or through a batch as the
// converter does, with a moment for interference between the write and the
// rename.
class InterruptedCommitter : public OutputCommitter {
public:
    std::function<void()> beforePuttingInPlace;
    bool batched = false;

    std::optional<platform::OutputTarget> claimOutput(const QString &) override { return std::nullopt; }
    void commitOutput(platform::AtomicFile &&file) override
    {
        if (!batched) {
            beforePuttingInPlace();
            file.commit();
            return;
        }
        platform::AtomicFileBatch batch;
        batch.add(std::move(file));
        beforePuttingInPlace();
        const std::vector<platform::AtomicFileBatch::Result> results = batch.commitAll();
        if (results.front().error)
            throw *results.front().error;
    }
};

QStringList temporaryFilesUnder(const QString &folder)
{
    QStringList found;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileName().startsWith(QStringLiteral(".tessaline-")))
            found << entries.filePath();
    }
    return found;
}

// The job runs on another thread, so that a job blocked on a FIFO or a device
// fails the test instead of hanging it.
JobOutcome runJob(TConversionJob &job)
{
    std::future<JobOutcome> outcome = std::async(std::launch::async, [&job] { return job.Button1Click(); });
    if (outcome.wait_for(kJobDeadline) == std::future_status::timeout)
        qFatal("the conversion job blocked for %lld s", qlonglong(kJobDeadline.count()));
    return outcome.get();
}

// The job's error text, or empty when it converted.
QString jobError(TConversionJob &job)
{
    try {
        runJob(job);
    } catch (const platform::FileError &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void inputChangesOrIsNoFile_data();
    void inputChangesOrIsNoFile();
    void diskFillsUpDuringTheWrite_data();
    void diskFillsUpDuringTheWrite();
    void batchOnAFullDisk();
    void converterKilledMidBatch();
    void targetFolderChangesBetweenSteps_data();
    void targetFolderChangesBetweenSteps();
    void outputNameTakenByAnotherKindOfFile_data();
    void outputNameTakenByAnotherKindOfFile();

private:
    // A folder with the bitmap and a complete earlier output beside it.
    QString prepareMaps(const QString &folder);
    void useBitmapIn(const QString &folder);

    std::optional<QTemporaryDir> m_dir;
    QString m_maps;
    QByteArray m_bitmap;
    QByteArray m_earlierOutput; // converted with kEarlierMultiplier
    QByteArray m_newOutput;     // converted with kNewMultiplier
    std::unique_ptr<TConversionBuffers> m_buffers;
    std::unique_ptr<InterferingOperations> m_operations;
    std::unique_ptr<TConversionJob> m_job;
};

void TestFaults::initTestCase()
{
    QTemporaryDir reference;
    const QString bitmap = reference.filePath(kBitmapName);
    QVERIFY(writeGeodataBitmap(bitmap, sampleKey));
    m_bitmap = readFileBytes(bitmap);

    HeadlessOperations operations;
    operations.fileName = bitmap;
    operations.mapName = "12_34";
    TConversionJob job(operations);
    for (const int multiplier : {kEarlierMultiplier, kNewMultiplier}) {
        operations.multiplier = multiplier;
        QCOMPARE(job.Button1Click(), JobOutcome::Converted);
        (multiplier == kEarlierMultiplier ? m_earlierOutput : m_newOutput)
            = readFileBytes(reference.filePath(kOutputName));
    }
    QCOMPARE(m_newOutput.size(), kHeightFileBytes);
    QVERIFY(m_earlierOutput != m_newOutput);
}

void TestFaults::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_buffers = std::make_unique<TConversionBuffers>();
    m_operations = std::make_unique<InterferingOperations>();
    m_job = std::make_unique<TConversionJob>(*m_operations, *m_buffers);
    m_maps = prepareMaps(m_dir->filePath("maps"));
    useBitmapIn(m_maps);
}

void TestFaults::cleanup()
{
    m_job.reset();
    m_dir.reset();
}

QString TestFaults::prepareMaps(const QString &folder)
{
    QDir().mkpath(folder);
    if (!writeFileBytes(folder + '/' + kBitmapName, m_bitmap)
        || !writeFileBytes(folder + '/' + kOutputName, m_earlierOutput))
        qFatal("cannot prepare %s", qPrintable(folder));
    return folder;
}

void TestFaults::useBitmapIn(const QString &folder)
{
    m_operations->fileName = folder + '/' + kBitmapName;
    m_operations->mapName = "12_34";
    m_operations->multiplier = kNewMultiplier;
    m_operations->statusText = "before";
}

enum class Moment { FromTheStart, AfterTheExistenceCheck, BetweenOpenAndRead };
enum class InputChange {
    Removed,
    Shrunk,
    Emptied,
    ReplacedByAFolder,
    ReplacedByAFifo,
    ReplacedByADevice,
    ReplacedByAnotherBitmap
};

void TestFaults::inputChangesOrIsNoFile_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<InputChange>("change");
    QTest::addColumn<QString>("message"); // %1: the bitmap's path; empty: converted
    QTest::addColumn<Conditions>("needs");

    const QString notAFile = "Cannot open file \"%1\". It is not a regular file";
    const QString tooShort
        = "Cannot read file \"%1\". The file is %2 bytes long, but a geodata bitmap needs at least 196662 bytes";
    const QString shrunk = QString(tooShort).replace("%2", QString::number(kShrunkBytes));
    const QString emptied = QString(tooShort).replace("%2", "0");

    QTest::newRow("FIFO from the start") << Moment::FromTheStart << InputChange::ReplacedByAFifo << notAFile
                                         << Conditions(Condition::Fifos);
    QTest::newRow("device from the start")
        << Moment::FromTheStart << InputChange::ReplacedByADevice << notAFile << Conditions(Condition::Devices);
    QTest::newRow("removed after the existence check")
        << Moment::AfterTheExistenceCheck << InputChange::Removed
        << "Cannot open file \"%1\". No such file or directory" << Conditions();
    QTest::newRow("shrunk after the existence check")
        << Moment::AfterTheExistenceCheck << InputChange::Shrunk << shrunk << Conditions();
    QTest::newRow("replaced by a folder after the existence check")
        << Moment::AfterTheExistenceCheck << InputChange::ReplacedByAFolder << "Cannot open file \"%1\". Is a directory"
        << Conditions();
    QTest::newRow("replaced by a FIFO after the existence check")
        << Moment::AfterTheExistenceCheck << InputChange::ReplacedByAFifo << notAFile << Conditions(Condition::Fifos);
    QTest::newRow("shrunk between the open and the read")
        << Moment::BetweenOpenAndRead << InputChange::Shrunk << shrunk << Conditions();
    QTest::newRow("emptied between the open and the read")
        << Moment::BetweenOpenAndRead << InputChange::Emptied << emptied << Conditions();
    // The job reads the file it opened, whatever becomes of the name.
    QTest::newRow("removed between the open and the read")
        << Moment::BetweenOpenAndRead << InputChange::Removed << QString() << Conditions();
    QTest::newRow("replaced between the open and the read")
        << Moment::BetweenOpenAndRead << InputChange::ReplacedByAnotherBitmap << QString() << Conditions();
}

void TestFaults::inputChangesOrIsNoFile()
{
    QFETCH(Moment, moment);
    QFETCH(InputChange, change);
    QFETCH(QString, message);
    QFETCH(Conditions, needs);
    TESSALINE_SKIP_WITHOUT(needs);

    const QString bitmap = m_operations->fileName;
    bool changed = false;
    const auto makeChange = [&] {
        changed = true;
        switch (change) {
        case InputChange::Removed:
            QFile::remove(bitmap);
            break;
        case InputChange::Shrunk:
            QFile::resize(bitmap, kShrunkBytes);
            break;
        case InputChange::Emptied:
            QFile::resize(bitmap, 0);
            break;
        case InputChange::ReplacedByAFolder:
            QFile::remove(bitmap);
            QDir().mkdir(bitmap);
            break;
        case InputChange::ReplacedByAFifo:
            QFile::remove(bitmap);
            makeFifo(bitmap);
            break;
        case InputChange::ReplacedByADevice:
            QFile::remove(bitmap);
            QFile::link(platform::testing::endlessDevice(), bitmap);
            break;
        case InputChange::ReplacedByAnotherBitmap: {
            const QString other = m_dir->filePath("other.bmp");
            writeGeodataBitmap(other, [](int, int) { return quint8(99); });
            std::rename(QFile::encodeName(other).constData(), QFile::encodeName(bitmap).constData());
            break;
        }
        }
    };
    switch (moment) {
    case Moment::FromTheStart:
        makeChange();
        break;
    case Moment::AfterTheExistenceCheck:
        m_operations->afterExistenceCheck = makeChange;
        break;
    case Moment::BetweenOpenAndRead:
        m_operations->betweenOpenAndRead = makeChange;
        break;
    }

    QCOMPARE(jobError(*m_job), message.isEmpty() ? message : message.arg(bitmap));
    QVERIFY(changed);
    QCOMPARE(m_operations->closingCalls(), RecordingOperations::kControlsEnabledAgain);
    QCOMPARE(readFileBytes(m_maps + '/' + kOutputName), message.isEmpty() ? m_newOutput : m_earlierOutput);
    QCOMPARE(m_operations->statusText, message.isEmpty() ? QString("Done") : QString("before"));
    QCOMPARE(temporaryFilesUnder(m_dir->path()), QStringList());
}

void TestFaults::diskFillsUpDuringTheWrite_data()
{
    QTest::addColumn<bool>("smallFileSystem");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<Conditions>("needs");

    QTest::newRow("tiny file system") << true << "No space left on device" << Conditions(Condition::Mounting);
    QTest::newRow("device that takes only so many bytes")
        << false << "File too large" << Conditions(Condition::FileSizeLimit);
}

void TestFaults::diskFillsUpDuringTheWrite()
{
    QFETCH(bool, smallFileSystem);
    QFETCH(QString, reason);
    QFETCH(Conditions, needs);
    TESSALINE_SKIP_WITHOUT(needs);

    // Room for the bitmap and the earlier output, and a little more: the new
    // output's temporary file runs out of space part-way.
    constexpr qint64 kSpareOnDisk = 16 * kPageBytes;
    constexpr qint64 kBytesTheDeviceTakes = 100000;
    std::optional<SmallFileSystem> disk;
    std::optional<FileSizeLimit> device;
    QString folder = m_maps;
    if (smallFileSystem) {
        disk.emplace(m_dir->filePath("small"),
                     (pagesFor(m_bitmap.size()) + pagesFor(kHeightFileBytes)) * kPageBytes + kSpareOnDisk);
        if (!disk->isMounted())
            QSKIP(qPrintable("Cannot mount a tmpfs here (mounting needs root): " + disk->error()));
        folder = prepareMaps(m_dir->filePath("small"));
        useBitmapIn(folder);
    } else {
        device.emplace(kBytesTheDeviceTakes);
    }

    const QString output = folder + '/' + kOutputName;
    QCOMPARE(jobError(*m_job), QString("Cannot write file \"%1\". %2").arg(output, reason));
    QCOMPARE(readFileBytes(output), m_earlierOutput);
    QCOMPARE(folderEntries(folder), (QStringList {kBitmapName, kOutputName}));
    QCOMPARE(m_operations->closingCalls(), RecordingOperations::kControlsEnabledAgain);
    QCOMPARE(m_operations->statusText, QString("Generating 100% \"12_34\" Geodata"));
}

void TestFaults::batchOnAFullDisk()
{
    // Three tiles; the disk holds an earlier output of the second, the first's
    // finished file waiting to be put in place, and a little more.
    constexpr qint64 kSpareOnDisk = 16 * kPageBytes;
    TESSALINE_SKIP_WITHOUT(Condition::Mounting);
    const QString outputs = m_dir->filePath("small");
    SmallFileSystem disk(outputs, 2 * pagesFor(kHeightFileBytes) * kPageBytes + kSpareOnDisk);
    if (!disk.isMounted())
        QSKIP(qPrintable("Cannot mount a tmpfs here (mounting needs root): " + disk.error()));
    QVERIFY(writeFileBytes(outputs + "/22_22_conv.dat", m_earlierOutput));
    QStringList bitmaps;
    for (const QString name : {"11_11.bmp", "22_22.bmp", "33_33.bmp"}) {
        bitmaps << m_dir->filePath(name);
        QVERIFY(writeFileBytes(bitmaps.back(), m_bitmap));
    }

    QProcess converter;
    converter.start(TESSALINE_CONVERT_PATH, QStringList {"--output-dir", outputs} + bitmaps);
    QVERIFY(converter.waitForFinished(60000));
    QCOMPARE(converter.exitCode(), 1);
    const QString failure = "tessaline-convert: Cannot write file \"%1/%2_conv.dat\". No space left on device.";
    QCOMPARE(QString::fromUtf8(converter.readAllStandardError()).split('\n', Qt::SkipEmptyParts),
             (QStringList {failure.arg(outputs, "22_22"), failure.arg(outputs, "33_33")}));

    // The first tile's file differs from the reference only in its map numbers.
    const QByteArray first = readFileBytes(outputs + "/11_11_conv.dat");
    QCOMPARE(first.size(), kHeightFileBytes);
    QCOMPARE(first.mid(2), m_newOutput.mid(2));
    QCOMPARE(readFileBytes(outputs + "/22_22_conv.dat"), m_earlierOutput);
    QCOMPARE(folderEntries(outputs), (QStringList {"11_11_conv.dat", "22_22_conv.dat"}));
}

void TestFaults::converterKilledMidBatch()
{
    // The converter puts its files in place in groups, so finished files wait
    // unnamed until then; killed meanwhile, it must leave none of them about. The
    // missing bitmap's error line says the tiles before it are written.
    constexpr int kTilesBefore = 10;
    constexpr int kTilesAfter = 50;
    static_assert(kTilesBefore + 1 + kTilesAfter < BatchConverter::kFilesPerFlush);
    QStringList bitmaps;
    for (int i = 0; i < kTilesBefore + 1 + kTilesAfter; ++i) {
        bitmaps << m_dir->filePath(
            QString("%1_%2.bmp").arg(i / 100, 2, 10, QChar('0')).arg(i % 100, 2, 10, QChar('0')));
        if (i != kTilesBefore)
            QVERIFY(writeFileBytes(bitmaps.back(), m_bitmap));
    }
    QVERIFY(QDir(m_dir->path()).mkdir("out"));

    QProcess converter;
    converter.setReadChannel(QProcess::StandardError);
    converter.start(TESSALINE_CONVERT_PATH, QStringList {"--output-dir", m_dir->filePath("out")} + bitmaps);
    QVERIFY(converter.waitForStarted());
    while (!converter.readAllStandardError().contains("No such file or directory"))
        QVERIFY2(converter.waitForReadyRead(60000), "the converter did not report the missing bitmap");
    converter.kill();
    QVERIFY(converter.waitForFinished(60000));
    QCOMPARE(converter.exitStatus(), QProcess::CrashExit);

    QCOMPARE(temporaryFilesUnder(m_dir->path()), QStringList());
    for (const QString &output : folderEntries(m_dir->filePath("out")))
        QCOMPARE(readFileBytes(m_dir->filePath("out/" + output)).size(), kHeightFileBytes);
}

enum class FolderChange { Removed, ReplacedByAFile, MovedAway, ReplacedByAnEmptyFolder };

void TestFaults::targetFolderChangesBetweenSteps_data()
{
    QTest::addColumn<bool>("beforeCreation"); // or else between the write and the rename
    QTest::addColumn<bool>("batched");
    QTest::addColumn<FolderChange>("change");
    QTest::addColumn<QString>("message"); // %1: the bitmap's folder; empty: converted

    const QString cannotCreate = "Cannot create file \"%1/12_34_conv.dat\". ";
    const QString cannotWrite = "Cannot write file \"%1/12_34_conv.dat\". ";
    QTest::newRow("removed before the output is created")
        << true << false << FolderChange::Removed << cannotCreate + "No such file or directory";
    QTest::newRow("replaced by a file before the output is created")
        << true << false << FolderChange::ReplacedByAFile << cannotCreate + "Not a directory";
    QTest::newRow("moved away before the output is created")
        << true << false << FolderChange::MovedAway << cannotCreate + "No such file or directory";
    for (const bool batched : {false, true}) {
        const QString how = batched ? " in a batch" : "";
        QTest::addRow("removed before the output is put in place%s", qPrintable(how))
            << false << batched << FolderChange::Removed << cannotWrite + "No such file or directory";
        // The output follows its folder, and so stays beside the bitmap.
        QTest::addRow("moved away before the output is put in place%s", qPrintable(how))
            << false << batched << FolderChange::MovedAway << QString();
        QTest::addRow("moved away and replaced by an empty folder before the output is put in place%s", qPrintable(how))
            << false << batched << FolderChange::ReplacedByAnEmptyFolder << QString();
    }
}

void TestFaults::targetFolderChangesBetweenSteps()
{
    QFETCH(bool, beforeCreation);
    QFETCH(bool, batched);
    QFETCH(FolderChange, change);
    QFETCH(QString, message);

    const QString moved = m_dir->filePath("moved");
    const auto changeFolder = [&] {
        switch (change) {
        case FolderChange::Removed:
            QDir(m_maps).removeRecursively();
            break;
        case FolderChange::ReplacedByAFile:
            QDir(m_maps).removeRecursively();
            writeFileBytes(m_maps, "a file now");
            break;
        case FolderChange::MovedAway:
            QDir().rename(m_maps, moved);
            break;
        case FolderChange::ReplacedByAnEmptyFolder:
            QDir().rename(m_maps, moved);
            QDir().mkdir(m_maps);
            break;
        }
    };
    InterruptedCommitter committer;
    if (beforeCreation) {
        m_job->attachGridReadyStep([&](const THeightGrid &) { changeFolder(); });
    } else {
        committer.batched = batched;
        committer.beforePuttingInPlace = changeFolder;
        m_job->setOutputCommitter(&committer);
    }

    QCOMPARE(jobError(*m_job), message.isEmpty() ? message : message.arg(m_maps));
    QCOMPARE(m_operations->closingCalls(), RecordingOperations::kControlsEnabledAgain);
    QCOMPARE(temporaryFilesUnder(m_dir->path()), QStringList());
    switch (change) {
    case FolderChange::Removed:
    case FolderChange::ReplacedByAFile:
        QCOMPARE(folderEntries(m_dir->path()), change == FolderChange::Removed ? QStringList() : QStringList {"maps"});
        break;
    case FolderChange::MovedAway:
        QCOMPARE(folderEntries(m_dir->path()), QStringList {"moved"});
        QCOMPARE(readFileBytes(moved + '/' + kOutputName), message.isEmpty() ? m_newOutput : m_earlierOutput);
        break;
    case FolderChange::ReplacedByAnEmptyFolder:
        QCOMPARE(folderEntries(m_maps), QStringList());
        QCOMPARE(readFileBytes(moved + '/' + kOutputName), m_newOutput);
        break;
    }
}

enum class OutputKind { Fifo, LinkToAFifoElsewhere };

void TestFaults::outputNameTakenByAnotherKindOfFile_data()
{
    QTest::addColumn<OutputKind>("kind");
    QTest::addColumn<Conditions>("needs");
    QTest::newRow("FIFO") << OutputKind::Fifo << Conditions(Condition::Fifos);
    QTest::newRow("link to a FIFO in another folder")
        << OutputKind::LinkToAFifoElsewhere << Conditions(Condition::Fifos);
}

void TestFaults::outputNameTakenByAnotherKindOfFile()
{
    QFETCH(OutputKind, kind);
    QFETCH(Conditions, needs);
    TESSALINE_SKIP_WITHOUT(needs);

    // A FIFO, a device or a socket is not ours to replace, least of all one that a
    // link makes us reach outside the bitmap's folder.
    const QString output = m_maps + '/' + kOutputName;
    QVERIFY(QFile::remove(output));
    switch (kind) {
    case OutputKind::Fifo:
        QVERIFY(makeFifo(output));
        break;
    case OutputKind::LinkToAFifoElsewhere:
        QVERIFY(makeFifo(m_dir->filePath("elsewhere")));
        QVERIFY(QFile::link(m_dir->filePath("elsewhere"), output));
        break;
    }

    QCOMPARE(jobError(*m_job), QString("Cannot create file \"%1\". It is not a regular file").arg(output));
    QVERIFY(platform::testing::isFifo(output));
    QCOMPARE(temporaryFilesUnder(m_dir->path()), QStringList());
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
