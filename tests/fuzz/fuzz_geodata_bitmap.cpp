// The geodata bitmap reader on arbitrary file bytes. Whatever the file holds, the
// reader either fills the whole pixel block, the same way every time, or refuses
// with a read error that names the file and a reason; it never crashes or hangs.
// Besides, a second statement of the rule:
//   - a file of at least 196,662 bytes with the classic header gives its bytes
//     from offset 54 as they lie;
//   - only BMP ("BM") and PNG files are ever decoded;
//   - a JPEG, GIF, TIFF or WebP file is named as such, whatever its length;
//   - a PNG file is never refused for its length;
//   - a refusal of any other file shorter than 196,662 bytes that is not about
//     the picture's size, nor about a bitmap's fault, is the short-file message.

#include "FileError.h"
#include "FuzzCheck.h"
#include "GeodataBitmap.h"
#include "QtPictureDecoder.h"
#include "TFileStream.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <optional>

namespace {

using Block = std::array<quint8, platform::kGeodataPixelBytes>;

QString temporaryRoot()
{
    // A memory file system keeps the writes cheap.
    return platform::testing::memoryFolder().value_or(QDir::tempPath());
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

// The formats named by their first bytes, as the reader's rule has them.
QString foreignFormat(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArray::fromHex("ffd8ff")))
        return QStringLiteral("JPEG");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a") || bytes.startsWith("GIF8"))
        return QStringLiteral("GIF");
    if (bytes.startsWith(QByteArray::fromHex("49492a00")) || bytes.startsWith(QByteArray::fromHex("4d4d002a")))
        return QStringLiteral("TIFF");
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("WebP");
    return {};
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
    const bool isPng = bytes.startsWith("\x89PNG\r\n\x1a\n");
    const QString shortStart = QStringLiteral("The file is ");
    if (const QString format = foreignFormat(bytes); !format.isEmpty()) {
        fuzzCheck(reason == QStringLiteral("It is a %1 picture, not a BMP or PNG picture").arg(format),
                  "another picture format is named", reason);
        return 0;
    }
    if (isPng) {
        fuzzCheck(!reason.startsWith(shortStart), "a PNG is not refused for its length", reason);
        return 0;
    }
    // A bitmap with all its data may be refused for a fault of its own.
    const bool bitmapFault = bytes.startsWith("BM") && reason.startsWith(QStringLiteral("It is not a picture"));
    if (bytes.size() < platform::kMinimumClassicBitmapBytes && !reason.startsWith(QStringLiteral("The picture is "))
        && !bitmapFault) {
        const QString length
            = bytes.size() == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes.size());
        fuzzCheck(
            reason
                == QStringLiteral("The file is %1 long, but a geodata bitmap needs at least 196662 bytes").arg(length),
            "a short file no reader can read gets the short-file message", reason);
    }
    return 0;
}
