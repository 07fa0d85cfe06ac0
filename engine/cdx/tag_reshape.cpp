// Keeping a tag's tree in shape after a change: a node that overflows splits,
// an emptied one leaves the tree, a thin one merges with a neighbour, a parent
// follows its child's last entry, and the root settles to the tree's height.
#include "tag.h"

#include <cstring>

#include "byte_order.h"
#include "interior_page.h"
#include "leaf_page.h"
#include "node_entries.h"

namespace ace::cdx {

namespace {

// Whether entry i of `parent` is the one that leads to page `child`: a path
// is checked before a change goes up it, so a stale or damaged one is reported
// rather than written through.
bool leads_to(const Node& parent, size_t i, uint32_t child) {
  return !parent.leaf() && i < parent.count() && i < parent.children.size() && parent.children[i] == child;
}

// Moves entries [from, end) of src into a fresh node dst.
void take_tail(Node& src, size_t from, Node& dst) {
  const size_t kl = static_cast<size_t>(src.key_len);
  dst.keys.assign(src.keys.data() + from * kl, src.keys.end());
  dst.recnos.assign(src.recnos.begin() + static_cast<std::ptrdiff_t>(from), src.recnos.end());
  src.keys.resize(from * kl);
  src.recnos.resize(from);
  if (!src.leaf()) {
    dst.children.assign(src.children.begin() + static_cast<std::ptrdiff_t>(from),
                        src.children.end());
    src.children.resize(from);
  }
}

void append_all(Node& dst, const Node& src) {
  dst.keys += src.keys;
  dst.recnos.insert(dst.recnos.end(), src.recnos.begin(), src.recnos.end());
  dst.children.insert(dst.children.end(), src.children.begin(), src.children.end());
}

size_t leaf_bytes(const Node& n, size_t from, size_t to, char filler) {
  std::vector<const char*> keys(to - from);
  for (size_t i = from; i < to; ++i) keys[i - from] = n.key(i);
  return leaf_bytes_needed(n.key_len, filler, keys.data(), n.recnos.data() + from, to - from);
}

}  // namespace

bool Tag::fits(const Node& node) const {
  if (node.leaf()) return leaf_bytes(node, 0, node.count(), filler()) <= kLeafAreaSize;
  return node.count() <= interior_capacity(key_len());
}

// Writes back a node changed at the given depth, then repairs what that breaks
// above it: overflow splits, emptied pages leave the tree, thin pages merge with
// a neighbour, and the parent's entry follows the node's last key.
Status Tag::fix(Path& path, size_t depth, Node node) {
  if (depth > 0 && node.count() == 0) {
    Status s = unlink_and_release(node);
    if (!s.ok()) return s;
    Node parent;
    s = copy(path[depth - 1].offset, &parent);
    if (!s.ok()) return s;
    const size_t i = path[depth - 1].index;
    if (!leads_to(parent, i, node.offset))
      return store_.corrupt(parent.offset, "parent entry does not lead to its child");
    erase_entry(parent, i);
    return fix(path, depth - 1, std::move(parent));
  }
  // Packing the page answers both questions: does it fit, and how full is it.
  uint8_t page[kPageSize];
  bool over, thin;
  if (node.leaf()) {
    std::vector<const char*> keys(node.count());
    for (size_t k = 0; k < node.count(); ++k) keys[k] = node.key(k);
    over = !encode_leaf(node.attr, node.left, node.right, key_len(), filler(), keys.data(),
                        node.recnos.data(), node.count(), page);
    thin = !over && kLeafAreaSize - get_le16(page + 12) < kLeafAreaSize / 4;
  } else {
    over = !encode_interior(node, page);
    thin = node.count() < interior_capacity(key_len()) / 4;
  }
  if (over) return split(path, depth, std::move(node));
  if (depth > 0 && thin) {
    bool merged = false;
    Status s = try_merge(path, depth, node, &merged);
    if (!s.ok() || merged) return s;
  }
  if (depth == 0) {
    Status s = store(node);
    if (!s.ok()) return s;
    return settle_root(std::move(node));
  }
  const uint32_t offset = node.offset;
  const std::string last_key(node.key(node.count() - 1), static_cast<size_t>(key_len()));
  const uint32_t last_recno = node.recnos.back();
  Status s = store_.store_packed(std::move(node), page);
  if (!s.ok()) return s;
  return update_parent(path, depth, offset, last_key.data(), last_recno);
}

Status Tag::update_parent(Path& path, size_t depth, uint32_t offset, const char* last_key, uint32_t last_recno) {
  const Node* seen;
  Status s = load(path[depth - 1].offset, &seen);
  if (!s.ok()) return s;
  // Compared with the file only now that it is to change: most inserts leave
  // their parent alone. (Found changed by another program here, after the
  // child was written, the change fails like one meeting damage, and the bag
  // is rebuilt.)
  if (!entry_equals(*seen, path[depth - 1].index, last_key, last_recno)) {
    if (!store_.claim(seen->offset)) return store_.claim_failure();
    if (seen->count() < 2 && !(s = claim_structure(path, offset)).ok()) return s;
  }
  size_t i = path[depth - 1].index;
  if (!leads_to(*seen, i, offset))
    return store_.corrupt(seen->offset, "parent entry does not lead to its child");
  // Most changes leave the last key where it was: the parent stays as it is.
  if (entry_equals(*seen, i, last_key, last_recno)) return {};
  // Otherwise only that entry's bytes change, at a fixed place in the page
  // (interior_page.h): patched in the cached page, which keeps its count, so
  // nothing splits, merges or settles; the grandparent follows when the entry
  // was the parent's last. A parent of one entry takes the general way.
  if (PageStore::CachedPage* c = store_.cached(seen->offset); c && &c->node == seen && seen->count() >= 2) {
    Node& node = c->node;
    set_entry(node, i, last_key, last_recno);
    const size_t kl = static_cast<size_t>(key_len());
    uint8_t* p = c->page + kInteriorAreaOffset + i * (kl + 8);
    std::memcpy(p, last_key, kl);
    put_be32(p + kl, last_recno);
    const uint32_t at = node.offset;
    const bool last = i + 1 == node.count();
    if (!(s = store_.write_cached(c)).ok() || !last || depth - 1 == 0) return s;
    return update_parent(path, depth - 1, at, last_key, last_recno);
  }
  Node parent = *seen;
  set_entry(parent, i, last_key, last_recno);
  return fix(path, depth - 1, std::move(parent));
}

Status Tag::split(Path& path, size_t depth, Node node) {
  const size_t n = node.count();
  size_t mid = n / 2;
  // Compression makes halves uneven; the cut moves until both halves fit.
  if (node.leaf() && (mid = leaf_split_point(node, filler())) == 0)
    return Status::error(Status::Invalid, store_.path() + ": cannot split a leaf");
  Node right;
  Status s = store_.allocate(&right.offset);
  if (!s.ok()) return s;
  node.attr = static_cast<uint16_t>(node.attr & ~kAttrRoot);
  right.attr = node.attr;
  right.key_len = node.key_len;
  take_tail(node, mid, right);
  right.left = node.offset;
  right.right = node.right;
  if (node.right != kNoPage) {
    // Only the sibling's left link changes: its page is patched, not packed again.
    const Node* sib;
    if (!(s = load(node.right, &sib)).ok()) return s;
    PageStore::CachedPage* c = store_.cached(node.right);
    if (!c || &c->node != sib) return store_.corrupt(node.right, "sibling page not cached");
    put_le32(c->page + 4, right.offset);
    c->node.left = right.offset;
    if (!(s = store_.write_cached(c)).ok()) return s;
  }
  node.right = right.offset;
  // The halves go to the cache whole; their last entries go up.
  const size_t kl = static_cast<size_t>(key_len());
  char lasts[2 * kMaxKeyLength];
  std::memcpy(lasts, node.key(node.count() - 1), kl);
  std::memcpy(lasts + kl, right.key(right.count() - 1), kl);
  const uint32_t left_at = node.offset, right_at = right.offset;
  const uint32_t left_recno = node.recnos.back(), right_recno = right.recnos.back();
  if (!(s = store_.store(std::move(node), filler())).ok() || !(s = store_.store(std::move(right), filler())).ok())
    return s;

  if (depth == 0) {
    Node root;
    s = store_.allocate(&root.offset);
    if (!s.ok()) return s;
    root.attr = kAttrRoot;
    root.key_len = key_len();
    insert_entry(root, 0, lasts, left_recno, left_at);
    insert_entry(root, 1, lasts + kl, right_recno, right_at);
    const uint32_t root_at = root.offset;
    s = store_.store(std::move(root), filler());
    if (!s.ok()) return s;
    header_.root = root_at;
    return write_header();
  }
  Node parent;
  s = copy(path[depth - 1].offset, &parent);
  if (!s.ok()) return s;
  size_t i = path[depth - 1].index;
  if (!leads_to(parent, i, left_at))
    return store_.corrupt(parent.offset, "parent entry does not lead to its child");
  set_entry(parent, i, lasts, left_recno);
  insert_entry(parent, i + 1, lasts + kl, right_recno, right_at);
  return fix(path, depth - 1, std::move(parent));
}

Status Tag::try_merge(Path& path, size_t depth, Node& node, bool* merged) {
  Node parent;
  Status s = copy(path[depth - 1].offset, &parent);
  if (!s.ok()) return s;
  const size_t i = path[depth - 1].index;
  if (!leads_to(parent, i, node.offset))
    return store_.corrupt(parent.offset, "parent entry does not lead to its child");
  // Merge into the left one of the pair so the survivor keeps its left link.
  for (int side : {+1, -1}) {
    if (side > 0 ? i + 1 >= parent.count() : i == 0) continue;
    size_t other_i = side > 0 ? i + 1 : i - 1;
    Node other;
    s = copy(parent.children[other_i], &other);
    if (!s.ok()) return s;
    if (other.leaf() != node.leaf()) return store_.corrupt(other.offset, "siblings of different kinds");
    Node combined = side > 0 ? node : other;
    const Node& tail = side > 0 ? other : node;
    append_all(combined, tail);
    combined.right = tail.right;
    if (!fits(combined)) continue;
    // Unlinking the right one of the pair rewires both neighbours for us.
    s = unlink_and_release(tail);
    if (!s.ok()) return s;
    s = store(combined);
    if (!s.ok()) return s;
    size_t keep_i = side > 0 ? i : i - 1;
    erase_entry(parent, keep_i + 1);
    set_entry(parent, keep_i, combined.key(combined.count() - 1), combined.recnos.back());
    *merged = true;
    return fix(path, depth - 1, std::move(parent));
  }
  return {};
}

Status Tag::unlink_and_release(const Node& node) {
  Status s;
  if (node.left != kNoPage) {
    Node l;
    if (!(s = copy(node.left, &l)).ok()) return s;
    l.right = node.right;
    if (!(s = store(l)).ok()) return s;
  }
  if (node.right != kNoPage) {
    Node r;
    if (!(s = copy(node.right, &r)).ok()) return s;
    r.left = node.left;
    if (!(s = store(r)).ok()) return s;
  }
  return store_.release(node.offset);
}

Status Tag::settle_root(Node node) {
  Status s;
  while (!node.leaf() && node.count() == 1) {
    Node child;
    if (!(s = copy(node.children[0], &child)).ok()) return s;
    child.attr = static_cast<uint16_t>(child.attr | kAttrRoot);
    child.left = child.right = kNoPage;
    if (!(s = store(child)).ok()) return s;
    if (!(s = store_.release(node.offset)).ok()) return s;
    header_.root = child.offset;
    if (!(s = write_header()).ok()) return s;
    node = std::move(child);
  }
  if (!node.leaf() && node.count() == 0) {
    node.attr = kAttrRoot | kAttrLeaf;
    return store(node);
  }
  return {};
}

}  // namespace ace::cdx
