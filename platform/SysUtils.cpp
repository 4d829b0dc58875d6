#include "SysUtils.h"

#include "FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

int decimalDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') ? u - u'0' : -1;
}

QString currentFolder()
{
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? decodeFileName(QByteArrayView(folder.get())) : QString(kPathDelimiter);
}

} // namespace

std::optional<qint32> parseInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    const QStringView rest = text.mid(i);
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X')) {
        base = 16;
        i += 1;
    } else if (rest.startsWith(u"0x") || rest.startsWith(u"0X")) {
        base = 16;
        i += 2;
    }

    if (i >= text.size())
        return std::nullopt;

    // One past the largest magnitude keeps -2147483648 representable while digits
    // accumulate; the sign decides the final limit.
    constexpr qint64 kLimit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = base == 16 ? hexDigitValue(text[i]) : decimalDigitValue(text[i]);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > kLimit)
            return std::nullopt;
    }
    if (!negative && magnitude == kLimit)
        return std::nullopt;
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

qint32 StrToIntDef(QStringView text, qint32 defaultValue)
{
    return parseInteger(text).value_or(defaultValue);
}

QString ExtractFileName(const QString &path)
{
    return path.mid(path.lastIndexOf(kPathDelimiter) + 1);
}

QString ExtractFilePath(const QString &path)
{
    return path.left(path.lastIndexOf(kPathDelimiter) + 1);
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || folder.endsWith(kPathDelimiter))
        return folder + name;
    return folder + kPathDelimiter + name;
}

bool namesAnotherFolder(const QString &name)
{
    return name.contains(kPathDelimiter);
}

bool FileExists(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat info {};
    return ::stat(encodeFileName(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool folderExists(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat info {};
    return ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString missingFileReason(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return systemReason(ENOENT);
    struct stat info {};
    if (::stat(encodeFileName(path).constData(), &info) != 0)
        return systemReason(errno);
    return systemReason(EISDIR);
}

int availableFileDescriptors()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    int open = 0;
    if (DIR *folder = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.')
                ++open;
        }
        ::closedir(folder);
        --open; // the listing's own
    } else {
        open = 3; // at least the standard streams
    }
    return int(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<int>::max()))) - open;
}

QString fullPath(const QString &path)
{
    if (path.startsWith(kPathDelimiter))
        return path;
    // The folder's own bytes: a name that is not UTF-8 must survive here too.
    QString base = currentFolder();
    if (!base.endsWith(kPathDelimiter))
        base += kPathDelimiter;
    return base + path;
}

QString systemReason(int errorNumber)
{
    QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    while (!reason.isEmpty() && (reason.back() == u' ' || reason.back() == u'.'))
        reason.chop(1);
    return reason;
}

QString errorDisplayText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

} // namespace platform
