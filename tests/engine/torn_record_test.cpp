// A record read while another program rewrites it can come in half old, half
// new: the system does not keep the two from overlapping. A memo pointer torn
// so names a block inside some other memo. Through the File interface, a
// reader's read of the record is made to come back with its pointer torn; the
// cursor the C interface reads through must still give the record's memo,
// never an error or another memo's text. (The cursor is used directly: in the
// Windows build the C interface is a library of its own, which the test's
// file wrapper does not reach.)
#include <gtest/gtest.h>

#include <functional>

#include "ace32.h"
#include "ace32_errors.h"
#include "api/cursor.h"
#include "io/file.h"
#include "order/order_layer.h"
#include "temp_dir.h"

namespace {

// At its arming, the next read of `length` bytes at `offset` comes back with
// `patch` laid over its bytes at `at`, as a read overlapping a write may.
struct Tear {
  uint64_t offset = 0;
  size_t length = 0, at = 0;
  std::string patch;
  bool armed = false;
};
Tear g_tear;

class TearingFile : public ace::io::File {
 public:
  explicit TearingFile(std::unique_ptr<ace::io::File> f) : f_(std::move(f)) {}
  ace::io::IoStatus read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    ace::io::IoStatus s = f_->read_at(offset, buf, n, got);
    if (s.ok() && g_tear.armed && offset == g_tear.offset && n == g_tear.length) {
      g_tear.armed = false;
      std::memcpy(static_cast<char*>(buf) + g_tear.at, g_tear.patch.data(), g_tear.patch.size());
    }
    return s;
  }
  ace::io::IoStatus write_at(uint64_t offset, const void* buf, size_t n) override { return f_->write_at(offset, buf, n); }
  ace::io::IoStatus size(uint64_t* out) override { return f_->size(out); }
  ace::io::IoStatus truncate(uint64_t size) override { return f_->truncate(size); }
  ace::io::IoStatus sync() override { return f_->sync(); }
  ace::io::IoStatus lock(uint64_t o, uint64_t l) override { return f_->lock(o, l); }
  ace::io::IoStatus lock_shared(uint64_t o, uint64_t l) override { return f_->lock_shared(o, l); }
  ace::io::IoStatus unlock(uint64_t o, uint64_t l) override { return f_->unlock(o, l); }
  const std::string& path() const override { return f_->path(); }

 private:
  std::unique_ptr<ace::io::File> f_;
};

TEST(TornRecord, AMemoPointerTornByAConcurrentWriteIsReadAgain) {
  ace_test::TempDir dir;
  const std::string table = dir.path("torn.dbf");
  // FoxPro 2: pointers are ten ASCII digits. Record 1's memo long, over many
  // 64-byte blocks; record 2's memo written twice, the pointer now the second's.
  ACE_HANDLE h = 0;
  ASSERT_EQ(ace_create_table(table.c_str(), nullptr, "NAME,C,10,0;NOTE,M,10,0", ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h),
            ACE_OK);
  const std::string long_text(2000, 'L');
  ASSERT_EQ(ace_append(h), ACE_OK);
  ASSERT_EQ(ace_set_string(h, 2, long_text.data(), static_cast<uint32_t>(long_text.size())), ACE_OK);
  ASSERT_EQ(ace_append(h), ACE_OK);
  ASSERT_EQ(ace_set_string(h, 2, "old text", 8), ACE_OK);
  ASSERT_EQ(ace_set_string(h, 2, "new text", 8), ACE_OK);
  ASSERT_EQ(ace_close_table(h), ACE_OK);

  // Record 2 (header 97 bytes: 32 + 2 fields + end mark + ...), its NOTE after
  // the flag and NAME: the pointer torn into block 20, inside record 1's memo.
  const std::string bytes = ace_test::read_file(table);
  const uint16_t header = static_cast<uint16_t>(static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8);
  const uint16_t record = static_cast<uint16_t>(static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8);
  ASSERT_EQ(record, 21);
  g_tear.offset = header + record;
  g_tear.length = record;
  g_tear.at = 11;
  g_tear.patch = "        20";

  ace::io::set_file_wrapper([](std::unique_ptr<ace::io::File> f) -> std::unique_ptr<ace::io::File> {
    return std::make_unique<TearingFile>(std::move(f));
  });
  ace::order::register_order_layer();
  std::unique_ptr<ace::table::Table> t;
  ASSERT_TRUE(ace::table::Table::open(table, {}, &t).ok());
  ace::api::Cursor cursor(std::move(t));
  g_tear.armed = true;
  ASSERT_TRUE(cursor.go_to(2).ok());
  EXPECT_FALSE(g_tear.armed) << "the record was not read as the test expects";
  std::string text;
  const ace::Status s = cursor.read_memo(cursor.table().header().fields[1], &text);
  EXPECT_TRUE(s.ok()) << s.text;
  EXPECT_EQ(text, "new text");
  ace::io::set_file_wrapper({});
  g_tear = Tear{};
}

}  // namespace
