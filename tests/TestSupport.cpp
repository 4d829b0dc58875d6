#include "TestSupport.h"

#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <filesystem>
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
                               std::optional<int> fileLimit)
{
    QTemporaryDir outputFolder;
    const QString outPath = outputFolder.filePath(QStringLiteral("stdout"));
    const QString errPath = outputFolder.filePath(QStringLiteral("stderr"));
    const int exitCode = platform::testing::runWithFileLimit(program, arguments, folder, outPath, errPath, fileLimit);
    return {exitCode, readFileBytes(outPath), readFileBytes(errPath)};
}

ProgramRun runProgramOnTerminal(const QString &program, const QStringList &arguments, const QString &folder)
{
    return platform::testing::runOnTerminal(program, arguments, folder);
}

std::optional<QString> sharedFolderIn(const QString &parent, const QString &name)
{
    using platform::testing::setPermissions;
    const QString shared = QDir(parent).filePath(name);
    if (!setPermissions(parent, 0705) || !QDir(parent).mkdir(name)
        || !setPermissions(shared, platform::testing::kSharedFolderPermissions))
        return std::nullopt;
    return shared;
}

quint8 sampleKey(int row, int column)
{
    return quint8((row * 7 + column * 13) % 256);
}

QByteArray classicBitmapHeader()
{
    QByteArray header(kPixelDataOffset, '\0');
    auto put32 = [&header](int offset, quint32 value) { qToLittleEndian(value, header.data() + offset); };
    auto put16 = [&header](int offset, quint16 value) { qToLittleEndian(value, header.data() + offset); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, quint32(kMinimumBitmapBytes));
    put32(10, quint32(kPixelDataOffset));
    put32(14, 40);
    put32(18, kGridColumns);
    put32(22, kGridRows);
    put16(26, 1);
    put16(28, 24);
    put32(34, kPixelBlockBytes);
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
    : m_file(path)
{
    if (m_file.open(QIODevice::ReadOnly)
        && !platform::testing::lockOpenFile(m_file.handle(), platform::testing::FileLock::Exclusive))
        release();
}

HeldFile::~HeldFile()
{
    release();
}

void HeldFile::release()
{
    m_file.close();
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

bool existsByBytes(const QByteArray &path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path.toStdString()), error);
}

QUrl fileUrl(const QString &path)
{
    return QUrl::fromEncoded("file://" + platform::encodeFileName(path).toPercentEncoding("/"));
}

} // namespace testsupport
