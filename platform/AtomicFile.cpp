#include "AtomicFile.h"

#include "SysUtils.h"
#include "TemporaryNames.h"

#include <QRandomGenerator>

#include <atomic>

namespace platform {

namespace {

std::atomic<quint64> g_filesCreated {0};

constexpr int kTemporaryNameRandomCharacters = 6;

} // namespace

QByteArray randomTemporaryName()
{
    static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = QByteArrayLiteral(".tessaline-");
    for (int i = 0; i < kTemporaryNameRandomCharacters; ++i)
        name += kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters - 1))];
    return name;
}

qsizetype pendingFilesWithinDescriptorLimit(int reserved)
{
    constexpr int kDescriptorsPerPendingFile = 2;
    return (qsizetype(availableFileDescriptors()) - reserved) / kDescriptorsPerPendingFile;
}

QString protectedLinkReason()
{
    return QStringLiteral("It is a link owned by another user in a shared folder");
}

QString danglingLinkReason()
{
    return QStringLiteral("It is a link to a missing file");
}

AtomicFile AtomicFile::create(const QString &path)
{
    // Every link on the way is resolved here, under the protected-links rule at
    // each hop; the rename then replaces what the links pointed at.
    return create(path, resolveOutputTarget(path));
}

AtomicFile::AtomicFile(QString path, FileDescriptor folder, QByteArray folderPath, QByteArray targetName,
                       QByteArray temporaryName, FileDescriptor descriptor)
    : m_path(std::move(path))
    , m_folder(std::move(folder))
    , m_folderPath(std::move(folderPath))
    , m_targetName(std::move(targetName))
    , m_temporaryName(std::move(temporaryName))
    , m_descriptor(std::move(descriptor))
    , m_creation(++g_filesCreated)
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::failWrite(int errorNumber)
{
    discard();
    throw FileError(FileError::Operation::Write, m_path, systemReason(errorNumber));
}

void AtomicFile::commit()
{
    if (const int error = syncData())
        failWrite(error);
    if (const int error = moveIntoPlace())
        throw FileError(FileError::Operation::Write, m_path, systemReason(error));
    if (const int error = syncFolder())
        throw FileError(FileError::Operation::Write, m_path, systemReason(error));
}

std::vector<AtomicFileBatch::Result> AtomicFileBatch::commitAll()
{
    syncAll();
    placeAll();
    m_replaced.clear();
    return confirmAll({});
}

std::vector<AtomicFileBatch::Result> AtomicFileBatch::confirmAll(const FlushedFileSystems &flushedSincePlacing)
{
    std::vector<Result> results = std::exchange(m_results, {});
    Q_ASSERT(results.size() == m_files.size());

    // One flush per folder covers every rename in it.
    for (const auto &[folder, files] : m_placedFolders) {
        if (flushedSincePlacing.contains(folder.volume))
            continue;
        const int error = m_files[files.front()].syncFolder();
        if (error == 0)
            continue;
        for (const std::size_t i : files)
            results[i].error.emplace(FileError::Operation::Write, results[i].path, systemReason(error));
    }

    m_placedFolders.clear();
    m_files.clear();
    return results;
}

void AtomicFileBatch::discardAll() noexcept
{
    m_files.clear();
    m_results.clear();
    m_replaced.clear();
    m_placedFolders.clear();
}

} // namespace platform
