// What the platform layer does on Windows that no POSIX system has: paths with
// drive letters, shares and either separator, files held by other programs
// through share modes, names the system reserves for devices, attributes, and
// file identity by volume and file id. Built and run only for Windows.
#include "AtomicFile.h"
#include "FileError.h"
#include "FolderFiles.h"
#include "OutputTarget.h"
#include "SysUtils.h"
#include "TFileStream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <thread>

#include <windows.h>

using namespace platform;

namespace {

// Another program's hold on a file, by its share mode.
class OtherProgramsHandle {
public:
    // Opens with OPEN_ALWAYS, so the file is created if it is absent. The share mode says what any
    // later open may do while this handle is held. On failure the handle stays
    // INVALID_HANDLE_VALUE and GetLastError holds the reason, which bitmapBeingRead checks.
    OtherProgramsHandle(const QString &path, DWORD access, DWORD share)
        : m_handle(::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), access,
                                 share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~OtherProgramsHandle() { release(); }
    // Copies are deleted because two owners of one handle would close it twice.
    OtherProgramsHandle(const OtherProgramsHandle &) = delete;
    OtherProgramsHandle &operator=(const OtherProgramsHandle &) = delete;

    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Swapping in INVALID_HANDLE_VALUE makes a second call do nothing, so an explicit release,
    // even from another thread as in replacingHeldTarget, is not followed by a second close in the
    // destructor.
    void release()
    {
        if (isOpen())
            ::CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE m_handle;
};

// Turns forward slashes into backslashes, so paths built with QDir compare equal to the
// Windows-style strings the tests expect.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The QFile closes when it goes out of scope, so the bytes are on disk and no handle of ours is
// left open when the caller takes its own hold.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Returns an empty array when the open fails, for example while another handle denies sharing, so
// a comparison fails instead of throwing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Any FileError from create, write or commit reaches the test; the reserved-name and read-only
// cases depend on that.
void writeAtomically(const QString &path, const QByteArray &bytes)
{
    AtomicFile file = AtomicFile::create(path);
    file.write(bytes.constData(), bytes.size());
    file.commit();
}

// Hidden files are included, so a leftover scratch file matching ".tessaline-*" is found even when
// its hidden attribute is set.
QStringList temporaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".tessaline-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// QTest runs each slot in turn; a slot with a _data partner runs once per row that the partner
// adds.
class TestWin32Platform : public QObject {
    Q_OBJECT

private slots:
    void pathParts_data();
    void pathParts();
    void fullPaths_data();
    void fullPaths();
    void nonAsciiNames();
    void bitmapHeldForWriting();
    void bitmapBeingRead();
    void reservedNames_data();
    void reservedNames();
    void replacingHeldTarget_data();
    void replacingHeldTarget();
    void attributesKept();
    void identityByVolumeAndFileId();
};

// Each row keeps the trailing separator on the folder, so folder plus name gives back the exact
// path. "C:12_34.bmp" splits into "C:" and the name, meaning the drive's current folder.
void TestWin32Platform::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("drive and backslashes") << "C:\\maps\\12_34.bmp"
                                           << "C:\\maps\\"
                                           << "12_34.bmp";
    QTest::newRow("forward slashes") << "C:/maps/12_34.bmp"
                                     << "C:/maps/"
                                     << "12_34.bmp";
    QTest::newRow("both separators") << "D:\\maps/north\\12_34.bmp"
                                     << "D:\\maps/north\\"
                                     << "12_34.bmp";
    QTest::newRow("drive's current folder") << "C:12_34.bmp"
                                            << "C:"
                                            << "12_34.bmp";
    QTest::newRow("share") << "\\\\server\\maps\\12_34.bmp"
                           << "\\\\server\\maps\\"
                           << "12_34.bmp";
    QTest::newRow("name alone") << "12_34.bmp"
                                << ""
                                << "12_34.bmp";
}

void TestWin32Platform::pathParts()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(ExtractFilePath(path), folder);
    QCOMPARE(ExtractFileName(path), name);
    QCOMPARE(joinPath(folder, name), path);
    // A folder part is present exactly when the path points elsewhere: "name alone" gives false,
    // and even "C:12_34.bmp" gives true.
    QCOMPARE(namesAnotherFolder(path), !folder.isEmpty());
}

void TestWin32Platform::fullPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // empty: in the current folder
    QTest::newRow("drive's root") << "C:\\maps\\12_34.bmp"
                                  << "C:\\maps\\12_34.bmp";
    QTest::newRow("share") << "\\\\server\\maps\\12_34.bmp"
                           << "\\\\server\\maps\\12_34.bmp";
    QTest::newRow("relative") << "12_34.bmp" << QString();
}

