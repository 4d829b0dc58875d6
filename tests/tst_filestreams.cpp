// The input stream and the all-or-nothing output file: their error texts, and
// that no failure leaves a stray or half-written file behind.

#include "AtomicFile.h"
#include "SysUtils.h"
#include "TFileStream.h"
#include "TestSupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace platform;
using platform::testing::Condition;
using platform::testing::Conditions;
using testsupport::folderEntries;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

// Checks TFileStream::openForReading and AtomicFile; each failure must throw a FileError whose
// message names the path and gives a reason.
class TestFileStreams : public QObject {
    Q_OBJECT

private slots:
    // init runs before every test function, so each one starts with a fresh, empty temporary
    // folder; emplace destroys the previous folder first, which removes its files.
    void init();

    void openFailures_data();
    void openFailures();
    void openFailsWhileAnotherProcessHoldsTheFile();
    void readStopsAtTheEnd();

    void createFailures_data();
    void createFailures();
    void writeProtectedOutputIsKept();
    void commitReplacesAndKeepsPermissions();
    void uncommittedFileLeavesNothing();
    void batchCommitsEveryFileInOrder();

private:
    // Held in an optional so that init can replace it before each test function.
    std::optional<QTemporaryDir> m_dir;
};

void TestFileStreams::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

enum class InputKind { Missing, Folder, Fifo, Device };

void TestFileStreams::openFailures_data()
{
    QTest::addColumn<InputKind>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<Conditions>("needs");

    // The reason follows the path in the message; rows that need Conditions are skipped where the
    // system lacks fifos or devices.
    QTest::newRow("missing") << InputKind::Missing << "No such file or directory" << Conditions();
    QTest::newRow("folder") << InputKind::Folder << "Is a directory" << Conditions();
    // Opening a fifo must fail at once with this reason instead of waiting for a writer.
    QTest::newRow("fifo does not block") << InputKind::Fifo << "It is not a regular file"
                                         << Conditions(Condition::Fifos);
    QTest::newRow("device") << InputKind::Device << "It is not a regular file" << Conditions(Condition::Devices);
}

void TestFileStreams::openFailures()
{
    QFETCH(InputKind, kind);
    QFETCH(QString, reason);
    QFETCH(Conditions, needs);
    // Skips the row when the system lacks what it needs.
    TESSALINE_SKIP_WITHOUT(needs);

    // For Missing nothing is made, so the path does not exist.
    QString path = m_dir->filePath("input");
    switch (kind) {
    case InputKind::Missing:
        break;
    case InputKind::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case InputKind::Fifo:
        QVERIFY(testsupport::makeFifo(path));
        break;
    case InputKind::Device:
        // The device's own path replaces the folder path, so the expected message names the
        // device.
        path = platform::testing::endlessDevice();
        break;
    }

    try {
        TFileStream::openForReading(path);
        // Reached only if openForReading returned instead of throwing.
        QFAIL("opened");
    } catch (const FileError &error) {
        QCOMPARE(error.message(), QString("Cannot open file \"%1\". %2").arg(path, reason));
    }
}

void TestFileStreams::openFailsWhileAnotherProcessHoldsTheFile()
{
    const QString path = m_dir->filePath("held.bmp");
    QVERIFY(writeFileBytes(path, "data"));
    // HeldFile keeps the file held by another process until release is called.
    testsupport::HeldFile holder(path);
    QVERIFY(holder.isHeld());

    try {
        TFileStream::openForReading(path);
        QFAIL("opened");
    } catch (const FileError &error) {
        // Released before the compare, so the other process is gone even if the compare fails and
        // returns from the function.
        holder.release();
        QCOMPARE(error.message(), QString("Cannot open file \"%1\". The file is in use by another process").arg(path));
    }
    holder.release();
    // Once the other holder is gone the file opens again.
    TFileStream::openForReading(path);
}

void TestFileStreams::readStopsAtTheEnd()
{
    const QString path = m_dir->filePath("ten");
    QVERIFY(writeFileBytes(path, "0123456789"));
    TFileStream stream = TFileStream::openForReading(path);
    char buffer[16] = {};
    // Reading 16 bytes at offset 4 of a 10-byte file returns the 6 bytes that remain; at offset
    // 54, past the end, it returns 0 instead of failing.
    QCOMPARE(stream.readAt(4, buffer, 16), qint64(6));
    QCOMPARE(QByteArray(buffer, 6), QByteArray("456789"));
    QCOMPARE(stream.readAt(54, buffer, 16), qint64(0));
    QCOMPARE(stream.size(), qint64(10));
}

void TestFileStreams::createFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // Each name is made relative to the fresh folder; "taken" is a folder and "plain" a file, both
    // made before the call.
    QTest::newRow("missing folder") << "no/such/folder/x_conv.dat"
                                    << "No such file or directory";
    QTest::newRow("name taken by a folder") << "taken"
                                            << "Is a directory";
    // 300 characters are more than the usual 255-byte limit for one name.
    QTest::newRow("name too long") << QString(300, u'n') << "File name too long";
    QTest::newRow("folder is a file") << "plain/x_conv.dat"
                                      << "Not a directory";
}

