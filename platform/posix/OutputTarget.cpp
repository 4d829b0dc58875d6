/*
 * Resolves an output path one component at a time with lstat, following links itself so that it
 * can refuse protected links and tell a dangling link from a new file. The result is the real
 * folder and final name that an atomic file is created in. The file also gives a file's
 * device-and-inode identity and reads the first bytes of a regular file without blocking. Every
 * resolution failure throws a create FileError carrying the system's reason.
 */
#include "OutputTarget.h"

#include "AtomicFile.h"
#include "FileDescriptor.h"
#include "FileError.h"
#include "FileNames.h"
#include "SysUtils.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// As many links as the kernel follows in one path before it calls it a loop.
constexpr int kMaximumLinkHops = 40;

[[noreturn]] void failCreate(const QString &path, int errorNumber)
{
    throw FileError(FileError::Operation::Create, path, systemReason(errorNumber));
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray parentOf(const QByteArray &folder)
{
    const qsizetype slash = folder.lastIndexOf('/');
    // "/a/b" gives "/a"; "/a" (slash at index 0) and "/" give "/", so ".." never climbs above the
    // root.
    return slash <= 0 ? QByteArrayLiteral("/") : folder.left(slash);
}

// Puts a path's components in front of those still to walk.
void prependComponents(std::deque<QByteArray> &components, const QByteArray &path)
{
    const QList<QByteArray> parts = path.split('/');
    // Walking the parts backwards while pushing to the front keeps their order: "x/./y" in front
    // of ["z"] gives ["x", "y", "z"]. Empty parts from doubled or leading slashes, and ".", are
    // dropped; ".." stays for the walk.
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (!part->isEmpty() && *part != ".")
            components.push_front(*part);
    }
}

QByteArray currentFolder()
{
    char buffer[PATH_MAX];
    // An empty result tells resolveOutputTarget that getcwd failed; it then reports errno.
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return {};
    return QByteArray(buffer);
}

// The kernel's protected-symlinks rule: in a sticky folder that everyone may
// write to, a link is followed only when it belongs to the folder's owner or to
// us. Anyone else may have planted it there to make us replace a file they
// could never write themselves.
bool isProtectedLink(const QByteArray &folder, const struct stat &linkInfo)
{
    struct stat folderInfo {};
    if (::stat(folder.constData(), &folderInfo) != 0)
        return false;
    const bool shared = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    return shared && linkInfo.st_uid != folderInfo.st_uid && linkInfo.st_uid != ::geteuid();
}

QByteArray linkTarget(const QByteArray &link, qint64 size)
{
    QByteArray target(qMax<qint64>(size, PATH_MAX), Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return {};
    // A failed readlink gives an empty array with errno set; otherwise the bytes it returned, with
    // no terminating zero.
    target.truncate(length);
    return target;
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity {quint64(info.st_dev), quint64(info.st_ino)};
}

QByteArray OutputTarget::path() const
{
    return joined(folder, name);
}

OutputTarget resolveOutputTarget(const QString &path)
{
    // A NUL would cut the path short on its way to the system, so it is refused as not found.
    if (path.isEmpty() || path.contains(QChar(0)))
        failCreate(path, ENOENT);
    const QByteArray bytes = encodeFileName(path);

    QByteArray resolved = bytes.startsWith('/') ? QByteArrayLiteral("/") : currentFolder();
    if (resolved.isEmpty())
        failCreate(path, errno);
    std::deque<QByteArray> components;
    prependComponents(components, bytes);
    // "/" or "./." leave no component and therefore no file name.
    if (components.empty())
        failCreate(path, EISDIR);

    OutputTarget target;
    // Counts every link followed over the whole walk, so a cycle of links ends in ELOOP after 40.
    int hops = 0;
    while (!components.empty()) {
        const QByteArray component = components.front();
        components.pop_front();
        const bool isLast = components.empty();
        if (component == "..") {
            if (isLast)
                failCreate(path, EISDIR);
            // Resolved only ever grows by components that lstat showed to be real folders, so its
            // textual parent is the real parent.
            resolved = parentOf(resolved);
            continue;
        }
        const QByteArray candidate = joined(resolved, component);
        struct stat info {};
        if (::lstat(candidate.constData(), &info) != 0) {
            // Only a missing last component means a new file; a missing folder earlier in the path
            // is an error.
            if (errno == ENOENT && isLast) {
                // Nothing there yet: the output will be a new file, unless a
                // link promised one.
                if (target.throughLink)
                    throw FileError(FileError::Operation::Create, path, danglingLinkReason());
                target.folder = resolved;
                target.name = component;
                break;
            }
            failCreate(path, errno);
        }
        if (S_ISLNK(info.st_mode)) {
            // A refused link is reported before it counts as a hop or is read.
            if (isProtectedLink(resolved, info))
                throw FileError(FileError::Operation::Create, path, protectedLinkReason());
            if (++hops > kMaximumLinkHops)
                failCreate(path, ELOOP);
            const QByteArray link = linkTarget(candidate, info.st_size + 1);
            if (link.isEmpty())
                failCreate(path, errno == 0 ? ENOENT : errno);
            // An absolute target restarts from "/"; a relative one continues from the folder
            // holding the link, which resolved still names.
            if (link.startsWith('/'))
                resolved = QByteArrayLiteral("/");
            // Set only when the final name is itself a link, and kept through chains: for out → a
            // → missing the first hop sets it, and the missing "missing" then raises the
            // dangling-link error. A link to a folder in the middle of the path leaves it unset.
            target.throughLink = target.throughLink || isLast;
            prependComponents(components, link);
            if (components.empty()) // a link to "/" or "."
                failCreate(path, EISDIR);
            continue;
        }
        if (isLast) {
            target.folder = resolved;
            target.name = component;
            // The type is only recorded here; a folder or device is refused later, when the atomic
            // file is created.
            target.existing = OutputTarget::Existing {
                {quint64(info.st_dev), quint64(info.st_ino)}, S_ISREG(info.st_mode), info.st_size};
            break;
        }
        if (!S_ISDIR(info.st_mode))
            failCreate(path, ENOTDIR);
        resolved = candidate;
    }

    struct stat folder {};
    if (::stat(target.folder.constData(), &folder) != 0)
        failCreate(path, errno);
    // Taken by following the final folder path, so it identifies the folder itself.
    target.folderIdentity = {folder.st_dev, folder.st_ino};
    return target;
}

QByteArray readFileHead(const QByteArray &path, qint64 bytes, qint64 *size)
{
    if (size)
        *size = -1;
    // Never blocks on a FIFO.
    const FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    if (size)
        *size = info.st_size;
    // At most the file's size; if the file shrinks meanwhile, pread returns zero, the loop stops
    // and the array is cut to what arrived.
    QByteArray head(qsizetype(qMin<qint64>(bytes, info.st_size)), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < head.size()) {
        const ssize_t read = ::pread(file.get(), head.data() + filled, size_t(head.size() - filled), filled);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        filled += read;
    }
    head.truncate(filled);
    return head;
}

} // namespace platform
