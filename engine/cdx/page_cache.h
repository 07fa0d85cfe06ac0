// Decoded pages of one bag by file offset, in a two-level table indexed by page
// number. A descent looks up a page per level; a lookup here is two loads from
// a table small enough to stay in the processor's caches, where a hashed table
// spreads its slots over megabytes and costs a cache miss per level. The table
// takes a pointer per page of the file up to the last page cached, in blocks
// of 256 pages made as pages in them are cached, so pages cached far apart
// cost 2 KB each at most.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "node.h"

namespace ace::cdx {

// A cached node with the page it was packed into, as the file has it.
struct CachedPage {
  Node node;
  uint8_t page[kPageSize];
};

class PageCache {
 public:
  // Offsets are those of pages, multiples of the page size; any other offset
  // is never cached.
  CachedPage* find(uint32_t offset) const {
    const size_t page = offset / kPageSize;
    if (offset % kPageSize != 0 || page / kBlockPages >= blocks_.size()) return nullptr;
    const Block* b = blocks_[page / kBlockPages].get();
    return b ? (*b)[page % kBlockPages].get() : nullptr;
  }
  // The entry for `offset`, made empty when there was none. `offset` is a
  // multiple of the page size.
  CachedPage& at(uint32_t offset);
  void erase(uint32_t offset);
  void clear();
  // Changes whenever an entry may have gone (erased, or the whole cache
  // dropped): a page found by offset under an unchanged generation is still the
  // page of the tree it was cached for, since a page changes owner only after
  // it is freed (erased here) or after another writer's change (which drops
  // the cache).
  uint64_t generation() const { return generation_; }

 private:
  static constexpr size_t kBlockPages = 256;
  using Block = std::array<std::unique_ptr<CachedPage>, kBlockPages>;

  std::vector<std::unique_ptr<Block>> blocks_;
  uint64_t generation_ = 0;
};

}  // namespace ace::cdx
