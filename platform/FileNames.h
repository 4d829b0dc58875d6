// File names as the system holds them: bytes, not text. A name that is not valid
// UTF-8 (common in old archives) still names its file: each byte that is not part
// of a valid UTF-8 sequence is kept in the text as a lone surrogate U+DC80 +
// byte, and encodeFileName gives exactly the same bytes back. Every open,
// create, rename and stat of ours goes through encodeFileName.
//
// On a terminal such names, and names with control characters, are shown
// escaped as `ls -b` shows them, so that one failure is always one line and a
// name cannot send escape codes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class QUrl;

namespace platform {

QString decodeFileName(QByteArrayView bytes);
QByteArray encodeFileName(const QString &name);

// The local file a file URL names, as a dropped file arrives: its percent-encoded
// bytes decoded as a file name (QUrl::toLocalFile would turn bytes that are not
// UTF-8 into replacement characters). Empty for a URL that is no local file.
QString localFileName(const QUrl &url);

// Control characters as \n, \t, \033..., a byte that is not UTF-8 as \377, and
// the backslash as \\; everything else as it stands.
QString escapedForTerminal(const QString &text);

} // namespace platform
