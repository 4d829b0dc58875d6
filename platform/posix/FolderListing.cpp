#include "FolderListing.h"

#include "FileNames.h"
#include "SysUtils.h"

#include <QList>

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

} // namespace

FolderListing listFolder(const QString &folder, const std::function<bool(const QString &name)> &wanted)
{
    FolderListing listing;
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(encodeFileName(folder).constData()));
    if (!directory) {
        listing.failure = systemReason(errno);
        return listing;
    }
    QList<QByteArray> names;
    for (;;) {
        // Only readdir may set errno here: it says nothing else of the end.
        errno = 0;
        const dirent *entry = ::readdir(directory.get());
        if (!entry)
            break;
        if (wanted(decodeFileName(QByteArrayView(entry->d_name))))
            names << QByteArray(entry->d_name);
    }
    if (errno != 0) {
        listing.failure = systemReason(errno);
        return listing;
    }
    std::sort(names.begin(), names.end());

    const int descriptor = ::dirfd(directory.get());
    for (const QByteArray &name : std::as_const(names)) {
        FolderEntry entry;
        entry.path = joinPath(folder, decodeFileName(name));
        struct stat info {};
        // Followed through links: a link to a bitmap is a bitmap.
        if (::fstatat(descriptor, name.constData(), &info, 0) != 0)
            entry.failure = entryFailureReason(descriptor, name, errno);
        else
            entry.isFolder = S_ISDIR(info.st_mode);
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

} // namespace platform
