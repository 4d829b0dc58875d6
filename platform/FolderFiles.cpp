#include "FolderFiles.h"

#include "FileError.h"
#include "FolderListing.h"
#include "SysUtils.h"

#include <algorithm>

namespace platform {

namespace {

QString folderErrorText(const QString &folder, const QString &reason)
{
    return QStringLiteral("Cannot list folder \"%1\". %2").arg(fullPath(folder), reason);
}

bool isMatchingName(const QString &name, const QStringList &suffixes)
{
    if (name.startsWith(u'.'))
        return false;
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&name](const QString &suffix) { return name.endsWith(suffix, Qt::CaseInsensitive); });
}

// The matching files of one folder, in expansion's order, beside an error for
// each matching entry that cannot be examined; or only the folder's error.
void expandFolder(const QString &folder, const QStringList &suffixes, FolderExpansion &expansion)
{
    const FolderListing listing
        = listFolder(folder, [&suffixes](const QString &name) { return isMatchingName(name, suffixes); });
    if (listing.failure) {
        expansion.errors << folderErrorText(folder, *listing.failure);
        return;
    }
    bool anyMatching = false;
    for (const FolderEntry &entry : listing.entries) {
        if (!entry.failure.isEmpty()) {
            expansion.errors << fileErrorText(FileError::Operation::Open, entry.path, entry.failure);
            anyMatching = true;
            continue;
        }
        if (entry.isFolder)
            continue;
        expansion.files << entry.path;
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
            expandFolder(path, suffixes, expansion);
        else
            expansion.files << path;
    }
    return expansion;
}

} // namespace platform
