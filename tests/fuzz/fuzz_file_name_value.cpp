// The file-name field's value against a second statement of its rule: the text
// itself when it names an existing file, otherwise its first word, where words end
// at blanks and control characters outside double quotes, quotes are dropped, and
// pairs of quotes at a word's start are skipped. Also: a path the field shows for
// a browsed file always gives that path back.

#include "FileNameValue.h"
#include "FuzzCheck.h"
#include "SysUtils.h"

#include <cstdint>
#include <string>

namespace {

bool separates(char16_t c)
{
    return c <= 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Walks the text once, with a flag for "inside quotes".
std::u16string referenceFirstWord(const std::u16string &text)
{
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && separates(text[i]))
            ++i;
        if (text.compare(i, 2, u"\"\"") == 0 && i + 1 < text.size())
            i += 2;
        else
            break;
    }
    std::u16string word;
    bool quoted = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && separates(c))
            break;
        else
            word += c;
    }
    return word;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString value = controls::fileNameValue(text);
    const QString detail = QStringLiteral("text %1 gave %2").arg(quoted(text), quoted(value));

    if (platform::FileExists(text)) {
        fuzzCheck(value == text, "an existing file's name is the value as it stands", detail);
    } else {
        const std::u16string expected = referenceFirstWord(text.toStdU16String());
        fuzzCheck(value.toStdU16String() == expected, "the value is the text's first word",
                  detail + QStringLiteral(", expected %1").arg(quoted(QString::fromStdU16String(expected))));
        fuzzCheck(!value.contains(u'"'), "the first word holds no double quote", detail);
    }

    // A browsed path without double quotes comes back whole from the field's text.
    if (!text.contains(u'"') && !text.isEmpty() && !platform::FileExists(controls::fileNameFieldText(text))) {
        const QString shown = controls::fileNameFieldText(text);
        fuzzCheck(controls::fileNameValue(shown) == text, "a browsed path gives itself back",
                  QStringLiteral("path %1 shown as %2 gave %3")
                      .arg(quoted(text), quoted(shown), quoted(controls::fileNameValue(shown))));
    }
    return 0;
}
