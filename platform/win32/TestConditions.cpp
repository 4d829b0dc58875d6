// Windows makes none of the conditions: no file system of one's own to mount,
// no size limit on files, no FIFO or device among files, no other user to act
// as. Programs run through CreateProcessW; the rest is the wide file API.
#include "TestConditions.h"

#include "FileNames.h"
#include "SysUtils.h"
#include "SystemCalls.h"

#include <QElapsedTimer>
#include <QProcess>

#include <io.h>
#include <psapi.h>
#include <vector>

namespace platform::testing {

namespace {

constexpr int kProgramDeadlineMilliseconds = 60000;

QString notHere()
{
    return QStringLiteral("Windows cannot make it");
}

std::optional<QString> failure(const char *what, const QByteArray &path)
{
    return QStringLiteral("%1 %2: %3").arg(QString::fromUtf8(what), decodeFileName(path), win32::lastErrorReason());
}

qint64 microseconds(const FILETIME &time)
{
    return qint64((quint64(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10);
}

// One argument as the C run time splits the command line again: quoted, with
// the backslashes before a quote doubled.
QString quotedArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, u'\\');
    return quoted + u'"';
}

} // namespace

Conditions availableConditions()
{
    return {};
}

QString missingConditions(Conditions needed)
{
    if (!needed)
        return {};
    return QStringLiteral("Needs what Windows cannot make: a mounted file system, a file size limit, a FIFO, "
                          "a device file or another user");
}

bool isPrivileged()
{
    return false;
}

SmallFileSystem::SmallFileSystem(const QString &path, qint64)
    : m_path(encodeFileName(path))
    , m_error(notHere())
{
}

SmallFileSystem::~SmallFileSystem() = default;

BoundFolder::BoundFolder(const QString &, const QString &place)
    : m_place(encodeFileName(place))
    , m_error(notHere())
{
}

BoundFolder::~BoundFolder() = default;

FileSizeLimit::FileSizeLimit(qint64)
{
}

FileSizeLimit::~FileSizeLimit() = default;

bool makeFifo(const QString &)
{
    return false;
}

bool isFifo(const QString &)
{
    return false;
}

QString endlessDevice()
{
    return {};
}

bool runAsOtherUser(const QStringList &)
{
    return false;
}

Ownership ownershipOf(const QString &path)
{
    const DWORD attributes = ::GetFileAttributesW(win32::wideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    // Only the read-only attribute says anything of the permission bits.
    return {0, 0, (attributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u,
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
}

bool setOwner(const QString &, quint32, quint32)
{
    return false;
}

bool setPermissions(const QString &path, unsigned permissions)
{
    const std::wstring name = win32::wideName(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD readOnly = (permissions & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
    return ::SetFileAttributesW(name.c_str(), (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) | readOnly) != 0;
}

bool lockOpenFile(int handle, FileLock lock)
{
    // Windows' locks are on byte ranges, and binding: whole files here.
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    OVERLAPPED whole {};
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    switch (lock) {
    case FileLock::Shared:
        break;
    case FileLock::Exclusive:
        flags |= LOCKFILE_EXCLUSIVE_LOCK;
        break;
    }
    return ::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

int runWithFileLimit(const QByteArray &program, const QList<QByteArray> &arguments, const QString &folder,
                     const QString &outFile, const QString &errFile, std::optional<int>)
{
    // Handles have no limit to lower.
    QStringList decoded;
    for (const QByteArray &argument : arguments)
        decoded << decodeFileName(argument);
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(outFile);
    process.setStandardErrorFile(errFile);
    process.start(decodeFileName(program), decoded);
    if (!process.waitForFinished(kProgramDeadlineMilliseconds))
        qFatal("cannot run %s", program.constData());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

ProgramRun runOnTerminal(const QString &program, const QStringList &arguments, const QString &folder)
{
    // No terminal to give it: the run shows what it writes elsewhere.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(kProgramDeadlineMilliseconds))
        qFatal("%s did not finish", qPrintable(program));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

bool requestStop(qint64)
{
    // Ctrl+C reaches only the programs that share a console with the sender.
    return false;
}

std::optional<TimedRun> runTimed(char *const *command)
{
    QString commandLine;
    for (char *const *argument = command; *argument; ++argument)
        commandLine += (commandLine.isEmpty() ? QString() : QStringLiteral(" "))
            + quotedArgument(QString::fromLocal8Bit(*argument));
    std::wstring line = commandLine.toStdWString();
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    QElapsedTimer wall;
    wall.start();
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    TimedRun run;
    run.wallMicroseconds = wall.nsecsElapsed() / 1000;
    FILETIME created {}, exited {}, kernel {}, user {};
    ::GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    run.userMicroseconds = microseconds(user);
    run.systemMicroseconds = microseconds(kernel);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    run.exitStatus = int(status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

int openFileCount()
{
    DWORD handles = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
    return int(handles);
}

bool isLibraryLoaded(const QByteArray &name)
{
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    if (!::K32EnumProcessModules(::GetCurrentProcess(), modules.data(), DWORD(modules.size() * sizeof(HMODULE)),
                                 &needed))
        return false;
    modules.resize(qMin<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    const QString wanted = QString::fromUtf8(name);
    for (const HMODULE module : modules) {
        wchar_t path[MAX_PATH] {};
        const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
        if (win32::fromWide(path, length).contains(wanted, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::optional<QString> memoryFolder()
{
    return std::nullopt;
}

QString nullDevice()
{
    return QStringLiteral("NUL");
}

std::optional<QString> readPlainly(const QByteArray &path, qint64 offset, char *data, qint64 count)
{
    const FileDescriptor input = win32::ownHandle(::CreateFileW(win32::wideName(path).c_str(), GENERIC_READ,
                                                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!input.isOpen())
        return failure("cannot open", path);
    OVERLAPPED at {};
    at.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD read = 0;
    if (!::ReadFile(win32::handleOf(input), data, DWORD(count), &read, &at) || read != DWORD(count))
        return failure("short read", path);
    return std::nullopt;
}

std::optional<QString> replacePlainly(const QByteArray &target, const char *data, qint64 size)
{
    const QByteArray temporary = target + ".tmp";
    {
        const FileDescriptor output
            = win32::ownHandle(::CreateFileW(win32::wideName(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output.isOpen())
            return failure("cannot create", temporary);
        DWORD written = 0;
        if (!::WriteFile(win32::handleOf(output), data, DWORD(size), &written, nullptr) || written != DWORD(size))
            return failure("cannot write", temporary);
    }
    if (!::MoveFileExW(win32::wideName(temporary).c_str(), win32::wideName(target).c_str(), MOVEFILE_REPLACE_EXISTING))
        return failure("cannot rename", target);
    return std::nullopt;
}

} // namespace platform::testing
