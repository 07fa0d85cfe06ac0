#include "index_file.h"

#include <algorithm>
#include <cstring>

namespace ace::ntx {

namespace {

// Deeper than any real tree.
constexpr size_t kMaxDepth = 40;

// A page met again on the way down: the child pointers make a cycle.
bool on_path(const std::vector<Cursor::Step>& path, uint32_t page) {
  for (const Cursor::Step& s : path)
    if (s.page == page) return true;
  return false;
}

}  // namespace

Status IndexFile::open(std::unique_ptr<io::File> file, std::unique_ptr<IndexFile>* out) {
  std::unique_ptr<IndexFile> f(new IndexFile(std::move(file)));
  Status s = f->store_.load_header();
  if (!s.ok()) return s;
  // The pages say which way the file runs where the header byte may be a
  // leftover: the first key above the last one is a descending file. Damaged
  // pages are left for the operations that meet them to report. A file this
  // engine has changed (its marks are set: page_store.h) wrote that byte
  // itself, and its pages may be a change a writer or a power cut left half
  // done, which the repair rebuilds in the header's direction.
  const Header& h = f->store_.header();
  Cursor first, last;
  if (h.session == 0 && h.mark == 0 && h.mark_copy == 0 && f->first(&first).ok() && f->last(&last).ok() &&
      first.valid && last.valid && first.key != last.key)
    f->store_.header().descending = first.key > last.key;
  *out = std::move(f);
  return {};
}

std::string IndexFile::pad(std::string_view key) const {
  std::string k(key.substr(0, static_cast<size_t>(key_size())));
  k.resize(static_cast<size_t>(key_size()), ' ');
  return k;
}

int IndexFile::compare(const char* a, uint32_t ra, const char* b, size_t len, uint32_t rb,
                       bool with_recno) const {
  int c = std::memcmp(a, b, len);
  if (c == 0 && with_recno) c = ra < rb ? -1 : (ra > rb ? 1 : 0);
  c = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return descending() ? -c : c;
}

Status IndexFile::settle(Cursor* c) {
  const Cursor::Step& s = c->path.back();
  uint8_t* p;
  Status st = store_.load(s.page, &p);
  if (!st.ok()) return st;
  PageView v(p, header());
  c->key.assign(v.key(s.index), static_cast<size_t>(key_size()));
  c->recno = v.recno(s.index);
  c->valid = true;
  c->stamp = changes_;
  return {};
}

Status IndexFile::lower_bound(const char* key, size_t len, uint32_t recno, bool with_recno, Cursor* c) {
  c->path.clear();
  c->valid = false;
  c->stamp = changes_;
  uint32_t page = header().root;
  for (;;) {
    if (c->path.size() >= kMaxDepth || on_path(c->path, page)) return store_.corrupt(page, "child pointers in a cycle");
    uint8_t* p;
    Status s = store_.load(page, &p);
    if (!s.ok()) return s;
    PageView v(p, header());
    size_t lo = 0, hi = v.count();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (compare(v.key(mid), v.recno(mid), key, len, recno, with_recno) < 0) lo = mid + 1;
      else hi = mid;
    }
    c->path.push_back({page, static_cast<uint16_t>(lo)});
    if (v.leaf()) break;
    page = v.child(lo);
  }
  // Past a leaf's last entry, the next one is the entry above it.
  while (!c->path.empty()) {
    uint8_t* p;
    Status s = store_.load(c->path.back().page, &p);
    if (!s.ok()) return s;
    if (c->path.back().index < PageView(p, header()).count()) return settle(c);
    c->path.pop_back();
  }
  return {};
}

Status IndexFile::descend_first(uint32_t page, Cursor* c) {
  for (;;) {
    if (c->path.size() >= kMaxDepth || on_path(c->path, page)) return store_.corrupt(page, "child pointers in a cycle");
    uint8_t* p;
    Status s = store_.load(page, &p);
    if (!s.ok()) return s;
    PageView v(p, header());
    c->path.push_back({page, 0});
    if (v.leaf()) {
      if (v.count() > 0) return settle(c);
      break;
    }
    page = v.child(0);
  }
  // An empty leaf: only an empty root has one, else go on above it.
  c->path.pop_back();
  while (!c->path.empty()) {
    uint8_t* p;
    Status s = store_.load(c->path.back().page, &p);
    if (!s.ok()) return s;
    if (c->path.back().index < PageView(p, header()).count()) return settle(c);
    c->path.pop_back();
  }
  c->valid = false;
  return {};
}

