// Large pages for large buffers. A buffer of hundreds of megabytes filled at
// once is touched page by page, and on a virtual machine each first touch of a
// small page costs a fault of some microseconds: a world's mesh spent seconds
// there. Backed by large pages where the system offers them, it takes a fault
// per 2 MiB instead.
//
// Only advice: where the system has no large pages, or declines, nothing
// changes and nothing fails.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// For [data, data + bytes); smaller buffers are left as they are.
void adviseLargePages(void *data, std::size_t bytes) noexcept;

// An allocator that gives its buffers that advice, for std::vector.
template<typename T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template<typename U>
    LargePageAllocator(const LargePageAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t count)
    {
        T *data = std::allocator<T>().allocate(count);
        adviseLargePages(data, count * sizeof(T));
        return data;
    }
    void deallocate(T *data, std::size_t count) noexcept { std::allocator<T>().deallocate(data, count); }

    friend bool operator==(const LargePageAllocator &, const LargePageAllocator &) = default;
};

template<typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

} // namespace platform
