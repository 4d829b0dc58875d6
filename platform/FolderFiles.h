// Folders named where files are expected: each stands for the files directly
// inside it whose names end with one of the given suffixes, in name order, as if
// each had been named on its own. Sub-folders and hidden files (among them the
// temporary files of atomic replaces) are never taken. Names are read as the
// system holds them, bytes that are not UTF-8 included (see FileNames.h).
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

struct FolderExpansion {
    QStringList files;
    // One complete message per input that failed here, each counting as one
    // failure: a folder that could not be listed or held no matching file, or
    // a matching entry that could not be examined (a link that leads nowhere or
    // round in a loop), named by its full path.
    QStringList errors;
};

// Paths that are not folders (missing ones too) stay as given, in place.
// Suffixes match in any letter case: ".bmp" takes 12_34.BMP as well.
FolderExpansion expandFolders(const QStringList &paths, const QStringList &suffixes);

} // namespace platform
