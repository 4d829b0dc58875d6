// The whole job on real bitmap files: the bytes it writes, when it reads each
// control, and how it fails.

#include "AtomicFile.h"
#include "ConversionJob.h"
#include "RecordingOperations.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::folderEntries;
using testsupport::heightFile;
using testsupport::linearHeights;
using testsupport::readFileBytes;
using testsupport::sampleKey;
using testsupport::tableHeights;
using testsupport::writeFileBytes;

class TestConversionJob : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerNumbers_data();
    void headerNumbers();
    void writesTheExactFile_data();
    void writesTheExactFile();
    void zeroGridFileLayout();

    void readsEachControlAtItsMoment();
    void optionSwitchDuringTheTableMethodRunsBoth();
    void optionSwitchDuringTheLinearMethodChangesNothing();
    void mapNameEditDuringTheJobChangesOnlyTheProgress();

    void missingInputChangesNothing_data();
    void missingInputChangesNothing();
    void failures_data();
    void failures();

    void outputNames_data();
    void outputNames();
    void relativePathWritesToTheCurrentFolder();
    void replacesAnExistingOutput();
    void rawReadingTakesAnyFileFromOffset54();
    void secondJobDoesNotInheritTheFirst();
    void gridReadyStepRunsBeforeTheOutputIsCreated();

    void notes_data();
    void notes();
    void notesBelongToTheLastJob();

private:
    QString bitmap(const QString &name, const testsupport::PixelKey &key = sampleKey);

    // The folder is recreated by init and dropped by cleanup, so each test starts with an empty
    // folder.
    std::optional<QTemporaryDir> m_dir;
    // The buffers live across jobs within one test, which lets a test check that one job's heights
    // do not reach the next job's file.
    std::unique_ptr<TConversionBuffers> m_buffers;
    std::unique_ptr<RecordingOperations> m_operations;
    // The job holds references to the operations and the buffers. Because of this, cleanup
    // releases it before anything it refers to is replaced.
    std::unique_ptr<TConversionJob> m_job;
};

void TestConversionJob::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_buffers = std::make_unique<TConversionBuffers>();
    m_operations = std::make_unique<RecordingOperations>();
    m_job = std::make_unique<TConversionJob>(*m_operations, *m_buffers);
}

void TestConversionJob::cleanup()
{
    // The job goes first so it never outlives the folder its files were written in.
    m_job.reset();
    m_dir.reset();
}

QString TestConversionJob::bitmap(const QString &name, const testsupport::PixelKey &key)
{
    return testsupport::geodataBitmapIn(m_dir->path(), name, key);
}

void TestConversionJob::headerNumbers_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("mapNumber1");
    QTest::addColumn<int>("mapNumber2");

    // The header takes characters 1-2 and 4-5 of the file name. For "5_123", "5_" is no number and
    // gives 0, while "23" gives 23.
    QTest::newRow("plain") << "12_34.bmp" << 12 << 34;
    QTest::newRow("first pair rejected") << "5_123.bmp" << 0 << 23;
    QTest::newRow("hex after x") << "x12_3.bmp" << 1 << 0;
    // "-1" is stored in one byte as 255. Likewise "-9" in the row below gives 247.
    QTest::newRow("negative keeps low 8 bits") << "-1_05.bmp" << 255 << 5;
    QTest::newRow("hex after dollar") << "$F_12.bmp" << 15 << 12;
    QTest::newRow("negative second number") << "xF_-9.bmp" << 15 << 247;
    // "0x" has no digit after the prefix, so it counts as unreadable and gives 0.
    QTest::newRow("hex prefix needs a digit") << "0x_12.bmp" << 0 << 12;
    QTest::newRow("blank then digit") << " 7_ 8.bmp" << 7 << 8;
    // A name shorter than five characters gives 0 for any missing part. "9" yields 9 and 0, and
    // "12_3" yields 12 and 3.
    QTest::newRow("short name") << "ab" << 0 << 0;
    QTest::newRow("one character") << "9" << 9 << 0;
    QTest::newRow("four characters") << "12_3" << 12 << 3;
}

