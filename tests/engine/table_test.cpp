// The Table: new files, appends, locks between handles, share modes, read-only
// and unlocked writes, and the index hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

#include "dbf/lock_offsets.h"
#include "dbf/record.h"
#include "table/lock_wait.h"
#include "table/table.h"
#include "temp_dir.h"

using ace::Status;
using ace::table::OpenOptions;
using ace::table::Table;
using namespace ace::dbf;

namespace {

// Builds the field list the tests share: a 10-character text field and an 8-wide numeric with 2
// decimals, so a record is 1 + 10 + 8 = 19 bytes with its delete flag. The memo field's length is
// left for the create call to choose.
std::vector<FieldDesc> fields(bool memo) {
  std::vector<FieldDesc> f(2);
  // Given in lower case so that the layout test can check names are stored upper case.
  f[0].name = "name";
  f[0].type = FieldType::Character;
  f[0].length = 10;
  f[1].name = "AMOUNT";
  f[1].type = FieldType::Numeric;
  f[1].length = 8;
  f[1].decimals = 2;
  if (memo) {
    f.emplace_back();
    f.back().name = "NOTE";
    f.back().type = FieldType::Memo;
  }
  return f;
}

// A failed create is reported as a non-fatal test failure, so callers that go on to use the table
// check the pointer themselves with ASSERT_TRUE.
std::unique_ptr<Table> create(const std::string& path, bool memo = false, bool vfp = false) {
  std::unique_ptr<Table> t;
  ace::table::CreateOptions co;
  co.visual_foxpro = vfp;
  Status s = Table::create(path, fields(memo), co, {}, &t);
  EXPECT_TRUE(s.ok()) << s.text;
  return t;
}

std::unique_ptr<Table> open(const std::string& path, OpenOptions o = {}) {
  std::unique_ptr<Table> t;
  Status s = Table::open(path, o, &t);
  EXPECT_TRUE(s.ok()) << s.text;
  return t;
}

// A blank record of the table's own layout with only the first field set, so that tests can
// compare whole records byte for byte.
std::string record_named(const Table& t, const char* name) {
  std::string rec = blank_record(t.header());
  put_text(t.header(), &rec, t.header().fields[0], name);
  return rec;
}

// Today as the header keeps it: years since 1900, month, day.
std::string local_date() {
  std::time_t now = std::time(nullptr);
  std::tm* tm = std::localtime(&now);
  // Each part fits in one byte: the year 2024 is kept as 124, and the month as 1 to 12 because
  // tm_mon counts from 0.
  return {char(tm->tm_year), char(tm->tm_mon + 1), char(tm->tm_mday)};
}

// Each case gives the options, the expected first byte and the header length: 32 bytes of table
// header, 32 per field descriptor (64 for two fields, 96 once the memo field is added), one
// terminator byte, and 263 more for the Visual FoxPro case.
TEST(Table, NewTablesHaveTheLayoutOfTheirFamily) {
  ace_test::TempDir dir;
  struct Case { bool memo, vfp; uint8_t version; size_t header; };
  const Case cases[] = {{false, false, 0x03, 32 + 64 + 1}, {true, false, 0xF5, 32 + 96 + 1},
                        {true, true, 0x30, 32 + 96 + 1 + 263}};
  for (const auto& c : cases) {
    // Each case gets its own name, such as "tmv.dbf" for memo plus VFP, so the memo files of
    // different cases never share a name.
    const std::string path = dir.path(std::string("t") + (c.memo ? "m" : "") + (c.vfp ? "v" : "") + ".dbf");
    auto t = create(path, c.memo, c.vfp);
    ASSERT_TRUE(t);
    uint32_t r = 0;
    // The date is taken before the append so that a midnight passing during it still matches one
    // of the two readings.
    const std::string before = local_date();
    ASSERT_TRUE(t->append(record_named(*t, "x"), &r).ok());
    // The table is closed before its bytes are read, so the end mark and the header are final.
    t.reset();
    std::string bytes = ace_test::read_file(path);
    EXPECT_EQ(uint8_t(bytes[0]), c.version);
    // Traced: plain 97 + 19 + 1 = 117 bytes; dBase memo 129 + 19 + 10 + 1 = 159; VFP memo 392 + 19
    // + 4 + 1 = 416.
    EXPECT_EQ(bytes.size(), c.header + (c.memo ? (c.vfp ? 4 : 10) : 0) + 19 + 1) << "header, one record, 0x1A";
    EXPECT_EQ(bytes.back(), '\x1A');
    // The date of the last change is the local date of the append (either
    // side of a midnight that fell during it).
    const std::string stamped = bytes.substr(1, 3);
    EXPECT_TRUE(stamped == before || stamped == local_date()) << "date of the last change";
    EXPECT_EQ(bytes.substr(32, 4), "NAME") << "names are stored in upper case";
    // The memo file takes the table's name with .fpt in place of .dbf, and only the memo cases
    // create it.
    EXPECT_EQ(ace::io::file_exists(path.substr(0, path.size() - 4) + ".fpt"), c.memo);
  }
}

TEST(Table, AppendWritesRecordThenCountAndLocksTheNewRecord) {
  ace_test::TempDir dir;
  const std::string path = dir.path("a.dbf");
  auto a = create(path);
  auto b = open(path);
  uint32_t r = 0;
  ASSERT_TRUE(a->append(record_named(*a, "first"), &r).ok());
  EXPECT_EQ(r, 1u);
  EXPECT_TRUE(a->holds_record_lock(1));
  // b is a second handle in the same process, so this refusal shows that locks also act between
  // handles of one process.
  EXPECT_EQ(b->lock_record(1).code, ACE_ERR_RECORD_LOCK);
  uint32_t n = 0;
  // b reads the count after a's append without reopening, so the count cannot come from the header
  // b read when it opened.
  ASSERT_TRUE(b->record_count(&n).ok());
  EXPECT_EQ(n, 1u) << "a second handle sees the append";
  ASSERT_TRUE(b->append(record_named(*b, "second"), &r).ok());
  EXPECT_EQ(r, 2u);
  std::string rec;
  ASSERT_TRUE(a->record_count(&n).ok());
  ASSERT_TRUE(a->read_record(2, &rec).ok());
  // Text comes back padded to the field's width: "second" in a 10-wide field reads as "second"
  // plus four spaces.
  EXPECT_EQ(get_text(a->header(), rec, a->header().fields[0]), "second    ");

  // A complete record may be appended without keeping its lock.
  ASSERT_TRUE(b->append(record_named(*b, "third"), &r, ace::table::Table::NewRecord::Unlocked).ok());
  EXPECT_EQ(r, 3u);
  EXPECT_FALSE(b->holds_record_lock(3));
  // Because the unlocked append kept no lock, a can take record 3 at once.
  EXPECT_TRUE(a->lock_record(3).ok()) << "nobody holds the new record";
  ASSERT_TRUE(a->record_count(&n).ok());
  EXPECT_EQ(n, 3u);
}

// A held header lock spans several changes of its holder and keeps other
// appenders out until the last hold is let go.
TEST(Table, HeldHeaderSpansAppendsAndNests) {
  ace_test::TempDir dir;
  const std::string path = dir.path("h.dbf");
  auto a = create(path);
  auto b = open(path);
  uint32_t r;
  // Taken twice, so two releases are needed before others can append.
  ASSERT_TRUE(a->hold_header().ok());
  ASSERT_TRUE(a->hold_header().ok());
  EXPECT_EQ(b->hold_header().code, ACE_ERR_APPEND_LOCK);
  ASSERT_TRUE(a->append({}, &r).ok());
  ASSERT_TRUE(a->append({}, &r).ok());
  EXPECT_EQ(b->append({}, &r).code, ACE_ERR_APPEND_LOCK) << "the holder's appends keep the header";
  a->release_header();
  // One hold of a remains after the first release.
  EXPECT_EQ(b->append({}, &r).code, ACE_ERR_APPEND_LOCK) << "holds nest";
  a->release_header();
  ASSERT_TRUE(b->append({}, &r).ok());
  // Record 3, because a appended twice while it held the header.
  EXPECT_EQ(r, 3u);
}

// A lock another open holds for a moment (another program's append) is waited
// for; one held past the bound is refused, and only once the bound has passed.
TEST(Table, AppendsAndLocksWaitOutAShortHold) {
  ace_test::TempDir dir;
  const std::string path = dir.path("w.dbf");
  auto a = create(path, true);
  uint32_t r;
  // One record to lock, with nothing left locked before b opens.
  ASSERT_TRUE(a->append({}, &r).ok());
  ASSERT_TRUE(a->unlock_all().ok());
  auto b = open(path);
  // Another program writing a memo holds the memo file's header byte.
  std::unique_ptr<ace::io::File> other_memo;
  // A separate DenyNone handle on the memo file stands in for the other program. Locking
  // kHeaderLockOffset through it blocks b's memo write.
  ASSERT_TRUE(ace::io::open_file(dir.path("w.fpt"), ace::io::Access::ReadWrite, ace::io::Share::DenyNone,
                                 ace::io::Disposition::OpenExisting, &other_memo)
                  .ok());
  // hold takes the lock through the other party, release gives it back, ask is b's attempt and
  // drops whatever it got so the next round starts clean, and refusal is the code expected once
  // the bound has passed.
  struct Case {
    const char* what;
    std::function<Status()> hold;
    std::function<void()> release;
    std::function<Status()> ask;  // and let go of what it took
    uint32_t refusal;
  };
  const Case cases[] = {
      {"append", [&] { return a->hold_header(); }, [&] { a->release_header(); },
       [&] {
         Status s = b->append({}, &r);
         // The append leaves the new record locked, so that lock is dropped here.
         b->unlock_all();
         return s;
       },
       ACE_ERR_APPEND_LOCK},
      {"hold of the header", [&] { return a->hold_header(); }, [&] { a->release_header(); },
       [&] {
         // Asked with LockWait::Bounded so that it waits out a hold instead of failing at once.
         Status s = b->hold_header(Table::LockWait::Bounded);
         if (s.ok()) b->release_header();
         return s;
       },
       ACE_ERR_APPEND_LOCK},
      {"record lock", [&] { return a->lock_record(1); }, [&] { a->unlock_record(1); },
       [&] {
         Status s = b->lock_record(1);
         // Called whether or not the lock was granted.
         b->unlock_record(1);
         return s;
       },
       ACE_ERR_RECORD_LOCK},
      {"memo write",
       [&] { return ace::from_io(other_memo->lock(ace::table::kHeaderLockOffset, 1), ACE_ERR_RECORD_LOCK, "", ""); },
       [&] { other_memo->unlock(ace::table::kHeaderLockOffset, 1); },
       [&] {
         uint32_t block = 0;
         return b->write_memo("text", 0, &block);
       },
       ACE_ERR_RECORD_LOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // First round: another thread releases after 20 ms, inside the bound, so ask must succeed.
    ASSERT_TRUE(c.hold().ok());
    std::thread holder([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      c.release();
    });
    Status s = c.ask();
    // Joined before the check, so the release has run even if ask returned early.
    holder.join();
    EXPECT_TRUE(s.ok()) << s.text;

    // Second round: the hold is never released during ask, so ask must fail, and only after at
    // least kLockWait.
    ASSERT_TRUE(c.hold().ok());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.ask().code, c.refusal);
    const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited.count(), static_cast<double>(ace::table::kLockWait.count()));
    // Released so that the next case starts with nothing held.
    c.release();
  }
}

