// Every change the engine makes, stopped at each of its writes: through the
// File interface, the writes from the k-th on never reach the files (and,
// separately, the k-th reaches them only in part). Then a fresh engine opens
// the files, as the next process would, and finds every counted record whole
// (each field its old value or its new one), the memos the records point to
// whole, readers answering right or refusing, and every tag verifying, before
// and after it writes. Once with a structural bag, once with NTX files on a
// dBASE III table.
//
// A torn write keeps the first half of its bytes. A write of one aligned
// 512-byte sector is written whole or not at all: disks write a sector whole,
// and a killed process cannot stop a system call half-way.
//
// Each change runs twice: with the files' shared views, whose stores count as
// writes (the engine tells each one, io::File::stored; a kill may stop one
// half-way like any other), and without views, as on network volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "dbf/record.h"
#include "order/order_layer.h"
#include "order/tag_navigator.h"
#include "order/verify.h"
#include "table/table.h"

namespace fs = std::filesystem;
using namespace ace;

namespace {

// What the process sees of a file through its views: every store lands here,
// and reaches the file only as a write of the harness's. One per file, shared
// by the opens of it, as the system's cache is; it never moves, and a view
// covers no more of the file than it holds (the engine writes what lies
// past a view).
struct Image {
  static constexpr uint64_t kCapacity = 4u << 20;
  std::unique_ptr<uint8_t[]> bytes{new uint8_t[kCapacity]};
  uint64_t size = 0;  // the file's length as the process knows it
};

// Which write stops the world, counted over every file opened while it is set.
struct Crash {
  int writes = 0;
  int stop_at = 0;  // 0: none
  bool tear = false;
  bool views = false;
  // The torn write, for the check: which file, where, and whether it was a
  // store (torn by a kill, which must leave no counted record torn).
  std::string torn_path;
  uint64_t torn_offset = 0, torn_length = 0;
  bool torn_store = false;
  std::map<std::string, std::shared_ptr<Image>> images;
};
Crash g_crash;

class CrashFile : public io::File {
 public:
  explicit CrashFile(std::unique_ptr<io::File> f) : f_(std::move(f)) {}
  io::IoStatus read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return f_->read_at(offset, buf, n, got);
  }
  io::IoStatus write_at(uint64_t offset, const void* buf, size_t n) override {
    if (image_ && offset + n <= Image::kCapacity) {
      if (offset > image_->size) std::memset(image_->bytes.get() + image_->size, 0, static_cast<size_t>(offset - image_->size));
      std::memcpy(image_->bytes.get() + offset, buf, n);
      image_->size = std::max<uint64_t>(image_->size, offset + n);
    }
    return reach_file(offset, buf, n, false);
  }
  io::IoStatus size(uint64_t* out) override { return f_->size(out); }
  io::IoStatus truncate(uint64_t size) override {
    if (image_) image_->size = size;
    const int k = ++g_crash.writes;
    return g_crash.stop_at == 0 || k < g_crash.stop_at ? f_->truncate(size) : io::IoStatus::success();
  }
  io::IoStatus grow(uint64_t size) override {
    if (!g_crash.views) return File::grow(size);
    if (image_ && size > image_->size) {
      std::memset(image_->bytes.get() + image_->size, 0, static_cast<size_t>(size - image_->size));
      image_->size = size;
    }
    const int k = ++g_crash.writes;
    return g_crash.stop_at == 0 || k < g_crash.stop_at ? f_->grow(size) : io::IoStatus::success();
  }
  View view(uint64_t length) override {
    if (!g_crash.views) return {};
    std::shared_ptr<Image>& image = g_crash.images[path()];
    if (!image) {
      image = std::make_shared<Image>();
      uint64_t n = 0;
      if (!f_->size(&n).ok() || n > Image::kCapacity) return {};
      if (n && !f_->read_at(0, image->bytes.get(), static_cast<size_t>(n)).ok()) return {};
      image->size = n;
    }
    image_ = image;
    return {image_->bytes.get(), std::min(length, Image::kCapacity)};
  }
  void stored(uint64_t offset, size_t n) override {
    image_->size = std::max<uint64_t>(image_->size, offset + n);
    reach_file(offset, image_->bytes.get() + offset, n, true);
  }
  io::IoStatus sync() override { return f_->sync(); }
  io::IoStatus lock(uint64_t o, uint64_t l) override { return f_->lock(o, l); }
  io::IoStatus lock_shared(uint64_t o, uint64_t l) override { return f_->lock_shared(o, l); }
  io::IoStatus unlock(uint64_t o, uint64_t l) override { return f_->unlock(o, l); }
  const std::string& path() const override { return f_->path(); }

