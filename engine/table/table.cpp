// A table's records: the count in the header, reading and writing records
// (a write of the last one held back for the append that follows), appends
// under the header lock, memos, and durable points.
#include "table/table.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "dbf/lock_offsets.h"
#include "dbf/record.h"
#include "io/size_limit.h"
#include "table/autoincrement.h"
#include "table/lock_wait.h"

namespace ace::table {

Status Table::write_held_back() {
  if (held_recno_ == 0) return Status::success();
  const uint32_t recno = held_recno_;
  held_recno_ = 0;
  io::IoStatus io = view_.write(record_offset(recno), held_.data(), held_.size());
  return from_io(io, ACE_ERR_WRITE, path(), "cannot write a record");
}

io::IoStatus Table::read_header_bytes(uint64_t offset, void* buf, size_t n) const {
  if (!view_.header()) return file_->read_at(offset, buf, n);
  std::memcpy(buf, view_.header() + offset, n);
  return io::IoStatus::success();
}

io::IoStatus Table::write_header_bytes(uint64_t offset, const void* buf, size_t n) {
  if (!view_.header()) return file_->write_at(offset, buf, n);
  std::memcpy(view_.header() + offset, buf, n);
  file_->stored(offset, n);
  return io::IoStatus::success();
}

io::IoStatus Table::write_count_and_date() {
  // Into the mapping directly: bytes put on the stack and copied out would be
  // read back wider than they were written, and such a read waits for every
  // store before it to reach the cache (an append's page copies among them).
  // The count goes in one aligned four-byte store, which a kill cannot cut
  // in two (byte by byte, 255 to 256 could read 0 in between).
  if (uint8_t* h = view_.header()) {
    h[1] = header_.year;
    h[2] = header_.month;
    h[3] = header_.day;
    const uint32_t n = header_.record_count;
    const uint8_t le[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 24)};
    uint32_t word;
    std::memcpy(&word, le, 4);
    std::memcpy(h + 4, &word, 4);
    file_->stored(1, 7);
    return io::IoStatus::success();
  }
  uint8_t cd[7];
  dbf::encode_count_and_date(header_, cd);
  return file_->write_at(1, cd, sizeof cd);
}

Status Table::record_count(uint32_t* out) {
  if (shared() && !snapshot_) {
    uint8_t b[4];
    io::IoStatus io = read_header_bytes(4, b, 4);
    if (!io.ok()) return from_io(io, ACE_ERR_READ, path(), "cannot read the record count");
    uint32_t n = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    if (n != header_.record_count) {
      uint64_t size = 0;
      io = file_->size(&size);
      if (!io.ok()) return from_io(io, ACE_ERR_READ, path(), "cannot size the table");
      if (uint64_t(header_.header_length) + uint64_t(n) * header_.record_length > size)
        return Status::error(ACE_ERR_CORRUPT, path(), "record count exceeds the records in the file");
      header_.record_count = n;
    }
  }
  *out = header_.record_count;
  return Status::success();
}

Status Table::read_record(uint32_t recno, std::string* out) const {
  if (recno == 0 || recno > header_.record_count)
    return Status::error(ACE_ERR_ARGUMENT, path(), "record number out of range");
  if (recno == held_recno_) {
    *out = held_;
    return Status::success();
  }
  if (recno == restored_.recno) {
    *out = restored_.bytes;
    return Status::success();
  }
  out->resize(header_.record_length);
  io::IoStatus io = file_->read_at(record_offset(recno), &(*out)[0], header_.record_length);
  return from_io(io, ACE_ERR_READ, path(), "cannot read a record");
}

Status Table::check_writable(uint32_t recno) const {
  if (read_only()) return Status::error(ACE_ERR_READONLY, path(), "table is open read-only");
  if (shared() && !file_locked_ && !record_locks_.count(recno))
    return Status::error(ACE_ERR_UNLOCKED, path(), "record is not locked");
  if (maintainer_) return maintainer_->check_writable();
  return Status::success();
}