// On a network volume a short change holds the header lock across syncs and
// round trips to the server: an append there waits out a hold of 600 ms, which
// a local file's bound refuses.
TEST(Table, OnANetworkVolumeAnAppendWaitsLonger) {
  ace_test::TempDir dir;
  const std::string path = dir.path("n.dbf");
  // Created and closed at once, so that only the opens below see the environment setting.
  create(path).reset();
#ifdef _WIN32
  // With ACE_SHARED_FILES at "1" while the two opens run, both handles treat the file as remote.
  // It is set back to "0" afterwards because views_on also reads this variable.
  _putenv_s("ACE_SHARED_FILES", "1");
#else
  setenv("ACE_SHARED_FILES", "1", 1);
#endif
  auto a = open(path);
  auto b = open(path);
#ifdef _WIN32
  _putenv_s("ACE_SHARED_FILES", "0");
#else
  setenv("ACE_SHARED_FILES", "0", 1);
#endif
  // Stops here rather than pass on a file that was still taken as local.
  ASSERT_TRUE(a && b && b->file().remote());
  ASSERT_TRUE(a->hold_header().ok());
  std::thread holder([&] {
    // A 600 ms hold, which the test's comment says a local file's bound would refuse.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    a->release_header();
  });
  uint32_t r = 0;
  Status s = b->append({}, &r);
  holder.join();
  EXPECT_TRUE(s.ok()) << s.text;
}

