// Keys of tables that belong to a database container: columns named by the long
// names the container gives them, and UPPER() by the table's code page (1252
// in the sample), computed byte for byte as the bags that came with the tables
// hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dbf/record.h"
#include "order/order_layer.h"
#include "order/table_orders.h"
#include "table/table.h"

namespace fs = std::filesystem;
using namespace ace;

namespace {

class ContainerKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    order::register_order_layer();
    dir_ = fs::temp_directory_path() /
           ("container_keys_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(fs::path(FIXTURE_DIR) / ".." / "vfp9")) {
      fs::copy_file(e.path(), dir_ / e.path().filename());
      fs::permissions(dir_ / e.path().filename(), fs::perms::owner_write, fs::perm_options::add);
    }
  }
  void TearDown() override {
    table_.reset();
    fs::remove_all(dir_);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  void open(const char* name, bool read_only = true) {
    table::OpenOptions o;
    o.read_only = read_only;
    o.exclusive = !read_only;
    Status s = table::Table::open(path(name), o, &table_);
    ASSERT_TRUE(s.ok()) << s.text;
  }
  order::Order& order_named(const char* tag) {
    order::TableOrders& orders = order::orders_of(*table_);
    size_t n = orders.find_order(tag);
    EXPECT_NE(n, 0u) << tag;
    return *orders.order(n);
  }

  // Every entry of the tag against the key the engine computes for its record.
  void expect_stored_keys(const char* tag) {
    order::Order& o = order_named(tag);
    ASSERT_TRUE(o.maintainable) << o.problem;
    order::TableOrders& orders = order::orders_of(*table_);
    cdx::Cursor c;
    ASSERT_TRUE(o.tag->first(&c).ok());
    uint32_t entries = 0;
    std::string rec, key;
    while (c.valid) {
      ++entries;
      ASSERT_TRUE(table_->read_record(c.recno, &rec).ok());
      bool in = false;
      Status s = orders.key_of(o, c.recno, rec, &key, &in);
      ASSERT_TRUE(s.ok()) << s.text;
      EXPECT_EQ(key, c.key) << tag << " record " << c.recno;
      ASSERT_TRUE(o.tag->next(&c).ok());
    }
    EXPECT_EQ(entries, table_->known_record_count()) << tag;
  }

  fs::path dir_;
  std::unique_ptr<table::Table> table_;
};

TEST_F(ContainerKeys, UpperOfLongNamedColumnsGivesTheStoredKeys) {
  struct {
    const char* table;
    const char* tag;  // UPPER(companyname) / UPPER(productname)
  } cases[] = {{"customers.dbf", "COMPANYNAM"}, {"products.dbf", "PRODUCTNAM"}, {"suppliers.dbf", "COMPANYNAM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    open(c.table);
    expect_stored_keys(c.tag);
  }
}

// The container, not the first ten letters of a name, says which column a long
// name is: with the column's name in the file changed, the key still finds it.
TEST_F(ContainerKeys, LongNameFindsItsColumnWhateverTheFileCallsIt) {
  {
    std::fstream f(path("customers.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(32 + 32);  // the second descriptor's name, COMPANYNAM
    f.write("CO_NAME\0\0\0\0", 11);
  }
  open("customers.dbf");
  expect_stored_keys("COMPANYNAM");
}

TEST_F(ContainerKeys, MissingContainerIsNamed) {
  fs::remove(dir_ / "northwind.dbc");
  open("customers.dbf", false);
  order::Order& o = order_named("COMPANYNAM");
  EXPECT_FALSE(o.maintainable);
  EXPECT_NE(o.problem.find(path("northwind.dbc")), std::string::npos) << o.problem;
  // A key built now names it too; short names need no container.
  size_t n = 0;
  Status s = order::orders_of(*table_).create_order(path("more.cdx"), {"NAME", "UPPER(companyname)", "", false, false}, &n);
  EXPECT_EQ(s.code, ACE_ERR_KEY_SYNTAX);
  EXPECT_NE(s.text.find(path("northwind.dbc")), std::string::npos) << s.text;
  s = order::orders_of(*table_).create_order(path("more.cdx"), {"NAME", "UPPER(companynam)", "", false, false}, &n);
  EXPECT_TRUE(s.ok()) << s.text;
}

TEST_F(ContainerKeys, NameTheContainerLacksIsNamedWithIt) {
  open("customers.dbf", false);
  size_t n = 0;
  Status s = order::orders_of(*table_).create_order(path("more.cdx"), {"NAME", "UPPER(contactnames)", "", false, false}, &n);
  EXPECT_EQ(s.code, ACE_ERR_KEY_SYNTAX);
  EXPECT_NE(s.text.find("no such field in database container " + path("northwind.dbc")), std::string::npos) << s.text;
}

// The container's record of a table is the one naming its file; a table whose
// file the container does not name is not in it.
TEST_F(ContainerKeys, TableIsFoundByItsFile) {
  {
    // The Customers record (7th; header 552 bytes, records 165) renamed.
    std::fstream f(path("northwind.dbc"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(552 + 6 * 165 + 19);
    f.write("Kunden   ", 9);
  }
  open("customers.dbf");
  expect_stored_keys("COMPANYNAM");
  table_.reset();

  fs::copy_file(dir_ / "customers.dbf", dir_ / "clients.dbf");
  fs::copy_file(dir_ / "customers.cdx", dir_ / "clients.cdx");
  open("clients.dbf");
  order::Order& o = order_named("COMPANYNAM");
  EXPECT_FALSE(o.maintainable);
  EXPECT_NE(o.problem.find(path("northwind.dbc") + ": does not list table clients.dbf"), std::string::npos)
      << o.problem;
}

// UPPER() changes the accented letters of tables marked 1252 only.
TEST_F(ContainerKeys, UpperFollowsTheCodePageMark) {
  struct {
    uint8_t mark;
    const char* key;
  } cases[] = {{0x00, "\xE9T\xE9 "}, {0x02, "\xE9T\xE9 "}, {0x03, "\xC9T\xC9 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mark));
    table_.reset();
    std::vector<dbf::FieldDesc> fields(1);
    fields[0].name = "NAME";
    fields[0].length = 4;
    table::CreateOptions co;
    co.codepage = c.mark;
    table::OpenOptions ex;
    ex.exclusive = true;
    ASSERT_TRUE(table::Table::create(path("marked.dbf"), fields, co, ex, &table_).ok());
    std::string rec = dbf::blank_record(table_->header());
    dbf::put_text(table_->header(), &rec, table_->header().fields[0], "\xE9t\xE9");
    uint32_t r = 0;
    ASSERT_TRUE(table_->append(rec, &r).ok());
    size_t n = 0;
    ASSERT_TRUE(order::orders_of(*table_).create_order("", {"NAME", "UPPER(NAME)", "", false, false}, &n).ok());
    cdx::Cursor cur;
    ASSERT_TRUE(order::orders_of(*table_).order(n)->tag->first(&cur).ok());
    EXPECT_EQ(cur.key, c.key);
  }
}

}  // namespace
