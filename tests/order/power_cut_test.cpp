// Power cuts at every stage of every kind of change (power_cut_model.h builds
// the states a cut leaves). Each run records its calls once; then, for cuts
// spread over the run, a fresh engine opens what the disk would hold, as the
// next user after the cut, and must find:
//   - a reader that may not write: every order walked right;
//   - the count at least what the last durable point (a flush; in the
//     synchronous mode every call) left, and every record one of the values
//     the run gave it since (whole in the synchronous mode; in the default
//     mode a record across a sector boundary may come back with each sector
//     from another of them), never a record that never reached the disk;
//   - every memo a record points to its own text, or an error: never another
//     text, never an empty memo for a block that was not written; those of
//     the durable point read whole;
//   - every tag verifying, and still after a write of its own, which must not
//     land on a memo block a record uses.
// Scenarios over a dBASE III table keep its orders in NTX files instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "dbf/record.h"
#include "order/order_layer.h"
#include "order/tag_navigator.h"
#include "order/verify.h"
#include "power_cut_model.h"
#include "table/journal.h"
#include "table/table.h"

namespace fs = std::filesystem;
using namespace ace;
using powercut::Event;

namespace {

constexpr int kName = 0, kAmount = 1, kNote = 2;
constexpr uint32_t kBaseRecords = 300;  // the table spans several 4 KB pages
const char* const kUnreadable = "\x01unreadable";

#ifdef _WIN32
// Every file operation goes through the Windows emulation: fewer states.
constexpr size_t kCuts = 10;
#else
constexpr size_t kCuts = 250;
#endif

std::string random_name(std::mt19937& rng) {
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>('A' + rng() % 26));
  return s;
}

std::string record(const table::Table& t, const std::string& name, double amount) {
  const auto& h = t.header();
  std::string rec = dbf::blank_record(h);
  dbf::put_text(h, &rec, h.fields[kName], name);
  dbf::put_number(h, &rec, h.fields[kAmount], amount);
  return rec;
}

// What the table holds at a point of the run: records and the memo text each
// points to (kUnreadable where it cannot be read).
struct Snapshot {
  std::vector<std::string> records, memos;
  bool durable = false;
};

Snapshot snapshot_of(table::Table& t, bool durable) {
  Snapshot s;
  s.durable = durable;
  uint32_t n = 0;
  EXPECT_TRUE(t.record_count(&n).ok());
  for (uint32_t r = 1; r <= n; ++r) {
    std::string rec, text;
    EXPECT_TRUE(t.read_record(r, &rec).ok());
    const uint32_t block = dbf::memo_block(t.header(), rec, t.header().fields[kNote]);
    if (!t.read_memo(block, &text).ok()) text = kUnreadable;
    s.records.push_back(rec);
    s.memos.push_back(text);
  }
  return s;
}

struct Writer {
  std::unique_ptr<table::Table> table;
  std::string path;
  table::OpenOptions options;
  powercut::Log* log;
  std::vector<Snapshot>* snaps;
  // The end of a call: what the table holds now is a point states are judged
  // against, durable when the options say every call is.
  void point(bool durable = false) {
    snaps->push_back(snapshot_of(*table, durable || options.synchronous));
    Event e;
    e.kind = Event::Point;
    e.point = static_cast<int>(snaps->size()) - 1;
    log->add(e);
  }
  void flush() {
    ASSERT_TRUE(table->flush().ok());
    point(true);
  }
};

struct Scenario {
  const char* what;
  bool synchronous;
  bool exclusive;
  std::function<void(Writer&)> body;
  bool ntx = false;  // a dBASE III table with NAME.ntx and AMOUNT.ntx
};