TEST(Table, LocksExcludeOtherHandlesOfOneProcess) {
  ace_test::TempDir dir;
  const std::string path = dir.path("l.dbf");
  auto a = create(path);
  uint32_t r;
  // Three records, then unlock_all drops the locks that the appends kept.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(a->append({}, &r).ok());
  ASSERT_TRUE(a->unlock_all().ok());
  auto b = open(path);

  ASSERT_TRUE(a->lock_record(1).ok());
  EXPECT_EQ(b->lock_record(1).code, ACE_ERR_RECORD_LOCK);
  EXPECT_TRUE(b->lock_record(2).ok());
  EXPECT_EQ(a->lock_file().code, ACE_ERR_FILE_LOCK) << "b holds record 2";
  // Besides failing, the attempt also cost a its lock on record 1.
  EXPECT_FALSE(a->holds_record_lock(1)) << "a file lock attempt gives up the record locks";
  ASSERT_TRUE(b->unlock_all().ok());
  ASSERT_TRUE(a->lock_file().ok());
  EXPECT_EQ(b->lock_record(3).code, ACE_ERR_RECORD_LOCK);
  // b is refused the header but can still read the count below.
  EXPECT_EQ(b->append({}, &r).code, ACE_ERR_APPEND_LOCK) << "the file lock covers the header";
  uint32_t n = 0;
  ASSERT_TRUE(b->record_count(&n).ok());
  EXPECT_EQ(n, 3u);
  // Record 4, appended under a's own file lock.
  ASSERT_TRUE(a->append({}, &r).ok()) << "the file lock's holder appends";
  ASSERT_TRUE(a->unlock_all().ok());
  EXPECT_TRUE(b->lock_record(3).ok());
  EXPECT_TRUE(b->lock_record(3).ok()) << "locking a held record again is no error";
}

