#include "FolderFiles.h"

#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>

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

// The matching files of one folder, or the reason it has none.
QStringList listFolder(const QString &folder, const QString &suffix, QString &error)
{
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(QFile::encodeName(folder).constData()));
    if (!directory) {
        error = folderErrorText(folder, systemReason(errno));
        return {};
    }
    QStringList names;
    errno = 0;
    while (const dirent *entry = ::readdir(directory.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(u'.') || !name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        // Followed through links: a link to a bitmap is a bitmap.
        if (QFileInfo(joinPath(folder, name)).isDir())
            continue;
        names << name;
    }
    if (errno != 0) {
        error = folderErrorText(folder, systemReason(errno));
        return {};
    }
    if (names.isEmpty()) {
        error = QStringLiteral("Folder \"%1\" holds no file ending in %2").arg(fullPath(folder), suffix);
        return {};
    }
    std::sort(names.begin(), names.end());
    QStringList files;
    files.reserve(names.size());
    for (const QString &name : std::as_const(names))
        files << joinPath(folder, name);
    return files;
}

} // namespace

FolderExpansion expandFolders(const QStringList &paths, const QString &suffix)
{
    FolderExpansion expansion;
    for (const QString &path : paths) {
        if (path.isEmpty() || !QFileInfo(path).isDir()) {
            expansion.files << path;
            continue;
        }
        QString error;
        expansion.files << listFolder(path, suffix, error);
        if (!error.isEmpty())
            expansion.errors << error;
    }
    return expansion;
}

} // namespace platform
