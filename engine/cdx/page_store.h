// The bag file seen as 512-byte pages: reads and writes through ace::io::File
// (through its shared view where it offers one), a cache of decoded nodes, page
// allocation with the free-page list, and the file-wide version counter. Every
// tag of a bag shares one store.
//
// The version counter (file header offset 8) changes with every update, so a
// reader whose counter differs drops its cache. Its lowest bit says whether the
// pages can be trusted:
//   even  every tree, the directory and the free list are whole;
//   odd   a change is under way, made by the writer holding the table's header
//         lock; with nobody holding that lock, a writer died part-way and the
//         trees and free list may be anything (the directory and tag headers
//         stay sound: see bag.h).
// A writer makes the counter odd (begin_change) before its first write to the
// bag, or to the table's record whose keys the change follows, and even again
// (end_change) after its last. The next writer to find it odd under the header
// lock rebuilds the bag's trees from the table's records, keeping it odd until
// the rebuild is complete, so a writer killed in a rebuild leaves the same
// signal for the next. Adding 1 to make it odd changes only its lowest byte,
// so even a write cut short leaves the mark.
//
// Readers take no lock: they read the counter before a read of the trees and
// again after it (read_counter), and trust what they read only when it was even
// and did not move; otherwise they drop their cache and read again (see
// order/tag_navigator.cpp). The counter's writes are fenced so that, on every
// side of a shared view, pages are never seen out of order with it.
//
// Other programs move the counter too, counting in it big-endian (a carry into
// its first byte would look odd to us), and some leave it alone. So an odd
// counter is this engine's mark only when the copy beside it matches, which
// only this engine writes. The file header fields the store keeps (the rest is
// the directory's tag header, tag_header.h):
//
// | Offset | Size | Meaning                                                       |
// |--------|------|---------------------------------------------------------------|
// | 4      | 4    | first page of the free list (0 or -1: none)                   |
// | 8      | 4    | version counter, little-endian to this engine                 |
// | 16     | 4    | copy of the counter, written before it by this engine         |
// | 20     | 4    | session (table/journal.h) whose writes the bag may hold       |
// |        |      | unsynced, written and synced before its first; 0 none         |
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cdx_status.h"
#include "io/file.h"
#include "node.h"
#include "page_cache.h"

namespace ace::cdx {

class PageStore {
 public:
  using CachedPage = cdx::CachedPage;

  explicit PageStore(std::unique_ptr<io::File> file);
  ~PageStore();
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // Reads the free list and version from the file header at offset 0.
  Status load_header_fields();
  Status read(uint64_t offset, void* buf, size_t n);
  Status write(uint64_t offset, const void* buf, size_t n);
  // While set, writes go through the system even where a view is offered: a
  // killed process may stop a copy into a view half-way, never a system call.
  // For the tag directory, the one page a repair cannot rebuild.
  void set_whole_writes(bool on) { whole_writes_ = on; }
  // For a bag this open has alone (an exclusive table): pages added at the
  // end go into the view too, the file grown ahead of them in steps of an
  // eighth of its size (at least 64 KB), its room on the disk taken at once
  // (io::File::grow), so that neither a write nor a new view is wanted per
  // new page. The file is cut back to its last page by cut_back(), and when
  // the store closes; a writer killed meanwhile leaves zero pages past the
  // last, which nothing points to (a rebuild takes them for spare pages).
  void set_grow_ahead(bool on) { grow_ahead_ = on; }
  // Ends the growing ahead: the file cut back to its last page.
  void cut_back();

  // A decoded node, cached; the pointer stays valid until the node is stored,
  // freed or the cache dropped. Damaged pages give Corrupt naming the offset.
  Status load(uint32_t offset, int key_len, char filler, const Node** out);
  // The same, with the page the node was decoded from (or packed into), which
  // always holds the same entries.
  Status load_page(uint32_t offset, int key_len, char filler, CachedPage** out);
  // Encodes and writes a node that fits one page (see leaf_page.h, interior_page.h).
  Status store(const Node& node, char filler) { return store(Node(node), filler); }
  Status store(Node&& node, char filler);
  // Writes a page already packed from the node, and keeps the node.
  Status store_packed(Node&& node, const uint8_t* page);
  // The cached node at `offset` with its page, for changing both in place; null
  // when the page is not cached.
  CachedPage* cached(uint32_t offset);
  // Writes the page of an entry changed in place; a failure drops the entry.
  Status write_cached(CachedPage* entry);

  Status allocate(uint32_t* offset);
  // Two adjacent pages at the end of the file, for a tag header.
  Status allocate_header(uint32_t* offset);
  // Contiguous pages at the end of the file for a bulk build. Allocated pages are
  // claimed, not written: the caller writes every one of them.
  Status allocate_run(size_t pages, uint32_t* first);
  // Whether `pages` pages can still be allocated, from the free list or below
  // the size limit (io/size_limit.h), without allocating them: Full when not.
  // For refusing a change before it writes anything.
  Status check_room(size_t pages);
  // Pages that fit between the end of the file and the size limit.
  uint64_t pages_left_at_end() const;
  // A lower limit than io::kMaxFileSize, for tests that reach it without
  // writing 2 GB (a repair frees every page it does not use).
  void set_size_limit(uint64_t bytes) { size_limit_ = bytes; }
  Status release(uint32_t offset);
  // Makes `pages` the free list, lowest first, whatever it held before.
  Status replace_free_list(const std::vector<uint32_t>& pages);

