#include "SysUtils.h"

#include "FileError.h"
#include "FileNames.h"
#include "SystemCalls.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {

namespace {

// The attributes of what the name leads to, links followed; nothing when it
// cannot be examined.
std::optional<DWORD> attributesOf(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    const FileDescriptor file = win32::openToExamine(win32::wideName(path));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.isOpen() || !::GetFileInformationByHandle(win32::handleOf(file), &info))
        return std::nullopt;
    return info.dwFileAttributes;
}

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

qsizetype lastDelimiter(const QString &path)
{
    qsizetype i = path.size() - 1;
    while (i >= 0 && !isPathDelimiter(path[i]))
        --i;
    return i;
}

} // namespace

// A path's folder part ends after a separator, or after a drive's colon
// ("C:name" is name in drive C's current folder).
bool isPathDelimiter(QChar c)
{
    return isSeparator(c) || c == u':';
}

QString ExtractFileName(const QString &path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString ExtractFilePath(const QString &path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || isPathDelimiter(folder.back()))
        return folder + name;
    return folder + u'\\' + name;
}

bool namesAnotherFolder(const QString &name)
{
    return std::any_of(name.begin(), name.end(), isPathDelimiter);
}

bool FileExists(const QString &path)
{
    const std::optional<DWORD> attributes = attributesOf(path);
    return attributes && !(*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const QString &path)
{
    const std::optional<DWORD> attributes = attributesOf(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

QString missingFileReason(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return systemReason(ERROR_FILE_NOT_FOUND);
    if (attributesOf(path))
        return isAFolderReason();
    return systemReason(int(::GetLastError()));
}

int availableFileDescriptors()
{
    // A process may hold millions of handles; what limits the files open at
    // once is memory, long before any count would.
    return std::numeric_limits<int>::max();
}

QString fullPath(const QString &path)
{
    // A drive's root with its folders, or a share's: already complete.
    const bool fromDriveRoot = path.size() >= 3 && path[1] == u':' && isSeparator(path[2]);
    const bool fromShare = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    if (fromDriveRoot || fromShare || path.isEmpty() || path.contains(QChar(0)))
        return path;
    // Relative to the current folder, a drive's current folder (C:name) or the
    // current drive's root (\name): the system knows each.
    const std::wstring name = win32::wideName(path);
    const DWORD length = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::vector<wchar_t> full(length);
    const DWORD written = ::GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return path;
    return win32::fromWide(full.data(), written);
}

QString systemReason(int errorNumber)
{
    wchar_t *text = nullptr;
    const DWORD length
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, DWORD(errorNumber), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason = length > 0 ? win32::fromWide(text, length) : QStringLiteral("Error %1").arg(errorNumber);
    ::LocalFree(text);
    // The system ends its messages with a full stop and a line break.
    while (!reason.isEmpty() && (reason.back().isSpace() || reason.back() == u'.'))
        reason.chop(1);
    return reason;
}

namespace win32 {

std::wstring wideName(const QString &name)
{
    return name.toStdWString();
}

std::wstring wideName(const QByteArray &encodedName)
{
    return decodeFileName(encodedName).toStdWString();
}

QString fromWide(const wchar_t *text, qsizetype length)
{
    return length < 0 ? QString::fromWCharArray(text) : QString::fromWCharArray(text, length);
}

FileDescriptor openToExamine(const std::wstring &name)
{
    // No access asked for: only the attributes and the identity are read, and
    // no one is kept from reading, writing or removing the file meanwhile.
    // Backup semantics open folders as well as files.
    return ownHandle(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

QString lastErrorReason()
{
    return systemReason(int(::GetLastError()));
}

} // namespace win32

// The system has no words of its own for it: opening a folder as a file is
// only "Access is denied".
QString isAFolderReason()
{
    return QStringLiteral("Is a directory");
}

} // namespace platform