TEST(Table, ShareModesAndAccess) {
  ace_test::TempDir dir;
  const std::string path = dir.path("s.dbf");
  create(path).reset();
  std::unique_ptr<Table> a, b;
  OpenOptions excl;
  excl.exclusive = true;
  ASSERT_TRUE(Table::open(path, excl, &a).ok());
  Status s = Table::open(path, {}, &b);
  EXPECT_EQ(s.code, ACE_ERR_OPEN);
  // 32 is the sharing-violation code, the same one table_tool tests for.
  EXPECT_EQ(s.os_code, 32);
  a.reset();
  ASSERT_TRUE(Table::open(path, {}, &a).ok());
  s = Table::open(path, excl, &b);
  EXPECT_EQ(s.os_code, 32) << "exclusive is refused while others have it open";
  OpenOptions ro;
  ro.read_only = true;
  // A read-only open coexists with a's shared open, but it refuses to append.
  ASSERT_TRUE(Table::open(path, ro, &b).ok()) << "shared opens coexist";
  uint32_t r;
  EXPECT_EQ(b->append({}, &r).code, ACE_ERR_READONLY);

  s = Table::open(dir.path("missing.dbf"), {}, &b);
  EXPECT_EQ(s.code, ACE_ERR_OPEN);
  // 2 is the code for a file that does not exist.
  EXPECT_EQ(s.os_code, 2);
}

