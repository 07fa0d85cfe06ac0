#include "page_cache.h"

namespace ace::cdx {

CachedPage& PageCache::at(uint32_t offset) {
  const size_t page = offset / kPageSize;
  const size_t block = page / kBlockPages;
  if (block >= blocks_.size()) blocks_.resize(block + 1);
  if (!blocks_[block]) blocks_[block] = std::make_unique<Block>();
  std::unique_ptr<CachedPage>& entry = (*blocks_[block])[page % kBlockPages];
  if (!entry) entry = std::make_unique<CachedPage>();
  return *entry;
}

void PageCache::erase(uint32_t offset) {
  ++generation_;
  const size_t page = offset / kPageSize;
  if (offset % kPageSize != 0 || page / kBlockPages >= blocks_.size()) return;
  if (Block* b = blocks_[page / kBlockPages].get()) (*b)[page % kBlockPages].reset();
}

void PageCache::clear() {
  ++generation_;
  blocks_.clear();
}

}  // namespace ace::cdx
