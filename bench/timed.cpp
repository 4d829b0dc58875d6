// Runs a command and prints its wall time and the CPU time it used (user and
// system, its own threads and children included), in microseconds, on one line:
//   WALL_US USER_US SYSTEM_US
// The shell's `time` rounds to milliseconds, too coarse for one tile.
//
// Usage: tessaline-bench-timed COMMAND [ARGUMENT...]

#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

long long microseconds(const timeval &time)
{
    return time.tv_sec * 1000000LL + time.tv_usec;
}

long long nowMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const long long start = nowMicroseconds();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror(argv[1]);
        return 127;
    }
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 127;
    }
    const long long wall = nowMicroseconds() - start;
    std::printf("%lld %lld %lld\n", wall, microseconds(usage.ru_utime), microseconds(usage.ru_stime));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
