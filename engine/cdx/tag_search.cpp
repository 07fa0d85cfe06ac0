// Reading a tag: the descent from the root to the leaf of an entry, seeks,
// and walks from leaf to leaf in the tag's order, each step checking the
// sibling links and the key order it crosses.
#include "tag.h"

#include <cstring>

#include "byte_order.h"
#include "interior_page.h"
#include "node_entries.h"
#include "prefetch.h"

namespace ace::cdx {

// Interior levels are searched in the cached page itself, whose entries lie
// side by side (interior_page.h): a level then reads the page and nothing
// beside it, where the decoded node keeps its keys, record numbers and children
// in three blocks of their own. Leaves are searched in the decoded node.
template <class AtOrAfter>
Status Tag::descend(AtOrAfter at_or_after, Path* path, const Node** leaf, size_t* index) {
  const int kl = key_len();
  const size_t stride = static_cast<size_t>(kl) + 8;
  uint32_t offset = header_.root;
  for (size_t depth = 0;; ++depth) {
    if (depth > kMaxDepth) return store_.corrupt(offset, "child pointers form a cycle");
    PageStore::CachedPage* c;
    Status s = store_.load_page(offset, kl, filler(), &c);
    if (!s.ok()) return s;
    const Node& n = c->node;
    // Binary search for the first entry at or after the target.
    size_t lo = 0, hi = n.count();
    if (n.leaf()) {
      // The search probes the keys all over, and ties and inserts read the
      // record numbers.
      prefetch_lines(n.keys.data(), n.keys.size());
      prefetch_lines(n.recnos.data(), n.count() * sizeof(uint32_t));
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (at_or_after(n.key(mid), n.recnos[mid])) hi = mid;
        else lo = mid + 1;
      }
      *leaf = &n;
      *index = lo;
      return {};
    }
    if (hi == 0) return store_.corrupt(offset, "interior node without keys");
    const uint8_t* entries = c->page + kInteriorAreaOffset;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      const uint8_t* e = entries + mid * stride;
      if (at_or_after(reinterpret_cast<const char*>(e), get_be32(e + kl))) hi = mid;
      else lo = mid + 1;
    }
    if (lo == n.count()) lo = n.count() - 1;
    if (path) path->push_back({offset, lo});
    offset = get_be32(entries + lo * stride + kl + 4);
  }
}

Status Tag::descend_to(const std::string& padded_key, uint32_t recno, const Node** leaf, size_t* index) {
  path_.clear();
  const char* k = padded_key.data();
  const int kl = key_len();
  auto at_or_after = [&](const char* key, uint32_t r) { return compare_entry(key, r, k, recno, kl) >= 0; };
  return descend(at_or_after, &path_, leaf, index);
}

Status Tag::settle_forward(Cursor* c, const Node* node, size_t index) {
  const uint64_t max_steps = store_.size() / kPageSize + 1;
  bool have_prev = c->valid;
  std::string prev_key = c->key;
  uint32_t prev_recno = c->recno;
  for (uint64_t steps = 0; index >= node->count(); ++steps) {
    if (node->count() > 0) {
      have_prev = true;
      prev_key.assign(node->key(node->count() - 1), static_cast<size_t>(key_len()));
      prev_recno = node->recnos.back();
    }
    if (node->right == kNoPage) {
      c->valid = false;
      return {};
    }
    uint32_t from = node->offset;
    const Node* next;
    Status s = load(node->right, &next);
    if (!s.ok()) return s;
    if (steps > max_steps || !next->leaf() || next->left != from)
      return store_.corrupt(next->offset, "leaf sibling links disagree");
    if (have_prev && next->count() > 0 &&
        compare_entry(next->key(0), next->recnos[0], prev_key.data(), prev_recno, key_len()) <= 0)
      return store_.corrupt(next->offset, "keys out of order across leaves");
    node = next;
    index = 0;
  }
  c->valid = true;
  c->leaf = node->offset;
  c->index = index;
  c->key.assign(node->key(index), static_cast<size_t>(key_len()));
  c->recno = node->recnos[index];
  return {};
}

Status Tag::settle_backward(Cursor* c, const Node* node, size_t index) {
  // index is one past the wanted entry, so 0 means "in the page to the left".
  const uint64_t max_steps = store_.size() / kPageSize + 1;
  bool have_prev = c->valid;
  std::string prev_key = c->key;
  uint32_t prev_recno = c->recno;
  for (uint64_t steps = 0; index == 0; ++steps) {
    if (node->count() > 0) {
      have_prev = true;
      prev_key.assign(node->key(0), static_cast<size_t>(key_len()));
      prev_recno = node->recnos[0];
    }
    if (node->left == kNoPage) {
      c->valid = false;
      return {};
    }
    uint32_t from = node->offset;
    const Node* next;
    Status s = load(node->left, &next);
    if (!s.ok()) return s;
    if (steps > max_steps || !next->leaf() || next->right != from)
      return store_.corrupt(next->offset, "leaf sibling links disagree");
    if (have_prev && next->count() > 0 &&
        compare_entry(next->key(next->count() - 1), next->recnos.back(), prev_key.data(),
                      prev_recno, key_len()) >= 0)
      return store_.corrupt(next->offset, "keys out of order across leaves");
    node = next;
    index = node->count();
  }
  c->valid = true;
  c->leaf = node->offset;
  c->index = index - 1;
  c->key.assign(node->key(index - 1), static_cast<size_t>(key_len()));
  c->recno = node->recnos[index - 1];
  return {};
}

