// Large blocks on Windows: large pages there need a privilege ordinary users
// lack, so a block is plain committed memory, zero-filled as it is touched.
#include "io/large_block.h"

#include <windows.h>

namespace ace::io {

void* allocate_large_block() {
  // VirtualAlloc hands out memory on 64 KB boundaries; the block asks for 2 MB
  // ones, so it reserves more and commits the aligned part.
  const SIZE_T span = 2 * kLargeBlockBytes;
  for (int attempt = 0; attempt < 8; ++attempt) {
    void* r = VirtualAlloc(nullptr, span, MEM_RESERVE, PAGE_NOACCESS);
    if (!r) return nullptr;
    const ULONG_PTR start = reinterpret_cast<ULONG_PTR>(r);
    const ULONG_PTR aligned = (start + kLargeBlockBytes - 1) & ~(ULONG_PTR{kLargeBlockBytes} - 1);
    VirtualFree(r, 0, MEM_RELEASE);
    // The aligned address is free now; another thread may take it first.
    if (void* b = VirtualAlloc(reinterpret_cast<void*>(aligned), kLargeBlockBytes, MEM_RESERVE | MEM_COMMIT,
                               PAGE_READWRITE))
      return b;
  }
  return nullptr;
}

void free_large_block(void* block) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace ace::io
