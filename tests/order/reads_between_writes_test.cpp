// A reader whose reads are interleaved with changes by another open of the
// same table, at moments chosen through the File interface. First at random:
// at a chosen read of the reader's files (counted from the start of each seek
// or walk step), another table object changes a record's key, so the reader's
// later reads see a tree its earlier ones did not. Every seek of a key that
// never changed must still find its record, and every walk meet each unchanged
// record once, in order. This reaches, deterministically and in one process,
// the moments the process-level test (concurrent_reads.py) meets only by
// chance. Then each guard of a move (tag_navigator.cpp, and the refresh
// before it in bag_changes.cpp) at the one moment that needs it.
//
// Wrapped files offer no shared views: the reads go through the system, as
// they do with ACE_FILE_VIEWS=0 and on network volumes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "cdx/byte_order.h"
#include "cdx/node.h"
#include "cdx/tag.h"
#include "dbf/lock_offsets.h"
#include "dbf/record.h"
#include "order/order_layer.h"
#include "order/tag_navigator.h"
#include "io/file.h"
#include "table/table.h"

namespace fs = std::filesystem;
using namespace ace;

namespace {

// The reader's files run hooks at chosen reads and locks; the writer's files,
// where a test wraps them, can stop a change part-way.
struct Interrupt {
  // Reads: the hook runs once, at the `at`-th read after arming, or at the
  // first read of the bag's page at offset `page`.
  int reads = 0;
  int at = 0;         // 0: disarmed
  uint32_t page = 0;  // 0: disarmed
  std::function<void()> hook;
  std::function<void()> each_read;
  // Asking for the table's header lock: on_lock runs once, at the next time;
  // each_lock every time, before it is asked. Counted: every time, and the
  // looks, the times that follow a read (a reader looking whether a writer
  // is at work; a queue for the lock asks again and again, reading nothing).
  std::function<void()> on_lock;
  std::function<void()> each_lock;
  int header_locks = 0, looks = 0;
  bool read_since_lock = true;
  // Once stop_after says yes to a write of the bag, no later write of the
  // writer reaches its files: the writer stopped there, part-way.
  std::function<bool(uint64_t offset, const uint8_t* bytes, size_t n)> stop_after;
  bool stopped = false;
};
Interrupt g_interrupt;

class InterruptedFile : public io::File {
 public:
  InterruptedFile(std::unique_ptr<io::File> f, bool reader)
      : f_(std::move(f)), reader_(reader), bag_(fs::path(f_->path()).extension() == ".cdx") {}
  io::IoStatus read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    if (reader_) {
      Interrupt& i = g_interrupt;
      i.read_since_lock = true;
      if (i.each_read) i.each_read();
      if ((i.at != 0 && ++i.reads == i.at) || (i.page != 0 && bag_ && offset == i.page)) {
        i.at = 0;
        i.page = 0;
        i.hook();
      }
    }
    return f_->read_at(offset, buf, n, got);
  }
  io::IoStatus write_at(uint64_t offset, const void* buf, size_t n) override {
    if (reader_) return f_->write_at(offset, buf, n);
    if (g_interrupt.stopped) return io::IoStatus::success();  // not yet: the writer is stopped
    io::IoStatus s = f_->write_at(offset, buf, n);
    if (bag_ && g_interrupt.stop_after && g_interrupt.stop_after(offset, static_cast<const uint8_t*>(buf), n))
      g_interrupt.stopped = true;
    return s;
  }
  io::IoStatus size(uint64_t* out) override { return f_->size(out); }
  io::IoStatus truncate(uint64_t size) override { return f_->truncate(size); }
  io::IoStatus sync() override { return f_->sync(); }
  io::IoStatus lock(uint64_t o, uint64_t l) override {
    if (reader_ && o == table::kHeaderLockOffset) {
      Interrupt& i = g_interrupt;
      ++i.header_locks;
      if (i.read_since_lock) ++i.looks;
      i.read_since_lock = false;
      if (i.on_lock) std::exchange(i.on_lock, {})();
      if (i.each_lock) i.each_lock();
    }
    return f_->lock(o, l);
  }
  io::IoStatus lock_shared(uint64_t o, uint64_t l) override { return f_->lock_shared(o, l); }
  io::IoStatus unlock(uint64_t o, uint64_t l) override { return f_->unlock(o, l); }
  const std::string& path() const override { return f_->path(); }

