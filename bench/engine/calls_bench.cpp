// What each operation of the C interface costs in calls to the system, and how
// fast it runs beside SQLite in the same run. Built for Linux (bench preset)
// and for Windows (win32-bench, win64-bench presets; run under Wine or on
// Windows), so the two systems' calls per operation can be set side by side.
//
//   calls_bench [SIZES] [FOLDER] [ROUNDS] [exclusive]
// defaults: "20000,100000", the current folder, 3 rounds. "exclusive" runs the
// engine's exclusive appends alone, for a profiler. For each size, each
// round runs every workload, the engine's and SQLite's taking turns; rates
// are medians of the rounds, calls per operation those of the last round
// (they do not move between rounds).
//
// Workloads, on a table with a character and a numeric tag (NAME, AMOUNT)
// and an untagged field (NOTE):
//   append, exclusive / shared  ace_append + 2 field writes, as the program
//                               adds a row; SQLite: INSERT in one transaction
//                               into a table with 2 indexes
//   field write, key update     a record locked, one field written (NOTE, or
//                               NAME, whose key moves), the lock let go;
//                               SQLite: UPDATE by rowid, one transaction
//   seek                        ace_seek of an existing NAME; SQLite: indexed
//                               SELECT by name
// The engine's updates and seeks run on the table opened shared, as the
// program opens tables. Each engine operation is visible to other processes
// when it returns; SQLite's rows only at COMMIT.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ace32.h"
#include "io/file_calls.h"
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;
using ace::io::FileCall;
using ace::io::FileCallCounts;

std::string name_of(long i) {
  char b[32];
  std::snprintf(b, sizeof b, "NAME%07ld", (i * 7919) % 1000003);
  return b;
}
double amount_of(long i) { return static_cast<double>(i % 100000) * 1.5; }

struct Run {
  double rate = 0;  // operations per second; 0 when it failed
  FileCallCounts calls;
  long ops = 0;
};

// Times `body` over n operations and counts the file calls it made.
Run measure(long n, const std::function<bool()>& body) {
  Run r;
  r.ops = n;
  const FileCallCounts before = ace::io::file_call_counts();
  const auto t0 = Clock::now();
  if (!body()) return r;
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  r.calls = ace::io::file_call_counts() - before;
  r.rate = static_cast<double>(n) / secs;
  return r;
}

bool failed(const char* what) {
  uint32_t number = 0;
  int32_t os = 0;
  char file[260] = {}, text[512] = {};
  uint32_t fl = sizeof file, tl = sizeof text;
  ace_get_last_error(&number, &os, file, &fl, text, &tl);
  std::printf("%s failed: %u (os %d) %s %s\n", what, number, os, file, text);
  return false;
}

// The table and its structural bag, made afresh, closed.
bool make_table(const std::string& path) {
  ACE_HANDLE h = 0;
  if (ace_create_table(path.c_str(), nullptr, "NAME,C,20;AMOUNT,N,12,2;NOTE,C,10", ACE_TABLE_CDX,
                       ACE_OPEN_EXCLUSIVE, &h) ||
      ace_create_index(h, nullptr, "NAME", "NAME", nullptr, 0, nullptr) ||
      ace_create_index(h, nullptr, "AMOUNT", "AMOUNT", nullptr, 0, nullptr) || ace_close_table(h))
    return failed("create");
  return true;
}

Run engine_appends(const std::string& path, long n, bool exclusive) {
  if (!make_table(path)) return {};
  ACE_HANDLE h = 0;
  if (ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, exclusive ? ACE_OPEN_EXCLUSIVE : 0, &h)) {
    failed("open");
    return {};
  }
  Run r = measure(n, [&] {
    for (long i = 0; i < n; ++i) {
      const std::string name = name_of(i);
      if (ace_append(h) || ace_set_string(h, 1, name.c_str(), static_cast<uint32_t>(name.size())) ||
          ace_set_double(h, 2, amount_of(i)))
        return failed("append");
    }
    // The last record's fields go out as the table closes: part of the work.
    return ace_close_table(h) == 0 || failed("close");
  });
  return r;
}