void TestWin32Platform::fullPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // A relative row's expectation depends on the folder the test runs from, so it is built at run
    // time from the current folder.
    if (expected.isEmpty())
        expected = joinPath(native(QDir::currentPath()), path);
    QCOMPARE(fullPath(path), expected);
}

// A non-ASCII name and UTF-8 content go through the atomic write, the existence check, the stream
// and folder expansion, so every one of them must handle wide paths.
void TestWin32Platform::nonAsciiNames()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = native(folder.filePath(QStringLiteral("Höhen_12_34.bmp")));
    const QByteArray bytes = QByteArrayLiteral("Ω ∞ 高さ");
    writeAtomically(path, bytes);

    QVERIFY(FileExists(path));
    TFileStream stream = TFileStream::openForReading(path);
    QByteArray read(bytes.size(), '\0');
    // readAt returns the count read; a full count shows that no bytes were lost.
    QCOMPARE(stream.readAt(0, read.data(), read.size()), bytes.size());
    QCOMPARE(read, bytes);
    // The temporary folder holds only this file, so the expansion must list exactly that path,
    // spelled as written, and no errors.
    const FolderExpansion expansion = expandFolders({native(folder.path())}, {QStringLiteral(".bmp")});
    QCOMPARE(expansion.files, QStringList {path});
    QVERIFY(expansion.errors.isEmpty());
}

void TestWin32Platform::bitmapHeldForWriting()
{
    QTemporaryDir folder;
    const QString path = native(folder.filePath(QStringLiteral("12_34.bmp")));
    writeFile(path, QByteArray(64, 'x'));
    // The other program writes while sharing reading and writing. A new open still fails unless it
    // shares the write access already granted, so a sharing violation shows that the reader
    // refuses to share writing.
    const OtherProgramsHandle writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    QVERIFY(writer.isOpen());
    try {
        TFileStream::openForReading(path);
        // This line runs only if the open succeeded; the stream is a temporary that closes at
        // once.
        QFAIL("opened a bitmap another program is writing");
    } catch (const FileError &error) {
        // The message combines the path with the system's text for the error code.
        QCOMPARE(error.message(),
                 QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemReason(ERROR_SHARING_VIOLATION)));
    }
}

void TestWin32Platform::bitmapBeingRead()
{
    QTemporaryDir folder;
    const QString path = native(folder.filePath(QStringLiteral("12_34.bmp")));
    writeFile(path, QByteArray(64, 'x'));
    // The stream lives until the test ends, so its share mode is in force for both checks below.
    const TFileStream stream = TFileStream::openForReading(path);
    // No one starts writing it meanwhile; others may read it.
    QVERIFY(!OtherProgramsHandle(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).isOpen());
    // The failed handle's destructor closes nothing because isOpen is false, so the last error
    // still comes from CreateFileW.
    QCOMPARE(::GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // This open shares only reading, so it succeeds only if the stream holds no write access.
    QVERIFY(OtherProgramsHandle(path, GENERIC_READ, FILE_SHARE_READ).isOpen());
}

// Device names are reserved whatever their case, extension or trailing blanks. Longer names that
// merely begin with a device name are ordinary.
void TestWin32Platform::reservedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reserved");
    QTest::newRow("CON") << "CON" << true;
    QTest::newRow("nul in lower case") << "nul" << true;
    QTest::newRow("COM1 with an extension") << "COM1.dat" << true;
    QTest::newRow("LPT9 with blanks") << "LPT9 .dat" << true;
    QTest::newRow("AUX_conv.dat is a name") << "AUX_conv.dat" << false;
    QTest::newRow("COM10 is a name") << "COM10" << false;
    QTest::newRow("CONSOLE is a name") << "CONSOLE.dat" << false;
}

// Either the write succeeds and reads back, or it throws the device-name message, and only for
// reserved rows. In both cases no scratch file may remain.
void TestWin32Platform::reservedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, reserved);
    QTemporaryDir folder;
    const QString path = native(folder.filePath(name));
    try {
        writeAtomically(path, QByteArrayLiteral("heights"));
        QVERIFY(!reserved);
        QCOMPARE(readFile(path), QByteArrayLiteral("heights"));
    } catch (const FileError &error) {
        QVERIFY2(reserved, qPrintable(error.message()));
        QCOMPARE(error.message(),
                 QStringLiteral("Cannot create file \"%1\". It is the name of a device, reserved "
                                "by Windows in every folder")
                     .arg(path));
    }
    QVERIFY(temporaryFiles(folder.path()).isEmpty());
}

