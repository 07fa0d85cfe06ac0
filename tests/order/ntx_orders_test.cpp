// NTX files as orders of dBASE III tables, through the C interface on the real
// engine: every key type, unique, descending and FOR, kept up to date by
// appends, field writes, deletes and recalls, several files at once, seeks,
// reindexing; and the files on disk read back by the NTX module itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ace32.h"
#include "ace32_errors.h"
#include "key_order_walk.h"
#include "dbf/julian.h"
#include "io/file.h"
#include "ntx/index_file.h"

namespace fs = std::filesystem;

// Named: the test files are built as one unit, and others have a walk() too.
namespace ntx_orders {

struct Row {
  std::string name;
  double amount;
  int32_t born;
  bool ok;
  bool deleted = false;
};

class NtxOrders : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ntx_orders_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Deleted records stay visible in every walk, so the model drops a deleted row only where a
    // FOR condition like .NOT. DELETED() excludes it, never for being deleted.
    ace_show_deleted(1);
  }
  void TearDown() override {
    // Runs before remove_all, so whatever the engine still holds after an assertion ended a test
    // early is let go before the directory goes.
    ace_exit();
    fs::remove_all(dir_);
  }

  // Record n of the new table is rows_[n - 1], since every row is appended in order; tests depend
  // on this to turn rows into record numbers.
  ACE_HANDLE make_table(uint32_t options = ACE_OPEN_EXCLUSIVE) {
    ACE_HANDLE h = 0;
    EXPECT_EQ(ace_create_table(table().c_str(), nullptr, "NAME,C,10,0;AMOUNT,N,8,2;BORN,D,8,0;OK,L,1,0",
                               ACE_TABLE_NTX, options, &h),
              ACE_OK);
    // write() uses ASSERT, which only returns from write() itself, so a failed field write does
    // not stop this loop.
    for (const Row& r : rows_) write(h, r, true);
    return h;
  }
  // With append false the fields overwrite the current record, so the caller must have moved to it
  // first; field numbers count from 1 in the order of the table's layout.
  void write(ACE_HANDLE h, const Row& r, bool append) {
    if (append) {
      ASSERT_EQ(ace_append(h), ACE_OK);
    }
    ASSERT_EQ(ace_set_string(h, 1, r.name.data(), static_cast<uint32_t>(r.name.size())), ACE_OK);
    ASSERT_EQ(ace_set_double(h, 2, r.amount), ACE_OK);
    ASSERT_EQ(ace_set_julian(h, 3, r.born), ACE_OK);
    ASSERT_EQ(ace_set_logical(h, 4, r.ok ? 1 : 0), ACE_OK);
  }
  std::string table() const { return (dir_ / "people.dbf").string(); }

  fs::path dir_;
  // The rows are chosen for ties: "apple" twice and "Apple" once (all APPLE when upper-cased),
  // amount 12.5 in records 1 and 6, one date shared by records 2 and 5, and a zero amount and zero
  // date in "fig".
  std::vector<Row> rows_ = {
      {"pear", 12.5, ace::dbf::julian_from_ymd(1990, 5, 1), true},
      {"apple", -3.25, ace::dbf::julian_from_ymd(1985, 12, 31), false},
      {"fig", 0, 0, true},
      {"Apple", 999.99, ace::dbf::julian_from_ymd(2001, 1, 1), false},
      {"kiwi", -120, ace::dbf::julian_from_ymd(1985, 12, 31), true},
      {"apple", 12.5, ace::dbf::julian_from_ymd(1970, 7, 4), true},
  };
};

std::vector<uint32_t> walk(ACE_HANDLE h) { return walk_key_order(h); }

