/*
 * Closes the held descriptor at most once, returning zero or the system's error number.
 */
#include "FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

int FileDescriptor::close() noexcept
{
    if (m_descriptor < 0)
        return 0;
    const int result = ::close(std::exchange(m_descriptor, -1));
    return result == 0 ? 0 : errno;
}

} // namespace platform
