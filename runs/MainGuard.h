// A program's last word on an exception that nothing else caught: one error
// line that names the program and what happened, and exit status 1, where an
// uncaught exception would abort. The stack unwinds first, so every output not
// yet in place is discarded and every thread is joined: no file is left
// half-written, and no run ends half-counted with a status that says success.
#pragma once

#include <cstdio>
#include <functional>

inline constexpr int kUnexpectedFailureStatus = 1;

// body's status, or kUnexpectedFailureStatus after "program: Stopped by an
// unexpected error: what." on errors.
int guardMain(const char *program, const std::function<int()> &body, std::FILE *errors = stderr);
