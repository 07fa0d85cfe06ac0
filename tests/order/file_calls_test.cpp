// What appends cost in calls to the system, on a table with a character and a
// numeric tag: the bag's pages and the table's count go through shared views
// where the system offers them (Linux and Windows alike), so a shared append
// writes its record and little else besides the header lock, and an exclusive
// one, whose records and new pages go into views of files grown ahead of
// them, makes no call at all but the few that grow the files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "dbf/record.h"
#include "ace32.h"
#include "io/file_calls.h"
#include "dbf/lock_offsets.h"
#include "order/order_layer.h"
#include "order/tag_navigator.h"
#include "table/table.h"

namespace fs = std::filesystem;
using namespace ace;
using ace::io::FileCall;

namespace {

std::unique_ptr<table::Table> tagged_table(const std::string& path, bool exclusive) {
  dbf::FieldDesc name, amount;
  name.name = "NAME";
  name.type = dbf::FieldType::Character;
  name.length = 20;
  amount.name = "AMOUNT";
  amount.type = dbf::FieldType::Numeric;
  amount.length = 12;
  amount.decimals = 2;
  table::OpenOptions ex;
  ex.exclusive = true;
  std::unique_ptr<table::Table> t;
  Status s = table::Table::create(path, {name, amount}, {}, ex, &t);
  EXPECT_TRUE(s.ok()) << s.text;
  if (!s.ok()) return nullptr;
  size_t number = 0;
  for (const char* tag : {"NAME", "AMOUNT"}) {
    s = order::orders_of(*t).create_order("", {tag, tag, "", false, false}, &number);
    EXPECT_TRUE(s.ok()) << s.text;
  }
  t.reset();
  table::OpenOptions o;
  o.exclusive = exclusive;
  s = table::Table::open(path, o, &t);
  EXPECT_TRUE(s.ok()) << s.text;
  return t;
}

}  // namespace

TEST(FileCalls, AnAppendWritesItsRecordAndLittleElse) {
  const char* views = std::getenv("ACE_FILE_VIEWS");
  const char* shared = std::getenv("ACE_SHARED_FILES");
  if ((views && std::string(views) == "0") || (shared && std::string(shared) == "1"))
    GTEST_SKIP() << "no views: the files are taken for files on a network volume, or views are off";
  order::register_order_layer();
  const fs::path dir = fs::temp_directory_path() / "order_file_calls";
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case { bool exclusive; double locks, writes; };
  for (const Case c : {Case{true, 0, 0}, Case{false, 1, 1}}) {
    SCOPED_TRACE(c.exclusive ? "exclusive" : "shared");
    auto t = tagged_table((dir / (c.exclusive ? "ex.dbf" : "sh.dbf")).string(), c.exclusive);
    ASSERT_TRUE(t);
    std::string rec = dbf::blank_record(t->header());
    auto append = [&](long i) {
      char name[32];
      std::snprintf(name, sizeof name, "NAME%07ld", (i * 7919) % 1000003);
      dbf::put_text(t->header(), &rec, t->header().fields[0], name);
      dbf::put_number(t->header(), &rec, t->header().fields[1], static_cast<double>(i % 1000) * 1.5);
      uint32_t r = 0;
      Status s = t->append(rec, &r, table::Table::NewRecord::Unlocked);
      ASSERT_TRUE(s.ok()) << s.text;
    };
    for (long i = 0; i < 300; ++i) append(i);
    const long n = 2000;
    const io::FileCallCounts before = io::file_call_counts();
    for (long i = 300; i < 300 + n; ++i) append(i);
    const io::FileCallCounts d = io::file_call_counts() - before;
    auto per = [&](FileCall k) { return static_cast<double>(d[k]) / n; };
    // Shared: one write of the record; the bag's new pages go out through
    // the system once each (a few in a hundred appends); the view is made
    // again as the bag grows on Windows. Exclusive: the files grow, and are
    // mapped again on Windows, a few times in the whole run.
    EXPECT_LE(per(FileCall::Write), c.writes + 0.1);
    EXPECT_GE(per(FileCall::Write), c.writes);
    EXPECT_EQ(per(FileCall::Lock), c.locks);
    EXPECT_EQ(per(FileCall::Unlock), c.locks);
    EXPECT_LE(per(FileCall::Read), 0.05);
    EXPECT_LE(per(FileCall::Size) + per(FileCall::Map), c.exclusive ? 0.01 : 0.2);
    EXPECT_LE(per(FileCall::Grow), c.exclusive ? 0.01 : 0.0);
    // Nothing waits for the disk: the table's journal covers a power cut.
    EXPECT_EQ(d[FileCall::Sync], 0u);
    if (!c.exclusive) {
      // A second writer of the session leaves before the first: on Windows
      // what it stored through its views goes to the system first, for the
      // last member's sync to cover; elsewhere the system has it already.
      std::unique_ptr<table::Table> other;
      ASSERT_TRUE(table::Table::open(t->path(), {}, &other).ok());
      uint32_t r = 0;
      ASSERT_TRUE(other->append(rec, &r, table::Table::NewRecord::Unlocked).ok());
      const uint64_t syncs = io::file_call_counts()[FileCall::Sync];
      other.reset();
#ifdef _WIN32
      EXPECT_GE(io::file_call_counts()[FileCall::Sync] - syncs, 1u);
#else
      EXPECT_EQ(io::file_call_counts()[FileCall::Sync] - syncs, 0u);
#endif
    }
    std::printf("%s: per append %.3f writes, %.3f reads, %.3f locks, %.3f unlocks, %.3f sizes, %.3f maps, %.3f grows\n",
                c.exclusive ? "exclusive" : "shared", per(FileCall::Write), per(FileCall::Read), per(FileCall::Lock),
                per(FileCall::Unlock), per(FileCall::Size), per(FileCall::Map), per(FileCall::Grow));
  }
  fs::remove_all(dir);
}

