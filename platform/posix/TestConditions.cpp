// Mounting (mount, umount2) and /proc are Linux's; the rest is POSIX.
#include "TestConditions.h"

#include "FileNames.h"
#include "SysUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform::testing {

namespace {

// A readable device here makes Condition::Devices available.
constexpr const char *kEndlessDevice = "/dev/zero";
constexpr int kProgramDeadlineMilliseconds = 60000;

// Gives the text that missingConditions lists for each condition not available.
QString describe(Condition condition)
{
    switch (condition) {
    case Condition::Mounting:
        return QStringLiteral("mounting a file system (root only)");
    case Condition::FileSizeLimit:
        return QStringLiteral("a limit of file sizes");
    case Condition::Fifos:
        return QStringLiteral("FIFOs");
    case Condition::Devices:
        return QStringLiteral("device files");
    case Condition::OtherUsers:
        return QStringLiteral("acting as another user (root only)");
    }
    return {};
}

qint64 microseconds(const timeval &time)
{
    // For example, 2 s and 500 µs give 2000500.
    return qint64(time.tv_sec) * 1000000 + time.tv_usec;
}

qint64 nowMicroseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The clock is monotonic, so a change of the system time does not skew measured runs.
    // Nanoseconds are truncated to microseconds.
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::optional<QString> failure(const char *what, const QByteArray &path)
{
    // errno is read here, so this must be called right after the failing call.
    return QStringLiteral("%1 %2: %3").arg(QString::fromUtf8(what), decodeFileName(path), systemReason(errno));
}

} // namespace

Conditions availableConditions()
{
    // The file size limit and FIFOs are always offered. Devices depend on the device being
    // readable, and mounting and other users depend on running as root.
    Conditions available = Condition::FileSizeLimit | Condition::Fifos;
    if (::access(kEndlessDevice, R_OK) == 0)
        available |= Condition::Devices;
    if (isPrivileged())
        available |= Condition::Mounting | Condition::OtherUsers;
    return available;
}

QString missingConditions(Conditions needed)
{
    const Conditions available = availableConditions();
    QStringList missing;
    // This list's order is the order of the descriptions in the message.
    for (const Condition condition :
         {Condition::Mounting, Condition::FileSizeLimit, Condition::Fifos, Condition::Devices, Condition::OtherUsers}) {
        if (needed.testFlag(condition) && !available.testFlag(condition))
            missing << describe(condition);
    }
    // An empty string means every needed condition can be made.
    if (missing.isEmpty())
        return {};
    return QStringLiteral("Needs what cannot be made here: ") + missing.join(QStringLiteral(", "));
}

bool isPrivileged()
{
    return ::geteuid() == 0;
}

SmallFileSystem::SmallFileSystem(const QString &path, qint64 bytes)
    : m_path(encodeFileName(path))
{
    // The mount point is created first. Its result is ignored, because a failure shows up as the
    // mount's error.
    QDir().mkpath(path);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    // The tmpfs is capped at the given size, with set-user-ID bits and device files disabled. On
    // failure m_error holds the reason and m_mounted stays false.
    if (::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
        m_mounted = true;
    else
        m_error = systemReason(errno);
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(m_path.constData(), MNT_DETACH);
}

BoundFolder::BoundFolder(const QString &folder, const QString &place)
    : m_place(encodeFileName(place))
{
    // A bind mount shows the folder's contents at place, which must already exist.
    if (::mount(encodeFileName(folder).constData(), m_place.constData(), nullptr, MS_BIND, nullptr) == 0)
        m_mounted = true;
    else
        m_error = systemReason(errno);
}

BoundFolder::~BoundFolder()
{
    if (m_mounted)
        ::umount2(m_place.constData(), MNT_DETACH);
}

// The signal that would otherwise end the process at the limit is ignored, so
// that the write fails instead.
FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    m_previousSoft = previous.rlim_cur;
    m_previousHard = previous.rlim_max;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes and the hard limit is kept, so the destructor can raise the soft
    // limit back.
    const rlimit limit {rlim_t(bytes), previous.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    // Both limits and the old handler are restored. Nested limits must be destroyed in reverse
    // order of creation.
    const rlimit previous {rlim_t(m_previousSoft), rlim_t(m_previousHard)};
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, m_previousHandler);
}

