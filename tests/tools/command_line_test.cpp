// The command line, help pages, CSV quoting and text conversion.
#include <gtest/gtest.h>

#include "command_line.h"
#include "csv_writer.h"
#include "progress.h"
#include "dbfcheck_run.h"
#include "text_encoding.h"

using namespace dbfcheck;
using dbfchecktest::run_tool;

namespace {

struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  bool ok;
  Command command;
  std::string table, tag;
  bool oem;
  std::string why;  // part of the reason when !ok
};

// The words, as the test's value in its name.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << "dbfcheck";
  for (const auto& a : c.args) *os << ' ' << a;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsTheWords) {
  const ParseCase& c = GetParam();
  Invocation inv;
  std::string why;
  ASSERT_EQ(parse_command_line(c.args, &inv, &why), c.ok) << why;
  if (!c.ok) {
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    return;
  }
  EXPECT_EQ(inv.command, c.command);
  EXPECT_EQ(inv.table, c.table);
  EXPECT_EQ(inv.tag, c.tag);
  EXPECT_EQ(inv.oem, c.oem);
  EXPECT_EQ(inv.drop_broken_tags, c.args.size() > 1 && c.args[1] == "--drop-broken-tags");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        ParseCase{"info", {"info", "a.dbf"}, true, Command::Info, "a.dbf", "", false, ""},
        ParseCase{"dump_by_tag_as_oem", {"dump", "a.dbf", "--tag", "NAME", "--oem"}, true, Command::Dump, "a.dbf", "NAME", true, ""},
        ParseCase{"tag_with_equals", {"dump", "--tag=name", "a.dbf"}, true, Command::Dump, "a.dbf", "name", false, ""},
        ParseCase{"table_after_dashes", {"verify", "--", "-odd.dbf"}, true, Command::Verify, "-odd.dbf", "", false, ""},
        ParseCase{"reindex_dropping", {"reindex", "--drop-broken-tags", "a.dbf"}, true, Command::Reindex, "a.dbf", "", false, ""},
        ParseCase{"recount", {"recount", "a.dbf"}, true, Command::Recount, "a.dbf", "", false, ""},
        ParseCase{"nothing", {}, false, Command::None, "", "", false, "no command"},
        ParseCase{"unknown_command", {"fix", "a.dbf"}, false, Command::None, "", "", false, "unknown command 'fix'"},
        ParseCase{"no_table", {"verify"}, false, Command::None, "", "", false, "verify needs a table"},
        ParseCase{"two_tables", {"verify", "a.dbf", "b.dbf"}, false, Command::None, "", "", false, "more than one table"},
        ParseCase{"tag_outside_dump", {"verify", "a.dbf", "--tag", "X"}, false, Command::None, "", "", false, "--tag is an option of dump"},
        ParseCase{"dropping_outside_reindex", {"verify", "a.dbf", "--drop-broken-tags"}, false, Command::None, "", "", false, "--drop-broken-tags is an option of reindex"},
        ParseCase{"tag_without_name", {"dump", "a.dbf", "--tag"}, false, Command::None, "", "", false, "--tag needs a tag name"},
        ParseCase{"unknown_option", {"info", "a.dbf", "--fast"}, false, Command::None, "", "", false, "unknown option '--fast'"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Help, EveryCommandHasItsPageAndUsageErrorsExitTwo) {
  for (const char* cmd : {"info", "dump", "verify", "reindex", "compact", "recount"}) {
    auto a = run_tool({cmd, "--help"});
    auto b = run_tool({"help", cmd});
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out.rfind(std::string("usage: dbfcheck ") + cmd, 0), 0u) << a.out;
  }
  auto top = run_tool({"--help"});
  EXPECT_EQ(top.code, 0);
  for (const char* cmd : {"info", "dump", "verify", "reindex", "compact", "recount"})
    EXPECT_NE(top.out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;

  auto bad = run_tool({"dump"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("dump needs a table"), std::string::npos);
}

TEST(Csv, QuotesOnlyWhatNeedsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},          {"", ""},
      {"a,b", "\"a,b\""},          {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""}, {"lf\nonly", "\"lf\nonly\""},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.first), c.second);
  std::ostringstream out;
  write_csv_row(out, {"*", "x,y", ""});
  EXPECT_EQ(out.str(), "*,\"x,y\",\r\n");
}

TEST(TextEncoding, AnsiAndOemBytesBecomeUtf8) {
  EXPECT_EQ(utf8_from_1252("abc"), "abc");
  EXPECT_EQ(utf8_from_1252("\x80"), "\xE2\x82\xAC");             // euro sign
  EXPECT_EQ(utf8_from_1252("\xF1"), "\xC3\xB1");                 // n with tilde
  EXPECT_EQ(utf8_from_1252("\x81"), "\xC2\x81");                 // undefined: kept as U+0081
  EXPECT_EQ(utf8_from_table_text("\xA4", false), "\xC2\xA4");    // 1252: currency sign
  EXPECT_EQ(utf8_from_table_text("\xA4", true), "\xC3\xB1");     // 850: n with tilde
  EXPECT_EQ(utf8_from_table_text("Ca\xA4o", true), "Ca\xC3\xB1o");
}

TEST(Progress, ShownOnlyAfterTwoSecondsAndClearedAtTheEnd) {
  double now = 0;
  std::ostringstream out;
  {
    Progress p(&out, "verify: records", 1000, [&] { return now; });
    for (uint64_t i = 0; i < 1000; ++i) {
      now = static_cast<double>(i) / 100;  // ten seconds in all
      p.at(i);
      if (now < 2) {
        ASSERT_TRUE(out.str().empty()) << i;
      }
    }
    const std::string shown = out.str();
    EXPECT_EQ(shown.rfind("\rverify: records: 256 of 1000 (25%)", 0), 0u) << shown;
    EXPECT_TRUE(shown.find("\rverify: records: 960 of 1000 (96%)") != std::string::npos) << shown;
    p.next("verify: tag NAME", 10);
  }
  // The last line wiped: as many blanks as the longest line, between returns.
  const std::string all = out.str();
  const std::string longest = "verify: records: 960 of 1000 (96%)";
  EXPECT_EQ(all.substr(all.size() - longest.size() - 2), "\r" + std::string(longest.size(), ' ') + "\r");
  // Without a terminal to show it on, nothing at all.
  Progress quiet("verify: records", 10);
  quiet.at(5);
}

}  // namespace
