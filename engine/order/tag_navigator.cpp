#include "order/tag_navigator.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "dbf/record.h"
#include "engine_settings.h"
#include "order/header_lock.h"
#include "table/table.h"

namespace ace::order {

TagNavigator::TagNavigator(table::Table& table, TableOrders& orders, size_t order_number)
    : table_(table), orders_(orders), number_(order_number) {
  Order* o = orders_.order(number_);
  bag_ = o ? o->bag : nullptr;
  ntx_ = o ? o->ntx : nullptr;
  bag_path_ = o ? o->path() : "";
  name_ = o ? o->name() : "";
}

cdx::Status TagNavigator::mirror(cdx::Status s) {
  at_.valid = nat_.valid;
  at_.key = nat_.key;
  at_.recno = nat_.recno;
  return s;
}

cdx::Status TagNavigator::step(Order& o, Step how) {
  if (o.tag) {
    switch (how) {
      case Step::First: return o.tag->first(&at_);
      case Step::Last: return o.tag->last(&at_);
      case Step::Next: return o.tag->next(&at_);
      case Step::Prev: return o.tag->prev(&at_);
    }
  }
  switch (how) {
    case Step::First: return mirror(o.ntx->first(&nat_));
    case Step::Last: return mirror(o.ntx->last(&nat_));
    case Step::Next: return mirror(o.ntx->next(&nat_));
    default: return mirror(o.ntx->prev(&nat_));
  }
}

cdx::Status TagNavigator::seek_in(Order& o, std::string_view key, bool* found) {
  return o.tag ? o.tag->seek(key, &at_, found) : mirror(o.ntx->seek(key, &nat_, found));
}

cdx::Status TagNavigator::seek_entry_in(Order& o, std::string_view key, uint32_t recno, bool* exact) {
  return o.tag ? o.tag->seek_entry(key, recno, &at_, exact) : mirror(o.ntx->seek_entry(key, recno, &nat_, exact));
}

uint64_t TagNavigator::state() const { return bag_ ? bag_->store().version() : ntx_->store().state(); }

cdx::Status TagNavigator::read_state(uint64_t* now) {
  if (!bag_) return ntx_->store().read_state(now);
  uint32_t counter = 0;
  cdx::Status s = bag_->store().read_counter(&counter);
  *now = counter;
  return s;
}

bool TagNavigator::marked() const { return bag_ ? bag_->store().marked() : ntx_->store().marked(); }

void TagNavigator::invalidate() {
  if (bag_) bag_->invalidate();
  else ntx_->store().drop_cache();
}

const std::string& TagNavigator::file_path() const { return bag_ ? bag_->path() : ntx_->path(); }

Status TagNavigator::tag(Order** out) {
  // Other users' changes first: tags they dropped or added are bound again.
  Status s = orders_.refresh();
  *out = orders_.order(number_);
  // Bags are told apart by their files: a reader's copy of a bag built in
  // memory, and the bag again once mended, are the same order's.
  if (!*out || (*out)->path() != bag_path_ || (*out)->name() != name_) {
    *out = nullptr;
    for (size_t n = 1; n <= orders_.order_count() && !*out; ++n)
      if (orders_.order(n)->path() == bag_path_ && orders_.order(n)->name() == name_)
        *out = orders_.order(n), number_ = n;
    at_ = cdx::Cursor{};
    nat_ = ntx::Cursor{};
  }
  cdx::Bag* now = *out ? (*out)->bag : nullptr;
  ntx::IndexFile* now_ntx = *out ? (*out)->ntx : nullptr;
  if (now != bag_ || now_ntx != ntx_) {
    bag_ = now;
    ntx_ = now_ntx;
    at_ = cdx::Cursor{};
    nat_ = ntx::Cursor{};
  }
  if (!s.ok()) return s;
  if (!*out) return Status::error(ACE_ERR_NO_ORDER, table_.path(), "the order's tag is gone");
  return Status::success();
}

Status TagNavigator::answer(const cdx::Status& s, uint32_t* recno) {
  Order& o = *orders_.order(number_);
  if (!s.ok()) return Status::error(ACE_ERR_INDEX, o.path(), s.message);
  // A tag whose key or FOR text is damaged holds entries by rules nobody can
  // tell: which records it lacks, no walk could say.
  if (!o.maintainable && !o.unreproducible)
    return Status::error(ACE_ERR_INDEX, o.path(), "tag " + o.name() + " is damaged (" + o.problem + ")");
  Status c = confirm(o);
  if (!c.ok()) return c;
  *recno = at_.valid ? at_.recno : 0;
  return Status::success();
}

Status TagNavigator::confirm(Order& o) {
  if (!at_.valid) return Status::success();
  // Read between two even values of the counter, the tree holds no entry of an
  // append under way: its writer counts the record before the counter is even.
  // The count this table knows may be older than the tree, so it is looked at
  // again before an entry past it is called damage.
  uint32_t count = table_.known_record_count();
  if (at_.recno > count && !table_.record_count(&count).ok()) count = table_.known_record_count();
  if (at_.recno == 0 || at_.recno > count)
    return Status::error(ACE_ERR_INDEX, o.path(),
                         "tag " + o.name() + ": an entry names record " + std::to_string(at_.recno) +
                             ", which the table (" + std::to_string(count) + " records) does not have");
  if (!o.maintainable || !o.checkable) return Status::success();
  Status s = table_.read_record(at_.recno, &bytes_);
  if (!s.ok()) return s;
  bool included = false;
  if (!(s = orders_.key_of(o, at_.recno, bytes_, &key_, &included)).ok()) return s;
  if (!included || key_ != at_.key)
    return Status::error(ACE_ERR_INDEX, o.path(),
                         "tag " + o.name() + ": the entry for record " + std::to_string(at_.recno) +
                             (included ? " has another key than the record" : " is for a record its FOR leaves out"));
  return Status::success();
}

// Readers take no lock. Each move reads the tree between two reads of the bag's
// version counter (file header offset 8), which writers make odd before their
// first write and even after their last, under the header lock:
//   - even and unmoved: no change overlapped the reads, so they saw one tree;
//   - moved: the pages read may mix two trees; the cache is dropped (by the
//     refresh) and the move starts again from where the cursor stood;
//   - odd: a writer is at work (the refresh has made sure its lock is held; a
//     writer that died is repaired or named there): wait for it, then read;
//     after a while, queue for the header lock and read under it.
// Errors met while the counter moved are the writer's half-done pages, not
// damage, and are read again. So is a damaged page met while someone holds the
// header lock with the counter even and unmoved: a program that knows nothing
// of the counter but keeps the header-lock convention may be changing the bag.
// Once the lock is free, an error with the counter unmoved is real.
template <class Read>
Status TagNavigator::consistently(Read read) {
  const cdx::Cursor start = at_;
  const ntx::Cursor nstart = nat_;
  std::chrono::steady_clock::time_point waiting_since{};
  for (unsigned attempt = 0;; ++attempt) {
    Order* o = nullptr;
    Status s = tag(&o);
    // Within a change of our own the pages are ours.
    if (s.ok() && orders_.changing()) return read(*o);
    if (!bag_ && !ntx_) return s;
    const uint64_t before = state();
    bool busy;  // a writer is at work: wait for it
    if (s.ok() && marked()) {
      busy = true;
    } else {
      // A refusal from the refresh (a bag left unfinished by a writer that
      // stopped) stands like any other error when the counter holds still.
      if (s.ok()) s = read(*o);
      uint64_t after = 0;
      cdx::Status cs = read_state(&after);
      if (!cs.ok()) return s.ok() ? Status::error(ACE_ERR_INDEX, file_path(), cs.message) : s;
      if (after != before) {
        busy = false;
      } else if (s.ok() || s.code != ACE_ERR_INDEX) {
        return s;
      } else if (header_held_by_another()) {
        busy = true, invalidate();
      } else {
        // Free now, the lock may have been let go since the read met the
        // damage, by a program that mends pages under it and leaves the
        // counter alone: the damage stands when a read under the lock meets
        // it too.
        invalidate();
        at_ = start;
        nat_ = nstart;
        HeaderLock lock(table_);
        if (lock.acquire().ok()) {
          if (!(s = tag(&o)).ok()) return s;
          return read(*o);
        }
        busy = true;
      }
    }
    if (!busy) {
      waiting_since = {};
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (waiting_since == std::chrono::steady_clock::time_point{}) waiting_since = now;
      if (now - waiting_since > std::chrono::seconds(30))
        return s.ok() ? Status::error(ACE_ERR_INDEX, file_path(),
                                      "another user's change to the index has not finished in 30 seconds")
                      : s;
    }
    at_ = start;
    nat_ = nstart;
    // Writers that follow one another closely may keep the counter odd nearly
    // all the time: then the reader queues for the header lock like a writer
    // and reads under it, where no change of ours can be under way.
    if (busy && s.ok() && attempt >= 64 && attempt % 16 == 0) {
      HeaderLock lock(table_);
      if (lock.acquire().ok()) {
        if (!(s = tag(&o)).ok()) return s;
        return read(*o);
      }
    }
    // A change takes microseconds: yield first, then sleep in short steps.
    if (attempt < 8) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::microseconds(std::min(1000u, 10u * attempt)));
  }
}