// The NTX files, which nothing in the table names, opened with it.
void open_ntx(table::Table& t, bool ntx) {
  if (!ntx) return;
  for (const char* name : {"NAME", "AMOUNT"}) {
    Status s = order::orders_of(t).open_bag((fs::path(t.path()).parent_path() / (std::string(name) + ".ntx")).string(),
                                            false);
    EXPECT_TRUE(s.ok()) << s.text;
  }
}

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    order::register_order_layer();
    // In memory where the system has a folder there: the states are many, and
    // a sync on a disk costs milliseconds.
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    const fs::path root = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    dir_ = root / ("power_cut_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "base");
    make_base();
    base_ = powercut::read_folder(dir_ / "base");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string table_in(const char* folder) const { return (dir_ / folder / "t.dbf").string(); }

  // NAME C 8, AMOUNT N 8, NOTE M; tags NAME on UPPER(NAME) and AMOUNT on
  // AMOUNT for live records, built in bulk (full leaves: inserts split).
  void make_base() {
    std::vector<dbf::FieldDesc> f(3);
    f[kName].name = "NAME";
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
    ASSERT_TRUE(table::Table::create(table_in("base"), f, co, ex, &t).ok());
    std::mt19937 rng(3);
    for (uint32_t i = 1; i <= kBaseRecords; ++i) {
      std::string rec = record(*t, random_name(rng), static_cast<double>(rng() % 100000));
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
    const std::string name_file = ntx_ ? (dir_ / "base" / "NAME.ntx").string() : "";
    const std::string amount_file = ntx_ ? (dir_ / "base" / "AMOUNT.ntx").string() : "";
    ASSERT_TRUE(o.create_order(name_file, {"NAME", "UPPER(NAME)", "", false, false}, &n).ok());
    ASSERT_TRUE(o.create_order(amount_file, {"AMOUNT", "AMOUNT", ".NOT. DELETED()", false, false}, &n).ok());
  }

  // Runs a scenario on a copy of the base folder, recording it.
  void record_run(const Scenario& sc) {
    log_ = {};
    snaps_.clear();
    fs::remove_all(dir_ / "work");
    fs::copy(dir_ / "base", dir_ / "work");
    {
      std::unique_ptr<table::Table> t;
      table::OpenOptions ro;
      ro.read_only = true;
      ASSERT_TRUE(table::Table::open(table_in("work"), ro, &t).ok());
      snaps_.push_back(snapshot_of(*t, true));
    }
    Writer run;
    run.path = table_in("work");
    run.options.exclusive = sc.exclusive;
    run.options.synchronous = sc.synchronous;
    run.log = &log_;
    run.snaps = &snaps_;
    {
      powercut::Recording recording(&log_);
      ASSERT_TRUE(table::Table::open(run.path, run.options, &run.table).ok());
      open_ntx(*run.table, sc.ntx);
      sc.body(run);
      if (HasFatalFailure()) return;
      run.table.reset();
    }
    // Closed: everything is on the disk.
    snaps_.push_back(snaps_.back());
    snaps_.back().durable = true;
    Event e;
    e.kind = Event::Point;
    e.point = static_cast<int>(snaps_.size()) - 1;
    log_.add(e);
  }

  // The snapshots a state cut at `cut` is judged against: from the last
  // durable one before the cut to the first one after it (the call under way).
  void judged(size_t cut, size_t* durable, size_t* last) const {
    *durable = 0;
    *last = snaps_.size() - 1;
    const std::vector<size_t> at = log_.points();
    for (size_t p = 0; p < at.size(); ++p) {
      const size_t snap = static_cast<size_t>(log_.events[at[p]].point);
      if (at[p] < cut && snaps_[snap].durable) *durable = snap;
      if (at[p] >= cut) {
        *last = snap;
        break;
      }
    }
  }

  // Each 512-byte sector of the record, where it lies in the file, matches
  // one of the values.
  static bool sector_mix(const std::string& got, const std::vector<const std::string*>& values, uint64_t at) {
    for (uint64_t from = at; from < at + got.size();) {
      const uint64_t to = std::min<uint64_t>((from / 512 + 1) * 512, at + got.size());
      const size_t a = static_cast<size_t>(from - at), n = static_cast<size_t>(to - from);
      bool found = false;
      for (const std::string* v : values) found = found || got.compare(a, n, *v, a, n) == 0;
      if (!found) return false;
      from = to;
    }
    return true;
  }

  void check(const Scenario& sc, size_t cut) {
    size_t d = 0, last = 0;
    judged(cut, &d, &last);
    const Snapshot& durable = snaps_[d];
    size_t most = 0;
    for (size_t i = d; i <= last; ++i) most = std::max(most, snaps_[i].records.size());
    const std::string path = table_in("state");
    {
      // A reader that may not write walks the name order right.
      table::OpenOptions ro;
      ro.read_only = true;
      std::unique_ptr<table::Table> t;
      Status s = table::Table::open(path, ro, &t);
      ASSERT_TRUE(s.ok()) << s.text;
      open_ntx(*t, sc.ntx);
      auto& orders = order::orders_of(*t);
      order::TagNavigator nav(*t, orders, orders.find_order("NAME"));
      uint32_t n = 0;
      ASSERT_TRUE(t->record_count(&n).ok());
      std::vector<std::pair<std::string, uint32_t>> want;
      for (uint32_t r = 1; r <= n; ++r) {
        std::string rec;
        ASSERT_TRUE(t->read_record(r, &rec).ok());
        std::string k = dbf::get_text(t->header(), rec, t->header().fields[kName]);
        for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        want.emplace_back(k, r);
      }
      std::sort(want.begin(), want.end());
      std::vector<uint32_t> got;
      uint32_t r = 0;
      for (s = nav.first(&r); s.ok() && r != 0; s = nav.next(r, &r)) got.push_back(r);
      ASSERT_TRUE(s.ok()) << s.text;
      if (got.size() != want.size() && std::getenv("POWER_CUT_KEEP")) {
        fs::copy(dir_ / "state", dir_.parent_path() / "power_cut_failed", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      }
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i].second) << "entry " << i;
    }
    std::unique_ptr<table::Table> t;
    Status s = table::Table::open(path, {}, &t);
    ASSERT_TRUE(s.ok()) << s.text;
    open_ntx(*t, sc.ntx);
    const Snapshot now = snapshot_of(*t, false);
    const size_t n = now.records.size();
    ASSERT_GE(n, durable.records.size()) << "records the durable point kept were lost";
    ASSERT_LE(n, most) << "records counted that the run never had";
    const auto& h = t->header();
    std::vector<bool> whole(n);
    for (size_t r = 1; r <= n; ++r) {
      std::vector<const std::string*> values;
      std::vector<const std::string*> texts;
      for (size_t i = d; i <= last; ++i)
        if (r <= snaps_[i].records.size()) {
          values.push_back(&snaps_[i].records[r - 1]);
          texts.push_back(&snaps_[i].memos[r - 1]);
        }
      const std::string& got = now.records[r - 1];
      whole[r - 1] = std::any_of(values.begin(), values.end(), [&](const std::string* v) { return *v == got; });
      const uint64_t at = h.header_length + uint64_t(r - 1) * h.record_length;
      if (sc.synchronous) {
        ASSERT_TRUE(whole[r - 1]) << "record " << r << " is none of its values";
      } else {
        ASSERT_TRUE(whole[r - 1] || sector_mix(got, values, at)) << "record " << r << " is none of its values";
      }
      if (!whole[r - 1]) continue;  // a torn record: its memo pointer may be torn too
      // Its memo is a text the record had with these very bytes (a memo file
      // put in place by a compaction gives the same bytes another text), or
      // an error; the durable one where nothing later changed it.
      const std::string& text = now.memos[r - 1];
      bool known = false, only_durable = true;
      for (size_t i = 0; i < values.size(); ++i) {
        if (*values[i] != got) continue;
        known = known || *texts[i] == text;
        only_durable = only_durable && *texts[i] == durable.memos[r - 1];
      }
      if (text != kUnreadable) {
        ASSERT_TRUE(known) << "record " << r << ": a memo that is not its own: " << text;
      }
      if (r <= durable.records.size() && got == durable.records[r - 1] && only_durable) {
        ASSERT_EQ(text, durable.memos[r - 1]) << "record " << r << ": its durable memo";
      }
    }
    auto& orders = order::orders_of(*t);
    std::vector<order::VerifyProblem> problems;
    ASSERT_TRUE(order::verify_orders(orders, &problems).ok());
    for (auto& p : problems) ADD_FAILURE() << order::describe(p);
    ASSERT_TRUE(problems.empty());
    // A new memo lands on no block in use, and the tags take a new record.
    uint32_t block = 0, added = 0;
    ASSERT_TRUE(t->write_memo(std::string(300, 'z'), 0, &block).ok());
    std::string rec = record(*t, "ZZAFTER", 7);
    dbf::put_memo_block(h, &rec, h.fields[kNote], block);
    ASSERT_TRUE(t->append(rec, &added, table::Table::NewRecord::Unlocked).ok());
    const Snapshot after = snapshot_of(*t, false);
    for (size_t r = 1; r <= n; ++r) {
      if (!whole[r - 1]) continue;
      ASSERT_EQ(after.memos[r - 1], now.memos[r - 1]) << "record " << r << " lost its memo";
    }
    ASSERT_EQ(after.memos[n], std::string(300, 'z'));
    ASSERT_TRUE(order::verify_orders(orders, &problems).ok());
    ASSERT_TRUE(problems.empty()) << order::describe(problems.front());
  }

  // A cut after every write, rename and removal of the run: all of those of
  // the table and its memo file, where records and memos tear, and the rest
  // (the bag's pages, the journal) evenly thinned past kCuts of them.
  void exhaust(const Scenario& sc) {
    SCOPED_TRACE(sc.what);
    ASSERT_NO_FATAL_FAILURE(record_run(sc));
    std::mt19937 rng(17);
    std::vector<size_t> cuts, others;
    for (size_t i = 0; i < log_.events.size(); ++i) {
      const Event& e = log_.events[i];
      if (e.kind != Event::Write && e.kind != Event::Rename && e.kind != Event::Remove) continue;
      const bool data = e.kind == Event::Write && (e.name == "t.dbf" || e.name == "t.fpt");
      (data ? cuts : others).push_back(i + 1);
    }
    const size_t room = cuts.size() < kCuts ? kCuts - cuts.size() : kCuts / 4;
    for (size_t i = 0; i < others.size() && i < room; ++i) cuts.push_back(others[i * others.size() / std::min(room, others.size())]);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(log_.events.size());
    // Each cut twice: pages written back whole but for a few torn ones, and
    // pages torn into their sectors throughout; and once more where it comes
    // after a write of the table or memo file, that write torn after its
    // first sector.
    for (size_t i = 0; i < cuts.size(); ++i) {
      const Event& e = log_.events[cuts[i] - 1];
      const bool data = e.kind == Event::Write && (e.name == "t.dbf" || e.name == "t.fpt");
      for (double apart : {0.05, 0.6, -1.0}) {
        if (apart < 0 && !data) continue;
        SCOPED_TRACE("cut at " + std::to_string(cuts[i]) + " of " + std::to_string(log_.events.size()) +
                     (apart < 0 ? ", last write torn" : ", sectors apart " + std::to_string(apart)));
        powercut::Scramble how;
        how.sector_apart = apart;
        how.tear_last = apart < 0;
        powercut::write_folder(dir_ / "state", powercut::after_cut(base_, log_, cuts[i], rng, how));
        check(sc, cuts[i]);
        if (HasFatalFailure()) return;
      }
    }
  }

  fs::path dir_;
  bool ntx_ = false;  // set before SetUp: the base is a dBASE III table with NTX files
  powercut::Folder base_;
  powercut::Log log_;
  std::vector<Snapshot> snaps_;
};

