#include "TFileStream.h"

#include "SysUtils.h"
#include "SystemCalls.h"

#include <limits>

namespace platform {

namespace {

[[noreturn]] void failOpen(const QString &path, const QString &reason)
{
    throw FileError(FileError::Operation::Open, path, reason);
}

} // namespace

TFileStream TFileStream::openForReading(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        failOpen(path, systemReason(ERROR_FILE_NOT_FOUND));
    const std::wstring name = win32::wideName(path);

    // Shared for reading only: the open fails while another program has the
    // file open for writing, and no one can open it for writing while we read,
    // so a picture is never read half-written.
    FileDescriptor opened = win32::ownHandle(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!opened.isOpen()) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file at all: the system says only
        // that access is denied.
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            failOpen(path, missingFileReason(path));
        failOpen(path, systemReason(int(error)));
    }
    // A device (CON, NUL, COM1), a pipe or a console is no file to convert:
    // reading one could wait for ever.
    if (::GetFileType(win32::handleOf(opened)) != FILE_TYPE_DISK)
        failOpen(path, notARegularFileReason());
    return TFileStream(path, std::move(opened));
}

TFileStream::TFileStream(QString path, FileDescriptor descriptor)
    : m_path(std::move(path))
    , m_descriptor(std::move(descriptor))
{
}

qint64 TFileStream::size() const
{
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(win32::handleOf(m_descriptor), &size))
        return 0;
    return size.QuadPart;
}

qint64 TFileStream::readAt(qint64 offset, char *data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        // The offset rides in the OVERLAPPED of a synchronous handle, as pread.
        OVERLAPPED at {};
        const quint64 position = quint64(offset + done);
        at.Offset = DWORD(position & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(position >> 32);
        const DWORD wanted = DWORD(qMin<qint64>(count - done, std::numeric_limits<DWORD>::max() / 2));
        DWORD got = 0;
        if (!::ReadFile(win32::handleOf(m_descriptor), data + done, wanted, &got, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            throw FileError(FileError::Operation::Read, m_path, systemReason(int(error)));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace platform
