// What each system's folder listing hands to FolderFiles, inside the platform
// layer only: the entries of one folder, examined. Which names are taken, and
// every message about them, are FolderFiles' own rules, written once.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

struct FolderEntry {
    QString path; // the folder joined with the entry's name
    bool isFolder = false;
    QString failure; // why the entry could not be examined; empty when it could
};

struct FolderListing {
    std::vector<FolderEntry> entries;
    std::optional<QString> failure; // why the folder could not be listed
};

// The entries directly inside folder whose names `wanted` takes, in the order
// of their names as the system holds them, each examined with links followed.
FolderListing listFolder(const QString &folder, const std::function<bool(const QString &name)> &wanted);

} // namespace platform
