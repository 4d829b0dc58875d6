// Folders named where files are expected: each stands for the files directly
// inside it whose names end with a given suffix, in name order, as if each had
// been named on its own. Sub-folders and hidden files (among them the
// temporary files of atomic replaces) are never taken.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

struct FolderExpansion {
    QStringList files;
    // One complete message per folder that could not be listed or held no
    // matching file; such a folder counts as one failure.
    QStringList errors;
};

// Paths that are not folders (missing ones too) stay as given, in place.
// The suffix matches in any letter case: ".bmp" takes 12_34.BMP as well.
FolderExpansion expandFolders(const QStringList &paths, const QString &suffix);

} // namespace platform
