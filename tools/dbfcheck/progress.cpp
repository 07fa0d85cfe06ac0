/*
 * Draws one progress line, rewritten in place with carriage returns, on the stream that
 * set_progress_stream names. When no stream is set, every call returns at once. next() resets the
 * step counter but not start_, so the quiet time runs from the first part. The destructor blanks
 * the widest line drawn.
 */
#include "progress.h"

#include <algorithm>
#include <chrono>

namespace dbfcheck {

namespace {

std::ostream* g_terminal = nullptr;

constexpr double kQuietSeconds = 2.0;    // work this short shows nothing
constexpr double kRedrawSeconds = 0.25;  // the line changes at most this often

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void set_progress_stream(std::ostream* terminal) { g_terminal = terminal; }

Progress::Progress(std::string what, uint64_t total) : Progress(g_terminal, std::move(what), total, steady_seconds) {}

Progress::Progress(std::ostream* to, std::string what, uint64_t total, Clock clock)
    : to_(to), what_(std::move(what)), total_(total), clock_(std::move(clock)) {
  // With no stream the clock is never read.
  if (to_) start_ = clock_();
}

Progress::~Progress() {
  if (!to_ || width_ == 0) return;
  *to_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
}

void Progress::next(std::string what, uint64_t total) {
  what_ = std::move(what);
  total_ = total;
  // Zeroed so that the at(0) below reads the clock at once.
  calls_ = 0;
  at(0);
}

void Progress::at(uint64_t done) {
  // The clock is asked every 64th step, and at each new part.
  if (!to_ || (calls_++ % 64) != 0) return;
  const double now = clock_();
  // With start_ at 10.0, a call at 11.5 draws nothing. A call at 12.0 draws, and then nothing is
  // drawn again before 12.25.
  if (now - start_ < kQuietSeconds || (shown_at_ >= 0 && now - shown_at_ < kRedrawSeconds)) return;
  shown_at_ = now;
  std::string line = what_ + ": " + std::to_string(done) + " of " + std::to_string(total_);
  if (total_) line += " (" + std::to_string(done * 100 / total_) + "%)";
  const size_t width = line.size();
  // Padding to the widest earlier line keeps a shorter text from leaving old characters visible
  // after the carriage return.
  if (width < width_) line.append(width_ - width, ' ');
  *to_ << '\r' << line << std::flush;
  width_ = std::max(width_, width);
}

}  // namespace dbfcheck
