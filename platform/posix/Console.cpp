/*
 * Turns the raw command-line arguments into file-name strings and, on the first call to
 * catchStopRequests, routes SIGINT, SIGTERM and SIGHUP to a handler that only raises a flag, which
 * the caller polls to stop. It also tells whether a standard stream is a terminal.
 */
#include "Console.h"

#include "FileNames.h"

#include <csignal>
#include <unistd.h>

namespace platform {

namespace {

// A signal handler may only set a lock-free atomic.
std::atomic<bool> g_stopRequested = false;
static_assert(std::atomic<bool>::is_always_lock_free);

void requestStop(int)
{
    g_stopRequested = true;
}

} // namespace

QStringList commandLineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments += decodeFileName(QByteArrayView(argv[i]));
    return arguments;
}

const std::atomic<bool> &catchStopRequests()
{
    // A function-local static initialises once, even when several threads race here, so the
    // handlers are installed on the first call only; each later call just returns the flag.
    [[maybe_unused]] static const bool caught = [] {
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, nullptr);
        return true;
    }();
    return g_stopRequested;
}

bool isTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

} // namespace platform