bool TagNavigator::header_held_by_another() {
  if (!table_.shared() || table_.holds_header_lock()) return false;
  Status s = table_.hold_header();
  if (s.ok()) table_.release_header();
  return s.code == ACE_ERR_APPEND_LOCK;
}

Status TagNavigator::first(uint32_t* recno) {
  return consistently([&](Order& o) { return answer(step(o, Step::First), recno); });
}

Status TagNavigator::last(uint32_t* recno) {
  return consistently([&](Order& o) { return answer(step(o, Step::Last), recno); });
}

Status TagNavigator::locate(Order& o, uint32_t from, bool* exact) {
  if (at_.valid && at_.recno == from) {
    *exact = true;  // the tag re-finds a stale cursor itself, by its key and record
    return Status::success();
  }
  if (!o.maintainable) return orders_.check_writable();
  std::string bytes, key;
  Status s;
  if (!(s = table_.read_record(from, &bytes)).ok()) return s;
  bool included;
  if (!(s = orders_.key_of(o, from, bytes, &key, &included)).ok()) return s;
  cdx::Status cs = seek_entry_in(o, key, from, exact);
  if (!cs.ok()) return Status::error(ACE_ERR_INDEX, o.path(), cs.message);
  return Status::success();
}

// When `from` is not in the tag, at_ stands on the first entry above where it
// would be (in ascending key order), or past the end.
Status TagNavigator::next(uint32_t from, uint32_t* recno) {
  return consistently([&](Order& o) {
    bool exact;
    Status s = locate(o, from, &exact);
    if (!s.ok()) return s;
    if (exact) return answer(step(o, Step::Next), recno);
    // A tag's search lands above the record in ascending order, an NTX file's
    // after it in the file's own order (descending files hold it reversed).
    if (!o.tag || !o.descending()) return answer(cdx::Status::success(), recno);
    return answer(step(o, at_.valid ? Step::Next : Step::First), recno);
  });
}