TEST(Table, SharedWritesNeedTheRecordLock) {
  ace_test::TempDir dir;
  const std::string path = dir.path("w.dbf");
  auto a = create(path);
  uint32_t r;
  ASSERT_TRUE(a->append({}, &r).ok());
  ASSERT_TRUE(a->unlock_all().ok());
  std::string rec = record_named(*a, "changed");
  // Refused with ACE_ERR_UNLOCKED because the record's lock is not held.
  EXPECT_EQ(a->write_record(1, rec).code, ACE_ERR_UNLOCKED);
  ASSERT_TRUE(a->lock_record(1).ok());
  EXPECT_TRUE(a->write_record(1, rec).ok());
  // Record 2 does not exist in a one-record table, so this is an argument error.
  EXPECT_EQ(a->write_record(2, rec).code, ACE_ERR_ARGUMENT);
  ASSERT_TRUE(a->set_deleted(1, true).ok());
  ASSERT_TRUE(a->read_record(1, &rec).ok());
  EXPECT_TRUE(is_deleted(rec));
}

// Whether the files here get shared views (not on volumes taken for network
// ones, nor with views turned off).
bool views_on() {
  // Each variable counts only at exactly "0" or "1"; when it is unset or holds any other value,
  // views stay on.
  const char* views = std::getenv("ACE_FILE_VIEWS");
  const char* shared = std::getenv("ACE_SHARED_FILES");
  return !(views && std::string(views) == "0") && !(shared && std::string(shared) == "1");
}

// The whole file as the table's own open reads it (others may not open a
// table held exclusively, on Windows).
std::string bytes_of(Table& t) {
  uint64_t size = 0;
  // The size comes from the open file itself, so it includes any bytes grown past the end mark.
  EXPECT_TRUE(t.file().size(&size).ok());
  std::string bytes(static_cast<size_t>(size), '\0');
  EXPECT_TRUE(t.file().read_at(0, bytes.data(), bytes.size()).ok());
  return bytes;
}

