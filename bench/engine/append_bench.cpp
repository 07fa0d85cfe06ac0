// Appends to a shared table with a character and a numeric tag, each append
// under the header lock, beside SQLite
// inserting the same rows into an indexed table in one transaction and the
// Debian python3-dbf appending (fewer rows, its rate scaled).
//
//   append_bench [RECORDS] [FOLDER] [PARTS] [ROUNDS]
// defaults: 1000000, the current folder, every part, 3 rounds; PARTS picks
// some by name (table,locked,api,calls,sqlite,python), for profiling one path
// alone. Each round runs every part picked (python once, after them), so the
// engine and SQLite take turns; each ratio is of the parts' median rates. A
// part's rate moves by several percent from one run to the next on a shared
// machine, and a ratio of two single runs by more.
// `calls` makes only the system calls an append makes (locks and writes at the
// same offsets, through the same file layer) and nothing else: the floor under
// each path, set beside SQLite's whole insert.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "ace32.h"
#include "dbf/record.h"
#include "io/file.h"
#include "order/order_layer.h"
#include "table/table.h"
#ifdef HAVE_SQLITE3
#include <sqlite3.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU time of this process, user and system: on a shared, busy machine the rate
// per CPU second says more than the rate per wall second.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
double cpu0 = 0;

void row(long i, char* name, size_t size, double* amount) {
  std::snprintf(name, size, "NAME%07ld", (i * 7919) % 1000003);
  *amount = static_cast<double>(i % 100000) * 1.5;
}

// Says why a part stopped; its rate counts as none.
template <typename... A>
double failed(const char* format, A... args) {
  std::printf(format, args...);
  return 0;
}

// Prints a line and returns the rate per wall second.
double print(const char* what, long n, double secs, bool cpu = true) {
  double c = cpu_seconds() - cpu0;
  if (cpu)
    std::printf("%-54s %8ld rows %7.2f s %9.0f rows/s %9.0f rows/cpu-s\n", what, n, secs,
                static_cast<double>(n) / secs, static_cast<double>(n) / c);
  else
    std::printf("%-54s %8ld rows %7.2f s %9.0f rows/s\n", what, n, secs, static_cast<double>(n) / secs);
  return static_cast<double>(n) / secs;
}

// The Table directly: a whole record per append under the header lock; with
// `lock_new`, the new record also locked (as a blank append must) and let go.
double engine_table(const std::string& path, long n, bool lock_new) {
  std::unique_ptr<ace::table::Table> t;
  ace::dbf::FieldDesc name, amount;
  name.name = "NAME";
  name.type = ace::dbf::FieldType::Character;
  name.length = 20;
  amount.name = "AMOUNT";
  amount.type = ace::dbf::FieldType::Numeric;
  amount.length = 12;
  amount.decimals = 2;
  // A structural bag with a character and a numeric tag, made on the table
  // opened exclusively; then the table is opened shared, its bag with it.
  ace::table::OpenOptions exclusive;
  exclusive.exclusive = true;
  ace::Status s = ace::table::Table::create(path, {name, amount}, {}, exclusive, &t);
  if (!s.ok()) return failed("create failed: %s\n", s.text.c_str());
  ace::order::register_order_layer();
  size_t number = 0;
  for (const char* tag : {"NAME", "AMOUNT"})
    if (!(s = ace::order::orders_of(*t).create_order("", {tag, tag, "", false, false}, &number)).ok())
      return failed("tag failed: %s\n", s.text.c_str());
  t.reset();
  if (!(s = ace::table::Table::open(path, {}, &t)).ok()) return failed("open failed: %s\n", s.text.c_str());
  const auto& h = t->header();
  auto t0 = Clock::now();
  cpu0 = cpu_seconds();
  // Every field is written for each row, so one record buffer serves them all.
  std::string rec = ace::dbf::blank_record(h);
  for (long i = 0; i < n; ++i) {
    char text[32];
    double v;
    row(i, text, sizeof text, &v);
    ace::dbf::put_text(h, &rec, h.fields[0], text);
    ace::dbf::put_number(h, &rec, h.fields[1], v);
    uint32_t r;
    s = t->append(rec, &r, lock_new ? ace::table::Table::NewRecord::Locked : ace::table::Table::NewRecord::Unlocked);
    if (!s.ok()) return failed("append failed: %s\n", s.text.c_str());
    if (lock_new) t->unlock_record(r);
  }
  return print(lock_new ? "engine Table::append, + new record locked, released" : "engine Table::append, shared, header lock, 2 tags",
        n, seconds_since(t0));
}