bool makeFifo(const QString &path)
{
    // Mode 0600 is further reduced by the umask.
    return ::mkfifo(encodeFileName(path).constData(), 0600) == 0;
}

bool isFifo(const QString &path)
{
    struct stat info {};
    // stat follows links, so a link to a FIFO counts.
    return ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

QString endlessDevice()
{
    return QString::fromLatin1(kEndlessDevice);
}

bool runAsOtherUser(const QStringList &command)
{
    if (!isPrivileged())
        return false;
    QProcess process;
    // setpriv runs the command with real and effective user and group IDs set to kOtherUser and
    // kOtherGroup, and with no supplementary groups.
    process.start(QStringLiteral("setpriv"),
                  QStringList {QStringLiteral("--reuid=%1").arg(kOtherUser),
                               QStringLiteral("--regid=%1").arg(kOtherGroup), QStringLiteral("--clear-groups")}
                      + command);
    // The result is false if the command did not finish within 10 seconds, crashed, or exited with
    // a nonzero code.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

Ownership ownershipOf(const QString &path)
{
    struct stat info {};
    // lstat describes a link itself, not its target. On failure a default Ownership is returned.
    if (::lstat(encodeFileName(path).constData(), &info) != 0)
        return {};
    // The mask 07777 keeps the permission bits and the set-user-ID, set-group-ID and sticky bits,
    // and drops the file type.
    return {info.st_uid, info.st_gid, unsigned(info.st_mode & 07777), S_ISLNK(info.st_mode)};
}

bool setOwner(const QString &path, quint32 user, quint32 group)
{
    return ::chown(encodeFileName(path).constData(), uid_t(user), gid_t(group)) == 0;
}

bool setPermissions(const QString &path, unsigned permissions)
{
    return ::chmod(encodeFileName(path).constData(), mode_t(permissions)) == 0;
}

bool lockOpenFile(int handle, FileLock lock)
{
    switch (lock) {
    case FileLock::Shared:
        // With LOCK_NB, a lock held elsewhere gives false at once instead of waiting.
        return ::flock(handle, LOCK_SH | LOCK_NB) == 0;
    case FileLock::Exclusive:
        return ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    }
    return false;
}

int runWithFileLimit(const QByteArray &program, const QList<QByteArray> &arguments, const QString &folder,
                     const QString &outFile, const QString &errFile, std::optional<int> fileLimit)
{
    const QByteArray outPath = encodeFileName(outFile);
    const QByteArray errPath = encodeFileName(errFile);
    const QByteArray workingFolder = encodeFileName(folder);
    // execv wants writable char pointers: storage owns copies whose data() stays valid until exec.
    // argv[0] is the program itself.
    std::vector<QByteArray> storage {program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Everything that allocates is done before fork. The child only opens, duplicates, changes
    // folder, sets limits and executes.
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any setup failure exits with 126, and a failed exec with 127, as shells do. The output
        // files are opened before chdir, so relative names resolve against the parent's folder.
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0
            || ::chdir(workingFolder.constData()) != 0)
            ::_exit(126);
        ::close(out);
        ::close(err);
        if (fileLimit) {
            // Setting both soft and hard limits means the child cannot raise its descriptor limit
            // again.
            const rlimit limit {rlim_t(*fileLimit), rlim_t(*fileLimit)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(126);
        }
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        qFatal("cannot run %s", program.constData());
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun runOnTerminal(const QString &program, const QStringList &arguments, const QString &folder)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
        qFatal("no pseudo-terminal");
    const QByteArray side = ::ptsname(terminal);
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    QProcess process;
    process.setWorkingDirectory(folder);
    // In the child, the terminal side becomes standard error, while standard output stays with
    // QProcess.
    process.setChildProcessModifier([&side] {
        const int errors = ::open(side.constData(), O_RDWR | O_NOCTTY);
        ::dup2(errors, STDERR_FILENO);
    });
    process.start(program, arguments);
    // Read while it runs: a terminal holds only a few kilobytes unread, and a
    // program writing more would wait for ever.
    QByteArray received;
    const auto drain = [&] {
        char chunk[4096];
        // Reading stops on -1, when nothing is waiting, or on 0.
        for (qsizetype count; (count = ::read(terminal, chunk, sizeof chunk)) > 0;)
            received.append(chunk, count);
    };
    QDeadlineTimer deadline(kProgramDeadlineMilliseconds);
    while (!process.waitForFinished(10)) {
        // Polling every 10 ms, the run is fatal if the process stopped without finishing or ran
        // past 60 seconds.
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            qFatal("%s did not finish", qPrintable(program));
        drain();
    }
    drain();
    ::close(terminal);
    // A crash gives an exit code of -1. Standard output comes from QProcess and standard error
    // from the terminal.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            received};
}

bool requestStop(qint64 processId)
{
    // Zero or less would reach a whole group of processes, this one among them.
    if (processId <= 0)
        return false;
    return ::kill(pid_t(processId), SIGINT) == 0;
}

std::optional<TimedRun> runTimed(char *const *command)
{
    const qint64 start = nowMicroseconds();
    pid_t child = 0;
    // posix_spawnp searches PATH for command[0]. command must end with a null pointer.
    if (::posix_spawnp(&child, command[0], nullptr, nullptr, command, environ) != 0)
        return std::nullopt;
    int status = 0;
    rusage usage {};
    // wait4 also collects the child's CPU usage.
    if (::wait4(child, &status, 0, &usage) != child)
        return std::nullopt;
    TimedRun run;
    run.wallMicroseconds = nowMicroseconds() - start;
    run.userMicroseconds = microseconds(usage.ru_utime);
    run.systemMicroseconds = microseconds(usage.ru_stime);
    // A child ended by a signal reports 128 plus the signal, as shells do. SIGKILL (9) gives 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

int openFileCount()
{
    namespace fs = std::filesystem;
    // The count includes the descriptor the iterator itself holds open on the listing.
    return int(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

bool isLibraryLoaded(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // This is a substring search of the whole map, so a name matching part of any mapped path
    // counts.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

std::optional<QString> memoryFolder()
{
    const QString memory = QStringLiteral("/dev/shm");
    if (::access(encodeFileName(memory).constData(), W_OK | X_OK) != 0 || !QFileInfo(memory).isDir())
        return std::nullopt;
    return memory;
}

QString nullDevice()
{
    return QStringLiteral("/dev/null");
}

std::optional<QString> readPlainly(const QByteArray &path, qint64 offset, char *data, qint64 count)
{
    const int input = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return failure("cannot open", path);
    // A single pread with no retry: any short read is reported as a failure.
    const ssize_t read = ::pread(input, data, size_t(count), off_t(offset));
    ::close(input);
    if (read != ssize_t(count))
        return failure("short read", path);
    return std::nullopt;
}

std::optional<QString> replacePlainly(const QByteArray &target, const char *data, qint64 size)
{
    // The data goes to name.tmp and is then renamed over the target, so the target holds either
    // the old or the new content.
    const QByteArray temporary = target + ".tmp";
    const int output = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0)
        return failure("cannot create", temporary);
    // A partial write counts as a failure. close is checked too, since write errors can surface
    // there.
    const bool written = ::write(output, data, size_t(size)) == ssize_t(size);
    if (::close(output) != 0 || !written)
        return failure("cannot write", temporary);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return failure("cannot rename", target);
    return std::nullopt;
}

} // namespace platform::testing