// An exclusive writer puts its records into the file's view, the file grown
// ahead of them with zeros once they pass its end, and leaves the file as
// writes would have left it, cut back as it closes (bytes another program left
// past the records stay until records cover them). What a kill leaves (the
// file as it stands while open) opens with every record, and the next
// exclusive writer's close cuts the zeros off.
TEST(Table, AnExclusiveWriterGrowsTheFileAheadAndCutsItBack) {
  ace_test::TempDir dir;
  const std::string grown = dir.path("g.dbf"), written = dir.path("w.dbf"), killed = dir.path("k.dbf");
  // Both files get 100000 'L' bytes after the end mark, standing for leftovers from another
  // program. g is opened exclusive and w shared; w is the reference for what plain writes leave.
  for (const std::string& p : {grown, written}) {
    create(p).reset();
    ace_test::write_file(p, ace_test::read_file(p) + std::string(100000, 'L'));
  }
  OpenOptions ex;
  ex.exclusive = true;
  auto g = open(grown, ex);
  auto w = open(written);
  auto add = [&](Table& t, uint32_t i) {
    uint32_t r = 0;
    // Unlocked, so that thousands of appends leave no locks behind.
    ASSERT_TRUE(t.append(record_named(t, ("rec" + std::to_string(i)).c_str()), &r, Table::NewRecord::Unlocked).ok());
  };
  uint32_t n = 0;
  // The loop ends with n one past `to` and the --n brings it back: add_both(3000) from n = 0
  // leaves n at 3000.
  auto add_both = [&](uint32_t to) {
    for (++n; n <= to; ++n) {
      add(*g, n);
      add(*w, n);
    }
    --n;
  };
  const TableHeader& h = g->header();
  // The file's length before any append: header, end mark and the 100000 leftover bytes.
  const uint64_t left = h.header_length + 1 + 100000;
  // Within what the file held: written over, not grown.
  add_both(3000);
  // 3000 records of 19 bytes take 57000 bytes, within the leftovers, so the file is overwritten
  // and does not grow.
  ASSERT_LT(h.header_length + uint64_t(n) * h.record_length + 1, left);
  EXPECT_EQ(bytes_of(*g), bytes_of(*w));
  // 8000 records take 152000 bytes, past the old end.
  add_both(8000);
  const size_t end = h.header_length + size_t(n) * h.record_length;
  ASSERT_GT(end, left);
  const std::string open_bytes = bytes_of(*g);
  if (views_on()) {
    EXPECT_GT(open_bytes.size(), end + 1) << "grown ahead";
    // The growth is a multiple of 65536 bytes.
    EXPECT_EQ(open_bytes.size() % (64u << 10), 0u) << "in steps of 64 KB";
  } else {
    EXPECT_EQ(open_bytes.size(), end + 1) << "written";
  }
  EXPECT_EQ(open_bytes.substr(0, end + 1), bytes_of(*w));
  EXPECT_EQ(open_bytes.find_first_not_of('\0', end + 1), std::string::npos) << "zeros past the end-of-file mark";
  // Saved as a kill would leave it, for the reopen below.
  ace_test::write_file(killed, open_bytes);
  g.reset();
  w.reset();
  // Once closed, the exclusive writer's file matches the plain writer's: cut back, with no zeros
  // left.
  EXPECT_EQ(ace_test::read_file(grown), ace_test::read_file(written));

  auto k = open(killed);
  uint32_t count = 0;
  std::string rec;
  ASSERT_TRUE(k->record_count(&count).ok());
  // All n records are counted, even though zeros follow the end mark.
  EXPECT_EQ(count, n);
  ASSERT_TRUE(k->read_record(n, &rec).ok());
  EXPECT_EQ(rec, record_named(*k, ("rec" + std::to_string(n)).c_str()));
  k.reset();
  // The next exclusive writer appends one record and closes; w gets the same record, so both files
  // should match.
  k = open(killed, ex);
  add(*k, n + 1);
  k.reset();
  w = open(written);
  add(*w, n + 1);
  w.reset();
  EXPECT_EQ(ace_test::read_file(killed), ace_test::read_file(written)) << "the zeros cut off";
}

