// Progress of long work, for a person watching: a line on standard error,
// rewritten in place, shown only when standard error is a terminal (main says
// so) and the work has gone on for two seconds, and cleared when it ends.
// Scripts and tests, whose standard error is no terminal, see nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace dbfcheck {

// Where progress goes: a terminal, or null (the default) for nowhere.
void set_progress_stream(std::ostream* terminal);

class Progress {
 public:
  using Clock = std::function<double()>;  // seconds, from any start

  // `what`: the work, as "verify: records"; `total`: its steps.
  Progress(std::string what, uint64_t total);
  // For tests: an explicit stream and clock.
  Progress(std::ostream* to, std::string what, uint64_t total, Clock clock);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` steps of the total are behind.
  void at(uint64_t done);
  // The next part of the work, timed on from the first.
  void next(std::string what, uint64_t total);

 private:
  std::ostream* to_;
  std::string what_;
  uint64_t total_;
  Clock clock_;
  double start_ = 0, shown_at_ = -1;
  size_t width_ = 0;  // of the line on the screen now
  unsigned calls_ = 0;
};

}  // namespace dbfcheck
