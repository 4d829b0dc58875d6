// Where an output path really leads, worked out before anything is written: every
// link on the way is followed hop by hop, and the kernel's protected-symlinks
// rule is applied at each hop, not only to a link at the name itself. A link
// planted by another user in a shared folder is never followed, wherever it
// stands in the chain.
//
// Files are told apart by device and inode, never by path text, so that two
// names of one file (links, "..", bind mounts, hard links) compare equal.
#pragma once

#include <QByteArray>
#include <QString>

#include <compare>
#include <optional>

namespace platform {

// Which file, on which volume: opaque numbers that only compare.
struct FileIdentity {
    quint64 volume = 0;
    quint64 file = 0;
    auto operator<=>(const FileIdentity &) const = default;
};

// The file a path names, links followed, or nothing when there is none.
std::optional<FileIdentity> fileIdentity(const QString &path);

struct OutputTarget {
    QByteArray folder; // the real folder, links resolved
    FileIdentity folderIdentity;
    QByteArray name;          // the file's name in that folder
    bool throughLink = false; // the name itself was reached through a link
    // The file already there, if any.
    struct Existing {
        FileIdentity identity;
        // Anything else (a FIFO, a device, a folder) is refused when the output is created.
        bool isRegularFile = false;
        qint64 size = 0;
    };
    std::optional<Existing> existing;

    QByteArray path() const;
};

// Throws FileError (Cannot create file "…". reason) when the path leads through
// a protected link, a loop, a missing folder or a link to nothing.
OutputTarget resolveOutputTarget(const QString &path);

// The first bytes of a regular file at most, for telling what it holds, and the
// file's size; empty, size -1, when it cannot be read.
QByteArray readFileHead(const QByteArray &path, qint64 bytes, qint64 *size = nullptr);

} // namespace platform