void append_named(Writer& run, std::mt19937& rng) {
  uint32_t r;
  ASSERT_TRUE(run.table->append(record(*run.table, random_name(rng), static_cast<double>(rng() % 100000)), &r,
                                table::Table::NewRecord::Unlocked)
                  .ok());
  run.point();
}

void change(Writer& run, uint32_t r, const std::function<void(std::string*)>& how) {
  table::Table& t = *run.table;
  std::string rec;
  ASSERT_TRUE(t.lock_record(r).ok());
  ASSERT_TRUE(t.read_record(r, &rec).ok());
  how(&rec);
  ASSERT_TRUE(t.write_record(r, rec).ok());
  ASSERT_TRUE(t.unlock_record(r).ok());
  run.point();
}

void new_memo(Writer& run, uint32_t r, const std::string& text) {
  table::Table& t = *run.table;
  const auto& nf = t.header().fields[kNote];
  std::string rec;
  uint32_t block = 0;
  ASSERT_TRUE(t.lock_record(r).ok());
  ASSERT_TRUE(t.read_record(r, &rec).ok());
  ASSERT_TRUE(t.write_memo(text, dbf::memo_block(t.header(), rec, nf), &block).ok());
  dbf::put_memo_block(t.header(), &rec, nf, block);
  ASSERT_TRUE(t.write_record(r, rec).ok());
  ASSERT_TRUE(t.unlock_record(r).ok());
  run.point();
}

