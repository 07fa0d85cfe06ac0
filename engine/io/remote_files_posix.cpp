#include "io/remote_files_posix.h"

#include "io/file_calls.h"
#include "io/remote_registry.h"

#include <dirent.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace ace::io {

namespace {
using Registry = RemoteRegistry<int>;

// The files of this process a GlusterFS client with a quick-read cache
// serves, each with a descriptor open for writing (-1 while there is none).
struct QuickReadFile {
  int fd;
  int writable;
};
struct QuickReadFiles {
  std::mutex mutex;
  std::vector<QuickReadFile> files;
};
// Never destroyed, as the registry.
QuickReadFiles& quick_read_files() {
  static QuickReadFiles* q = new QuickReadFiles;
  return *q;
}

// A file of a GlusterFS volume whose client keeps a quick-read cache: a FUSE
// file system whose mount (the line of /proc/self/mountinfo with the file's
// device) is of type "fuse.glusterfs", and whose client lists a quick-read
// translator in its active graph (MOUNT/.meta/graphs/active/VOLUME-quick-read;
// the option performance.quick-read off takes it out). When the graph cannot
// be read, the cache is taken to be there.
bool quick_read_file(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0 || static_cast<unsigned long>(fs.f_type) != 0x65735546) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const std::string dev = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS] - TYPE SOURCE OPTIONS"
    std::istringstream words(line);
    std::string id, parent, device, root, point, word;
    words >> id >> parent >> device >> root >> point;
    if (device != dev) continue;
    while (words >> word && word != "-") {}
    if (!(words >> word) || word != "fuse.glusterfs") return false;
    DIR* graph = ::opendir((point + "/.meta/graphs/active").c_str());
    if (!graph) return true;
    bool found = false;
    const std::string suffix = "-quick-read";
    while (const dirent* e = ::readdir(graph)) {
      const std::string name = e->d_name;
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        found = true;
    }
    ::closedir(graph);
    return found;
  }
  return false;
}

// Has a GlusterFS client drop its quick-read copy of the file (see the header).
void drop_quick_read_copy(int writable) { ::fallocate(writable, FALLOC_FL_KEEP_SIZE, 0, 1); }

}  // namespace

bool local_file_system(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x794C7630:  // overlayfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
      return true;
    default:
      return false;
  }
}

void remote_file_opened(int fd, int writable) {
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  Registry::instance().opened(fd);
  if (!quick_read_file(fd)) return;
  // Opened, the file reads as the server has it now, as on other network file
  // systems (what another program wrote and closed before is there): through
  // a second description for writing when this one is not.
  int w = writable;
  if (w < 0) w = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
  if (w >= 0) drop_quick_read_copy(w);
  if (w >= 0 && w != writable) ::close(w);
  QuickReadFiles& q = quick_read_files();
  std::lock_guard<std::mutex> g(q.mutex);
  q.files.push_back({fd, writable});
}

void remote_file_writable(int fd, int writable) {
  QuickReadFiles& q = quick_read_files();
  std::lock_guard<std::mutex> g(q.mutex);
  for (QuickReadFile& f : q.files)
    if (f.fd == fd && f.writable < 0) f.writable = writable;
}

void remote_files_after_lock() {
  QuickReadFiles& q = quick_read_files();
  std::lock_guard<std::mutex> g(q.mutex);
  for (const QuickReadFile& f : q.files)
    if (f.writable >= 0) drop_quick_read_copy(f.writable);
}

bool remote_direct_io(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
}

void remote_buffered_io(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
}

void remote_file_closed(int fd) {
  Registry::instance().closed(fd);
  QuickReadFiles& q = quick_read_files();
  std::lock_guard<std::mutex> g(q.mutex);
  for (size_t i = 0; i < q.files.size(); ++i)
    if (q.files[i].fd == fd) {
      q.files[i] = q.files.back();
      q.files.pop_back();
      return;
    }
}

void remote_file_written(int fd) { Registry::instance().written(fd); }

int remote_files_before_unlock() {
  return Registry::instance().sync_written([](int fd) {
    count_file_call(FileCall::Sync);
    return ::fdatasync(fd) == 0 ? 0 : errno;
  });
}

void remote_forget_cached(int fd, uint64_t offset, size_t n) {
  // Only whole pages are dropped: widen the range to the pages it touches.
  static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t start = offset / page * page;
  const uint64_t end = (offset + n + page - 1) / page * page;
  ::posix_fadvise(fd, static_cast<off_t>(start), static_cast<off_t>(end - start), POSIX_FADV_DONTNEED);
}

uint64_t remote_size(int fd, uint64_t cached) {
  // A forced attribute fetch updates the client's size (FUSE, NFS) where no
  // cache between it and the server answers instead.
  struct statx sx {};
  count_file_call(FileCall::Size);
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) == 0 && sx.stx_size > cached)
    cached = sx.stx_size;
  // Where the data ends, asked from the last known byte on: FUSE and NFS pass
  // this question to the server.
  count_file_call(FileCall::Size);
  off_t end = ::lseek(fd, cached > 0 ? static_cast<off_t>(cached - 1) : 0, SEEK_HOLE);
  return end > 0 && static_cast<uint64_t>(end) > cached ? static_cast<uint64_t>(end) : cached;
}

}  // namespace ace::io
