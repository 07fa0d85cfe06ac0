// One tag of a bag: a B-tree of compressed leaves and interior nodes under a
// tag header. Seeks and walks run in the tag's order (reversed for descending
// tags, whose pages hold keys ascending like any other); inserts and removals
// split, merge and relink pages so that every node keeps its siblings, and every
// parent entry the last key of its child.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cdx_status.h"
#include "node.h"
#include "page_store.h"
#include "tag_header.h"

namespace ace::cdx {

// Keys of character expressions are padded with blanks, all others (numbers,
// dates, integers) with zero bytes; the pages do not record which, so the owner
// of the tag says so.
enum class KeyKind { Character, Binary };

// A position in a tag. valid is false past either end.
struct Cursor {
  bool valid = false;
  uint32_t leaf = kNoPage;
  size_t index = 0;
  std::string key;
  uint32_t recno = 0;
};

struct VerifyReport {
  uint64_t keys = 0;
  uint32_t pages = 0;
  int depth = 0;
};

class Tag {
 public:
  Tag(PageStore& store, std::string name, uint32_t header_offset, TagHeader header,
      KeyKind kind);

  const std::string& name() const { return name_; }
  uint32_t header_offset() const { return header_offset_; }
  const TagHeader& header() const { return header_; }
  int key_len() const { return header_.key_len; }
  bool unique() const { return header_.unique(); }
  bool descending() const { return header_.descending; }
  const std::string& key_expr() const { return header_.key_expr; }
  const std::string& for_expr() const { return header_.for_expr; }
  KeyKind kind() const { return kind_; }
  void set_kind(KeyKind kind);
  char filler() const { return kind_ == KeyKind::Character ? ' ' : '\0'; }

  // Walks in the tag's order.
  Status first(Cursor* c);
  Status last(Cursor* c);
  Status next(Cursor* c);
  Status prev(Cursor* c);
  // Positions on the first entry, in the tag's order, whose key starts with key
  // or else follows it (*found false); c->valid is false when none follows.
  Status seek(std::string_view key, Cursor* c, bool* found);
  // Positions on exactly (key, recno), for getting back after a change.
  Status seek_entry(std::string_view key, uint32_t recno, Cursor* c, bool* found);

  // A unique tag keeps only the first record of a key: adding a key it holds
  // already adds nothing (*added false). Keys are padded or cut to key_len.
  Status insert(std::string_view key, uint32_t recno, bool* added = nullptr);
  Status remove(std::string_view key, uint32_t recno, bool* removed = nullptr);
  // Gives the entry (key, from) the record number `to` where that keeps it in
  // place: `to` follows `from`, no entry lies between (key, from) and (key, to),
  // and the entry is not its leaf's last (its parent names that one). The same
  // as removing the one and inserting the other, in one patched page; *moved
  // false, with nothing changed, when it does not apply (unique tags, an
  // entry missing, a number too wide for the page).
  Status move_entry(std::string_view key, uint32_t from, uint32_t to, bool* moved);
  // Gives the entry (key, from) the record number `to` in one write of its
  // page, for a key no other entry shares (the tag directory's names): *done
  // false, nothing changed, when the entry is its page's last below a parent
  // that names it too, or is missing.
  Status renumber_entry(std::string_view key, uint32_t from, uint32_t to, bool* done);

  // Walks every page from the root: page format, key order, parent keys,
  // sibling links, equal leaf depth, no page reached twice.
  Status verify(VerifyReport* report = nullptr);

  // Re-reads the header (after another writer changed the file).
  Status reload_header();
  // Points the tag at another tree (a rebuilt one): one small write of the
  // header's first fields.
  Status set_root(uint32_t root);
  // The most pages one insert can take: a split on every level of the tree and
  // a new root above them (removals take none).
  Status insert_page_need(size_t* pages);
  // Every page of the tree, for freeing them when the tag is dropped.
  Status collect_pages(std::vector<uint32_t>* pages);

 private:
  struct Step {
    uint32_t offset;
    size_t index;
  };
  using Path = std::vector<Step>;
  // Deeper than any real tree: a deeper descent means a cycle of child pointers.
  static constexpr size_t kMaxDepth = 40;

  std::string pad(std::string_view key) const;
  void pad_into(std::string_view key, std::string* out) const;
  Status load(uint32_t offset, const Node** out);
  Status copy(uint32_t offset, Node* out);
  Status store(const Node& node) { return store_.store(node, filler()); }
  Status write_header();
  Status mark_update();