 private:
  std::unique_ptr<io::File> f_;
  bool reader_;
  bool bag_;
};

// Wraps every file opened from now on, as the reader's or as the writer's.
void wrap_files(bool reader) {
  io::set_file_wrapper(
      [reader](std::unique_ptr<io::File> f) { return std::make_unique<InterruptedFile>(std::move(f), reader); });
}

constexpr uint32_t kRecords = 400, kStable = 200;  // records above kStable change

std::string stable_key(uint32_t r) {
  char k[12];
  std::snprintf(k, sizeof k, "K%05u", static_cast<unsigned>(r));
  return k;
}

// A change by another open: record r's key becomes `key`.
void set_key(table::Table& t, uint32_t r, const std::string& key) {
  std::string rec;
  ASSERT_TRUE(t.read_record(r, &rec).ok());
  dbf::put_text(t.header(), &rec, t.header().fields[0], key);
  ASSERT_TRUE(t.lock_record(r).ok());
  Status s = t.write_record(r, rec);
  ASSERT_TRUE(s.ok()) << s.text;
  ASSERT_TRUE(t.unlock_record(r).ok());
}

class ReadsBetweenWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    order::register_order_layer();
    // A folder per test: ctest runs them side by side.
    dir_ = fs::temp_directory_path() / (std::string("reads_between_writes_") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::vector<dbf::FieldDesc> f(1);
    f[0].name = "NAME";
    f[0].type = dbf::FieldType::Character;
    f[0].length = 10;
    table::OpenOptions ex;
    ex.exclusive = true;
    std::unique_ptr<table::Table> t;
    ASSERT_TRUE(table::Table::create(path(), f, {}, ex, &t).ok());
    for (uint32_t i = 1; i <= kRecords; ++i) {
      std::string rec = dbf::blank_record(t->header());
      dbf::put_text(t->header(), &rec, t->header().fields[0], stable_key(i));
      uint32_t r;
      ASSERT_TRUE(t->append(rec, &r, table::Table::NewRecord::Unlocked).ok());
    }
    size_t n;
    ASSERT_TRUE(order::orders_of(*t).create_order("", {"NAME", "NAME", "", false, false}, &n).ok());
  }
  void TearDown() override {
    g_interrupt = Interrupt{};
    io::set_file_wrapper({});
    fs::remove_all(dir_);
  }
  std::string path() const { return (dir_ / "t.dbf").string(); }
  // The reader's open, with its files wrapped, and the writer's, wrapped as a
  // writer's when asked.
  void open_both(std::unique_ptr<table::Table>* reader, std::unique_ptr<table::Table>* writer,
                 bool wrap_writer = false, table::OpenOptions reader_options = {}) {
    wrap_files(true);
    ASSERT_TRUE(table::Table::open(path(), reader_options, reader).ok());
    if (wrap_writer) wrap_files(false);
    else io::set_file_wrapper({});
    ASSERT_TRUE(table::Table::open(path(), {}, writer).ok());
    io::set_file_wrapper({});
  }

  fs::path dir_;
};

// A seek of the NAME order through t's navigator, as ace_seek makes it.
struct Seek {
  Status status;
  uint32_t at = 0;
  bool found = false;
  bool gave(uint32_t r) const { return status.ok() && found && at == r; }
};
Seek seek(table::Table& t, const std::string& key) {
  auto& orders = order::orders_of(t);
  order::TagNavigator nav(t, orders, orders.find_order("NAME"));
  Seek s;
  s.status = nav.seek(key, &s.at, &s.found);
  return s;
}
std::ostream& operator<<(std::ostream& os, const Seek& s) {
  return os << (s.status.ok() ? "" : s.status.text + "; ") << (s.found ? "found, " : "not found, ") << "record "
            << s.at;
}

