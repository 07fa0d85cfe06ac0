// NTX files between writers and readers of one table: a change under way is
// marked in the file (ntx/page_store.h), so a reader waits for a live writer
// and reads its finished tree, while a writer that stopped part-way has the
// file mended by the next open that may write, or read from a copy built in
// memory by one that may not; and the next writer mends it with no one asking.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "dbf/record.h"
#include "order/order_layer.h"
#include "order/tag_navigator.h"
#include "order/verify.h"
#include "table/table.h"

namespace fs = std::filesystem;
using namespace ace;

namespace ntx_changes {

constexpr uint32_t kRecords = 400;

class NtxChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    order::register_order_layer();
    dir_ = fs::temp_directory_path() /
           (std::string("ntx_changes_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::vector<dbf::FieldDesc> f(1);
    f[0].name = "NAME";
    f[0].type = dbf::FieldType::Character;
    f[0].length = 10;
    table::OpenOptions ex;
    ex.exclusive = true;
    table::CreateOptions co;
    co.memo_kind = dbf::MemoKind::Dbt3;
    std::unique_ptr<table::Table> t;
    ASSERT_TRUE(table::Table::create(path(), f, co, ex, &t).ok());
    for (uint32_t i = 1; i <= kRecords; ++i) {
      std::string rec = dbf::blank_record(t->header());
      dbf::put_text(t->header(), &rec, t->header().fields[0], "K" + std::to_string(10000 + i));
      uint32_t r;
      ASSERT_TRUE(t->append(rec, &r, table::Table::NewRecord::Unlocked).ok());
    }
    size_t n;
    ASSERT_TRUE(order::orders_of(*t).create_order(ntx(), {"NAME", "NAME", "", false, false}, &n).ok());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path() const { return (dir_ / "t.dbf").string(); }
  std::string ntx() const { return (dir_ / "NAME.ntx").string(); }
  std::unique_ptr<table::Table> open(bool read_only = false) {
    table::OpenOptions o;
    o.read_only = read_only;
    std::unique_ptr<table::Table> t;
    EXPECT_TRUE(table::Table::open(path(), o, &t).ok());
    Status s = order::orders_of(*t).open_bag(ntx(), false);
    EXPECT_TRUE(s.ok()) << s.text;
    return t;
  }
  // The first record in the NAME order, as a reader's navigator finds it.
  static uint32_t first(table::Table& t, Status* s) {
    auto& orders = order::orders_of(t);
    order::TagNavigator nav(t, orders, orders.find_order("NAME"));
    uint32_t r = 0;
    *s = nav.first(&r);
    return r;
  }
  // A change part-way: an entry that puts the last record first.
  static void half_change(table::Table& writer) {
    order::Order* o = order::orders_of(writer).order(1);
    ASSERT_TRUE(o && o->ntx);
    ASSERT_TRUE(o->ntx->insert("A", kRecords).ok());
  }
  static void finish_change(table::Table& writer) {
    order::Order* o = order::orders_of(writer).order(1);
    ASSERT_TRUE(o->ntx->remove("A", kRecords).ok());
    order::orders_of(writer).end_change(true);
  }

  fs::path dir_;
};

TEST_F(NtxChanges, ReaderTellsALiveWriterFromOneThatStopped) {
  for (const bool read_only : {false, true}) {
    for (const bool stopped : {false, true}) {
      SCOPED_TRACE(std::string(read_only ? "read-only reader, " : "reader, ") +
                   (stopped ? "writer stopped" : "writer at work"));
      auto reader = open(read_only);
      auto writer = open();
      auto& changes = order::orders_of(*writer);
      ASSERT_TRUE(changes.begin_change(false).ok());
      ASSERT_NO_FATAL_FAILURE(half_change(*writer));
      std::thread finisher;
      bool finished = false;
      if (stopped) {
        changes.end_change(false);  // the lock goes, the mark stays
      } else {
        finisher = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          finished = true;
          finish_change(*writer);
        });
      }
      Status s;
      const uint32_t r = first(*reader, &s);
      const bool waited = finished;
      if (finisher.joinable()) finisher.join();
      EXPECT_TRUE(s.ok()) << s.text;
      EXPECT_EQ(r, 1u);
      EXPECT_TRUE(stopped || waited);
      if (stopped) {
        // Mended on the disk by a reader that may write; by the next writer's
        // first change otherwise, with no one asking.
        auto next = open();
        uint32_t rec = 0;
        std::string bytes = dbf::blank_record(next->header());
        dbf::put_text(next->header(), &bytes, next->header().fields[0], "K99999");
        ASSERT_TRUE(next->append(bytes, &rec, table::Table::NewRecord::Unlocked).ok());
        std::vector<order::VerifyProblem> problems;
        ASSERT_TRUE(order::verify_orders(order::orders_of(*next), &problems).ok());
        EXPECT_TRUE(problems.empty()) << order::describe(problems.front());
      }
      reader.reset();
      writer.reset();
      SetUp();  // a fresh table for the next round
    }
  }
}

}  // namespace ntx_changes
