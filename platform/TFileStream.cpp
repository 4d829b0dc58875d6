#include "TFileStream.h"

#include "SysUtils.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void failOpen(const QString &path, const QString &reason)
{
    throw FileError(FileError::Operation::Open, path, reason);
}

} // namespace

TFileStream TFileStream::openForReading(const QString &path)
{
    if (path.contains(QChar(0)))
        failOpen(path, systemReason(ENOENT));

    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        failOpen(path, systemReason(errno));
    TFileStream stream(path, descriptor);

    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        failOpen(path, systemReason(errno));
    if (S_ISDIR(info.st_mode))
        failOpen(path, systemReason(EISDIR));
    if (!S_ISREG(info.st_mode))
        failOpen(path, notARegularFileReason());

    // The nearest thing to an exclusive open here is an exclusive advisory lock:
    // it fails while another process holds one.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        failOpen(path, QStringLiteral("The file is in use by another process"));

    return stream;
}

TFileStream::TFileStream(QString path, int descriptor)
    : m_path(std::move(path))
    , m_descriptor(descriptor)
{
}

TFileStream::TFileStream(TFileStream &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

TFileStream::~TFileStream()
{
    // Never retried: after close() the descriptor is gone whatever it returned.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

qint64 TFileStream::size() const
{
    struct stat info {};
    if (::fstat(m_descriptor, &info) != 0)
        return 0;
    return info.st_size;
}

qint64 TFileStream::readAt(qint64 offset, char *data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_descriptor, data + done, size_t(count - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(FileError::Operation::Read, m_path, systemReason(errno));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace platform
