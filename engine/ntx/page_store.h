// The NTX file as its header and 1024-byte pages: reads and writes through
// ace::io::File, a cache of pages by offset, page allocation with the free
// list, and the header's version counter.
//
// A freed page holds the offset of the next free page in its first four
// bytes (0 ends the list) and zeros after; the header's field at 8 names the
// first. New pages come from the list first, then from the end of the file.
//
// The counter (header offset 2) moves once per update, by next_version
// (header.h), written with the root and free list in one write after the
// update's pages. Another open of the file that finds it moved drops its
// pages (refresh).
//
// A change under way is marked apart from the counter, which other writers
// move by one per change (its lowest bit is no mark): this engine's change
// mark (header offset 1016) is made odd before the change's first write and
// even after its last, and its copy (1020) is written before it on the way to
// odd, so an odd mark is ours only when the copy matches (a torn write of
// the mark, or bytes another writer left there, never match). Readers take
// the counter and the mark together as the file's state (read_state): a read
// of the tree is whole when the mark was even and the state did not move
// across it. The session mark (1012) is as a bag's (cdx/page_store.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cdx/cdx_status.h"
#include "header.h"
#include "io/file.h"
#include "page.h"

namespace ace::ntx {

using Status = cdx::Status;

class PageStore {
 public:
  explicit PageStore(std::unique_ptr<io::File> file) : file_(std::move(file)) {}

  // Reads and checks the header.
  Status load_header();
  // Writes a whole header (a new file, or a rebuilt one).
  Status write_header(const Header& h);
  const Header& header() const { return header_; }
  Header& header() { return header_; }

  // The page at `offset`, checked (page.h) and cached; the pointer stays
  // valid until the next begin_operation() (which may give pages up), a
  // refresh() that finds the file changed, or drop_cache().
  Status load(uint32_t offset, uint8_t** page);
  // A page the caller fills from scratch, cached; written by write().
  uint8_t* fresh(uint32_t offset);
  Status write(uint32_t offset);
  // Writes n pages from `pages` at `offset` in one call, past the cache.
  Status write_run(uint32_t offset, const uint8_t* pages, size_t n);

  // No file grows past io::kMaxFileSize (the largest the other programs
  // open): an allocation past it is Full.
  Status allocate(uint32_t* offset);
  // Full, before anything is written, when `pages` more at the end would pass
  // the limit: the room one insert may take (a split on every level and a
  // new root) is asked for ahead of a change.
  Status check_room(size_t pages) const;
  Status full() const;
  // n contiguous pages at the end of the file, claimed: the caller writes them.
  Status allocate_run(size_t n, uint32_t* first);
  Status release(uint32_t offset);
  // Makes `pages` the free list, lowest first.
  Status replace_free_list(const std::vector<uint32_t>& pages);

  // Marks an update: the counter moves once, however many changes follow
  // before write_header_fields.
  void bump_version();
  // Writes the counter, root and free list (header offsets 2 to 11).
  Status write_header_fields();
  // The counter as the file holds it now, past any cache.
  Status read_counter(uint16_t* counter);
  // Takes in another writer's changes: when the counter, root or free list
  // moved, the cache is dropped and *changed set.
  Status refresh(bool* changed);
  // The change mark (see above). begin_change is called right after refresh;
  // *unfinished tells whether the mark was ours already (a writer stopped).
  bool marked() const { return (header_.mark & 1) != 0 && header_.mark == header_.mark_copy; }
  Status begin_change(bool* unfinished);
  // The mark even again: every page of the change is written.
  Status end_change();
  uint32_t session_mark() const { return header_.session; }
  // Written and synced before the session's first write.
  Status set_session_mark(uint32_t session);
  Status sync();
  // Counter and change mark as last read, and as the file holds them now.
  uint64_t state() const { return (uint64_t(header_.version) << 32) | header_.mark; }
  Status read_state(uint64_t* state);

  // Called before each operation: keeps the cache within bounds, leaves
  // given up first.
  void begin_operation();
  void drop_cache() { cache_.clear(); }

  uint64_t size() const { return size_; }
  const std::string& path() const { return file_->path(); }
  io::File& file() { return *file_; }
  Status corrupt(uint32_t offset, const std::string& why) const;
  Status io_error(const char* what) const;

 private:
  struct Page {
    uint8_t bytes[kPageSize];
  };
  Status read_size();
  // The file may hold a change or a session of this engine's that never
  // reached the disk whole (a mark is set): the repair rebuilds it.
  static bool may_be_unsynced(const Header& h);

  std::unique_ptr<io::File> file_;
  Header header_;
  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
  uint64_t size_ = 0;
  bool version_moved_ = false;
};

}  // namespace ace::ntx
