// Keeping every tag in step with the table's writes (the IndexMaintainer
// hooks): the keys an append adds and an update moves, the room a change needs
// checked before anything is written, and changes held open across several
// writes.
#include "order/table_orders.h"

#include <algorithm>

#include "order/record_adapter.h"
#include "table/table.h"

namespace ace::order {

namespace {

// The most pages an insert into an NTX file takes: a split on each level and a
// new root. Sixteen levels hold more keys than a file of 2 GB does.
constexpr size_t kNtxInsertPages = 17;

}  // namespace

Status TableOrders::check_writable() {
  if (!unreadable_.ok())
    return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, unreadable_.file,
                         "the index cannot be read (" + unreadable_.text + "); writes are refused until it is repaired");
  Status s = adopt_structural_bag();
  if (!s.ok()) return s;
  for (const Order& o : orders_)
    if (!o.maintainable)
      return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.path(),
                           "tag " + o.name() + " cannot be kept up to date (" + o.problem + ")");
  return Status::success();
}

Status TableOrders::on_append(uint32_t recno, const table::RecordView& rec) {
  // Looked at again under the header lock: check_writable came before it.
  Status s = adopt_structural_bag();
  if (!s.ok()) return s;
  if (orders_.empty()) return Status::success();
  if (!(s = check_writable()).ok()) return s;
  // Begun by before_append, unless the bag was adopted just now.
  if (!(s = begin_change(true)).ok()) return s;
  const expr::EvalSettings& es = eval_settings();
  // A blank record has the keys the last one had, unless a key or condition
  // reads the record number or the clock, or the date settings changed.
  const bool blank = rec.bytes() == table_.blank_record();
  const bool again = blank && blank_keys_.known && blank_keys_.keys.size() == orders_.size() &&
                     blank_keys_.date_format == es.date_format && blank_keys_.epoch == es.epoch;
  std::optional<RecordAdapter> ctx;
  if (!again) ctx.emplace(table_, alias_, recno, rec.bytes());
  written_.keys.resize(orders_.size());
  written_.included.resize(orders_.size());
  for (size_t i = 0; i < orders_.size(); ++i) {
    Order& o = orders_[i];
    std::string& key = written_.keys[i];
    bool included;
    if (again) {
      key = blank_keys_.keys[i];
      included = blank_keys_.included[i] != 0;
    } else if (!(s = key_in(o, *ctx, es, &key, &included)).ok()) {
      break;
    }
    written_.included[i] = included;
    if (!included) continue;
    // The same key that an update under this held change left to take out (a
    // blank record's, written since): the entry moves to the new record.
    bool moved = false;
    for (size_t j = 0; j < pending_count_; ++j) {
      PendingRemoval& p = pending_[j];
      if (p.tag != o.tag || p.key != key) continue;
      cdx::Status c = o.tag->move_entry(key, p.recno, recno, &moved);
      if (!c.ok()) {
        s = from_cdx(c, o.bag->path());
      } else if (moved) {
        std::swap(p, pending_[pending_count_ - 1]);
        --pending_count_;
      }
      break;
    }
    if (!s.ok()) break;
    if (moved) continue;
    // A unique tag that holds the key keeps its earlier record. (The index
    // layer's result is turned into the engine's only on failure: appends
    // come through here by the million.)
    if (cdx::Status c = o.insert(key, recno); !c.ok()) {
      s = from_cdx(c, o.path());
      break;
    }
  }
  // Kept for the update that follows a blank append (its fields).
  if (s.ok()) {
    written_.recno = recno;
    written_.bytes.assign(rec.bytes());
    if (blank && !again) {
      blank_keys_.known = std::all_of(orders_.begin(), orders_.end(), [](const Order& o) { return o.record_only; });
      blank_keys_.keys = written_.keys;
      blank_keys_.included = written_.included;
      blank_keys_.date_format = es.date_format;
      blank_keys_.epoch = es.epoch;
    }
  } else {
    forget_keys(&written_);
  }
  // The change ends in after_append, once the record is counted.
  return s;
}

void TableOrders::after_append(bool counted) { end_change(counted); }

Status TableOrders::before_append(uint32_t recno) {
  (void)recno;
  if (orders_.empty()) return Status::success();
  // The change lasts until the new record is counted, so an appender killed on
  // the way leaves the mark.
  Status s = begin_change(true);
  if (!s.ok()) return s;
  // A bag without room refuses the append before the record is written: the
  // change ends whole, nothing in it.
  if (!(s = check_room_for_append()).ok()) end_change(true);
  return s;
}

Status TableOrders::before_update(uint32_t recno, const table::RecordView& before,
                                  const table::RecordView& after) {
  if (orders_.empty()) return Status::success();
  // Marked before the record changes: a writer killed between the record and
  // its keys leaves the mark.
  Status s = begin_change(false);
  if (!s.ok()) return s;
  if (!(s = check_room_for_update(recno, before.bytes(), after.bytes())).ok()) end_change(true);
  return s;
}

Status TableOrders::check_room_for_append() {
  for (auto& b : bags_)
    if (Status s = from_cdx(b.ntx ? b.ntx->store().check_room(kNtxInsertPages) : b.bag->check_room_for_inserts(), b.path);
        !s.ok())
      return s;
  return Status::success();
}

