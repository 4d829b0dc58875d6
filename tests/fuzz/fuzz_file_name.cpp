// File names as bytes, against a second statement of UTF-8: any bytes decode to
// a name that encodes back to exactly those bytes; every valid sequence reads as
// its code point and every other byte as U+DC00 + byte; the terminal form of a
// name holds no control character and no escaped byte.

#include "FileNames.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <optional>

namespace {

struct Sequence {
    char32_t codePoint;
    std::size_t length;
};

// From the bit patterns: 0xxxxxxx, 110xxxxx, 1110xxxx, 11110xxx, each followed
// by 10xxxxxx bytes; then the shortest form only, no surrogates, at most U+10FFFF.
std::optional<Sequence> referenceSequence(const std::uint8_t *data, std::size_t size)
{
    const std::uint8_t lead = data[0];
    std::size_t length = 0;
    char32_t value = 0;
    if ((lead & 0x80) == 0)
        return Sequence {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (size < length)
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((data[k] & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (data[k] & 0x3F);
    }
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < shortest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return std::nullopt;
    return Sequence {value, length};
}

QString referenceDecoding(const std::uint8_t *data, std::size_t size)
{
    QString name;
    for (std::size_t i = 0; i < size;) {
        if (const std::optional<Sequence> sequence = referenceSequence(data + i, size - i)) {
            name += QString::fromUcs4(&sequence->codePoint, 1);
            i += sequence->length;
        } else {
            name += QChar(char16_t(0xDC00 + data[i]));
            ++i;
        }
    }
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = platform::decodeFileName(bytes);
    const QString detail = QStringLiteral("bytes %1 gave %2").arg(QString::fromLatin1(bytes.toHex()), quoted(name));

    fuzzCheck(platform::encodeFileName(name) == bytes, "a name encodes back to its bytes", detail);
    fuzzCheck(name == referenceDecoding(data, size), "valid UTF-8 reads as text, any other byte as U+DC00 + byte",
              detail + QStringLiteral(", expected %1").arg(quoted(referenceDecoding(data, size))));

    const QString shown = platform::escapedForTerminal(name);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // The halves of a pair are one character beyond U+FFFF, not bytes.
        if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t unit = shown[i].unicode();
        fuzzCheck(unit >= 0x20 && unit != 0x7F && !(unit >= 0x80 && unit < 0xA0),
                  "the terminal form holds no control character", quoted(shown));
        fuzzCheck(!(unit >= 0xDC80 && unit <= 0xDCFF), "the terminal form holds no escaped byte", quoted(shown));
    }
    return 0;
}