// Record numbers (or keys) picked at random, the same for the engine and SQLite.
std::vector<long> picks(long n, long count, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<long> d(0, n - 1);
  std::vector<long> v(static_cast<size_t>(count));
  for (long& x : v) x = d(g);
  return v;
}

// On the table the shared appends left (n records): each pick locked, one
// field written, let go.
Run engine_updates(const std::string& path, const std::vector<long>& at, uint16_t field) {
  ACE_HANDLE h = 0;
  if (ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, 0, &h)) {
    failed("open");
    return {};
  }
  Run r = measure(static_cast<long>(at.size()), [&] {
    long k = 0;
    for (long i : at) {
      const uint32_t recno = static_cast<uint32_t>(i + 1);
      char text[32];
      std::snprintf(text, sizeof text, field == 1 ? "MOVED%07ld" : "N%06ld", k++);
      if (ace_go_to(h, recno) || ace_lock_record(h, recno) ||
          ace_set_string(h, field, text, static_cast<uint32_t>(std::strlen(text))) || ace_unlock_record(h, recno))
        return failed("update");
    }
    return true;
  });
  ace_close_table(h);
  return r;
}

Run engine_seeks(const std::string& path, const std::vector<long>& keys) {
  ACE_HANDLE h = 0;
  if (ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, 0, &h) || ace_set_order_by_name(h, "NAME")) {
    failed("open");
    return {};
  }
  Run r = measure(static_cast<long>(keys.size()), [&] {
    for (long i : keys) {
      const std::string key = name_of(i);
      uint16_t found = 0;
      if (ace_seek(h, key.c_str(), static_cast<uint32_t>(key.size()), 0, &found)) return failed("seek");
    }
    return true;
  });
  ace_close_table(h);
  return r;
}

bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::printf("SQLite: %s\n", err ? err : "?");
  sqlite3_free(err);
  return false;
}

// SQLite's side: the same rows inserted, then the same updates and seeks.
struct SqliteRuns {
  Run insert, note, key, seek;
};

