// The table's journal at work (the format and what a session is: journal.h).
//
// Every change of the journal, and every look at it that decides something,
// happens under the session guard (an exclusive lock of its byte), so that
// starting, joining, leaving and mending never cross. The rules it keeps:
//   1. The journal names the session, and is synced, before the session's
//      first write of the table, its memo file or a bag can reach the disk.
//   2. A bag carries the session's id (cdx/page_store.h) before its first
//      write in the session; a bag whose id is not the live session's is
//      rebuilt before anyone trusts its trees.
//   3. A durable point (flush) raises the journal's durable count and memo
//      block only after the table and memo file were synced up to them.
//   4. The journal goes only when the session's last member closes, after it
//      synced the table, the memo file and its bags and cleared their marks.
//   5. A journal whose session byte nobody holds was left by a session that
//      never closed: the first open mends the files (recovery.cpp) before it
//      reads, or, opened for reading only, reads them as mended in memory.
#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "dbf/lock_offsets.h"
#include "table/journal.h"
#include "table/table.h"

namespace ace::table {
namespace {

// Opens, closes and recoveries hold the guard; a recovery of a large table
// may take a few seconds, so others wait that long before they give up.
constexpr auto kGuardWait = std::chrono::seconds(60);

class SessionGuard {
 public:
  explicit SessionGuard(io::File& f) : f_(f) {}
  ~SessionGuard() {
    if (held_) f_.unlock(kSessionGuardOffset, 1);
  }
  Status acquire() {
    const auto until = std::chrono::steady_clock::now() + kGuardWait;
    for (unsigned i = 0;; ++i) {
      io::IoStatus io = f_.lock(kSessionGuardOffset, 1);
      if (io.ok()) {
        held_ = true;
        return Status::success();
      }
      if (io.code != io::IoStatus::LockConflict)
        return from_io(io, ACE_ERR_OPEN, f_.path(), "cannot lock the table's journal");
      if (std::chrono::steady_clock::now() > until)
        return Status::error(ACE_ERR_OPEN, f_.path(), "another user has been mending the table for a minute");
      if (i < 16) std::this_thread::yield();
      else std::this_thread::sleep_for(std::chrono::microseconds(std::min(2000u, 20u * i)));
    }
  }