// Records are gathered from the bottom until BOF, then reversed, so the result compares directly
// with a forward walk; an order with no records reports EOF at once and gives an empty list, and
// the 1000 cap stops a walk that never ends.
std::vector<uint32_t> walk_back(ACE_HANDLE h) {
  std::vector<uint32_t> out;
  uint16_t bof = 0;
  EXPECT_EQ(ace_go_bottom(h), ACE_OK);
  for (;;) {
    uint32_t r = 0;
    ace_recno(h, &r);
    uint16_t eof = 0;
    ace_at_eof(h, &eof);
    if (eof || out.size() >= 1000) break;
    out.push_back(r);
    EXPECT_EQ(ace_skip(h, -1), ACE_OK);
    ace_at_bof(h, &bof);
    if (bof) break;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// A value the model orders rows by: text, or a number (dates and logicals too).
struct Value {
  std::string text;
  double number = 0;
  // Each case fills only one of text or number, so this sorts by that one; equal values then fall
  // to the pair's record number in expected(), which orders ties by ascending record.
  bool operator<(const Value& o) const { return text != o.text ? text < o.text : number < o.number; }
  bool operator==(const Value& o) const { return text == o.text && number == o.number; }
};

struct Case {
  const char* name;
  const char* key;
  const char* condition;
  uint32_t options;
  std::function<Value(const Row&)> value;
  // Without a FOR condition every row is in the order.
  std::function<bool(const Row&)> in = [](const Row&) { return true; };
};

std::string upper(std::string s) {
  // The cast to unsigned char keeps bytes above 127 valid for toupper.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The records in the order the file must walk them.
std::vector<uint32_t> expected(const std::vector<Row>& rows, const Case& c) {
  std::vector<std::pair<Value, uint32_t>> keyed;
  for (uint32_t r = 1; r <= rows.size(); ++r)
    if (c.in(rows[r - 1])) keyed.push_back({c.value(rows[r - 1]), r});
  std::sort(keyed.begin(), keyed.end());
  if (c.options & ACE_INDEX_UNIQUE)
    keyed.erase(std::unique(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                keyed.end());
  std::vector<uint32_t> out;
  for (auto& k : keyed) out.push_back(k.second);
  if (c.options & ACE_INDEX_DESCENDING) std::reverse(out.begin(), out.end());
  return out;
}

std::vector<Case> cases() {
  // Character keys span the full 10-byte NAME field with trailing blanks, so the model pads the
  // same way; names must fit in 10 characters.
  auto pad = [](std::string s) { return s.append(10 - s.size(), ' '); };
  return {
      {"character", "NAME", "", 0, [=](const Row& r) { return Value{pad(r.name)}; }},
      {"upper_unique", "UPPER(NAME)", "", ACE_INDEX_UNIQUE, [=](const Row& r) { return Value{upper(pad(r.name))}; }},
      {"numeric", "AMOUNT", "", 0, [](const Row& r) { return Value{"", r.amount}; }},
      {"numeric_desc", "AMOUNT", "", ACE_INDEX_DESCENDING, [](const Row& r) { return Value{"", r.amount}; }},
      {"date", "BORN", "", 0, [](const Row& r) { return Value{"", double(r.born)}; }},
      {"date_text", "DTOS(BORN)+NAME", "", 0,
       [=](const Row& r) { return Value{ace::dbf::dtos_from_julian(r.born) + pad(r.name)}; }},
      {"logical", "OK", "", 0, [](const Row& r) { return Value{r.ok ? "T" : "F"}; }},
      {"for_not_deleted", "NAME", ".NOT. DELETED()", 0, [=](const Row& r) { return Value{pad(r.name)}; },
       [](const Row& r) { return !r.deleted; }},
      {"for_desc_unique", "UPPER(NAME)", "AMOUNT > 0", ACE_INDEX_DESCENDING | ACE_INDEX_UNIQUE,
       [=](const Row& r) { return Value{upper(pad(r.name))}; }, [](const Row& r) { return r.amount > 0; }},
  };
}

// The file on disk is an NTX file the module reads and verifies on its own.
void check_file(const fs::path& path, const Case& c, size_t keys) {
  // Opened read-only without the engine, so the check sees only what was written to disk.
  std::unique_ptr<ace::io::File> f;
  ASSERT_TRUE(ace::io::open_file(path.string(), ace::io::Access::ReadOnly, ace::io::Share::DenyNone,
                                 ace::io::Disposition::OpenExisting, &f)
                  .ok());
  std::unique_ptr<ace::ntx::IndexFile> ntx;
  ASSERT_TRUE(ace::ntx::IndexFile::open(std::move(f), &ntx).ok()) << path;
  ace::ntx::VerifyReport report;
  ASSERT_TRUE(ntx->verify(&report).ok());
  // The key count must match the model, since unique and FOR conditions leave fewer keys than
  // records.
  EXPECT_EQ(report.keys, keys) << c.name;
  EXPECT_EQ(ntx->key_expr(), c.key);
  EXPECT_EQ(ntx->for_expr(), c.condition);
  EXPECT_EQ(ntx->unique(), (c.options & ACE_INDEX_UNIQUE) != 0);
  EXPECT_EQ(ntx->descending(), (c.options & ACE_INDEX_DESCENDING) != 0);
}

TEST_F(NtxOrders, EveryKindOfKeyIsBuiltAndKeptUpToDate) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Drops the row the previous round appended and clears its delete flags; row 2 keeps what the
    // previous round wrote, and make_table writes rows_ as they stand, so model and table still
    // agree.
    rows_.resize(6);
    rows_.erase(rows_.begin() + 6, rows_.end());
    for (auto& r : rows_) r.deleted = false;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ACE_HANDLE h = make_table();
    uint16_t order = 0;
    // No file named: the file takes the tag's name, beside the table.
    ASSERT_EQ(ace_create_index(h, nullptr, "BYKEY", c.key, c.condition, c.options, &order), ACE_OK);
    ASSERT_TRUE(fs::exists(dir_ / "BYKEY.ntx"));
    // An NTX table gets its own file per order and no compound bag.
    EXPECT_FALSE(fs::exists(dir_ / "people.cdx"));
    EXPECT_EQ(walk(h), expected(rows_, c));
    EXPECT_EQ(walk_back(h), expected(rows_, c));

    // Appends, a field write that moves a key, a delete and a recall.
    Row more{"banana", 7, ace::dbf::julian_from_ymd(1999, 9, 9), false};
    // Appended as record 7, ahead of "zucchini" under NAME keys.
    rows_.push_back(more);
    write(h, more, true);
    ASSERT_EQ(ace_go_to(h, 2), ACE_OK);
    rows_[1] = {"zucchini", 50, ace::dbf::julian_from_ymd(1960, 2, 29), true};
    write(h, rows_[1], false);
    ASSERT_EQ(ace_go_to(h, 3), ACE_OK);
    ASSERT_EQ(ace_delete(h), ACE_OK);
    rows_[2].deleted = true;
    ASSERT_EQ(ace_go_to(h, 5), ACE_OK);
    // Deleting and recalling record 5 leaves it live, and checks that a recall puts it back under
    // .NOT. DELETED().
    ASSERT_EQ(ace_delete(h), ACE_OK);
    ASSERT_EQ(ace_go_to(h, 5), ACE_OK);
    ASSERT_EQ(ace_recall(h), ACE_OK);
    ASSERT_EQ(ace_set_order(h, order), ACE_OK);
    EXPECT_EQ(walk(h), expected(rows_, c));
    // Null report arguments: only the result code is checked here.
    EXPECT_EQ(ace_verify_indexes(h, nullptr, nullptr, nullptr), ACE_OK);
    ASSERT_EQ(ace_close_table(h), ACE_OK);
    // Checked after closing, so the file is complete on disk.
    check_file(dir_ / "BYKEY.ntx", c, expected(rows_, c).size());

    // Opened again by name without extension: an NTX table's index is an NTX file.
    ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_NTX, ACE_OPEN_EXCLUSIVE, &h), ACE_OK);
    uint16_t count = 0;
    // The path has no extension; ".ntx" is taken from the table type.
    ASSERT_EQ(ace_open_index(h, (dir_ / "BYKEY").string().c_str(), &count), ACE_OK);
    EXPECT_EQ(count, 1);
    char name[32];
    uint32_t len = sizeof name;
    ASSERT_EQ(ace_order_name(h, 1, name, &len), ACE_OK);
    EXPECT_EQ(std::string(name, len), "BYKEY");
    uint32_t options = 0;
    ASSERT_EQ(ace_order_options(h, 1, &options), ACE_OK);
    // The unique and descending flags read back from the file must equal those given at creation.
    EXPECT_EQ(options, c.options);
    ASSERT_EQ(ace_set_order(h, 1), ACE_OK);
    EXPECT_EQ(walk(h), expected(rows_, c));
    // After reindexing the order is selected again before walking, and the rebuilt file must walk
    // and verify the same.
    ASSERT_EQ(ace_reindex(h), ACE_OK);
    ASSERT_EQ(ace_set_order(h, 1), ACE_OK);
    EXPECT_EQ(walk(h), expected(rows_, c));
    EXPECT_EQ(ace_verify_indexes(h, nullptr, nullptr, nullptr), ACE_OK);
    ASSERT_EQ(ace_close_table(h), ACE_OK);
    check_file(dir_ / "BYKEY.ntx", c, expected(rows_, c).size());
  }
}