Status IndexFile::descend_last(uint32_t page, Cursor* c) {
  for (;;) {
    if (c->path.size() >= kMaxDepth || on_path(c->path, page)) return store_.corrupt(page, "child pointers in a cycle");
    uint8_t* p;
    Status s = store_.load(page, &p);
    if (!s.ok()) return s;
    PageView v(p, header());
    const uint16_t n = v.count();
    if (v.leaf()) {
      if (n > 0) {
        c->path.push_back({page, static_cast<uint16_t>(n - 1)});
        return settle(c);
      }
      break;
    }
    c->path.push_back({page, n});
    page = v.child(n);
  }
  while (!c->path.empty()) {
    Cursor::Step& s = c->path.back();
    if (s.index > 0) {
      --s.index;
      return settle(c);
    }
    c->path.pop_back();
  }
  c->valid = false;
  return {};
}

Status IndexFile::step_next(Cursor* c) {
  Cursor::Step& s = c->path.back();
  uint8_t* p;
  Status st = store_.load(s.page, &p);
  if (!st.ok()) return st;
  PageView v(p, header());
  if (!v.leaf()) {
    ++s.index;
    return descend_first(v.child(s.index), c);
  }
  if (size_t(s.index) + 1 < v.count()) {
    ++s.index;
    return settle(c);
  }
  c->path.pop_back();
  while (!c->path.empty()) {
    st = store_.load(c->path.back().page, &p);
    if (!st.ok()) return st;
    if (c->path.back().index < PageView(p, header()).count()) return settle(c);
    c->path.pop_back();
  }
  c->valid = false;
  return {};
}

Status IndexFile::step_prev(Cursor* c) {
  Cursor::Step& s = c->path.back();
  uint8_t* p;
  Status st = store_.load(s.page, &p);
  if (!st.ok()) return st;
  PageView v(p, header());
  if (!v.leaf()) return descend_last(v.child(s.index), c);
  if (s.index > 0) {
    --s.index;
    return settle(c);
  }
  c->path.pop_back();
  while (!c->path.empty()) {
    Cursor::Step& up = c->path.back();
    if (up.index > 0) {
      --up.index;
      return settle(c);
    }
    c->path.pop_back();
  }
  c->valid = false;
  return {};
}

Status IndexFile::first(Cursor* c) {
  store_.begin_operation();
  c->path.clear();
  return descend_first(header().root, c);
}

Status IndexFile::last(Cursor* c) {
  store_.begin_operation();
  c->path.clear();
  return descend_last(header().root, c);
}

Status IndexFile::find_entry(const std::string& key, uint32_t recno, Cursor* c, bool* found) {
  *found = false;
  Status s = lower_bound(key.data(), key.size(), recno, true, c);
  if (!s.ok()) return s;
  if (c->valid && c->recno == recno && c->key == key) {
    *found = true;
    return {};
  }
  // Other writers may keep equal keys in another order than their record
  // numbers: look through every entry of the key before giving up.
  Cursor scan;
  s = lower_bound(key.data(), key.size(), 0, false, &scan);
  while (s.ok() && scan.valid && scan.key == key) {
    if (scan.recno == recno) {
      *c = std::move(scan);
      *found = true;
      return {};
    }
    s = step_next(&scan);
  }
  return s;
}

Status IndexFile::relocate(Cursor* c, bool* exact) {
  const std::string key = c->key;
  return find_entry(key, c->recno, c, exact);
}

Status IndexFile::next(Cursor* c) {
  if (!c->valid) return {};
  store_.begin_operation();
  if (c->stamp != changes_) {
    bool exact;
    Status s = relocate(c, &exact);
    if (!s.ok() || !exact) return s;  // gone: the cursor stands on what followed
  }
  return step_next(c);
}

Status IndexFile::prev(Cursor* c) {
  if (!c->valid) return {};
  store_.begin_operation();
  if (c->stamp != changes_) {
    bool exact;
    Status s = relocate(c, &exact);
    if (!s.ok()) return s;
    if (!c->valid) return last(c);
  }
  return step_prev(c);
}

Status IndexFile::seek(std::string_view key, Cursor* c, bool* found) {
  store_.begin_operation();
  const size_t len = std::min(key.size(), static_cast<size_t>(key_size()));
  Status s = lower_bound(key.data(), len, 0, false, c);
  *found = s.ok() && c->valid && std::memcmp(c->key.data(), key.data(), len) == 0;
  return s;
}

Status IndexFile::seek_entry(std::string_view key, uint32_t recno, Cursor* c, bool* found) {
  store_.begin_operation();
  return find_entry(pad(key), recno, c, found);
}

Status IndexFile::refresh() {
  bool changed = false;
  Status s = store_.refresh(&changed);
  if (changed || !s.ok()) ++changes_;
  return s;
}

Status IndexFile::finish_update(Status s) {
  ++changes_;
  if (!s.ok()) {
    store_.drop_cache();
    return s;
  }
  return store_.write_header_fields();
}

// ---- insert ----