// Through the C interface: appends wait for the disk only when the table was
// opened synchronous: for the last record's fields, the new record, and the
// count that covers it. Opened exclusive, they call nothing at all: the last
// record's fields go into the view too, out of the count while they do.
TEST(FileCalls, SynchronousAppendsWaitForTheDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "the C interface runs in ACE32.dll here, which counts its calls apart from this program";
#endif
  order::register_order_layer();
  const fs::path dir = fs::temp_directory_path() / "order_file_calls_sync";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "s.dbf").string();
  ACE_HANDLE h = 0;
  ASSERT_EQ(ace_create_table(path.c_str(), "s", "NAME,C,20;NOTE,M", ACE_TABLE_CDX, 0, &h), ACE_OK);
  ASSERT_EQ(ace_close_table(h), ACE_OK);
  for (const uint16_t mode : {uint16_t(0), uint16_t(ACE_OPEN_SYNCHRONOUS), uint16_t(ACE_OPEN_EXCLUSIVE)}) {
    const bool synchronous = mode == ACE_OPEN_SYNCHRONOUS;
    SCOPED_TRACE(synchronous ? "synchronous" : mode ? "exclusive" : "default");
    ASSERT_EQ(ace_open_table(path.c_str(), "s", ACE_TABLE_CDX, mode, &h), ACE_OK);
    ASSERT_EQ(ace_append(h), ACE_OK);  // the session starts: its journal is synced once
    const io::FileCallCounts before = io::file_call_counts();
    const int n = 20;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(ace_set_string(h, 1, "name", 4), ACE_OK);
      ASSERT_EQ(ace_append(h), ACE_OK);
    }
    const io::FileCallCounts d = io::file_call_counts() - before;
    if (synchronous) {
      EXPECT_GE(d[FileCall::Sync], 2u * n);
      EXPECT_LE(d[FileCall::Sync], 3u * n + 2);
    } else {
      EXPECT_EQ(d[FileCall::Sync], 0u);
    }
    const char* views = std::getenv("ACE_FILE_VIEWS");
    const char* remote = std::getenv("ACE_SHARED_FILES");
    if (mode == ACE_OPEN_EXCLUSIVE && !(views && std::string(views) == "0") && !(remote && std::string(remote) == "1")) {
      EXPECT_EQ(d.io(), 0u) << "reads, writes, locks and sizes";
    }
    ASSERT_EQ(ace_close_table(h), ACE_OK);
  }
  fs::remove_all(dir);
}

// A reader that may not write outlives a session of writers that ended
// without closing (killed): it reads the table as mended, in memory, and it
// mends it once, not again at every step of a walk.
TEST(FileCalls, AReaderMendsAnEndedSessionOnce) {
  order::register_order_layer();
  const fs::path dir = fs::temp_directory_path() / "order_file_calls_ended";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto w = tagged_table((dir / "e.dbf").string(), false);
  ASSERT_TRUE(w);
  std::string rec = dbf::blank_record(w->header());
  const uint32_t n = 3000;
  for (uint32_t i = 0; i < n; ++i) {
    dbf::put_text(w->header(), &rec, w->header().fields[0], "N" + std::to_string((i * 7919) % 10007));
    uint32_t r = 0;
    ASSERT_TRUE(w->append(rec, &r, table::Table::NewRecord::Unlocked).ok());
  }
  table::OpenOptions ro;
  ro.read_only = true;
  std::unique_ptr<table::Table> r;
  ASSERT_TRUE(table::Table::open(w->path(), ro, &r).ok());
  // The writers' session ends as a kill ends it: its byte let go, its
  // journal and the bag's mark left behind.
  ASSERT_TRUE(w->file().unlock(table::kSessionOffset, 1).ok());
  order::TableOrders& orders = order::orders_of(*r);
  order::TagNavigator walk(*r, orders, orders.find_order("NAME"));
  const io::FileCallCounts before = io::file_call_counts();
  uint32_t recno = 0, seen = 0;
  Status s;
  for (s = walk.first(&recno); s.ok() && recno != 0; s = walk.next(recno, &recno)) ++seen;
  ASSERT_TRUE(s.ok()) << s.text;
  EXPECT_EQ(seen, n);
  const io::FileCallCounts d = io::file_call_counts() - before;
  // About two reads a step, one of them the record the walk confirms, and the
  // mending's once; mended again at every step, it was 1,500 times that.
  EXPECT_LE(d[FileCall::Read], 3u * n) << "reads of the walk of " << n << " records";
  r.reset();
  w.reset();
  fs::remove_all(dir);
}
