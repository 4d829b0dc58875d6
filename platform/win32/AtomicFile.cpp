#include "AtomicFile.h"

#include "FileNames.h"
#include "OutputTarget.h"
#include "SysUtils.h"
#include "SystemCalls.h"
#include "TemporaryNames.h"

namespace platform {

namespace {

constexpr int kTemporaryNameAttempts = 100;

// Another program (a viewer, an indexer, a virus scanner) may hold the target
// open for a moment without sharing it; the rename is tried again for about a
// second before its failure counts.
constexpr int kMoveAttempts = 8;
constexpr DWORD kFirstMoveRetryMilliseconds = 25;
constexpr DWORD kLongestMoveRetryMilliseconds = 200;

// What the replacement keeps of the file it replaces; the rest (read-only,
// compressed, encrypted) is the folder's or the system's to decide.
constexpr DWORD kKeptAttributes
    = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

[[noreturn]] void failCreate(const QString &path, DWORD error)
{
    throw FileError(FileError::Operation::Create, path, systemReason(int(error)));
}

QByteArray inFolder(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('\\') || folder.endsWith('/') ? folder + name : folder + '\\' + name;
}

// Shared for reading and writing, so that a library that opens files only by
// name (GDAL) can reach it through reopenablePath().
FileDescriptor createTemporaryFile(const QByteArray &folder, DWORD attributes, QByteArray &name)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name = randomTemporaryName();
        FileDescriptor file = win32::ownHandle(::CreateFileW(
            win32::wideName(inFolder(folder, name)).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            CREATE_NEW, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr));
        if (file.isOpen() || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return {};
}

bool isHeldByAnother(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// The rename, flushed: MOVEFILE_WRITE_THROUGH returns only once the new name
// is on disk, so the folder needs no flush of its own.
DWORD moveOver(const std::wstring &from, const std::wstring &to)
{
    DWORD wait = kFirstMoveRetryMilliseconds;
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const DWORD error = ::GetLastError();
        if (!isHeldByAnother(error) || attempt == kMoveAttempts)
            return error;
        ::Sleep(wait);
        wait = qMin(wait * 2, kLongestMoveRetryMilliseconds);
    }
}

} // namespace

AtomicFile AtomicFile::create(const QString &path, const OutputTarget &resolved)
{
    DWORD attributes = 0;
    if (resolved.existing) {
        const DWORD existing = ::GetFileAttributesW(win32::wideName(resolved.path()).c_str());
        if (existing == INVALID_FILE_ATTRIBUTES)
            failCreate(path, ::GetLastError());
        if (existing & FILE_ATTRIBUTE_DIRECTORY)
            throw FileError(FileError::Operation::Create, path, isAFolderReason());
        if (!resolved.existing->isRegularFile)
            throw FileError(FileError::Operation::Create, path, notARegularFileReason());
        // A read-only output is one its owner chose to protect.
        if (existing & FILE_ATTRIBUTE_READONLY)
            failCreate(path, ERROR_ACCESS_DENIED);
        attributes = existing & kKeptAttributes;
    }

    FileDescriptor folder = win32::openToExamine(win32::wideName(resolved.folder));
    if (!folder.isOpen())
        failCreate(path, ::GetLastError());
    QByteArray temporaryName;
    FileDescriptor descriptor = createTemporaryFile(resolved.folder, attributes, temporaryName);
    if (!descriptor.isOpen())
        failCreate(path, ::GetLastError());
    return AtomicFile(path, std::move(folder), resolved.folder, resolved.name, temporaryName, std::move(descriptor));
}

QString AtomicFile::reopenablePath() const
{
    return decodeFileName(inFolder(m_folderPath, m_temporaryName));
}

void AtomicFile::discard() noexcept
{
    if (!m_descriptor.isOpen())
        return;
    m_descriptor.reset();
    ::DeleteFileW(win32::wideName(inFolder(m_folderPath, m_temporaryName)).c_str());
}

void AtomicFile::write(const char *data, qint64 size)
{
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
        if (!::WriteFile(win32::handleOf(m_descriptor), data, chunk, &written, nullptr))
            failWrite(int(::GetLastError()));
        data += written;
        size -= written;
    }
}

int AtomicFile::syncData() noexcept
{
    return ::FlushFileBuffers(win32::handleOf(m_descriptor)) ? 0 : int(::GetLastError());
}

int AtomicFile::moveIntoPlace(FileDescriptor *) noexcept
{
    // Nothing of the replaced file is held open: Windows would refuse to
    // replace a file that is open without delete sharing, and keeps its
    // blocks' freeing off the rename's way anyway.
    const std::wstring temporary = win32::wideName(inFolder(m_folderPath, m_temporaryName));
    DWORD error = DWORD(m_descriptor.close());
    if (error == 0)
        error = moveOver(temporary, win32::wideName(inFolder(m_folderPath, m_targetName)));
    if (error != 0)
        ::DeleteFileW(temporary.c_str());
    return int(error);
}

int AtomicFile::syncFolder() noexcept
{
    // The rename was written through (moveOver).
    return 0;
}

void AtomicFileBatch::add(AtomicFile &&file)
{
    m_files.push_back(std::move(file));
}

AtomicFileBatch::FlushedFileSystems AtomicFileBatch::syncAll()
{
    m_results.clear();
    m_results.reserve(m_files.size());
    for (const AtomicFile &file : m_files)
        m_results.push_back({file.path(), std::nullopt});

    // Windows flushes a whole volume only for an administrator: each file is
    // flushed on its own.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (const int error = m_files[i].syncData()) {
            m_files[i].discard();
            m_results[i].error.emplace(FileError::Operation::Write, m_results[i].path, systemReason(error));
        }
    }
    return {};
}

void AtomicFileBatch::placeAll()
{
    Q_ASSERT(m_results.size() == m_files.size());
    m_placedFolders.clear();
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_results[i].error)
            continue;
        if (const int error = m_files[i].moveIntoPlace()) {
            m_results[i].error.emplace(FileError::Operation::Write, m_results[i].path, systemReason(error));
            continue;
        }
        const std::optional<FileIdentity> folder = win32::identityOf(win32::handleOf(m_files[i].m_folder));
        m_placedFolders[folder.value_or(FileIdentity {})].push_back(i);
    }
}

} // namespace platform
