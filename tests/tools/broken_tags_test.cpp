// Tags the engine cannot keep up to date, and tag directories that cannot be
// trusted: verify never calls such a table clean, and reindex rebuilds every
// tag the bag declared, or refuses unless told to drop what it cannot rebuild.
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
namespace cdx = ace::cdx;

namespace {

// A table with tags NAME and AMOUNT that the engine made, and `records` records.
class BrokenTags : public ::testing::Test {
 protected:
  BrokenTags() : dir_("broken_tags") {}

  void make(uint32_t records) {
    ace::order::register_order_layer();
    std::vector<dbf::FieldDesc> fields(2);
    fields[0].name = "NAME", fields[0].type = dbf::FieldType::Character, fields[0].length = 8;
    fields[1].name = "AMOUNT", fields[1].type = dbf::FieldType::Numeric, fields[1].length = 6;
    ace::table::CreateOptions co;
    co.visual_foxpro = true;
    co.structural_cdx = true;
    ace::table::OpenOptions oo;
    oo.exclusive = true;
    std::unique_ptr<dbfcheck::Table> t;
    ASSERT_TRUE(dbfcheck::Table::create(table(), fields, co, oo, &t).ok());
    size_t n = 0;
    auto& orders = ace::order::orders_of(*t);
    ASSERT_TRUE(orders.create_order("", {"NAME", "UPPER(NAME)", "", false, false}, &n).ok());
    ASSERT_TRUE(orders.create_order("", {"AMOUNT", "AMOUNT", "AMOUNT > 0", false, true}, &n).ok());
    const dbf::TableHeader& h = t->header();
    for (uint32_t r = 1; r <= records; ++r) {
      std::string rec = dbf::blank_record(h);
      dbf::put_text(h, &rec, h.fields[0], "n" + std::to_string(r));
      dbf::put_number(h, &rec, h.fields[1], r);
      uint32_t recno = 0;
      ASSERT_TRUE(t->append(rec, &recno).ok());
    }
    t.reset();
    dbfcheck::detach_index_upkeep();
    definitions_ = definitions();
    ASSERT_EQ(definitions_.size(), 2u);
  }

  // Each tag as "NAME key for unique descending".
  std::vector<std::string> definitions() {
    std::unique_ptr<cdx::Bag> b;
    std::vector<std::string> out;
    if (!dbfcheck::open_bag(bag(), &b).ok()) return out;
    for (const auto& d : dbfcheck::tag_definitions(*b))
      out.push_back(d.spec.name + " " + d.spec.key_expr + " " + d.spec.for_expr + " " + std::to_string(d.spec.unique) +
                    " " + std::to_string(d.spec.descending));
    return out;
  }
  uint32_t header_of(const char* tag) {
    std::unique_ptr<cdx::Bag> b;
    EXPECT_TRUE(dbfcheck::open_bag(bag(), &b).ok());
    return b && b->find(tag) ? b->find(tag)->header_offset() : 0;
  }
  void patch(const std::string& path, size_t at, const std::string& bytes) {
    std::string b = read_file(path);
    b.replace(at, bytes.size(), bytes);
    write_file(path, b);
  }

  std::string table() const { return dir_.path("t.dbf"); }
  std::string bag() const { return dir_.path("t.cdx"); }