TEST_F(ReadsBetweenWrites, SeeksAndWalksStayRight) {
  wrap_files(true);
  std::unique_ptr<table::Table> reader;
  ASSERT_TRUE(table::Table::open(path(), {}, &reader).ok());
  io::set_file_wrapper({});
  std::unique_ptr<table::Table> writer;
  ASSERT_TRUE(table::Table::open(path(), {}, &writer).ok());

  // A change: a changing record's key moved next to a random stable key, so
  // the leaves the reader reads are patched, split and merged.
  std::mt19937 rng(16);
  long changes = 0;
  g_interrupt.hook = [&] {
    const uint32_t r = kStable + 1 + static_cast<uint32_t>(rng() % (kRecords - kStable));
    std::string key = stable_key(1 + static_cast<uint32_t>(rng() % kStable)) + std::to_string(rng() % 10000);
    ASSERT_NO_FATAL_FAILURE(set_key(*writer, r, key));
    ++changes;
  };
  auto arm = [&] {
    g_interrupt.reads = 0;
    g_interrupt.at = 1 + static_cast<int>(rng() % 6);
  };

  auto& orders = order::orders_of(*reader);
  order::TagNavigator nav(*reader, orders, orders.find_order("NAME"));
  for (int i = 1; i <= 3000; ++i) {
    const uint32_t want = 1 + static_cast<uint32_t>(rng() % kStable);
    uint32_t at = 0;
    bool found = false;
    arm();
    Status s = nav.seek(stable_key(want), &at, &found);
    ASSERT_TRUE(s.ok()) << "seek " << i << ": " << s.text;
    ASSERT_TRUE(found && at == want) << "seek " << i << " of record " << want << " gave " << at;
    if (i % 300 != 0) continue;
    // A walk, with a change in the middle of every step.
    const bool down = i % 600 == 0;
    std::vector<uint32_t> met;
    arm();
    s = down ? nav.first(&at) : nav.last(&at);
    for (; s.ok() && at != 0; s = down ? nav.next(at, &at) : nav.previous(at, &at)) {
      if (at <= kStable) met.push_back(at);
      arm();
    }
    ASSERT_TRUE(s.ok()) << "walk after seek " << i << ": " << s.text;
    ASSERT_EQ(met.size(), kStable) << "walk after seek " << i;
    for (uint32_t k = 0; k < kStable; ++k) ASSERT_EQ(met[k], down ? k + 1 : kStable - k) << "walk after seek " << i;
  }
  EXPECT_GT(changes, 1000);  // the hook did fire, often
}

// The tree pages of a tag (past its header), as a program that keeps only the
// lock convention changes them: through its own open of the bag, saved as
// they stand, then zeroed and put back.
struct TreePages {
  std::unique_ptr<io::File> raw;
  uint64_t from = 0;
  std::string saved;

  void save(const std::string& bag, uint64_t tag_header) {
    ASSERT_TRUE(io::open_file(bag, io::Access::ReadWrite, io::Share::DenyNone, io::Disposition::OpenExisting, &raw).ok());
    uint64_t size = 0;
    ASSERT_TRUE(raw->size(&size).ok());
    from = tag_header + 1024;
    ASSERT_LT(from, size);
    saved.assign(static_cast<size_t>(size - from), '\0');
    ASSERT_TRUE(raw->read_at(from, &saved[0], saved.size()).ok());
  }
  bool zero() {
    const std::string zeros(saved.size(), '\0');
    return raw->write_at(from, zeros.data(), zeros.size()).ok();
  }
  bool restore() { return raw->write_at(from, saved.data(), saved.size()).ok(); }
};

// Such a program at work: its own open of the table takes the header lock and
// zeroes the NAME tag's tree pages, which `pages` keeps for putting back.
void zero_name_pages_under_the_lock(const std::string& table_path, const std::string& bag, table::Table& reader,
                                    std::unique_ptr<table::Table>* other, TreePages* pages) {
  ASSERT_TRUE(table::Table::open(table_path, {}, other).ok());
  auto& orders = order::orders_of(reader);
  ASSERT_NO_FATAL_FAILURE(pages->save(bag, orders.order(orders.find_order("NAME"))->tag->header_offset()));
  ASSERT_TRUE((*other)->hold_header().ok());
  ASSERT_TRUE(pages->zero());
}

