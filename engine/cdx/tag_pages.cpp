// A tag's tree page by page: verify walks every page from the root, and the
// pages an insert may need and the pages the tag holds are found from it.
#include "tag.h"

#include <cstring>

namespace ace::cdx {

// Checks the whole tree in one depth-first pass from the root, then checks each level's sibling
// chain against the order that pass met the nodes; the report is written only when every check
// passes.
Status Tag::verify(VerifyReport* report) {
  VerifyReport r;
  // One flag per whole page of the store plus one spare, so a page reached through two child
  // pointers is caught. For example, a store of 5 pages gets 6 flags.
  std::vector<bool> seen(static_cast<size_t>(store_.size() / kPageSize) + 1, false);
  std::vector<std::vector<LevelLink>> levels;
  std::string last_key;
  uint32_t last_recno = 0;
  const Node* root;
  Status s = load(header_.root, &root);
  if (!s.ok()) return s;
  if (!root->root()) return store_.corrupt(header_.root, "root node without the root mark");
  // last_key and last_recno carry the previous leaf entry from call to call, so order is checked
  // across leaf boundaries too.
  s = verify_node(header_.root, 0, &seen, &levels, &r, &last_key, &last_recno);
  if (!s.ok()) return s;
  // Nodes were pushed level by level from left to right, so for a level [A, B, C], B must link
  // left to A and right to C, and A's left and C's right must be kNoPage.
  for (auto& level : levels) {
    for (size_t i = 0; i < level.size(); ++i) {
      uint32_t want_left = i == 0 ? kNoPage : level[i - 1].offset;
      uint32_t want_right = i + 1 == level.size() ? kNoPage : level[i + 1].offset;
      if (level[i].left != want_left || level[i].right != want_right)
        return store_.corrupt(level[i].offset, "sibling links disagree with the tree");
    }
  }
  if (report) *report = r;
  return {};
}

Status Tag::verify_node(uint32_t offset, size_t depth, std::vector<bool>* seen,
                        std::vector<std::vector<LevelLink>>* levels, VerifyReport* report,
                        std::string* last_key, uint32_t* last_recno) {
  // A depth past kMaxDepth can only come from child pointers that lead back up the tree.
  if (depth > kMaxDepth) return store_.corrupt(offset, "child pointers form a cycle");
  const size_t page = offset / kPageSize;
  // Offsets off a page boundary or past the flag table are not tracked here.
  if (offset % kPageSize == 0 && page < seen->size()) {
    if ((*seen)[page]) return store_.corrupt(offset, "page reached twice");
    (*seen)[page] = true;
  }
  const Node* loaded;
  Status s = load(offset, &loaded);
  if (!s.ok()) return s;
  const Node n = *loaded;  // a copy: storing nodes elsewhere would replace the cached one
  ++report->pages;
  if (depth > 0 && n.root()) return store_.corrupt(offset, "root mark below the root");
  if (depth > 0 && n.count() == 0) return store_.corrupt(offset, "empty node below the root");
  if (levels->size() <= depth) levels->resize(depth + 1);
  (*levels)[depth].push_back({offset, n.left, n.right});
  // compare_entry orders by key, then by record number; a result of 0 fails as well, so duplicate
  // pairs are rejected.
  for (size_t i = 1; i < n.count(); ++i)
    if (compare_entry(n.key(i - 1), n.recnos[i - 1], n.key(i), n.recnos[i], key_len()) >= 0)
      return store_.corrupt(offset, "keys out of order");
  if (n.leaf()) {
    if (n.stated_free != n.counted_free) return store_.corrupt(offset, "free-space count wrong");
    // The first leaf reached fixes the depth, and every later leaf must match it.
    if (report->depth == 0) report->depth = static_cast<int>(depth) + 1;
    if (report->depth != static_cast<int>(depth) + 1)
      return store_.corrupt(offset, "leaves at different depths");
    for (size_t i = 0; i < n.count(); ++i) {
      bool have_prev = report->keys > 0;
      if (have_prev) {
        int c = compare_entry(last_key->data(), *last_recno, n.key(i), n.recnos[i], key_len());
        if (c >= 0) return store_.corrupt(offset, "keys out of order across leaves");
        // Equal keys with different record numbers pass the order check, so a unique tag compares
        // the key bytes alone.
        if (unique() && std::memcmp(last_key->data(), n.key(i), static_cast<size_t>(key_len())) == 0)
          return store_.corrupt(offset, "repeated key in a unique tag");
      }
      last_key->assign(n.key(i), static_cast<size_t>(key_len()));
      *last_recno = n.recnos[i];
      ++report->keys;
    }
    return {};
  }
  for (size_t i = 0; i < n.count(); ++i) {
    s = verify_node(n.children[i], depth + 1, seen, levels, report, last_key, last_recno);
    if (!s.ok()) return s;
    // After the child's subtree is walked, last_key holds that subtree's last leaf entry, which
    // must equal parent entry i.
    if (*last_recno != n.recnos[i] ||
        std::memcmp(last_key->data(), n.key(i), static_cast<size_t>(key_len())) != 0)
      return store_.corrupt(offset, "parent key differs from the last key of its child");
  }
  return {};
}

// Follows the leftmost children down to a leaf. The answer is one page per level plus one for a
// new root. A lone root leaf gives 2.
Status Tag::insert_page_need(size_t* pages) {
  uint32_t offset = header_.root;
  for (size_t levels = 1;; ++levels) {
    if (levels > kMaxDepth) return store_.corrupt(offset, "child pointers form a cycle");
    const Node* n;
    Status s = load(offset, &n);
    if (!s.ok()) return s;
    if (n->leaf()) {
      *pages = levels + 1;
      return {};
    }
    // An empty interior page has no child to follow.
    if (n->count() == 0) return store_.corrupt(offset, "empty interior page");
    offset = n->children[0];
  }
}

Status Tag::collect_pages(std::vector<uint32_t>* pages) {
  std::vector<uint32_t> todo{header_.root};
  std::vector<bool> seen(static_cast<size_t>(store_.size() / kPageSize) + 1, false);
  while (!todo.empty()) {
    uint32_t off = todo.back();
    todo.pop_back();
    const Node* n;
    Status s = load(off, &n);
    if (!s.ok()) return s;
    // Without this check, a cycle of child pointers would keep the walk going forever.
    if (seen[off / kPageSize]) return store_.corrupt(off, "page reached twice");
    seen[off / kPageSize] = true;
    pages->push_back(off);
    // Children are pushed in order, so the last child is popped and visited first.
    if (!n->leaf()) todo.insert(todo.end(), n->children.begin(), n->children.end());
  }
  return {};
}

}  // namespace ace::cdx
