#include "page_cache.h"

#include <new>

namespace ace::cdx {

CachedPage* PageCache::take() {
  void* room;
  if (!returned_.empty()) {
    room = returned_.back();
    returned_.pop_back();
  } else {
    if (used_in_last_run_ == kRunEntries) {
      runs_.emplace_back(new Room[kRunEntries]);  // left unset: each entry is made when taken
      used_in_last_run_ = 0;
    }
    room = &runs_.back()[used_in_last_run_++];
  }
  return new (room) CachedPage;  // default-made: whoever asked fills the page
}

void PageCache::give_back(CachedPage* c) {
  c->~CachedPage();
  returned_.push_back(c);
}

CachedPage& PageCache::at(uint32_t offset) {
  const size_t page = offset / kPageSize;
  const size_t block = page / kBlockPages;
  if (block >= blocks_.size()) blocks_.resize(block + 1);
  if (!blocks_[block]) blocks_[block] = std::make_unique<Block>();
  CachedPage*& entry = (*blocks_[block])[page % kBlockPages];
  if (!entry) entry = take();
  return *entry;
}

void PageCache::erase(uint32_t offset) {
  ++generation_;
  CachedPage** e = entry_of(offset);
  if (!e || !*e) return;
  give_back(*e);
  *e = nullptr;
}

void PageCache::clear() {
  ++generation_;
  for (const auto& b : blocks_)
    if (b)
      for (CachedPage* c : *b)
        if (c) c->~CachedPage();
  blocks_.clear();
  runs_.clear();
  returned_.clear();
  used_in_last_run_ = kRunEntries;
}

}  // namespace ace::cdx