  // Descends to the leaf holding the first entry at or after the target;
  // at_or_after(key, recno) tells whether an entry is.
  template <class AtOrAfter>
  Status descend(AtOrAfter at_or_after, Path* path, const Node** leaf, size_t* index);
  // descend to the place of entry (padded_key, recno), the path kept in path_.
  Status descend_to(const std::string& padded_key, uint32_t recno, const Node** leaf, size_t* index);
  Status settle_forward(Cursor* c, const Node* node, size_t index);
  Status settle_backward(Cursor* c, const Node* node, size_t index);
  Status phys_first(Cursor* c);
  Status phys_last(Cursor* c);
  Status phys_next(Cursor* c);
  Status phys_prev(Cursor* c);
  Status lower_bound(const std::string& key, size_t len, bool strict, Cursor* c);

  bool fits(const Node& node) const;
  Status insert_once(std::string_view key, uint32_t recno, bool* added);
  Status remove_once(std::string_view key, uint32_t recno, bool* removed);
  Status move_entry_once(std::string_view key, uint32_t from, uint32_t to, bool* moved);
  Status renumber_entry_once(std::string_view key, uint32_t from, uint32_t to, bool* done);
  // Runs a change again while another program's change makes it meet pages
  // other than it cached before it wrote anything (page_store.h, claim).
  template <class Op>
  Status again_if_stale(Op op);
  // Compares with the file what a change rewrites: the tag header's root and
  // the path; for splits and merges the neighbours of every node on it too.
  Status claim_path(const Path& path);
  Status claim_structure(const Path& path, uint32_t leaf);
  Status fix(Path& path, size_t depth, Node node);
  // Inserts into a cached leaf that has room by patching its page; *done false
  // when the leaf must take the general way (fix), *full too when it must split.
  Status insert_in_place(Path& path, uint32_t leaf, size_t index, const std::string& key, uint32_t recno,
                         bool* done, bool* full);
  // Removes from a cached leaf by patching its page, unless the leaf would be
  // left empty or thin; *done false when it must take the general way (fix).
  Status remove_in_place(Path& path, uint32_t leaf, size_t index, bool* done);
  // The parent of the node at `depth` takes its new last entry.
  Status update_parent(Path& path, size_t depth, uint32_t offset, const char* last_key, uint32_t last_recno);
  Status split(Path& path, size_t depth, Node node);
  Status try_merge(Path& path, size_t depth, Node& node, bool* merged);
  Status unlink_and_release(const Node& node);
  Status settle_root(Node node);
  struct LevelLink {
    uint32_t offset, left, right;
  };
  Status verify_node(uint32_t offset, size_t depth, std::vector<bool>* seen,
                     std::vector<std::vector<LevelLink>>* levels, VerifyReport* report,
                     std::string* last_key, uint32_t* last_recno);

  // Where move_entry left its entry: the next move of the same entry (an
  // appender's blank keys, handed on from record to record) starts there rather
  // than descending, while the page cache's generation says the leaf is still
  // this tree's and the entry is found at that place.
  struct MoveHint {
    uint64_t generation = 0;
    uint32_t leaf = kNoPage;
    size_t index = 0;
    uint32_t recno = 0;
  };
  const Node* hinted_leaf(const std::string& padded_key, uint32_t recno, size_t* index);
  // The leaf of the last insert and the path to it, as its descent found them:
  // the next insert goes there without a descent when its entry falls between
  // that leaf's first and last entries, or after the last one of the tag's last
  // leaf (keys that grow, or run through the tag in order, as new records'
  // numbers and dates do), while the tree's shape and the cache are as they
  // were then.
  struct InsertHint {
    uint64_t generation = 0, reshapes = 0;
    uint32_t root = kNoPage;
    uint32_t leaf = kNoPage;
  };
  void note_insert_leaf(const Node& leaf);
  const Node* hinted_insert_leaf(const std::string& padded_key, uint32_t recno, size_t* index);

  PageStore& store_;
  Path path_;  // reused by insert and remove, which are not re-entered
  std::string padded_;  // the key of insert, remove and move_entry, likewise
  MoveHint hint_;
  InsertHint insert_hint_;
  Path insert_path_;
  std::string name_;
  uint32_t header_offset_;
  TagHeader header_;
  KeyKind kind_;
};

}  // namespace ace::cdx
