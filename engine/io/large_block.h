// Memory in large blocks the system may back with large pages. A cache that
// reaches its entries at random pays an address translation per entry when
// they sit on ordinary 4 KB pages; on one 2 MB page a few translations cover
// thousands of entries. Where the system offers no such pages for the asking,
// a block is ordinary memory.
#pragma once

#include <cstddef>

namespace ace::io {

constexpr size_t kLargeBlockBytes = size_t{2} << 20;

// kLargeBlockBytes bytes aligned to their size, or null when the system has
// no memory to give. Released only by free_large_block.
void* allocate_large_block();
void free_large_block(void* block);

}  // namespace ace::io
