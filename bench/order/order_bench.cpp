// A tag built over a table's records (keys evaluated from every record, sorted,
// pages written) beside std::sort of the same keys, the floor of any build; and
// random seeks through the C interface beside SQLite's indexed point lookups.
// The same for an NTX file of the NAME order, and appends through the C
// interface to a table whose NAME order is a tag, then an NTX file.
//
//   order_bench [RECORDS] [SEEKS] [FOLDER]    defaults: 1000000, 100000, "."
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ace32.h"
#include "dbf/record.h"
#include "order/order_layer.h"
#include "table/table.h"
#ifdef HAVE_SQLITE3
#include <sqlite3.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string name_of(long i) {
  char b[32];
  std::snprintf(b, sizeof b, "NAME%07ld", (i * 7919) % 1000003);
  return b;
}

// The table, written once with whole records, exclusive.
bool make_table(const std::string& path, long n) {
  ace::dbf::FieldDesc name, amount;
  name.name = "NAME";
  name.type = ace::dbf::FieldType::Character;
  name.length = 20;
  amount.name = "AMOUNT";
  amount.type = ace::dbf::FieldType::Numeric;
  amount.length = 12;
  amount.decimals = 2;
  ace::table::OpenOptions ex;
  ex.exclusive = true;
  std::unique_ptr<ace::table::Table> t;
  if (!ace::table::Table::create(path, {name, amount}, {}, ex, &t).ok()) return false;
  const auto& h = t->header();
  std::string rec = ace::dbf::blank_record(h);
  for (long i = 0; i < n; ++i) {
    ace::dbf::put_text(h, &rec, h.fields[0], name_of(i));
    ace::dbf::put_number(h, &rec, h.fields[1], static_cast<double>(i % 100000) * 1.5);
    uint32_t r;
    if (!t->append(rec, &r).ok()) return false;
  }
  return true;
}

void build(const std::string& path, long n) {
  std::unique_ptr<ace::table::Table> t;
  ace::table::OpenOptions ex;
  ex.exclusive = true;
  if (!ace::table::Table::open(path, ex, &t).ok()) return (void)std::printf("open failed\n");
  ace::order::TableOrders& orders = ace::order::orders_of(*t);
  size_t number;
  for (const char* tag : {"NAME", "AMOUNT"}) {
    auto t0 = Clock::now();
    ace::Status s = orders.create_order("", {tag, tag, "", false, false}, &number);
    double ours = since(t0);
    if (!s.ok()) return (void)std::printf("build failed: %s\n", s.text.c_str());
    // The floor: the same keys already in memory, sorted.
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(n));
    std::string rec, key;
    bool in;
    for (uint32_t r = 1; r <= static_cast<uint32_t>(n); ++r) {
      t->read_record(r, &rec);
      orders.key_of(*orders.order(number), r, rec, &key, &in);
      keys.push_back(key);
    }
    t0 = Clock::now();
    std::sort(keys.begin(), keys.end());
    double floor = since(t0);
    std::printf("tag build %-6s %8ld records %7.2f s   std::sort of the keys %7.2f s   ratio %.2f\n", tag, n, ours,
                floor, ours / floor);
  }
}

// The NAME order as an NTX file beside the table (order BENCHNAME).
std::string ntx_file(const std::string& table_path) {
  return table_path.substr(0, table_path.find_last_of('/') + 1) + "BENCHNAME.ntx";
}

// The NAME order as an NTX file beside the table.
void build_ntx(const std::string& path) {
  std::unique_ptr<ace::table::Table> t;
  ace::table::OpenOptions ex;
  ex.exclusive = true;
  if (!ace::table::Table::open(path, ex, &t).ok()) return (void)std::printf("open failed\n");
  size_t number;
  auto t0 = Clock::now();
  ace::Status s = ace::order::orders_of(*t).create_order(ntx_file(path), {"NAME", "NAME", "", false, false}, &number);
  if (!s.ok()) return (void)std::printf("build failed: %s\n", s.text.c_str());
  std::printf("NTX file build NAME          %7.2f s\n", since(t0));
}

