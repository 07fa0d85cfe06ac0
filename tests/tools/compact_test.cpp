// compact: a memo file rewritten without slack, the table's pointers moved with
// it, nothing else changed; refused when it cannot be done whole; a swap cut
// short finished or undone by the next run.
#include <gtest/gtest.h>

#include "dbf/record.h"
#include "dbfcheck_run.h"
#include "engine_access.h"
#include "io/file.h"
#include "memo_compaction.h"
#include "order/order_layer.h"
#include "table/table_swap.h"

using dbfchecktest::has;
using dbfchecktest::Outcome;
using dbfchecktest::read_file;
using dbfchecktest::run_tool;
using dbfchecktest::ScratchDir;
using dbfchecktest::write_file;

namespace dbf = ace::dbf;

namespace {

uint32_t be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}

struct Kind {
  const char* name;
  bool visual_foxpro;
  dbf::MemoKind memo;
  const char* memo_ext;
};

// The kind by its name, as the test's value.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// Records with memos rewritten again and again (slack), a deleted record's memo,
// a record without one, and a tag the order layer keeps.
class Compact : public ::testing::TestWithParam<Kind> {
 protected:
  Compact() : dir_(GetParam().name) {}

  void SetUp() override {
    ace::order::register_order_layer();
    std::vector<dbf::FieldDesc> fields(2);
    fields[0].name = "NAME", fields[0].type = dbf::FieldType::Character, fields[0].length = 8;
    fields[1].name = "NOTE", fields[1].type = dbf::FieldType::Memo;
    fields[1].length = GetParam().visual_foxpro ? 4 : 10;
    ace::table::CreateOptions co;
    co.visual_foxpro = GetParam().visual_foxpro;
    co.memo_kind = GetParam().memo;
    co.structural_cdx = has_bag();
    ace::table::OpenOptions oo;
    oo.exclusive = true;
    std::unique_ptr<dbfcheck::Table> t;
    const ace::Status created = dbfcheck::Table::create(table(), fields, co, oo, &t);
    ASSERT_TRUE(created.ok()) << created.text;
    size_t n = 0;
    if (has_bag()) {
      ASSERT_TRUE(ace::order::orders_of(*t).create_order("", {"NAME", "NAME", "", false, false}, &n).ok());
    }
    const dbf::TableHeader& h = t->header();
    for (int r = 0; r < 6; ++r) {
      std::string rec = dbf::blank_record(h);
      dbf::put_text(h, &rec, h.fields[0], "rec" + std::to_string(r));
      uint32_t block = 0;
      // Each memo written five times, longer each time: four copies become slack.
      for (int v = 1; r != 4 && v <= 5; ++v)
        ASSERT_TRUE(t->write_memo(std::string(200 * v, char('a' + r)) + std::to_string(v), block, &block).ok());
      dbf::put_memo_block(h, &rec, h.fields[1], block);
      if (r == 2) rec[0] = static_cast<char>(dbf::kDeletedFlag);
      uint32_t recno = 0;
      ASSERT_TRUE(t->append(rec, &recno).ok());
    }
  }

  // dBASE III tables have no structural bag.
  bool has_bag() const { return GetParam().memo != dbf::MemoKind::Dbt3; }
  std::string table() const { return dir_.path("notes.dbf"); }
  std::string memo() const { return dir_.path(std::string("notes.") + GetParam().memo_ext); }

  ScratchDir dir_;
};

TEST_P(Compact, KeepsEveryMemoAndOnlyTheMemoPointersChange) {
  const std::string dump = run_tool({"dump", table()}).out;
  const std::string table_before = read_file(table()), memo_before = read_file(memo());
  const std::string bag_before = has_bag() ? read_file(dir_.path("notes.cdx")) : "";

  Outcome c = run_tool({"compact", table()});
  ASSERT_EQ(c.code, 0) << c.err;
  EXPECT_TRUE(has(c.out, "compacted: 5 memo(s) kept")) << c.out;
  EXPECT_EQ(run_tool({"dump", table()}).out, dump);
  Outcome v = run_tool({"verify", table()});
  EXPECT_EQ(v.code, 0) << v.out;
  if (has_bag()) {
    EXPECT_EQ(read_file(dir_.path("notes.cdx")), bag_before);
  }
  // Only the last of each memo's five versions is left: the header, then five
  // memos of 1,001 bytes in two 512-byte or sixteen 64-byte blocks each.
  const std::string memo_after = read_file(memo());
  EXPECT_EQ(memo_after.size(), 512u + 5 * 1024);
  EXPECT_GT(memo_before.size(), 2 * memo_after.size());

  // The table differs from the old one in the pointers' bytes only.
  const std::string table_after = read_file(table());
  ASSERT_EQ(table_after.size(), table_before.size());
  std::unique_ptr<dbfcheck::Table> t;
  ASSERT_TRUE(dbfcheck::open_table(table(), false, true, &t).ok());
  const dbf::FieldDesc& note = t->header().fields[1];
  const size_t first = t->header().header_length, len = t->header().record_length;
  for (size_t i = 0; i < table_after.size(); ++i) {
    const bool pointer = i >= first && (i - first) % len >= note.offset && (i - first) % len < note.offset + note.length;
    if (!pointer) {
      ASSERT_EQ(table_after[i], table_before[i]) << "byte " << i;
    }
  }
  t.reset();

  // Nothing left to take away: a second run changes nothing.
  ASSERT_EQ(run_tool({"compact", table()}).code, 0);
  EXPECT_EQ(read_file(memo()), memo_after);
  EXPECT_EQ(read_file(table()), table_after);
  for (const std::string& p : {table() + ".compact-new", table() + ".compact-old", memo() + ".compact-new"})
    EXPECT_FALSE(ace::io::file_exists(p)) << p;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Compact,
                         ::testing::Values(Kind{"fpt_vfp", true, dbf::MemoKind::Fpt, "fpt"},
                                           Kind{"dbt3", false, dbf::MemoKind::Dbt3, "dbt"}),
                         [](const auto& p) { return std::string(p.param.name); });

