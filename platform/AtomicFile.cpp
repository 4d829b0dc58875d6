#include "AtomicFile.h"

#include "SysUtils.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

mode_t newFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666) & ~mask;
    }();
    return mode;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

[[noreturn]] void failCreate(const QString &path, int errorNumber)
{
    throw FileError(FileError::Operation::Create, path, systemReason(errorNumber));
}

} // namespace

int syncFolder(const QByteArray &folder) noexcept
{
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int result = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return result;
}

AtomicFile AtomicFile::create(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        failCreate(path, ENOENT);

    QByteArray target = QFile::encodeName(path);
    mode_t mode = newFileMode();

    // lstat tells a name that is too long or a folder that is missing now, at
    // creation, rather than at the final rename.
    struct stat info {};
    if (::lstat(target.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // Replace what the link points at, not the link itself.
            char *resolved = ::realpath(target.constData(), nullptr);
            if (resolved) {
                target = resolved;
                std::free(resolved);
            }
            if (::stat(target.constData(), &info) != 0)
                info.st_mode = S_IFREG | mode;
        }
        if (S_ISDIR(info.st_mode))
            failCreate(path, EISDIR);
        // Renaming over a FIFO or a device would destroy it, wherever a link
        // made the target point.
        if (!S_ISREG(info.st_mode))
            throw FileError(FileError::Operation::Create, path, notARegularFileReason());
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        failCreate(path, errno);
    }

    QByteArray temporary = folderOf(target) + "/.tessaline-XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        failCreate(path, errno);
    AtomicFile file(path, target, temporary, descriptor);
    if (::fchmod(descriptor, mode) != 0)
        failCreate(path, errno);
    return file;
}

AtomicFile::AtomicFile(QString path, QByteArray target, QByteArray temporary, int descriptor)
    : m_path(std::move(path))
    , m_target(std::move(target))
    , m_temporary(std::move(temporary))
    , m_descriptor(descriptor)
{
}

AtomicFile::AtomicFile(AtomicFile &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_target(std::move(other.m_target))
    , m_temporary(std::move(other.m_temporary))
    , m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::discard() noexcept
{
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor);
    m_descriptor = -1;
    ::unlink(m_temporary.constData());
}

void AtomicFile::failWrite(int errorNumber)
{
    discard();
    throw FileError(FileError::Operation::Write, m_path, systemReason(errorNumber));
}

void AtomicFile::write(const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_descriptor, data, size_t(size));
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
    return ::fsync(m_descriptor) == 0 ? 0 : errno;
}

int AtomicFile::moveIntoPlace() noexcept
{
    // close() can report a deferred write error on some file systems.
    const int closed = ::close(m_descriptor);
    m_descriptor = -1;
    if (closed != 0 || ::rename(m_temporary.constData(), m_target.constData()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.constData());
        return error;
    }
    return 0;
}

QByteArray AtomicFile::folder() const
{
    return folderOf(m_target);
}

void AtomicFile::commit()
{
    if (const int error = syncData())
        failWrite(error);
    const QByteArray target = folder();
    if (const int error = moveIntoPlace())
        throw FileError(FileError::Operation::Write, m_path, systemReason(error));
    if (const int error = syncFolder(target))
        throw FileError(FileError::Operation::Write, m_path, systemReason(error));
}

void AtomicFileBatch::add(AtomicFile &&file)
{
    // Start writing the data out now, while the caller prepares the next file;
    // allocating its blocks now also lets one journal commit cover them all.
    ::sync_file_range(file.m_descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    m_files.push_back(std::move(file));
}

std::vector<AtomicFileBatch::Result> AtomicFileBatch::commitAll()
{
    std::vector<Result> results;
    results.reserve(m_files.size());
    for (const AtomicFile &file : m_files)
        results.push_back({file.path(), std::nullopt});

    // Writeback of every file started when it was added, so the first fsync
    // commits the journal with all their blocks; the rest find little to do.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (const int error = m_files[i].syncData()) {
            m_files[i].discard();
            results[i].error.emplace(FileError::Operation::Write, results[i].path, systemReason(error));
        }
    }

    std::set<QByteArray> folders;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (results[i].error)
            continue;
        const QByteArray folder = m_files[i].folder();
        if (const int error = m_files[i].moveIntoPlace())
            results[i].error.emplace(FileError::Operation::Write, results[i].path, systemReason(error));
        else
            folders.insert(folder);
    }

    for (const QByteArray &folder : folders) {
        const int error = syncFolder(folder);
        if (error == 0)
            continue;
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (!results[i].error && m_files[i].folder() == folder)
                results[i].error.emplace(FileError::Operation::Write, results[i].path, systemReason(error));
        }
    }

    m_files.clear();
    return results;
}

void AtomicFileBatch::discardAll() noexcept
{
    m_files.clear();
}

} // namespace platform
