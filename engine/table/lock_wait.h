// Waiting a short, bounded time for a lock another program holds for a short
// operation, before a refusal: an append holds the header lock for some
// microseconds, and an append or record lock that meets it should not be
// refused for that.
#pragma once

#include <chrono>
#include <cstdint>

#include "io/file.h"

namespace ace::table {

// How long an append, a hold of the header and a record lock wait for a lock
// another open holds. An append by another process holds the header lock for
// microseconds, and for tens of milliseconds on a network volume, where every
// unlock waits for a sync, or when its process loses the processor on a busy
// machine; a lock held longer than this belongs to a long change (a file lock,
// a tag built, a bag repaired, a record being edited) and is refused.
constexpr std::chrono::milliseconds kLockWait{250};
// On a network volume a short change holds its lock across syncs and round
// trips to the server, which a loaded server stretches to hundreds of
// milliseconds: there the wait is this long at least.
constexpr std::chrono::milliseconds kRemoteLockWait{3000};

// Takes the exclusive lock of [offset, offset + length), trying again while
// another open holds it, until `wait` has passed (kRemoteLockWait at least on a
// network volume); then the last refusal (LockConflict). Any other failure is
// told at once.
//
// Waiters try again at intervals rather than sleeping in a blocking lock call:
// Linux wakes every blocked waiter when a lock goes and grants the lock to
// whoever asks next, so an appender that locks again at once wins every time
// over a blocked waiter, while a waiter that tries at moments of its own finds
// the lock free between two of its appends. So the wait is bounded but not in
// arrival order (see docs/multi-user.md).
io::IoStatus lock_waiting(io::File& file, uint64_t offset, uint64_t length,
                          std::chrono::nanoseconds wait = kLockWait);

}  // namespace ace::table
