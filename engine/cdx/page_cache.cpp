/*
 * Decoded pages are kept by offset in a two-level table: at maps a page to a slot in a 256-page
 * block, making the block and the entry on first use. Entries are constructed in place in rooms
 * from take, which reuses given-back rooms first and otherwise takes the next room of the last
 * run. The first kSmallRuns runs are heap arrays; later runs are large blocks where those can be
 * had. Both erase and clear bump the generation.
 */
#include "page_cache.h"

#include <new>

#include "io/large_block.h"

namespace ace::cdx {

CachedPage* PageCache::take() {
  void* room;
  if (!returned_.empty()) {
    room = returned_.back();
    returned_.pop_back();
  } else {
    if (runs_.empty() || used_in_last_run_ == runs_.back().entries) add_run();
    room = &runs_.back().rooms[used_in_last_run_++];
  }
  return new (room) CachedPage;  // default-made: whoever asked fills the page
}

// Rooms are left unset: each entry is made when taken.
void PageCache::add_run() {
  // Grown first, so that a failure below leaves the runs as they were.
  runs_.reserve(runs_.size() + 1);
  Run run{nullptr, 0, false};
  // When allocate_large_block gives null, large stays false and a heap run is made below instead.
  if (runs_.size() >= kSmallRuns) {
    run.rooms = static_cast<Room*>(io::allocate_large_block());
    run.entries = io::kLargeBlockBytes / sizeof(Room);
    run.large = run.rooms != nullptr;
  }
  if (!run.large) {
    run.rooms = new Room[kSmallRunEntries];
    run.entries = kSmallRunEntries;
  }
  runs_.push_back(run);
  used_in_last_run_ = 0;
}

void PageCache::free_runs() {
  for (const Run& r : runs_) {
    if (r.large) io::free_large_block(r.rooms);
    else delete[] r.rooms;
  }
  runs_.clear();
  used_in_last_run_ = 0;
}

size_t PageCache::large_runs() const {
  size_t n = 0;
  for (const Run& r : runs_) n += r.large;
  return n;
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
  // For example, offset 131072 is page 256, which is slot 0 of block 1.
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

// The entries are destroyed but not given back, since their runs are freed whole below.
void PageCache::clear() {
  ++generation_;
  for (const auto& b : blocks_)
    if (b)
      for (CachedPage* c : *b)
        if (c) c->~CachedPage();
  blocks_.clear();
  free_runs();
  returned_.clear();
}

}  // namespace ace::cdx