void TestConversionJob::headerNumbers()
{
    QFETCH(QString, fileName);
    QFETCH(int, mapNumber1);
    QFETCH(int, mapNumber2);

    const THeightFileHeader header = TConversionJob::headerForFileName(fileName);
    QCOMPARE(int(header.MapNumber1), mapNumber1);
    QCOMPARE(int(header.MapNumber2), mapNumber2);

    // The same numbers reach the file, whatever the map name says.
    m_operations->fileName = bitmap(fileName);
    // The map name differs from the bitmap name, so the written bytes can only come from the file
    // name.
    m_operations->mapName = "out";
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    const QByteArray written = readFileBytes(m_dir->filePath("out_conv.dat"));
    QCOMPARE(written.size(), kHeightFileBytes);
    QCOMPARE(int(quint8(written[0])), mapNumber1);
    QCOMPARE(int(quint8(written[1])), mapNumber2);
}

enum class Methods { Table, Linear, Both, Neither };
enum class Controls { Live, Fixed };

void TestConversionJob::writesTheExactFile_data()
{
    QTest::addColumn<Methods>("methods");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<Controls>("controls");

    for (const Controls controls : {Controls::Live, Controls::Fixed}) {
        const char *live = controls == Controls::Live ? "live" : "fixed";
        // The default multiplier is 23. With 1000, the product no longer fits and must wrap the
        // same way linearHeights does.
        QTest::addRow("linear, start multiplier, %s", live) << Methods::Linear << 23 << controls;
        QTest::addRow("linear, largest multiplier, %s", live) << Methods::Linear << 100 << controls;
        QTest::addRow("linear, product wraps, %s", live) << Methods::Linear << 1000 << controls;
        QTest::addRow("table, %s", live) << Methods::Table << 23 << controls;
        QTest::addRow("both, %s", live) << Methods::Both << 7 << controls;
        QTest::addRow("neither, %s", live) << Methods::Neither << 23 << controls;
    }
}

void TestConversionJob::writesTheExactFile()
{
    QFETCH(Methods, methods);
    QFETCH(int, multiplier);
    QFETCH(Controls, controls);

    // An earlier job leaves its heights in the shared buffers; none of them may
    // reach this job's file.
    m_operations->controlsFixed = controls == Controls::Fixed;
    // The first job uses row ^ column keys and multiplier 61. Its map name is left unset, which is
    // why "_conv.dat" appears among the folder's entries below.
    m_operations->fileName = bitmap("earlier.bmp", [](int row, int column) { return quint8(row ^ column); });
    m_operations->multiplier = 61;
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);

    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = "12_34";
    m_operations->tableSelected = methods == Methods::Table || methods == Methods::Both;
    m_operations->linearSelected = methods == Methods::Linear || methods == Methods::Both;
    m_operations->multiplier = multiplier;
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);

    // With both methods selected, the linear pass runs after the table pass and overwrites every
    // cell. With neither, every cell must be zero and not the earlier job's heights.
    const QByteArray expected = heightFile(12, 34, [&](int row, int column) {
        const int key = sampleKey(row, column);
        switch (methods) {
        case Methods::Table:
            return tableHeights(key);
        case Methods::Linear:
        case Methods::Both:
            return linearHeights(key, multiplier);
        case Methods::Neither:
            return THeightCell {};
        }
        return THeightCell {};
    });
    QCOMPARE(readFileBytes(m_dir->filePath("12_34_conv.dat")), expected);
    QCOMPARE(m_operations->statusText, QString("Done"));
    QCOMPARE(folderEntries(m_dir->path()), (QStringList {"12_34.bmp", "12_34_conv.dat", "_conv.dat", "earlier.bmp"}));
}

void TestConversionJob::zeroGridFileLayout()
{
    // All keys 0 with the table method: every cell unmatched, so every height 0.
    m_operations->fileName = bitmap("ab.bmp", [](int, int) { return quint8(0); });
    m_operations->mapName = "zero";
    m_operations->tableSelected = true;
    m_operations->linearSelected = false;
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);

    const QByteArray written = readFileBytes(m_dir->filePath("zero_conv.dat"));
    // The first 19 bytes are compared literally; the remaining 393215 must all be zero.
    QCOMPARE(written.size(), qsizetype(393234));
    QCOMPARE(written.left(19), QByteArray::fromHex("00 00 80 00 10 00 00 00 00 00 00 00 01 00 00 00 01 00 00"));
    QCOMPARE(written.mid(19), QByteArray(393215, '\0'));
}