SqliteRuns sqlite_side(const std::string& path, long n, const std::vector<long>& updates,
                       const std::vector<long>& seeks) {
  SqliteRuns out;
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
      !exec(db, "CREATE TABLE t(name TEXT, amount REAL, note TEXT); CREATE INDEX tn ON t(name);"
                "CREATE INDEX ta ON t(amount);")) {
    sqlite3_close(db);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  out.insert = measure(n, [&] {
    if (!exec(db, "BEGIN")) return false;
    sqlite3_prepare_v2(db, "INSERT INTO t(name, amount) VALUES(?, ?)", -1, &st, nullptr);
    for (long i = 0; i < n; ++i) {
      const std::string name = name_of(i);
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 2, amount_of(i));
      if (sqlite3_step(st) != SQLITE_DONE) return false;
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return exec(db, "COMMIT");
  });
  auto update = [&](const char* sql, bool key) {
    return measure(static_cast<long>(updates.size()), [&] {
      if (!exec(db, "BEGIN")) return false;
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
      long k = 0;
      for (long i : updates) {
        char text[32];
        std::snprintf(text, sizeof text, key ? "MOVED%07ld" : "N%06ld", k++);
        sqlite3_bind_text(st, 1, text, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, i + 1);
        if (sqlite3_step(st) != SQLITE_DONE) return false;
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      return exec(db, "COMMIT");
    });
  };
  out.note = update("UPDATE t SET note = ? WHERE rowid = ?", false);
  out.key = update("UPDATE t SET name = ? WHERE rowid = ?", true);
  out.seek = measure(static_cast<long>(seeks.size()), [&] {
    sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE name = ?", -1, &st, nullptr);
    for (long i : seeks) {
      const std::string key = name_of(i);
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      // A key the updates moved away is not found, by either side.
      const int rc = sqlite3_step(st);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return true;
  });
  sqlite3_close(db);
  std::remove(path.c_str());
  return out;
}

double median(std::vector<double> v) {
  if (v.empty() || std::find(v.begin(), v.end(), 0.0) != v.end()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void remove_table(const std::string& base) {
  for (const char* ext : {".dbf", ".cdx"}) std::remove((base + ext).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (const char* p = argc > 1 ? argv[1] : "20000,100000"; *p;) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    if (v > 0) sizes.push_back(v);
    p = *end ? end + 1 : end;
  }
  const std::string dir = argc > 2 ? argv[2] : ".";
  const int rounds = argc > 3 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 3;
  if (argc > 4 && std::strcmp(argv[4], "exclusive") == 0) {
    for (long n : sizes) {
      const std::string ex = dir + "/calls_ex";
      for (int round = 0; round < rounds; ++round) {
        const Run r = engine_appends(ex + ".dbf", n, true);
        std::printf("%ld exclusive appends: %.0f/s\n", n, r.rate);
        remove_table(ex);
      }
    }
    return 0;
  }
#ifdef _WIN32
  std::printf("calls_bench: Windows build (%d-bit), SQLite %s\n", static_cast<int>(sizeof(void*) * 8), sqlite3_libversion());
#else
  std::printf("calls_bench: Linux build, SQLite %s\n", sqlite3_libversion());
#endif
  const char* views = std::getenv("ACE_FILE_VIEWS");
  std::printf("shared views %s\n", views && std::strcmp(views, "0") == 0 ? "off (ACE_FILE_VIEWS=0)" : "on");
  const char* names[] = {"append, exclusive", "append, shared", "field write, shared", "key update, shared",
                         "seek, shared"};
  for (long n : sizes) {
    const long updates = std::min(n, 20000L), seeks = std::min(n, 100000L);
    const std::vector<long> up = picks(n, updates, 1), sk = picks(n, seeks, 2);
    std::map<int, std::vector<double>> ours, theirs;
    Run last[5];
    for (int round = 0; round < rounds; ++round) {
      const std::string ex = dir + "/calls_ex", sh = dir + "/calls_sh";
      last[0] = engine_appends(ex + ".dbf", n, true);
      remove_table(ex);
      last[1] = engine_appends(sh + ".dbf", n, false);
      last[2] = engine_updates(sh + ".dbf", up, 3);
      last[3] = engine_updates(sh + ".dbf", up, 1);
      last[4] = engine_seeks(sh + ".dbf", sk);
      remove_table(sh);
      const SqliteRuns s = sqlite_side(dir + "/calls_bench.sqlite", n, up, sk);
      const Run* lite[5] = {&s.insert, &s.insert, &s.note, &s.key, &s.seek};
      for (int w = 0; w < 5; ++w) {
        ours[w].push_back(last[w].rate);
        theirs[w].push_back(lite[w]->rate);
      }
    }
    std::printf("\n%ld records, %ld updates, %ld seeks; medians of %d rounds, operations/s\n", n, updates, seeks,
                rounds);
    std::printf("%-20s %11s %11s %6s | calls per operation: %6s %6s %6s %6s %6s %6s %6s %6s\n", "workload",
                "engine", "SQLite", "ratio", "read", "write", "lock", "unlock", "size", "map", "grow", "sync");
    for (int w = 0; w < 5; ++w) {
      const double a = median(ours[w]), b = median(theirs[w]);
      auto per = [&](FileCall k) { return static_cast<double>(last[w].calls[k]) / static_cast<double>(last[w].ops); };
      std::printf("%-20s %11.0f %11.0f %6.2f | %27s %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n", names[w], a,
                  b, b > 0 ? a / b : 0.0, "", per(FileCall::Read), per(FileCall::Write), per(FileCall::Lock),
                  per(FileCall::Unlock), per(FileCall::Size), per(FileCall::Map) + per(FileCall::Unmap),
                  per(FileCall::Grow), per(FileCall::Sync));
    }
  }
  return 0;
}
