// Read-only input file under a shared lock: the open fails while another process
// holds the file locked exclusively (for writing), and nobody can take that lock
// while we read; other readers share the file freely. Only
// regular files are accepted, so a FIFO or a device can never block the caller.
// The descriptor closes with the stream, and closing never throws.
#pragma once

#include "FileDescriptor.h"
#include "FileError.h"

#include <QString>

namespace platform {

class TFileStream {
public:
    // Throws FileError: Cannot open file "…". reason
    static TFileStream openForReading(const QString &path);

    TFileStream(TFileStream &&other) noexcept = default;
    TFileStream &operator=(TFileStream &&other) = delete;
    TFileStream(const TFileStream &) = delete;

    const QString &path() const noexcept { return m_path; }
    // The file's size as it is now, not as it was when opened.
    qint64 size() const;

    // Reads from the given offset until count bytes are in or the file ends, and
    // returns how many arrived. Throws FileError (Cannot read file) on an I/O error.
    qint64 readAt(qint64 offset, char *data, qint64 count);

private:
    TFileStream(QString path, FileDescriptor descriptor);

    QString m_path;
    FileDescriptor m_descriptor;
};

} // namespace platform
