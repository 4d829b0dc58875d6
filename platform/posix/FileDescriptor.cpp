#include "FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        reset();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

int FileDescriptor::close() noexcept
{
    if (m_descriptor < 0)
        return 0;
    const int result = ::close(std::exchange(m_descriptor, -1));
    return result == 0 ? 0 : errno;
}

} // namespace platform