 private:
  // A write, or a store, reaching the file, as far as the world still turns.
  // A kill may stop a store anywhere, a system call not.
  io::IoStatus reach_file(uint64_t offset, const void* buf, size_t n, bool store) {
    const int k = ++g_crash.writes;
    if (g_crash.stop_at == 0 || k < g_crash.stop_at) return f_->write_at(offset, buf, n);
    const bool one_sector = !store && n == 512 && offset % 512 == 0;
    if (k == g_crash.stop_at && g_crash.tear && !one_sector && n / 2 > 0) {
      g_crash.torn_path = f_->path();
      g_crash.torn_offset = offset;
      g_crash.torn_length = n;
      g_crash.torn_store = store;
      return f_->write_at(offset, buf, n / 2);
    }
    return io::IoStatus::success();  // the process is gone; it cannot tell
  }

  std::unique_ptr<io::File> f_;
  std::shared_ptr<Image> image_;
};

constexpr int kName = 0, kAmount = 1, kNote = 2;
constexpr uint32_t kBaseRecords = 120;

double random_amount(std::mt19937& rng) { return static_cast<double>(rng() % 100000); }

std::string random_name(std::mt19937& rng) {
  // Few shared prefixes, so leaves hold few keys and split soon.
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>('A' + rng() % 26));
  return s;
}

std::string record(table::Table& t, const std::string& name, double amount) {
  const auto& h = t.header();
  std::string rec = dbf::blank_record(h);
  dbf::put_text(h, &rec, h.fields[kName], name);
  dbf::put_number(h, &rec, h.fields[kAmount], amount);
  return rec;
}

struct Scenario {
  const char* what;
  bool whole_appends;  // appended records are written whole
  std::function<void(table::Table&)> run;
  bool exclusive = false;  // the table opened exclusive: its records go into its view
};

class CrashHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    order::register_order_layer();
    // One folder per process: two test runs on one machine must not share it.
    // In memory where the system has a folder there: the runs are many, and
    // the syncs of their sessions cost milliseconds on a disk.
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    const fs::path root = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    dir_ = root / ("crash_harness_" + std::string(ntx_ ? "ntx_" : "") + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "base");
    make_base();
  }
  void TearDown() override {
    io::set_file_wrapper({});
    fs::remove_all(dir_);
  }

  std::string base_path() const { return (dir_ / "base" / "t.dbf").string(); }
  std::string work_path() const { return (dir_ / "work" / "t.dbf").string(); }

  // An order's file: the structural bag (empty), or NAME.ntx beside the table.
  std::string order_file(const std::string& table_path, const char* name) const {
    return ntx_ ? (fs::path(table_path).parent_path() / (std::string(name) + ".ntx")).string() : "";
  }
  // The NTX files, which nothing in the table names, opened with it.
  void open_orders(table::Table& t) const {
    if (!ntx_) return;
    for (const char* name : {"NAME", "AMOUNT"}) {
      Status s = order::orders_of(t).open_bag(order_file(t.path(), name), false);
      // A reader refused here refuses as it walks: the check says which.
      if (!s.ok() && !t.read_only()) ADD_FAILURE() << s.text;
    }
  }

  // NAME C 8, AMOUNT N 8, NOTE M; tags NAME on UPPER(NAME) and AMOUNT on
  // AMOUNT for live records only, built in bulk (full leaves: any insert splits).
  void make_base() {
    std::vector<dbf::FieldDesc> f(3);
    f[kName].name = "NAME";
    f[kName].type = dbf::FieldType::Character;
    f[kName].length = 8;
    f[kAmount].name = "AMOUNT";
    f[kAmount].type = dbf::FieldType::Numeric;
    f[kAmount].length = 8;
    f[kNote].name = "NOTE";
    f[kNote].type = dbf::FieldType::Memo;
    table::OpenOptions ex;
    ex.exclusive = true;
    table::CreateOptions co;
    if (ntx_) co.memo_kind = dbf::MemoKind::Dbt3;
    std::unique_ptr<table::Table> t;
    ASSERT_TRUE(table::Table::create(base_path(), f, co, ex, &t).ok());
    std::mt19937 rng(3);
    for (uint32_t i = 1; i <= kBaseRecords; ++i) {
      std::string rec = record(*t, random_name(rng), random_amount(rng));
      if (i % 10 == 0) {
        uint32_t block;
        ASSERT_TRUE(t->write_memo("note of record " + std::to_string(i), 0, &block).ok());
        dbf::put_memo_block(t->header(), &rec, t->header().fields[kNote], block);
      }
      if (i % 15 == 0) rec[0] = static_cast<char>(dbf::kDeletedFlag);
      uint32_t r;
      ASSERT_TRUE(t->append(rec, &r, table::Table::NewRecord::Unlocked).ok());
    }
    size_t n;
    auto& o = order::orders_of(*t);
    ASSERT_TRUE(o.create_order(order_file(base_path(), "NAME"), {"NAME", "UPPER(NAME)", "", false, false}, &n).ok());
    ASSERT_TRUE(
        o.create_order(order_file(base_path(), "AMOUNT"), {"AMOUNT", "AMOUNT", ".NOT. DELETED()", false, false}, &n)
            .ok());
  }

  void copy_base() {
    fs::remove_all(dir_ / "work");
    fs::copy(dir_ / "base", dir_ / "work");
  }

  static std::vector<std::string> records_of(table::Table& t) {
    uint32_t n = 0;
    EXPECT_TRUE(t.record_count(&n).ok());
    std::vector<std::string> out(n);
    for (uint32_t r = 1; r <= n; ++r) EXPECT_TRUE(t.read_record(r, &out[r - 1]).ok());
    return out;
  }

  // Runs the scenario on a fresh copy, its writes stopped from `stop_at` on
  // (0: none); the tables are closed again before the world resumes.
  int run(const Scenario& sc, bool views, int stop_at, bool tear) {
    copy_base();
    g_crash = Crash{};
    g_crash.stop_at = stop_at;
    g_crash.tear = tear;
    g_crash.views = views;
    io::set_file_wrapper([](std::unique_ptr<io::File> f) { return std::make_unique<CrashFile>(std::move(f)); });
    {
      table::OpenOptions o;
      o.exclusive = sc.exclusive;
      std::unique_ptr<table::Table> t;
      if (table::Table::open(work_path(), o, &t).ok()) {
        open_orders(*t);
        sc.run(*t);
      }
    }
    io::set_file_wrapper({});
    if (stop_at == 0) {
      // Every store was told: what the files hold is what the process saw.
      for (const auto& [path, image] : g_crash.images) {
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(file.size(), image->size) << path;
        EXPECT_TRUE(file.compare(0, file.size(), reinterpret_cast<const char*>(image->bytes.get()),
                                 static_cast<size_t>(std::min<uint64_t>(file.size(), image->size))) == 0)
            << path << ": a store the file never got";
      }
    }
    g_crash.images.clear();
    return g_crash.writes;
  }

  // Whether the torn write hit record r's bytes. A store a kill cut short
  // must not have: a counted record is written by a system call, or out of
  // the count while it is stored.
  bool torn_over(const table::Table& t, uint32_t r) const {
    if (g_crash.torn_path != t.path() || g_crash.torn_store) return false;
    const auto& h = t.header();
    const uint64_t at = h.header_length + uint64_t(r - 1) * h.record_length;
    return g_crash.torn_offset < at + h.record_length && at < g_crash.torn_offset + g_crash.torn_length;
  }

  // The next process's view: records whole, readers right or refusing, tags
  // verifying before and after a write of its own.
  void check(const Scenario& sc, const std::vector<std::string>& before, const std::vector<std::string>& after,
             const std::vector<std::string>& memo_before, const std::vector<std::string>& memo_after) {
    {
      // A reader that may not write: the right order, or a clear refusal.
      table::OpenOptions ro;
      ro.read_only = true;
      std::unique_ptr<table::Table> t;
      ASSERT_TRUE(table::Table::open(work_path(), ro, &t).ok());
      open_orders(*t);
      auto& orders = order::orders_of(*t);
      order::TagNavigator nav(*t, orders, orders.find_order("NAME"));
      uint32_t r = 0;
      Status s = nav.first(&r);
      if (s.ok()) {
        std::vector<std::string> recs = records_of(*t);
        std::vector<std::pair<std::string, uint32_t>> want;
        for (uint32_t i = 1; i <= recs.size(); ++i) {
          std::string k = dbf::get_text(t->header(), recs[i - 1], t->header().fields[kName]);
          for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          want.emplace_back(k, i);
        }
        std::sort(want.begin(), want.end());
        std::vector<uint32_t> got;
        for (; s.ok() && r != 0; s = nav.next(r, &r)) got.push_back(r);
        ASSERT_TRUE(s.ok()) << s.text;
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i].second) << "entry " << i;
      } else {
        ASSERT_NE(s.text.find("unfinished"), std::string::npos) << s.text;
      }
    }
    std::unique_ptr<table::Table> t;
    ASSERT_TRUE(table::Table::open(work_path(), {}, &t).ok());
    open_orders(*t);
    const auto& h = t->header();
    std::vector<std::string> now = records_of(*t);
    ASSERT_GE(now.size(), before.size());
    ASSERT_LE(now.size(), after.size());
    const std::string blank = dbf::blank_record(h);
    for (uint32_t r = 1; r <= now.size(); ++r) {
      const std::string& old = r <= before.size() ? before[r - 1] : blank;
      const std::string& neu = after[r - 1];
      if (r > before.size() && sc.whole_appends) {
        ASSERT_EQ(now[r - 1], neu) << "appended record " << r << " not whole";
        continue;
      }
      // The deletion flag and each field: old or new; a record torn in its
      // write, byte by byte.
      const bool torn = torn_over(*t, r);
      std::vector<std::pair<size_t, size_t>> parts{{0, 1}};
      for (const auto& f : h.fields) parts.emplace_back(f.offset, f.length);
      if (torn) {
        parts.clear();
        for (size_t b = 0; b < h.record_length; ++b) parts.emplace_back(b, 1);
      }
      for (auto [at, len] : parts) {
        std::string_view got(now[r - 1].data() + at, len);
        ASSERT_TRUE(got == std::string_view(old.data() + at, len) || got == std::string_view(neu.data() + at, len))
            << "record " << r << " bytes from " << at;
      }
      // The memo it points to is whole.
      const auto& nf = h.fields[kNote];
      const uint32_t block = dbf::memo_block(h, now[r - 1], nf);
      if (block != 0 && !torn) {
        std::string text;
        ASSERT_TRUE(t->read_memo(block, &text).ok()) << "record " << r;
        const bool was_old = block == dbf::memo_block(h, old, nf);
        ASSERT_EQ(text, was_old ? memo_before[r - 1] : memo_after[r - 1]) << "record " << r;
      }
    }
    auto& orders = order::orders_of(*t);
    std::vector<order::VerifyProblem> problems;
    Status s = order::verify_orders(orders, &problems);
    ASSERT_TRUE(s.ok()) << s.text;
    for (auto& p : problems) ADD_FAILURE() << order::describe(p);
    ASSERT_TRUE(problems.empty());
    uint32_t r;
    ASSERT_TRUE(t->append(record(*t, "ZZAFTER", 7), &r, table::Table::NewRecord::Unlocked).ok());
    ASSERT_EQ(r, now.size() + 1);
    s = order::verify_orders(orders, &problems);
    ASSERT_TRUE(s.ok()) << s.text;
    ASSERT_TRUE(problems.empty()) << order::describe(problems.front());
  }

  static std::vector<std::string> memos_of(table::Table& t, const std::vector<std::string>& recs) {
    std::vector<std::string> out;
    for (auto& rec : recs) {
      std::string text;
      uint32_t b = dbf::memo_block(t.header(), rec, t.header().fields[kNote]);
      if (b) {
        EXPECT_TRUE(t.read_memo(b, &text).ok());
      }
      out.push_back(text);
    }
    return out;
  }

  void exhaust(const Scenario& sc) {
    for (bool views : {true, false}) {
      exhaust(sc, views);
      if (HasFatalFailure()) return;
    }
  }

  void exhaust(const Scenario& sc, bool views) {
    SCOPED_TRACE(std::string(sc.what) + (views ? ", views" : ", no views"));
    std::vector<std::string> before, after, memo_before, memo_after;
    {
      std::unique_ptr<table::Table> t;
      ASSERT_TRUE(table::Table::open(base_path(), {}, &t).ok());
      before = records_of(*t);
      memo_before = memos_of(*t, before);
    }
    const int writes = run(sc, views, 0, false);
    ASSERT_GT(writes, 0);
    if (HasFailure()) return;
    {
      std::unique_ptr<table::Table> t;
      ASSERT_TRUE(table::Table::open(work_path(), {}, &t).ok());
      after = records_of(*t);
      memo_after = memos_of(*t, after);
      memo_before.resize(after.size());
    }
    // Every write, or an even spread of them, first and last included, where a
    // change makes more than max_stops_.
    std::vector<int> stops;
    if (max_stops_ > 1 && writes > max_stops_) {
      for (int i = 0; i < max_stops_; ++i)
        stops.push_back(1 + static_cast<int>(int64_t(i) * (writes - 1) / (max_stops_ - 1)));
    } else {
      for (int k = 1; k <= writes; ++k) stops.push_back(k);
    }
    for (int k : stops) {
      for (bool tear : {false, true}) {
        SCOPED_TRACE("stopped at write " + std::to_string(k) + " of " + std::to_string(writes) +
                     (tear ? ", torn" : ""));
        run(sc, views, k, tear);
        check(sc, before, after, memo_before, memo_after);
        if (HasFatalFailure()) return;
      }
    }
  }

  fs::path dir_;
  bool ntx_ = false;
  int max_stops_ = 0;  // 0: every write
};

