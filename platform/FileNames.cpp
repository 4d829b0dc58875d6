#include "FileNames.h"

#include "SysUtils.h"

#include <QUrl>

namespace platform {

namespace {

constexpr char16_t kEscapedByteBase = 0xDC00;
constexpr char16_t kFirstEscapedByte = 0xDC80;
constexpr char16_t kLastEscapedByte = 0xDCFF;

bool isContinuation(quint8 byte, quint8 low = 0x80, quint8 high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence starting at bytes[i], or 0. Overlong
// forms, encoded surrogates and values past U+10FFFF are not valid: decoding
// them would not give the same bytes back.
qsizetype validSequenceLength(QByteArrayView bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return i + k < bytes.size() ? quint8(bytes[i + k]) : quint8(0); };
    const quint8 lead = at(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return isContinuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const quint8 low = lead == 0xE0 ? 0xA0 : 0x80;
        const quint8 high = lead == 0xED ? 0x9F : 0xBF;
        return isContinuation(at(1), low, high) && isContinuation(at(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const quint8 low = lead == 0xF0 ? 0x90 : 0x80;
        const quint8 high = lead == 0xF4 ? 0x8F : 0xBF;
        return isContinuation(at(1), low, high) && isContinuation(at(2)) && isContinuation(at(3)) ? 4 : 0;
    }
    return 0;
}

bool isEscapedByte(char16_t unit)
{
    return unit >= kFirstEscapedByte && unit <= kLastEscapedByte;
}

// A character beyond U+FFFF is a pair whose second half may fall among the
// escaped bytes; only a lone one is a byte.
bool isPairAt(const QString &text, qsizetype i)
{
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

QString octalEscape(quint8 byte)
{
    return QStringLiteral("\\%1").arg(uint(byte), 3, 8, QChar(u'0'));
}

} // namespace

QString decodeFileName(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = validSequenceLength(bytes, i);
        if (length == 0) {
            name += QChar(char16_t(kEscapedByteBase + quint8(bytes[i])));
            ++i;
            continue;
        }
        name += QString::fromUtf8(bytes.sliced(i, length));
        i += length;
    }
    return name;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0; // of the run of ordinary text not yet encoded
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isPairAt(name, i)) {
            ++i;
            continue;
        }
        if (!isEscapedByte(name[i].unicode()))
            continue;
        bytes += QStringView(name).sliced(start, i - start).toUtf8();
        bytes += char(name[i].unicode() - kEscapedByteBase);
        start = i + 1;
    }
    bytes += QStringView(name).sliced(start).toUtf8();
    return bytes;
}

QString localFileName(const QUrl &url)
{
    // A file on another host keeps the form toLocalFile gives it.
    if (!url.isLocalFile() || !url.host().isEmpty())
        return url.toLocalFile();
    return decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString escapedForTerminal(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isPairAt(text, i)) {
            escaped += QStringView(text).sliced(i, 2);
            ++i;
            continue;
        }
        const QChar c = text[i];
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'\\':
            // Where it separates folders (Windows), a name holds no control
            // character and no stray byte, so it starts no escape.
            if (isPathDelimiter(c))
                break;
            escaped += QStringLiteral("\\\\");
            continue;
        case u'\a':
            escaped += QStringLiteral("\\a");
            continue;
        case u'\b':
            escaped += QStringLiteral("\\b");
            continue;
        case u'\f':
            escaped += QStringLiteral("\\f");
            continue;
        case u'\n':
            escaped += QStringLiteral("\\n");
            continue;
        case u'\r':
            escaped += QStringLiteral("\\r");
            continue;
        case u'\t':
            escaped += QStringLiteral("\\t");
            continue;
        case u'\v':
            escaped += QStringLiteral("\\v");
            continue;
        default:
            break;
        }
        if (isEscapedByte(unit)) {
            escaped += octalEscape(quint8(unit - kEscapedByteBase));
        } else if (c.category() == QChar::Other_Control) {
            // C1 controls are escaped by their UTF-8 bytes.
            for (const char byte : QString(c).toUtf8())
                escaped += octalEscape(quint8(byte));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace platform
