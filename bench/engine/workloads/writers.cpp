// Several processes appending to one table at once: this program started again
// as workers (`--worker`), each opening the table, saying it is ready, and
// appending its share of the rows once told to go. The engine's workers append
// as the routines do, an append refused for the header lock tried again at
// once; SQLite's insert one row a transaction in WAL mode with a busy timeout,
// as programs sharing a database do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ace32.h"
#include "workloads.h"
#ifdef HAVE_SQLITE3
#include "rows.h"
#include <sqlite3.h>
#endif

namespace wl {
namespace {

// SQLite's writers wait this long for each other before a refusal.
constexpr int kBusyTimeoutMs = 5000;

struct Worker {
  pid_t pid = -1;
  FILE* from = nullptr;  // its lines
  int to = -1;           // its go
};

bool start_worker(Side side, const std::string& path, long n, int writers, int index, Worker* w) {
  int down[2], up[2];
  if (pipe(down) || pipe(up)) return false;
  const std::string args[] = {"workload_bench",
                              "--worker",
                              side == Side::Engine ? "engine" : "sqlite",
                              path,
                              std::to_string(n),
                              std::to_string(writers),
                              std::to_string(index)};
  std::fflush(stdout);
  w->pid = fork();
  if (w->pid < 0) return false;
  if (w->pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // no worker outlives a benchmark stopped
    dup2(down[0], 0);
    dup2(up[1], 1);
    for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(down[0]);
  close(up[1]);
  w->to = down[1];
  w->from = fdopen(up[0], "r");
  return w->from != nullptr;
}

std::string line_of(Worker& w) {
  char buf[512];
  if (!std::fgets(buf, sizeof buf, w.from)) return "";
  buf[std::strcspn(buf, "\n")] = 0;
  return buf;
}

// A worker's last line: "done OPS REFUSED HANDOVERS CPU".
void say_done(long ops, long refused, long handovers, double cpu) {
  std::printf("done %ld %ld %ld %.6f\n", ops, refused, handovers, cpu);
  std::fflush(stdout);
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Waits for the parent's go; false when it went away.
bool wait_for_go() {
  char c;
  return read(0, &c, 1) == 1;
}

int engine_worker(const std::string& path, long n, int writers, int index) {
  ACE_HANDLE h = 0;
  if (ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, 0, &h)) return say("open failed: " + engine_error()), 1;
  say("ready");
  if (!wait_for_go()) return 1;
  const double cpu0 = cpu_seconds();
  long ops = 0, refused = 0, handovers = 0;
  uint32_t last = 0;
  for (long i = index; i < n; i += writers, ++ops) {
    uint32_t recno = 0;
    if (const char* call = engine_append_row(h, i, &refused, &recno))
      return say(std::string(call) + " failed at row " + std::to_string(i) + ": " + engine_error()), 1;
    // Another process appended since this one's last append: the table was
    // handed over.
    if (last != 0 && recno != last + 1) ++handovers;
    last = recno;
  }
  if (ace_close_table(h)) return say("close failed: " + engine_error()), 1;
  say_done(ops, refused, handovers, cpu_seconds() - cpu0);
  return 0;
}

#ifdef HAVE_SQLITE3
int sqlite_worker(const std::string& path, long n, int writers, int index) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  // WAL's usual partner: the log is synced at checkpoints, not at every commit
  // (the default, FULL, syncs every row: about 2 ms each on this disk).
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || sqlite3_busy_timeout(db, kBusyTimeoutMs) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &st, nullptr) != SQLITE_OK)
    return say(std::string("open failed: ") + sqlite3_errmsg(db)), 1;
  say("ready");
  if (!wait_for_go()) return 1;
  const double cpu0 = cpu_seconds();
  long ops = 0, refused = 0, handovers = 0;
  sqlite3_int64 last = 0;
  for (long i = index; i < n; i += writers, ++ops) {
    char name[32];
    double amount;
    narrow_row(i, name, &amount);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 2, amount);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_BUSY) {
      ++refused;
      sqlite3_reset(st);
    }
    if (rc != SQLITE_DONE) return say(std::string("insert failed: ") + sqlite3_errmsg(db)), 1;
    sqlite3_reset(st);
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db);
    if (last != 0 && rowid != last + 1) ++handovers;
    last = rowid;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  say_done(ops, refused, handovers, cpu_seconds() - cpu0);
  return 0;
}
#endif