// Appends through the C interface, the NAME order kept as a tag or an NTX file.
void appends(const std::string& dir, long count, bool ntx) {
  const std::string path = dir + (ntx ? "/append_ntx.dbf" : "/append_tag.dbf");
  ACE_HANDLE h;
  if (ace_create_table(path.c_str(), nullptr, "NAME,C,20,0;AMOUNT,N,12,2", ntx ? ACE_TABLE_NTX : ACE_TABLE_CDX, 0, &h) ||
      ace_create_index(h, ntx ? (dir + "/append_ntx_name.ntx").c_str() : nullptr, "NAME", "NAME", nullptr, 0, nullptr))
    return (void)std::printf("create failed\n");
  auto t0 = Clock::now();
  for (long i = 0; i < count; ++i) {
    const std::string k = name_of(i);
    if (ace_append(h) || ace_set_string(h, 1, k.data(), static_cast<uint32_t>(k.size())) ||
        ace_set_double(h, 2, static_cast<double>(i % 100000) * 1.5))
      return (void)std::printf("append failed\n");
  }
  ace_close_table(h);
  const double took = since(t0);
  std::printf("appends, C interface, %-8s %8ld appends %7.2f s %9.0f appends/s\n", ntx ? "NTX" : "tag", count, took,
              static_cast<double>(count) / took);
  std::remove(path.c_str());
  std::remove((dir + (ntx ? "/append_ntx_name.ntx" : "/append_tag.cdx")).c_str());
}

void seeks(const std::string& path, long n, long count, bool ntx = false) {
  ACE_HANDLE h;
  if (ace_open_table(path.c_str(), nullptr, ntx ? ACE_TABLE_NTX : ACE_TABLE_CDX, 0, &h) ||
      (ntx && (ace_close_orders(h) || ace_open_index(h, ntx_file(path).c_str(), nullptr))) ||
      ace_set_order_by_name(h, ntx ? "BENCHNAME" : "NAME"))
    return (void)std::printf("open failed\n");
  std::mt19937 rng(42);
  std::vector<std::string> wanted;
  for (long i = 0; i < count; ++i) wanted.push_back(name_of(static_cast<long>(rng() % static_cast<unsigned>(n))));
  long hits = 0;
  auto t0 = Clock::now();
  for (const auto& k : wanted) {
    uint16_t found = 0;
    if (ace_seek(h, k.data(), static_cast<uint32_t>(k.size()), 0, &found)) return (void)std::printf("seek failed\n");
    hits += found;
  }
  double ours = since(t0);
  ace_close_table(h);
  std::printf("seeks, C interface, %-9s %8ld seeks %7.2f s %9.0f seeks/s (%ld found)\n", ntx ? "NTX" : "tag", count,
              ours, static_cast<double>(count) / ours, hits);
  if (ntx) return;
#ifdef HAVE_SQLITE3
  std::string db_path = path + ".sqlite";
  std::remove(db_path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE t(name TEXT, amount REAL); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &st, nullptr);
  for (long i = 0; i < n; ++i) {
    std::string k = name_of(i);
    sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 2, static_cast<double>(i % 100000) * 1.5);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "CREATE INDEX tn ON t(name); COMMIT", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE name = ? LIMIT 1", -1, &st, nullptr);
  hits = 0;
  t0 = Clock::now();
  for (const auto& k : wanted) {
    sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_STATIC);
    hits += sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
  }
  double theirs = since(t0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::remove(db_path.c_str());
  std::printf("seeks, SQLite indexed lookups %7ld seeks %7.2f s %9.0f seeks/s (%ld found)\n", count, theirs,
              static_cast<double>(count) / theirs, hits);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  long count = argc > 2 ? std::atol(argv[2]) : 100000;
  std::string dir = argc > 3 ? argv[3] : ".";
  std::string path = dir + "/order_bench.dbf";
  ace::order::register_order_layer();
  if (!make_table(path, n)) return std::printf("table failed\n"), 1;
  build(path, n);
  seeks(path, n, count);
  build_ntx(path);
  seeks(path, n, count, true);
  appends(dir, std::min(n, 200000L), false);
  appends(dir, std::min(n, 200000L), true);
  std::remove(path.c_str());
  std::remove((dir + "/order_bench.cdx").c_str());
  std::remove(ntx_file(path).c_str());
  return 0;
}
