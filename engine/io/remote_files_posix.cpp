#include "io/remote_files_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace ace::io {
namespace {

struct RemoteFile {
  int fd;
  bool dirty;
};

struct Registry {
  std::mutex mutex;
  std::vector<RemoteFile> files;
};

// Never destroyed: tables still open at exit close after static destructors ran.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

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

void remote_file_opened(int fd) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mutex);
  r.files.push_back({fd, false});
}

void remote_file_closed(int fd) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mutex);
  for (size_t i = 0; i < r.files.size(); ++i)
    if (r.files[i].fd == fd) {
      r.files[i] = r.files.back();
      r.files.pop_back();
      return;
    }
}

void remote_file_written(int fd) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mutex);
  for (RemoteFile& f : r.files)
    if (f.fd == fd) f.dirty = true;
}

int remote_files_before_unlock() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mutex);
  int failed = 0;
  for (RemoteFile& f : r.files) {
    if (!f.dirty) continue;
    if (::fdatasync(f.fd) == 0) f.dirty = false;
    else if (!failed) failed = errno;
  }
  return failed;
}

void remote_files_after_lock() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mutex);
  for (const RemoteFile& f : r.files) ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace ace::io
