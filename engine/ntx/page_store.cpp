#include "page_store.h"

#include <cstdio>
#include <cstring>

#include "cdx/byte_order.h"
#include "io/size_limit.h"

namespace ace::ntx {

namespace {

// Pages kept between operations: 8 MB, leaves given up first.
constexpr size_t kCacheLimit = 8192;

}  // namespace

Status PageStore::io_error(const char* what) const {
  return Status::error(Status::IoError, path() + ": cannot " + what + " the index file");
}

Status PageStore::corrupt(uint32_t offset, const std::string& why) const {
  char at[32];
  std::snprintf(at, sizeof at, "0x%X", static_cast<unsigned>(offset));
  return Status::error(Status::Corrupt, path() + ": damaged index page at offset " + at + ": " + why);
}

bool PageStore::may_be_unsynced(const Header& h) {
  return h.session != 0 || ((h.mark & 1) != 0 && h.mark == h.mark_copy);
}

Status PageStore::read_size() {
  uint64_t now = 0;
  if (!file_->size(&now).ok()) return io_error("size");
  size_ = now;
  return {};
}

Status PageStore::load_header() {
  uint8_t b[kHeaderSize];
  Status s = read_size();
  if (!s.ok()) return s;
  if (size_ < kHeaderSize + kPageSize)
    return Status::error(Status::Corrupt, path() + ": index file shorter than a header and a page");
  if (!file_->read_at(0, b, sizeof b).ok()) return io_error("read");
  Header h = decode_header(b);
  std::string why = header_problem(h);
  // A header this engine's session may have left with writes the disk never
  // got (its session mark is set) can name pages past the end: the repair
  // that mark asks for rebuilds the tree, and a page read before it is damage.
  if (why.empty() && (h.root >= size_ || h.free_list >= size_) && !may_be_unsynced(h))
    why = "root or free list outside the file";
  if (!why.empty()) return corrupt(0, why);
  header_ = std::move(h);
  cache_.clear();
  return {};
}

Status PageStore::write_header(const Header& h) {
  uint8_t b[kHeaderSize];
  if (!encode_header(h, b)) return Status::error(Status::Invalid, path() + ": expression longer than 255 bytes");
  if (!file_->write_at(0, b, sizeof b).ok()) return io_error("write");
  header_ = h;
  if (size_ < kHeaderSize) size_ = kHeaderSize;
  return {};
}

Status PageStore::load(uint32_t offset, uint8_t** page) {
  auto it = cache_.find(offset);
  if (it != cache_.end()) {
    *page = it->second->bytes;
    return {};
  }
  if (offset % kPageSize != 0 || offset < kHeaderSize || uint64_t(offset) + kPageSize > size_)
    return corrupt(offset, "page offset outside the file");
  auto p = std::make_unique<Page>();
  size_t got = 0;
  if (!file_->read_at(offset, p->bytes, kPageSize, &got).ok()) return io_error("read");
  std::string why = PageView(p->bytes, header_).problem();
  if (!why.empty()) return corrupt(offset, why);
  *page = p->bytes;
  cache_[offset] = std::move(p);
  return {};
}

uint8_t* PageStore::fresh(uint32_t offset) {
  auto& slot = cache_[offset];
  if (!slot) slot = std::make_unique<Page>();
  return slot->bytes;
}

Status PageStore::write(uint32_t offset) {
  auto it = cache_.find(offset);
  if (it == cache_.end()) return Status::error(Status::Invalid, path() + ": page written before it was read");
  if (!file_->write_at(offset, it->second->bytes, kPageSize).ok()) {
    cache_.erase(it);
    return io_error("write");
  }
  if (uint64_t(offset) + kPageSize > size_) size_ = uint64_t(offset) + kPageSize;
  return {};
}

Status PageStore::write_run(uint32_t offset, const uint8_t* pages, size_t n) {
  if (!file_->write_at(offset, pages, n * kPageSize).ok()) return io_error("write");
  for (size_t i = 0; i < n; ++i) cache_.erase(offset + static_cast<uint32_t>(i * kPageSize));
  if (uint64_t(offset) + n * kPageSize > size_) size_ = uint64_t(offset) + n * kPageSize;
  return {};
}

Status PageStore::allocate(uint32_t* offset) {
  const uint32_t page = header_.free_list;
  if (page == 0) return allocate_run(1, offset);
  if (page % kPageSize != 0 || page < kHeaderSize || uint64_t(page) + kPageSize > size_)
    return corrupt(page, "free-page list outside the file");
  uint8_t b[4];
  if (!file_->read_at(page, b, 4).ok()) return io_error("read");
  cache_.erase(page);
  header_.free_list = cdx::get_le32(b);
  *offset = page;
  return {};
}

Status PageStore::allocate_run(size_t n, uint32_t* first) {
  const uint64_t at = (size_ + kPageSize - 1) / kPageSize * kPageSize;
  const uint64_t end = at + n * kPageSize;
  if (end > io::kMaxFileSize) return full();
  size_ = end;
  *first = static_cast<uint32_t>(at);
  return {};
}

Status PageStore::full() const {
  return Status::error(Status::Full, path() + ": index file full (2,147,483,647 bytes)");
}

Status PageStore::check_room(size_t pages) const {
  // Free pages are not counted: near the limit a change is refused a little
  // early rather than stopped half-way.
  return size_ + pages * kPageSize > io::kMaxFileSize ? full() : Status{};
}

Status PageStore::release(uint32_t offset) {
  uint8_t* p = fresh(offset);
  std::memset(p, 0, kPageSize);
  cdx::put_le32(p, header_.free_list);
  Status s = write(offset);
  cache_.erase(offset);
  if (!s.ok()) return s;
  header_.free_list = offset;
  return {};
}

Status PageStore::replace_free_list(const std::vector<uint32_t>& pages) {
  for (size_t i = 0; i < pages.size(); ++i) {
    uint8_t* p = fresh(pages[i]);
    std::memset(p, 0, kPageSize);
    cdx::put_le32(p, i + 1 < pages.size() ? pages[i + 1] : 0);
    Status s = write(pages[i]);
    cache_.erase(pages[i]);
    if (!s.ok()) return s;
  }
  header_.free_list = pages.empty() ? 0 : pages.front();
  return {};
}

void PageStore::bump_version() {
  if (version_moved_) return;
  header_.version = next_version(header_.version);
  version_moved_ = true;
}

Status PageStore::write_header_fields() {
  uint8_t b[10];
  cdx::put_le16(b, header_.version);
  cdx::put_le32(b + 2, header_.root);
  cdx::put_le32(b + 6, header_.free_list);
  version_moved_ = false;
  if (!file_->write_at(kVersionOffset, b, sizeof b).ok()) return io_error("write");
  return {};
}

Status PageStore::read_counter(uint16_t* counter) {
  uint8_t b[2];
  if (!file_->read_at(kVersionOffset, b, 2).ok()) return io_error("read");
  *counter = cdx::get_le16(b);
  return {};
}

Status PageStore::refresh(bool* changed) {
  uint8_t h[kHeaderSize];
  *changed = false;
  if (!file_->read_at(0, h, sizeof h).ok()) return io_error("read");
  // The marks never change the tree itself: taken as they are.
  header_.session = cdx::get_le32(h + kSessionOffset);
  header_.mark = cdx::get_le32(h + kMarkOffset);
  header_.mark_copy = cdx::get_le32(h + kMarkCopyOffset);
  const uint8_t* b = h + kVersionOffset;
  const uint16_t version = cdx::get_le16(b);
  const uint32_t root = cdx::get_le32(b + 2), free_list = cdx::get_le32(b + 6);
  Status s = read_size();
  if (!s.ok()) return s;
  if (version == header_.version && root == header_.root && free_list == header_.free_list) return {};
  if (root == 0 || root % kPageSize != 0 || free_list % kPageSize != 0 ||
      (uint64_t(root) + kPageSize > size_ && !may_be_unsynced(header_)))
    return corrupt(0, "root or free list outside the file");
  header_.version = version;
  header_.root = root;
  header_.free_list = free_list;
  cache_.clear();
  *changed = true;
  return {};
}

Status PageStore::begin_change(bool* unfinished) {
  *unfinished = marked();
  if (*unfinished) return {};
  // Odd from whatever another writer left there: the copy first, so that the
  // mark is never odd on the disk without it.
  const uint32_t odd = (header_.mark & 1) ? header_.mark + 2 : header_.mark + 1;
  uint8_t b[4];
  cdx::put_le32(b, odd);
  if (!file_->write_at(kMarkCopyOffset, b, 4).ok()) return io_error("write");
  header_.mark_copy = odd;
  if (!file_->write_at(kMarkOffset, b, 4).ok()) return io_error("write");
  header_.mark = odd;
  return {};
}

Status PageStore::end_change() {
  const uint32_t even = header_.mark + 1;
  uint8_t b[4];
  cdx::put_le32(b, even);
  if (!file_->write_at(kMarkOffset, b, 4).ok()) return io_error("write");
  header_.mark = even;
  if (!file_->write_at(kMarkCopyOffset, b, 4).ok()) return io_error("write");
  header_.mark_copy = even;
  return {};
}

Status PageStore::set_session_mark(uint32_t session) {
  uint8_t b[4];
  cdx::put_le32(b, session);
  if (!file_->write_at(kSessionOffset, b, 4).ok() || !file_->sync().ok()) return io_error("write");
  header_.session = session;
  return {};
}

Status PageStore::sync() {
  if (!file_->sync().ok()) return io_error("flush");
  return {};
}

Status PageStore::read_state(uint64_t* state) {
  uint8_t v[2], m[4];
  // The mark first: a writer moves it after the counter when it ends a change.
  if (!file_->read_at(kMarkOffset, m, 4).ok() || !file_->read_at(kVersionOffset, v, 2).ok())
    return io_error("read");
  *state = (uint64_t(cdx::get_le16(v)) << 32) | cdx::get_le32(m);
  return {};
}

void PageStore::begin_operation() {
  if (cache_.size() <= kCacheLimit) return;
  // Leaves go first: the pages above them, one in twenty or so, are on every
  // descent's way.
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (PageView(it->second->bytes, header_).leaf()) it = cache_.erase(it);
    else ++it;
  }
  if (cache_.size() > kCacheLimit / 2) cache_.clear();
}

}  // namespace ace::ntx
