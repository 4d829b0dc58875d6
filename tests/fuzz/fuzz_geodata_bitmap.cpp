// The geodata bitmap reader on arbitrary file bytes. Whatever the file holds, the
// reader either fills the whole pixel block, the same way every time, or refuses
// with a read error that names the file and a reason; it never crashes or hangs.
// Besides, a second statement of the rule:
//   - a file of at least 196,662 bytes with the classic header gives its bytes
//     from offset 54 as they lie;
//   - only BMP ("BM") and PNG files are ever decoded;
//   - a refusal of a file shorter than 196,662 bytes that is not about the
//     picture's size is today's short-file message.

#include "FileError.h"
#include "FuzzCheck.h"
#include "GeodataBitmap.h"
#include "QtPictureDecoder.h"
#include "TFileStream.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <optional>

namespace {

using Block = std::array<quint8, platform::kGeodataPixelBytes>;

QString temporaryRoot()
{
    // A memory file system keeps the writes cheap.
    const QString memory = QStringLiteral("/dev/shm");
    return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
}

// The block as read after filling it with fill, or the refusal's text.
std::optional<QString> read(const QString &path, Block &block, quint8 fill)
{
    block.fill(fill);
    try {
        platform::TFileStream input = platform::TFileStream::openForReading(path);
        platform::readGeodataBitmap(input, block, platform::BitmapReading::Picture, platform::qtPictureDecoder());
    } catch (const platform::FileError &error) {
        return error.message();
    }
    return std::nullopt;
}

bool isClassic(const QByteArray &bytes)
{
    return bytes.size() >= platform::kMinimumClassicBitmapBytes
        && bytes.mid(10, 24) == testsupport::classicBitmapHeader().mid(10, 24) && bytes.startsWith("BM");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir root(temporaryRoot() + QStringLiteral("/tessaline-fuzz-XXXXXX"));
    if (!root.isValid())
        qFatal("cannot create a temporary folder");
    static Block first;
    static Block second;

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = root.filePath(QStringLiteral("12_34.bmp"));
    testsupport::writeFileBytes(path, bytes);

    const std::optional<QString> refusal = read(path, first, 0x00);
    const std::optional<QString> again = read(path, second, 0xFF);
    fuzzCheck(refusal == again, "the same file is read the same way twice", refusal.value_or(QString()));

    if (!refusal) {
        fuzzCheck(first == second, "every byte of the pixel block is written, the same every time");
        fuzzCheck(bytes.startsWith("BM") || bytes.startsWith("\x89PNG\r\n\x1a\n"), "only BMP and PNG are decoded");
        if (isClassic(bytes)) {
            const QByteArray pixels(reinterpret_cast<const char *>(first.data()), qsizetype(first.size()));
            fuzzCheck(pixels == bytes.mid(platform::kClassicPixelOffset, platform::kGeodataPixelBytes),
                      "the classic layout is read as it lies");
        }
        return 0;
    }

    const QString prefix = QStringLiteral("Cannot read file \"%1\". ").arg(path);
    fuzzCheck(refusal->startsWith(prefix) && refusal->size() > prefix.size(), "a refusal names the file and a reason",
              *refusal);
    fuzzCheck(!isClassic(bytes), "a classic bitmap long enough is never refused", *refusal);
    const QString reason = refusal->mid(prefix.size());
    if (bytes.size() < platform::kMinimumClassicBitmapBytes && !reason.startsWith(QStringLiteral("The picture is "))) {
        const QString length
            = bytes.size() == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes.size());
        fuzzCheck(
            reason
                == QStringLiteral("The file is %1 long, but a geodata bitmap needs at least 196662 bytes").arg(length),
            "a short file no reader can read gets the short-file message", reason);
    }
    return 0;
}
