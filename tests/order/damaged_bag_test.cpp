// A table whose structural bag is damaged, through the C interface: the table
// still opens and gives its records in record order while writes are refused,
// and a walk through a tag whose entries are wrong stops with an error rather
// than meet a record twice or pass one over.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ace32.h"
#include "ace32_errors.h"
#include "cdx/bag.h"
#include "io/file.h"

namespace fs = std::filesystem;
namespace cdx = ace::cdx;

namespace damaged_bag_test {

constexpr uint32_t kRecords = 40;

std::string name_of(uint32_t r) {
  char b[16];
  std::snprintf(b, sizeof b, "N%03u", static_cast<unsigned>(r));
  return b;
}

std::string last_error_file() {
  char file[512] = {};
  uint32_t length = sizeof file;
  ace_get_last_error(nullptr, nullptr, file, &length, nullptr, nullptr);
  return std::string(file, length);
}

class DamagedBag : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("order_damaged_bag_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ACE_HANDLE h;
    ASSERT_EQ(ace_create_table(table().c_str(), nullptr, "NAME,C,10,0", ACE_TABLE_CDX,
                               ACE_OPEN_EXCLUSIVE | ACE_CREATE_VFP | ACE_CREATE_STRUCTURAL_CDX, &h),
              ACE_OK);
    for (uint32_t r = 1; r <= kRecords; ++r) {
      ASSERT_EQ(ace_append(h), ACE_OK);
      const std::string n = name_of(r);
      ASSERT_EQ(ace_set_string(h, 1, n.c_str(), static_cast<uint32_t>(n.size())), ACE_OK);
    }
    ASSERT_EQ(ace_close_table(h), ACE_OK);
  }
  void TearDown() override {
    ace_exit();
    fs::remove_all(dir_);
  }

  std::string table() const { return (dir_ / "t.dbf").string(); }
  std::string bag() const { return (dir_ / "t.cdx").string(); }

  // A bag of one tag, NAME on NAME, whose entries are the right ones changed by
  // `harm`: a bag sound in every page that names the wrong records.
  void write_bag(const std::function<void(cdx::KeySet*)>& harm) {
    cdx::KeySet keys;
    for (uint32_t r = 1; r <= kRecords; ++r) {
      std::string k = name_of(r);
      k.resize(10, ' ');
      keys.bytes += k;
      keys.recnos.push_back(r);
    }
    harm(&keys);
    std::unique_ptr<ace::io::File> f;
    ASSERT_TRUE(ace::io::open_file(bag(), ace::io::Access::ReadWrite, ace::io::Share::Exclusive,
                                   ace::io::Disposition::CreateAlways, &f)
                    .ok());
    std::unique_ptr<cdx::Bag> b;
    ASSERT_TRUE(cdx::Bag::create(std::move(f), true, &b).ok());
    cdx::TagSpec spec;
    spec.name = "NAME", spec.key_expr = "NAME", spec.key_len = 10;
    cdx::Tag* tag = nullptr;
    ASSERT_TRUE(b->create_tag(spec, keys, &tag).ok());
  }

  fs::path dir_;
};

TEST_F(DamagedBag, TableOpensWithItsRecordsAndRefusesEveryWrite) {
  write_bag([](cdx::KeySet*) {});
  // The file header's key length (offset 12) gone: the tag directory cannot be read.
  std::string bytes;
  {
    std::ifstream in(bag(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
  }
  bytes[12] = bytes[13] = 0;
  std::ofstream(bag(), std::ios::binary | std::ios::trunc) << bytes;

  ACE_HANDLE h;
  ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
  uint32_t count = 0;
  ASSERT_EQ(ace_record_count(h, &count), ACE_OK);
  EXPECT_EQ(count, kRecords);
  std::vector<std::string> names;
  uint16_t eof = 0;
  ASSERT_EQ(ace_go_top(h), ACE_OK);
  for (; ace_at_eof(h, &eof) == ACE_OK && !eof && names.size() < 2 * kRecords; ace_skip(h, 1)) {
    char buf[16];
    uint32_t len = sizeof buf;
    ASSERT_EQ(ace_get_string(h, 1, buf, &len), ACE_OK);
    names.emplace_back(buf, len);
  }
  ASSERT_EQ(names.size(), kRecords);
  EXPECT_EQ(names.back(), name_of(kRecords) + "      ");

  // Its orders: an error naming the bag, not "no such order".
  EXPECT_EQ(ace_set_order_by_name(h, "NAME"), ACE_ERR_INDEX);
  EXPECT_EQ(last_error_file(), bag());
  uint32_t problems = 0;
  EXPECT_NE(ace_verify_indexes(h, &problems, nullptr, nullptr), ACE_OK);
  EXPECT_EQ(problems, 1u);

  // Every write refused, naming the bag; nothing written.
  EXPECT_EQ(ace_append(h), ACE_ERR_INDEX_UNMAINTAINABLE);
  EXPECT_EQ(last_error_file(), bag());
  ASSERT_EQ(ace_go_to(h, 3), ACE_OK);
  ASSERT_EQ(ace_lock_record(h, 3), ACE_OK);
  EXPECT_EQ(ace_set_string(h, 1, "X", 1), ACE_ERR_INDEX_UNMAINTAINABLE);
  EXPECT_EQ(ace_delete(h), ACE_ERR_INDEX_UNMAINTAINABLE);
  EXPECT_EQ(ace_close_table(h), ACE_OK);
  ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h), ACE_OK);
  EXPECT_EQ(ace_reindex(h), ACE_ERR_INDEX_UNMAINTAINABLE);
  EXPECT_NE(ace_create_index(h, nullptr, "OTHER", "NAME", nullptr, 0, nullptr), ACE_OK);
  ASSERT_EQ(ace_record_count(h, &count), ACE_OK);
  EXPECT_EQ(count, kRecords);
  EXPECT_EQ(ace_close_table(h), ACE_OK);
  std::ifstream in(bag(), std::ios::binary);
  std::ostringstream after;
  after << in.rdbuf();
  EXPECT_EQ(after.str(), bytes);
}

