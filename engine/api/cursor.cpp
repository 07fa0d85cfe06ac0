#include "api/cursor.h"

#include <set>

#include "dbf/record.h"
#include "engine_settings.h"

namespace ace::api {

Cursor::Cursor(std::unique_ptr<table::Table> table) : table_(std::move(table)) {
  record_ = dbf::blank_record(table_->header());
  recno_ = table_->known_record_count() + 1;
}

Cursor::~Cursor() { commit(); }

Status Cursor::put_copy() {
  if (eof_) return Status::error(ACE_ERR_NO_RECORD, table_->path(), "no current record");
  if (edit_.size() != record_.size())
    return Status::error(ACE_ERR_ARGUMENT, table_->path(), "record of the wrong length");
  Status s = table_->check_writable(recno_);
  if (!s.ok()) return s;
  // The copy's buffer keeps the record before, for the next copy to write over.
  record_.swap(edit_);
  dirty_ = true;
  return Status::success();
}

Status Cursor::commit() {
  if (!dirty_) return Status::success();
  dirty_ = false;
  Status s = table_->write_record(recno_, record_);
  if (!s.ok()) table_->read_record(recno_, &record_);
  return s;
}

Status Cursor::to_phantom() {
  uint32_t n = 0;
  Status s = table_->record_count(&n);
  if (!s.ok()) return s;
  recno_ = n + 1;
  eof_ = true;
  record_ = dbf::blank_record(table_->header());
  return Status::success();
}

Status Cursor::settle(uint32_t recno) {
  Status s = table_->read_record(recno, &record_);
  if (!s.ok()) return s;
  recno_ = recno;
  eof_ = false;
  return Status::success();
}

Status Cursor::reload() {
  if (Status c = commit(); !c.ok()) return c;
  if (eof_) return to_phantom();
  uint32_t n = 0;
  Status s = table_->record_count(&n);
  if (!s.ok()) return s;
  return table_->read_record(recno_, &record_);
}

Status Cursor::visible(uint32_t recno, bool* yes) {
  if (settings().show_deleted) {
    *yes = true;
    return Status::success();
  }
  std::string rec;
  Status s = table_->read_record(recno, &rec);
  if (!s.ok()) return s;
  *yes = !dbf::is_deleted(rec);
  return Status::success();
}

// The record after (or before) `from` in the controlling order, 0 at the end.
Status Cursor::step(uint32_t from, bool forward, uint32_t* out) {
  if (navigator_) return forward ? navigator_->next(from, out) : navigator_->previous(from, out);
  uint32_t n = table_->known_record_count();
  if (forward) *out = from < n ? from + 1 : 0;
  else *out = (from > 1 && from <= n + 1) ? from - 1 : 0;
  return Status::success();
}

Status Cursor::first_visible(bool from_top, uint32_t* out) {
  uint32_t r = 0;
  Status s = navigator_ ? (from_top ? navigator_->first(&r) : navigator_->last(&r))
                        : Status::success();
  if (!s.ok()) return s;
  if (!navigator_) r = from_top ? (table_->known_record_count() ? 1 : 0) : table_->known_record_count();
  while (r != 0) {
    bool yes = false;
    s = visible(r, &yes);
    if (!s.ok()) return s;
    if (yes) break;
    s = step(r, from_top, &r);
    if (!s.ok()) return s;
  }
  *out = r;
  return Status::success();
}

Status Cursor::go_to(uint32_t recno) {
  if (Status c = commit(); !c.ok()) return c;
  uint32_t n = 0;
  Status s = table_->record_count(&n);
  if (!s.ok()) return s;
  bof_ = false;
  if (recno == 0 || recno > n) return to_phantom();
  return settle(recno);
}

Status Cursor::go_top() {
  if (Status c = commit(); !c.ok()) return c;
  uint32_t n = 0, r = 0;
  Status s = table_->record_count(&n);
  if (!s.ok()) return s;
  s = first_visible(true, &r);
  if (!s.ok()) return s;
  bof_ = r == 0;
  if (r == 0) return to_phantom();
  return settle(r);
}

Status Cursor::go_bottom() {
  if (Status c = commit(); !c.ok()) return c;
  uint32_t n = 0, r = 0;
  Status s = table_->record_count(&n);
  if (!s.ok()) return s;
  s = first_visible(false, &r);
  if (!s.ok()) return s;
  bof_ = r == 0;
  if (r == 0) return to_phantom();
  return settle(r);
}

Status Cursor::skip(int32_t count) {
  if (Status c = commit(); !c.ok()) return c;
  uint32_t n = 0;
  Status s = table_->record_count(&n);
  if (!s.ok()) return s;
  if (count == 0) return reload();
  const bool forward = count > 0;
  int64_t left = forward ? count : -int64_t(count);
  bof_ = false;
  // Back from the end of file starts at the last record.
  if (!forward && eof_) {
    uint32_t r = 0;
    s = first_visible(false, &r);
    if (!s.ok()) return s;
    if (r == 0) {
      bof_ = true;
      return to_phantom();
    }
    s = settle(r);
    if (!s.ok()) return s;
    --left;
  }
  if (forward && eof_) return to_phantom();
  uint32_t at = recno_;
  while (left > 0) {
    uint32_t r = 0;
    s = step(at, forward, &r);
    if (!s.ok()) return s;
    bool yes = false;
    while (r != 0) {
      s = visible(r, &yes);
      if (!s.ok()) return s;
      if (yes) break;
      s = step(r, forward, &r);
      if (!s.ok()) return s;
    }
    if (r == 0) {
      if (forward) return to_phantom();
      // Before the first record: stay on it, with the beginning-of-file state.
      bof_ = true;
      break;
    }
    at = r;
    --left;
  }
  return settle(at);
}

// A reader holds no lock on the record it reads, and the system does not keep
// a read of a record's bytes from overlapping another program's write of them:
// the record may come in half old, half new, and a memo pointer made of both
// names any block (seen as "memo length beyond the end of the memo file" once
// in some 170,000 reads beside a memo writer). So the pointer is read again
// after the memo: the memo stands when the record still points to it, since
// memo blocks are never written again once a record points to them; when not,
// the cursor takes the record as it is now and reads its memo instead. A null
// memo's pointer is no part of its value and may point anywhere: it is not
// read (verify and dump pass it over alike).
Status Cursor::read_memo(const dbf::FieldDesc& f, std::string* out) {
  const dbf::TableHeader& h = table_->header();
  out->clear();
  const bool unguarded = !eof_ && !dirty_ && table_->shared() && !table_->holds_record_lock(recno_);
  Status s;
  std::string now;
  for (int attempt = 0;; ++attempt) {
    const bool null = dbf::is_null(h, record_, f);
    const uint32_t block = dbf::memo_block(h, record_, f);
    s = null ? Status::success() : table_->read_memo(block, out);
    if (null) out->clear();
    if (!unguarded || attempt == 8 || !table_->read_record(recno_, &now).ok()) return s;
    if (dbf::is_null(h, now, f) == null && dbf::memo_block(h, now, f) == block) return s;
    record_.swap(now);
  }
}

Status Cursor::write(const std::string& bytes) {
  if (eof_) return Status::error(ACE_ERR_NO_RECORD, table_->path(), "no current record");
  Status s = table_->write_record(recno_, bytes);
  if (s.ok()) {
    record_ = bytes;
    dirty_ = false;
  }
  return s;
}

Status Cursor::append() {
  // The last record's pending changes and the new record take the header lock
  // once between them, waiting a short while for another user's append to end.
  // Still held after that, it is held for a long change: the append is refused
  // at once, and the pending changes wait for the record's next write. Without
  // the lock for another reason, each tries for it on its own.
  Status hold = table_->hold_header(table::Table::LockWait::Bounded);
  if (hold.code == ACE_ERR_APPEND_LOCK) return hold;
  const bool held_header = hold.ok();
  // Under that lock, the two make one change to the indexes: the keys the last
  // record had while blank become the new blank record's, in place, rather
  // than taken out and put in again.
  table::IndexMaintainer* indexes = held_header ? table_->index_maintainer() : nullptr;
  if (indexes) indexes->hold_change();
  auto release = [&] {
    Status e = indexes ? indexes->release_change() : Status::success();
    if (held_header) table_->release_header();
    return e;
  };
  // The last record's fields lie just before the new record: held back, they
  // go out with it in one write.
  if (held_header) table_->hold_back_next_write();
  Status c = commit();
  if (!c.ok()) {
    release();
    return c;
  }
  uint32_t r = 0;
  Status s = table_->append(std::string(), &r);  // empty: a blank record
  // Written with the new record, or now if the append could not take them.
  Status w = table_->write_held_back();
  // The other records' locks go with the header's, once what was written to
  // them is there; the new record's stays.
  Status e = indexes ? indexes->release_change() : Status::success();
  const uint32_t keep = s.ok() ? r : 0;
  Status u = held_header ? table_->release_header_and_records_but(keep) : table_->unlock_records_but(keep);
  if (w.ok()) w = std::move(u);
  if (!w.ok()) return w;
  if (!s.ok()) return s;
  // The new record is locked and holds what was just written.
  bof_ = eof_ = false;
  recno_ = r;
  record_ = table_->appended_record();
  // The record is counted; an index left unfinished is told, and marked for
  // repair by the next writer.
  return e;
}

}  // namespace ace::api
