// Runs a command and prints its wall time and the CPU time it used (user and
// system, its own threads and children included), in microseconds, on one line:
//   WALL_US USER_US SYSTEM_US
// The shell's `time` rounds to milliseconds, too coarse for one tile.
//
// Usage: tessaline-bench-timed COMMAND [ARGUMENT...]

#include "TestConditions.h"

#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const std::optional<platform::testing::TimedRun> run = platform::testing::runTimed(argv + 1);
    if (!run) {
        std::fprintf(stderr, "%s: cannot run %s\n", argv[0], argv[1]);
        return 127;
    }
    std::printf("%lld %lld %lld\n", qlonglong(run->wallMicroseconds), qlonglong(run->userMicroseconds),
                qlonglong(run->systemMicroseconds));
    return run->exitStatus;
}
