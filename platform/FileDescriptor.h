// The owner of one open file descriptor: it closes the descriptor when it goes,
// and nothing else does. Move-only, so a descriptor has exactly one owner, and
// the destructor never throws.
#pragma once

#include <utility>

namespace platform {

class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int descriptor) noexcept
        : m_descriptor(descriptor)
    {
    }
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }

    int get() const noexcept { return m_descriptor; }
    bool isOpen() const noexcept { return m_descriptor >= 0; }

    // Closes the descriptor and returns 0, or the errno close() reported (some
    // file systems report a deferred write error only there). The descriptor is
    // gone either way: a failed close is never retried.
    int close() noexcept;
    void reset() noexcept { close(); }

private:
    int m_descriptor = -1;
};

} // namespace platform