TEST_F(NtxOrders, SeeksByTextNumberAndDate) {
  ACE_HANDLE h = make_table();
  uint16_t found = 0;
  uint32_t r = 0;
  ASSERT_EQ(ace_create_index(h, (dir_ / "names.ntx").string().c_str(), nullptr, "UPPER(NAME)", nullptr, 0, nullptr),
            ACE_OK);
  // Each new index becomes the one seeks use. The fourth argument is the soft flag; "APP" matches
  // as a leading part of the key, and among records 2, 4 and 6, all APPLE, the lowest wins.
  ASSERT_EQ(ace_seek(h, "APP", 3, 0, &found), ACE_OK);
  ace_recno(h, &r);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(r, 2u);  // the lowest record of the key
  ASSERT_EQ(ace_seek(h, "GRAPE", 5, 1, &found), ACE_OK);
  ace_recno(h, &r);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(r, 5u);  // soft: KIWI follows

  ASSERT_EQ(ace_create_index(h, (dir_ / "amounts.ntx").string().c_str(), nullptr, "AMOUNT", nullptr, 0, nullptr),
            ACE_OK);
  // Amount order is -120(5), -3.25(2), 0(3), 12.5(1), 12.5(6), 999.99(4), which gives each
  // expected record below.
  ASSERT_EQ(ace_seek_double(h, -120, 0, &found), ACE_OK);
  ace_recno(h, &r);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(r, 5u);
  ASSERT_EQ(ace_seek_double(h, 12.5, 0, &found), ACE_OK);
  ace_recno(h, &r);
  EXPECT_EQ(r, 1u);
  ASSERT_EQ(ace_seek_double(h, 13, 1, &found), ACE_OK);
  ace_recno(h, &r);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(r, 4u);  // 999.99

  ASSERT_EQ(ace_create_index(h, nullptr, "BORN", "BORN", nullptr, 0, nullptr), ACE_OK);
  ASSERT_EQ(ace_seek_double(h, ace::dbf::julian_from_ymd(1985, 12, 31), 0, &found), ACE_OK);
  ace_recno(h, &r);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(r, 2u);
  // A four-character text seek on the date order ends on record 1, the one born in 1990.
  ASSERT_EQ(ace_seek(h, "1990", 4, 0, &found), ACE_OK);
  ace_recno(h, &r);
  EXPECT_EQ(r, 1u);
  ASSERT_EQ(ace_close_table(h), ACE_OK);
}

