// An output file that appears complete or not at all. Writes go to a temporary file
// beside the target; commit() flushes it to disk and renames it over the target, so
// an earlier file of that name survives every failure, and a destroyed, uncommitted
// AtomicFile leaves nothing behind.
//
// After creation every step works in the folder as it was opened, not by its path:
// a folder renamed meanwhile takes the output along, and is never left holding a
// stray temporary file that a path no longer reaches. Where the file system allows,
// the temporary file has no name until commit, so even a killed process leaves
// nothing behind.
//
// AtomicFileBatch commits many files with one flush of the disk instead of one
// per file; a file it reports committed is on disk all the same.
#pragma once

#include "FileDescriptor.h"
#include "FileError.h"
#include "OutputTarget.h"

#include <QByteArray>
#include <QString>

#include <map>

#include <optional>
#include <set>
#include <vector>

namespace platform {

// How many written files may wait to be put in place at once before the process
// runs out of descriptors: each holds its folder and its data open, and
// `reserved` descriptors stay for the rest of the work. Zero or less under a
// very low limit; callers keep at least what they cannot do without.
qsizetype pendingFilesWithinDescriptorLimit(int reserved);

// Why an output name that is a link is not followed.
QString protectedLinkReason();
QString danglingLinkReason();

class AtomicFile {
public:
    // Throws FileError: Cannot create file "…". reason
    static AtomicFile create(const QString &path);
    // The same at a target a run's claim resolved already, so that the path is
    // walked once.
    static AtomicFile create(const QString &path, const OutputTarget &target);

    AtomicFile(AtomicFile &&other) noexcept = default;
    AtomicFile &operator=(AtomicFile &&other) = delete;
    AtomicFile(const AtomicFile &) = delete;
    ~AtomicFile();

    const QString &path() const noexcept { return m_path; }
    // A name by which a library that opens files only by name (GDAL) reaches
    // the temporary file to read and write it; valid until commit or discard.
    QString reopenablePath() const;

    // Throws FileError (Cannot write file) and discards the temporary file.
    void write(const char *data, qint64 size);
    void commit();

    void discard() noexcept;

private:
    friend class AtomicFileBatch;

    AtomicFile(QString path, FileDescriptor folder, QByteArray folderPath, QByteArray targetName,
               QByteArray temporaryName, FileDescriptor descriptor);

    // Each returns the failing errno, or 0.
    int syncData() noexcept;
    // With replaced, the file it replaces stays open there (see AtomicFileBatch).
    int moveIntoPlace(FileDescriptor *replaced = nullptr) noexcept;
    int syncFolder() noexcept;
    [[noreturn]] void failWrite(int errorNumber);

    QString m_path;
    FileDescriptor m_folder;
    QByteArray m_folderPath; // as resolved when the file was made
    QByteArray m_targetName;
    QByteArray m_temporaryName; // empty while the file has no name
    FileDescriptor m_descriptor;
    quint64 m_creation = 0; // which file of this process this is, counting from 1
};

class AtomicFileBatch {
public:
    struct Result {
        QString path;
        std::optional<FileError> error;
    };

    void add(AtomicFile &&file);
    qsizetype size() const noexcept { return qsizetype(m_files.size()); }

    // File systems that one flush covered whole: every file on them, and every
    // change to their folders made before it, is on disk.
    // By the volume of their files' identity.
    using FlushedFileSystems = std::set<quint64>;

    // Commits every pending file and reports each in the order added. Files that
    // fail are discarded; the batch is empty afterwards.
    std::vector<Result> commitAll();
    // The same in three steps, so that a pipeline can flush the data of one
    // group and the renames of the group before it at once: first every file's
    // data is flushed (files that fail are discarded and keep their error);
    // then every flushed file is put in place; last, once the renames are on
    // disk too, every file is reported as commitAll() does. The renames in a
    // folder on a file system that a syncAll() begun after placeAll() flushed
    // whole are on disk already; other folders are flushed here.
    FlushedFileSystems syncAll();
    void placeAll();
    std::vector<Result> confirmAll(const FlushedFileSystems &flushedSincePlacing);
    // Drops every pending file without touching its target.
    void discardAll() noexcept;

    // The files that placeAll() replaced, still open. Letting go of a replaced
    // file frees its blocks, and where the file system tells the disk about
    // freed blocks at once, that waits for the disk about as long as writing the
    // file did. Held open past the rename, they can be let go of elsewhere, many
    // at once, instead of one by one in the line of renames.
    std::vector<FileDescriptor> takeReplacedFiles() { return std::exchange(m_replaced, {}); }

private:
    std::vector<AtomicFile> m_files;
    std::vector<Result> m_results; // one per file once syncAll() has run
    std::vector<FileDescriptor> m_replaced;
    // The files placeAll() put in place, by file system and folder.
    std::map<FileIdentity, std::vector<std::size_t>> m_placedFolders;
};

} // namespace platform
