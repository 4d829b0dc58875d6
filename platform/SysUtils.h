// File-name, number and message helpers that the converter relies on, with the
// exact rules the rest of the program expects of them. They never throw and never
// touch the user interface.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace platform {

// Leading blanks, one optional sign, then decimal digits or hexadecimal digits after
// "$", "x", "X", "0x" or "0X". Anything else (trailing blanks too), an empty text and
// a value outside the signed 32-bit range are rejected.
std::optional<qint32> parseInteger(QStringView text);

// parseInteger, with the given value in place of a rejected text.
qint32 StrToIntDef(QStringView text, qint32 defaultValue);

// The file-name part of a path is what follows the last of this system's path
// delimiters, the folder part everything up to and including it: "/" on POSIX;
// "\", "/" and a drive's ":" on Windows.
bool isPathDelimiter(QChar c);
QString ExtractFileName(const QString &path);
QString ExtractFilePath(const QString &path);

// name inside folder: folder, the delimiter unless folder ends in one, and
// name; name alone for an empty folder (the current one).
QString joinPath(const QString &folder, const QString &name);
// Whether a name given as a file's name would reach into another folder.
bool namesAnotherFolder(const QString &name);

// True for anything at the path that is not a folder.
bool FileExists(const QString &path);

// True for a folder, or a link to one.
bool folderExists(const QString &path);

// Why FileExists said no: the system's reason, "Is a directory" for a folder.
QString missingFileReason(const QString &path);

// How many more files this process may open now: its limit less what it holds.
int availableFileDescriptors();

// The path made absolute against the current folder, otherwise as given.
QString fullPath(const QString &path);

// The system's description of an error number, without its own trailing blanks and
// full stops, so that a message built from it ends with exactly one full stop.
QString systemReason(int errorNumber);

// A message as the error box shows it: a full stop is appended when the last
// character sorts after ".".
QString errorDisplayText(const QString &message);

} // namespace platform