Status TableOrders::check_room_for_update(uint32_t recno, std::string_view before, std::string_view after) {
  std::vector<cdx::Tag*> changing;
  std::string old_key, new_key;
  for (auto& b : bags_) {
    if (b.ntx) {
      if (Status s = from_cdx(b.ntx->store().check_room(kNtxInsertPages), b.path); !s.ok()) return s;
      continue;
    }
    // Far from the limit no key is looked at.
    if (!b.bag->near_size_limit(b.bag->tags().size())) continue;
    changing.clear();
    for (Order& o : orders_) {
      if (o.bag != b.bag.get()) continue;
      bool was_in = false, is_in = false;
      Status s = key_of(o, recno, before, &old_key, &was_in);
      if (s.ok()) s = key_of(o, recno, after, &new_key, &is_in);
      if (!s.ok()) return s;
      if (was_in == is_in && old_key == new_key) continue;
      if (is_in) changing.push_back(o.tag);
      // A unique tag gives the key it takes out to another record of that key.
      if (was_in && o.tag->unique()) changing.push_back(o.tag);
    }
    if (Status s = from_cdx(b.bag->check_room_for_inserts(&changing), b.path); !s.ok()) return s;
  }
  return Status::success();
}

void TableOrders::end_update(bool finished) { end_change(finished); }

void TableOrders::hold_change() { ++change_holds_; }

Status TableOrders::release_change() {
  if (change_holds_ == 0 || --change_holds_ > 0) return Status::success();
  Status s;
  // A part that failed leaves the bag marked for repair; nothing more is done.
  for (size_t j = 0; j < pending_count_; ++j) {
    if (held_unfinished_ || !s.ok()) break;
    const PendingRemoval& p = pending_[j];
    s = from_cdx(p.tag->remove(p.key, p.recno), p.bag->path());
  }
  pending_count_ = 0;
  const bool finished = s.ok() && !held_unfinished_;
  held_unfinished_ = false;
  end_change(finished);
  return s;
}

// A unique tag lost the record that held a key: the first other record with that
// key, if any, takes its place.
Status TableOrders::replace_unique(Order& o, const std::string& key, uint32_t skip) {
  uint32_t n = 0;
  Status s = table_.record_count(&n);
  if (!s.ok()) return s;
  std::string bytes, k;
  for (uint32_t r = 1; r <= n; ++r) {
    if (r == skip) continue;
    if (!(s = table_.read_record(r, &bytes)).ok()) return s;
    bool included;
    if (!(s = key_of(o, r, bytes, &k, &included)).ok()) return s;
    if (included && k == key) return from_cdx(o.insert(k, r), o.path());
  }
  return Status::success();
}

Status TableOrders::on_update(uint32_t recno, const table::RecordView& before,
                              const table::RecordView& after) {
  if (orders_.empty()) return Status::success();
  Status s = begin_change(false);
  if (!s.ok()) return s;
  // The old keys are the ones this open gave the record, when it wrote these
  // very bytes last; the new ones take their place.
  const bool known = holds_keys_of(written_, recno, before.bytes(), orders_.size());
  forget_keys(&written_);
  written_.keys.resize(orders_.size());
  written_.included.resize(orders_.size());
  std::string old_key;
  RecordAdapter ctx(table_, alias_, recno, after.bytes());
  const expr::EvalSettings& es = eval_settings();
  for (size_t i = 0; i < orders_.size(); ++i) {
    Order& o = orders_[i];
    std::string& new_key = written_.keys[i];
    bool was_in, is_in;
    if (known) {
      old_key.swap(new_key);
      was_in = written_.included[i] != 0;
    } else if (!(s = key_of(o, recno, before.bytes(), &old_key, &was_in)).ok()) {
      break;
    }
    if (!(s = key_in(o, ctx, es, &new_key, &is_in)).ok()) break;
    written_.included[i] = is_in;
    if (was_in == is_in && old_key == new_key) continue;
    // Under a held change the old entry may be wanted again by the append that
    // follows; taken out at the latest when the change is released.
    if (was_in && change_holds_ > 0 && o.tag && !o.tag->unique()) {
      if (pending_count_ == pending_.size()) pending_.emplace_back();
      PendingRemoval& p = pending_[pending_count_++];
      p.tag = o.tag;
      p.bag = o.bag;
      p.recno = recno;
      p.key.swap(old_key);  // old_key takes a spent buffer, not a new one
      was_in = false;
    }
    if (was_in) {
      bool removed = false;
      if (cdx::Status c = o.remove(old_key, recno, &removed); !c.ok()) {
        s = from_cdx(c, o.path());
        break;
      }
      if (removed && o.unique() && !(s = replace_unique(o, old_key, recno)).ok()) break;
    }
    if (is_in) {
      bool added = false;
      if (cdx::Status c = o.insert(new_key, recno, &added); !c.ok()) {
        s = from_cdx(c, o.path());
        break;
      }
      if (!added && o.unique()) {
        // The key is held already; the lower record number keeps it.
        uint32_t holder = 0;
        bool found;
        if (!(s = from_cdx(o.seek_recno(new_key, &holder, &found), o.path())).ok()) break;
        if (found && holder > recno) {
          if (!(s = from_cdx(o.remove(new_key, holder), o.path())).ok()) break;
          if (!(s = from_cdx(o.insert(new_key, recno), o.path())).ok()) break;
        }
      }
    }
  }
  if (s.ok()) {
    written_.recno = recno;
    written_.bytes.assign(after.bytes());
  }
  // The change ends in end_update, once the record is final.
  if (!s.ok() && s.file.empty()) s.file = table_.path();
  return s;
}

}  // namespace ace::order
