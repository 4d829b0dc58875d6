#include "LargePages.h"

namespace platform {

// Windows gives large pages only to a process holding the "lock pages in
// memory" privilege, and only to memory allocated as such from the start;
// advice on memory that is already there has nothing to ask for.
void adviseLargePages(void *, std::size_t) noexcept
{
}

} // namespace platform