// A program that keeps the header-lock convention but knows nothing of the
// counter: it holds the header lock, leaves every tree page zeroed for a
// moment, then puts them back and lets go. A reader meeting the zeroed pages
// waits for the lock and reads again, rather than reporting damage.
TEST_F(ReadsBetweenWrites, ReaderWaitsOutAWriterThatKeepsOnlyTheHeaderLock) {
  std::unique_ptr<table::Table> reader, other;
  ASSERT_TRUE(table::Table::open(path(), {}, &reader).ok());
  auto& orders = order::orders_of(*reader);
  order::TagNavigator nav(*reader, orders, orders.find_order("NAME"));
  TreePages pages;
  ASSERT_NO_FATAL_FAILURE(zero_name_pages_under_the_lock(path(), (dir_ / "t.cdx").string(), *reader, &other, &pages));
  std::thread done([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(pages.restore());
    other->release_header();
  });
  uint32_t at = 0;
  bool found = false;
  Status s = nav.seek(stable_key(77), &at, &found);
  done.join();
  ASSERT_TRUE(s.ok()) << s.text;
  EXPECT_TRUE(found && at == 77) << at;

  // With the lock free, damage is reported as it stands.
  ASSERT_TRUE(pages.zero());
  std::unique_ptr<table::Table> late;
  ASSERT_TRUE(table::Table::open(path(), {}, &late).ok());
  auto& late_orders = order::orders_of(*late);
  order::TagNavigator fresh(*late, late_orders, late_orders.find_order("NAME"));
  EXPECT_EQ(fresh.seek(stable_key(78), &at, &found).code, ACE_ERR_INDEX);
}

// The same program lets go of the lock after the reader met its zeroed pages
// and before the reader looks at the lock: the pages are whole again, and the
// reader, finding the lock free, reads once more under it instead of
// reporting damage that is gone.
TEST_F(ReadsBetweenWrites, ReaderReadsAgainWhenTheLockWentBetweenItsReadAndItsLook) {
  wrap_files(true);
  std::unique_ptr<table::Table> reader;
  ASSERT_TRUE(table::Table::open(path(), {}, &reader).ok());
  io::set_file_wrapper({});
  auto& orders = order::orders_of(*reader);
  order::TagNavigator nav(*reader, orders, orders.find_order("NAME"));
  std::unique_ptr<table::Table> other;
  TreePages pages;
  ASSERT_NO_FATAL_FAILURE(zero_name_pages_under_the_lock(path(), (dir_ / "t.cdx").string(), *reader, &other, &pages));
  bool mended = false;
  g_interrupt.on_lock = [&] {
    EXPECT_TRUE(pages.restore());
    other->release_header();
    mended = true;
  };
  uint32_t at = 0;
  bool found = false;
  Status s = nav.seek(stable_key(77), &at, &found);
  EXPECT_TRUE(mended);  // the reader met the zeroed pages and looked at the lock
  ASSERT_TRUE(s.ok()) << s.text;
  EXPECT_TRUE(found && at == 77) << at;
}

// ---- Each guard of a move, at the moment that needs it ----------------------------

// The NAME tag's leaves in key order, with the records of their entries, as
// t's own open sees them.
struct Leaf {
  uint32_t offset;
  std::vector<uint32_t> recnos;
};
std::vector<Leaf> leaves_of(table::Table& t) {
  auto& orders = order::orders_of(t);
  EXPECT_TRUE(orders.refresh().ok());
  cdx::Tag& tag = *orders.order(orders.find_order("NAME"))->tag;
  std::vector<Leaf> out;
  cdx::Cursor c;
  cdx::Status s;
  for (s = tag.first(&c); s.ok() && c.valid; s = tag.next(&c)) {
    if (out.empty() || out.back().offset != c.leaf) out.push_back({c.leaf, {}});
    out.back().recnos.push_back(c.recno);
  }
  EXPECT_TRUE(s.ok()) << s.message;
  return out;
}

// A leaf P as the bulk build filled it (no key goes in without a split), not
// the last, and its last entry's record, whose key the parent gives for P.
struct Target {
  uint32_t leaf = 0, last = 0;
  std::set<uint32_t> leaves;  // every leaf of the tree
};
Target target(table::Table& t, size_t leaf_number) {
  std::vector<Leaf> leaves = leaves_of(t);
  Target p;
  EXPECT_GT(leaves.size(), leaf_number + 1);
  if (leaves.size() <= leaf_number) return p;
  p.leaf = leaves[leaf_number].offset;
  p.last = leaves[leaf_number].recnos.back();
  for (const Leaf& l : leaves) p.leaves.insert(l.offset);
  return p;
}

// A change that puts a key into P just ahead of its last entry's: record r's,
// the n-th moved there.
void key_into(table::Table& writer, const Target& p, uint32_t r, uint32_t n) {
  set_key(writer, r, stable_key(p.last - 1) + std::to_string(n));
}

