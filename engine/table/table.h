// A table file with its memo file: opening and creating, reading and writing
// records, appending under the header lock, record and file locks, and the hooks
// that keep indexes in step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/header.h"
#include "io/file.h"
#include "memo/memo_file.h"
#include "status.h"
#include "table/index_maintainer.h"
#include "table/record_numbers.h"
#include "table/table_view.h"

namespace ace::table {

struct OpenOptions {
  bool exclusive = false;  // no other open may coexist with this one
  bool read_only = false;
  // Every change is on the disk, whole, when its call returns: records and
  // memos old or new after a power cut, never mixed (see table/journal.h).
  bool synchronous = false;
};

struct CreateOptions {
  // Visual FoxPro (version 0x30, binary memo pointers, back-link) instead of
  // FoxPro 2 (0x03, or 0xF5 with an FPT memo file).
  bool visual_foxpro = false;
  bool structural_cdx = false;  // header flag: the structural bag exists
  uint8_t codepage = 0;
  uint32_t memo_block_size = 64;
  // The memo file of a FoxPro 2 table: Fpt, or Dbt3 for a dBASE III table
  // (version 0x83) with a .dbt of 512-byte blocks. Visual FoxPro takes only Fpt.
  dbf::MemoKind memo_kind = dbf::MemoKind::Fpt;
};

class Table {
 public:
  static Status open(const std::string& path, const OpenOptions& options, std::unique_ptr<Table>* out);
  // Writes a new, empty table (and its memo file when a field needs one),
  // replacing one of that name, then opens it with `open_options`. Fields need a
  // name, type, length and decimals; offsets are worked out here.
  static Status create(const std::string& path, const std::vector<dbf::FieldDesc>& fields,
                       const CreateOptions& options, const OpenOptions& open_options,
                       std::unique_ptr<Table>* out);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& path() const { return file_->path(); }
  const dbf::TableHeader& header() const { return header_; }
  bool shared() const { return !options_.exclusive; }
  bool read_only() const { return options_.read_only; }

  // The record count: re-read from the header when others may append, and checked
  // against the file size.
  Status record_count(uint32_t* out);
  // The count as last read, without touching the file.
  uint32_t known_record_count() const { return header_.record_count; }

  Status read_record(uint32_t recno, std::string* out) const;
  // Replaces a record. On a shared table the record (or the file) must be locked
  // by this table.
  Status write_record(uint32_t recno, const std::string& bytes);
  Status set_deleted(uint32_t recno, bool deleted);
  // What write_record checks before it writes: read-only, the lock, tags that
  // cannot be kept up to date.
  Status check_writable(uint32_t recno) const;
  // Adds `bytes` (a blank record when empty) as the last record: under the header
  // lock, the record is written first and counted after, so a crash at any point
  // leaves a table whose count covers only complete records. The new record is
  // left locked unless the caller says it needs no lock: a complete record, once
  // counted, has nothing left to guard. The header lock is waited for a short
  // while when another user has it (lock_wait.h).
  enum class NewRecord { Locked, Unlocked };
  Status append(const std::string& bytes, uint32_t* recno, NewRecord lock = NewRecord::Locked);
  // The record the last successful append wrote: the bytes given, with the
  // autoincrement values it handed out.
  const std::string& appended_record() const { return append_buf_; }
  // A new record as append() writes it when given no bytes.
  const std::string& blank_record() const;

  // Waits a short while for a lock another user has (lock_wait.h), then
  // ACE_ERR_RECORD_LOCK.
  Status lock_record(uint32_t recno);
  Status unlock_record(uint32_t recno);
  // Every record lock but `keep`'s (0: none kept).
  Status unlock_records_but(uint32_t keep);
  // Releases every record lock and the file lock.
  Status unlock_all();
  // Locks the whole file; this table's record locks are given up first.
  Status lock_file();
  Status unlock_file();
  bool holds_record_lock(uint32_t recno) const;
  bool holds_file_lock() const { return file_locked_; }
  // Holds the header lock across several changes, which then take it no more
  // (a record's update and the next append, say); holds nest. When another user
  // has it: refused at once (Immediate, to learn whether someone holds it), or
  // after waiting for it as an append does (Bounded: see lock_wait.h).
  enum class LockWait { Immediate, Bounded };
  Status hold_header(LockWait wait = LockWait::Immediate);
  void release_header();
  // unlock_record() of every record lock but `keep`'s (0: none kept), then
  // release_header(). Where the header lock goes with them and `keep` lies
  // beyond those records, all go in one system call (the locks sit side by
  // side below the header's: see lock_offsets.h). Tells a failed held-back write.
  Status release_header_and_records_but(uint32_t keep);
  bool holds_header_lock() const { return file_locked_ || header_holds_ > 0 || !shared(); }
  // Under hold_header(): the next write_record, when it replaces the last
  // record, may wait for the append that follows and go out with the new record
  // in one write (the two lie side by side). Until then read_record gives the
  // waiting bytes; write_held_back(), letting the record's lock go, and
  // letting the header go write it on its own.
  void hold_back_next_write() {
    if (header_holds_ > 0) hold_back_next_ = true;
  }
  Status write_held_back();

  bool has_memo() const { return memo_ != nullptr; }
  Status read_memo(uint32_t block, std::string* out) const;
  Status write_memo(std::string_view text, uint32_t old_block, uint32_t* new_block,
                    uint32_t fpt_type = memo::kFptTypeText);

