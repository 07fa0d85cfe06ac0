// Changing a tag's entries: inserts, removals and an entry given another
// record number in place. A change patches its cached leaf where it can,
// starts where the last one left off while the hints hold, and first compares
// with the file what it will rewrite (page_store.h, claim); splits and merges
// are left to tag_reshape.cpp.
#include "tag.h"

#include <cstring>

#include "byte_order.h"
#include "leaf_page.h"
#include "node_entries.h"

namespace ace::cdx {

Status Tag::insert(std::string_view key, uint32_t recno, bool* added) {
  return again_if_stale([&] { return insert_once(key, recno, added); });
}

Status Tag::insert_once(std::string_view key, uint32_t recno, bool* added) {
  if (added) *added = false;
  std::string& k = padded_;
  pad_into(key, &k);
  if (unique()) {
    Cursor c;
    Status s = lower_bound(k, k.size(), false, &c);
    if (!s.ok()) return s;
    if (c.valid && c.key == k) return {};
  }
  size_t index = 0;
  const Node* leaf = hinted_insert_leaf(k, recno, &index);
  Status s;
  if (!leaf) {
    if (!(s = descend_to(k, recno, &leaf, &index)).ok()) return s;
    note_insert_leaf(*leaf);
  }
  if (index < leaf->count() && entry_equals(*leaf, index, k.data(), recno)) return {};
  const uint32_t leaf_at = leaf->offset;
  Path& path = path_;
  // The leaf's lines are asked for first: the comparison below and the write
  // after it want them. What the change writes is compared with the file first
  // (page_store.h): the leaf here, a parent where its entry changes
  // (update_parent), and for a split the path and its neighbours.
  store_.expect_write(leaf_at);
  if (!store_.claim(leaf_at)) return store_.claim_failure();
  bool done = false, full = false;
  if (!(s = insert_in_place(path, leaf_at, index, k, recno, &done, &full)).ok()) return s;
  if (!done) {
    if (!(s = claim_structure(path, leaf_at)).ok()) return s;
    Node node = *leaf;
    insert_entry(node, index, k.data(), recno, 0);
    // A leaf the entry does not fit splits at once, without packing it whole
    // only to learn that again.
    s = full ? split(path, path.size(), std::move(node)) : fix(path, path.size(), std::move(node));
    if (!s.ok()) return s;
  }
  if (added) *added = true;
  return mark_update();
}

template <class Op>
Status Tag::again_if_stale(Op op) {
  for (int attempt = 0;; ++attempt) {
    const uint64_t writes = store_.writes();
    Status s = op();
    if (s.code != Status::Stale) return s;
    // Changed by another program, and forgotten: read again, from the file. A
    // stale page met once the operation had written is damage, for the repair.
    if (store_.writes() != writes || attempt == 2) return Status::error(Status::Corrupt, s.message);
    if (!(s = reload_header()).ok()) return s;
  }
}

Status Tag::claim_path(const Path& path) {
  Status s = store_.claim_root(header_offset_, header_.root);
  for (size_t i = 0; s.ok() && i < path.size(); ++i)
    if (!store_.claim(path[i].offset)) s = store_.claim_failure();
  return s;
}

Status Tag::claim_structure(const Path& path, uint32_t leaf) {
  // A split or a merge rewrites the nodes on the path and links of their
  // neighbours, and a merge's right-hand page takes its own right neighbour's
  // link with it.
  Status s = claim_path(path);
  for (size_t i = 0; s.ok() && i <= path.size(); ++i) {
    const uint32_t at = i < path.size() ? path[i].offset : leaf;
    const Node* n;
    if (!store_.claim(at)) return store_.claim_failure();
    if (!(s = load(at, &n)).ok()) break;
    const uint32_t left = n->left, right = n->right;
    if (left != kNoPage && !store_.claim(left)) return store_.claim_failure();
    if (right == kNoPage) continue;
    if (!store_.claim(right)) return store_.claim_failure();
    if (!(s = load(right, &n)).ok()) break;
    if (n->right != kNoPage && !store_.claim(n->right)) return store_.claim_failure();
  }
  return s;
}

Status Tag::insert_in_place(Path& path, uint32_t leaf, size_t index, const std::string& key, uint32_t recno,
                            bool* done, bool* full) {
  *done = *full = false;
  PageStore::CachedPage* c = store_.cached(leaf);
  if (!c || !c->node.leaf() || c->node.key_len != key_len()) return {};
  Node& node = c->node;
  insert_entry(node, index, key.data(), recno, 0);
  if (!patch_leaf_insert(c->page, node, index, filler(), full)) {
    erase_entry(node, index);
    return {};
  }
  node.stated_free = node.counted_free = get_le16(c->page + 12);
  *done = true;
  Status s = store_.write_cached(c);
  if (!s.ok() || index + 1 < node.count() || path.empty()) return s;
  return update_parent(path, path.size(), leaf, key.data(), recno);
}

Status Tag::move_entry(std::string_view key, uint32_t from, uint32_t to, bool* moved) {
  return again_if_stale([&] { return move_entry_once(key, from, to, moved); });
}

Status Tag::move_entry_once(std::string_view key, uint32_t from, uint32_t to, bool* moved) {
  *moved = false;
  if (unique() || to <= from) return {};
  std::string& k = padded_;
  pad_into(key, &k);
  size_t index = 0;
  const Node* leaf = hinted_leaf(k, from, &index);
  if (!leaf) {
    Status s = descend_to(k, from, &leaf, &index);
    if (!s.ok()) return s;
  }
  if (index + 1 >= leaf->count() || !entry_equals(*leaf, index, k.data(), from) ||
      compare_entry(leaf->key(index + 1), leaf->recnos[index + 1], k.data(), to, key_len()) <= 0)
    return {};
  if (!store_.claim(leaf->offset)) return store_.claim_failure();
  PageStore::CachedPage* c = store_.cached(leaf->offset);
  if (!c || &c->node != leaf || !patch_leaf_recno(c->page, index, to)) return {};
  c->node.recnos[index] = to;
  if (Status s = store_.write_cached(c); !s.ok()) return s;
  hint_ = {store_.cache_generation(), leaf->offset, index, to};
  *moved = true;
  return mark_update();
}

Status Tag::renumber_entry(std::string_view key, uint32_t from, uint32_t to, bool* done) {
  return again_if_stale([&] { return renumber_entry_once(key, from, to, done); });
}

Status Tag::renumber_entry_once(std::string_view key, uint32_t from, uint32_t to, bool* done) {
  *done = false;
  std::string& k = padded_;
  pad_into(key, &k);
  const Node* leaf = nullptr;
  size_t index = 0;
  Status s = descend_to(k, from, &leaf, &index);
  if (!s.ok()) return s;
  if (index >= leaf->count() || !entry_equals(*leaf, index, k.data(), from)) return {};
  if (index + 1 == leaf->count() && !path_.empty()) return {};
  if (!store_.claim(leaf->offset)) return store_.claim_failure();
  Node node = *leaf;
  node.recnos[index] = to;
  if (!(s = store(node)).ok()) return s;
  *done = true;
  return mark_update();
}

void Tag::note_insert_leaf(const Node& leaf) {
  insert_hint_ = {store_.cache_generation(), store_.reshapes(), header_.root, leaf.offset};
  insert_path_ = path_;
}

const Node* Tag::hinted_insert_leaf(const std::string& padded_key, uint32_t recno, size_t* index) {
  const InsertHint& h = insert_hint_;
  if (h.leaf == kNoPage || h.generation != store_.cache_generation() || h.reshapes != store_.reshapes() ||
      h.root != header_.root)
    return nullptr;
  PageStore::CachedPage* c = store_.cached(h.leaf);
  if (!c || !c->node.leaf() || c->node.key_len != key_len() || c->node.count() == 0) return nullptr;
  const Node& n = c->node;
  const char* k = padded_key.data();
  // A descent would come here for an entry after the leaf's first and not after
  // its last, and to the end of the tag's last leaf for one after every entry.
  const size_t last = n.count() - 1;
  size_t lo = 0, hi = last;
  if (compare_entry(k, recno, n.key(last), n.recnos[last], key_len()) > 0) {
    if (n.right != kNoPage) return nullptr;
    lo = hi = n.count();
  } else if (compare_entry(k, recno, n.key(0), n.recnos[0], key_len()) <= 0) {
    return nullptr;
  }
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compare_entry(n.key(mid), n.recnos[mid], k, recno, key_len()) >= 0) hi = mid;
    else lo = mid + 1;
  }
  path_ = insert_path_;
  *index = lo;
  return &n;
}