  // Marks an update: the file header's version counter changes (by two, keeping
  // its lowest bit). Inside a change it is already marked.
  Status bump_version();
  // Makes the counter odd for a change under way; *unfinished tells whether it
  // was this engine's mark already (a writer stopped part-way). Call right
  // after refresh().
  Status begin_change(bool* unfinished);
  // The counter as last read is this engine's mark of a change under way.
  bool marked() const { return (version_ & 1) != 0 && copy_ == version_; }
  // The session the bag says may hold its unsynced writes (0: none), and the
  // mark of a new one, written and synced before the session's first write.
  uint32_t session_mark() const { return session_mark_; }
  Status set_session_mark(uint32_t session);
  Status sync();

  // Other programs may change the bag under the header lock without moving the
  // counter, so in a change a writer trusts a cached page only once it has
  // compared it with the file: claim(offset) before a page is changed (the first
  // time in a change; a page read from the file in the change counts as
  // compared). A page that differs makes the store forget what it cached and
  // answers Stale: the operation starts again, or, when it has written already,
  // fails like one that met a damaged page. Only for files others share.
  void set_validating(bool on) { validating_ = on; }
  // True when the page may be changed (it matches the file, or is not cached);
  // false when it differs, or could not be read: claim_failure() says which.
  bool claim(uint32_t offset) { return !validating_ || !in_change_ || compare_cached(offset); }
  Status claim_failure() { return std::move(claim_failure_); }
  // The tag header's root pointer at `header_offset` is `root` on the file.
  Status claim_root(uint32_t header_offset, uint32_t root);
  // Writes made so far (for telling whether an operation has written yet).
  uint64_t writes() const { return writes_; }
  // Forgets the cache and reads the header fields again.
  Status forget_all();
  // Makes the counter even again: the change is complete.
  Status end_change();
  // Ends a change that failed part-way, leaving the counter odd for the next
  // writer to see.
  void abandon_change() { in_change_ = false; }
  uint32_t version() const { return version_; }
  // The counter as the file holds it now, read past any cache, for telling
  // whether pages read since version() was taken may have changed under us.
  Status read_counter(uint32_t* counter);
  // Drops the cache when another writer changed the file since we last looked.
  Status refresh();
  void drop_cache() { cache_.clear(); }
  // See PageCache::generation.
  uint64_t cache_generation() const { return cache_.generation(); }
  // Changes whenever a page is packed afresh or freed: while it and the cache's
  // generation stay, the tree's shape above its leaves is as it was (changes
  // in place rewrite entries, never add, drop or move them between pages).
  uint64_t reshapes() const { return reshapes_; }

  uint64_t size() const { return size_; }
  // The file lives on a volume other machines share (io::File::remote).
  bool remote() const { return remote_; }
  const std::string& path() const { return file_->path(); }
  // The page at `offset` is about to be written: where it goes through the
  // view, its lines there are asked for ahead of the copy.
  void expect_write(uint32_t offset) const;
  io::File& file() { return *file_; }
  Status corrupt(uint32_t offset, const std::string& why) const;
  // The refusal of a change that would take the file past the size limit.
  Status full() const;
  Status io_error(const char* what) const;

 private:
  // The view covers [offset, end) of the file as it is on disk: false when no
  // view is offered or the file is shorter (the caller then reads or writes).
  bool viewable(uint64_t end);
  // The file grown past `end` (false: it could not be; the caller writes).
  bool grow_for(uint64_t end);
  Status write_version();

  std::unique_ptr<io::File> file_;
  uint8_t* view_ = nullptr;
  uint64_t view_length_ = 0;  // how much of the file the view covers
  uint64_t view_made_at_ = 0;  // disk_size_ when the view was made
  uint64_t disk_size_ = 0;  // the file's size as last seen or grown by us
  bool views_offered_ = true;
  bool whole_writes_ = false;
  bool grow_ahead_ = false;
  bool grown_ = false;  // the file runs past size_ with pages never written
  PageCache cache_;
  uint64_t size_ = 0;
  uint64_t reshapes_ = 0;
  uint32_t free_head_ = 0;
  uint32_t version_ = 0;
  uint32_t copy_ = 0;
  uint32_t session_mark_ = 0;
  uint8_t between_[4] = {};  // header bytes 12-15, written back with the counter
  bool validating_ = false;
  bool remote_ = false;
  std::vector<uint32_t> claimed_;  // pages compared, or read, in this change
  bool allocation_claimed_ = false;
  uint64_t writes_ = 0;
  Status stale(uint32_t offset);
  bool compare_cached(uint32_t offset);
  Status claim_failure_;
  Status claim_allocation();
  bool in_change_ = false;
  uint64_t size_limit_;
};

}  // namespace ace::cdx
