// Decoded pages of one bag by file offset, in a two-level table indexed by page
// number. A descent looks up a page per level; a lookup here is two loads from
// a table small enough to stay in the processor's caches, where a hashed table
// spreads its slots over megabytes and costs a cache miss per level. The table
// takes a pointer per page of the file up to the last page cached, in blocks
// of 256 pages made as pages in them are cached, so pages cached far apart
// cost 2 KB each at most.
//
// The entries themselves come from the cache's own pool, side by side, rather
// than one heap block each: measured on a million appends, the heap's way
// spread them thinner and cost several percent of an append's time in cache
// and address-translation misses. An entry holds a usual leaf's decoded keys
// and record numbers in place (node.h), so a leaf is one block. The first
// runs are small, for the many bags that stay small; past them a run is a
// large block (io/large_block.h), whose one large page spares the address
// translation that a search of a random leaf otherwise pays for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "node.h"

namespace ace::cdx {

// A cached node with the page it was packed into, as the file has it. The page
// starts on a cache line, so it spans eight lines, not nine. An entry takes
// half a 4 KB page and starts on such a half: it never straddles two pages.
struct alignas(2048) CachedPage {
  Node node;
  alignas(64) uint8_t page[kPageSize];
};
static_assert(sizeof(CachedPage) == 2048, "a node's room in place outgrew half a 4 KB page");

class PageCache {
 public:
  PageCache() = default;
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;
  ~PageCache() { clear(); }

  // How many runs are large blocks, for tests.
  size_t large_runs() const;

  // Offsets are those of pages, multiples of the page size; any other offset
  // is never cached.
  CachedPage* find(uint32_t offset) const {
    CachedPage** e = entry_of(offset);
    return e ? *e : nullptr;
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
  using Block = std::array<CachedPage*, kBlockPages>;  // entries of the pool, or null
  // Room for one entry, constructed in place when taken.
  struct alignas(CachedPage) Room {
    unsigned char bytes[sizeof(CachedPage)];
  };
  static constexpr size_t kSmallRunEntries = 64;
  static constexpr size_t kSmallRuns = 8;
  // A run: heap memory (small) or a large block.
  struct Run {
    Room* rooms;
    size_t entries;
    bool large;
  };

  // Where the entry for `offset` is kept, or null when its block was never made
  // or `offset` is no page's.
  CachedPage** entry_of(uint32_t offset) const {
    const size_t page = offset / kPageSize;
    if (offset % kPageSize != 0 || page / kBlockPages >= blocks_.size()) return nullptr;
    Block* b = blocks_[page / kBlockPages].get();
    return b ? &(*b)[page % kBlockPages] : nullptr;
  }
  CachedPage* take();
  void give_back(CachedPage* c);

  std::vector<std::unique_ptr<Block>> blocks_;
  void add_run();
  void free_runs();

  std::vector<Run> runs_;
  size_t used_in_last_run_ = 0;
  std::vector<CachedPage*> returned_;  // rooms free for reuse
  uint64_t generation_ = 0;
};

}  // namespace ace::cdx
