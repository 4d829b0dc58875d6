// What a command-line program asks of the operating system beyond files: whether
// it writes to a terminal, and the requests to stop it (Ctrl+C, the terminal
// closing, kill's default signal), caught so that it can stop between two files
// instead of in the middle of one.
#pragma once

#include <QStringList>

#include <atomic>
#include <cstdio>

namespace platform {

// The program's arguments as the system holds them, so that a name given on
// the command line reaches the file system unchanged: decoded as file names
// (see FileNames.h) on POSIX; on Windows read from the wide command line, as
// argv holds them only in the ANSI code page.
QStringList commandLineArguments(int argc, const char *const *argv);

// Turns true at the first request to stop from then on. Catching starts with
// the first call; the flag lives as long as the process.
const std::atomic<bool> &catchStopRequests();

// True when the stream is a terminal, where progress can be shown in place.
bool isTerminal(std::FILE *stream);

} // namespace platform
