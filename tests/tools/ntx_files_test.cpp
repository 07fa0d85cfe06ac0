// dbfcheck on a dBASE III table and the NTX files named with --ntx: info,
// verify (pages, order, keys against records), dump in an NTX file's order,
// and reindex mending a damaged file.
#include <gtest/gtest.h>

#include <cstring>

#include "ace32.h"
#include "dbfcheck_run.h"

using dbfchecktest::has;
using dbfchecktest::Outcome;
using dbfchecktest::read_file;
using dbfchecktest::run_tool;
using dbfchecktest::ScratchDir;
using dbfchecktest::write_file;

namespace {

TEST(NtxFiles, InfoVerifyDumpAndReindex) {
  ScratchDir dir("ntx");
  const std::string table = dir.path("fruit.dbf");
  const std::string index = dir.path("NAMES.ntx");
  ACE_HANDLE h = 0;
  ASSERT_EQ(ace_create_table(table.c_str(), nullptr, "NAME,C,10,0;PRICE,N,6,2", ACE_TABLE_NTX, ACE_OPEN_EXCLUSIVE, &h),
            ACE_OK);
  const char* names[] = {"pear", "kiwi", "apple", "fig", "plum"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(ace_append(h), ACE_OK);
    ace_set_string(h, 1, names[i], static_cast<uint32_t>(std::strlen(names[i])));
    ace_set_double(h, 2, i == 3 ? -1 : 1.5 * i);
  }
  ASSERT_EQ(ace_create_index(h, nullptr, "NAMES", "UPPER(NAME)", "PRICE >= 0", 0, nullptr), ACE_OK);
  ASSERT_EQ(ace_close_table(h), ACE_OK);
  ace_exit();

  Outcome r = run_tool({"info", table, "--ntx", index});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "UPPER(NAME)")) << r.out;
  EXPECT_TRUE(has(r.out, "PRICE >= 0")) << r.out;
  r = run_tool({"verify", table, "--ntx", index});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  r = run_tool({"dump", table, "--tag", "names", "--ntx", index});
  EXPECT_EQ(r.code, 0) << r.err;
  // APPLE, KIWI, PEAR, PLUM: FIG's price leaves it out.
  EXPECT_TRUE(has(r.out, "\r\n,apple,3.00\r\n,kiwi,1.50\r\n,pear,0.00\r\n,plum,6.00\r\n")) << r.out;

  // KIWI's key made APPLE's: out of order, and not its record's key.
  std::string bytes = read_file(index);
  const size_t at = bytes.find("KIWI      ");
  ASSERT_NE(at, std::string::npos);
  std::memcpy(&bytes[at], "AAAA", 4);
  write_file(index, bytes);
  r = run_tool({"verify", table, "--ntx", index});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(has(r.out, "NAMES.ntx")) << r.out;

  r = run_tool({"reindex", table, "--ntx", index});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "rebuilt over 5 record(s)")) << r.out;
  EXPECT_FALSE(std::filesystem::exists(index + ".new"));
  r = run_tool({"verify", table, "--ntx", index});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(index).substr(0, 2), std::string("\x06\x00", 2));

  // The free list (header offset 8) names the root page: only the page
  // structure check sees it, no walk of the keys does.
  bytes = read_file(index);
  std::memcpy(&bytes[8], &bytes[4], 4);
  write_file(index, bytes);
  r = run_tool({"verify", table, "--ntx", index});
  EXPECT_EQ(r.code, 1) << r.out;
}

}  // namespace