void TestConversionJob::readsEachControlAtItsMoment()
{
    // The defaults used here are the linear method alone with multiplier 23.
    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = "12_34";
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);

    const QStringList &log = m_operations->log;
    // The map name is read once for the output name, then by the first progress
    // step; the second option only after the first method was skipped.
    QCOMPARE(log.mid(0, 8),
             (QStringList {"fileName", "fileNameEnabled 0", "convertEnabled 0", "mapName", "tableSelected",
                           "linearSelected", "mapName", "status Generating 0% \"12_34\" Geodata"}));
    // The controls are disabled before any work and enabled again only after "Done".
    QCOMPARE(log.mid(log.size() - 4),
             (QStringList {"status Generating 100% \"12_34\" Geodata", "status Done", "fileNameEnabled 1",
                           "convertEnabled 1"}));
    // Each of these is read exactly once per job, however long the job runs.
    QCOMPARE(log.count("fileName"), 1);
    QCOMPARE(log.count("tableSelected"), 1);
    QCOMPARE(log.count("linearSelected"), 1);
}

void TestConversionJob::optionSwitchDuringTheTableMethodRunsBoth()
{
    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = "12_34";
    m_operations->tableSelected = true;
    m_operations->linearSelected = false;
    // The events are pumped once per cell, so pump 100 falls inside the table pass. The table
    // choice has already been read, but the linear choice is read only after that pass and now
    // sees true.
    m_operations->onEvents = [this](int pump) {
        if (pump == 100) {
            m_operations->tableSelected = false;
            m_operations->linearSelected = true;
        }
    };
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);

    // Two full passes mean two pumps per cell, and the linear heights overwrite the table ones.
    QCOMPARE(m_operations->pumps, 2 * kGridCells);
    QCOMPARE(readFileBytes(m_dir->filePath("12_34_conv.dat")),
             heightFile(12, 34, [](int row, int column) { return linearHeights(sampleKey(row, column), 23); }));
}

void TestConversionJob::optionSwitchDuringTheLinearMethodChangesNothing()
{
    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = "12_34";
    // Both options were read before the linear pass began, so a switch at pump 100 has no effect
    // and only one pass runs.
    m_operations->onEvents = [this](int pump) {
        if (pump == 100) {
            m_operations->tableSelected = true;
            m_operations->linearSelected = false;
        }
    };
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    QCOMPARE(m_operations->pumps, kGridCells);
}

void TestConversionJob::mapNameEditDuringTheJobChangesOnlyTheProgress()
{
    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = "12_34";
    m_operations->onEvents = [this](int pump) {
        // The name feeds every progress step, but the output name was fixed at the start.
        if (pump == 10)
            m_operations->mapName = "99_99";
    };
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    QVERIFY(m_operations->statusTexts.contains("Generating 100% \"99_99\" Geodata"));
    QCOMPARE(folderEntries(m_dir->path()), (QStringList {"12_34.bmp", "12_34_conv.dat"}));
}

void TestConversionJob::missingInputChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such file") << "nothing.bmp";
    QTest::newRow("a folder") << "folder.bmp";
    // An empty value is passed as a null string, not as a path to the folder.
    QTest::newRow("empty value") << "";
}

void TestConversionJob::missingInputChangesNothing()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir("folder.bmp"));
    m_operations->fileName = name.isEmpty() ? QString() : m_dir->filePath(name);
    m_operations->statusText = "before";
    // The grid is filled with a marker so the test can see that the buffers stay untouched.
    m_buffers->grid.fill(THeightCell {1, 2});

    QCOMPARE(m_job->Button1Click(), JobOutcome::NoSuchFile);
    // Only the file name is read: nothing is disabled, no status is shown and no other control is
    // queried.
    QCOMPARE(m_operations->log, QStringList {"fileName"});
    QCOMPARE(m_operations->statusText, QString("before"));
    QCOMPARE(m_buffers->grid[0], (THeightCell {1, 2}));
    QCOMPARE(folderEntries(m_dir->path()), QStringList {"folder.bmp"});
}

