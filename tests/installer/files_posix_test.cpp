// The file operations natively, where a drive letter is a folder and dot-files
// count as hidden.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "install_search.h"
#include "platform/files.h"

namespace {

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/files.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    plat::set_drive_root('q', root_);
    mkdir((root_ + "/Halvoren").c_str(), 0755);
    mkdir((root_ + "/Halvoren/Dir").c_str(), 0755);
    write("Halvoren/brevantw.exe", "12345");
    write("Halvoren/.hidden", "secret");
    write("Halvoren/table.dbf", std::string("data\x1A", 5));
  }
  void TearDown() override {
    plat::set_drive_root('Q', "");
    std::system(("chmod -R u+w '" + root_ + "'; rm -rf '" + root_ + "'").c_str());
  }
  void write(const std::string& rel, const std::string& content) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << content;
  }
  std::string root_;
};

TEST_F(PosixFiles, ListingLeavesHiddenOutAndKeepsDots) {
  auto names = plat::DIRECTORY("Q:\\Halvoren\\*.*");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "Dir", "brevantw.exe", "table.dbf"}));
  EXPECT_EQ(plat::DIRECTORY("Q:\\Halvoren\\*.exe"), std::vector<std::string>{"brevantw.exe"});
  EXPECT_TRUE(plat::DIRECTORY("Q:\\Nada\\*.*").empty());
  EXPECT_TRUE(plat::DIRECTORY("R:\\Halvoren\\*.*").empty());  // a letter with no drive
}

TEST_F(PosixFiles, ExistenceSizeAndRead) {
  EXPECT_TRUE(plat::FILE("Q:\\Halvoren\\Dir"));
  EXPECT_TRUE(plat::FILE("Q:\\Halvoren\\.hidden"));
  EXPECT_TRUE(plat::FILE("Q:\\Halvoren\\*.exe"));
  EXPECT_TRUE(plat::FILE("Q:\\HALVOREN\\BREVANTW.EXE"));
  EXPECT_FALSE(plat::FILE("Q:\\Halvoren\\*.chm"));
  EXPECT_FALSE(plat::FILE("Q:\\Halvoren\\"));

  EXPECT_EQ(plat::FSIZE("Q:\\Halvoren\\Brevantw.exe"), 5u);
  EXPECT_EQ(plat::FSIZE("Q:\\Halvoren\\.\\brevantw.exe"), 5u);
  EXPECT_EQ(plat::FSIZE("Q:\\Halvoren\\Dir"), 0u);
  EXPECT_EQ(plat::FSIZE("Q:\\Halvoren\\.hidden"), 0u);
  EXPECT_EQ(plat::FSIZE("Q:\\Halvoren\\missing"), 0u);

  EXPECT_EQ(plat::MEMOREAD("Q:\\Halvoren\\table.dbf"), "data");
  EXPECT_EQ(plat::MEMOREAD("Q:\\Halvoren\\Dir"), "");
  EXPECT_EQ(plat::MEMOREAD("Q:\\Halvoren\\missing"), "");
}

TEST_F(PosixFiles, CopyReplacesAndReportsFailure) {
  write("Halvoren/Dir/brevantpro.chm", "old");
  EXPECT_TRUE(plat::COPYFILE("Q:\\Halvoren\\brevantw.exe", "Q:\\Halvoren\\Dir\\brevantpro.chm"));
  EXPECT_EQ(plat::MEMOREAD("Q:\\Halvoren\\Dir\\brevantpro.chm"), "12345");
  EXPECT_FALSE(plat::COPYFILE("Q:\\Halvoren\\missing.chm", "Q:\\Halvoren\\Dir\\x.chm"));
  EXPECT_FALSE(plat::FILE("Q:\\Halvoren\\Dir\\x.chm"));
  EXPECT_FALSE(plat::COPYFILE("Q:\\Halvoren\\brevantw.exe", "Q:\\Nada\\brevantpro.chm"));
  // Onto itself: refused, and the file keeps its content.
  EXPECT_FALSE(plat::COPYFILE("Q:\\Halvoren\\brevantw.exe", "Q:\\Halvoren\\brevantw.exe"));
  EXPECT_EQ(plat::FSIZE("Q:\\Halvoren\\brevantw.exe"), 5u);
}

// Runs `check` in a child process: "blocked" when it has not ended after a few
// seconds (the child is then killed), else "true" or "false" for its answer.
std::string answer_within_seconds(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) _exit(check() ? 0 : 1);
  if (child < 0) return "fork failed";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return "blocked";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status)) return "crashed";
  return WEXITSTATUS(status) == 0 ? "true" : "false";
}

// A FIFO with no writer (or no reader) makes an ordinary open wait for ever. The
// search takes a FIFO in the version table's place as an unreadable table, and
// neither reading nor copying ever waits.
TEST_F(PosixFiles, FifoIsNeverWaitedFor) {
  mkdir((root_ + "/Halvoren/Fifo").c_str(), 0755);
  mkdir((root_ + "/Halvoren/Fifo/emp").c_str(), 0755);
  write("Halvoren/Fifo/brevantw.exe", "");
  ASSERT_EQ(truncate((root_ + "/Halvoren/Fifo/brevantw.exe").c_str(), 6750208), 0);
  ASSERT_EQ(mkfifo((root_ + "/Halvoren/Fifo/emp/versionp.dbf").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((root_ + "/Halvoren/Fifo/brevantpro.chm").c_str(), 0644), 0);

  EXPECT_EQ(answer_within_seconds([] { return inst::find_installations(plat::system_files(), "Q").empty(); }),
            "true");
  EXPECT_EQ(answer_within_seconds([] { return plat::MEMOREAD("Q:\\Halvoren\\Fifo\\emp\\versionp.dbf").empty(); }),
            "true");
  EXPECT_EQ(answer_within_seconds([] {
              return plat::COPYFILE("Q:\\Halvoren\\brevantw.exe", "Q:\\Halvoren\\Fifo\\brevantpro.chm");
            }),
            "false");
  EXPECT_EQ(plat::FSIZE("Q:\\Halvoren\\Fifo\\emp\\versionp.dbf"), 0u);

  // The same installation with a plain table is found: the FIFO was the only fault.
  ASSERT_EQ(unlink((root_ + "/Halvoren/Fifo/emp/versionp.dbf").c_str()), 0);
  write("Halvoren/Fifo/emp/versionp.dbf", "2010/1");
  EXPECT_EQ(inst::find_installations(plat::system_files(), "Q"),
            std::vector<std::string>{"Q:\\Halvoren\\Fifo"});
}

}  // namespace
