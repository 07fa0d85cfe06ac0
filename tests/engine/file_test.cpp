// Files: what a shared view may cover and what it changes, syncs that write
// what was stored through a view, files on network volumes (syncs before
// every unlock, no views) and how a path is told to be on one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include "io/file.h"
#include "io/file_calls.h"
#include "io/volume_path.h"
#include "temp_dir.h"

using namespace ace::io;

namespace {

std::unique_ptr<File> open_rw(const std::string& path, Disposition d = Disposition::OpenExisting) {
  std::unique_ptr<File> f;
  IoStatus s = open_file(path, Access::ReadWrite, Share::DenyNone, d, &f);
  EXPECT_TRUE(s.ok()) << path << ": " << s.os_code;
  return f;
}

uint64_t size_of(File& f) {
  uint64_t n = 0;
  EXPECT_TRUE(f.size(&n).ok());
  return n;
}

long process_id() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// The dirty pages the kernel counts in the mappings of a file whose path ends
// with `name` listed in one process's smaps, or -1 where it lists none.
long dirty_kb_in(const std::string& smaps, const std::string& name) {
  std::ifstream in(smaps);
  std::string line;
  bool in_file = false, seen = false;
  long kb = 0;
  while (std::getline(in, line)) {
    // A mapping's first line starts with its address range, "lo-hi perms ...".
    const size_t dash = line.find('-');
    if (dash != std::string::npos && dash > 0 && line.find(':') > dash &&
        std::isxdigit(static_cast<unsigned char>(line[0]))) {
      in_file = line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
      seen = seen || in_file;
      continue;
    }
    if (in_file && (line.rfind("Shared_Dirty:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0))
      kb += std::atol(line.c_str() + line.find(':') + 1);
  }
  return seen ? kb : -1;
}

// The same for this process, or -1 where that cannot be read.
long dirty_kb(const std::string& name) {
#ifdef _WIN32
  // A Windows program under Wine is a Linux process too, and drive Z: is the
  // Linux root; but Wine's server opens files, so /proc/self is the server's:
  // the process whose mappings name the file is looked for instead.
  std::error_code e;
  for (const auto& entry : std::filesystem::directory_iterator("Z:\\proc", e)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const long kb = dirty_kb_in((entry.path() / "smaps").string(), name);
    if (kb >= 0) return kb;
  }
  return -1;
#else
  return dirty_kb_in("/proc/self/smaps", name);
#endif
}

}  // namespace

TEST(VolumePath, DrivesSharesAndTheRest) {
  struct Case { const char* path; VolumePath::Kind kind; const char* root; };
  const Case cases[] = {
      {"C:\\data\\t.dbf", VolumePath::Drive, "C:\\"},
      {"z:/tmp/t.dbf", VolumePath::Drive, "z:\\"},
      {"\\\\?\\D:\\t.dbf", VolumePath::Drive, "D:\\"},
      {"\\\\.\\D:\\t.dbf", VolumePath::Drive, "D:\\"},
      {"\\\\?\\Volume{0123abcd-0000-0000-0000-000000000000}\\t.dbf", VolumePath::Drive,
       "\\\\?\\Volume{0123abcd-0000-0000-0000-000000000000}\\"},
      {"\\\\server\\share\\t.dbf", VolumePath::Share, ""},
      {"//server/share/t.dbf", VolumePath::Share, ""},
      {"\\\\?\\UNC\\server\\share\\t.dbf", VolumePath::Share, ""},
      {"\\\\?\\unc\\server\\share\\t.dbf", VolumePath::Share, ""},
      {"\\\\.\\pipe\\p", VolumePath::Unknown, ""},
      {"\\\\?\\UNCLE\\t.dbf", VolumePath::Unknown, ""},
      {"\\\\\\t.dbf", VolumePath::Unknown, ""},
      {"/tmp/t.dbf", VolumePath::Unknown, ""},
      {"C", VolumePath::Unknown, ""},
      {"", VolumePath::Unknown, ""},
  };
  for (const Case& c : cases) {
    const VolumePath v = volume_of(c.path);
    EXPECT_EQ(v.kind, c.kind) << c.path;
    EXPECT_EQ(v.root, c.root) << c.path;
  }
}

// A writable mapping larger than its file would grow the file on Windows; a
// view there covers no more than the file, and a new one more once it grew.
// Whatever is stored in a view is what every open reads, and the reverse; the
// file can be cut short while this File has a view.
TEST(FileViews, CoverTheFileWithoutGrowingItAndShareItsBytes) {
  ace_test::TempDir dir;
  const std::string path = dir.path("view.bin");
  auto f = open_rw(path, Disposition::CreateNew);
  auto other = open_rw(path);
  ASSERT_TRUE(f && other);
#ifdef _WIN32
  EXPECT_TRUE(f->view(1 << 20).data == nullptr) << "an empty file has no view";
#endif
  ASSERT_TRUE(f->write_at(0, std::string(100, 'a').data(), 100).ok());
  File::View v = f->view(1 << 20);
  if (!v.data) GTEST_SKIP() << "no views offered here (ACE_FILE_VIEWS=0?)";
  EXPECT_EQ(size_of(*f), 100u);
#ifdef _WIN32
  EXPECT_EQ(v.length, 100u);
#else
  EXPECT_EQ(v.length, uint64_t(1) << 20);
#endif
  v.data[10] = 'x';
  char c = 0;
  ASSERT_TRUE(other->read_at(10, &c, 1).ok());
  EXPECT_EQ(c, 'x');
  ASSERT_TRUE(other->write_at(20, "y", 1).ok());
  EXPECT_EQ(v.data[20], 'y');

  ASSERT_TRUE(other->write_at(100, std::string(50, 'b').data(), 50).ok());
  v = f->view(1 << 20);
  ASSERT_TRUE(v.data);
  EXPECT_GE(v.length, 150u);
  EXPECT_EQ(v.data[149], 'b');
  EXPECT_EQ(size_of(*f), 150u);

  ASSERT_TRUE(f->truncate(60).ok());
  EXPECT_EQ(size_of(*other), 60u);
}

// grow() makes a file longer with zeros (never shorter) and leaves the view
// as it was: on Windows a new one covers the new bytes; stores there are the
// file's, as everywhere in a view.
TEST(FileViews, GrowAddsZerosAndKeepsTheView) {
  ace_test::TempDir dir;
  const std::string path = dir.path("grow.bin");
  auto f = open_rw(path, Disposition::CreateNew);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->write_at(0, std::string(100, 'a').data(), 100).ok());
  File::View v = f->view(1 << 20);
  if (!v.data) GTEST_SKIP() << "no views offered here";
  ASSERT_TRUE(f->grow(70000).ok());
  EXPECT_EQ(size_of(*f), 70000u);
  ASSERT_TRUE(f->grow(500).ok());
  EXPECT_EQ(size_of(*f), 70000u) << "never shorter";
  EXPECT_EQ(v.data[99], 'a') << "the view stays";
  v = f->view(1 << 20);
  ASSERT_GE(v.length, 70000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v.data) + 100, 69900), std::string(69900, '\0'));
  v.data[69999] = 'z';
  f.reset();
  const std::string bytes = ace_test::read_file(path);
  ASSERT_EQ(bytes.size(), 70000u);
  EXPECT_EQ(bytes.back(), 'z');
}

