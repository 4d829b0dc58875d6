#include "MainGuard.h"

#include <exception>

namespace {

// Allocates nothing, so it works when memory has run out too.
void reportUnexpected(std::FILE *errors, const char *program, const char *what) noexcept
{
    std::fprintf(errors, "%s: Stopped by an unexpected error: ", program);
    // One line, whatever the text holds.
    for (const char *c = what; *c; ++c)
        std::fputc(static_cast<unsigned char>(*c) < 0x20 ? ' ' : *c, errors);
    std::fputs(".\n", errors);
    std::fflush(errors);
}

} // namespace

int guardMain(const char *program, const std::function<int()> &body, std::FILE *errors)
{
    try {
        return body();
    } catch (const std::exception &error) {
        reportUnexpected(errors, program, error.what());
    } catch (...) {
        reportUnexpected(errors, program, "an exception of an unknown kind");
    }
    return kUnexpectedFailureStatus;
}