class CompactFpt : public Compact {};

TEST_P(CompactFpt, KeepsTheBlockTypeOfEveryMemo) {
  // Mark the first record's memo as a picture (type 0): it must move as it is.
  std::unique_ptr<dbfcheck::Table> t;
  ASSERT_TRUE(dbfcheck::open_table(table(), true, true, &t).ok());
  std::string rec;
  ASSERT_TRUE(t->read_record(1, &rec).ok());
  const uint32_t block = dbf::memo_block(t->header(), rec, t->header().fields[1]);
  t.reset();
  std::string m = read_file(memo());
  const uint32_t block_size = uint32_t(uint8_t(m[6])) << 8 | uint8_t(m[7]);
  m[block * block_size + 3] = 0;
  write_file(memo(), m);

  ASSERT_EQ(run_tool({"compact", table()}).code, 0);
  ASSERT_TRUE(dbfcheck::open_table(table(), true, true, &t).ok());
  ASSERT_TRUE(t->read_record(1, &rec).ok());
  const uint32_t moved = dbf::memo_block(t->header(), rec, t->header().fields[1]);
  t.reset();  // Windows opens no file held exclusively, not even for a test's look
  m = read_file(memo());
  ASSERT_GE(m.size(), (moved + 1) * block_size);
  EXPECT_NE(moved, block);
  EXPECT_EQ(be32(m, moved * block_size), 0u);
  EXPECT_EQ(be32(m, moved * block_size + 4), 1001u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompactFpt, ::testing::Values(Kind{"fpt_type", true, dbf::MemoKind::Fpt, "fpt"}),
                         [](const auto& p) { return std::string(p.param.name); });

class CompactRefuses : public Compact {};

TEST_P(CompactRefuses, WhenTheTableIsOpenElsewhereOrAMemoCannotBeRead) {
  const std::string table_before = read_file(table()), memo_before = read_file(memo());
  {
    std::unique_ptr<dbfcheck::Table> other;
    ASSERT_TRUE(dbfcheck::open_table(table(), false, true, &other).ok());
    Outcome refused = run_tool({"compact", table()});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(has(refused.err, "another program has the table open")) << refused.err;
  }
  // The fourth record's memo cut off by a memo file that ends early.
  write_file(memo(), memo_before.substr(0, memo_before.size() - 300));
  Outcome cut = run_tool({"compact", table()});
  EXPECT_EQ(cut.code, 2);
  EXPECT_TRUE(has(cut.err, "record 6, field NOTE: memo block")) << cut.err;
  EXPECT_TRUE(has(cut.err, "nothing was changed")) << cut.err;
  EXPECT_EQ(read_file(table()), table_before);
  EXPECT_EQ(read_file(memo()).size(), memo_before.size() - 300);
  EXPECT_FALSE(ace::io::file_exists(table() + ".compact-new"));
  EXPECT_FALSE(ace::io::file_exists(memo() + ".compact-new"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompactRefuses, ::testing::Values(Kind{"refused", true, dbf::MemoKind::Fpt, "fpt"}),
                         [](const auto& p) { return std::string(p.param.name); });

// A compaction stopped after each rename in turn; the next run puts the pair
// right (old or new, never mixed) and then compacts.
class CompactInterrupted : public Compact {};

TEST_P(CompactInterrupted, NextRunFinishesOrUndoes) {
  const std::string dump = run_tool({"dump", table()}).out;
  for (int stop_after = 0; stop_after <= 3; ++stop_after) {
    SCOPED_TRACE(stop_after);
    ace::table::SwapPaths p{table(), memo()};
    {
      std::unique_ptr<ace::io::File> t, m;
      ASSERT_TRUE(ace::io::open_file(table(), ace::io::Access::ReadOnly, ace::io::Share::DenyNone,
                                     ace::io::Disposition::OpenExisting, &t).ok());
      ASSERT_TRUE(ace::io::open_file(memo(), ace::io::Access::ReadOnly, ace::io::Share::DenyNone,
                                     ace::io::Disposition::OpenExisting, &m).ok());
      dbfcheck::HeaderFacts facts;
      ASSERT_TRUE(dbfcheck::read_header_facts(table(), &facts).ok());
      dbfcheck::CompactionFigures fig;
      ASSERT_TRUE(dbfcheck::write_compacted(*t, facts.header, *m, p.table_new(), p.memo_new(), &fig).ok());
    }
    const std::pair<std::string, std::string> steps[] = {
        {p.table, p.table_old()}, {p.memo_new(), p.memo}, {p.table_new(), p.table}};
    for (int i = 0; i < stop_after; ++i) ASSERT_TRUE(ace::io::rename_file(steps[i].first, steps[i].second).ok());

    Outcome c = run_tool({"compact", table()});
    ASSERT_EQ(c.code, 0) << c.err;
    static const char* const kSays[] = {"stopped before putting them in place", "undid a compaction",
                                        "finished a compaction", "left by a compaction"};
    EXPECT_TRUE(has(c.out, kSays[stop_after])) << c.out;
    EXPECT_EQ(run_tool({"dump", table()}).out, dump);
    EXPECT_EQ(run_tool({"verify", table()}).code, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompactInterrupted,
                         ::testing::Values(Kind{"interrupted", true, dbf::MemoKind::Fpt, "fpt"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