enum class JobFailure {
    InputHeld,
    ShortInput,
    OutputNameTakenByFolder,
    MapNameWithSlash,
    MapNameWithNul,
    OutputFolderMissing
};

void TestConversionJob::failures_data()
{
    QTest::addColumn<JobFailure>("failure");
    QTest::addColumn<qsizetype>("inputBytes"); // what a short input keeps
    // The message holds %1 for the folder; for short input, %2 is filled with the byte count in
    // the rows below.
    QTest::addColumn<QString>("message");      // %1: the bitmap's folder
    QTest::addColumn<bool>("progressShown");

    const QString tooShort = "Cannot read file \"%1/12_34.bmp\". The file is %2 bytes long, but a geodata bitmap needs "
                             "at least 196662 bytes";
    QTest::newRow("input held by another process")
        << JobFailure::InputHeld << qsizetype(0)
        << "Cannot open file \"%1/12_34.bmp\". The file is in use by another process" << false;
    QTest::newRow("short input") << JobFailure::ShortInput << qsizetype(1000) << QString(tooShort).replace("%2", "1000")
                                 << false;
    QTest::newRow("input shorter than the header")
        << JobFailure::ShortInput << qsizetype(10) << QString(tooShort).replace("%2", "10") << false;
    QTest::newRow("one byte short") << JobFailure::ShortInput << qsizetype(196661)
                                    << QString(tooShort).replace("%2", "196661") << false;
    QTest::newRow("output name taken by a folder")
        << JobFailure::OutputNameTakenByFolder << qsizetype(0)
        << "Cannot create file \"%1/12_34_conv.dat\". Is a directory" << true;
    QTest::newRow("map name with a delimiter") << JobFailure::MapNameWithSlash << qsizetype(0)
                                               << "Cannot create file \"%1/" + testsupport::kMapNameWithSlash
            + "_conv.dat\". The map name is not a valid file name"
                                               << true;
    QTest::newRow("map name with NUL") << JobFailure::MapNameWithNul << qsizetype(0)
                                       << QString("Cannot create file \"%1/a") + QChar(0)
            + "b_conv.dat\". The map name is not a valid file name"
                                       << true;
    QTest::newRow("output folder missing")
        << JobFailure::OutputFolderMissing << qsizetype(0)
        << "Cannot create file \"%1/gone/12_34_conv.dat\". No such file or directory" << true;
}

void TestConversionJob::failures()
{
    QFETCH(JobFailure, failure);
    QFETCH(qsizetype, inputBytes);
    QFETCH(QString, message);
    QFETCH(bool, progressShown);

    // The bitmap sits one level down, so that a map name climbing out of its
    // folder would show up in a folder no other test touches.
    QVERIFY(QDir(m_dir->path()).mkdir("maps"));
    const QString maps = m_dir->filePath("maps");
    const QString input = bitmap("maps/12_34.bmp");
    m_operations->fileName = input;
    m_operations->mapName = "12_34";
    m_operations->statusText = "before";
    const QByteArray previous = "an earlier, good output";
    // A valid earlier output has to survive every failure untouched, except where a folder takes
    // its name.
    QVERIFY(writeFileBytes(m_dir->filePath("maps/12_34_conv.dat"), previous));

    std::optional<testsupport::HeldFile> holder;
    switch (failure) {
    case JobFailure::InputHeld:
        holder.emplace(input);
        QVERIFY(holder->isHeld());
        break;
    case JobFailure::ShortInput:
        QVERIFY(testsupport::shortenFile(input, inputBytes));
        break;
    case JobFailure::OutputNameTakenByFolder:
        QVERIFY(testsupport::putFolderAt(m_dir->filePath("maps/12_34_conv.dat")));
        break;
    case JobFailure::MapNameWithSlash:
        m_operations->mapName = testsupport::kMapNameWithSlash;
        break;
    case JobFailure::MapNameWithNul:
        m_operations->mapName = QString("a") + QChar(0) + "b";
        break;
    case JobFailure::OutputFolderMissing:
        // The output folder is set to a path that does not exist, while the input stays readable.
        m_job->setOutputFolder(m_dir->filePath("maps/gone"));
        break;
    }
    const QStringList before = folderEntries(maps);

    try {
        m_job->Button1Click();
        // Button1Click must throw; returning any outcome fails the test.
        QFAIL("the job succeeded");
    } catch (const platform::FileError &error) {
        QCOMPARE(error.message(), message.arg(maps));
    }
    // The hold is released before the folder is listed and the earlier output is read back.
    holder.reset();

    // Even after a throw, the controls must be enabled again.
    QCOMPARE(m_operations->closingCalls(), RecordingOperations::kControlsEnabledAgain);
    QCOMPARE(m_operations->statusText,
             progressShown ? QString("Generating 100% \"%1\" Geodata").arg(m_operations->mapName) : QString("before"));
    // No partial or temporary file may remain next to the input.
    QCOMPARE(folderEntries(maps), before);
    // A map name with a slash must not create anything outside the maps folder.
    QCOMPARE(folderEntries(m_dir->path()), QStringList {"maps"});
    if (failure != JobFailure::OutputNameTakenByFolder)
        QCOMPARE(readFileBytes(m_dir->filePath("maps/12_34_conv.dat")), previous);
}

