// What one run of a workload measured, and how runs are summed up.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace wl {

// User and system time of this process so far.
inline double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One run: operations done, wall seconds, processor seconds (every process's
// for the runs with several), and for several writers the appends refused and
// the hand-overs of the table between them. ops 0: the run failed.
struct Run {
  long ops = 0;
  double wall = 0, cpu = 0;
  long refused = 0, handovers = 0;
  double per_wall() const { return ops > 0 && wall > 0 ? static_cast<double>(ops) / wall : 0; }
  double per_cpu() const { return ops > 0 && cpu > 0 ? static_cast<double>(ops) / cpu : 0; }
};

// Wall and processor time from its start.
class Stopwatch {
 public:
  Stopwatch() : wall0_(std::chrono::steady_clock::now()), cpu0_(cpu_seconds()) {}
  Run stop(long ops) const {
    Run r;
    r.ops = ops;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
    r.cpu = cpu_seconds() - cpu0_;
    return r;
  }

 private:
  std::chrono::steady_clock::time_point wall0_;
  double cpu0_;
};

// The middle value (the mean of the middle two for an even count); 0 when any
// run failed or there was none.
inline double median(std::vector<double> v) {
  if (v.empty() || std::find(v.begin(), v.end(), 0.0) != v.end()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace wl