Status TagNavigator::previous(uint32_t from, uint32_t* recno) {
  return consistently([&](Order& o) {
    bool exact;
    Status s = locate(o, from, &exact);
    if (!s.ok()) return s;
    if (exact) return answer(step(o, Step::Prev), recno);
    if (o.tag && o.descending()) return answer(cdx::Status::success(), recno);
    return answer(step(o, at_.valid ? Step::Prev : Step::Last), recno);
  });
}

Status TagNavigator::seek(std::string_view value_key, uint32_t* recno, bool* found) {
  return consistently([&](Order& o) {
    // A value sought is never null: in a tag over nullable fields it follows
    // the byte that says so (key_layout.h).
    std::string prefixed;
    std::string_view key = value_key;
    if (o.layout.null_byte) {
      prefixed = std::string(1, '\x80') + std::string(value_key);
      key = prefixed;
    }
    bool hit = false;
    Status s = answer(seek_in(o, key, &hit), recno);
    if (!s.ok()) return s;
    // Hidden deleted records are passed over; the one landed on is a hit only
    // when its key still starts with the key sought.
    std::string bytes;
    while (*recno != 0 && !settings().show_deleted) {
      if (!(s = table_.read_record(*recno, &bytes)).ok()) return s;
      if (!dbf::is_deleted(bytes)) break;
      if (!(s = answer(step(o, Step::Next), recno)).ok()) return s;
    }
    *found = *recno != 0 && at_.key.size() >= key.size() && at_.key.compare(0, key.size(), key) == 0;
    return Status::success();
  });
}

}  // namespace ace::order
