// verify, dump and the C interface read a record alike: what verify passes
// over, the others do not fail on, and the reverse.
#include <gtest/gtest.h>

#include <fstream>

#include "ace32.h"
#include "ace32_errors.h"
#include "dbfcheck_run.h"
#include "engine_access.h"

using dbfchecktest::has;
using dbfchecktest::Outcome;
using dbfchecktest::read_file;
using dbfchecktest::run_tool;
using dbfchecktest::ScratchDir;
using dbfchecktest::write_file;

namespace {

// A Visual FoxPro table with a nullable memo NOTE (descriptor flags 0x02) and
// its null flags: record 1 has a memo, record 2 a null one.
class NullMemo : public ::testing::Test {
 protected:
  NullMemo() : dir_("null_memo") {}
  void SetUp() override {
    ACE_HANDLE h = 0;
    ASSERT_EQ(ace_create_table(table().c_str(), nullptr, "NAME,C,10;NOTE,M;_NullFlags,C,1", ACE_TABLE_CDX,
                               ACE_CREATE_VFP, &h),
              ACE_OK);
    ace_close_table(h);
    std::string b = read_file(table());
    b[32 + 32 * 1 + 18] = '\x02';
    b[32 + 32 * 2 + 11] = '0';
    b[32 + 32 * 2 + 18] = '\x05';
    write_file(table(), b);
    ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h), ACE_OK);
    ASSERT_EQ(ace_append(h), ACE_OK);
    ASSERT_EQ(ace_set_string(h, 2, "kept", 4), ACE_OK);
    ASSERT_EQ(ace_append(h), ACE_OK);  // NOTE starts null
    ASSERT_EQ(ace_close_table(h), ACE_OK);
  }
  void TearDown() override { ace_exit(); }
  std::string table() const { return dir_.path("n.dbf"); }

  // Record `recno`'s NOTE pointer set to `block`, its null flag left as it is.
  void point(uint32_t recno, uint32_t block) {
    dbfcheck::HeaderFacts f;
    ASSERT_TRUE(dbfcheck::read_header_facts(table(), &f).ok());
    std::string b = read_file(table());
    const size_t at = f.header.header_length + (recno - 1) * f.header.record_length + f.header.fields[1].offset;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(block >> (8 * i));
    write_file(table(), b);
  }

  // NOTE of `recno` through the C interface: the result and the text.
  ACE_RESULT note(uint32_t recno, std::string* text) {
    ACE_HANDLE h = 0;
    if (ace_open_table(table().c_str(), nullptr, ACE_TABLE_CDX, 0, &h) != ACE_OK) return ACE_ERR_OPEN;
    char buf[64];
    uint32_t len = sizeof buf;
    ace_go_to(h, recno);
    ACE_RESULT r = ace_get_string(h, 2, buf, &len);
    if (r == ACE_OK) text->assign(buf, len);
    ace_close_table(h);
    return r;
  }

  ScratchDir dir_;
};

TEST_F(NullMemo, ABadPointerUnderANullIsPassedOverByEveryReader) {
  point(2, 0x00FFFFFF);
  std::string text = "?";
  EXPECT_EQ(note(2, &text), ACE_OK);
  EXPECT_EQ(text, "");
  Outcome verify = run_tool({"verify", table()});
  EXPECT_EQ(verify.code, 0) << verify.out;
  Outcome dump = run_tool({"dump", table()});
  EXPECT_EQ(dump.code, 0) << dump.err;
  EXPECT_TRUE(has(dump.out, ",kept\r\n,,\r\n")) << dump.out;

  // The same pointer on the memo that is not null: an error for all three.
  point(1, 0x00FFFFFF);
  EXPECT_EQ(note(1, &text), ACE_ERR_CORRUPT);
  EXPECT_EQ(run_tool({"verify", table()}).code, 1);
  EXPECT_EQ(run_tool({"dump", table()}).code, 1);
}

TEST_F(NullMemo, CompactKeepsANullMemoNull) {
  // Record 2's null memo points to record 1's memo, then past the end of the
  // file: either way its pointer goes, and it stays null.
  dbfcheck::HeaderFacts f;
  ASSERT_TRUE(dbfcheck::read_header_facts(table(), &f).ok());
  const std::string b = read_file(table());
  const size_t note = f.header.fields[1].offset;
  uint32_t first = 0;
  for (int i = 0; i < 4; ++i) first |= uint32_t(uint8_t(b[f.header.header_length + note + i])) << (8 * i);
  for (uint32_t block : {first, 0x00FFFFFFu}) {
    SCOPED_TRACE(block);
    point(2, block);
    const std::string dump = run_tool({"dump", table()}).out;
    ASSERT_EQ(run_tool({"compact", table()}).code, 0);
    EXPECT_EQ(run_tool({"dump", table()}).out, dump);
    ACE_HANDLE h = 0;
    ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
    ASSERT_EQ(ace_go_to(h, 2), ACE_OK);
    uint16_t null = 0;
    ASSERT_EQ(ace_is_null(h, 2, &null), ACE_OK);
    EXPECT_EQ(null, 1);
    ace_close_table(h);
  }
}

}  // namespace
