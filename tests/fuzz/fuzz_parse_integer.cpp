// The integer parse against a second statement of its rule: leading blanks, one
// optional sign, then decimal digits, or hexadecimal digits after "$", "x", "X",
// "0x" or "0X", nothing else; the value must fit in signed 32 bits. The reference
// checks the form itself and leaves the arithmetic to std::strtoll, so the two
// share no code. Input bytes are read as UTF-8, which lets non-ASCII digits in.

#include "FuzzCheck.h"
#include "SysUtils.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool isDecimalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c)
{
    return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

std::optional<qint32> referenceParse(std::u16string_view text)
{
    const std::size_t start = text.find_first_not_of(u' ');
    if (start == std::u16string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);

    bool negative = false;
    if (text.starts_with(u'+') || text.starts_with(u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }

    int base = 10;
    constexpr std::array<std::u16string_view, 5> kHexPrefixes {u"$", u"x", u"X", u"0x", u"0X"};
    for (const std::u16string_view prefix : kHexPrefixes) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }

    if (text.empty())
        return std::nullopt;
    std::string digits;
    for (const char16_t c : text) {
        if (!(base == 16 ? isHexDigit(c) : isDecimalDigit(c)))
            return std::nullopt;
        digits += char(c);
    }

    errno = 0;
    const long long magnitude = std::strtoll(digits.c_str(), nullptr, base);
    if (errno == ERANGE)
        return std::nullopt;
    const long long value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

QString describe(const std::optional<qint32> &value)
{
    return value ? QString::number(*value) : QStringLiteral("rejected");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<qint32> parsed = platform::parseInteger(text);
    const std::optional<qint32> expected = referenceParse(text.toStdU16String());
    fuzzCheck(
        parsed == expected, "parseInteger follows the rule",
        QStringLiteral("text %1: parsed %2, expected %3").arg(quoted(text), describe(parsed), describe(expected)));

    // The default stands in for exactly the rejected texts, whatever its value.
    const qint32 fallback = qint32(std::uint32_t(size) * 2654435761u);
    fuzzCheck(platform::StrToIntDef(text, fallback) == expected.value_or(fallback),
              "StrToIntDef gives the default only on a reject", quoted(text));
    return 0;
}
