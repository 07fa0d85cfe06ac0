#include "page_store.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "io/size_limit.h"
#include "interior_page.h"
#include "leaf_page.h"
#include "prefetch.h"
#include "tag_header.h"

namespace ace::cdx {

namespace {

// A freed page holds the offset of the next free page in its first four bytes.
constexpr uint32_t kFreeListEnd = 0;

bool no_page(uint32_t v) { return v == 0 || v == kNoPage; }

// Views are made with room to grow, so a bag that gains pages is seldom mapped
// again.
constexpr uint64_t kMinViewLength = 16u << 20;
// Grown ahead, the file gains an eighth of its size at a time, at least this
// much, in whole 64 KB.
constexpr uint64_t kMinStep = 64u << 10;
constexpr uint64_t kStepUnit = 64u << 10;

}  // namespace

PageStore::PageStore(std::unique_ptr<io::File> file) : file_(std::move(file)), size_limit_(io::kMaxFileSize) {}

PageStore::~PageStore() { cut_back(); }

void PageStore::cut_back() {
  if (!grown_) return;
  grown_ = false;
  view_ = nullptr;
  view_length_ = 0;
  // Pages past the last one allocated were never written; the view goes
  // with the length (Windows cuts short no file this process maps), its
  // stores handed to the system before it, for the session's last sync.
  file_->write_back_view();
  if (file_->truncate(size_).ok()) disk_size_ = size_;
}

bool PageStore::grow_for(uint64_t end) {
  uint64_t want = end + std::max(kMinStep, end / 8);
  want = std::min((want + kStepUnit - 1) / kStepUnit * kStepUnit, size_limit_);
  if (want < end || !file_->grow(want).ok()) {
    grow_ahead_ = false;
    return false;
  }
  grown_ = true;
  disk_size_ = want;
  return true;
}

Status PageStore::io_error(const char* what) const {
  return Status::error(Status::IoError, path() + ": cannot " + what + " the index file");
}

Status PageStore::corrupt(uint32_t offset, const std::string& why) const {
  char at[32];
  std::snprintf(at, sizeof at, "0x%X", static_cast<unsigned>(offset));
  return Status::error(Status::Corrupt,
                       path() + ": damaged index page at offset " + at + ": " + why);
}

Status PageStore::load_header_fields() {
  // The counter first, then the size: a writer that grows the file in between
  // moves the counter too, so the next refresh looks again. The other way
  // round, a size from before a change would pass for one taken after it, and
  // the change's new pages for pages outside the file.
  uint8_t b[24];
  Status s = read(0, b, sizeof b);
  if (!s.ok()) return s;
  std::atomic_thread_fence(std::memory_order_acquire);
  free_head_ = get_le32(b + 4);
  if (no_page(free_head_)) free_head_ = kFreeListEnd;
  version_ = get_le32(b + 8);
  std::memcpy(between_, b + 12, 4);
  copy_ = get_le32(b + 16);
  session_mark_ = get_le32(b + 20);
  uint64_t now = 0;
  if (!file_->size(&now).ok()) return io_error("size");
  // A file grown ahead by this open (which has it alone) ends, for its pages,
  // where the last one allocated ends.
  if (!grown_) size_ = disk_size_ = now;
  return {};
}

bool PageStore::viewable(uint64_t end) {
  if (!views_offered_) return false;
  if (end > disk_size_) {
    // Others may have added pages since we last looked.
    uint64_t now = 0;
    if (!file_->size(&now).ok()) return false;
    disk_size_ = std::max(disk_size_, now);
    if (end > disk_size_) return false;
  }
  if (end > view_length_) {
    // A view may cover less than asked (on Windows it stops at the end of the
    // file as it was): a new one helps only once the file has grown past it,
    // and never when the file layer capped it short of the file.
    if (view_ && (disk_size_ <= view_made_at_ || view_length_ < view_made_at_)) return false;
    const uint64_t want = std::max(kMinViewLength, disk_size_ * 2);
    const io::File::View v = file_->view(want);
    view_ = v.data;
    view_length_ = v.length;
    view_made_at_ = disk_size_;
    if (!view_) {
      views_offered_ = false;
      return false;
    }
    if (end > view_length_) return false;
  }
  return true;
}

Status PageStore::read(uint64_t offset, void* buf, size_t n) {
  if (viewable(offset + n)) {
    std::memcpy(buf, view_ + offset, n);
    return {};
  }
  if (!file_->read_at(offset, buf, n).ok()) return io_error("read");
  return {};
}

Status PageStore::write(uint64_t offset, const void* buf, size_t n) {
  ++writes_;
  const uint64_t end = offset + n;
  if (!whole_writes_ && (viewable(end) || (grow_ahead_ && end > disk_size_ && grow_for(end) && viewable(end)))) {
    std::memcpy(view_ + offset, buf, n);
    file_->stored(offset, n);
  } else {
    // Growing the file goes through the system: a view has no bytes past the end.
    if (!file_->write_at(offset, buf, n).ok()) return io_error("write");
    disk_size_ = std::max(disk_size_, offset + n);
  }
  if (offset + n > size_) size_ = offset + n;
  return {};
}

void PageStore::expect_write(uint32_t offset) const {
  const uint64_t end = uint64_t(offset) + kPageSize;
  if (view_ && !whole_writes_ && end <= view_length_ && end <= disk_size_)
    prefetch_lines_for_write(view_ + offset, kPageSize);
}

Status PageStore::load(uint32_t offset, int key_len, char filler, const Node** out) {
  CachedPage* c = nullptr;
  Status s = load_page(offset, key_len, filler, &c);
  if (s.ok()) *out = &c->node;
  return s;
}

Status PageStore::load_page(uint32_t offset, int key_len, char filler, CachedPage** out) {
  CachedPage* c = cache_.find(offset);
  // Whoever asked searches the page next: its lines come while the node's do,
  // and so does the line where the keys are found, past the record numbers.
  if (c) {
    prefetch_lines(c->page, kPageSize);
    __builtin_prefetch(&c->node.keys);
  }
  if (c && c->node.key_len == key_len) {
    *out = c;
    return {};
  }
  if (offset % kPageSize != 0 || offset < kTagHeaderSize || offset + kPageSize > size_)
    return corrupt(offset, "page offset outside the file");
  uint8_t page[kPageSize];
  Status s = read(offset, page, kPageSize);
  if (!s.ok()) return s;
  uint16_t attr = get_le16(page);
  if (attr & ~0x7u) return corrupt(offset, "bad node attribute");
  // Decoded straight into the cache: a node keeps its entries in place, so a
  // node decoded beside it would be copied in whole.
  CachedPage& entry = cache_.at(offset);
  std::string why;
  bool ok = (attr & kAttrLeaf) ? decode_leaf(page, offset, key_len, filler, &entry.node, &why)
                               : decode_interior(page, offset, key_len, &entry.node, &why);
  if (!ok) {
    cache_.erase(offset);
    return corrupt(offset, why);
  }
  std::memcpy(entry.page, page, kPageSize);
  if (in_change_ && validating_) claimed_.push_back(offset);
  *out = &entry;
  return {};
}

Status PageStore::store(Node&& node, char filler) {
  uint8_t page[kPageSize];
  bool ok;
  if (node.leaf()) {
    std::vector<const char*> keys(node.count());
    for (size_t i = 0; i < node.count(); ++i) keys[i] = node.key(i);
    ok = encode_leaf(node.attr, node.left, node.right, node.key_len, filler, keys.data(),
                     node.recnos.data(), node.count(), page);
  } else {
    ok = encode_interior(node, page);
  }
  if (!ok) return Status::error(Status::Invalid, path() + ": node does not fit a page");
  return store_packed(std::move(node), page);
}

Status PageStore::store_packed(Node&& node, const uint8_t* page) {
  ++reshapes_;
  const uint32_t offset = node.offset;
  Status s = write(offset, page, kPageSize);
  if (!s.ok()) {
    cache_.erase(offset);
    return s;
  }
  CachedPage& entry = cache_.at(offset);
  entry.node = std::move(node);
  // Packed by us: the page states the free space its entries leave.
  if (entry.node.leaf()) entry.node.stated_free = entry.node.counted_free = get_le16(page + 12);
  std::memcpy(entry.page, page, kPageSize);
  return {};
}

PageStore::CachedPage* PageStore::cached(uint32_t offset) { return cache_.find(offset); }

Status PageStore::write_cached(CachedPage* entry) {
  const uint32_t offset = entry->node.offset;
  Status s = write(offset, entry->page, kPageSize);
  if (!s.ok()) cache_.erase(offset);
  return s;
}

Status PageStore::allocate(uint32_t* offset) {
  if (Status s = claim_allocation(); !s.ok()) return s;
  if (free_head_ != kFreeListEnd) {
    uint32_t page = free_head_;
    if (page % kPageSize != 0 || page < kTagHeaderSize || page + kPageSize > size_)
      return corrupt(page, "free-page list outside the file");
    uint8_t b[4];
    Status s = read(page, b, 4);
    if (!s.ok()) return s;
    uint32_t next = get_le32(b);
    if (no_page(next)) next = kFreeListEnd;
    uint8_t h[4];
    put_le32(h, next);
    s = write(4, h, 4);
    if (!s.ok()) return s;
    free_head_ = next;
    *offset = page;
    return {};
  }
  return allocate_run(1, offset);
}

Status PageStore::allocate_header(uint32_t* offset) { return allocate_run(2, offset); }

Status PageStore::allocate_run(size_t pages, uint32_t* first) {
  if (Status s = claim_allocation(); !s.ok()) return s;
  uint64_t at = (size_ + kPageSize - 1) / kPageSize * kPageSize;
  uint64_t end = at + pages * kPageSize;
  if (end > size_limit_) return full();
  // Claimed here, written by the caller right after.
  size_ = end;
  *first = static_cast<uint32_t>(at);
  return {};
}

uint64_t PageStore::pages_left_at_end() const {
  const uint64_t at = (size_ + kPageSize - 1) / kPageSize * kPageSize;
  return at >= size_limit_ ? 0 : (size_limit_ - at) / kPageSize;
}

Status PageStore::check_room(size_t pages) {
  const uint64_t at_end = pages_left_at_end();
  if (pages <= at_end) return {};
  // Near the limit only: the free list makes up the rest, walked no further
  // than the pages wanted.
  size_t found = 0;
  for (uint32_t page = free_head_; page != kFreeListEnd && found < pages - at_end; ++found) {
    if (page % kPageSize != 0 || page < kTagHeaderSize || page + kPageSize > size_)
      return corrupt(page, "free-page list outside the file");
    uint8_t b[4];
    Status s = read(page, b, 4);
    if (!s.ok()) return s;
    page = get_le32(b);
    if (no_page(page)) page = kFreeListEnd;
  }
  if (found >= pages - at_end) return {};
  return full();
}

Status PageStore::full() const { return Status::error(Status::Full, path() + ": " + io::full_text("index file")); }

Status PageStore::release(uint32_t offset) {
  ++reshapes_;
  cache_.erase(offset);
  uint8_t page[kPageSize] = {};
  put_le32(page, free_head_);
  Status s = write(offset, page, sizeof page);
  if (!s.ok()) return s;
  uint8_t h[4];
  put_le32(h, offset);
  s = write(4, h, 4);
  if (!s.ok()) return s;
  free_head_ = offset;
  return {};
}

Status PageStore::replace_free_list(const std::vector<uint32_t>& pages) {
  uint8_t b[4];
  for (size_t i = pages.size(); i-- > 0;) {
    cache_.erase(pages[i]);
    put_le32(b, i + 1 < pages.size() ? pages[i + 1] : kFreeListEnd);
    Status s = write(pages[i], b, 4);
    if (!s.ok()) return s;
  }
  free_head_ = pages.empty() ? kFreeListEnd : pages.front();
  put_le32(b, free_head_);
  return write(4, b, 4);
}

Status PageStore::write_version() {
  // Pages written before the counter are seen before it, pages after, after.
  // The copy goes first: a writer stopped between the two leaves no mark, and
  // had written nothing of its change yet (or all of it).
  std::atomic_thread_fence(std::memory_order_release);
  Status s;
  if (!whole_writes_ && viewable(24)) {
    put_le32(view_ + 16, version_);
    file_->stored(16, 4);
    std::atomic_thread_fence(std::memory_order_release);
    put_le32(view_ + 8, version_);
    file_->stored(8, 4);
  } else {
    uint8_t b[12];
    put_le32(b, version_);
    std::memcpy(b + 4, between_, 4);
    put_le32(b + 8, version_);
    s = write(8, b, sizeof b);
  }
  std::atomic_thread_fence(std::memory_order_release);
  if (s.ok()) copy_ = version_;
  return s;
}

Status PageStore::set_session_mark(uint32_t session) {
  uint8_t b[4];
  put_le32(b, session);
  Status s = write(20, b, sizeof b);
  if (s.ok()) s = sync();
  if (s.ok()) session_mark_ = session;
  return s;
}

Status PageStore::sync() {
  if (!file_->sync().ok()) return io_error("flush");
  return {};
}

Status PageStore::read_counter(uint32_t* counter) {
  uint8_t b[4];
  // Every page read before is read before the counter.
  std::atomic_thread_fence(std::memory_order_acquire);
  Status s = read(8, b, sizeof b);
  std::atomic_thread_fence(std::memory_order_acquire);
  if (s.ok()) *counter = get_le32(b);
  return s;
}

Status PageStore::bump_version() {
  if (in_change_) return {};
  version_ += 2;
  return write_version();
}

Status PageStore::begin_change(bool* unfinished) {
  claimed_.clear();
  allocation_claimed_ = false;
  *unfinished = marked();
  version_ += (version_ & 1) ? 2 : 1;
  in_change_ = true;
  Status s = write_version();
  if (!s.ok()) in_change_ = false;
  return s;
}

Status PageStore::end_change() {
  if (!in_change_) return {};
  in_change_ = false;
  if (version_ & 1) ++version_;
  return write_version();
}

Status PageStore::refresh() {
  // One read of the counter tells whether anything changed; only then is the
  // rest looked at again.
  uint32_t now = 0;
  Status s = read_counter(&now);
  if (!s.ok()) return s;
  if (now == version_) return {};
  drop_cache();
  return load_header_fields();
}

Status PageStore::stale(uint32_t offset) {
  char at[32];
  std::snprintf(at, sizeof at, "0x%X", static_cast<unsigned>(offset));
  Status s = forget_all();
  if (!s.ok()) return s;
  return Status::error(Status::Stale, path() + ": index page at offset " + at +
                                          " was changed by another program during this change");
}

Status PageStore::forget_all() {
  drop_cache();
  claimed_.clear();
  allocation_claimed_ = false;
  return load_header_fields();
}

bool PageStore::compare_cached(uint32_t offset) {
  for (uint32_t c : claimed_)
    if (c == offset) return true;
  CachedPage* c = cache_.find(offset);
  if (!c) return true;  // read from the file when it is wanted
  uint8_t page[kPageSize];
  const uint8_t* now = page;
  const uint64_t end = uint64_t(offset) + kPageSize;
  if (view_ && end <= view_length_ && end <= disk_size_) {
    now = view_ + offset;
  } else if (viewable(end)) {
    now = view_ + offset;
  } else if (!file_->read_at(offset, page, kPageSize).ok()) {
    claim_failure_ = io_error("read");
    return false;
  }
  if (std::memcmp(now, c->page, kPageSize) != 0) {
    claim_failure_ = stale(offset);
    return false;
  }
  claimed_.push_back(offset);
  return true;
}

Status PageStore::claim_root(uint32_t header_offset, uint32_t root) {
  if (!validating_ || !in_change_) return {};
  uint8_t b[4];
  Status s = read(header_offset, b, sizeof b);
  if (!s.ok()) return s;
  if (get_le32(b) != root) return stale(header_offset);
  return {};
}

Status PageStore::claim_allocation() {
  if (!validating_ || !in_change_ || allocation_claimed_) return {};
  // The free list's head and the file's end as another program's change may
  // have left them: pages it took must not be handed out again.
  uint8_t b[4];
  Status s = read(4, b, sizeof b);
  if (!s.ok()) return s;
  uint32_t head = get_le32(b);
  if (no_page(head)) head = kFreeListEnd;
  uint64_t now = 0;
  if (!file_->size(&now).ok()) return io_error("size");
  if (head != free_head_ || now > size_) return stale(4);
  allocation_claimed_ = true;
  return {};
}

}  // namespace ace::cdx
