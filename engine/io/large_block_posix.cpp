// Large blocks on Linux: an anonymous mapping cut to a 2 MB boundary and
// marked for transparent huge pages, which most systems grant only to memory
// asked for that way.
#include "io/large_block.h"

#include <cstdint>

#include <sys/mman.h>

namespace ace::io {

void* allocate_large_block() {
  // Twice the size, so that an aligned block lies inside; the ends go back.
  const size_t span = 2 * kLargeBlockBytes;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(m);
  const uintptr_t aligned = (start + kLargeBlockBytes - 1) & ~(uintptr_t{kLargeBlockBytes} - 1);
  if (aligned > start) munmap(m, aligned - start);
  if (const uintptr_t end = aligned + kLargeBlockBytes; end < start + span)
    munmap(reinterpret_cast<void*>(end), start + span - end);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, kLargeBlockBytes, MADV_HUGEPAGE);  // a hint: refused, the block still serves
#endif
  return block;
}

void free_large_block(void* block) {
  if (block) munmap(block, kLargeBlockBytes);
}

}  // namespace ace::io
