// Files on Linux: pread/pwrite and open-file-description locks (F_OFD_SETLK).
//
// OFD locks belong to the open file description, not the process, so two Files of
// one process exclude each other exactly as two processes do, and closing one
// descriptor never drops the locks of another.
//
// Share modes have no system support here; every open of the engine agrees on a
// lock of one byte instead:
//
// | Offset                      | Size | Lock                                        |
// |-----------------------------|------|---------------------------------------------|
// | kShareModeLockOffset        | 1    | shared (F_RDLCK) by every ordinary open,    |
// | (0x7FFFFFFF)                |      | exclusive (F_WRLCK) by an Exclusive open    |
//
// A conflict on that byte at open time is a sharing violation (os 32).
//
// Views (mmap, MAP_SHARED) are offered only for files on local file systems,
// where the page cache is the one copy that pread, pwrite and every mapping of
// the file share. ACE_FILE_VIEWS=0 in the environment turns them off.
//
// Files on other file systems (NFS, SMB, FUSE) are read from the server every
// time, sized by it, and synced before any unlock: see remote_files_posix.h.
// ACE_SHARED_FILES=1 treats every file so, for a shared volume whose file
// system is taken for a local one (a block device several machines mount).
#include "io/file.h"
#include "io/file_calls.h"
#include "io/file_environment.h"
#include "io/remote_files_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ace::io {
namespace {

IoStatus from_errno(int e) {
  IoStatus s;
  switch (e) {
    case 0: return s;
    // A network client whose cached entry outlived the file another client
    // removed answers "stale handle": the file is gone all the same.
    case ENOENT: case ENOTDIR: case ESTALE: s.code = IoStatus::NotFound; s.os_code = 2; break;
    case EACCES: case EPERM: case EROFS: case EISDIR: s.code = IoStatus::AccessDenied; s.os_code = 5; break;
    case EEXIST: s.code = IoStatus::Exists; s.os_code = 80; break;
    case ENOSPC: case EDQUOT: case EFBIG: s.code = IoStatus::DiskFull; s.os_code = 112; break;
    // Its own number would read as access denied (5) in the Windows numbering.
    case EIO: s.code = IoStatus::Other; s.os_code = 1117; break;
    default: s.code = IoStatus::Other; s.os_code = e; break;
  }
  return s;
}

IoStatus not_a_file() {
  IoStatus s;
  s.code = IoStatus::NotAFile;
  return s;
}

IoStatus lock_conflict(IoStatus::Code code, int os) {
  IoStatus s;
  s.code = code;
  s.os_code = os;
  return s;
}

// F_OFD_SETLK on one range; EAGAIN/EACCES mean someone else holds it.
int ofd_lock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  count_file_call(type == F_UNLCK ? FileCall::Unlock : FileCall::Lock);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, bool writable)
      : fd_(fd), path_(std::move(path)), writable_(writable), remote_(shared_files_forced() || !local_file_system(fd)) {
    if (remote_) remote_file_opened(fd_, writable_ ? fd_ : -1);
    direct_ = remote_ && remote_direct_io(fd_);
  }
  ~PosixFile() override {
    if (remote_) remote_file_closed(fd_);
    drop_view();
    if (lock_fd_ >= 0) ::close(lock_fd_);
    ::close(fd_);
  }

  IoStatus read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    auto* p = static_cast<char*>(buf);
    if (remote_ && !direct_) remote_forget_cached(fd_, offset, n);
    size_t done = 0;
    int e = read_all(offset, p, n, &done);
    if (e == EINVAL && direct_) {
      buffered();
      remote_forget_cached(fd_, offset, n);
      e = read_all(offset, p, n, &done);
    }
    if (e == 0 && done < n && remote_) {
      // Our client may think the file ends before another machine's appends.
      remote_size(fd_, 0);
      size_t more = 0;
      e = read_all(offset + done, p + done, n - done, &more);
      done += more;
    }
    if (got) *got = done;
    if (e) return from_errno(e);
    if (done < n) return lock_conflict(IoStatus::ShortRead, 38);
    return IoStatus::success();
  }

  IoStatus write_at(uint64_t offset, const void* buf, size_t n) override {
    if (remote_) remote_file_written(fd_);
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
      count_file_call(FileCall::Write);
      ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL && direct_) {
          buffered();
          continue;
        }
        return from_errno(errno);
      }
      done += static_cast<size_t>(r);
    }
    return IoStatus::success();
  }

  IoStatus size(uint64_t* out) override {
    struct stat st {};
    count_file_call(FileCall::Size);
    if (::fstat(fd_, &st) != 0) return from_errno(errno);
    *out = static_cast<uint64_t>(st.st_size);
    // Shared files only grow: the server's size is never below the cached one.
    if (remote_) *out = remote_size(fd_, *out);
    return IoStatus::success();
  }

  IoStatus truncate(uint64_t n) override {
    drop_view();
    return ::ftruncate(fd_, static_cast<off_t>(n)) == 0 ? IoStatus::success() : from_errno(errno);
  }

  // fdatasync writes back every dirty page of the file, whoever dirtied it
  // (pwrite or a shared view), and on a network file system sends it to the server.
  IoStatus sync() override {
    count_file_call(FileCall::Sync);
    return ::fdatasync(fd_) == 0 ? IoStatus::success() : from_errno(errno);
  }
  bool remote() const override { return remote_; }

  IoStatus lock(uint64_t offset, uint64_t length) override {
    return range_lock(F_WRLCK, offset, length);
  }
  IoStatus lock_shared(uint64_t offset, uint64_t length) override {
    return range_lock(F_RDLCK, offset, length);
  }
  IoStatus unlock_bytes(const uint64_t* offsets, size_t n) override {
    if (n == 0) return IoStatus::success();
    uint64_t low = offsets[0], high = offsets[0];
    for (size_t i = 1; i < n; ++i) {
      if (offsets[i] < low) low = offsets[i];
      if (offsets[i] > high) high = offsets[i];
    }
    // Nothing else of ours lies between: one unlock over the span lets go of them all.
    return unlock(low, high - low + 1);
  }
  IoStatus unlock(uint64_t offset, uint64_t length) override {
    // What we wrote under the lock must be on the server before another machine
    // can take it. A failed sync is reported, but the lock is let go all the same.
    int synced = remote_ ? remote_files_before_unlock() : 0;
    int e = ofd_lock(lock_descriptor(), F_UNLCK, offset, length);
    if (synced) return from_errno(synced);
    return e == 0 ? IoStatus::success() : from_errno(e);
  }

  IoStatus test_lock(uint64_t offset, uint64_t length, bool* held) override {
    // A query, not a lock: it needs no descriptor open for writing.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return from_errno(errno);
    *held = fl.l_type != F_UNLCK;
    return IoStatus::success();
  }

  const std::string& path() const override { return path_; }

  // A mapping may run past the end of the file: the pages there become the
  // file's as it grows, so one view serves a growing file.
  View view(uint64_t length) override {
    drop_view();
    if (length == 0 || !views_wanted() || remote_) return {};
    count_file_call(FileCall::Map);
    void* p = ::mmap(nullptr, static_cast<size_t>(length), writable_ ? PROT_READ | PROT_WRITE : PROT_READ,
                     MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return {};
    view_ = static_cast<uint8_t*>(p);
    view_length_ = static_cast<size_t>(length);
    return {view_, length};
  }

  // The share-mode byte: shared or exclusive, on the main descriptor when it may
  // carry that lock.
  IoStatus take_share_lock(bool exclusive) {
    int fd = exclusive ? lock_descriptor() : fd_;
    // A file we may only read cannot carry a write lock; a read lock still keeps
    // every writer and every exclusive open out.
    short type = exclusive && (writable_ || fd != fd_) ? F_WRLCK : F_RDLCK;
    int e = ofd_lock(fd, type, kShareModeLockOffset, 1);
    if (e == EAGAIN || e == EACCES) return lock_conflict(IoStatus::SharingViolation, 32);
    return e == 0 ? IoStatus::success() : from_errno(e);
  }

 private:
  // pread until n bytes or the end of the file; 0 or the errno.
  int read_all(uint64_t offset, char* p, size_t n, size_t* done) {
    *done = 0;
    while (*done < n) {
      count_file_call(FileCall::Read);
      ssize_t r = ::pread(fd_, p + *done, n - *done, static_cast<off_t>(offset + *done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) break;
      *done += static_cast<size_t>(r);
    }
    return 0;
  }

  // A write lock needs a descriptor open for writing. A read-only File gets a
  // second description of its own for its locks, when the file lets it; OFD locks
  // follow the description, so they still belong to this File alone.
  int lock_descriptor() {
    if (writable_) return fd_;
    if (lock_fd_ < 0) {
      lock_fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
      if (lock_fd_ >= 0 && remote_) remote_file_writable(fd_, lock_fd_);
    }
    return lock_fd_ >= 0 ? lock_fd_ : fd_;
  }

  IoStatus range_lock(short type, uint64_t offset, uint64_t length) {
    int fd = type == F_WRLCK ? lock_descriptor() : fd_;
    // Without a writable description, an exclusive lock degrades to a shared one:
    // it still keeps writers out.
    if (type == F_WRLCK && fd == fd_ && !writable_) type = F_RDLCK;
    int e = ofd_lock(fd, type, offset, length);
    if (e == EAGAIN || e == EACCES) return lock_conflict(IoStatus::LockConflict, 33);
    // What this process reads under the lock must come from the server.
    if (e == 0 && remote_) remote_files_after_lock();
    return e == 0 ? IoStatus::success() : from_errno(e);
  }

  int fd_;
  int lock_fd_ = -1;
  uint8_t* view_ = nullptr;
  size_t view_length_ = 0;
  std::string path_;
  bool writable_;
  bool remote_;  // on a file system other machines share: see remote_files_posix.h
  bool direct_ = false;  // remote, with reads and writes past the page cache
  void drop_view() {
    if (!view_) return;
    count_file_call(FileCall::Unmap);
    ::munmap(view_, view_length_);
    view_ = nullptr;
  }
  // A file system that refused a direct read or write gets buffered ones.
  void buffered() {
    remote_buffered_io(fd_);
    direct_ = false;
  }
};

}  // namespace