// As the C interface appends: under one hold of the header lock, the last
// record's fields and the next blank record, as one index change.
void blank_appends(Writer& run) {
  table::Table& t = *run.table;
  std::mt19937 rng(14);
  uint32_t r = 0;
  // Twenty rounds: among them a record that spans two sectors (record 318).
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(t.hold_header().ok());
    table::IndexMaintainer* m = t.index_maintainer();
    m->hold_change();
    t.hold_back_next_write();
    if (r != 0) {
      ASSERT_TRUE(t.write_record(r, record(t, random_name(rng), static_cast<double>(rng() % 1000))).ok());
    }
    uint32_t next = 0;
    ASSERT_TRUE(t.append("", &next).ok());
    ASSERT_TRUE(t.write_held_back().ok());
    ASSERT_TRUE(m->release_change().ok());
    ASSERT_TRUE(t.release_header_and_records_but(next).ok());
    r = next;
    run.point();
    if (i == 5) {
      ASSERT_NO_FATAL_FAILURE(run.flush());
    }
  }
}

void split_appends(Writer& run) {
  std::mt19937 rng(11);
  for (int i = 0; i < 40; ++i) {
    ASSERT_NO_FATAL_FAILURE(append_named(run, rng));
    if (i == 14) {
      ASSERT_NO_FATAL_FAILURE(run.flush());
    }
  }
}