// sync() writes what was stored through the view: afterwards the kernel holds
// none of its pages dirty (on Windows, FlushViewOfFile and FlushFileBuffers;
// under Wine the second alone would do, so only a sync that wrote nothing
// fails here there).
TEST(FileViews, SyncWritesWhatWasStoredThroughTheView) {
  ace_test::TempDir dir;
  // Named for the process: the name is looked for in every process's mappings.
  const std::string name = "sync_through_view_" + std::to_string(process_id()) + ".bin";
  const std::string path = dir.path(name);
  auto f = open_rw(path, Disposition::CreateNew);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->write_at(0, std::string(3 * 4096, '\0').data(), 3 * 4096).ok());
  ASSERT_TRUE(f->sync().ok());
  File::View v = f->view(3 * 4096);
  if (!v.data) GTEST_SKIP() << "no views offered here";
  for (int page = 0; page < 3; ++page) v.data[page * 4096 + 7] = static_cast<uint8_t>('1' + page);
  const long before = dirty_kb(name);
  if (before <= 0) GTEST_SKIP() << "dirty pages of a mapping cannot be seen here";
#ifndef _WIN32
  // Memory file systems keep their pages dirty whatever a sync does.
  struct statfs fs {};
  if (::statfs(".", &fs) == 0 && static_cast<unsigned long>(fs.f_type) == 0x01021994)
    GTEST_SKIP() << "tmpfs writes nothing back";
#endif
  ASSERT_TRUE(f->sync().ok());
  EXPECT_EQ(dirty_kb(name), 0) << "dirty before the sync: " << before << " kB";
  const std::string bytes = ace_test::read_file(path);
  ASSERT_EQ(bytes.size(), 3u * 4096);
  EXPECT_EQ(bytes[2 * 4096 + 7], '3');
}

// Files taken for files on a network volume (as ACE_SHARED_FILES=1 makes every
// file): no view, and before any lock of the process is let go, every such file
// written since is synced, once.
TEST(RemoteFiles, SyncBeforeEveryUnlockAndHaveNoView) {
  ace_test::TempDir dir;
  const std::string a_path = dir.path("remote_a.bin"), b_path = dir.path("remote_b.bin");
  set_env("ACE_SHARED_FILES", "1");
  auto a = open_rw(a_path, Disposition::CreateNew);
  auto b = open_rw(b_path, Disposition::CreateNew);
  set_env("ACE_SHARED_FILES", "0");
  auto local = open_rw(dir.path("local.bin"), Disposition::CreateNew);
  ASSERT_TRUE(a && b && local);
  EXPECT_TRUE(a->remote());
  EXPECT_FALSE(local->remote());
  ASSERT_TRUE(a->write_at(0, "abc", 3).ok());
  EXPECT_TRUE(a->view(4096).data == nullptr);

  auto syncs_over = [](auto&& step) {
    const uint64_t before = file_call_counts()[FileCall::Sync];
    step();
    return file_call_counts()[FileCall::Sync] - before;
  };
  ASSERT_TRUE(b->lock(100, 1).ok());
  EXPECT_EQ(syncs_over([&] { EXPECT_TRUE(b->unlock(100, 1).ok()); }), 1u) << "a, written, synced by b's unlock";
  ASSERT_TRUE(b->lock(100, 1).ok());
  EXPECT_EQ(syncs_over([&] { EXPECT_TRUE(b->unlock(100, 1).ok()); }), 0u) << "nothing written since";
  ASSERT_TRUE(local->write_at(0, "x", 1).ok());
  ASSERT_TRUE(local->lock(100, 1).ok());
  EXPECT_EQ(syncs_over([&] { EXPECT_TRUE(local->unlock(100, 1).ok()); }), 0u) << "local files pay nothing";
}

#ifdef _WIN32
// Paths as the program gives them, relative ones resolved first: the test's
// folder is on a local drive under Wine.
TEST(RemoteFiles, LocalDrivesAreNotNetworkVolumes) {
  ace_test::TempDir dir;
  auto f = open_rw(dir.path("here.bin"), Disposition::CreateNew);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->remote());
}
#endif
