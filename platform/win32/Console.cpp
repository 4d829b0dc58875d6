#include "Console.h"

#include "SystemCalls.h"

#include <shellapi.h>

#include <io.h>
#include <memory>

namespace platform {

namespace {

std::atomic<bool> g_stopRequested = false;
static_assert(std::atomic<bool>::is_always_lock_free);

// How long a closing console waits for the run to stop between two files; the
// system ends the process a few seconds after asking anyway.
constexpr DWORD kCloseGraceMilliseconds = 4000;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI requestStop(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        g_stopRequested = true;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns: holding on lets the run finish
        // the file it is writing and remove its temporary file first.
        g_stopRequested = true;
        ::Sleep(kCloseGraceMilliseconds);
        return TRUE;
    default:
        return FALSE;
    }
}

struct ArgumentsFreer {
    void operator()(wchar_t **arguments) const { ::LocalFree(arguments); }
};

} // namespace

QStringList commandLineArguments(int argc, const char *const *argv)
{
    // Split by the same rules as the C run time splits argv (quotes and
    // backslashes), so that only the characters differ.
    int count = 0;
    const std::unique_ptr<wchar_t *, ArgumentsFreer> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    QStringList list;
    if (!arguments) {
        for (int i = 0; i < argc; ++i)
            list += QString::fromLocal8Bit(argv[i]);
        return list;
    }
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list += win32::fromWide(arguments.get()[i]);
    return list;
}

const std::atomic<bool> &catchStopRequests()
{
    [[maybe_unused]] static const bool caught = ::SetConsoleCtrlHandler(requestStop, TRUE) != 0;
    return g_stopRequested;
}

bool isTerminal(std::FILE *stream)
{
    // _isatty is true for any character device, NUL among them: only a console
    // shows a line rewritten in place.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

} // namespace platform
