// A pipe in place of a table, its memo file or its bag: every command and the C
// interface's open refuse it at once, naming it, rather than wait for a writer.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api/ace32.h"
#include "dbfcheck_run.h"

using dbfchecktest::has;
using dbfchecktest::Outcome;
using dbfchecktest::run_tool;
using dbfchecktest::ScratchDir;

namespace {

// Should an open wait on the pipe after all, this opens its other end again and
// again after a few seconds, so the test fails on its timing instead of hanging.
class Unblocker {
 public:
  explicit Unblocker(std::string fifo)
      : thread_([this, fifo] {
          std::unique_lock<std::mutex> lock(mutex_);
          auto wait = std::chrono::milliseconds(4000);
          while (!done_cv_.wait_for(lock, wait, [this] { return done_; })) {
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            wait = std::chrono::milliseconds(100);
          }
        }) {}
  ~Unblocker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST(NotAFile, APipeForTheTableMemoOrBagIsRefusedAtOnce) {
  const char* const kFiles[] = {"calls.dbf", "calls.FPT", "calls.CDX"};
  // Exit codes with the pipe in place of each file in turn: info tells of a bad
  // companion as one of its lines, verify counts it as a problem, and dump and
  // compact do without the bag.
  const struct {
    const char* command;
    int code[3];
  } kCommands[] = {{"info", {2, 0, 0}},    {"dump", {2, 2, 0}},    {"verify", {2, 1, 1}},
                   {"reindex", {2, 2, 2}}, {"compact", {2, 2, 0}}};
  for (int i = 0; i < 3; ++i) {
    const char* replaced = kFiles[i];
    SCOPED_TRACE(replaced);
    ScratchDir dir(std::string("fifo_") + replaced);
    for (const char* f : kFiles)
      if (f != replaced) dir.copy_fixture(f);
    const std::string fifo = dir.path(replaced);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Unblocker unblocker(fifo);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& c : kCommands) {
      Outcome r = run_tool({c.command, dir.path("calls.dbf")});
      const std::string said = r.out + r.err;
      EXPECT_EQ(r.code, c.code[i]) << c.command << ": " << said;
      const bool needs_it = c.code[i] != 0 || std::string(c.command) == "info";
      if (needs_it) {
        EXPECT_TRUE(has(said, fifo + ": ") && has(said, "not a file")) << c.command << ": " << said;
      }
    }
    ACE_HANDLE h = 0;
    EXPECT_NE(ace_open_table(dir.path("calls.dbf").c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
    char file[512] = {};
    uint32_t length = sizeof file;
    ace_get_last_error(nullptr, nullptr, file, &length, nullptr, nullptr);
    EXPECT_EQ(std::string(file), fifo);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "an open waited on the pipe";
  }
}

}  // namespace
#endif
