// The texts of the error box. The display rule, against a second statement of
// it: a full stop is appended exactly when the last character sorts after ".".
// And for every error number, a file error built from the system's reason names
// the full path in double quotes and shows with exactly one full stop at its end.
//
// Input: two bytes of error number (little-endian, signed), one byte choosing the
// operation, then UTF-8 text used both as a message and as a path.

#include "FileError.h"
#include "FuzzCheck.h"
#include "SysUtils.h"

#include <cstdint>
#include <string>

namespace {

std::u16string referenceDisplayText(std::u16string message)
{
    if (!message.empty() && message.back() > u'.')
        message += u'.';
    return message;
}

constexpr std::size_t kHeaderBytes = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const int errorNumber = std::int16_t(std::uint16_t(data[0] | (data[1] << 8)));
    const auto operation = platform::FileError::Operation(data[2] % 4);
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data + kHeaderBytes), qsizetype(size - kHeaderBytes));

    const QString shown = platform::errorDisplayText(text);
    fuzzCheck(shown.toStdU16String() == referenceDisplayText(text.toStdU16String()),
              "a full stop is appended when the last character sorts after it",
              QStringLiteral("%1 became %2").arg(quoted(text), quoted(shown)));

    const QString reason = platform::systemReason(errorNumber);
    fuzzCheck(!reason.isEmpty() && !reason.endsWith(u' ') && !reason.endsWith(u'.'),
              "the system's reason has no trailing blanks or full stops",
              QStringLiteral("error %1 gave %2").arg(errorNumber).arg(quoted(reason)));

    const platform::FileError error(operation, text, reason);
    const QString message = platform::errorDisplayText(error.message());
    const QString detail = QStringLiteral("error %1, path %2: %3").arg(errorNumber).arg(quoted(text), quoted(message));
    fuzzCheck(message.startsWith(QStringLiteral("Cannot ")), "a file error says what could not be done", detail);
    fuzzCheck(message.contains(u'"' + platform::fullPath(text) + QStringLiteral("\". ")),
              "a file error names the full path in double quotes", detail);
    fuzzCheck(message.endsWith(u'.') && !message.endsWith(QStringLiteral(".."))
                  && !message.endsWith(QStringLiteral(" .")),
              "a file error shows with exactly one full stop", detail);
    return 0;
}