TEST_F(DamagedBag, WalksStopAtAnEntryForTheWrongRecord) {
  const struct {
    const char* what;
    std::function<void(cdx::KeySet*)> harm;
  } kCases[] = {
      // Record 7's entry names record 20, which then comes twice and 7 never.
      {"another record", [](cdx::KeySet* k) { k->recnos[6] = 20; }},
      {"a record the table lacks", [](cdx::KeySet* k) { k->recnos[6] = kRecords + 9; }},
      {"record 0", [](cdx::KeySet* k) { k->recnos[6] = 0; }},
      // The key alone changed: the record is met where it does not belong.
      {"a wrong key", [](cdx::KeySet* k) { k->bytes[6 * 10 + 3] = '9'; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    write_bag(c.harm);
    ACE_HANDLE h;
    ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
    ASSERT_EQ(ace_set_order_by_name(h, "NAME"), ACE_OK);
    ACE_RESULT r = ace_go_top(h);
    uint16_t eof = 0;
    for (uint32_t steps = 0; r == ACE_OK && ace_at_eof(h, &eof) == ACE_OK && !eof && steps < 2 * kRecords; ++steps)
      r = ace_skip(h, 1);
    EXPECT_EQ(r, ACE_ERR_INDEX);
    EXPECT_EQ(last_error_file(), bag());
    // From the end backwards, the same.
    r = ace_go_bottom(h);
    for (uint32_t steps = 0; r == ACE_OK && steps < 2 * kRecords; ++steps) {
      uint16_t bof = 0;
      if (ace_at_bof(h, &bof) != ACE_OK || bof) break;
      r = ace_skip(h, -1);
    }
    EXPECT_EQ(r, ACE_ERR_INDEX);
    EXPECT_EQ(ace_close_table(h), ACE_OK);
  }
  // The same walk over a sound bag meets every record once.
  write_bag([](cdx::KeySet*) {});
  ACE_HANDLE h;
  ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
  ASSERT_EQ(ace_set_order_by_name(h, "NAME"), ACE_OK);
  uint32_t seen = 0;
  uint16_t eof = 0;
  ASSERT_EQ(ace_go_top(h), ACE_OK);
  for (; ace_at_eof(h, &eof) == ACE_OK && !eof && seen < 2 * kRecords;) {
    uint32_t r = 0;
    ace_recno(h, &r);
    EXPECT_EQ(r, ++seen);
    ASSERT_EQ(ace_skip(h, 1), ACE_OK);
  }
  EXPECT_EQ(seen, kRecords);
  EXPECT_EQ(ace_close_table(h), ACE_OK);
}

TEST_F(DamagedBag, ATagWhoseDefinitionIsDamagedIsNotWalked) {
  // NAME's header (found in the directory) made to claim a FOR condition it
  // does not store, then its key text cut to a syntax error: either way which
  // records it should hold is lost, so a walk would pass over some unawares.
  const std::pair<size_t, std::string> kHarms[] = {{14, std::string(1, '\x68')}, {512, std::string("NAME)")}};
  for (const auto& [at, bytes] : kHarms) {
    SCOPED_TRACE(at);
    write_bag([](cdx::KeySet*) {});
    uint32_t header = 0;
    {
      std::unique_ptr<ace::io::File> f;
      ASSERT_TRUE(ace::io::open_file(bag(), ace::io::Access::ReadOnly, ace::io::Share::DenyNone,
                                     ace::io::Disposition::OpenExisting, &f).ok());
      std::unique_ptr<cdx::Bag> b;
      ASSERT_TRUE(cdx::Bag::open(std::move(f), &b).ok());
      header = b->find("NAME")->header_offset();
    }
    {
      std::fstream f(bag(), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(header + at));
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ACE_HANDLE h;
    ASSERT_EQ(ace_open_table(table().c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
    ASSERT_EQ(ace_set_order_by_name(h, "NAME"), ACE_OK);
    EXPECT_EQ(ace_go_top(h), ACE_ERR_INDEX);
    EXPECT_EQ(last_error_file(), bag());
    EXPECT_EQ(ace_append(h), ACE_ERR_INDEX_UNMAINTAINABLE);
    EXPECT_EQ(ace_close_table(h), ACE_OK);
  }
}

}  // namespace damaged_bag_test