void TestFileStreams::createFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // Made before the listing, so the listing after the call is compared against a folder that
    // already holds them.
    QVERIFY(QDir(m_dir->path()).mkdir("taken"));
    QVERIFY(writeFileBytes(m_dir->filePath("plain"), "x"));
    const QStringList before = folderEntries(m_dir->path());

    const QString path = m_dir->filePath(name);
    try {
        AtomicFile::create(path);
        QFAIL("created");
    } catch (const FileError &error) {
        QCOMPARE(error.message(), QString("Cannot create file \"%1\". %2").arg(path, reason));
    }
    // A failed create must leave no temporary or partial file in the folder.
    QCOMPARE(folderEntries(m_dir->path()), before);
}

void TestFileStreams::writeProtectedOutputIsKept()
{
    const QString path = m_dir->filePath("kept_conv.dat");
    QVERIFY(writeFileBytes(path, "protected"));

    // Permissions do not stop root; the immutable attribute does.
    const bool root = platform::testing::isPrivileged();
    // Permissions do not stop root, so chattr +i is used instead; if that fails, the test is
    // skipped rather than run without protection.
    if (root && QProcess::execute("chattr", {"+i", path}) != 0)
        QSKIP("cannot make a file immutable here (chattr +i)");
    if (!root)
        QVERIFY(platform::testing::setPermissions(path, 0444));
    // The guard clears the attribute on every exit, a failed compare included, so that the
    // temporary folder can be removed.
    const auto unprotect = qScopeGuard([&] {
        if (root)
            QProcess::execute("chattr", {"-i", path});
    });

    try {
        AtomicFile::create(path);
        QFAIL("created");
    } catch (const FileError &error) {
        // The expected reason depends on the protection: EPERM for an immutable file, EACCES for a
        // file without write permission.
        QCOMPARE(error.message(),
                 QString("Cannot create file \"%1\". %2").arg(path, systemReason(root ? EPERM : EACCES)));
    }
    QCOMPARE(readFileBytes(path), QByteArray("protected"));
    // The original file is the only entry, so no temporary file was left behind.
    QCOMPARE(folderEntries(m_dir->path()), QStringList {"kept_conv.dat"});
}

void TestFileStreams::commitReplacesAndKeepsPermissions()
{
    const QString path = m_dir->filePath("out.dat");
    QVERIFY(writeFileBytes(path, "old contents"));
    QVERIFY(platform::testing::setPermissions(path, 0640));

    // Until commit, the target keeps its old bytes while the new ones are written.
    AtomicFile file = AtomicFile::create(path);
    file.write("new", 3);
    QCOMPARE(readFileBytes(path), QByteArray("old contents"));
    file.commit();

    QCOMPARE(readFileBytes(path), QByteArray("new"));
    // After commit the file keeps the old file's 0640 mode instead of getting a default one.
    QCOMPARE(platform::testing::ownershipOf(path).permissions & 0777, 0640u);
    // Only out.dat remains, with no temporary file beside it.
    QCOMPARE(folderEntries(m_dir->path()), QStringList {"out.dat"});
}

void TestFileStreams::uncommittedFileLeavesNothing()
{
    const QString path = m_dir->filePath("out.dat");
    QVERIFY(writeFileBytes(path, "old contents"));
    {
        // Destroying an AtomicFile without commit discards what was written.
        AtomicFile file = AtomicFile::create(path);
        file.write("partial", 7);
    }
    QCOMPARE(readFileBytes(path), QByteArray("old contents"));
    QCOMPARE(folderEntries(m_dir->path()), QStringList {"out.dat"});

    {
        // A target that did not exist before is not created either.
        AtomicFile file = AtomicFile::create(m_dir->filePath("fresh.dat"));
        file.write("partial", 7);
    }
    QCOMPARE(folderEntries(m_dir->path()), QStringList {"out.dat"});
}

void TestFileStreams::batchCommitsEveryFileInOrder()
{
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    // a.dat appears twice, so the batch must handle the same target more than once.
    const QStringList names {"a.dat", "sub/b.dat", "a.dat"};
    AtomicFileBatch batch;
    for (int i = 0; i < names.size(); ++i) {
        AtomicFile file = AtomicFile::create(m_dir->filePath(names[i]));
        const QByteArray contents = QByteArray::number(i);
        file.write(contents.constData(), contents.size());
        // The file is moved into the batch, which owns it until commitAll.
        batch.add(std::move(file));
    }
    QCOMPARE(batch.size(), qsizetype(3));
    // Nothing reaches the target before commitAll.
    QVERIFY(!QFile::exists(m_dir->filePath("a.dat")));

    // commitAll returns one Result per added file, in the order the files were added, each with
    // its path and no error on success.
    const std::vector<AtomicFileBatch::Result> results = batch.commitAll();
    QCOMPARE(results.size(), std::size_t(3));
    for (std::size_t i = 0; i < results.size(); ++i) {
        QCOMPARE(results[i].path, m_dir->filePath(names[int(i)]));
        QVERIFY(!results[i].error);
    }
    // The later file of the same name wins, as if converted one after the other.
    QCOMPARE(readFileBytes(m_dir->filePath("a.dat")), QByteArray("2"));
    QCOMPARE(readFileBytes(m_dir->filePath("sub/b.dat")), QByteArray("1"));
    // Only the two targets remain, with no temporary file, and the batch is empty after
    // committing.
    QCOMPARE(folderEntries(m_dir->path()), (QStringList {"a.dat", "sub"}));
    QCOMPARE(batch.size(), qsizetype(0));
}

QTEST_GUILESS_MAIN(TestFileStreams)
#include "tst_filestreams.moc"
