// A change to the bags and what others see of it: other writers' changes
// picked up (refresh), a change of ours marked on every bag from its first
// page to its last (begin_change, end_change), and the bags synced with the
// session's mark cleared when it ends.
#include "order/table_orders.h"

#include <algorithm>

#include "table/table.h"

namespace ace::order {

Status TableOrders::refresh_bags() {
  // Others may have changed the bags since we last looked; when their tags
  // changed, bind them again.
  bool changed = false;
  for (auto& b : bags_) {
    if (b.ntx) {
      // One order, bound for good: only its pages can have changed.
      if (cdx::Status s = b.ntx->refresh(); !s.ok()) return Status::error(ACE_ERR_INDEX, b.path, s.message);
      continue;
    }
    const uint64_t before = b.bag->tag_list_version();
    cdx::Status s = b.bag->refresh();
    if (!s.ok()) return Status::error(ACE_ERR_INDEX, b.path, s.message);
    changed = changed || b.bag->tag_list_version() != before;
  }
  if (changed) rebind_all();
  return Status::success();
}

Status TableOrders::refresh() {
  Status s = refresh_bags();
  if (!s.ok() || change_open_) return s;
  for (auto& b : bags_)
    if (!(s = check_bag(b)).ok()) return s;
  return s;
}

Status TableOrders::begin_change(bool header_held) {
  if (change_open_) return Status::success();
  // The journal names the session before anything of it is written. Joined
  // before the header lock is taken, as every writer does (table/session.cpp).
  Status s = table_.join_session();
  if (!s.ok()) return s;
  // The table's header lock guards its bags too: appends hold it anyway, so they
  // need no second lock, and every other change to a bag waits for it.
  if (!header_held && table_.shared()) {
    if (!change_lock_) {
      change_lock_.emplace(table_);
      s = change_lock_->acquire();
      if (!s.ok()) {
        change_lock_.reset();
        return s;
      }
    }
  }
  s = refresh_bags();
  std::vector<OpenBag*> unfinished;
  const uint32_t session = table_.session();
  for (size_t i = 0; s.ok() && i < bags_.size(); ++i) {
    OpenBag& b = bags_[i];
    // Only one session is live at a time, and this table is in it: a bag that
    // names another holds what an ended session may have left half on disk.
    bool ended = false;
    if (b.session_mark() != session) {
      ended = b.session_mark() != 0;
      s = from_cdx(b.set_session_mark(session), b.path);
    }
    bool u = false;
    if (s.ok()) s = from_cdx(b.begin_change(&u), b.path);
    if (u || ended) unfinished.push_back(&b);
    // The mark of the change is on the disk before its first page.
    if (s.ok()) s = table_.order_point(b.file(), b.remote(), "cannot flush the index file");
    // Bags marked already are unmarked again when this one cannot be, but for
    // those left unfinished before, which keep their mark.
    if (!s.ok())
      for (size_t j = 0; j < i; ++j) {
        OpenBag& other = bags_[j];
        if (std::find(unfinished.begin(), unfinished.end(), &bags_[j]) != unfinished.end()) other.abandon_change();
        else other.end_change();
      }
  }
  change_open_ = s.ok();
  for (OpenBag* b : unfinished)
    if (s.ok()) s = repair_bag(*b);
  if (!s.ok()) {
    // A repair that failed leaves its mark for the next writer.
    end_change(unfinished.empty());
    change_lock_.reset();
  }
  return s;
}

void TableOrders::end_change(bool finished) {
  if (!change_open_) return;
  // A held change ends in release_change.
  if (change_holds_ > 0) {
    if (!finished) held_unfinished_ = true;
    return;
  }
  for (auto& b : bags_) {
    // Every page of the change is on the disk before the mark goes; written
    // before others may look: they learn of the change from it.
    if (finished && table_.order_point(b.file(), b.remote(), "cannot flush the index file").ok())
      b.end_change();
    else b.abandon_change();
  }
  change_open_ = false;
  change_lock_.reset();
}

Status TableOrders::sync_bags(bool end_session) {
  Status first;
  for (auto& b : bags_) {
    // The session's last sync covers a bag's length cut back too.
    if (end_session && b.bag && !b.ntx) b.bag->store().cut_back();
    Status s = from_cdx(b.sync(), b.path);
    if (s.ok() && end_session && b.session_mark() != 0 && b.session_mark() == table_.session())
      s = from_cdx(b.set_session_mark(0), b.path);
    if (first.ok()) first = s;
  }
  return first;
}

Status TableOrders::write_back_views() {
  Status first;
  for (auto& b : bags_) {
    io::IoStatus io = b.file().write_back_view();
    if (first.ok() && !io.ok()) first = from_io(io, ACE_ERR_WRITE, b.path, "cannot write back the index");
  }
  return first;
}

}  // namespace ace::order