// A held-back write of the last record reaches the file with the next append,
// or on its own as soon as the header or the record's lock goes; the writer
// reads its own bytes meanwhile, a later direct write is never undone by it,
// and a record other than the last is written at once.
TEST(Table, HeldBackWriteOfTheLastRecord) {
  enum class Then { Append, UnlockRecord, ReleaseHeader, WriteAgain, OtherRecord };
  for (Then then : {Then::Append, Then::UnlockRecord, Then::ReleaseHeader, Then::WriteAgain, Then::OtherRecord}) {
    SCOPED_TRACE(static_cast<int>(then));
    ace_test::TempDir dir;
    const std::string path = dir.path("h.dbf");
    auto a = create(path);
    auto b = open(path);
    uint32_t r, n = 0;
    ASSERT_TRUE(a->append({}, &r).ok());
    ASSERT_TRUE(a->append({}, &r).ok());
    ASSERT_EQ(r, 2u);
    ASSERT_TRUE(b->record_count(&n).ok());
    // OtherRecord targets record 1, which is not the last; every other case targets record 2, the
    // last.
    const uint32_t target = then == Then::OtherRecord ? 1 : 2;
    ASSERT_TRUE(a->lock_record(target).ok());
    std::string mine = record_named(*a, "mine"), got;
    ASSERT_TRUE(a->hold_header().ok());
    // Only the next write is held back. a already holds the header and the record's lock.
    a->hold_back_next_write();
    ASSERT_TRUE(a->write_record(target, mine).ok());
    ASSERT_TRUE(a->read_record(target, &got).ok());
    EXPECT_EQ(got, mine) << "the writer reads what it wrote";
    ASSERT_TRUE(b->read_record(target, &got).ok());
    // For the last record b still reads the blank bytes of the append; record 1 is written at
    // once.
    EXPECT_EQ(got, then == Then::OtherRecord ? mine : blank_record(b->header()))
        << "only the last record's write waits";
    switch (then) {
      case Then::Append:
        ASSERT_TRUE(a->append(record_named(*a, "next"), &r).ok());
        ASSERT_TRUE(b->record_count(&n).ok());
        ASSERT_TRUE(b->read_record(3, &got).ok());
        EXPECT_EQ(got, record_named(*b, "next"));
        break;
      case Then::UnlockRecord:
        // Dropping the record's lock sends the held-back write, after which b can lock the record.
        ASSERT_TRUE(a->unlock_record(2).ok());
        ASSERT_TRUE(b->lock_record(2).ok());
        break;
      case Then::WriteAgain:
        mine = record_named(*a, "again");
        // A later direct write; the held-back bytes must not overwrite it when they go out.
        ASSERT_TRUE(a->write_record(2, mine).ok());
        break;
      case Then::ReleaseHeader:
      case Then::OtherRecord:
        break;
    }
    // ReleaseHeader is the only case whose write still waits at this point.
    if (then != Then::ReleaseHeader) {
      ASSERT_TRUE(b->read_record(target, &got).ok());
      EXPECT_EQ(got, mine) << "in the file while the header is still held";
    }
    a->release_header();
    ASSERT_TRUE(b->read_record(target, &got).ok());
    EXPECT_EQ(got, mine);
  }
}

TEST(Table, MemosGrowAndShrink) {
  ace_test::TempDir dir;
  const std::string path = dir.path("m.dbf");
  auto t = create(path, true);
  uint32_t b1 = 0, b2 = 0, b3 = 0;
  ASSERT_TRUE(t->write_memo("short", 0, &b1).ok());
  // The 500-byte text needs more room than "short" had.
  ASSERT_TRUE(t->write_memo(std::string(500, 'z'), b1, &b2).ok());
  EXPECT_NE(b2, b1) << "a longer memo moves to fresh blocks";
  ASSERT_TRUE(t->write_memo("tiny", b2, &b3).ok());
  EXPECT_GT(b3, b2) << "a shorter one too: the old text stays whole until the record points away";
  std::string text;
  // All three texts stay readable, each at its own block.
  ASSERT_TRUE(t->read_memo(b3, &text).ok());
  EXPECT_EQ(text, "tiny");
  ASSERT_TRUE(t->read_memo(b2, &text).ok());
  EXPECT_EQ(text, std::string(500, 'z'));
  ASSERT_TRUE(t->read_memo(b1, &text).ok());
  EXPECT_EQ(text, "short");
  ASSERT_TRUE(t->write_memo("", b3, &b3).ok());
  // Writing empty text gives block 0.
  EXPECT_EQ(b3, 0u);
}

