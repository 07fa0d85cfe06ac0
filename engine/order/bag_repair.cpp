// A bag a writer left unfinished: found (check_bag) when the bags are looked
// at, read from a copy built in memory by an open that may not write
// (build_in_memory), and repaired by a writer.
#include "order/table_orders.h"

#include "io/memory_file.h"
#include "table/table.h"

namespace ace::order {

Status TableOrders::check_bag(OpenBag& b) {
  bool unfinished = false;
  if (b.marked()) {
    // A change is under way, or its writer stopped. Which, the header lock
    // tells: a live writer holds it (its pages are read as they stand, as
    // between any two changes), a dead one has let it go.
    if (table_.holds_header_lock()) {
      unfinished = true;
    } else if (table_.hold_header().code != ACE_ERR_APPEND_LOCK) {
      // The writer may have ended and let go since the counter was read: it
      // is dead only if the counter, read again under the lock, still says so.
      cdx::Status again = b.ntx ? b.ntx->refresh() : b.bag->refresh();
      unfinished = again.ok() && b.marked();
      table_.release_header();
      if (!again.ok()) return Status::error(ACE_ERR_INDEX, b.path, again.message);
      if (!unfinished && !b.ntx) rebind_all();
    }
  }
  const uint32_t mark = b.session_mark();
  if (!unfinished && mark != 0 && mark != table_.session()) {
    Status s = table_.session_ended(mark, &unfinished);
    if (!s.ok()) return s;
  }
  if (!unfinished) {
    if (b.memory || b.ntx_memory) {
      // Mended on disk by a writer since: its pages are the ones to read.
      b.memory.reset();
      b.ntx_memory.reset();
      rebind_all();
    }
    return Status::success();
  }
  if (b.memory || b.ntx_memory) return Status::success();
  if (table_.read_only()) return build_in_memory(b);
  // begin_change repairs what it finds unfinished.
  Status s = begin_change(false);
  if (!s.ok()) return s;
  end_change(true);
  return Status::success();
}

Status TableOrders::build_in_memory(OpenBag& b) {
  if (b.ntx) {
    Order* o = nullptr;
    for (Order& each : orders_)
      if (each.ntx == b.ntx.get()) o = &each;
    if (!o || !o->maintainable)
      return Status::error(ACE_ERR_INDEX, b.path,
                           "index left unfinished by a writer that stopped, and it cannot be rebuilt here" +
                               (o ? " (" + o->problem + ")" : std::string()) + "; a writable open repairs what it can");
    cdx::KeySet keys;
    Status s = gather_keys(*o, b.path, &keys);
    if (!s.ok()) return s;
    const ntx::IndexFile& f = *b.ntx;
    ntx::IndexSpec spec{f.key_expr(), f.for_expr(), f.key_size(), f.header().decimals, f.unique(), f.descending()};
    cdx::Status cs = ntx::IndexFile::create(io::memory_file(b.path), spec, keys, &b.ntx_memory);
    if (!cs.ok()) return Status::error(ACE_ERR_INDEX, b.path, cs.message);
    rebind_all();
    return Status::success();
  }
  std::vector<OrderSpec> specs;
  for (const Order& o : orders_) {
    if (o.bag != b.bag.get()) continue;
    if (!o.maintainable)
      return Status::error(ACE_ERR_INDEX, b.path,
                           "index left unfinished by a writer that stopped, and tag " + o.tag->name() +
                               " cannot be rebuilt here (" + o.problem + "); a writable open repairs what it can");
    const cdx::Tag& t = *o.tag;
    specs.push_back({t.name(), t.key_expr(), t.for_expr(), t.unique(), t.descending(), true, t.header().nullable()});
  }
  std::unique_ptr<cdx::Bag> copy;
  cdx::Status cs = cdx::Bag::create(io::memory_file(b.path), b.structural, &copy);
  if (!cs.ok()) return Status::error(ACE_ERR_INDEX, b.path, cs.message);
  for (const OrderSpec& spec : specs)
    if (Status s = build_tag(*copy, spec); !s.ok()) return s;
  b.memory = std::move(copy);
  rebind_all();
  return Status::success();
}

// The repair of a bag whose counter a writer left odd (see cdx/page_store.h):
// under the header lock, with the counter still odd, every tag's tree is built
// afresh from the table's counted records and its root pointer moved to it, then
// every page no tree uses goes to a new free list. A writer killed during the
// repair leaves the counter odd, and the next one repairs again. Where the
// size limit leaves no room at the end, the new trees take the pages of the
// old ones (nothing reads those while the counter is odd).
//
// Why a rebuild rather than undoing the change: the build is fast (a million
// records in well under a second), it needs nothing written ahead of a change,
// so appends pay nothing for it, and it mends every kind of change alike
// (records, keys, splits and merges, the free list), whatever part of it reached
// the file. What it relies on is never changed in place by a change: the tag
// directory and the key and FOR texts of the tag headers.
Status TableOrders::repair_bag(OpenBag& b) {
  // What a dead writer changed is not in our cache.
  b.drop_cache();
  Status s = rebuild_bag(b);
  // An NTX file's rebuild frees every page its new tree does not use.
  if (b.ntx) return s;
  cdx::Bag& bag = *b.bag;
  // Near the size limit the end of the file may have no room for new trees:
  // they go where the old ones and the free pages were, every tag again. A
  // repair that finds no room even so leaves the mark, and the next writer
  // tries again.
  if (s.code == ACE_ERR_FILE_FULL && (s = from_cdx(bag.reuse_tree_pages(), b.path)).ok()) s = rebuild_bag(b);
  if (!s.ok()) {
    bag.end_page_reuse();
    return s;
  }
  return from_cdx(bag.reclaim_pages(), b.path);
}

Status TableOrders::rebuild_bag(OpenBag& b) {
  if (b.ntx) {
    for (Order& o : orders_) {
      if (o.ntx != b.ntx.get()) continue;
      if (!o.maintainable)
        return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, b.path,
                             "left unfinished by a writer that stopped, and it cannot be rebuilt (" + o.problem + ")");
      cdx::KeySet keys;
      Status s = gather_keys(o, b.path, &keys);
      if (!s.ok()) return s;
      return from_cdx(b.ntx->rebuild(keys), b.path);
    }
    return Status::success();
  }
  cdx::Bag& bag = *b.bag;
  for (Order& o : orders_) {
    if (o.bag != &bag) continue;
    if (!o.maintainable)
      return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, b.path,
                           "left unfinished by a writer that stopped, and tag " + o.tag->name() +
                               " cannot be rebuilt (" + o.problem + ")");
    cdx::KeySet keys;
    Status s = gather_keys(o, b.path, &keys);
    if (!s.ok()) return s;
    if (!(s = from_cdx(bag.rebuild_tag(*o.tag, keys), b.path)).ok()) return s;
  }
  return Status::success();
}

}  // namespace ace::order
