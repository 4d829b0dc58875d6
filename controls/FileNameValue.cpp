/*
 * Turns the text of a file-name field into the file it names: the whole text when that is an
 * existing file, otherwise its first word split as a command line splits it. fileNameFieldText
 * quotes a path containing a separator so that this split gives it back.
 */
#include "FileNameValue.h"

#include "SysUtils.h"

namespace controls {

namespace {

constexpr QChar kQuote = u'"';

// A word ends at a blank or a C0 or C1 control character, so a tab (0x09) or U+0085 ends one while
// U+00A0 does not.
bool endsWord(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

QString firstWordOf(QStringView text)
{
    qsizetype i = 0;
    // Leading separators and empty quoted words ("") before the word are skipped,
    // as often as they repeat.
    for (;;) {
        while (i < text.size() && endsWord(text[i]))
            ++i;
        // For the text `"" x`, the pair at 0 and 1 moves i to 2, the next pass skips the blank to
        // 3, finds no pair and stops, so the word read is x.
        if (i + 1 < text.size() && text[i] == kQuote && text[i + 1] == kQuote)
            i += 2;
        else
            break;
    }

    QString word;
    while (i < text.size() && !endsWord(text[i])) {
        if (text[i] == kQuote) {
            ++i;
            while (i < text.size() && text[i] != kQuote)
                word += text[i++];
            if (i < text.size())
                ++i; // the closing quote
        } else {
            word += text[i++];
        }
    }
    return word;
}

QString fileNameValue(const QString &text)
{
    if (platform::FileExists(text))
        return text;
    return firstWordOf(text);
}

// A chosen path such as C:/a b.bmp becomes "C:/a b.bmp"; the quoted text names no file, so
// fileNameValue falls back to firstWordOf, which strips the quotes.
QString fileNameFieldText(const QString &path)
{
    for (const QChar c : path) {
        if (endsWord(c))
            return kQuote + path + kQuote;
    }
    return path;
}

} // namespace controls
