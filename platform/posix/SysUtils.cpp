/*
 * POSIX helpers for '/'-delimited path strings, for stat-based checks of whether a path names a
 * file or a folder, for failure reasons built from strerror text, and for an estimate of how many
 * more descriptors the process may open. Paths become bytes through encodeFileName before any
 * system call. The working folder's bytes come back through decodeFileName. A path holding a NUL
 * character is rejected before stat, because the C string would end early and name a different
 * file.
 */
#include "SysUtils.h"

#include "FileError.h"
#include "FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr QChar kPathDelimiter = u'/';

QString currentFolder()
{
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    // getcwd with a null buffer allocates one of the needed size, which the unique_ptr releases
    // with std::free. If it fails, the root is returned.
    return folder ? decodeFileName(QByteArrayView(folder.get())) : QString(kPathDelimiter);
}

} // namespace

bool isPathDelimiter(QChar c)
{
    return c == kPathDelimiter;
}

QString ExtractFileName(const QString &path)
{
    // With no delimiter, lastIndexOf gives -1, so the whole path is the name. For "a/b.txt", the
    // index is 1 and the result is "b.txt".
    return path.mid(path.lastIndexOf(kPathDelimiter) + 1);
}

QString ExtractFilePath(const QString &path)
{
    // The trailing delimiter is kept: "a/b.txt" gives "a/". A bare name gives left(0), an empty
    // string.
    return path.left(path.lastIndexOf(kPathDelimiter) + 1);
}

QString joinPath(const QString &folder, const QString &name)
{
    // An empty folder yields the bare name, not "/name", which would turn it into an absolute
    // path.
    if (folder.isEmpty() || folder.endsWith(kPathDelimiter))
        return folder + name;
    return folder + kPathDelimiter + name;
}

bool namesAnotherFolder(const QString &name)
{
    return name.contains(kPathDelimiter);
}

bool FileExists(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat info {};
    // stat follows links, and anything but a folder counts as a file here, FIFOs and devices
    // included.
    return ::stat(encodeFileName(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool folderExists(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat info {};
    return ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString missingFileReason(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return systemReason(ENOENT);
    struct stat info {};
    // If stat succeeds, FileExists was false only because the path is a folder, hence EISDIR
    // below.
    if (::stat(encodeFileName(path).constData(), &info) != 0)
        return systemReason(errno);
    return systemReason(EISDIR);
}

int availableFileDescriptors()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    int open = 0;
    if (DIR *folder = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(folder)) {
            // This skips "." and "..".
            if (entry->d_name[0] != '.')
                ++open;
        }
        ::closedir(folder);
        --open; // the listing's own
    } else {
        open = 3; // at least the standard streams
    }
    // The soft limit is clamped to int before the subtraction. With a limit of 1024 and five
    // entries listed, the result is 1024 - 4 = 1020.
    return int(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<int>::max()))) - open;
}

QString fullPath(const QString &path)
{
    // Absolute paths are returned as given, without normalising.
    if (path.startsWith(kPathDelimiter))
        return path;
    // The folder's own bytes: a name that is not UTF-8 must survive here too.
    QString base = currentFolder();
    if (!base.endsWith(kPathDelimiter))
        base += kPathDelimiter;
    return base + path;
}

QString isAFolderReason()
{
    return systemReason(EISDIR);
}

QString systemReason(int errorNumber)
{
    QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    // Trailing spaces and periods are trimmed so the reason can sit inside a longer message.
    while (!reason.isEmpty() && (reason.back() == u' ' || reason.back() == u'.'))
        reason.chop(1);
    return reason;
}

} // namespace platform