TEST_F(NtxOrders, SeveralFilesOnOneTableAreAllMaintained) {
  ACE_HANDLE h = make_table();
  ASSERT_EQ(ace_create_index(h, nullptr, "BYNAME", "UPPER(NAME)", nullptr, 0, nullptr), ACE_OK);
  ASSERT_EQ(ace_create_index(h, nullptr, "BYAMT", "AMOUNT", nullptr, ACE_INDEX_DESCENDING, nullptr), ACE_OK);
  ASSERT_EQ(ace_create_index(h, nullptr, "BYDATE", "DTOS(BORN)", ".NOT. OK", 0, nullptr), ACE_OK);
  // The three files are reopened by path, with and without extension; count reports all orders now
  // open.
  ASSERT_EQ(ace_close_indexes(h), ACE_OK);
  uint16_t count = 0;
  for (const char* f : {"BYNAME", "BYAMT.ntx", "BYDATE"})
    ASSERT_EQ(ace_open_index(h, (dir_ / f).string().c_str(), &count), ACE_OK) << f;
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 200; ++i) {
    // Row i has name n((i*37)%101), amount (i*13)%50 - 20 and OK on every third; for example i = 3
    // gives n10, 19 and true.
    Row r{"n" + std::to_string((i * 37) % 101), double((i * 13) % 50) - 20, ace::dbf::julian_from_ymd(2000, 1, 1) + i,
          i % 3 == 0};
    rows_.push_back(r);
    write(h, r, true);
  }
  // Records 1, 8, 15 and so on flip OK, which moves them in or out of BYDATE's FOR, and gain 1000,
  // which moves them in BYAMT.
  for (uint32_t rec = 1; rec <= rows_.size(); rec += 7) {
    ASSERT_EQ(ace_go_to(h, rec), ACE_OK);
    rows_[rec - 1].ok = !rows_[rec - 1].ok;
    rows_[rec - 1].amount += 1000;
    write(h, rows_[rec - 1], false);
  }
  // Started at 99 so the check shows the call really wrote the count.
  uint32_t problems = 99;
  char report[2000];
  uint32_t len = sizeof report;
  EXPECT_EQ(ace_verify_indexes(h, &problems, report, &len), ACE_OK) << report;
  EXPECT_EQ(problems, 0u);
  ASSERT_EQ(ace_set_order_by_name(h, "BYAMT"), ACE_OK);
  Case amount{"amount", "AMOUNT", "", ACE_INDEX_DESCENDING, [](const Row& r) { return Value{"", r.amount}; }};
  EXPECT_EQ(walk(h), expected(rows_, amount));
  ASSERT_EQ(ace_close_table(h), ACE_OK);
}