// Records every call; refuses writes when told to.
class RecordingMaintainer : public ace::table::IndexMaintainer {
 public:
  explicit RecordingMaintainer(std::vector<std::string>* log, const std::string& path)
      : log_(log), path_(path) {}
  // Called before each write. While refuse is set, the write fails with an error naming the
  // table's path.
  Status check_writable() override {
    log_->push_back("check");
    return refuse ? Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, path_, "tag cannot be kept") : Status::success();
  }
  // A second handle reads the count from the file. On the first append it logs 0, showing the hook
  // runs after the record is written but before it is counted. If the open fails, n stays 0 as
  // well.
  Status on_append(uint32_t recno, const ace::table::RecordView& rec) override {
    // The record is in the file but not yet counted.
    std::unique_ptr<Table> other;
    uint32_t n = 0;
    if (Table::open(path_, {}, &other).ok()) other->record_count(&n);
    // Bytes 1 to 5 skip the delete flag and take the first five characters of the name.
    log_->push_back("append " + std::to_string(recno) + " counted " + std::to_string(n) + " " +
                    std::string(rec.bytes().substr(1, 5)));
    return Status::success();
  }
  Status on_update(uint32_t recno, const ace::table::RecordView& before, const ace::table::RecordView& after) override {
    log_->push_back("update " + std::to_string(recno) + " " + std::string(before.bytes().substr(1, 5)) + "->" +
                    std::string(after.bytes().substr(1, 5)));
    return Status::success();
  }
  // Public so that the test can switch it through its raw pointer after the table owns the hook.
  bool refuse = false;

 private:
  // Not owned; the vector belongs to the test.
  std::vector<std::string>* log_;
  std::string path_;
};

TEST(Table, IndexHooksSurroundWritesAndCanRefuseThem) {
  ace_test::TempDir dir;
  const std::string path = dir.path("h.dbf");
  auto t = create(path);
  std::vector<std::string> log;
  auto m = std::make_unique<RecordingMaintainer>(&log, path);
  // The raw pointer stays valid after ownership moves, for as long as t keeps the maintainer.
  RecordingMaintainer* hook = m.get();
  t->set_index_maintainer(std::move(m));
  uint32_t r;
  ASSERT_TRUE(t->append(record_named(*t, "alpha"), &r).ok());
  ASSERT_TRUE(t->write_record(1, record_named(*t, "beta")).ok());
  // "beta " keeps its trailing space because bytes 1 to 5 of the 10-wide field hold "beta" and one
  // pad character.
  EXPECT_EQ(log, (std::vector<std::string>{"check", "append 1 counted 0 alpha", "check", "update 1 alpha->beta "}));

  hook->refuse = true;
  const std::string before = ace_test::read_file(path);
  EXPECT_EQ(t->write_record(1, record_named(*t, "gamma")).code, ACE_ERR_INDEX_UNMAINTAINABLE);
  EXPECT_EQ(t->append(record_named(*t, "delta"), &r).code, ACE_ERR_INDEX_UNMAINTAINABLE);
  // Neither refused call changed any byte of the file.
  EXPECT_EQ(ace_test::read_file(path), before) << "a refused write leaves the file as it was";
}

TEST(Table, StructuralBagOpensThroughTheRegisteredFactory) {
  ace_test::TempDir dir;
  const std::string path = dir.path("bag.dbf");
  std::unique_ptr<Table> t;
  ace::table::CreateOptions co;
  co.structural_cdx = true;
  // No factory is registered yet, so the table opens with no maintainer.
  ASSERT_TRUE(Table::create(path, fields(false), co, {}, &t).ok());  // no factory: opens bare
  EXPECT_EQ(t->index_maintainer(), nullptr);
  t.reset();
  std::string seen;
  // The factory is given the bag's path and fails, so the test can check both the path and how the
  // failure spreads.
  ace::table::register_structural_bag_factory(
      [&](Table&, const std::string& bag, std::unique_ptr<ace::table::IndexMaintainer>*) {
        seen = bag;
        return Status::error(ACE_ERR_INDEX, bag, "bag is damaged");
      });
  Status s = Table::open(path, {}, &t);
  // Cleared so that later opens do not call this lambda, whose captured string goes out of scope.
  ace::table::register_structural_bag_factory(nullptr);
  // The bag shares the table's name with .cdx in place of .dbf.
  EXPECT_EQ(seen, dir.path("bag.cdx"));
  EXPECT_EQ(s.code, ACE_ERR_INDEX) << "a bag that fails to open fails the table's open";
}

}  // namespace
