// What a command-line program asks of the operating system beyond files: whether
// it writes to a terminal, and the requests to stop it (Ctrl+C, the terminal
// closing, kill's default signal), caught so that it can stop between two files
// instead of in the middle of one.
#pragma once

#include <atomic>
#include <cstdio>

namespace platform {

// Turns true at the first request to stop from then on. Catching starts with
// the first call; the flag lives as long as the process.
const std::atomic<bool> &catchStopRequests();

// True when the stream is a terminal, where progress can be shown in place.
bool isTerminal(std::FILE *stream);

} // namespace platform
