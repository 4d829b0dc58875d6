// The names of the temporary files that atomic files write beside their
// targets, for each system's side of AtomicFile only: hidden, so that folder
// listings pass over them, and marked as ours, so that a stray one is known.
#pragma once

#include <QByteArray>

namespace platform {

// A fresh name each call; the caller tries another when it is taken.
QByteArray randomTemporaryName();

} // namespace platform
