// What the tests and the benchmarks ask of the operating system beyond what the
// programs ask: real faults set up behind small guards (a full disk, a
// file-size limit, a FIFO, another user's file, a folder bound at a second
// place), a program run on a terminal or under a low limit of open files, a
// request to stop sent to a program, a program's time. Target
// tessaline_platform_testing: linked by tests/ and bench/ only, never by a
// program.
//
// Not every system can make every condition, nor every process (mounting and
// acting as another user need root): availableConditions() says which this one
// can, so that a test needing one skips visibly where it cannot be made.
#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::testing {

enum class Condition : unsigned {
    Mounting = 0x1,      // a small file system of its own, a folder bound at a second place
    FileSizeLimit = 0x2, // writes past a size fail, as on a device that takes only so many bytes
    Fifos = 0x4,         // a FIFO, which blocks whoever opens it for reading
    Devices = 0x8,       // a device file, which never ends
    OtherUsers = 0x10,   // files made as, or given to, another user
};
Q_DECLARE_FLAGS(Conditions, Condition)
Q_DECLARE_OPERATORS_FOR_FLAGS(Conditions)

// The conditions this system can make for this process.
Conditions availableConditions();

// Why a test that needs these conditions cannot run here; empty when it can.
QString missingConditions(Conditions needed);

// Whether this process may act for any user (root).
bool isPrivileged();

// A file system of the given size mounted at path (made when missing),
// unmounted again however the test ends.
class SmallFileSystem {
public:
    SmallFileSystem(const QString &path, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    QString m_error;
};

// A folder bound at another place, so that one file has two names that no
// link explains; undone however the test ends.
class BoundFolder {
public:
    BoundFolder(const QString &folder, const QString &place);
    ~BoundFolder();
    BoundFolder(const BoundFolder &) = delete;
    BoundFolder &operator=(const BoundFolder &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_place;
    bool m_mounted = false;
    QString m_error;
};

// Writes of this process beyond the given size fail ("File too large"), as on
// a device that takes only so many bytes, until the guard goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    quint64 m_previousSoft = 0;
    quint64 m_previousHard = 0;
    void (*m_previousHandler)(int) = nullptr;
};

// A FIFO at the path.
bool makeFifo(const QString &path);
bool isFifo(const QString &path);

// The path of a device that reads as endless zeros.
QString endlessDevice();

// Another user, for files planted by someone else: nobody.
inline constexpr quint32 kOtherUser = 65534;
inline constexpr quint32 kOtherGroup = 65534;

// Runs a command as the other user; false where that is not possible here (it
// needs root and setpriv).
bool runAsOtherUser(const QStringList &command);

// Who owns the entry at a path (a link itself, not what it leads to), and its
// permission bits; all zero when there is none.
struct Ownership {
    quint32 user = 0;
    quint32 group = 0;
    unsigned permissions = 0; // as chmod takes them, 0640
    bool isLink = false;
};
Ownership ownershipOf(const QString &path);
bool setOwner(const QString &path, quint32 user, quint32 group);
bool setPermissions(const QString &path, unsigned permissions);

// Bits for setPermissions: a folder everyone may write to where only an
// entry's owner may remove it, as the system's shared temporary folder.
inline constexpr unsigned kSharedFolderPermissions = 01777;

// Another process's advisory lock on a file this process holds open (by
// QFile::handle()); false when it is refused.
enum class FileLock { Shared, Exclusive };
bool lockOpenFile(int handle, FileLock lock);

// What a program run left: its exit status (-1 when it did not exit
// normally) and everything it wrote.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program in a folder to its end, its arguments passed as the bytes
// they are, with at most fileLimit files open when one is given; what it
// writes goes through the files outFile and errFile.
int runWithFileLimit(const QByteArray &program, const QList<QByteArray> &arguments, const QString &folder,
                     const QString &outFile, const QString &errFile, std::optional<int> fileLimit);

// Runs a program in a folder (a minute at most) with its standard error on a
// terminal; err holds what the terminal received, lines ending in "\r\n".
ProgramRun runOnTerminal(const QString &program, const QStringList &arguments, const QString &folder);

// Asks a running program to stop, as Ctrl+C on its terminal does; false for a
// program that is no longer running.
bool requestStop(qint64 processId);

// A command's wall time and the processor time it used (its own threads and
// children included), or nothing when it could not be started.
struct TimedRun {
    int exitStatus = 0; // 128 + the signal's number for a program ended by one
    qint64 wallMicroseconds = 0;
    qint64 userMicroseconds = 0;
    qint64 systemMicroseconds = 0;
};
std::optional<TimedRun> runTimed(char *const *command);

// How many files this process holds open now, counting the one the count
// itself opens.
int openFileCount();

// Whether a library whose file name holds the text is loaded into this
// process.
bool isLibraryLoaded(const QByteArray &name);

// A writable folder held in memory, where writes and flushes cost nothing, or
// nothing where there is none.
std::optional<QString> memoryFolder();

// A file that takes whatever is written to it and keeps none of it.
QString nullDevice();

// What a plain program does that does not care for durability, calling the
// system directly, for the benchmarks' baselines: read count bytes at offset
// of a file; write a temporary file beside target and rename it over target,
// flushing nothing. Each returns what failed and why, or nothing.
std::optional<QString> readPlainly(const QByteArray &path, qint64 offset, char *data, qint64 count);
std::optional<QString> replacePlainly(const QByteArray &target, const char *data, qint64 size);

} // namespace platform::testing