// The leaf P's last entry has gone to, when P split with that entry not first
// in the new page (a reader that came to P by the old parent lands on
// another); 0 while it has not.
uint32_t split_past(table::Table& t, const Target& p) {
  std::vector<Leaf> leaves = leaves_of(t);
  for (const Leaf& l : leaves)
    for (size_t i = 1; i < l.recnos.size(); ++i)
      if (l.recnos[i] == p.last) return l.offset == p.leaf ? 0 : l.offset;
  return 0;
}

// The second look at the counter. The bag has a free page, as bags that have
// seen changes do: here the tag's last leaf, emptied when the keys of its
// records moved to the front. The reader has read the root, which names P for the key it seeks
// (P's last); before it reads P, another open's changes put keys into P ahead
// of that one until P splits into the free page: P keeps its lower half, the
// entry sought goes to the page on its right. P, read now, holds only keys
// below the one sought, and the step right from it lands on the new page's
// first entry: every page sound and inside the file as the reader knows it,
// the answer wrong, no error on the way. Only the counter, read again after
// the tree, tells the reader to read again.
TEST_F(ReadsBetweenWrites, SecondLookAtTheCounterCatchesALeafSplitBetweenItsParentAndIt) {
  std::unique_ptr<table::Table> reader, writer;
  ASSERT_NO_FATAL_FAILURE(open_both(&reader, &writer));
  const Target p = target(*writer, 1);
  const Leaf emptied = leaves_of(*writer).back();
  for (uint32_t r : emptied.recnos) ASSERT_NO_FATAL_FAILURE(set_key(*writer, r, "A" + std::to_string(r)));
  for (const Leaf& l : leaves_of(*writer)) ASSERT_NE(l.offset, emptied.offset);  // freed
  uint32_t split = 0;
  g_interrupt.page = p.leaf;
  g_interrupt.hook = [&] {
    for (uint32_t n = 1; n <= emptied.recnos.size() && !split; ++n) {
      ASSERT_NO_FATAL_FAILURE(key_into(*writer, p, emptied.recnos[n - 1], n));
      split = split_past(*writer, p);
    }
  };
  const Seek got = seek(*reader, stable_key(p.last));
  ASSERT_EQ(split, emptied.offset);  // P split into the free page between the root's read and its own
  EXPECT_TRUE(got.gave(p.last)) << got;
}

// The wait while the counter is odd. A writer holding the header lock stopped
// part-way through P's split: P's lower half and the new page with the upper
// half written, the root not yet told of the new page. That tree reads without
// an error and gives the wrong answer (from P to the new page's first entry),
// and the counter, odd, stays put while the reader reads it: only its being
// odd says not to read. The writer finishes (mends the bag, makes the counter
// even and lets go) once the reader has looked at the lock twice, waiting.
TEST_F(ReadsBetweenWrites, ReaderWaitsForAWriterStoppedPartWayThroughASplit) {
  std::unique_ptr<table::Table> reader, writer;
  ASSERT_NO_FATAL_FAILURE(open_both(&reader, &writer, true));
  const Target p = target(*writer, 0);
  // The new page: a leaf that was none before, to the right of P.
  g_interrupt.stop_after = [&](uint64_t offset, const uint8_t* page, size_t n) {
    return n == cdx::kPageSize && (cdx::get_le16(page) & cdx::kAttrLeaf) && cdx::get_le32(page + 4) == p.leaf &&
           !p.leaves.count(static_cast<uint32_t>(offset));
  };
  ASSERT_TRUE(writer->hold_header().ok());
  for (uint32_t n = 1; n <= kRecords - kStable && !g_interrupt.stopped; ++n)
    ASSERT_NO_FATAL_FAILURE(key_into(*writer, p, kRecords + 1 - n, n));
  ASSERT_TRUE(g_interrupt.stopped);
  bool finished = false;
  auto finish = [&] {
    finished = true;
    g_interrupt.stopped = false;
    g_interrupt.stop_after = {};
    auto& orders = order::orders_of(*writer);
    Status s = orders.begin_change(true);  // finds the bag unfinished and mends it
    ASSERT_TRUE(s.ok()) << s.text;
    orders.end_change(true);
    writer->release_header();
  };
  g_interrupt.each_read = [&] {
    if (!finished && g_interrupt.looks >= 2) finish();
  };
  const Seek got = seek(*reader, stable_key(p.last));
  const bool waited = finished;
  if (!finished) finish();
  EXPECT_TRUE(got.gave(p.last)) << got;
  EXPECT_TRUE(waited);
}

