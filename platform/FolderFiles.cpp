#include "FolderFiles.h"

#include "FileError.h"
#include "FileNames.h"
#include "SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace platform {

namespace {

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

QString folderErrorText(const QString &folder, const QString &reason)
{
    return QStringLiteral("Cannot list folder \"%1\". %2").arg(fullPath(folder), reason);
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(kPathDelimiter) ? folder + name : folder + kPathDelimiter + name;
}

bool isMatchingName(const QString &name, const QStringList &suffixes)
{
    if (name.startsWith(u'.'))
        return false;
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&name](const QString &suffix) { return name.endsWith(suffix, Qt::CaseInsensitive); });
}

// Why an entry the listing showed cannot be examined. A link to a missing file
// would otherwise read "No such file or directory" for a name the user sees.
QString entryFailureReason(int folderDescriptor, const QByteArray &name, int errorNumber)
{
    struct stat link {};
    if (errorNumber == ENOENT && ::fstatat(folderDescriptor, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(link.st_mode))
        return QStringLiteral("It is a link to nothing that exists");
    return systemReason(errorNumber);
}

// The matching files of one folder, in expansion's order, beside an error for
// each matching entry that cannot be examined; or only the folder's error.
void listFolder(const QString &folder, const QStringList &suffixes, FolderExpansion &expansion)
{
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(encodeFileName(folder).constData()));
    if (!directory) {
        expansion.errors << folderErrorText(folder, systemReason(errno));
        return;
    }
    QList<QByteArray> names;
    for (;;) {
        // Only readdir may set errno here: it says nothing else of the end.
        errno = 0;
        const dirent *entry = ::readdir(directory.get());
        if (!entry)
            break;
        if (isMatchingName(decodeFileName(QByteArrayView(entry->d_name)), suffixes))
            names << QByteArray(entry->d_name);
    }
    if (errno != 0) {
        expansion.errors << folderErrorText(folder, systemReason(errno));
        return;
    }
    std::sort(names.begin(), names.end());

    const int descriptor = ::dirfd(directory.get());
    bool anyMatching = false;
    for (const QByteArray &name : std::as_const(names)) {
        const QString path = joinPath(folder, decodeFileName(name));
        struct stat info {};
        // Followed through links: a link to a bitmap is a bitmap.
        if (::fstatat(descriptor, name.constData(), &info, 0) != 0) {
            const int error = errno;
            expansion.errors << fileErrorText(FileError::Operation::Open, path,
                                              entryFailureReason(descriptor, name, error));
            anyMatching = true;
            continue;
        }
        if (S_ISDIR(info.st_mode))
            continue;
        expansion.files << path;
        anyMatching = true;
    }
    if (!anyMatching)
        expansion.errors << QStringLiteral("Folder \"%1\" holds no file ending in %2")
                                .arg(fullPath(folder), suffixes.join(QStringLiteral(" or ")));
}

} // namespace

FolderExpansion expandFolders(const QStringList &paths, const QStringList &suffixes)
{
    FolderExpansion expansion;
    for (const QString &path : paths) {
        if (folderExists(path))
            listFolder(path, suffixes, expansion);
        else
            expansion.files << path;
    }
    return expansion;
}

} // namespace platform