Status IndexFile::insert(std::string_view key, uint32_t recno, bool* added) {
  if (added) *added = false;
  store_.begin_operation();
  const std::string k = pad(key);
  Cursor c;
  if (unique()) {
    Status s = lower_bound(k.data(), k.size(), 0, false, &c);
    if (!s.ok()) return s;
    if (c.valid && c.key == k) return {};
  }
  // Down to the leaf where the entry goes; an equal entry stops the descent.
  std::vector<Cursor::Step> path;
  uint32_t page = header().root;
  for (;;) {
    if (path.size() >= kMaxDepth || on_path(path, page)) return store_.corrupt(page, "child pointers in a cycle");
    uint8_t* p;
    Status s = store_.load(page, &p);
    if (!s.ok()) return s;
    PageView v(p, header());
    size_t lo = 0, hi = v.count();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (compare(v.key(mid), v.recno(mid), k.data(), k.size(), recno, true) < 0) lo = mid + 1;
      else hi = mid;
    }
    if (lo < v.count() && v.recno(lo) == recno && std::memcmp(v.key(lo), k.data(), k.size()) == 0) return {};
    path.push_back({page, static_cast<uint16_t>(lo)});
    if (v.leaf()) break;
    page = v.child(lo);
  }
  store_.bump_version();
  Status s = insert_into(path.data(), path.size() - 1, 0, recno, k.data());
  if (s.ok() && added) *added = true;
  return finish_update(std::move(s));
}

Status IndexFile::insert_into(Cursor::Step* path, size_t depth, uint32_t child, uint32_t recno, const char* key) {
  const Cursor::Step step = path[depth];
  uint8_t* p;
  Status s = store_.load(step.page, &p);
  if (!s.ok()) return s;
  PageView v(p, header());
  if (!v.full()) {
    v.insert(step.index, child, recno, key);
    return store_.write(step.page);
  }
  // Full: the max + 1 entries split around the middle one.
  const size_t n = v.count(), ks = static_cast<size_t>(key_size());
  std::vector<uint32_t> children(n + 1), recnos(n + 1);
  std::string keys((n + 1) * ks, '\0');
  for (size_t i = 0, j = 0; i <= n; ++i) {
    if (i == step.index) {
      children[i] = child;
      recnos[i] = recno;
      std::memcpy(&keys[i * ks], key, ks);
      continue;
    }
    children[i] = v.child(j);
    recnos[i] = v.recno(j);
    std::memcpy(&keys[i * ks], v.key(j), ks);
    ++j;
  }
  const uint32_t last_child = v.child(n);
  const size_t mid = (n + 1) / 2;
  uint32_t lower;
  s = store_.allocate(&lower);
  if (!s.ok()) return s;
  PageView left(store_.fresh(lower), header());
  left.clear(children[mid]);
  for (size_t i = 0; i < mid; ++i) left.insert(i, children[i], recnos[i], &keys[i * ks]);
  v.clear(last_child);
  for (size_t i = mid + 1; i <= n; ++i) v.insert(i - mid - 1, children[i], recnos[i], &keys[i * ks]);
  s = store_.write(lower);
  if (s.ok()) s = store_.write(step.page);
  if (!s.ok()) return s;
  if (depth > 0) return insert_into(path, depth - 1, lower, recnos[mid], &keys[mid * ks]);
  uint32_t root;
  s = store_.allocate(&root);
  if (!s.ok()) return s;
  PageView r(store_.fresh(root), header());
  r.clear(step.page);
  r.insert(0, lower, recnos[mid], &keys[mid * ks]);
  s = store_.write(root);
  if (s.ok()) store_.header().root = root;
  return s;
}

// ---- remove ----

Status IndexFile::remove(std::string_view key, uint32_t recno, bool* removed) {
  if (removed) *removed = false;
  store_.begin_operation();
  Cursor c;
  bool found = false;
  Status s = find_entry(pad(key), recno, &c, &found);
  if (!s.ok() || !found) return s;
  store_.bump_version();
  std::vector<Cursor::Step> path = std::move(c.path);
  const Cursor::Step at = path.back();
  uint8_t* p;
  s = store_.load(at.page, &p);
  if (!s.ok()) return finish_update(std::move(s));
  PageView v(p, header());
  if (v.leaf()) {
    v.erase(at.index);
    s = store_.write(at.page);
  } else {
    // The entry's predecessor, the last of the leaf ending its left subtree,
    // takes its place; the leaf loses it.
    uint32_t page = v.child(at.index);
    uint8_t* lp = nullptr;
    for (;;) {
      if (path.size() >= kMaxDepth || on_path(path, page))
        return finish_update(store_.corrupt(page, "child pointers in a cycle"));
      s = store_.load(page, &lp);
      if (!s.ok()) return finish_update(std::move(s));
      PageView lv(lp, header());
      path.push_back({page, lv.count()});
      if (lv.leaf()) break;
      page = lv.child(lv.count());
    }
    PageView leaf(lp, header());
    if (leaf.count() == 0) return finish_update(store_.corrupt(page, "empty leaf below an entry"));
    const uint16_t last = static_cast<uint16_t>(leaf.count() - 1);
    path.back().index = last;
    v.set_entry(at.index, leaf.recno(last), leaf.key(last));
    leaf.erase(last);
    s = store_.write(at.page);
    if (s.ok()) s = store_.write(page);
  }
  if (s.ok()) s = fix_underflow(path, path.size() - 1);
  if (s.ok() && removed) *removed = true;
  return finish_update(std::move(s));
}

