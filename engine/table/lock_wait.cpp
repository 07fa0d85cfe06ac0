#include "table/lock_wait.h"

#include <algorithm>
#include <thread>

namespace ace::table {

io::IoStatus lock_waiting(io::File& file, uint64_t offset, uint64_t length, std::chrono::nanoseconds wait) {
  io::IoStatus s = file.lock(offset, length);
  if (s.code != io::IoStatus::LockConflict || wait <= wait.zero()) return s;
  // Each try on a network volume is a round trip to the server: fewer, longer
  // sleeps there.
  const bool remote = file.remote();
  if (remote) wait = std::max<std::chrono::nanoseconds>(wait, kRemoteLockWait);
  const unsigned longest_sleep_us = remote ? 2000u : 200u;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  for (unsigned attempt = 1;; ++attempt) {
    // Another program's append lets go within microseconds: yield first, then
    // sleep in steps that grow to 200 us. An appender working back to back
    // leaves the lock free only a few percent of the time, between two of its
    // appends, so the tries must be many: about a thousand in the bound.
    if (attempt <= 8) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::microseconds(std::min(longest_sleep_us, 20u * (attempt - 8))));
    s = file.lock(offset, length);
    if (s.code != io::IoStatus::LockConflict || Clock::now() >= deadline) return s;
  }
}

}  // namespace ace::table
