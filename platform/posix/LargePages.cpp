#include "LargePages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Below this the faults saved are too few to matter.
constexpr std::size_t kSmallestAdvised = std::size_t(4) << 20;

} // namespace

namespace platform {

void adviseLargePages(void *data, std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    if (bytes < kSmallestAdvised)
        return;
    const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = (begin + bytes) / pageSize * pageSize;
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE); // advice: its failure changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace platform