  // A durable point: the table, its memo file and its bags synced, and the
  // journal told, so that a recovery after a power cut keeps all of it.
  Status flush();
  // The session this open writes in (table/journal.h); 0 until its first write.
  uint32_t session() const { return session_; }
  // Joins the journal's session, or starts one, before the first write of this
  // open: every write of the engine comes after it. Mends what a session that
  // never closed left first.
  Status join_session() { return session_ != 0 ? Status::success() : start_writing(); }
  // Whether the session `id` (a bag's mark, say) is one this table's files must
  // be mended after: not the live one. Asked under no lock of the journal's;
  // answers what the journal said when last read, or reads it again.
  Status session_ended(uint32_t id, bool* ended);
  // A read-only open that found a session that never closed keeps what its
  // recovery would make of the table in memory, and leaves the files alone.
  bool recovered_in_memory() const { return snapshot_; }
  // That recovery's record put back as it was before an unfinished update (a
  // synchronous one the power cut caught half written), for readers that read
  // records in bulk past read_record; null for any other record.
  const std::string* restored_record(uint32_t recno) const {
    return recno != 0 && recno == restored_.recno ? &restored_.bytes : nullptr;
  }
  // A barrier: what was written to `f` before is on the disk (or the server)
  // before what comes after, where this table orders its writes at all: files
  // on network volumes (whose clients send writes in any order; `remote` says
  // whether `f` lives on one), the synchronous mode, and tables whose journal
  // cannot be written.
  Status order_point(io::File& f, bool remote, const char* what) {
    if (!remote && !order_writes_ && !options_.synchronous) return Status::success();
    return from_io(f.sync(), ACE_ERR_WRITE, f.path(), what);
  }
  bool synchronous() const { return options_.synchronous; }

  // Bytes of the file header as the file has them now (others may have changed
  // them), through the shared view when there is one.
  io::IoStatus read_header_bytes(uint64_t offset, void* buf, size_t n) const;

  void set_index_maintainer(std::unique_ptr<IndexMaintainer> m) { maintainer_ = std::move(m); }
  IndexMaintainer* index_maintainer() const { return maintainer_.get(); }

  io::File& file() { return *file_; }

 private:
  Table(std::unique_ptr<io::File> file, const OpenOptions& options)
      : file_(std::move(file)), view_(*file_), options_(options) {}
  // The journal (table/session.cpp).
  Status check_session_at_open();
  Status start_writing();
  void leave_session();
  // What a session that never closed may have left (table/recovery.cpp): the
  // count cut back to whole records, the memo file's next free block past
  // every memo in use. `write`: on the disk; else in this open's memory only.
  Status recover_files(const struct JournalState& j, bool write);
  bool record_looks_whole(uint32_t recno, const std::string& bytes) const;
  // The journal's durable count and memo block raised to these (synced).
  Status raise_durable_point(uint32_t count, uint32_t memo_next);
  // The synchronous mode's undo record of an update about to be written.
  Status save_for_undo(uint32_t recno, const std::string& before, const std::string& after);
  Status lock_range(uint64_t offset, uint64_t length);
  void stamp_today();
  io::IoStatus write_header_bytes(uint64_t offset, const void* buf, size_t n);
  // The record count and the date of the last change, at header offsets 1-7.
  io::IoStatus write_count_and_date();
  // The record held back, the last one the count covers, put with the append
  // that follows it (see append).
  io::IoStatus put_held_record();

  std::unique_ptr<io::File> file_;
  // The file through its shared view: the record count is read and written
  // there on every append, and an exclusive open's records go there too.
  TableView view_;
  std::unique_ptr<memo::MemoFile> memo_;
  std::unique_ptr<IndexMaintainer> maintainer_;
  OpenOptions options_;
  dbf::TableHeader header_;
  RecordNumbers record_locks_;
  std::vector<uint64_t> lock_offsets_;  // kept between calls: no allocation per append
  bool file_locked_ = false;
  std::string append_buf_;
  mutable std::string blank_;  // made when first asked for
  int header_holds_ = 0;
  // The write held back by hold_back_next_write(): its record (0: none) and bytes.
  bool hold_back_next_ = false;
  uint32_t held_recno_ = 0;
  std::string held_;
  uint64_t record_offset(uint32_t recno) const {
    return uint64_t(header_.header_length) + uint64_t(recno - 1) * header_.record_length;
  }
  // The record this table last wrote while holding its lock, as written: until
  // the lock goes, nobody else can have changed it, so updates need not read it
  // back for its old keys.
  uint32_t written_recno_ = 0;
  std::string written_;
  uint32_t session_ = 0;
  // The count the journal calls durable, as this open last learnt it.
  uint32_t durable_count_ = 0;
  bool remote_ = false;  // the table file lives on a network volume
  uint32_t seen_live_ = 0;  // a session found live: it stays so while this open lasts
  bool order_writes_ = false;
  bool snapshot_ = false;
  // The session found ended at open, or 0; its memos need their trailers.
  uint32_t ended_session_ = 0;
  // A read-only open's recovery in memory: a record an unfinished synchronous
  // update left half written, as it was before (0: none).
  struct {
    uint32_t recno = 0;
    std::string bytes;
  } restored_;
  void forget_written(uint32_t recno) {
    if (recno == 0 || recno == written_recno_) written_recno_ = 0;
  }
};

// "dir/name.dbf" -> "dir/name"; the name stays when it has no extension.
std::string strip_extension(const std::string& path);
// An existing file of `base` + `ext`, trying the extension in lower, then upper
// case; `base` + lower-case `ext` when neither exists.
std::string companion_path(const std::string& base, const std::string& ext);

}  // namespace ace::table