Status Table::write_record(uint32_t recno, const std::string& bytes) {
  if (bytes.size() != header_.record_length)
    return Status::error(ACE_ERR_ARGUMENT, path(), "record of the wrong length");
  // Records never go away while a table is shared, so one already counted needs
  // no fresh look at the header.
  uint32_t n = header_.record_count;
  Status s;
  if (recno > n && !(s = record_count(&n)).ok()) return s;
  if (recno == 0 || recno > n) return Status::error(ACE_ERR_ARGUMENT, path(), "record number out of range");
  s = check_writable(recno);
  if (!s.ok()) return s;
  if (!(s = join_session()).ok()) return s;
  // A synchronous update of a record that spans two disk sectors saves the
  // record first: a power cut could leave one sector new and one old.
  const uint64_t at = record_offset(recno);
  const bool undo = options_.synchronous && at / 512 != (at + bytes.size() - 1) / 512;
  std::string before;
  if (maintainer_ || undo) {
    if (written_recno_ == recno && holds_record_lock(recno)) before.swap(written_);
    else if (!(s = read_record(recno, &before)).ok()) return s;
  }
  written_recno_ = 0;
  if (maintainer_ &&
      !(s = maintainer_->before_update(recno, RecordView(*this, recno, before), RecordView(*this, recno, bytes))).ok())
    return s;
  // The last record's write waits for the append that follows when asked to
  // (in the synchronous mode too: they go to the disk together, in the same
  // call, with the undo record taken first where it is needed).
  const bool hold_back = hold_back_next_ && header_holds_ > 0 && recno == n;
  hold_back_next_ = false;
  io::IoStatus io;
  if (hold_back) {
    if (undo && !(s = save_for_undo(recno, before, bytes)).ok()) {
      if (maintainer_) maintainer_->end_update(true);
      return s;
    }
    held_recno_ = recno;
    held_ = bytes;
  } else {
    // A write of this record still held back is older than this one.
    if (held_recno_ == recno) held_recno_ = 0;
    if (undo && !(s = save_for_undo(recno, before, bytes)).ok()) {
      if (maintainer_) maintainer_->end_update(true);
      return s;
    }
    io = view_.write(at, bytes.data(), bytes.size());
    if (io.ok() && options_.synchronous) io = file_->sync();
  }
  if (!io.ok()) {
    if (maintainer_) maintainer_->end_update(true);
    return from_io(io, ACE_ERR_WRITE, path(), "cannot write a record");
  }
  if (maintainer_) {
    s = maintainer_->on_update(recno, RecordView(*this, recno, before), RecordView(*this, recno, bytes));
    // Indexes that could not follow the change must not disagree with the record:
    // the record goes back to what they still describe, before the change ends
    // (a repair by the next writer reads the record).
    if (!s.ok()) {
      if (hold_back) held_recno_ = 0;
      else view_.write(at, before.data(), before.size());
      maintainer_->end_update(false);
      return s;
    }
    maintainer_->end_update(true);
  }
  if (holds_record_lock(recno)) {
    written_recno_ = recno;
    // Into the buffer the old bytes came in, which has the record's length.
    written_.swap(before);
    written_ = bytes;
  }
  return Status::success();
}

Status Table::set_deleted(uint32_t recno, bool deleted) {
  std::string rec;
  Status s = read_record(recno, &rec);
  if (!s.ok()) return s;
  rec[0] = static_cast<char>(deleted ? dbf::kDeletedFlag : dbf::kLiveFlag);
  return write_record(recno, rec);
}

void Table::stamp_today() {
  // The local date changes rarely and looking it up costs a system call or two,
  // so it is looked up again only when a new minute has begun. The minute comes
  // from the system clock, not time(): the Windows C library's time() asks for
  // the time zone each call, which under Wine looks at the zone's file twice.
  static int64_t looked_up = -1;
  static uint8_t ymd[3];
  const int64_t minute =
      std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (minute != looked_up) {
    std::time_t now = std::time(nullptr);
    std::tm* tm = std::localtime(&now);
    if (!tm) return;
    ymd[0] = static_cast<uint8_t>(tm->tm_year);
    ymd[1] = static_cast<uint8_t>(tm->tm_mon + 1);
    ymd[2] = static_cast<uint8_t>(tm->tm_mday);
    looked_up = minute;
  }
  header_.year = ymd[0];
  header_.month = ymd[1];
  header_.day = ymd[2];
}

