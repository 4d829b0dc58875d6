/*
 * Windows descriptors hold a HANDLE converted to an int by HandleToLong, with -1 meaning closed.
 * ownHandle maps both invalid-handle values to a closed descriptor, and handleOf maps one back.
 */
#include "FileDescriptor.h"

#include "SystemCalls.h"

namespace platform {

int FileDescriptor::close() noexcept
{
    if (m_descriptor < 0)
        return 0;
    // The descriptor is marked closed before CloseHandle, so a failed close is never tried twice.
    const HANDLE handle = LongToHandle(std::exchange(m_descriptor, -1));
    return ::CloseHandle(handle) ? 0 : int(::GetLastError());
}

namespace win32 {

FileDescriptor ownHandle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return FileDescriptor();
    return FileDescriptor(HandleToLong(handle));
}

HANDLE handleOf(const FileDescriptor &descriptor)
{
    return descriptor.isOpen() ? LongToHandle(descriptor.get()) : INVALID_HANDLE_VALUE;
}

} // namespace win32

} // namespace platform