// Through the C interface as the program's driver would: append, then two field
// writes to the locked new record.
double engine_api(const std::string& path, long n) {
  ACE_HANDLE h = 0;
  if (ace_create_table(path.c_str(), nullptr, "NAME,C,20;AMOUNT,N,12,2", ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h) ||
      ace_create_index(h, nullptr, "NAME", "NAME", nullptr, 0, nullptr) ||
      ace_create_index(h, nullptr, "AMOUNT", "AMOUNT", nullptr, 0, nullptr) || ace_close_table(h) ||
      ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, 0, &h))
    return failed("create failed\n");
  auto t0 = Clock::now();
  cpu0 = cpu_seconds();
  for (long i = 0; i < n; ++i) {
    char text[32];
    double v;
    row(i, text, sizeof text, &v);
    if (ace_append(h) || ace_set_string(h, 1, text, 11) || ace_set_double(h, 2, v))
      return failed("append failed at %ld\n", i);
  }
  double rate = print("engine C interface: append + 2 field writes, 2 tags", n, seconds_since(t0));
  ace_close_table(h);
  return rate;
}

// The file operations of each append alone, in the order the engine makes
// them: whole records take the header lock, write the record with the
// end-of-file mark, and let the lock go (3 calls); the C interface's append
// also locks the new record, writes the last record's fields in the same write
// as the new record, and lets the last record go with the header (4 calls:
// the two lock bytes lie side by side with nothing of ours between). Record
// r's lock byte is 0x7FFFFFFE - r, as the table's.
double system_calls_alone(const std::string& path, long n, bool api) {
  using namespace ace::io;
  std::unique_ptr<File> f;
  if (!open_file(path, Access::ReadWrite, Share::DenyNone, Disposition::CreateAlways, &f).ok())
    return failed("cannot create %s\n", path.c_str());
  const uint64_t header_lock = 0x7FFFFFFE, record_length = 33, start = 97;
  char recs[2 * record_length + 1] = {};
  auto t0 = Clock::now();
  cpu0 = cpu_seconds();
  for (long i = 0; i < n; ++i) {
    const uint64_t at = start + uint64_t(i) * record_length;
    const bool last = api && i > 0;  // a last record whose fields go out with the new one
    bool ok = f->lock(header_lock, 1).ok();
    if (api) ok = ok && f->lock(header_lock - uint64_t(i) - 1, 1).ok();
    ok = ok && f->write_at(last ? at - record_length : at, recs, last ? sizeof recs : record_length + 1).ok();
    if (last) {
      const uint64_t both[] = {header_lock - uint64_t(i), header_lock};
      ok = ok && f->unlock_bytes(both, 2).ok();
    } else {
      ok = ok && f->unlock(header_lock, 1).ok();
    }
    if (!ok) return failed("a file operation failed at %ld\n", i);
  }
  double rate = print(api ? "the C interface's 4 system calls alone, per append" : "whole records' 3 system calls alone, per append",
                      n, seconds_since(t0));
  f.reset();
  remove_file(path);
  return rate;
}

double sqlite(const std::string& path, long n) {
#ifdef HAVE_SQLITE3
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE t(name TEXT, amount REAL); CREATE INDEX tn ON t(name); CREATE INDEX ta ON t(amount);",
               nullptr, nullptr, nullptr);
  auto t0 = Clock::now();
  cpu0 = cpu_seconds();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &st, nullptr);
  for (long i = 0; i < n; ++i) {
    char text[32];
    double v;
    row(i, text, sizeof text, &v);
    sqlite3_bind_text(st, 1, text, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 2, v);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  double rate = print("SQLite: one transaction, table with 2 indexes", n, seconds_since(t0));
  sqlite3_close(db);
  std::remove(path.c_str());
  return rate;
#else
  (void)path;
  (void)n;
  std::printf("SQLite: not built (libsqlite3-dev missing)\n");
  return 0;
#endif
}

