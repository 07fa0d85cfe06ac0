// The engine's only way to touch files: open with a share mode, read and write at
// an offset, lock and unlock byte ranges, size, truncate, sync. Every table, memo
// and index goes through a File, so tests can wrap one to inject short writes, I/O
// errors and crashes (see set_file_wrapper and the fault tests).
//
// Implementations: file_posix.cpp (open-file-description locks, F_OFD_SETLK, so two
// handles of one process exclude each other like two processes do; shared views
// of files on local disks) and file_win32.cpp (CreateFileA share modes,
// LockFileEx; file mappings of files on local volumes). Both count their calls
// to the system (file_calls.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ace::io {

// Status of a file operation. os_code carries the system's error number where there
// is one, mapped to the Windows numbering the program reports: 2 not found,
// 5 access denied, 32 sharing violation, 33 lock violation, 80 file exists,
// 112 disk full, 1117 device I/O error; other failures keep the system's own number. NotAFile: the name
// is a pipe, device or socket, which open_file refuses before reading from it.
struct IoStatus {
  enum Code { Ok = 0, NotFound, AccessDenied, SharingViolation, LockConflict, DiskFull, ShortRead, Exists, NotAFile,
              Other };
  Code code = Ok;
  int os_code = 0;
  bool ok() const { return code == Ok; }
  static IoStatus success() { return {}; }
};

enum class Access { ReadOnly, ReadWrite };
enum class Share { Exclusive, DenyWrite, DenyNone };
enum class Disposition { OpenExisting, CreateNew, CreateAlways };

class File {
 public:
  virtual ~File() = default;
  // Reads exactly n bytes at offset; a read past the end gives ShortRead and *got.
  virtual IoStatus read_at(uint64_t offset, void* buf, size_t n, size_t* got = nullptr) = 0;
  virtual IoStatus write_at(uint64_t offset, const void* buf, size_t n) = 0;
  virtual IoStatus size(uint64_t* out) = 0;
  virtual IoStatus truncate(uint64_t size) = 0;
  // Makes the file `size` bytes long when it is shorter, the new bytes zeros
  // whose room on the disk is taken now, so that stores into a view over them
  // cannot fail for want of space later (where the system would end the
  // process for it: a store has no error to return). A view made before stays
  // as it was. Not offered everywhere (network volumes, files a test wraps
  // without saying so): callers then write.
  virtual IoStatus grow(uint64_t size) {
    (void)size;
    IoStatus s;
    s.code = IoStatus::Other;
    s.os_code = 50;  // not supported
    return s;
  }
  // Makes the file's data durable: OK means every byte written so far, by
  // write_at or through view(), by this File or any other open of the file on
  // this machine, survives a power cut of this machine (and, on a network
  // volume, has reached the server). Not the file's name: see rename_file.
  // On Windows the bytes another process stored in a view of its own are made
  // durable by that process's sync, or by this one after that process's
  // write_back_view.
  virtual IoStatus sync() = 0;
  // Hands what this File stored through its view to the system, so that a
  // sync by any other open of the file covers it (Windows: a view's stores
  // are the process's own until then). Elsewhere nothing to do.
  virtual IoStatus write_back_view() { return IoStatus::success(); }
  // Whether the file lives on a volume other machines share (a network file
  // system, a mapped drive, a UNC path): there, what this machine wrote reaches
  // the server only when a sync says so, in no particular order before.
  virtual bool remote() const { return false; }
  // Non-blocking exclusive lock of [offset, offset + length); LockConflict when held
  // elsewhere (another process, or another File of this process).
  virtual IoStatus lock(uint64_t offset, uint64_t length) = 0;
  // Non-blocking shared lock: other shared locks may overlap it, exclusive ones not.
  virtual IoStatus lock_shared(uint64_t offset, uint64_t length) = 0;
  // Releases a range taken by lock() or lock_shared() with the same offset and length.
  virtual IoStatus unlock(uint64_t offset, uint64_t length) = 0;
  // Whether another open (another process, or another File of this process)
  // holds a lock, shared or exclusive, over part of the range. Works on files
  // opened for reading only. This File must hold no lock of its own there.
  virtual IoStatus test_lock(uint64_t offset, uint64_t length, bool* held) {
    IoStatus s = lock(offset, length);
    if (s.code == IoStatus::LockConflict) {
      *held = true;
      return IoStatus::success();
    }
    if (!s.ok()) return s;
    *held = false;
    return unlock(offset, length);
  }
  // Releases the one-byte locks at offsets[0..n). The caller holds no other lock
  // of this File between the lowest and the highest, so where the system allows
  // (Linux) they go in one call; elsewhere one by one. The first failure is told,
  // but every lock is let go.
  virtual IoStatus unlock_bytes(const uint64_t* offsets, size_t n) {
    IoStatus first;
    for (size_t i = 0; i < n; ++i) {
      IoStatus s = unlock(offsets[i], 1);
      if (first.ok()) first = s;
    }
    return first;
  }
  virtual const std::string& path() const = 0;
  // A view of the file's first bytes shared with every other open of it: loads
  // and stores in it are reads and writes of the file, seen by others as
  // write_at's are. It covers [0, length) of what was asked for, or less: on
  // Linux all of it, which may run past the end of the file (bytes past the end
  // must not be touched); on Windows no more than the file held when the view
  // was made (a mapping never reaches past the end there), so a caller asks
  // again once the file has grown. A new call replaces the previous view, and
  // truncate() ends it; the File unmaps it when closed. Empty where no view is
  // offered: on volumes shared over a network (whose clients keep views
  // coherent with no other machine), for files a test wraps, and with
  // ACE_FILE_VIEWS=0. Callers fall back to read_at and write_at.
  struct View {
    uint8_t* data = nullptr;
    uint64_t length = 0;
  };
  virtual View view(uint64_t length) {
    (void)length;
    return {};
  }
  // Told by whoever stored n bytes at `offset` through the view, right after
  // the store: nothing for the system's files, whose view is the file; a
  // wrapper that keeps the file's history (the crash and power-cut tests)
  // takes it as a write made at that moment.
  virtual void stored(uint64_t offset, size_t n) {
    (void)offset;
    (void)n;
  }
};

