#include "TestSupport.h"

#include "FileNames.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace testsupport {

ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &folder,
                      const QProcessEnvironment &environment)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        qFatal("%s did not finish", qPrintable(program));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

ProgramRun runProgramWithBytes(const QByteArray &program, const QList<QByteArray> &arguments, const QString &folder,
                               std::optional<rlim_t> fileLimit)
{
    QTemporaryDir outputFolder;
    const QByteArray outPath = QFile::encodeName(outputFolder.filePath(QStringLiteral("stdout")));
    const QByteArray errPath = QFile::encodeName(outputFolder.filePath(QStringLiteral("stderr")));
    const QByteArray workingFolder = QFile::encodeName(folder);
    std::vector<QByteArray> storage {program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0
            || ::chdir(workingFolder.constData()) != 0)
            ::_exit(126);
        ::close(out);
        ::close(err);
        if (fileLimit) {
            const rlimit limit {*fileLimit, *fileLimit};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(126);
        }
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        qFatal("cannot run %s", program.constData());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            readFileBytes(outputFolder.filePath(QStringLiteral("stdout"))),
            readFileBytes(outputFolder.filePath(QStringLiteral("stderr")))};
}

ProgramRun runProgramOnTerminal(const QString &program, const QStringList &arguments, const QString &folder)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
        qFatal("no pseudo-terminal");
    const QByteArray side = ::ptsname(terminal);
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setChildProcessModifier([&side] {
        const int errors = ::open(side.constData(), O_RDWR | O_NOCTTY);
        ::dup2(errors, STDERR_FILENO);
    });
    process.start(program, arguments);
    // Read while it runs: a terminal holds only a few kilobytes unread, and a
    // program writing more would wait for ever.
    QByteArray received;
    const auto drain = [&] {
        char chunk[4096];
        for (qsizetype count; (count = ::read(terminal, chunk, sizeof chunk)) > 0;)
            received.append(chunk, count);
    };
    QDeadlineTimer deadline(60000);
    while (!process.waitForFinished(10)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            qFatal("%s did not finish", qPrintable(program));
        drain();
    }
    drain();
    ::close(terminal);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            received};
}

bool runAsOtherUser(const QStringList &command)
{
    if (::geteuid() != 0)
        return false;
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  QStringList {QStringLiteral("--reuid=%1").arg(kOtherUser),
                               QStringLiteral("--regid=%1").arg(kOtherGroup), QStringLiteral("--clear-groups")}
                      + command);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<QString> sharedFolderIn(const QString &parent, const QString &name)
{
    const QString shared = QDir(parent).filePath(name);
    if (::chmod(QFile::encodeName(parent).constData(), 0705) != 0 || !QDir(parent).mkdir(name)
        || ::chmod(QFile::encodeName(shared).constData(), 01777) != 0)
        return std::nullopt;
    return shared;
}

quint8 sampleKey(int row, int column)
{
    return quint8((row * 7 + column * 13) % 256);
}

QByteArray classicBitmapHeader()
{
    QByteArray header(bitmap::kClassicPixelOffset, '\0');
    auto put32 = [&header](int offset, quint32 value) { qToLittleEndian(value, header.data() + offset); };
    auto put16 = [&header](int offset, quint16 value) { qToLittleEndian(value, header.data() + offset); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, quint32(bitmap::kMinimumClassicBitmapBytes));
    put32(10, quint32(bitmap::kClassicPixelOffset));
    put32(14, 40);
    put32(18, kGridColumns);
    put32(22, kGridRows);
    put16(26, 1);
    put16(28, 24);
    put32(34, bitmap::kGeodataPixelBytes);
    return header;
}

bool writeGeodataBitmap(const QString &path, const PixelKey &key)
{
    QImage image(kGridColumns, kGridRows, QImage::Format_RGB888);
    // A BMP is stored bottom-up: grid row 1 is the picture's bottom line.
    for (int row = 1; row <= kGridRows; ++row) {
        const int line = kGridRows - row;
        for (int column = 1; column <= kGridColumns; ++column)
            image.setPixel(column - 1, line, qRgb(0, 0, key(row, column)));
    }
    return image.save(path, "BMP");
}

QString geodataBitmapIn(const QString &folder, const QString &name, const PixelKey &key)
{
    const QString path = folder + u'/' + name;
    if (!writeGeodataBitmap(path, key))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

quint8 worldTerrainKey(int tileColumn, int tileRow, int row, int column)
{
    const int x = tileColumn * kGridColumns + column - 1;
    const int y = tileRow * kGridRows + kGridRows - row;
    return quint8(60 + y / 5 + std::lround(30 * std::sin(x / 70.0)));
}

THeightCell linearHeights(int key, int multiplier)
{
    // Any multiplier the field can hold: compute wide, keep the low 16 bits.
    const qint64 product = qint64(key - 256) * multiplier;
    return {qint16(quint16(quint64(product) & 0xFFFF)), qint16(quint16(quint64(product - 32) & 0xFFFF))};
}

THeightCell tableHeights(int key)
{
    if (key < 56 || key > 165)
        return {};
    const qint16 height = qint16(341 * key - 26495);
    return {height, height};
}

QByteArray heightFile(quint8 mapNumber1, quint8 mapNumber2, const CellHeights &cell)
{
    QByteArray bytes(393234, '\0');
    const QByteArray header = QByteArray::fromHex("0000"
                                                  "80"
                                                  "00100000"
                                                  "00000000"
                                                  "00010000"
                                                  "00010000");
    bytes.replace(0, header.size(), header);
    bytes[0] = char(mapNumber1);
    bytes[1] = char(mapNumber2);
    auto put16 = [&bytes](qint64 offset, qint16 value) {
        bytes[offset] = char(quint16(value) & 0xFF);
        bytes[offset + 1] = char(quint16(value) >> 8);
    };
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const qint64 k = qint64(row - 1) * kGridColumns + column;
            const qint64 heights = k == 1 ? 20 : 24 + (k - 2) * 6 + 2;
            const THeightCell value = cell(row, column);
            put16(heights, value.Height1);
            put16(heights + 2, value.Height2);
        }
    }
    return bytes;
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

HeldFile::HeldFile(const QString &path)
    : m_descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
    if (m_descriptor >= 0 && ::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0)
        release();
}

HeldFile::~HeldFile()
{
    release();
}

void HeldFile::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool shortenFile(const QString &path, qsizetype bytes)
{
    return writeFileBytes(path, readFileBytes(path).left(bytes));
}

bool putFolderAt(const QString &path)
{
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        return false;
    return QDir().mkdir(path);
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QStringList brokenLinksIn(const QString &folder, const QString &suffix)
{
    const QStringList names {QStringLiteral("dangling") + suffix, QStringLiteral("loop_a") + suffix,
                             QStringLiteral("loop_b") + suffix};
    const QDir dir(folder);
    const bool made = QFile::link(QStringLiteral("nowhere"), dir.filePath(names[0]))
        && QFile::link(names[2], dir.filePath(names[1])) && QFile::link(names[1], dir.filePath(names[2]));
    return made ? names : QStringList {};
}

QByteArray pathBytes(const QString &folder, const QByteArray &name)
{
    return platform::encodeFileName(folder) + '/' + name;
}

QString pathWithBytes(const QString &folder, const QByteArray &name)
{
    return platform::decodeFileName(pathBytes(folder, name));
}

QUrl fileUrl(const QString &path)
{
    return QUrl::fromEncoded("file://" + platform::encodeFileName(path).toPercentEncoding("/"));
}

} // namespace testsupport