// python3-dbf appends far slower, so it gets fewer rows; its rate is per second
// all the same.
void python_dbf(const std::string& path, long n) {
  std::string cmd =
      "/usr/bin/python3 -c \"\n"
      "import dbf, time\n"
      "t = dbf.Table('" + path + "', 'NAME C(20); AMOUNT N(12,2)', dbf_type='db3')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t0 = time.monotonic()\n"
      "for i in range(" + std::to_string(n) + "):\n"
      "    t.append(('NAME%07d' % ((i * 7919) % 1000003), (i % 100000) * 1.5))\n"
      "print('%.3f' % (time.monotonic() - t0))\n"
      "t.close()\n\"";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return;
  double secs = 0;
  int got = std::fscanf(p, "%lf", &secs);
  pclose(p);
  if (got == 1 && secs > 0) print("python3-dbf append (fewer rows, rate comparable)", n, secs, false);
  else std::printf("python3-dbf: not available\n");
}

// The middle rate (the mean of the middle two for an even count); 0 when a
// part never ran or any of its runs failed.
double median(std::vector<double> rates) {
  if (rates.empty() || std::find(rates.begin(), rates.end(), 0.0) != rates.end()) return 0;
  std::sort(rates.begin(), rates.end());
  const size_t m = rates.size() / 2;
  return rates.size() % 2 ? rates[m] : (rates[m - 1] + rates[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string dir = argc > 2 ? argv[2] : ".";
  std::string parts = argc > 3 && *argv[3] ? "," + std::string(argv[3]) + "," : "";
  const int rounds = argc > 4 && std::atoi(argv[4]) > 0 ? std::atoi(argv[4]) : 3;
  auto wanted = [&](const char* part) { return parts.empty() || parts.find("," + std::string(part) + ",") != std::string::npos; };
  // Whatever was written before a part (by the parts before it, or the run
  // before this one) goes to the disk first: otherwise the system writes it
  // back while the part runs, and the part pays for it.
  auto start = [&](const char* part) {
    if (!wanted(part)) return false;
    ::sync();
    return true;
  };
  // Rates per part, one per round; a part not picked, or failed, has none.
  std::vector<double> r_whole, r_locked, r_api, r_lite, r_api_calls, r_whole_calls;
  for (int round = 1; round <= rounds; ++round) {
    if (rounds > 1) std::printf("round %d of %d\n", round, rounds);
    if (start("table")) r_whole.push_back(engine_table(dir + "/bench_table.dbf", n, false));
    if (start("locked")) r_locked.push_back(engine_table(dir + "/bench_table.dbf", n, true));
    if (start("api")) r_api.push_back(engine_api(dir + "/bench_api.dbf", n));
    if (start("calls")) {
      r_whole_calls.push_back(system_calls_alone(dir + "/bench_calls.dbf", n, false));
      ::sync();
      r_api_calls.push_back(system_calls_alone(dir + "/bench_calls.dbf", n, true));
    }
    if (start("sqlite")) r_lite.push_back(sqlite(dir + "/bench.sqlite", n));
  }
  if (start("python")) python_dbf(dir + "/bench_py.dbf", n / 20 > 0 ? n / 20 : 1);
  const double whole = median(r_whole), locked = median(r_locked), api = median(r_api), lite = median(r_lite),
               api_calls = median(r_api_calls), whole_calls = median(r_whole_calls);
  if (rounds > 1) {
    std::printf("median of %d rounds, rows/s:", rounds);
    const std::pair<const char*, double> medians[] = {{"whole records", whole}, {"locked", locked},
                                                      {"C interface", api},     {"SQLite", lite}};
    for (const auto& [what, rate] : medians)
      if (rate > 0) std::printf("  %s %.0f", what, rate);
    std::printf("\n");
  }
  // Each ratio from rates measured in this one run.
  if (lite > 0) {
    if (api > 0) std::printf("C interface / SQLite: %.2f\n", api / lite);
    if (whole > 0) std::printf("whole records / SQLite: %.2f\n", whole / lite);
    if (locked > 0) std::printf("whole records, new record locked / SQLite: %.2f\n", locked / lite);
    // What the engine could reach at best, were its own work free.
    if (api_calls > 0) std::printf("C interface's system calls alone / SQLite: %.2f\n", api_calls / lite);
    if (whole_calls > 0) std::printf("whole records' system calls alone / SQLite: %.2f\n", whole_calls / lite);
  }
  for (const char* f : {"/bench_table.dbf", "/bench_table.cdx", "/bench_api.dbf", "/bench_api.cdx", "/bench_py.dbf"})
    std::remove((dir + f).c_str());
  return 0;
}
