// Asking the caches for a block before it is read. A descent's loads each
// depend on the one before (slot, node, page, keys), so a block reached by a
// pointer is asked for whole as soon as the pointer is known: its lines then
// arrive together instead of one miss after another as a search probes them.
#pragma once

#include <cstddef>

namespace ace::cdx {

inline void prefetch_lines(const void* block, size_t bytes) {
  const char* p = static_cast<const char*>(block);
  for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
}

// The same for a block about to be written: its lines come ready to take the
// stores, which otherwise queue behind their misses and hold up whatever must
// wait for the queue to empty (a system call's locks, among others).
inline void prefetch_lines_for_write(void* block, size_t bytes) {
  char* p = static_cast<char*>(block);
  for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b, 1);
}

}  // namespace ace::cdx
