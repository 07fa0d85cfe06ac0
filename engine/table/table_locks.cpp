// A table's locks: the header lock that appends and held changes take,
// record locks, and the lock of the whole file, at the byte offsets other
// programs lock (dbf/lock_offsets.h).
#include "table/table.h"

#include "dbf/lock_offsets.h"
#include "table/lock_wait.h"

namespace ace::table {

Status Table::hold_header(LockWait wait) {
  if (!holds_header_lock()) {
    io::IoStatus io = wait == LockWait::Bounded ? lock_waiting(*file_, kHeaderLockOffset, 1)
                                                : file_->lock(kHeaderLockOffset, 1);
    if (!io.ok()) return from_io(io, ACE_ERR_APPEND_LOCK, path(), "table header is locked by another user");
  }
  ++header_holds_;
  return Status::success();
}

void Table::release_header() {
  if (header_holds_ == 0) return;
  if (--header_holds_ > 0) return;
  hold_back_next_ = false;
  write_held_back();
  if (shared() && !file_locked_) file_->unlock(kHeaderLockOffset, 1);
}

Status Table::release_header_and_records_but(uint32_t keep) {
  bool together = shared() && !file_locked_ && header_holds_ == 1;
  for (uint32_t r : record_locks_)
    if (keep != 0 && r > keep) together = false;
  if (!together) {
    Status w = unlock_records_but(keep);
    release_header();
    return w;
  }
  // Nobody may take a lock before what this table wrote under it is there.
  Status w = write_held_back();
  hold_back_next_ = false;
  header_holds_ = 0;
  lock_offsets_.clear();
  for (auto it = record_locks_.begin(); it != record_locks_.end();) {
    if (*it == keep) {
      ++it;
      continue;
    }
    forget_written(*it);
    lock_offsets_.push_back(record_lock_offset(*it));
    it = record_locks_.erase(it);
  }
  lock_offsets_.push_back(kHeaderLockOffset);
  file_->unlock_bytes(lock_offsets_.data(), lock_offsets_.size());
  return w;
}

Status Table::lock_range(uint64_t offset, uint64_t length) {
  io::IoStatus io = lock_waiting(*file_, offset, length);
  return from_io(io, ACE_ERR_RECORD_LOCK, path(), "record is locked by another user");
}

Status Table::lock_record(uint32_t recno) {
  if (recno == 0 || recno > kMaxRecords) return Status::error(ACE_ERR_ARGUMENT, path(), "record number out of range");
  if (record_locks_.count(recno) || file_locked_) return Status::success();
  if (shared()) {
    Status s = lock_range(record_lock_offset(recno), 1);
    if (!s.ok()) return s;
  }
  record_locks_.insert(recno);
  return Status::success();
}

Status Table::unlock_record(uint32_t recno) {
  if (!record_locks_.count(recno)) return Status::success();
  // Nobody may lock the record before what this table wrote to it is there.
  Status w = recno == held_recno_ ? write_held_back() : Status::success();
  record_locks_.erase(recno);
  forget_written(recno);
  if (shared()) file_->unlock(record_lock_offset(recno), 1);
  return w;
}

Status Table::unlock_records_but(uint32_t keep) {
  Status w;
  // From the top down: unlock_record erases r only, which leaves the ones below in place.
  for (size_t i = record_locks_.size(); i-- > 0;) {
    const uint32_t r = record_locks_[i];
    if (r == keep) continue;
    Status u = unlock_record(r);
    if (w.ok()) w = u;
  }
  return w;
}

Status Table::unlock_all() {
  Status w = write_held_back();
  forget_written(0);
  if (shared())
    for (uint32_t r : record_locks_) file_->unlock(record_lock_offset(r), 1);
  record_locks_.clear();
  Status f = unlock_file();
  return w.ok() ? f : w;
}

Status Table::lock_file() {
  if (file_locked_) return Status::success();
  if (Status w = write_held_back(); !w.ok()) return w;
  // Windows locks do not nest: our own record locks inside the range would make
  // the file lock fail, so they go first (a file lock covers them anyway).
  if (shared())
    for (uint32_t r : record_locks_) file_->unlock(record_lock_offset(r), 1);
  record_locks_.clear();
  if (shared()) {
    io::IoStatus io = file_->lock(kFileLockOffset, kFileLockLength);
    if (!io.ok()) return from_io(io, ACE_ERR_FILE_LOCK, path(), "table is locked by another user");
  }
  file_locked_ = true;
  return Status::success();
}

Status Table::unlock_file() {
  if (!file_locked_) return Status::success();
  Status w = write_held_back();
  forget_written(0);
  if (shared()) file_->unlock(kFileLockOffset, kFileLockLength);
  file_locked_ = false;
  return w;
}

bool Table::holds_record_lock(uint32_t recno) const {
  return file_locked_ || record_locks_.count(recno) != 0;
}

}  // namespace ace::table
