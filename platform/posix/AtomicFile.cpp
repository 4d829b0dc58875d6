// The atomic file on Linux rather than on any POSIX system: unnamed files
// (O_TMPFILE, named through /proc/self/fd), syncfs, sync_file_range and the
// file-system types of statfs are Linux's own. Another POSIX system needs a
// fallback for each here: a named temporary file, one fsync per file.
#include "AtomicFile.h"

#include "FileNames.h"
#include "OutputTarget.h"
#include "SysUtils.h"
#include "TemporaryNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kTemporaryNameAttempts = 100;

mode_t newFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666) & ~mask;
    }();
    return mode;
}

[[noreturn]] void failCreate(const QString &path, int errorNumber)
{
    throw FileError(FileError::Operation::Create, path, systemReason(errorNumber));
}

// Gives an unnamed file a fresh temporary name in the folder. The link goes
// through /proc because linking a descriptor directly needs a privilege.
int nameUnnamedFile(int descriptor, int folder, QByteArray &name)
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(descriptor);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name = randomTemporaryName();
        if (::linkat(AT_FDCWD, procPath.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Like mkostemp, but inside a folder held open rather than named by a path.
int createNamedTemporaryFile(int folder, QByteArray &name)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name = randomTemporaryName();
        const int descriptor = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
}

// The data gets no name until it is complete, so a process killed while writing,
// or while its files wait in a batch, leaves nothing behind. File systems without
// unnamed files, and systems without /proc to name them by, get a named one.
int createTemporaryFile(int folder, QByteArray &name)
{
    static const bool canNameUnnamedFiles = ::access("/proc/self/fd", X_OK) == 0;
    if (canNameUnnamedFiles) {
        const int descriptor = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            name.clear();
            return descriptor;
        }
    }
    return createNamedTemporaryFile(folder, name);
}

// The replacement belongs to whoever owned the file it replaces. Only a
// privileged process may give a file away; anyone else keeps what they may (the
// group, when they belong to it) and the file is theirs, as a copy would be.
void keepOwner(int descriptor, std::pair<uid_t, gid_t> owner)
{
    const auto [user, group] = owner;
    if (user == ::geteuid() && group == ::getegid())
        return;
    if (::fchown(descriptor, user, group) != 0)
        ::fchown(descriptor, uid_t(-1), group);
}