const Node* Tag::hinted_leaf(const std::string& padded_key, uint32_t recno, size_t* index) {
  if (hint_.recno != recno || hint_.generation != store_.cache_generation()) return nullptr;
  PageStore::CachedPage* c = store_.cached(hint_.leaf);
  if (!c || !c->node.leaf() || c->node.key_len != key_len() || hint_.index >= c->node.count() ||
      !entry_equals(c->node, hint_.index, padded_key.data(), recno))
    return nullptr;
  *index = hint_.index;
  return &c->node;
}

Status Tag::remove(std::string_view key, uint32_t recno, bool* removed) {
  return again_if_stale([&] { return remove_once(key, recno, removed); });
}

Status Tag::remove_once(std::string_view key, uint32_t recno, bool* removed) {
  if (removed) *removed = false;
  std::string& k = padded_;
  pad_into(key, &k);
  const Node* leaf = nullptr;
  size_t index = 0;
  Status s = descend_to(k, recno, &leaf, &index);
  if (!s.ok()) return s;
  if (index >= leaf->count() || !entry_equals(*leaf, index, k.data(), recno)) return {};
  const uint32_t leaf_at = leaf->offset;
  if (!store_.claim(leaf_at)) return store_.claim_failure();
  bool done = false;
  if (!(s = remove_in_place(path_, leaf_at, index, &done)).ok()) return s;
  if (!done) {
    if (!(s = claim_structure(path_, leaf_at)).ok()) return s;
    Node node = *leaf;
    erase_entry(node, index);
    if (!(s = fix(path_, path_.size(), std::move(node))).ok()) return s;
  }
  if (removed) *removed = true;
  return mark_update();
}

