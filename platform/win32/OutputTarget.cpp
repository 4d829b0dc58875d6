#include "OutputTarget.h"

#include "AtomicFile.h"
#include "FileError.h"
#include "FileNames.h"
#include "SysUtils.h"
#include "SystemCalls.h"

#include <QStringList>

#include <array>
#include <cstring>
#include <vector>

namespace platform {

namespace {

[[noreturn]] void failCreate(const QString &path, DWORD error)
{
    throw FileError(FileError::Operation::Create, path, systemReason(int(error)));
}

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// Names that open a device in every folder: CON, NUL, COM1… with or without an
// extension or trailing blanks and dots, in any case. Writing one would send
// the output to the device, and replacing one is not ours to do.
bool isReservedDeviceName(const QString &name)
{
    static const QStringList kDevices = [] {
        QStringList devices {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                             QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        for (const QString &numbered : {QStringLiteral("COM"), QStringLiteral("LPT")}) {
            for (const QChar digit : QStringLiteral("0123456789\u00B9\u00B2\u00B3"))
                devices << numbered + digit;
        }
        return devices;
    }();
    QString stem = name.left(name.indexOf(u'.'));
    while (stem.endsWith(u' '))
        stem.chop(1);
    return kDevices.contains(stem, Qt::CaseInsensitive);
}

QString reservedDeviceNameReason()
{
    return QStringLiteral("It is the name of a device, reserved by Windows in every folder");
}

// The path the system reached through every link and junction, without the
// \\?\ prefix that it gives every such name.
QString finalPathOf(HANDLE handle)
{
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        if (length < name.size()) {
            QString path = win32::fromWide(name.data(), length);
            if (path.startsWith(u"\\\\?\\UNC\\"))
                return QStringLiteral("\\\\") + path.mid(8);
            if (path.startsWith(u"\\\\?\\"))
                return path.mid(4);
            return path;
        }
        name.resize(length);
    }
}

struct SplitPath {
    QString folder;
    QString name;
};

SplitPath splitPath(const QString &path)
{
    qsizetype last = path.size() - 1;
    while (last >= 0 && !isSeparator(path[last]))
        --last;
    // A drive's root keeps its separator: "C:\" is a folder, "C:" is not.
    const bool isRoot = last >= 0 && path.left(last).count(u'\\') + path.left(last).count(u'/') == 0;
    return {path.left(isRoot ? last + 1 : last), path.mid(last + 1)};
}

std::optional<OutputTarget::Existing> existingAt(const std::wstring &name)
{
    const FileDescriptor file = win32::openToExamine(name);
    if (!file.isOpen())
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    const std::optional<FileIdentity> identity = win32::identityOf(win32::handleOf(file));
    if (!identity || !::GetFileInformationByHandle(win32::handleOf(file), &info))
        return std::nullopt;
    const bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return OutputTarget::Existing {*identity, !isFolder && ::GetFileType(win32::handleOf(file)) == FILE_TYPE_DISK,
                                   qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow)};
}

} // namespace

namespace win32 {

std::optional<FileIdentity> identityOf(HANDLE handle)
{
    // The 128-bit id where the system gives it (ReFS needs all of it); the
    // older 64-bit index where it does not.
    FILE_ID_INFO id {};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        std::array<quint64, 2> halves {};
        static_assert(sizeof halves == sizeof id.FileId);
        std::memcpy(halves.data(), &id.FileId, sizeof halves);
        return FileIdentity {quint64(id.VolumeSerialNumber), halves[0] ^ halves[1]};
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileIdentity {quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace win32

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    const FileDescriptor file = win32::openToExamine(win32::wideName(path));
    if (!file.isOpen())
        return std::nullopt;
    return win32::identityOf(win32::handleOf(file));
}

QByteArray OutputTarget::path() const
{
    return folder.endsWith('\\') || folder.endsWith('/') ? folder + name : folder + '\\' + name;
}

OutputTarget resolveOutputTarget(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        failCreate(path, ERROR_PATH_NOT_FOUND);
    const SplitPath given = splitPath(fullPath(path));
    if (given.name.isEmpty() || given.name == u"." || given.name == u"..")
        throw FileError(FileError::Operation::Create, path, isAFolderReason());
    if (isReservedDeviceName(given.name))
        throw FileError(FileError::Operation::Create, path, reservedDeviceNameReason());

    // The folder as the system reaches it, through every junction, link and
    // mapped drive on the way.
    const FileDescriptor folder = win32::openToExamine(win32::wideName(given.folder));
    if (!folder.isOpen())
        failCreate(path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION folderInfo {};
    if (!::GetFileInformationByHandle(win32::handleOf(folder), &folderInfo))
        failCreate(path, ::GetLastError());
    if (!(folderInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        failCreate(path, ERROR_DIRECTORY);
    const QString realFolder = finalPathOf(win32::handleOf(folder));

    OutputTarget target;
    target.folder = encodeFileName(realFolder.isEmpty() ? given.folder : realFolder);
    target.name = encodeFileName(given.name);
    const std::optional<FileIdentity> folderIdentity = win32::identityOf(win32::handleOf(folder));
    if (!folderIdentity)
        failCreate(path, ::GetLastError());
    target.folderIdentity = *folderIdentity;

    const std::wstring candidate = win32::wideName(target.path());
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return target; // a new file
        failCreate(path, error);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link at the name: the output replaces what it leads to.
        target.throughLink = true;
        const FileDescriptor linked = win32::openToExamine(candidate);
        if (!linked.isOpen()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                throw FileError(FileError::Operation::Create, path, danglingLinkReason());
            failCreate(path, error);
        }
        const SplitPath real = splitPath(finalPathOf(win32::handleOf(linked)));
        if (!real.name.isEmpty()) {
            const FileDescriptor realFolder = win32::openToExamine(win32::wideName(real.folder));
            const std::optional<FileIdentity> identity
                = realFolder.isOpen() ? win32::identityOf(win32::handleOf(realFolder)) : std::nullopt;
            if (!identity)
                failCreate(path, ::GetLastError());
            target.folder = encodeFileName(real.folder);
            target.name = encodeFileName(real.name);
            target.folderIdentity = *identity;
        }
    }
    target.existing = existingAt(win32::wideName(target.path()));
    return target;
}

QByteArray readFileHead(const QByteArray &path, qint64 bytes, qint64 *size)
{
    if (size)
        *size = -1;
    const FileDescriptor file = win32::ownHandle(::CreateFileW(win32::wideName(path).c_str(), GENERIC_READ,
                                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER length {};
    if (!file.isOpen() || ::GetFileType(win32::handleOf(file)) != FILE_TYPE_DISK
        || !::GetFileSizeEx(win32::handleOf(file), &length))
        return {};
    if (size)
        *size = length.QuadPart;
    QByteArray head(qsizetype(qMin<qint64>(bytes, length.QuadPart)), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < head.size()) {
        DWORD read = 0;
        if (!::ReadFile(win32::handleOf(file), head.data() + filled, DWORD(head.size() - filled), &read, nullptr)
            || read == 0)
            break;
        filled += read;
    }
    head.truncate(filled);
    return head;
}

} // namespace platform
