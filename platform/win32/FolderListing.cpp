#include "FolderListing.h"

#include "SysUtils.h"
#include "SystemCalls.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

struct SearchCloser {
    void operator()(HANDLE search) const { ::FindClose(search); }
};

// Why an entry the listing showed cannot be examined. A link to a missing file
// would otherwise read "The system cannot find the file specified" for a name
// the user sees.
QString entryFailureReason(const std::wstring &name, DWORD error)
{
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return QStringLiteral("It is a link to nothing that exists");
    return systemReason(int(error));
}

} // namespace

FolderListing listFolder(const QString &folder, const std::function<bool(const QString &name)> &wanted)
{
    FolderListing listing;
    const std::wstring pattern = win32::wideName(joinPath(folder, QStringLiteral("*")));
    WIN32_FIND_DATAW found {};
    const HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE) {
        listing.failure = win32::lastErrorReason();
        return listing;
    }
    const std::unique_ptr<void, SearchCloser> search(first);
    QStringList names;
    do {
        const QString name = win32::fromWide(found.cFileName);
        if (name != u"." && name != u".." && wanted(name))
            names << name;
    } while (::FindNextFileW(first, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        listing.failure = win32::lastErrorReason();
        return listing;
    }
    // By the names' code units, as the system holds them, whatever the locale.
    std::sort(names.begin(), names.end());

    for (const QString &name : std::as_const(names)) {
        FolderEntry entry {joinPath(folder, name), false, {}};
        const std::wstring path = win32::wideName(entry.path);
        // Followed through links: a link to a bitmap is a bitmap.
        const FileDescriptor file = win32::openToExamine(path);
        BY_HANDLE_FILE_INFORMATION info {};
        if (!file.isOpen() || !::GetFileInformationByHandle(win32::handleOf(file), &info))
            entry.failure = entryFailureReason(path, ::GetLastError());
        else
            entry.isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

} // namespace platform