 private:
  io::File& f_;
  bool held_ = false;
};

uint32_t new_session_id() {
  static std::mt19937 rng(std::random_device{}() ^
                          static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  uint32_t id;
  do id = static_cast<uint32_t>(rng());
  while (id == 0);
  return id;
}

}  // namespace

Status Table::check_session_at_open() {
  SessionGuard guard(*file_);
  Status s = guard.acquire();
  if (!s.ok()) return s;
  JournalState j;
  if (!(s = read_journal(path(), &j)).ok()) return s;
  if (j.session == 0) return Status::success();
  bool live = false;
  io::IoStatus io = file_->test_lock(kSessionOffset, 1, &live);
  if (!io.ok()) return from_io(io, ACE_ERR_OPEN, path(), "cannot look at the table's session");
  if (live) return Status::success();
  ended_session_ = j.session;
  if (read_only()) return recover_files(j, false);
  if (!(s = recover_files(j, true)).ok()) return s;
  // The table and memo file are whole and synced; the bags, marked with the
  // ended session, are rebuilt as they are opened.
  return remove_journal(path());
}

Status Table::start_writing() {
  if (read_only()) return Status::error(ACE_ERR_READONLY, path(), "table is open read-only");
  SessionGuard guard(*file_);
  Status s = guard.acquire();
  if (!s.ok()) return s;
  JournalState j;
  if (!(s = read_journal(path(), &j)).ok()) return s;
  const uint32_t deferred = options_.synchronous ? 0 : kJournalDeferredWriters;
  if (j.session != 0) {
    bool live = false;
    io::IoStatus io = file_->test_lock(kSessionOffset, 1, &live);
    if (!io.ok()) return from_io(io, ACE_ERR_WRITE, path(), "cannot look at the table's session");
    if (live) {
      // Another open writes: this one joins its session.
      if ((j.flags & deferred) != deferred) {
        j.flags |= deferred;
        if (!(s = write_journal(path(), &j)).ok()) return s;
      }
      io = file_->lock_shared(kSessionOffset, 1);
      if (!io.ok()) return from_io(io, ACE_ERR_WRITE, path(), "cannot join the table's session");
      session_ = j.session;
      durable_count_ = j.durable_count;
      return Status::success();
    }
    // Ended since this table was opened (its writers killed, say).
    ended_session_ = j.session;
    if (!(s = recover_files(j, true)).ok()) return s;
  }
  // A new session starts from files that are whole on the disk.
  io::IoStatus io = file_->sync();
  if (!io.ok()) return from_io(io, ACE_ERR_WRITE, path(), "cannot flush the table");
  uint32_t count = 0, memo_next = 0;
  if (!(s = record_count(&count)).ok()) return s;
  if (memo_) {
    if (!(s = memo_->flush()).ok()) return s;
    if (!(s = memo_->next_free(&memo_next)).ok()) return s;
  }
  JournalState fresh;
  fresh.session = new_session_id();
  fresh.durable_count = count;
  fresh.durable_memo = memo_next;
  fresh.flags = deferred;
  fresh.record_length = header_.record_length;
  fresh.sequence = j.sequence;
  fresh.next_slot = j.next_slot;
  s = write_journal(path(), &fresh);
  if (!s.ok()) {
    // No journal can be written (a folder we may not create files in): every
    // change then orders its own writes, as on a network volume.
    order_writes_ = true;
    return Status::success();
  }
  io = file_->lock_shared(kSessionOffset, 1);
  if (!io.ok()) return from_io(io, ACE_ERR_WRITE, path(), "cannot join the table's session");
  session_ = fresh.session;
  durable_count_ = fresh.durable_count;
  return Status::success();
}

void Table::leave_session() {
  if (session_ == 0) return;
  const uint32_t id = session_;
  struct Left {
    uint32_t* session;
    ~Left() { *session = 0; }
  } left{&session_};
  SessionGuard guard(*file_);
  if (!guard.acquire().ok()) return;  // the journal stays: the next open mends
  // What this member stored through views goes to the system first: the last
  // member's sync covers it then, on Windows too. Failing, the session byte
  // stays held until the file closes, and the journal with it.
  if (!file_->write_back_view().ok()) return;
  if (memo_ && !memo_->file().write_back_view().ok()) return;
  if (maintainer_ && !maintainer_->write_back_views().ok()) return;
  file_->unlock(kSessionOffset, 1);
  bool others = true;
  if (!file_->test_lock(kSessionOffset, 1, &others).ok() || others) return;
  JournalState j;
  if (!read_journal(path(), &j).ok() || j.session != id) return;
  // The last member: everything any member wrote reaches the disk (a sync
  // covers every process's writes of the file on this machine): the table
  // and memo file first, then the bags, whose marks go once all of it is
  // there (a bag unmarked is trusted as it stands), then the journal.
  // Anything that fails leaves the journal, for the next open to mend.
  if (!file_->sync().ok()) return;
  if (memo_ && !memo_->flush().ok()) return;
  if (maintainer_ && !maintainer_->sync_bags(true).ok()) return;
  remove_journal(path());
}

Status Table::session_ended(uint32_t id, bool* ended) {
  *ended = false;
  // A session seen live is not asked about again: a member killed since
  // leaves its bag's change mark, which readers and writers mend by, and a
  // power cut takes this process down with it.
  if (id == 0 || id == session_ || id == seen_live_) return Status::success();
  // One found ended stays so, and is mended once: a reader that may not
  // write would otherwise mend it in memory again at every step.
  if (id == ended_session_) {
    *ended = true;
    return Status::success();
  }
  SessionGuard guard(*file_);
  Status s = guard.acquire();
  if (!s.ok()) return s;
  JournalState j;
  if (!(s = read_journal(path(), &j)).ok()) return s;
  if (j.session == id) {
    bool live = false;
    io::IoStatus io = file_->test_lock(kSessionOffset, 1, &live);
    if (!io.ok()) return from_io(io, ACE_ERR_READ, path(), "cannot look at the table's session");
    if (live) {
      seen_live_ = id;
      return Status::success();
    }
    // It ended while this table was open without writing: the table and memo
    // file are mended first, as an open would have.
    ended_session_ = id;
    if (read_only()) {
      if (!(s = recover_files(j, false)).ok()) return s;
    } else {
      if (!(s = recover_files(j, true)).ok() || !(s = remove_journal(path())).ok()) return s;
    }
  }
  *ended = true;
  return Status::success();
}

Status Table::raise_durable_point(uint32_t count, uint32_t memo_next) {
  if (session_ == 0) return Status::success();
  SessionGuard guard(*file_);
  Status s = guard.acquire();
  if (!s.ok()) return s;
  JournalState j;
  if (!(s = read_journal(path(), &j)).ok()) return s;
  if (j.session != session_) return Status::success();
  durable_count_ = std::max(j.durable_count, count);
  if (count <= j.durable_count && memo_next <= j.durable_memo) return Status::success();
  j.durable_count = std::max(j.durable_count, count);
  j.durable_memo = std::max(j.durable_memo, memo_next);
  return write_journal(path(), &j);
}

Status Table::save_for_undo(uint32_t recno, const std::string& before, const std::string& after) {
  if (session_ == 0) return Status::success();  // no journal to keep it in
  // One undo record for the table: writers of the session take turns.
  SessionGuard guard(*file_);
  Status s = guard.acquire();
  if (!s.ok()) return s;
  UndoRecord u{session_, recno, before, after};
  return write_undo(path(), u);
}


}  // namespace ace::table