class CrashHarnessNtx : public CrashHarness {
 protected:
  void SetUp() override {
    ntx_ = true;
    // NTX pages are 1 KB and uncompressed: a tag added or leaves merged make
    // hundreds of writes, each stop a run and a check of its own.
#ifdef _WIN32
    max_stops_ = 12;
#else
    max_stops_ = 40;
#endif
    CrashHarness::SetUp();
  }
};

// Records picked from the base table by a fixed draw: scenarios touch distinct
// records, so each ends with one new value per field.
std::vector<uint32_t> picks(size_t n, unsigned seed) {
  std::vector<uint32_t> all(kBaseRecords);
  for (uint32_t i = 0; i < kBaseRecords; ++i) all[i] = i + 1;
  std::shuffle(all.begin(), all.end(), std::mt19937(seed));
  all.resize(n);
  return all;
}

void update(table::Table& t, uint32_t r, const std::function<void(std::string*)>& change) {
  std::string rec;
  if (!t.read_record(r, &rec).ok() || !t.lock_record(r).ok()) return;
  change(&rec);
  t.write_record(r, rec);
  t.unlock_record(r);
}

std::vector<Scenario> scenarios() {
  const auto whole_appends = [](table::Table& t) {
    std::mt19937 rng(11);
    for (int i = 0; i < 3; ++i) {
      uint32_t r;
      t.append(record(t, random_name(rng), random_amount(rng)), &r, table::Table::NewRecord::Unlocked);
    }
  };
  // What the C interface's append does: under one hold of the header lock
  // the last record's fields go in (held back, to go out with the new record)
  // and the next blank record is added, its blank keys the last one's, moved.
  const auto c_interface_appends = [](table::Table& t) {
    std::mt19937 rng(14);
    uint32_t r = 0;
    for (int i = 0; i < 3; ++i) {
      if (!t.hold_header().ok()) return;
      table::IndexMaintainer* m = t.index_maintainer();
      m->hold_change();
      t.hold_back_next_write();
      // In the second round a blank record comes between, as another
      // appender's would: the keys cannot move past its own, so the new
      // ones go in and the old come out when the change is released.
      uint32_t between = 0;
      if (i == 1) t.append("", &between);
      if (r != 0) t.write_record(r, record(t, random_name(rng), random_amount(rng)));
      uint32_t next = 0;
      const bool added = t.append("", &next).ok();
      t.write_held_back();
      m->release_change();
      t.release_header_and_records_but(added ? next : 0);
      if (!added) return;
      r = next;
    }
    t.write_record(r, record(t, random_name(rng), random_amount(rng)));
    t.unlock_record(r);
  };
  return {
      {"whole-record appends", true, whole_appends},
      {"blank appends, then their fields", false,
       [](table::Table& t) {
         std::mt19937 rng(12);
         for (int i = 0; i < 2; ++i) {
           uint32_t r;
           if (!t.append("", &r).ok()) return;
           t.write_record(r, record(t, random_name(rng), random_amount(rng)));
           t.unlock_record(r);
         }
       }},
      {"blank appends, each one's fields written with the next append as one index change", false,
       c_interface_appends},
      {"key fields changed", false,
       [](table::Table& t) {
         std::mt19937 rng(13);
         for (uint32_t r : picks(3, 1))
           update(t, r, [&](std::string* rec) {
             dbf::put_text(t.header(), rec, t.header().fields[kName], random_name(rng));
             dbf::put_number(t.header(), rec, t.header().fields[kAmount], random_amount(rng));
           });
       }},
      {"delete and recall", false,
       [](table::Table& t) {
         // Record 15 is deleted in the base table, 7 is not.
         t.lock_record(7);
         t.set_deleted(7, true);
         t.lock_record(15);
         t.set_deleted(15, false);
         t.unlock_all();
       }},
      {"memo writes", false,
       [](table::Table& t) {
         // Record 10's memo is rewritten shorter, 11 gets its first (700 bytes).
         for (uint32_t r : {10u, 11u}) {
           uint32_t block = 0;
           std::string rec;
           if (!t.read_record(r, &rec).ok() || !t.lock_record(r).ok()) return;
           const auto& nf = t.header().fields[kNote];
           if (!t.write_memo(std::string(r == 10 ? 5 : 700, static_cast<char>('a' + r % 26)),
                             dbf::memo_block(t.header(), rec, nf),
                             &block)
                    .ok())
             return;
           dbf::put_memo_block(t.header(), &rec, nf, block);
           dbf::put_text(t.header(), &rec, t.header().fields[kName], "MEMO" + std::to_string(r));
           t.write_record(r, rec);
         }
         t.unlock_all();
       }},
      {"a tag added", false,
       [](table::Table& t) {
         size_t n;
         // On an NTX table a file of its own, built beside its name and renamed.
         const bool ntx = t.header().version == dbf::kDbase3Memo;
         order::orders_of(t).create_order(
             ntx ? (fs::path(t.path()).parent_path() / "BOTH.ntx").string() : "",
             {"BOTH", "STR(AMOUNT,8)+NAME", "", false, false}, &n);
       }},
      {"keys moved out of one leaf until it merges", false,
       [](table::Table& t) {
         // The lowest names move to the top: their leaf thins out and merges.
         std::vector<std::pair<std::string, uint32_t>> by_name;
         for (uint32_t r = 1; r <= kBaseRecords; ++r) {
           std::string rec;
           if (!t.read_record(r, &rec).ok()) return;
           by_name.emplace_back(dbf::get_text(t.header(), rec, t.header().fields[kName]), r);
         }
         std::sort(by_name.begin(), by_name.end());
         for (size_t i = 0; i < 30; ++i)
           update(t, by_name[i].second, [&](std::string* rec) {
             dbf::put_text(t.header(), rec, t.header().fields[kName], "ZZ" + std::to_string(100 + i));
           });
       }},
      // Exclusive: the records go into the table's view, the table and the
      // bag grown ahead of them and cut back as the table closes.
      {"whole-record appends, exclusive", true, whole_appends, true},
      {"blank appends as one index change each, exclusive", false, c_interface_appends, true},
  };
}

TEST_F(CrashHarness, EveryWriteOfEveryChange) {
  for (const Scenario& sc : scenarios()) {
    exhaust(sc);
    if (HasFatalFailure()) return;
  }
}

TEST_F(CrashHarnessNtx, WritesSpreadOverEveryChange) {
  for (const Scenario& sc : scenarios()) {
    exhaust(sc);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
