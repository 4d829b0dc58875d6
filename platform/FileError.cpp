#include "FileError.h"

#include "SysUtils.h"

namespace platform {

namespace {

QString verbOf(FileError::Operation operation)
{
    switch (operation) {
    case FileError::Operation::Open:
        return QStringLiteral("open");
    case FileError::Operation::Create:
        return QStringLiteral("create");
    case FileError::Operation::Write:
        return QStringLiteral("write");
    case FileError::Operation::Read:
        return QStringLiteral("read");
    }
    return {};
}

} // namespace

QString fileErrorText(FileError::Operation operation, const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot %1 file \"%2\". %3").arg(verbOf(operation), fullPath(path), reason);
}

QString notARegularFileReason()
{
    return QStringLiteral("It is not a regular file");
}

FileError::FileError(Operation operation, const QString &path, const QString &reason)
    : m_path(fullPath(path))
    , m_message(fileErrorText(operation, path, reason))
    , m_utf8(m_message.toUtf8())
{
}

void FileError::appendSentence(const QString &sentence)
{
    m_message = errorDisplayText(m_message) + u' ' + sentence;
    m_utf8 = m_message.toUtf8();
}

} // namespace platform