const std::string& Table::blank_record() const {
  // The structure is fixed while the table is open, and so is its blank record.
  if (blank_.empty()) blank_ = dbf::blank_record(header_);
  return blank_;
}

Status Table::append(const std::string& bytes, uint32_t* recno, NewRecord lock) {
  if (read_only()) return Status::error(ACE_ERR_READONLY, path(), "table is open read-only");
  // The record and the end-of-file mark go out in one write, from a buffer kept
  // between appends.
  std::string& rec = append_buf_;
  if (bytes.empty()) rec = blank_record();
  else rec.assign(bytes);
  if (rec.size() != header_.record_length)
    return Status::error(ACE_ERR_ARGUMENT, path(), "record of the wrong length");
  if (maintainer_) {
    Status s = maintainer_->check_writable();
    if (!s.ok()) return s;
  }
  if (Status s = join_session(); !s.ok()) return s;
  const bool locking = shared() && !file_locked_;
  const bool header_locking = !holds_header_lock();
  if (header_locking) {
    io::IoStatus io = lock_waiting(*file_, kHeaderLockOffset, 1);
    if (!io.ok()) return from_io(io, ACE_ERR_APPEND_LOCK, path(), "table header is locked by another user");
  }
  auto release = [&] {
    if (header_locking) file_->unlock(kHeaderLockOffset, 1);
  };

  // Under the header lock the count on disk is the truth: others may have added.
  uint32_t n = 0;
  Status s = record_count(&n);
  if (!s.ok()) return release(), s;
  const uint32_t next = n + 1;
  // The record and the end-of-file mark after it must end within the size
  // other programs open; refused before anything is written or handed out.
  if (n >= kMaxRecords || record_offset(next) + header_.record_length + 1 > io::kMaxFileSize)
    return release(), Status::error(ACE_ERR_FILE_FULL, path(), io::full_text("table"));
  const bool keep_lock = lock == NewRecord::Locked;
  bool took_lock = false;
  if (locking && keep_lock && !record_locks_.count(next)) {
    io::IoStatus io = file_->lock(record_lock_offset(next), 1);
    if (!io.ok()) return release(), from_io(io, ACE_ERR_APPEND_LOCK, path(), "new record is locked by another user");
    record_locks_.insert(next);
    took_lock = true;
  }
  auto drop_new_lock = [&] {
    if (took_lock && record_locks_.erase(next)) file_->unlock(record_lock_offset(next), 1);
  };

  // 0. The indexes' change begins: from here to the count, a kill leaves the
  //    bags marked for repair by the next writer.
  if (maintainer_ && !(s = maintainer_->before_append(next)).ok()) return drop_new_lock(), release(), s;
  auto fail = [&](Status st) {
    if (maintainer_) maintainer_->after_append(false);
    drop_new_lock();
    release();
    return st;
  };
  // Autoincrement values are counted off before the record goes out: a kill
  // from here on wastes a value, never hands one out twice.
  if (!(s = hand_out_autoincrements(*file_, header_, &rec)).ok()) return fail(s);
  // 1. The record and the end-of-file mark after it, beyond what the count covers.
  //    A held-back write of the record just before goes out in the same write.
  rec.push_back(static_cast<char>(dbf::kEndOfFile));
  io::IoStatus io;
  if (held_recno_ != 0 && held_recno_ == n && view_.stores_records()) {
    io = put_held_record();
    if (io.ok()) io = view_.put(record_offset(next), rec.data(), rec.size());
  } else if (held_recno_ != 0 && held_recno_ == n) {
    held_.append(rec);
    io = view_.put(record_offset(n), held_.data(), held_.size());
    held_.resize(header_.record_length);
    if (io.ok()) held_recno_ = 0;
  } else {
    io = view_.put(record_offset(next), rec.data(), rec.size());
  }
  rec.pop_back();
  if (!io.ok()) return fail(from_io(io, ACE_ERR_WRITE, path(), "cannot write the new record"));
  // The record reaches the disk before the count that makes it part of the table.
  if (!(s = order_point(*file_, remote_, "cannot flush the new record")).ok()) return fail(s);
  // 2. The indexes, still under the header lock.
  if (maintainer_) {
    s = maintainer_->on_append(next, RecordView(*this, next, rec));
    if (!s.ok()) return fail(s);
  }
  // 3. The count, which makes the record part of the table.
  header_.record_count = next;
  stamp_today();
  io = write_count_and_date();
  if (io.ok() && options_.synchronous) io = file_->sync();
  if (!io.ok()) {
    header_.record_count = n;
    return fail(from_io(io, ACE_ERR_WRITE, path(), "cannot update the record count"));
  }
  if (maintainer_) maintainer_->after_append(true);
  release();
  if (!shared() && keep_lock) record_locks_.insert(next);
  if (keep_lock) {
    written_recno_ = next;
    written_ = rec;
  }
  *recno = next;
  return Status::success();
}