  ScratchDir dir_;
  std::vector<std::string> definitions_;
};

TEST_F(BrokenTags, ADirectoryLeftStandingOnAnEmptyPageIsFoundAndRebuilt) {
  // No records: every tag's root is an empty leaf. The directory's root
  // pointer (file offset 0) moved onto the first tag's root leaf names no tag.
  make(0);
  std::unique_ptr<cdx::Bag> b;
  ASSERT_TRUE(dbfcheck::open_bag(bag(), &b).ok());
  const uint32_t leaf = b->tags().front()->header().root;
  b.reset();
  patch(bag(), 0, std::string{char(leaf), char(leaf >> 8), char(leaf >> 16), char(leaf >> 24)});
  ASSERT_TRUE(definitions().empty());

  Outcome verify = run_tool({"verify", table()});
  EXPECT_EQ(verify.code, 1);
  EXPECT_TRUE(has(verify.out, "the tag directory names no tag, yet the file holds tag definitions")) << verify.out;
  EXPECT_TRUE(has(verify.out, "rebuilds the tags a copy of the directory in the file names: AMOUNT, NAME"))
      << verify.out;
  Outcome reindex = run_tool({"reindex", table()});
  EXPECT_EQ(reindex.code, 0) << reindex.err;
  EXPECT_TRUE(has(reindex.out, "rebuilt 2 tag(s) over 0 record(s): AMOUNT, NAME")) << reindex.out;
  EXPECT_EQ(definitions(), definitions_);
  EXPECT_EQ(run_tool({"verify", table()}).code, 0);
}

TEST_F(BrokenTags, AnUnreadableDirectoryIsRebuiltFromItsCopyOrRefused) {
  make(12);
  // The file header's key length gone: the directory cannot be read, but its
  // page still lies where writers put it.
  const std::string whole = read_file(bag());
  patch(bag(), 12, std::string(2, '\0'));
  Outcome verify = run_tool({"verify", table()});
  EXPECT_EQ(verify.code, 1);
  EXPECT_TRUE(has(verify.out, "every write is refused")) << verify.out;
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  EXPECT_EQ(definitions(), definitions_);
  EXPECT_EQ(run_tool({"verify", table()}).code, 0);

  // Cut to 31 bytes: nothing names the tags, so reindex changes nothing...
  write_file(bag(), whole.substr(0, 31));
  Outcome refused = run_tool({"reindex", table()});
  EXPECT_EQ(refused.code, 2);
  EXPECT_TRUE(has(refused.err, "a rebuild would hold no tag. Nothing was changed")) << refused.err;
  EXPECT_EQ(read_file(bag()).size(), 31u);
  // ...unless told to drop them, which it says.
  Outcome dropped = run_tool({"reindex", "--drop-broken-tags", table()});
  EXPECT_EQ(dropped.code, 0) << dropped.err;
  EXPECT_TRUE(has(dropped.out, "the new index holds no tag")) << dropped.out;
  EXPECT_EQ(run_tool({"verify", table()}).code, 0);
}

TEST_F(BrokenTags, ATagTheEngineCannotKeepIsAProblemAndCanBeDropped) {
  make(12);
  // NAME's key "UPPER(NAME)" made to read a field the table lacks.
  patch(bag(), header_of("NAME") + 512, "UPPER(NAMX)");
  Outcome verify = run_tool({"verify", table()});
  EXPECT_EQ(verify.code, 1);
  EXPECT_TRUE(has(verify.out, "tag NAME: its keys cannot be computed here")) << verify.out;
  EXPECT_TRUE(has(verify.out, "the engine refuses to write the table")) << verify.out;

  const std::string before = read_file(bag());
  Outcome refused = run_tool({"reindex", table()});
  EXPECT_EQ(refused.code, 2);
  EXPECT_TRUE(has(refused.err, "--drop-broken-tags")) << refused.err;
  EXPECT_EQ(read_file(bag()), before);
  Outcome dropped = run_tool({"reindex", "--drop-broken-tags", table()});
  EXPECT_EQ(dropped.code, 0) << dropped.err;
  EXPECT_TRUE(has(dropped.out, "rebuilt 1 tag(s) over 12 record(s): AMOUNT")) << dropped.out;
  EXPECT_TRUE(has(dropped.out, "dropped tag NAME: ")) << dropped.out;
  EXPECT_EQ(run_tool({"verify", table()}).code, 0);
}

TEST_F(BrokenTags, WhatOnlyTheEngineRefusesStillFailsVerify) {
  make(12);
  // A collation's name in NAME's header (bytes 36 on): keys in machine order
  // check out, but the engine keeps no tag of another collation.
  patch(bag(), header_of("NAME") + 36, "GENERAL");
  Outcome verify = run_tool({"verify", table()});
  EXPECT_EQ(verify.code, 1);
  EXPECT_TRUE(has(verify.out, "the engine refuses to write the table")) << verify.out;
  EXPECT_TRUE(has(verify.out, "collation GENERAL")) << verify.out;
}

}  // namespace
