// Records after the ones the header counts: verify tells them from what an
// append cut short leaves, compact will not lose their memos, and recount takes
// them back, record by record.
#include <gtest/gtest.h>

#include "dbf/record.h"
#include "dbfcheck_run.h"
#include "engine_access.h"
#include "order/order_layer.h"

using dbfchecktest::has;
using dbfchecktest::Outcome;
using dbfchecktest::read_file;
using dbfchecktest::run_tool;
using dbfchecktest::ScratchDir;
using dbfchecktest::write_file;

namespace dbf = ace::dbf;

namespace {

constexpr uint32_t kMade = 30;

// 30 records, each with a memo, and a tag the order layer keeps.
class HiddenRecords : public ::testing::Test {
 protected:
  HiddenRecords() : dir_("hidden") {}
  void SetUp() override {
    ace::order::register_order_layer();
    std::vector<dbf::FieldDesc> fields(2);
    fields[0].name = "NAME", fields[0].type = dbf::FieldType::Character, fields[0].length = 8;
    fields[1].name = "NOTE", fields[1].type = dbf::FieldType::Memo;
    ace::table::CreateOptions co;
    co.visual_foxpro = true;
    co.structural_cdx = true;
    ace::table::OpenOptions oo;
    oo.exclusive = true;
    std::unique_ptr<dbfcheck::Table> t;
    ASSERT_TRUE(dbfcheck::Table::create(table(), fields, co, oo, &t).ok());
    size_t n = 0;
    ASSERT_TRUE(ace::order::orders_of(*t).create_order("", {"NAME", "NAME", "", false, false}, &n).ok());
    const dbf::TableHeader& h = t->header();
    for (uint32_t r = 1; r <= kMade; ++r) {
      std::string rec = dbf::blank_record(h);
      dbf::put_text(h, &rec, h.fields[0], "rec" + std::to_string(r));
      uint32_t block = 0;
      ASSERT_TRUE(t->write_memo("memo of record " + std::to_string(r), 0, &block).ok());
      dbf::put_memo_block(h, &rec, h.fields[1], block);
      uint32_t recno = 0;
      ASSERT_TRUE(t->append(rec, &recno).ok());
    }
    t.reset();
    dbfcheck::detach_index_upkeep();
    dump_ = run_tool({"dump", table()}).out;
  }

  std::string table() const { return dir_.path("h.dbf"); }
  std::string memo() const { return dir_.path("h.fpt"); }
  void set_count(uint32_t n) {
    std::string b = read_file(table());
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(n >> (8 * i));
    write_file(table(), b);
  }
  uint32_t count() {
    dbfcheck::HeaderFacts f;
    EXPECT_TRUE(dbfcheck::read_header_facts(table(), &f).ok());
    return f.header.record_count;
  }

  ScratchDir dir_;
  std::string dump_;
};

TEST_F(HiddenRecords, ALoweredCountIsAProblemCompactRefusesAndRecountTakesThemBack) {
  set_count(20);
  Outcome verify = run_tool({"verify", table()});
  EXPECT_EQ(verify.code, 1);
  EXPECT_TRUE(has(verify.out, "record count 20, but 10 whole record(s) follow the counted ones")) << verify.out;
  EXPECT_TRUE(has(verify.out, "dbfcheck recount")) << verify.out;

  const std::string table_before = read_file(table()), memo_before = read_file(memo());
  Outcome compact = run_tool({"compact", table()});
  EXPECT_EQ(compact.code, 2);
  EXPECT_TRUE(has(compact.err, "10 whole record(s) lie after the 20 the header counts")) << compact.err;
  EXPECT_EQ(read_file(table()), table_before);
  EXPECT_EQ(read_file(memo()), memo_before);

  Outcome recount = run_tool({"recount", table()});
  EXPECT_EQ(recount.code, 0) << recount.err;
  EXPECT_TRUE(has(recount.out, "record count 20 -> 30: took back records 21 to 30")) << recount.out;
  EXPECT_TRUE(has(recount.out, "run dbfcheck reindex")) << recount.out;
  EXPECT_EQ(count(), kMade);
  // Only the count changed; then the index learns of them, and nothing is lost.
  std::string expected = table_before;
  expected[4] = static_cast<char>(kMade);
  EXPECT_EQ(read_file(table()), expected);
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  EXPECT_EQ(run_tool({"verify", table()}).code, 0);
  EXPECT_EQ(run_tool({"dump", table()}).out, dump_);
  ASSERT_EQ(run_tool({"compact", table()}).code, 0);
  EXPECT_EQ(run_tool({"dump", table()}).out, dump_);
  EXPECT_TRUE(has(run_tool({"recount", table()}).out, "nothing to take back"));
}

TEST_F(HiddenRecords, RecountStopsAtTheFirstRecordThatIsNoRecord) {
  set_count(20);
  // Record 26's deleted flag: neither live nor deleted.
  dbfcheck::HeaderFacts f;
  ASSERT_TRUE(dbfcheck::read_header_facts(table(), &f).ok());
  std::string b = read_file(table());
  b[f.header.header_length + 25u * f.header.record_length] = 'X';
  write_file(table(), b);
  Outcome recount = run_tool({"recount", table()});
  EXPECT_EQ(recount.code, 1);
  EXPECT_TRUE(has(recount.out, "took back records 21 to 25")) << recount.out;
  EXPECT_TRUE(has(recount.out, "5 record(s) after them left out: record 26: its deleted flag")) << recount.out;
  EXPECT_EQ(count(), 25u);
}

TEST_F(HiddenRecords, OneRecordAnAppendLeftIsOnlyANote) {
  // As an append stopped between its record and its count leaves it.
  set_count(kMade - 1);
  Outcome verify = run_tool({"verify", table()});
  EXPECT_TRUE(has(verify.out, "note:")) << verify.out;
  EXPECT_FALSE(has(verify.out, "whole record(s) follow")) << verify.out;
  // Its memo would be lost: compact still refuses while it points to one.
  EXPECT_EQ(run_tool({"compact", table()}).code, 2);
}

TEST_F(HiddenRecords, ZerosAWriterGrewAheadAreNoRecords) {
  // As an exclusive writer stopped before it cut the file back leaves it:
  // the records, their end-of-file mark, then zeros. Below a lowered count,
  // the records hidden are found and taken back up to the zeros.
  write_file(table(), read_file(table()) + std::string(300000, '\0'));
  Outcome verify = run_tool({"verify", table()});
  EXPECT_EQ(verify.code, 0) << verify.out;
  EXPECT_TRUE(has(verify.out, "300000 zero byte(s) end the file")) << verify.out;
  EXPECT_FALSE(has(verify.out, "whole record(s) follow")) << verify.out;
  Outcome recount = run_tool({"recount", table()});
  EXPECT_EQ(recount.code, 0) << recount.out;
  EXPECT_TRUE(has(recount.out, "nothing to take back")) << recount.out;
  set_count(kMade - 3);
  EXPECT_TRUE(has(run_tool({"verify", table()}).out, "3 whole record(s) follow the counted ones"));
  recount = run_tool({"recount", table()});
  EXPECT_EQ(recount.code, 0) << recount.out;
  EXPECT_TRUE(has(recount.out, "took back records 28 to 30")) << recount.out;
  EXPECT_EQ(count(), kMade);
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  ASSERT_EQ(run_tool({"compact", table()}).code, 0);
  EXPECT_EQ(run_tool({"dump", table()}).out, dump_);
}

}  // namespace