Status Tag::phys_first(Cursor* c) {
  const Node* leaf = nullptr;
  size_t index = 0;
  Status s = descend([](const char*, uint32_t) { return true; }, nullptr, &leaf, &index);
  if (!s.ok()) return s;
  c->valid = false;
  return settle_forward(c, leaf, 0);
}

Status Tag::phys_last(Cursor* c) {
  const Node* leaf = nullptr;
  size_t index = 0;
  Status s = descend([](const char*, uint32_t) { return false; }, nullptr, &leaf, &index);
  if (!s.ok()) return s;
  c->valid = false;
  return settle_backward(c, leaf, leaf->count());
}

Status Tag::phys_next(Cursor* c) {
  if (!c->valid) return {};
  const Node* n = nullptr;
  // The cursor's page may since have been freed or reused: anything but a leaf
  // holding its entry where it stood is a tree changed under it.
  Status s = load(c->leaf, &n);
  if (!s.ok() || !n->leaf() || c->index >= n->count() ||
      !entry_equals(*n, c->index, c->key.data(), c->recno)) {
    // The tree changed under the cursor: find its entry again. When the entry is
    // gone, the search already stands on what followed it.
    bool found;
    s = seek_entry(std::string(c->key), c->recno, c, &found);
    if (!s.ok() || !found) return s;
    if (!(s = load(c->leaf, &n)).ok()) return s;
  }
  return settle_forward(c, n, c->index + 1);
}

Status Tag::phys_prev(Cursor* c) {
  if (!c->valid) return {};
  const Node* n = nullptr;
  Status s = load(c->leaf, &n);
  if (!s.ok() || !n->leaf() || c->index >= n->count() ||
      !entry_equals(*n, c->index, c->key.data(), c->recno)) {
    bool found;
    s = seek_entry(std::string(c->key), c->recno, c, &found);
    if (!s.ok()) return s;
    if (!c->valid) return phys_last(c);
    if (!(s = load(c->leaf, &n)).ok()) return s;
  }
  return settle_backward(c, n, c->index);
}

Status Tag::lower_bound(const std::string& key, size_t len, bool strict, Cursor* c) {
  const Node* leaf = nullptr;
  size_t index = 0;
  auto at_or_after = [&](const char* entry_key, uint32_t) {
    int r = std::memcmp(entry_key, key.data(), len);
    return strict ? r > 0 : r >= 0;
  };
  Status s = descend(at_or_after, nullptr, &leaf, &index);
  if (!s.ok()) return s;
  c->valid = false;
  return settle_forward(c, leaf, index);
}

Status Tag::first(Cursor* c) { return descending() ? phys_last(c) : phys_first(c); }
Status Tag::last(Cursor* c) { return descending() ? phys_first(c) : phys_last(c); }
Status Tag::next(Cursor* c) { return descending() ? phys_prev(c) : phys_next(c); }
Status Tag::prev(Cursor* c) { return descending() ? phys_next(c) : phys_prev(c); }

Status Tag::seek(std::string_view key, Cursor* c, bool* found) {
  std::string k(key.substr(0, static_cast<size_t>(key_len())));
  *found = false;
  Status s;
  if (!descending()) {
    s = lower_bound(k, k.size(), false, c);
  } else {
    // The first entry in descending order at or below the key: the one before
    // the first entry above it.
    s = lower_bound(k, k.size(), true, c);
    if (!s.ok()) return s;
    if (c->valid) {
      s = phys_prev(c);
    } else {
      s = phys_last(c);
    }
  }
  if (!s.ok()) return s;
  *found = c->valid && std::memcmp(c->key.data(), k.data(), k.size()) == 0;
  return s;
}

Status Tag::seek_entry(std::string_view key, uint32_t recno, Cursor* c, bool* found) {
  std::string k = pad(key);
  const Node* leaf = nullptr;
  size_t index = 0;
  auto at_or_after = [&](const char* entry_key, uint32_t r) {
    return compare_entry(entry_key, r, k.data(), recno, key_len()) >= 0;
  };
  Status s = descend(at_or_after, nullptr, &leaf, &index);
  if (!s.ok()) return s;
  c->valid = false;
  s = settle_forward(c, leaf, index);
  *found = s.ok() && c->valid && c->recno == recno && c->key == k;
  return s;
}

}  // namespace ace::cdx