// Local disk file systems, on which one syncfs() writes every dirty file with
// its metadata to the disk and flushes the disk's cache, and reports a write
// error on any file opened before the call since the descriptor it is given
// was opened. Elsewhere (network and FUSE file systems, where it need not reach
// the server's disk) each file is flushed on its own.
bool flushesWholeFileSystem(int descriptor)
{
    struct statfs info {};
    if (::fstatfs(descriptor, &info) != 0)
        return false;
    switch (info.f_type) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

AtomicFile AtomicFile::create(const QString &path, const OutputTarget &resolved)
{
    const QByteArray target = resolved.path();
    mode_t mode = newFileMode();
    std::optional<std::pair<uid_t, gid_t>> owner;
    if (resolved.existing) {
        struct stat info {};
        if (::stat(target.constData(), &info) != 0)
            failCreate(path, errno);
        if (S_ISDIR(info.st_mode))
            failCreate(path, EISDIR);
        // Renaming over a FIFO or a device would destroy it, wherever a link
        // made the target point.
        if (!S_ISREG(info.st_mode))
            throw FileError(FileError::Operation::Create, path, notARegularFileReason());
        // A rename would replace a file nobody may write to; a read-only output
        // is one its owner chose to protect.
        if (::access(target.constData(), W_OK) != 0)
            failCreate(path, errno);
        mode = info.st_mode & 07777;
        owner.emplace(info.st_uid, info.st_gid);
    }

    FileDescriptor folder(::open(resolved.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        failCreate(path, errno);
    QByteArray temporaryName;
    FileDescriptor descriptor(createTemporaryFile(folder.get(), temporaryName));
    if (!descriptor.isOpen())
        failCreate(path, errno);
    const int data = descriptor.get();
    AtomicFile file(path, std::move(folder), resolved.folder, resolved.name, temporaryName, std::move(descriptor));
    if (owner)
        keepOwner(data, *owner);
    // After the owner: changing it clears the set-user and set-group bits.
    if (::fchmod(data, mode) != 0)
        failCreate(path, errno);
    return file;
}

QString AtomicFile::reopenablePath() const
{
    // An unnamed file has no other name; opening it through /proc opens the
    // file itself, with the access asked for, not a copy of this descriptor.
    // Files are unnamed only where /proc/self/fd exists (Linux), so elsewhere
    // the temporary file's own name is given.
    if (m_temporaryName.isEmpty())
        return QStringLiteral("/proc/self/fd/%1").arg(m_descriptor.get());
    return decodeFileName(m_folderPath + '/' + m_temporaryName);
}

void AtomicFile::discard() noexcept
{
    if (!m_descriptor.isOpen())
        return;
    m_descriptor.reset();
    if (!m_temporaryName.isEmpty())
        ::unlinkat(m_folder.get(), m_temporaryName.constData(), 0);
}

void AtomicFile::write(const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_descriptor.get(), data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failWrite(errno);
        }
        data += written;
        size -= written;
    }
}

int AtomicFile::syncData() noexcept
{
    return ::fsync(m_descriptor.get()) == 0 ? 0 : errno;
}

int AtomicFile::moveIntoPlace(FileDescriptor *replaced) noexcept
{
    if (m_temporaryName.isEmpty()) {
        // An unnamed file cannot replace the target in one step; a temporary name
        // for the moment before the rename can.
        if (const int error = nameUnnamedFile(m_descriptor.get(), m_folder.get(), m_temporaryName)) {
            m_descriptor.reset();
            return error;
        }
    }
    int error = m_descriptor.close();
    // Not finding a file to replace is no failure: there may be none.
    if (error == 0 && replaced)
        *replaced = FileDescriptor(::openat(m_folder.get(), m_targetName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (error == 0
        && ::renameat(m_folder.get(), m_temporaryName.constData(), m_folder.get(), m_targetName.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlinkat(m_folder.get(), m_temporaryName.constData(), 0);
    return error;
}

int AtomicFile::syncFolder() noexcept
{
    // Makes the rename durable.
    return ::fsync(m_folder.get()) == 0 ? 0 : errno;
}

void AtomicFileBatch::add(AtomicFile &&file)
{
    // Start writing the data out now, while the caller prepares the next file,
    // so that the group's flush finds little left to write.
    ::sync_file_range(file.m_descriptor.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    m_files.push_back(std::move(file));
}

AtomicFileBatch::FlushedFileSystems AtomicFileBatch::syncAll()
{
    m_results.clear();
    m_results.reserve(m_files.size());
    for (const AtomicFile &file : m_files)
        m_results.push_back({file.path(), std::nullopt});

    // One flush of each file system covers all of its files; the disk's cache
    // is flushed once for the group rather than once per file. It is asked
    // through the file opened first, so that a write error on any of them
    // since shows.
    std::map<quint64, std::vector<std::size_t>> filesBySystem;
    std::vector<std::size_t> flushedAlone;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        struct stat info {};
        if (::fstat(m_files[i].m_descriptor.get(), &info) == 0)
            filesBySystem[quint64(info.st_dev)].push_back(i);
        else
            flushedAlone.push_back(i);
    }
    FlushedFileSystems flushedWhole;
    for (const auto &[system, files] : filesBySystem) {
        const std::size_t first = *std::min_element(files.begin(), files.end(), [this](std::size_t a, std::size_t b) {
            return m_files[a].m_creation < m_files[b].m_creation;
        });
        const int descriptor = m_files[first].m_descriptor.get();
        // A file system that one flush does not cover, or a write error
        // somewhere on it, ours or not: flushing each file on its own tells
        // which of ours it hit.
        if (flushesWholeFileSystem(descriptor) && ::syncfs(descriptor) == 0)
            flushedWhole.insert(system);
        else
            flushedAlone.insert(flushedAlone.end(), files.begin(), files.end());
    }

    for (const std::size_t i : flushedAlone) {
        if (const int error = m_files[i].syncData()) {
            m_files[i].discard();
            m_results[i].error.emplace(FileError::Operation::Write, m_results[i].path, systemReason(error));
        }
    }
    return flushedWhole;
}

void AtomicFileBatch::placeAll()
{
    Q_ASSERT(m_results.size() == m_files.size());
    m_placedFolders.clear();
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_results[i].error)
            continue;
        FileDescriptor replaced;
        if (const int error = m_files[i].moveIntoPlace(&replaced)) {
            m_results[i].error.emplace(FileError::Operation::Write, m_results[i].path, systemReason(error));
            continue;
        }
        if (replaced.isOpen())
            m_replaced.push_back(std::move(replaced));
        struct stat folder {};
        ::fstat(m_files[i].m_folder.get(), &folder);
        m_placedFolders[FileIdentity {quint64(folder.st_dev), quint64(folder.st_ino)}].push_back(i);
    }
}

} // namespace platform