const Scenario kScenarios[] = {
    {"appends that split leaves and interior pages", false, false, split_appends},
    {"blank appends whose fields go in with the next append", false, false, blank_appends},
    // Exclusive: the records go into the table's view too, the table and the
    // bag grown ahead of them and cut back as the table closes.
    {"appends that split leaves and interior pages, exclusive", false, true, split_appends},
    {"blank appends whose fields go in with the next append, exclusive", false, true, blank_appends},
    {"memos written and rewritten", false, false,
     [](Writer& run) {
       ASSERT_NO_FATAL_FAILURE(new_memo(run, 10, "short"));
       ASSERT_NO_FATAL_FAILURE(new_memo(run, 11, std::string(700, 'k')));
       ASSERT_NO_FATAL_FAILURE(run.flush());
       for (uint32_t r = 12; r < 30; r += 3) {
         ASSERT_NO_FATAL_FAILURE(new_memo(run, r, std::string(100 + 97 * r, static_cast<char>('a' + r % 26))));
       }
       ASSERT_NO_FATAL_FAILURE(new_memo(run, 11, "rewritten after the flush"));
     }},
    {"key changes, deletes and recalls", false, false,
     [](Writer& run) {
       std::mt19937 rng(13);
       const auto& h = run.table->header();
       for (uint32_t r = 2; r < 100; r += 7) {
         ASSERT_NO_FATAL_FAILURE(change(run, r, [&](std::string* rec) {
           dbf::put_text(h, rec, h.fields[kName], random_name(rng));
           dbf::put_number(h, rec, h.fields[kAmount], static_cast<double>(rng() % 100000));
         }));
         if (r == 30) {
           ASSERT_NO_FATAL_FAILURE(run.flush());
         }
       }
       ASSERT_NO_FATAL_FAILURE(change(run, 7, [](std::string* rec) { (*rec)[0] = '*'; }));
       ASSERT_NO_FATAL_FAILURE(change(run, 15, [](std::string* rec) { (*rec)[0] = ' '; }));
     }},
    {"a tag added, then one replaced", false, false,
     [](Writer& run) {
       size_t n;
       auto& o = order::orders_of(*run.table);
       ASSERT_TRUE(o.create_order("", {"BOTH", "STR(AMOUNT,8)+NAME", "", false, false}, &n).ok());
       run.point();
       ASSERT_NO_FATAL_FAILURE(run.flush());
       ASSERT_TRUE(o.create_order("", {"AMOUNT", "-AMOUNT", "", false, false}, &n).ok());
       run.point();
     }},
    {"reindex", false, true,
     [](Writer& run) {
       ASSERT_TRUE(order::orders_of(*run.table).reindex().ok());
       run.point();
     }},
    {"memo file compacted", false, false,
     [](Writer& run) {
       ASSERT_NO_FATAL_FAILURE(new_memo(run, 20, "slack before the compaction"));
       run.table.reset();
       std::ostringstream out, err;
       ASSERT_EQ(dbfcheck::run_dbfcheck({"compact", run.path}, out, err), 0) << err.str();
       ASSERT_TRUE(table::Table::open(run.path, run.options, &run.table).ok());
       run.point(true);
     }},
    {"blank appends whose fields go in with the next append, synchronous", true, false, blank_appends},
    {"appends and key changes over NTX files", false, false,
     [](Writer& run) {
       std::mt19937 rng(31);
       for (int i = 0; i < 30; ++i) {
         ASSERT_NO_FATAL_FAILURE(append_named(run, rng));
         if (i == 10) {
           ASSERT_NO_FATAL_FAILURE(run.flush());
         }
       }
       const auto& h = run.table->header();
       for (uint32_t r = 2; r < 60; r += 9) {
         ASSERT_NO_FATAL_FAILURE(change(run, r, [&](std::string* rec) {
           dbf::put_text(h, rec, h.fields[kName], random_name(rng));
           dbf::put_number(h, rec, h.fields[kAmount], static_cast<double>(rng() % 100000));
         }));
       }
       ASSERT_NO_FATAL_FAILURE(change(run, 7, [](std::string* rec) { (*rec)[0] = '*'; }));
     },
     true},
    {"appends, synchronous", true, false,
     [](Writer& run) {
       std::mt19937 rng(21);
       for (int i = 0; i < 20; ++i) {
         ASSERT_NO_FATAL_FAILURE(append_named(run, rng));
       }
     }},
    {"key changes and memos, synchronous", true, false,
     [](Writer& run) {
       std::mt19937 rng(22);
       const auto& h = run.table->header();
       for (uint32_t r = 3; r < 60; r += 5) {
         ASSERT_NO_FATAL_FAILURE(change(run, r, [&](std::string* rec) {
           dbf::put_text(h, rec, h.fields[kName], random_name(rng));
         }));
       }
       for (uint32_t r = 40; r < 50; r += 3) {
         ASSERT_NO_FATAL_FAILURE(new_memo(run, r, std::string(200 * r, 'q')));
       }
     }},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.what; }

class PowerCutScenario : public PowerCut, public ::testing::WithParamInterface<Scenario> {
 protected:
  void SetUp() override {
    ntx_ = GetParam().ntx;
    PowerCut::SetUp();
  }
};

TEST_P(PowerCutScenario, EveryStateIsSoundAndKeepsWhatWasDurable) { exhaust(GetParam()); }

std::string scenario_name(const ::testing::TestParamInfo<Scenario>& info) {
  std::string n;
  for (const char* p = info.param.what; *p; ++p)
    n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Changes, PowerCutScenario, ::testing::ValuesIn(kScenarios), scenario_name);

}  // namespace