Status Table::read_memo(uint32_t block, std::string* out) const {
  if (!memo_) {
    out->clear();
    return block == 0 ? Status::success() : Status::error(ACE_ERR_CORRUPT, path(), "table has no memo file");
  }
  return memo_->read(block, out);
}

Status Table::write_memo(std::string_view text, uint32_t old_block, uint32_t* new_block, uint32_t fpt_type) {
  if (read_only()) return Status::error(ACE_ERR_READONLY, path(), "table is open read-only");
  if (!memo_) return Status::error(ACE_ERR_DATATYPE, path(), "table has no memo file");
  Status s = join_session();
  if (!s.ok()) return s;
  if (!(s = memo_->write(text, old_block, new_block, fpt_type)).ok()) return s;
  // The memo is on the disk before the record that will point to it.
  if (*new_block == old_block) return Status::success();
  return order_point(memo_->file(), memo_->file().remote(), "cannot flush the memo file");
}

Status Table::flush() {
  if (Status w = write_held_back(); !w.ok()) return w;
  // What the journal will call durable is read before the syncs: every
  // record the count covers, and every memo below the next free block, was
  // written before these reads.
  uint32_t count = 0, memo_next = 0;
  Status s = record_count(&count);
  if (!s.ok()) return s;
  if (memo_ && !(s = memo_->next_free(&memo_next)).ok()) return s;
  io::IoStatus io = file_->sync();
  if (!io.ok()) return from_io(io, ACE_ERR_WRITE, path(), "cannot flush the table");
  if (memo_ && !(s = memo_->flush()).ok()) return s;
  if (maintainer_ && !(s = maintainer_->sync_bags(false)).ok()) return s;
  return raise_durable_point(count, memo_next);
}

io::IoStatus Table::put_held_record() {
  const uint32_t n = held_recno_;
  const uint64_t at = record_offset(n);
  io::IoStatus io;
  // A kill may stop a store into the view half-way, where a write call is
  // whole or not made: the record leaves the count while it is stored, so the
  // count never covers it half written. Not below the durable count (a flush
  // made it durable), nor in the synchronous mode (whose undo record covers an
  // update): there it is written.
  if (session_ == 0 || options_.synchronous || n <= durable_count_) {
    io = view_.write(at, held_.data(), held_.size());
  } else {
    header_.record_count = n - 1;
    io = write_count_and_date();
    if (io.ok()) io = view_.put(at, held_.data(), held_.size());
    header_.record_count = n;
    io::IoStatus back = write_count_and_date();
    if (io.ok()) io = back;
  }
  if (io.ok()) held_recno_ = 0;
  return io;
}

}  // namespace ace::table
