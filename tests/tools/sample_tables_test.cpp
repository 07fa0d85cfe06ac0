// dbfcheck on the sample database's tables as their own program wrote them:
// verify finds nothing (a tag whose keys the engine cannot compute is a note,
// "not checked"), and reindex gives each bag back with the same tags, options
// and keys in the same order.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

#include "dbfcheck_run.h"
#include "engine_access.h"

using dbfchecktest::Outcome;
using dbfchecktest::run_tool;
using dbfchecktest::ScratchDir;

namespace cdx = ace::cdx;

namespace {

struct TagImage {
  uint16_t key_len = 0;
  uint8_t options = 0;
  bool descending = false;
  std::string key_expr, for_expr;
  std::vector<std::pair<std::string, uint32_t>> entries;
  bool operator==(const TagImage& o) const {
    return std::tie(key_len, options, descending, key_expr, for_expr, entries) ==
           std::tie(o.key_len, o.options, o.descending, o.key_expr, o.for_expr, o.entries);
  }
};

// Every tag of a bag as stored. Keys are read with blank filler throughout, on
// both sides alike, so a rebuild that stores its keys otherwise shows.
std::map<std::string, TagImage> image_of(const std::string& bag_path) {
  std::map<std::string, TagImage> out;
  std::unique_ptr<cdx::Bag> bag;
  ace::Status s = dbfcheck::open_bag(bag_path, &bag);
  EXPECT_TRUE(s.ok()) << s.text;
  if (!s.ok()) return out;
  for (const auto& tag : bag->tags()) {
    TagImage& t = out[tag->name()];
    t.key_len = tag->header().key_len;
    t.options = tag->header().options;
    t.descending = tag->descending();
    t.key_expr = tag->key_expr();
    t.for_expr = tag->for_expr();
    cdx::Cursor c;
    cdx::Status cs;
    for (cs = tag->first(&c); cs.ok() && c.valid; cs = tag->next(&c)) t.entries.emplace_back(c.key, c.recno);
    EXPECT_TRUE(cs.ok()) << cs.message;
  }
  return out;
}

TEST(SampleTables, VerifyAsTheyStandAndReindexKeepsEveryKey) {
  const std::vector<std::string> files = {"customers.dbf", "customers.cdx", "products.dbf", "products.cdx",
                                          "suppliers.dbf", "suppliers.cdx", "suppliers.fpt", "northwind.dbc",
                                          "northwind.dct", "northwind.dcx"};
  const std::pair<const char*, const char*> tables[] = {{"customers.dbf", "customers.cdx"},
                                                        {"products.dbf", "products.cdx"},
                                                        {"suppliers.dbf", "suppliers.cdx"},
                                                        {"northwind.dbc", "northwind.dcx"}};
  ScratchDir dir("vfp9");
  for (const auto& f : files) {
    const auto to = std::filesystem::path(dir.path(f));
    std::filesystem::copy_file(std::filesystem::path(FIXTURE_VFP9_DIR) / f, to);
    std::filesystem::permissions(to, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
  for (const auto& [table, bag] : tables) {
    SCOPED_TRACE(table);
    Outcome verify = run_tool({"verify", dir.path(table)});
    EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
    const auto before = image_of(dir.path(bag));
    ASSERT_FALSE(before.empty());
    Outcome reindex = run_tool({"reindex", dir.path(table)});
    ASSERT_EQ(reindex.code, 0) << reindex.out << reindex.err;
    const auto after = image_of(dir.path(bag));
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, image] : before) {
      SCOPED_TRACE(name);
      ASSERT_EQ(after.count(name), 1u);
      const TagImage& rebuilt = after.at(name);
      EXPECT_EQ(rebuilt.key_len, image.key_len);
      EXPECT_EQ(rebuilt.options, image.options);
      EXPECT_TRUE(rebuilt.entries == image.entries);
      EXPECT_TRUE(rebuilt == image);
    }
    Outcome again = run_tool({"verify", dir.path(table)});
    EXPECT_EQ(again.code, 0) << again.out << again.err;
  }
}

}  // namespace
