// What the tool says about files: each message names its file once, a table
// held by another program is said so in words, and bytes of damaged names and
// expressions never reach the terminal as they are.
#include <gtest/gtest.h>

#include "dbfcheck_run.h"
#include "engine_access.h"

using dbfchecktest::has;
using dbfchecktest::Outcome;
using dbfchecktest::read_file;
using dbfchecktest::run_tool;
using dbfchecktest::ScratchDir;
using dbfchecktest::write_file;

namespace {

const char* const kEveryCommand[] = {"info", "dump", "verify", "reindex", "compact"};

// Every line that names `path`, names it once.
void names_once(const std::string& text, const std::string& path) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t first = line.find(path);
    if (first != std::string::npos) {
      EXPECT_EQ(line.find(path, first + 1), std::string::npos) << line;
    }
    start = end + 1;
  }
}

class Messages : public ::testing::Test {
 protected:
  Messages() : dir_("messages") {
    for (const char* f : {"calls.dbf", "calls.CDX", "calls.FPT"}) dir_.copy_fixture(f);
  }
  std::string table() const { return dir_.path("calls.dbf"); }
  // As the tool names them: on Windows a name's case is the one asked for.
  std::string bag() const { return dbfcheck::bag_path(table()); }
  std::string memo() const {
    dbfcheck::HeaderFacts f;
    EXPECT_TRUE(dbfcheck::read_header_facts(table(), &f).ok());
    return dbfcheck::memo_path(table(), f.header);
  }
  void patch(const std::string& path, size_t at, const std::string& bytes) {
    std::string b = read_file(path);
    b.replace(at, bytes.size(), bytes);
    write_file(path, b);
  }
  ScratchDir dir_;
};

TEST_F(Messages, ATableHeldByAnotherProgramIsSaidSoByEveryCommand) {
  dbfcheck::detach_index_upkeep();
  std::unique_ptr<dbfcheck::Table> other;
  ASSERT_TRUE(dbfcheck::open_table(table(), true, false, &other).ok());
  for (const char* cmd : kEveryCommand) {
    Outcome r = run_tool({cmd, table()});
    EXPECT_EQ(r.code, 2) << cmd;
    EXPECT_TRUE(has(r.err, "another program has")) << cmd << ": " << r.err;
    EXPECT_FALSE(has(r.err, "system error")) << cmd << ": " << r.err;
    names_once(r.err, table());
  }
}

TEST_F(Messages, ReadErrorsNameTheFileAtFault) {
  // Record 3's memo pointer (NOTES, at 283 of its 283-byte record... offset 279)
  // past the end of the memo file.
  dbfcheck::HeaderFacts f;
  ASSERT_TRUE(dbfcheck::read_header_facts(table(), &f).ok());
  const size_t record3 = f.header.header_length + 2u * f.header.record_length;
  patch(table(), record3 + f.header.fields[5].offset, std::string("\xFF\xFF\xFF\x00", 4));
  Outcome dump = run_tool({"dump", table()});
  EXPECT_EQ(dump.code, 1);
  EXPECT_TRUE(has(dump.err, "dbfcheck: " + memo() + ": record 3, field NOTES: memo block 16777215")) << dump.err;

  // A leaf whose key count is wrong: the bag's name, once, in every message.
  std::unique_ptr<ace::cdx::Bag> b;
  ASSERT_TRUE(dbfcheck::open_bag(bag(), &b).ok());
  const uint32_t root = b->tags().front()->header().root;
  b.reset();
  std::string bytes = read_file(bag());
  bytes[root + 2] = static_cast<char>(bytes[root + 2] ^ 0x40);
  write_file(bag(), bytes);
  for (const char* cmd : {"verify", "info"}) {
    Outcome r = run_tool({cmd, table()});
    names_once(r.out + r.err, bag());
  }
  Outcome by_tag = run_tool({"dump", table(), "--tag", "CALL_ID"});
  EXPECT_EQ(by_tag.code, 2);
  EXPECT_TRUE(has(by_tag.err, "dbfcheck: " + bag() + ": ")) << by_tag.err;
  names_once(by_tag.err, bag());
}

TEST_F(Messages, AnEntryPastTheRecordsIsTheIndexsFault) {
  // The count cut to 10 of 16: the tag names records the table no longer counts.
  std::string b = read_file(table());
  b[4] = 10;
  write_file(table(), b);
  Outcome r = run_tool({"dump", table(), "--tag", "CALL_ID"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(has(r.err, bag() + ": tag CALL_ID: an entry names record 11, which the table (10 records) does not have")) << r.err;
  EXPECT_FALSE(has(r.err, "out of range")) << r.err;
}

TEST_F(Messages, DamagedNamesAndExpressionsAreShownEscaped) {
  // An escape in the name of field 1 (descriptors from offset 32) and in the
  // first tag's key expression (its header's pool, 512 bytes on).
  patch(table(), 32 + 4, "\x1B");
  std::unique_ptr<ace::cdx::Bag> bg;
  ASSERT_TRUE(dbfcheck::open_bag(bag(), &bg).ok());
  const uint32_t header = bg->tags().back()->header_offset();
  bg.reset();
  patch(bag(), header + 512, "\x1B");
  for (const char* cmd : {"info", "dump", "verify", "reindex"}) {
    Outcome r = run_tool({cmd, table()});
    const std::string said = r.out + r.err;
    EXPECT_EQ(said.find('\x1B'), std::string::npos) << cmd;
    if (std::string(cmd) == "info" || std::string(cmd) == "dump") {
      EXPECT_TRUE(has(said, "CALL\\x1BID")) << cmd << ": " << said;
    }
  }
  EXPECT_TRUE(has(run_tool({"info", table()}).out, "key        \\x1Bontact_id"));
}

}  // namespace