// Opens a file. Only regular files (and, refused as AccessDenied, folders): a
// pipe or device would make the first read wait for a writer that never comes.
// Exclusive share mode is enforced by the system on Windows; on Linux
// by an agreed lock (see file_posix.cpp) that every open of the engine honours.
IoStatus open_file(const std::string& path, Access access, Share share, Disposition disp,
                   std::unique_ptr<File>* out);

// The byte every open of the engine locks on Linux to stand for the share mode:
// shared by ordinary opens, exclusive by an Exclusive one. It lies above the
// FoxPro-family header lock (0x7FFFFFFE) and so outside every record and file lock.
constexpr uint64_t kShareModeLockOffset = 0x7FFFFFFF;

bool file_exists(const std::string& path);
IoStatus remove_file(const std::string& path);
// Gives `from` the name `to`, replacing a file of that name in one step, and
// makes the new name durable before it returns.
IoStatus rename_file(const std::string& from, const std::string& to);
// Makes the names in the folder holding `path` durable (a file created or
// removed there), where the system lets a program ask for it.
IoStatus sync_folder_of(const std::string& path);

// Tests wrap every file the engine opens from then on (to fail the Nth write, say);
// an empty wrapper ends that. Not for production use: one wrapper for the process.
using FileWrapper = std::function<std::unique_ptr<File>(std::unique_ptr<File>)>;
void set_file_wrapper(FileWrapper wrapper);
// Used by the open_file implementations on what they opened.
std::unique_ptr<File> wrap_opened(std::unique_ptr<File> file);

// Tests also see every rename and removal the engine makes, once made (to
// model what a power cut leaves of a folder); `to` is empty for a removal.
using NameObserver = std::function<void(const std::string& from, const std::string& to)>;
void set_name_observer(NameObserver observer);
// Used by rename_file and remove_file on what they did.
void names_changed(const std::string& from, const std::string& to);

}  // namespace ace::io