Status Tag::remove_in_place(Path& path, uint32_t leaf, size_t index, bool* done) {
  *done = false;
  PageStore::CachedPage* c = store_.cached(leaf);
  if (!c || !c->node.leaf() || c->node.key_len != key_len() || c->node.count() < 2) return {};
  Node& node = c->node;
  const std::string gone(node.key(index), static_cast<size_t>(key_len()));
  const uint32_t gone_recno = node.recnos[index];
  erase_entry(node, index);
  uint8_t page[kPageSize];
  std::memcpy(page, c->page, kPageSize);
  // A page left thin goes the general way, which merges it with a neighbour.
  if (!patch_leaf_remove(page, node, index, filler()) ||
      (!path.empty() && kLeafAreaSize - get_le16(page + 12) < kLeafAreaSize / 4)) {
    insert_entry(node, index, gone.data(), gone_recno, 0);
    return {};
  }
  std::memcpy(c->page, page, kPageSize);
  node.stated_free = node.counted_free = get_le16(c->page + 12);
  *done = true;
  Status s = store_.write_cached(c);
  if (!s.ok() || index < node.count() || path.empty()) return s;
  const std::string last(node.key(node.count() - 1), static_cast<size_t>(key_len()));
  return update_parent(path, path.size(), leaf, last.data(), node.recnos.back());
}

}  // namespace ace::cdx