// The queue for the header lock. Writers back to back keep the counter odd at
// every look; here one change stays under way until the reader queues for the
// lock (asks for it again and again, reading nothing between), and ends then:
// in the queue a reader gets its turn between two writers. A reader that only
// looked would wait its 30 seconds out: the writer ends anyway after 300 looks.
TEST_F(ReadsBetweenWrites, ReaderQueuesForTheLockBehindWritersBackToBack) {
  std::unique_ptr<table::Table> reader, writer;
  ASSERT_NO_FATAL_FAILURE(open_both(&reader, &writer));
  auto& changes = order::orders_of(*writer);
  ASSERT_TRUE(changes.begin_change(false).ok());
  bool queued = false, ended = false;
  g_interrupt.each_lock = [&] {
    if (ended) return;
    queued = g_interrupt.header_locks > g_interrupt.looks;
    if (queued || g_interrupt.looks > 300) {
      changes.end_change(true);
      ended = true;
    }
  };
  const Seek got = seek(*reader, stable_key(77));
  EXPECT_TRUE(got.gave(77)) << got;
  EXPECT_TRUE(queued);
}

// The look at the lock that tells a live writer from one that stopped, when
// the counter is odd. A writer at work ends its change once the reader has
// looked twice: the reader waits for it and answers, and one that may write
// does not take it for a writer that stopped (it would queue for the lock to
// mend the bag, and fail the move when the writer outlasted its queue). A
// writer that stopped (its open let go of the lock, the change unfinished)
// has the bag mended at once by a reader that may write, and rebuilt in
// memory, for its own reads, by one that may not.
TEST_F(ReadsBetweenWrites, ReaderTellsALiveWriterFromOneThatStopped) {
  for (const bool read_only : {false, true}) {
    for (const bool stopped : {false, true}) {
      SCOPED_TRACE(std::string(read_only ? "read-only reader, " : "reader, ") +
                   (stopped ? "writer stopped" : "writer at work"));
      g_interrupt = Interrupt{};
      table::OpenOptions options;
      options.read_only = read_only;
      std::unique_ptr<table::Table> reader, writer;
      ASSERT_NO_FATAL_FAILURE(open_both(&reader, &writer, false, options));
      auto& changes = order::orders_of(*writer);
      ASSERT_TRUE(changes.begin_change(false).ok());
      bool ended = stopped;
      if (stopped) changes.end_change(false);
      g_interrupt.each_read = [&] {
        if (ended || g_interrupt.looks < 2) return;
        changes.end_change(true);
        ended = true;
      };
      const Seek got = seek(*reader, stable_key(77));
      const bool waited = ended;
      if (!ended) changes.end_change(true);
      EXPECT_TRUE(got.gave(77)) << got;
      EXPECT_TRUE(stopped || waited);
    }
  }
}

// The look at the lock after a damaged page. A program that keeps only the
// lock convention has zeroed the tree under the header lock; the reader meets
// the zeroed pages and looks at the lock, and at that moment the program puts
// the pages back but keeps the lock, having more to do. Told the lock is held,
// the reader waits and reads again: it answers while the program still holds
// the lock, having asked for it once, where reading under the lock would have
// had it queue behind the program.
TEST_F(ReadsBetweenWrites, ReaderMeetingDamageUnderAHeldLockWaitsRatherThanQueues) {
  wrap_files(true);
  std::unique_ptr<table::Table> reader, other;
  ASSERT_TRUE(table::Table::open(path(), {}, &reader).ok());
  io::set_file_wrapper({});
  TreePages pages;
  ASSERT_NO_FATAL_FAILURE(zero_name_pages_under_the_lock(path(), (dir_ / "t.cdx").string(), *reader, &other, &pages));
  g_interrupt.on_lock = [&] { EXPECT_TRUE(pages.restore()); };
  const Seek got = seek(*reader, stable_key(77));
  other->release_header();
  EXPECT_TRUE(got.gave(77)) << got;
  EXPECT_EQ(g_interrupt.header_locks, 1);
}

}  // namespace