void TestConversionJob::outputNames_data()
{
    QTest::addColumn<QString>("mapName");
    QTest::addColumn<QString>("output");

    QTest::newRow("derived") << "12_34"
                             << "12_34_conv.dat";
    QTest::newRow("typed differently") << "north"
                                       << "north_conv.dat";
    QTest::newRow("empty") << ""
                           << "_conv.dat";
    // The map name is used as it stands: blanks and dots are kept, and a backslash is an ordinary
    // character.
    QTest::newRow("blanks and dots") << ". x ."
                                     << ". x ._conv.dat";
    QTest::newRow("backslash is an ordinary character here") << "a\\b"
                                                             << "a\\b_conv.dat";
}

void TestConversionJob::outputNames()
{
    QFETCH(QString, mapName);
    QFETCH(QString, output);

    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = mapName;
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    QStringList expected {output, "12_34.bmp"};
    expected.sort();
    QCOMPARE(folderEntries(m_dir->path()), expected);
    // The first two bytes are 0x0c and 0x22, that is 12 and 34 from the bitmap's name, whatever
    // the map name is.
    QCOMPARE(readFileBytes(m_dir->filePath(output)).left(2), QByteArray::fromHex("0c22"));
}

void TestConversionJob::relativePathWritesToTheCurrentFolder()
{
    bitmap("12_34.bmp");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_operations->fileName = "12_34.bmp";
    m_operations->mapName = "12_34";
    const JobOutcome outcome = m_job->Button1Click();
    // The current folder is restored before any compare, since a failed QCOMPARE returns at once
    // and would leave it changed for later tests.
    QDir::setCurrent(previous);

    QCOMPARE(outcome, JobOutcome::Converted);
    QCOMPARE(readFileBytes(m_dir->filePath("12_34_conv.dat")).size(), kHeightFileBytes);
}

void TestConversionJob::replacesAnExistingOutput()
{
    // The old file is longer than the new one, so comparing all bytes also proves it was truncated
    // and not just overwritten from the start.
    QVERIFY(writeFileBytes(m_dir->filePath("12_34_conv.dat"), QByteArray(500000, 'x')));
    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = "12_34";
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    QCOMPARE(readFileBytes(m_dir->filePath("12_34_conv.dat")),
             heightFile(12, 34, [](int row, int column) { return linearHeights(sampleKey(row, column), 23); }));
}

void TestConversionJob::rawReadingTakesAnyFileFromOffset54()
{
    // Read raw, whatever the file holds, the bytes from offset 54 are the pixels.
    m_job->setBitmapReading(bitmap::BitmapReading::Raw);
    // 400000 bytes is more than the 196662 a bitmap needs, and no valid header is present. Each
    // byte is its offset modulo 251.
    QByteArray bytes(400000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    QVERIFY(writeFileBytes(m_dir->filePath("12_34.bmp"), bytes));
    m_operations->fileName = m_dir->filePath("12_34.bmp");
    m_operations->mapName = "12_34";
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    QCOMPARE(readFileBytes(m_dir->filePath("12_34_conv.dat")), heightFile(12, 34, [](int row, int column) {
                 // The key for a cell is the byte at 54 plus its pixel offset, taken modulo 251.
                 return linearHeights(int((bitmap::kClassicPixelOffset + pixelOffset(row, column)) % 251), 23);
             }));
}

void TestConversionJob::secondJobDoesNotInheritTheFirst()
{
    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = "first";
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);

    // Keys 0 are outside the palette: the table method writes no cell, and the
    // output must not carry the first job's heights.
    m_operations->fileName = bitmap("56_78.bmp", [](int, int) { return quint8(0); });
    m_operations->mapName = "second";
    m_operations->tableSelected = true;
    m_operations->linearSelected = false;
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    QCOMPARE(readFileBytes(m_dir->filePath("second_conv.dat")),
             heightFile(56, 78, [](int, int) { return THeightCell {}; }));
}

