// SQLite's side of each workload, with its default settings (a rollback
// journal, a 2 MB page cache) and each run in one transaction, the way a
// single program fills or changes a database fastest.
#include <cstdio>
#include <random>

#include "rows.h"
#include "workloads.h"
#ifdef HAVE_SQLITE3
#include <sqlite3.h>
#endif

namespace wl {

#ifdef HAVE_SQLITE3
namespace {

Run failed(sqlite3* db, const char* what, long at) {
  std::printf("SQLite: %s failed at %ld: %s\n", what, at, db ? sqlite3_errmsg(db) : "cannot open");
  if (db) sqlite3_close(db);
  return Run{};
}

sqlite3* open_db(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void remove_db(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

bool make_narrow(sqlite3* db) {
  return exec(db, "CREATE TABLE t(name TEXT, amount REAL); CREATE INDEX tn ON t(name); CREATE INDEX ta ON t(amount)");
}

}  // namespace

bool sqlite_available() { return true; }

Run sqlite_append(const std::string& path, long n) {
  remove_db(path);
  sqlite3* db = open_db(path);
  if (!db || !make_narrow(db)) return failed(db, "create", 0);
  sqlite3_stmt* st = nullptr;
  Stopwatch watch;
  if (!exec(db, "BEGIN") || sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &st, nullptr) != SQLITE_OK)
    return failed(db, "prepare", 0);
  for (long i = 0; i < n; ++i) {
    char name[32];
    double amount;
    narrow_row(i, name, &amount);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 2, amount);
    if (sqlite3_step(st) != SQLITE_DONE) return sqlite3_finalize(st), failed(db, "insert", i);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (!exec(db, "COMMIT")) return failed(db, "commit", n);
  sqlite3_close(db);
  return watch.stop(n);
}

Run sqlite_seek(const std::string& path, long n, long count) {
  sqlite3* db = open_db(path);
  sqlite3_stmt* st = nullptr;
  if (!db || sqlite3_prepare_v2(db, "SELECT amount FROM t WHERE name = ?", -1, &st, nullptr) != SQLITE_OK)
    return failed(db, "prepare", 0);
  std::mt19937_64 random(42);
  long found = 0;
  double sum = 0;
  Stopwatch watch;
  for (long k = 0; k < count; ++k) {
    char name[32];
    double amount;
    narrow_row(static_cast<long>(random() % static_cast<uint64_t>(n)), name, &amount);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) {
      ++found;
      sum += sqlite3_column_double(st, 0);
    }
    sqlite3_reset(st);
  }
  Run run = watch.stop(count);
  sqlite3_finalize(st);
  sqlite3_close(db);
  (void)sum;
  if (found != count) return failed(nullptr, "seek (keys not found)", found);
  return run;
}

Run sqlite_update(const std::string& path, long n, long count) {
  sqlite3* db = open_db(path);
  sqlite3_stmt* st = nullptr;
  if (!db) return failed(db, "open", 0);
  std::mt19937_64 random(7);
  Stopwatch watch;
  if (!exec(db, "BEGIN") ||
      sqlite3_prepare_v2(db, "UPDATE t SET name = ? WHERE rowid = ?", -1, &st, nullptr) != SQLITE_OK)
    return failed(db, "prepare", 0);
  for (long k = 0; k < count; ++k) {
    const long r = static_cast<long>(random() % static_cast<uint64_t>(n)) + 1;
    char name[32];
    new_name(random(), name);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, r);
    if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1)
      return sqlite3_finalize(st), failed(db, "update", k);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (!exec(db, "COMMIT")) return failed(db, "commit", count);
  sqlite3_close(db);
  return watch.stop(count);
}

Run sqlite_wide(const std::string& path, long rows) {
  remove_db(path);
  sqlite3* db = open_db(path);
  std::string schema =
      "CREATE TABLE w(docno TEXT, docdate TEXT, custcode TEXT, custname TEXT, account TEXT, concept TEXT, "
      "amount REAL, tax REAL, total REAL, currency TEXT, rate REAL, duedate TEXT, paid INTEGER, series TEXT, "
      "lineno REAL, userid TEXT, created TEXT, reference TEXT, dept TEXT, project TEXT);";
  int k = 0;
  for (const WideTag& t : kWideTags)
    schema += "CREATE INDEX w" + std::to_string(++k) + " ON w(" + t.columns + ");";
  if (!db || !exec(db, schema.c_str())) return failed(db, "create", 0);
  sqlite3_stmt* st = nullptr;
  Stopwatch watch;
  if (!exec(db, "BEGIN") ||
      sqlite3_prepare_v2(db, "INSERT INTO w VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr) !=
          SQLITE_OK)
    return failed(db, "prepare", 0);
  for (long i = 0; i < rows; ++i) {
    WideRow w;
    wide_row(i, &w);
    auto text = [&](int c, const char* s) { sqlite3_bind_text(st, c, s, -1, SQLITE_TRANSIENT); };
    text(1, w.docno);
    text(2, w.docdate_text.c_str());
    text(3, w.custcode);
    text(4, w.custname);
    text(5, w.account);
    text(6, w.concept);
    sqlite3_bind_double(st, 7, w.amount);
    sqlite3_bind_double(st, 8, w.tax);
    sqlite3_bind_double(st, 9, w.total);
    text(10, w.currency);
    sqlite3_bind_double(st, 11, w.rate);
    text(12, w.duedate_text.c_str());
    sqlite3_bind_int(st, 13, w.paid);
    text(14, w.series);
    sqlite3_bind_double(st, 15, w.lineno);
    text(16, w.userid);
    text(17, w.created_text.c_str());
    text(18, w.reference);
    text(19, w.dept);
    text(20, w.project);
    if (sqlite3_step(st) != SQLITE_DONE) return sqlite3_finalize(st), failed(db, "insert", i);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (!exec(db, "COMMIT")) return failed(db, "commit", rows);
  sqlite3_close(db);
  return watch.stop(rows);
}

bool sqlite_make_shared(const std::string& path) {
  remove_db(path);
  sqlite3* db = open_db(path);
  if (!db) return false;
  // WAL stays with the database; every writer sets its own synchronous mode.
  bool ok = exec(db, "PRAGMA journal_mode=WAL") && make_narrow(db);
  sqlite3_close(db);
  return ok;
}

#else

bool sqlite_available() { return false; }
Run sqlite_append(const std::string&, long) { return Run{}; }
Run sqlite_seek(const std::string&, long, long) { return Run{}; }
Run sqlite_update(const std::string&, long, long) { return Run{}; }
Run sqlite_wide(const std::string&, long) { return Run{}; }
bool sqlite_make_shared(const std::string&) { return false; }

#endif

}  // namespace wl