// No NTX file grows past the size limit: an append that could take it there is
// refused before anything is written (a sparse file stands for a big one).
TEST_F(NtxOrders, AppendThatCouldPassTheSizeLimitIsRefusedWhole) {
  ACE_HANDLE h = make_table();
  ASSERT_EQ(ace_create_index(h, nullptr, "BYNAME", "NAME", nullptr, 0, nullptr), ACE_OK);
  ASSERT_EQ(ace_close_table(h), ACE_OK);
  // The sparse file ends 8 KB short of 0x7FFFFFFF bytes, close enough that one append could cross
  // the limit.
  fs::resize_file(dir_ / "BYNAME.ntx", 0x7FFFFFFFull - 8 * 1024);
  ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_NTX, ACE_OPEN_EXCLUSIVE, &h), ACE_OK);
  ASSERT_EQ(ace_open_index(h, (dir_ / "BYNAME.ntx").string().c_str(), nullptr), ACE_OK);
  EXPECT_EQ(ace_append(h), ACE_ERR_FILE_FULL);
  uint32_t count = 0;
  ASSERT_EQ(ace_record_count(h, &count), ACE_OK);
  // The refused append added no record, and the index size is unchanged at the end.
  EXPECT_EQ(count, rows_.size());
  EXPECT_EQ(ace_verify_indexes(h, nullptr, nullptr, nullptr), ACE_OK);
  ASSERT_EQ(ace_close_table(h), ACE_OK);
  EXPECT_EQ(fs::file_size(dir_ / "BYNAME.ntx"), 0x7FFFFFFFull - 8 * 1024);
}

}  // namespace ntx_orders