IoStatus open_file(const std::string& path, Access access, Share share, Disposition disp,
                   std::unique_ptr<File>* out) {
  int flags = O_CLOEXEC | (access == Access::ReadWrite ? O_RDWR : O_RDONLY);
  if (disp == Disposition::CreateNew) flags |= O_CREAT | O_EXCL;
  // CreateAlways truncates only once the share lock is ours, so an open refused
  // for sharing leaves another user's file alone.
  if (disp == Disposition::CreateAlways) flags |= O_CREAT;
  // A pipe would hold the open (and every read) until a writer comes, a device
  // may do anything: neither is opened at all. O_NONBLOCK covers the name being
  // replaced between the look and the open, and is taken off again.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return not_a_file();
  int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return from_errno(errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    return dir ? from_errno(EISDIR) : not_a_file();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto file = std::make_unique<PosixFile>(fd, path, access == Access::ReadWrite);
  IoStatus s = file->take_share_lock(share == Share::Exclusive);
  if (!s.ok()) return s;
  if (disp == Disposition::CreateAlways) {
    s = file->truncate(0);
    if (!s.ok()) return s;
  }
  *out = wrap_opened(std::move(file));
  return IoStatus::success();
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

IoStatus remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return from_errno(errno);
  names_changed(path, "");
  return IoStatus::success();
}

IoStatus rename_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return from_errno(errno);
  names_changed(from, to);
  // A rename lives in the folder: sync it, or a crash may bring the old name back.
  return sync_folder_of(to);
}

IoStatus sync_folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return from_errno(errno);
  const int rc = ::fsync(fd);
  const int e = errno;
  ::close(fd);
  return rc == 0 ? IoStatus::success() : from_errno(e);
}

}  // namespace ace::io