// Records of the engine's table whose NAME is blank: each was appended blank
// and given its fields after, so a blank one lost its field writes. -1 when
// the file cannot be read. (The narrow table: NAME is the first field.)
long blank_names(const std::string& path, long* count) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  unsigned char h[12];
  long blank = -1;
  if (std::fread(h, 1, sizeof h, f) == sizeof h) {
    *count = static_cast<long>(h[4] | h[5] << 8 | h[6] << 16 | static_cast<unsigned long>(h[7]) << 24);
    const long header = h[8] | h[9] << 8, length = h[10] | h[11] << 8;
    std::vector<char> rec(static_cast<size_t>(length));
    const std::string spaces(20, ' ');
    std::fseek(f, header, SEEK_SET);
    blank = 0;
    for (long r = 0; r < *count && std::fread(rec.data(), 1, rec.size(), f) == rec.size(); ++r)
      blank += std::string(rec.data() + 1, 20) == spaces;
  }
  std::fclose(f);
  return blank;
}

}  // namespace

int worker_main(int argc, char** argv) {
  if (argc < 7) return 2;
  const std::string side = argv[2], path = argv[3];
  const long n = std::atol(argv[4]);
  const int writers = std::atoi(argv[5]), index = std::atoi(argv[6]);
  int code = 2;
  if (side == "engine") code = engine_worker(path, n, writers, index);
#ifdef HAVE_SQLITE3
  if (side == "sqlite") code = sqlite_worker(path, n, writers, index);
#endif
  ace_exit();
  return code;
}

Run writers(Side side, const std::string& path, long n, int count) {
  const bool made = side == Side::Engine ? engine_make_narrow(path) : sqlite_make_shared(path);
  const char* who = side == Side::Engine ? "engine" : "SQLite";
  if (!made) return std::printf("%s: cannot make the shared table\n", who), Run{};
  std::vector<Worker> ws(static_cast<size_t>(count));
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) ok = start_worker(side, path, n, count, i, &ws[static_cast<size_t>(i)]);
  for (Worker& w : ws) {
    if (!ok || !w.from) break;
    const std::string first = line_of(w);
    if (first != "ready") ok = false, std::printf("%s worker: %s\n", who, first.empty() ? "ended" : first.c_str());
  }
  Run run;
  Stopwatch watch;
  if (ok)
    for (Worker& w : ws) ok = ok && write(w.to, "g", 1) == 1;
  for (Worker& w : ws) {
    if (w.to >= 0) close(w.to);  // a worker not told to go ends
    if (!ok || !w.from) continue;
    const std::string last = line_of(w);
    long ops = 0, refused = 0, handovers = 0;
    double cpu = 0;
    if (std::sscanf(last.c_str(), "done %ld %ld %ld %lf", &ops, &refused, &handovers, &cpu) != 4) {
      std::printf("%s worker: %s\n", who, last.empty() ? "ended" : last.c_str());
      ok = false;
      continue;
    }
    run.ops += ops;
    run.cpu += cpu;
    run.refused += refused;
    run.handovers += handovers;
  }
  run.wall = watch.stop(0).wall;
  for (Worker& w : ws) {
    if (w.from) std::fclose(w.from);
    int status = 0;
    if (w.pid > 0 && (waitpid(w.pid, &status, 0) != w.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
      ok = false;
  }
  if (!ok || run.ops != n) {
    std::printf("%s: %d writers appended %ld of %ld rows\n", who, count, run.ops, n);
    return Run{};
  }
  if (side == Side::Engine) {
    long records = 0;
    const long blank = blank_names(path, &records);
    if (blank != 0 || records != n) {
      std::printf("engine: the table holds %ld records, %ld of them blank, for %ld appends\n", records, blank, n);
      return Run{};
    }
  }
  return run;
}

}  // namespace wl
