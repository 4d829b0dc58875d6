// The one exception type of file access. Its text is complete and ready for the
// error box: the operation, the full path in double quotes and the reason.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace platform {

class FileError : public std::exception {
public:
    enum class Operation { Open, Create, Write, Read };

    FileError(Operation operation, const QString &path, const QString &reason);

    const QString &message() const noexcept { return m_message; }
    const QString &path() const noexcept { return m_path; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // Adds what else the failure means, as a sentence after the reason.
    void appendSentence(const QString &sentence);

private:
    QString m_path;
    QString m_message;
    QByteArray m_utf8;
};

// The text the file stream uses, for callers that report the same failure without
// an exception: Cannot open file "/full/path". reason
QString fileErrorText(FileError::Operation operation, const QString &path, const QString &reason);

// The reason given for a FIFO, a device or a socket where a file is expected:
// reading one could block for ever, and replacing one is not ours to do.
QString notARegularFileReason();

// The reason given for a folder where a file is expected, in the system's words.
QString isAFolderReason();

} // namespace platform
