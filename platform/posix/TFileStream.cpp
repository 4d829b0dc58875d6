/*
 * Opens a regular file read-only for reading at given offsets, and throws FileError with the Open
 * operation for anything else. openForReading checks the name, opens without blocking and with
 * close-on-exec, and then examines the opened descriptor through fstat, so the checks apply to
 * what was actually opened. It then takes a non-blocking shared flock. readAt uses pread, so reads
 * carry no shared file position.
 */
#include "TFileStream.h"

#include "FileNames.h"
#include "SysUtils.h"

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
    FileDescriptor opened(::open(encodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.isOpen())
        failOpen(path, systemReason(errno));
    const int descriptor = opened.get();
    // The descriptor moves into the stream before the checks, so every failure below leaves it to
    // the stream's destruction.
    TFileStream stream(path, std::move(opened));

    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        failOpen(path, systemReason(errno));
    if (S_ISDIR(info.st_mode))
        failOpen(path, systemReason(EISDIR));
    if (!S_ISREG(info.st_mode))
        failOpen(path, notARegularFileReason());

    // A shared advisory lock: readers never fail each other, while a program
    // that holds the file locked for writing still makes the open fail.
    if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        failOpen(path, QStringLiteral("The file is in use by another process"));

    return stream;
}

TFileStream::TFileStream(QString path, FileDescriptor descriptor)
    : m_path(std::move(path))
    , m_descriptor(std::move(descriptor))
{
}

qint64 TFileStream::size() const
{
    struct stat info {};
    if (::fstat(m_descriptor.get(), &info) != 0)
        return 0;
    return info.st_size;
}

qint64 TFileStream::readAt(qint64 offset, char *data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_descriptor.get(), data + done, size_t(count - done), off_t(offset + done));
        if (got < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR)
                continue;
            throw FileError(FileError::Operation::Read, m_path, systemReason(errno));
        }
        // Zero means end of file, so fewer than count bytes may be returned. A 10-byte file read
        // at offset 8 for 4 bytes gives 2.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace platform