Status IndexFile::fix_underflow(std::vector<Cursor::Step>& path, size_t depth) {
  const size_t half = header().half_page, ks = static_cast<size_t>(key_size());
  std::string sep(ks, '\0'), moved(ks, '\0');
  for (; depth > 0; --depth) {
    const uint32_t pg = path[depth].page;
    uint8_t *pp, *qp;
    Status s = store_.load(pg, &pp);
    if (!s.ok()) return s;
    PageView vp(pp, header());
    if (vp.count() >= half) return {};
    const uint32_t qg = path[depth - 1].page;
    const size_t j = path[depth - 1].index;
    s = store_.load(qg, &qp);
    if (!s.ok()) return s;
    PageView vq(qp, header());
    if (j > vq.count() || vq.child(j) != pg) return store_.corrupt(qg, "parent does not lead to its child");
    uint32_t lg = 0, rg = 0;
    uint8_t *lp = nullptr, *rp = nullptr;
    if (j > 0) {
      lg = vq.child(j - 1);
      s = store_.load(lg, &lp);
      if (!s.ok()) return s;
      PageView vl(lp, header());
      if (vl.count() > half) {  // borrow the left sibling's last entry through the parent
        const uint16_t n = vl.count();
        const uint32_t moved_child = vl.child(n - 1), moved_recno = vl.recno(n - 1);
        std::memcpy(&moved[0], vl.key(n - 1), ks);
        std::memcpy(&sep[0], vq.key(j - 1), ks);
        vp.insert(0, vl.child(n), vq.recno(j - 1), sep.data());
        vq.set_entry(j - 1, moved_recno, moved.data());
        vl.erase(n - 1);
        vl.set_child(n - 1, moved_child);
        s = store_.write(lg);
        if (s.ok()) s = store_.write(pg);
        return s.ok() ? store_.write(qg) : s;
      }
    }
    if (j < vq.count()) {
      rg = vq.child(j + 1);
      s = store_.load(rg, &rp);
      if (!s.ok()) return s;
      PageView vr(rp, header());
      if (vr.count() > half) {  // borrow the right sibling's first entry
        const uint16_t m = vp.count();
        std::memcpy(&sep[0], vq.key(j), ks);
        vp.insert(m, vp.child(m), vq.recno(j), sep.data());
        vp.set_child(size_t(m) + 1, vr.child(0));
        vq.set_entry(j, vr.recno(0), vr.key(0));
        vr.erase(0);
        s = store_.write(rg);
        if (s.ok()) s = store_.write(pg);
        return s.ok() ? store_.write(qg) : s;
      }
    }
    // Merge with a sibling and the entry between them; the right page is freed.
    const size_t sep_index = j > 0 ? j - 1 : j;
    const uint32_t keep = j > 0 ? lg : pg, drop = j > 0 ? pg : rg;
    if (drop == 0) return store_.corrupt(qg, "page with no sibling below a parent");
    PageView dst(j > 0 ? lp : pp, header()), src(j > 0 ? pp : rp, header());
    if (size_t(dst.count()) + 1 + src.count() > header().max_items)
      return store_.corrupt(drop, "siblings too full to merge");
    std::memcpy(&sep[0], vq.key(sep_index), ks);
    dst.insert(dst.count(), dst.child(dst.count()), vq.recno(sep_index), sep.data());
    for (size_t i = 0; i < src.count(); ++i) dst.insert(dst.count(), src.child(i), src.recno(i), src.key(i));
    dst.set_child(dst.count(), src.child(src.count()));
    vq.set_child(sep_index + 1, keep);
    vq.erase(sep_index);
    s = store_.write(keep);
    if (s.ok()) s = store_.write(qg);
    if (s.ok()) s = store_.release(drop);
    if (!s.ok()) return s;
  }
  // A root left with no entry over a child hands the root to it.
  uint8_t* rp;
  const uint32_t root = header().root;
  Status s = store_.load(root, &rp);
  if (!s.ok()) return s;
  PageView r(rp, header());
  if (r.count() == 0 && !r.leaf()) {
    store_.header().root = r.child(0);
    return store_.release(root);
  }
  return {};
}

}  // namespace ace::ntx