void TestWin32Platform::replacingHeldTarget_data()
{
    QTest::addColumn<int>("holdMilliseconds"); // -1: held past every retry
    QTest::newRow("held for a moment") << 150;
    QTest::newRow("held throughout") << -1;
}

// Share mode 0 locks out every other open after the new content is written but before commit.
// Released after 150 ms, commit must wait it out and succeed. Never released, it must fail and
// leave the old content.
void TestWin32Platform::replacingHeldTarget()
{
    QFETCH(int, holdMilliseconds);
    QTemporaryDir folder;
    const QString path = native(folder.filePath(QStringLiteral("12_34_conv.dat")));
    writeFile(path, QByteArrayLiteral("old heights"));

    AtomicFile file = AtomicFile::create(path);
    file.write("new heights", 11);
    OtherProgramsHandle holder(path, GENERIC_READ, 0);
    QVERIFY(holder.isOpen());
    // std::async's future blocks in its destructor, and holder is declared first, so holder
    // outlives the thread even if a check returns early.
    std::future<void> letGo;
    if (holdMilliseconds >= 0) {
        letGo = std::async(std::launch::async, [&holder, holdMilliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMilliseconds));
            holder.release();
        });
    }
    try {
        file.commit();
        QVERIFY(holdMilliseconds >= 0);
        // Joins the releasing thread before the file is read.
        letGo.wait();
        QCOMPARE(readFile(path), QByteArrayLiteral("new heights"));
    } catch (const FileError &error) {
        QVERIFY2(holdMilliseconds < 0, qPrintable(error.message()));
        QVERIFY(error.message().startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(path)));
        // Release comes first because readFile cannot open a file held with share mode 0 and would
        // return an empty array.
        holder.release();
        QCOMPARE(readFile(path), QByteArrayLiteral("old heights"));
    }
    QVERIFY(temporaryFiles(folder.path()).isEmpty());
}

void TestWin32Platform::attributesKept()
{
    QTemporaryDir folder;
    const QString path = native(folder.filePath(QStringLiteral("12_34_conv.dat")));
    const std::wstring name = path.toStdWString();
    writeFile(path, QByteArrayLiteral("old"));
    // Hidden and archive are both set, but only hidden is checked after the replacement.
    QVERIFY(::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    writeAtomically(path, QByteArrayLiteral("new"));
    QCOMPARE(readFile(path), QByteArrayLiteral("new"));
    QVERIFY(::GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_HIDDEN);

    // A read-only output is its owner's to protect.
    QVERIFY(::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    // The write must refuse, and the content must stay as it was.
    QVERIFY_THROWS_EXCEPTION(FileError, writeAtomically(path, QByteArrayLiteral("newer")));
    QCOMPARE(readFile(path), QByteArrayLiteral("new"));
    ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The same file reached by "..", by forward slashes or in upper case must give one identity. A
// sibling with identical bytes must not, so identity never comes from content.
void TestWin32Platform::identityByVolumeAndFileId()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("tiles")));
    const QString path = native(folder.filePath(QStringLiteral("tiles/12_34.bmp")));
    writeFile(path, QByteArrayLiteral("bitmap"));
    writeFile(folder.filePath(QStringLiteral("tiles/12_35.bmp")), QByteArrayLiteral("bitmap"));

    const std::optional<FileIdentity> identity = fileIdentity(path);
    QVERIFY(identity);
    QCOMPARE(fileIdentity(native(folder.filePath(QStringLiteral("tiles/../tiles/12_34.bmp")))), identity);
    QCOMPARE(fileIdentity(folder.filePath(QStringLiteral("tiles/12_34.bmp"))), identity);
    // This works because Windows looks up names without regard to case.
    QCOMPARE(fileIdentity(path.toUpper()), identity);
    QVERIFY(fileIdentity(native(folder.filePath(QStringLiteral("tiles/12_35.bmp")))) != identity);

    // An output named through ".." is the file it leads to.
    const OutputTarget target
        = resolveOutputTarget(native(folder.filePath(QStringLiteral("tiles/../tiles/12_34.bmp"))));
    QVERIFY(target.existing);
    QCOMPARE(target.existing->identity, *identity);
    QVERIFY(target.existing->isRegularFile);
}

// Creates a QCoreApplication rather than a GUI application and runs every slot of the class.
QTEST_GUILESS_MAIN(TestWin32Platform)
#include "tst_win32platform.moc"
