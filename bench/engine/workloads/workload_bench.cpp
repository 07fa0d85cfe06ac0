// What users do with a shared table, on the engine through its C interface and
// on SQLite in the same run: appends as the table routines make them, a wide
// accounting record with four tags, random exact seeks, key updates, and two
// and four processes appending to one table at once. Each at every table size
// given, in rounds where the engine and SQLite take turns; each figure is the
// median of the rounds, per wall second and per processor second (user and
// system, of every process taking part).
//
//   workload_bench [SIZES] [DIR] [WORKLOADS] [ROUNDS] [SIDE]
// defaults: 100000,1000000; the current folder; every workload; 3 rounds; both
// sides. WORKLOADS picks some, comma-separated: append, seek, update, wide,
// writers2, writers4 (writersK for any K). At size N: append writes N rows,
// seek makes N seeks and update N/4 changes in that table, wide writes N/4
// rows, the writers N rows in all. SIDE `engine` or `sqlite` runs one side
// alone, for profiling it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "ace32.h"
#include "workloads.h"

namespace {

using wl::Run;

struct Workload {
  std::string name;
  int writers = 0;  // 0: one process
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= text.size()) {
    size_t to = text.find(',', from);
    if (to == std::string::npos) to = text.size();
    if (to > from) out.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

std::string load_average() {
  double l[3] = {};
  if (getloadavg(l, 3) != 3) return "unknown";
  char b[64];
  std::snprintf(b, sizeof b, "%.2f %.2f %.2f", l[0], l[1], l[2]);
  return b;
}

// The runs of one workload at one size, per side.
struct Runs {
  std::vector<Run> engine, sqlite;
};

// Medians of the runs that did not fail (each failure is printed where it happens).
double median_of(const std::vector<Run>& runs, double (Run::*rate)() const) {
  std::vector<double> v;
  for (const Run& r : runs)
    if (r.ops > 0) v.push_back((r.*rate)());
  return wl::median(v);
}

double median_count(const std::vector<Run>& runs, long Run::*count) {
  std::vector<double> v;
  for (const Run& r : runs)
    if (r.ops > 0) v.push_back(static_cast<double>(r.*count) + 1);  // +1: a count of 0 is no failure
  return v.empty() ? 0 : wl::median(v) - 1;
}

long failures(const std::vector<Run>& runs) {
  long f = 0;
  for (const Run& r : runs) f += r.ops == 0;
  return f;
}

void print_run(int round, const std::string& what, const char* side, const Run& r) {
  if (r.ops == 0) return (void)std::printf("  round %d %-9s %-6s failed\n", round, what.c_str(), side);
  std::printf("  round %d %-9s %-6s %8ld ops %7.2f s %9.0f /s %9.0f /cpu-s", round, what.c_str(), side, r.ops, r.wall,
              r.per_wall(), r.per_cpu());
  if (r.refused || r.handovers) std::printf("  refused %ld, hand-overs %ld", r.refused, r.handovers);
  std::printf("\n");
}

void print_summary(long n, int rounds, const std::vector<Workload>& picked, std::map<std::string, Runs>& all) {
  std::printf("\n%ld rows, medians of %d rounds (load average now %s)\n", n, rounds, load_average().c_str());
  std::printf("%-9s %8s | %10s %10s | %10s %10s | %6s %6s\n", "workload", "ops", "engine/s", "/cpu-s", "SQLite/s",
              "/cpu-s", "ratio", "/cpu");
  for (const Workload& w : picked) {
    const Runs& r = all[w.name];
    const double ew = median_of(r.engine, &Run::per_wall), ec = median_of(r.engine, &Run::per_cpu),
                 sw = median_of(r.sqlite, &Run::per_wall), sc = median_of(r.sqlite, &Run::per_cpu);
    long ops = 0;
    for (const Run& e : r.engine) ops = std::max(ops, e.ops);
    std::printf("%-9s %8ld | %10.0f %10.0f | %10.0f %10.0f | %6.2f %6.2f\n", w.name.c_str(), ops, ew, ec, sw, sc,
                sw > 0 ? ew / sw : 0, sc > 0 ? ec / sc : 0);
  }
  // One line per workload, to be read or picked out by a script.
  const Runs& alone = all["append"];
  const double alone_wall = median_of(alone.engine, &Run::per_wall), alone_cpu = median_of(alone.engine, &Run::per_cpu);
  for (const Workload& w : picked) {
    const Runs& r = all[w.name];
    const double ew = median_of(r.engine, &Run::per_wall), ec = median_of(r.engine, &Run::per_cpu),
                 sw = median_of(r.sqlite, &Run::per_wall), sc = median_of(r.sqlite, &Run::per_cpu);
    std::printf("ratio %s %ld: %.2f per wall second, %.2f per cpu second", w.name.c_str(), n, sw > 0 ? ew / sw : 0,
                sc > 0 ? ec / sc : 0);
    if (failures(r.engine) || failures(r.sqlite))
      std::printf("; runs failed: engine %ld, SQLite %ld", failures(r.engine), failures(r.sqlite));
    if (w.writers > 0) {
      std::printf("; engine refused %.0f, hand-overs %.0f; SQLite busy %.0f", median_count(r.engine, &Run::refused),
                  median_count(r.engine, &Run::handovers), median_count(r.sqlite, &Run::refused));
      if (alone_wall > 0)
        std::printf("; of one writer alone %.0f%% (cpu %.0f%%)", 100 * ew / alone_wall, 100 * ec / alone_cpu);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--worker") return wl::worker_main(argc, argv);
  std::vector<long> sizes;
  for (const std::string& s : split(argc > 1 && *argv[1] ? argv[1] : "100000,1000000"))
    if (std::atol(s.c_str()) > 0) sizes.push_back(std::atol(s.c_str()));
  const std::string dir = argc > 2 ? argv[2] : ".";
  std::vector<Workload> picked;
  for (const std::string& name :
       split(argc > 3 && *argv[3] ? argv[3] : "append,seek,update,wide,writers2,writers4")) {
    Workload w{name, 0};
    if (name.rfind("writers", 0) == 0) w.writers = std::atoi(name.c_str() + 7);
    if (name.rfind("writers", 0) == 0 ? w.writers < 1
                                      : name != "append" && name != "seek" && name != "update" && name != "wide") {
      std::fprintf(stderr, "unknown workload %s\n", name.c_str());
      return 2;
    }
    picked.push_back(w);
  }
  // Seeks read the names the appends wrote, before the updates change them.
  auto rank = [](const Workload& w) {
    const char* order[] = {"append", "seek", "update", "wide"};
    for (int i = 0; i < 4; ++i)
      if (w.name == order[i]) return i;
    return 4 + w.writers;
  };
  std::stable_sort(picked.begin(), picked.end(), [&](const Workload& a, const Workload& b) { return rank(a) < rank(b); });
  const int rounds = argc > 4 && std::atoi(argv[4]) > 0 ? std::atoi(argv[4]) : 3;
  const std::string side = argc > 5 ? argv[5] : "";
  const bool engine_side = side != "sqlite", sqlite_side = side != "engine" && wl::sqlite_available();
  if (sizes.empty() || picked.empty()) return 2;
  auto wanted = [&](const char* name) {
    for (const Workload& w : picked)
      if (w.name == name) return true;
    return false;
  };
  std::printf("workload_bench: SQLite %s; one process: default settings, one transaction a run; several: WAL, "
              "synchronous=NORMAL, a transaction a row, busy timeout 5 s\n",
              wl::sqlite_available() ? "built in" : "not built (libsqlite3-dev missing)");

  const std::string narrow = dir + "/wl_narrow.dbf", narrow_db = dir + "/wl_narrow.sqlite",
                    wide = dir + "/wl_wide.dbf", wide_db = dir + "/wl_wide.sqlite", shared = dir + "/wl_shared.dbf",
                    shared_db = dir + "/wl_shared.sqlite";
  for (long n : sizes) {
    std::printf("\n== %ld rows (load average %s)\n", n, load_average().c_str());
    std::map<std::string, Runs> all;
    for (int round = 1; round <= rounds; ++round) {
      // The engine first in odd rounds, SQLite first in even ones.
      auto both = [&](const Workload& w, const std::function<Run()>& ours, const std::function<Run()>& theirs) {
        Runs& r = all[w.name];
        for (int turn = 0; turn < 2; ++turn) {
          const bool engine = (turn == 0) == (round % 2 == 1);
          // What earlier parts wrote reaches the disk first, so that no part
          // pays for another's write-back.
          ::sync();
          if (engine && engine_side) print_run(round, w.name, "engine", r.engine.emplace_back(ours()));
          if (!engine && sqlite_side) print_run(round, w.name, "SQLite", r.sqlite.emplace_back(theirs()));
        }
      };
      // Seeks and updates work on the table the appends made; made here,
      // untimed, when appends are not measured.
      if (!wanted("append") && (wanted("seek") || wanted("update"))) {
        if (engine_side) wl::engine_append(narrow, n);
        if (sqlite_side) wl::sqlite_append(narrow_db, n);
      }
      for (const Workload& w : picked) {
        if (w.name == "append") both(w, [&] { return wl::engine_append(narrow, n); }, [&] { return wl::sqlite_append(narrow_db, n); });
        if (w.name == "seek") both(w, [&] { return wl::engine_seek(narrow, n, n); }, [&] { return wl::sqlite_seek(narrow_db, n, n); });
        if (w.name == "update")
          both(w, [&] { return wl::engine_update(narrow, n, n / 4); }, [&] { return wl::sqlite_update(narrow_db, n, n / 4); });
        if (w.name == "wide") both(w, [&] { return wl::engine_wide(wide, n / 4); }, [&] { return wl::sqlite_wide(wide_db, n / 4); });
        if (w.writers > 0)
          both(w, [&] { return wl::writers(wl::Side::Engine, shared, n, w.writers); },
               [&] { return wl::writers(wl::Side::Sqlite, shared_db, n, w.writers); });
      }
    }
    print_summary(n, rounds, picked, all);
  }
  for (const std::string& table : {narrow, wide, shared}) {
    std::remove(table.c_str());
    std::remove((table.substr(0, table.size() - 4) + ".cdx").c_str());
  }
  for (const std::string& db : {narrow_db, wide_db, shared_db})
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((db + suffix).c_str());
  ace_exit();
  return 0;
}