void TestConversionJob::gridReadyStepRunsBeforeTheOutputIsCreated()
{
    m_operations->fileName = bitmap("12_34.bmp");
    m_operations->mapName = "12_34";
    int calls = 0;
    m_job->attachGridReadyStep([&](const THeightGrid &grid) {
        ++calls;
        // grid[0] is cell (1,1) after the linear method has run with multiplier 23.
        QCOMPARE(grid[0], linearHeights(sampleKey(1, 1), 23));
        // The step sees the finished grid while the output file does not yet exist and the status
        // already shows 100%.
        QVERIFY(!QFile::exists(m_dir->filePath("12_34_conv.dat")));
        QCOMPARE(m_operations->statusText, QString("Generating 100% \"12_34\" Geodata"));
    });
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    QCOMPARE(calls, 1);
}

// Which keys a bitmap holds, against the palette's 56 to 165.
enum class Keys { Sample, InPalette, AllOutside, LastCellOutside, EdgeRowsOutside };

testsupport::PixelKey keysOf(Keys keys)
{
    switch (keys) {
    case Keys::Sample:
        return sampleKey;
    case Keys::InPalette:
        // (row + column) % 110 runs from 0 to 109, so every key falls within 56 to 165.
        return [](int row, int column) { return quint8(56 + (row + column) % 110); };
    case Keys::AllOutside:
        return [](int, int) { return quint8(0); };
    case Keys::LastCellOutside:
        // Only cell (256,256) gets 166, one past the palette's end.
        return [](int row, int column) { return quint8(row == 256 && column == 256 ? 166 : 100); };
    case Keys::EdgeRowsOutside:
        // The keys next to either end of the palette, a row each; the rest its ends.
        return [](int row, int) { return quint8(row == 1 ? 55 : row == 2 ? 166 : row % 2 ? 56 : 165); };
    }
    return {};
}

