// What the Windows files of the platform layer share, inside the layer only:
// names as the wide API takes them, handles held by FileDescriptor, and the
// system's reasons. Nothing outside platform/win32/ includes it.
#pragma once

#include "FileDescriptor.h"
#include "OutputTarget.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform::win32 {

// The name as UTF-16, the form every wide call takes; names of ours held as
// bytes (see FileNames.h) are decoded first.
std::wstring wideName(const QString &name);
std::wstring wideName(const QByteArray &encodedName);
QString fromWide(const wchar_t *text, qsizetype length = -1);

// A kernel handle in a FileDescriptor: 64-bit Windows keeps handles within 32
// bits so that they pass between 32- and 64-bit processes, and it documents
// truncating and sign-extending them (HandleToLong, LongToHandle) as safe.
FileDescriptor ownHandle(HANDLE handle);
HANDLE handleOf(const FileDescriptor &descriptor);

// A file or folder opened only to be examined, links followed, never locking
// anyone out; an empty descriptor with GetLastError() set when it cannot be.
FileDescriptor openToExamine(const std::wstring &name);

// Which file an open handle holds: the volume's serial number and the file's
// id on it, the same through any link, junction or mapped drive.
std::optional<FileIdentity> identityOf(HANDLE handle);

// Why the last call failed, as the system words it.
QString lastErrorReason();

} // namespace platform::win32