void TestConversionJob::notes_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<Methods>("methods");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QStringList>("notes"); // %1: the bitmap's full path

    // %1 stays in place for the full path, and %4 and %5 are the quoted characters the numbers
    // came from.
    const QString numbers = "\"%1\" gives the map numbers %2 and %3: the header takes them from characters 1-2 and "
                            "4-5 of the file name (%4 and %5), which are not two digits each";
    const QString outside = "\"%1\": %2 cells had keys outside the palette (56 to 165) and were written as 0";

    QTest::newRow("two digits each, linear") << "12_34.bmp" << Methods::Linear << Keys::Sample << QStringList {};
    // "12345" reads 12 from "12" and 45 from "45"; both are two digits, so no note is added.
    QTest::newRow("digits all along") << "12345.bmp" << Methods::Linear << Keys::Sample << QStringList {};
    QTest::newRow("table, every key in the palette")
        << "12_34.bmp" << Methods::Table << Keys::InPalette << QStringList {};
    QTest::newRow("letters before the numbers") << "tile13_24.bmp" << Methods::Linear << Keys::Sample
                                                << QStringList {numbers.arg("%1", "0", "0", "\"ti\"", "\"e1\"")};
    QTest::newRow("one digit before the underscore") << "5_123.bmp" << Methods::Linear << Keys::Sample
                                                     << QStringList {numbers.arg("%1", "0", "23", "\"5_\"", "\"23\"")};
    QTest::newRow("hexadecimal") << "$F_12.bmp" << Methods::Linear << Keys::Sample
                                 << QStringList {numbers.arg("%1", "15", "12", "\"$F\"", "\"12\"")};
    QTest::newRow("negative") << "-1_05.bmp" << Methods::Linear << Keys::Sample
                              << QStringList {numbers.arg("%1", "255", "5", "\"-1\"", "\"05\"")};
    QTest::newRow("blank before a digit") << " 7_ 8.bmp" << Methods::Linear << Keys::Sample
                                          << QStringList {numbers.arg("%1", "7", "8", "\" 7\"", "\" 8\"")};
    QTest::newRow("digits of another script")
        << "\uFF11\uFF12_\uFF13\uFF14.bmp" << Methods::Linear << Keys::Sample
        << QStringList {numbers.arg("%1", "0", "0", "\"\uFF11\uFF12\"", "\"\uFF13\uFF14\"")};
    QTest::newRow("table, no key in the palette")
        << "12_34.bmp" << Methods::Table << Keys::AllOutside << QStringList {outside.arg("%1", "65,536")};
    // A count of one takes the singular wording.
    QTest::newRow("table, one key past the palette")
        << "12_34.bmp" << Methods::Table << Keys::LastCellOutside
        << QStringList {"\"%1\": 1 cell had a key outside the palette (56 to 165) and was written as 0"};
    QTest::newRow("table, the keys next to the palette's ends")
        << "12_34.bmp" << Methods::Table << Keys::EdgeRowsOutside << QStringList {outside.arg("%1", "512")};
    // With both methods, the linear pass writes every cell after the table pass. No cell stays
    // outside the palette's result, so no note is added.
    QTest::newRow("table, then linear over every cell")
        << "12_34.bmp" << Methods::Both << Keys::AllOutside << QStringList {};
    QTest::newRow("linear writes every key") << "12_34.bmp" << Methods::Linear << Keys::AllOutside << QStringList {};
    QTest::newRow("both notes, the file name's first")
        << "ab.bmp" << Methods::Table << Keys::AllOutside
        << QStringList {numbers.arg("%1", "0", "0", "\"ab\"", "\"bm\""), outside.arg("%1", "65,536")};
}

void TestConversionJob::notes()
{
    QFETCH(QString, fileName);
    QFETCH(Methods, methods);
    QFETCH(Keys, keys);
    QFETCH(QStringList, notes);

    const QString input = bitmap(fileName, keysOf(keys));
    for (QString &note : notes)
        note.replace("%1", input);
    m_operations->fileName = input;
    m_operations->mapName = "out";
    m_operations->tableSelected = methods == Methods::Table || methods == Methods::Both;
    m_operations->linearSelected = methods == Methods::Linear || methods == Methods::Both;
    // The same job runs with controlsFixed off and then on, and both runs must give the same
    // notes.
    for (const Controls controls : {Controls::Live, Controls::Fixed}) {
        m_operations->controlsFixed = controls == Controls::Fixed;
        QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
        QCOMPARE(m_job->notes(), notes);
        // A note is no failure: the job ends as any other.
        QCOMPARE(m_operations->statusText, QString("Done"));
    }
}

void TestConversionJob::notesBelongToTheLastJob()
{
    // The map name is left unset, and "ab.bmp" with all keys 0 gives one note for the name and one
    // for the palette.
    m_operations->fileName = bitmap("ab.bmp", keysOf(Keys::AllOutside));
    m_operations->tableSelected = true;
    m_operations->linearSelected = false;
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    QCOMPARE(m_job->notes().size(), 2);

    m_operations->fileName = m_dir->filePath("missing.bmp");
    QCOMPARE(m_job->Button1Click(), JobOutcome::NoSuchFile);
    // A job that stops at a missing file still clears the notes of the job before it.
    QCOMPARE(m_job->notes(), QStringList {});

    m_operations->fileName = bitmap("ab.bmp", keysOf(Keys::AllOutside));
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    m_operations->fileName = bitmap("12_34.bmp", keysOf(Keys::InPalette));
    QCOMPARE(m_job->Button1Click(), JobOutcome::Converted);
    // A later job with nothing to report leaves no notes, even though the job before it had two.
    QCOMPARE(m_job->notes(), QStringList {});
}

QTEST_GUILESS_MAIN(TestConversionJob)
#include "tst_conversionjob.moc"
