// Files on Windows: CreateFileA share modes, LockFileEx byte-range locks, and
// shared views (file mappings) of files on local volumes.
// Windows locks are not re-entrant: a second lock of a range this handle already
// holds fails, so callers track what they hold (the Table does).
//
// Views. A writable mapping larger than its file grows the file on disk, and
// file sizes are data here (a table's records, a bag's pages), so a view never
// reaches past the end: it covers what the file held when it was made, at most
// kMaxView bytes, and its caller asks again once the file has grown (bytes past
// the view go through ReadFile and WriteFile meanwhile, as they do where a
// mapping cannot be made). Views of one file are coherent with each other and
// with ReadFile and WriteFile on local volumes; on network volumes they are
// coherent with no other machine, so there are none. The view is let go before
// the file is cut short (SetEndOfFile fails on a file this process maps).
// ACE_FILE_VIEWS=0 in the environment turns views off.
//
// Network volumes (mapped drives, UNC paths) sync before every unlock: see
// remote_files_win32.h. ACE_SHARED_FILES=1 treats every file so.
#include "io/file.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>

#include "io/file_calls.h"
#include "io/file_environment.h"
#include "io/remote_files_win32.h"

namespace ace::io {
namespace {

IoStatus from_error(DWORD e) {
  IoStatus s;
  switch (e) {
    case ERROR_SUCCESS: return s;
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE:
      s.code = IoStatus::NotFound; s.os_code = 2; break;
    case ERROR_ACCESS_DENIED: case ERROR_WRITE_PROTECT:
      s.code = IoStatus::AccessDenied; s.os_code = 5; break;
    case ERROR_SHARING_VIOLATION: s.code = IoStatus::SharingViolation; s.os_code = 32; break;
    case ERROR_LOCK_VIOLATION: s.code = IoStatus::LockConflict; s.os_code = 33; break;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: s.code = IoStatus::Exists; s.os_code = 80; break;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: s.code = IoStatus::DiskFull; s.os_code = 112; break;
    default: s.code = IoStatus::Other; s.os_code = static_cast<int>(e); break;
  }
  return s;
}

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// Reads and writes at an offset go to NtReadFile and NtWriteFile directly,
// with the offset and no completion context. ReadFile and WriteFile, given an
// OVERLAPPED for the offset, pass it on as the context of a completion-port
// notice: on Windows that costs nothing for a handle with no port, but Wine
// asks its server about it on every call, a round trip that costs several
// times the write itself. Where ntdll lacks them, ReadFile and WriteFile serve.
using NtTransfer = LONG(WINAPI*)(HANDLE file, HANDLE event, void* apc, void* apc_context, IO_STATUS_BLOCK* iosb,
                                 void* buffer, ULONG length, LARGE_INTEGER* offset, ULONG* key);
using NtStatusToError = ULONG(WINAPI*)(LONG status);

struct NtCalls {
  NtTransfer read = nullptr;
  NtTransfer write = nullptr;
  NtStatusToError to_error = nullptr;
};

const NtCalls& nt_calls() {
  static const NtCalls calls = [] {
    NtCalls c;
    if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
      c.read = reinterpret_cast<NtTransfer>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtReadFile")));
      c.write = reinterpret_cast<NtTransfer>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtWriteFile")));
      c.to_error =
          reinterpret_cast<NtStatusToError>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    }
    if (!c.read || !c.write || !c.to_error) c = NtCalls{};
    return c;
  }();
  return calls;
}

constexpr LONG kStatusEndOfFile = static_cast<LONG>(0xC0000011);

// One transfer of up to `n` bytes at `offset`: TRUE with *done, or FALSE with
// the error left for GetLastError.
BOOL transfer(HANDLE h, bool writing, uint64_t offset, void* p, DWORD n, DWORD* done) {
  const NtCalls& nt = nt_calls();
  if (!nt.write) {
    OVERLAPPED ov = at(offset);
    return writing ? WriteFile(h, p, n, done, &ov) : ReadFile(h, p, n, done, &ov);
  }
  IO_STATUS_BLOCK iosb{};
  LARGE_INTEGER where;
  where.QuadPart = static_cast<LONGLONG>(offset);
  const LONG status = (writing ? nt.write : nt.read)(h, nullptr, nullptr, nullptr, &iosb, p, n, &where, nullptr);
  *done = static_cast<DWORD>(iosb.Information);
  if (status >= 0) return TRUE;
  *done = 0;
  SetLastError(status == kStatusEndOfFile ? ERROR_HANDLE_EOF : nt.to_error(status));
  return FALSE;
}

// The 32-bit build has 2 GB of addresses for everything: a bag larger than this
// is read past its view.
constexpr uint64_t kMaxView = sizeof(void*) == 4 ? (256u << 20) : (uint64_t(1) << 40);

class Win32File final : public File {
 public:
  Win32File(HANDLE h, std::string path, bool writable)
      : h_(h), path_(std::move(path)), writable_(writable),
        remote_(shared_files_forced() || remote_volume(path_.c_str())) {
    if (remote_) remote_handle_opened(h_);
  }
  ~Win32File() override {
    if (remote_) remote_handle_closed(h_);
    drop_view();
    CloseHandle(h_);
  }

  IoStatus read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
      DWORD chunk = static_cast<DWORD>(n - done > 0x40000000u ? 0x40000000u : n - done);
      DWORD r = 0;
      count_file_call(FileCall::Read);
      if (!transfer(h_, false, offset + done, p + done, chunk, &r)) {
        DWORD e = GetLastError();
        if (e == ERROR_HANDLE_EOF) break;
        if (got) *got = done;
        return from_error(e);
      }
      if (r == 0) break;
      done += r;
    }
    if (got) *got = done;
    if (done < n) {
      IoStatus s;
      s.code = IoStatus::ShortRead;
      s.os_code = 38;
      return s;
    }
    return IoStatus::success();
  }

  IoStatus write_at(uint64_t offset, const void* buf, size_t n) override {
    if (remote_) remote_handle_written(h_);
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
      DWORD chunk = static_cast<DWORD>(n - done > 0x40000000u ? 0x40000000u : n - done);
      DWORD w = 0;
      count_file_call(FileCall::Write);
      if (!transfer(h_, true, offset + done, const_cast<char*>(p + done), chunk, &w))
        return from_error(GetLastError());
      done += w;
    }
    return IoStatus::success();
  }

  IoStatus size(uint64_t* out) override {
    LARGE_INTEGER n;
    count_file_call(FileCall::Size);
    if (!GetFileSizeEx(h_, &n)) return from_error(GetLastError());
    *out = static_cast<uint64_t>(n.QuadPart);
    return IoStatus::success();
  }

  IoStatus truncate(uint64_t n) override {
    drop_view();
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(n);
    if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return from_error(GetLastError());
    return SetEndOfFile(h_) ? IoStatus::success() : from_error(GetLastError());
  }

  // SetEndOfFile takes the clusters of a file that is not sparse, so a store
  // into the new bytes never waits for room. The view stays as it was: the
  // caller asks for one over the new bytes.
  IoStatus grow(uint64_t n) override {
    if (remote_) return File::grow(n);
    uint64_t now = 0;
    IoStatus s = size(&now);
    if (!s.ok() || now >= n) return s;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(n);
    count_file_call(FileCall::Grow);
    if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return from_error(GetLastError());
    return SetEndOfFile(h_) ? IoStatus::success() : from_error(GetLastError());
  }

  // What was stored in the view goes to the file first, then the file to the
  // disk: FlushViewOfFile alone neither waits for the disk nor writes the
  // file's metadata.
  IoStatus sync() override {
    if (view_ && writable_) {
      count_file_call(FileCall::Sync);
      if (!FlushViewOfFile(view_, 0)) return from_error(GetLastError());
    }
    count_file_call(FileCall::Sync);
    return FlushFileBuffers(h_) ? IoStatus::success() : from_error(GetLastError());
  }
  IoStatus write_back_view() override {
    if (!view_ || !writable_) return IoStatus::success();
    count_file_call(FileCall::Sync);
    return FlushViewOfFile(view_, 0) ? IoStatus::success() : from_error(GetLastError());
  }
  bool remote() const override { return remote_; }

  IoStatus lock(uint64_t offset, uint64_t length) override {
    return range_lock(LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, offset, length);
  }
  IoStatus lock_shared(uint64_t offset, uint64_t length) override {
    return range_lock(LOCKFILE_FAIL_IMMEDIATELY, offset, length);
  }
  IoStatus unlock(uint64_t offset, uint64_t length) override {
    // What we wrote under the lock must be on the server before another machine
    // can take it. A failed flush is reported, but the lock is let go all the same.
    const DWORD flushed = remote_ ? remote_handles_before_unlock() : ERROR_SUCCESS;
    OVERLAPPED ov = at(offset);
    count_file_call(FileCall::Unlock);
    const BOOL ok = UnlockFileEx(h_, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                                 static_cast<DWORD>(length >> 32), &ov);
    const DWORD e = ok ? ERROR_SUCCESS : GetLastError();
    return from_error(flushed != ERROR_SUCCESS ? flushed : e);
  }

  const std::string& path() const override { return path_; }

  View view(uint64_t length) override {
    drop_view();
    if (length == 0 || remote_ || !views_wanted()) return {};
    uint64_t n = 0;
    if (!size(&n).ok()) return {};
    n = std::min({n, length, kMaxView});
    // An empty file cannot be mapped at all.
    if (n == 0) return {};
    count_file_call(FileCall::Map);
    map_ = CreateFileMappingA(h_, nullptr, writable_ ? PAGE_READWRITE : PAGE_READONLY,
                              static_cast<DWORD>(n >> 32), static_cast<DWORD>(n & 0xFFFFFFFFu), nullptr);
    if (!map_) return {};
    void* p = MapViewOfFile(map_, writable_ ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(n));
    if (!p) {
      CloseHandle(map_);
      map_ = nullptr;
      return {};
    }
    view_ = static_cast<uint8_t*>(p);
    return {view_, n};
  }

 private:
  IoStatus range_lock(DWORD flags, uint64_t offset, uint64_t length) {
    OVERLAPPED ov = at(offset);
    count_file_call(FileCall::Lock);
    if (!LockFileEx(h_, flags, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                    static_cast<DWORD>(length >> 32), &ov)) {
      DWORD e = GetLastError();
      // A held range is a lock conflict whichever way the system words it.
      if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING || e == ERROR_LOCK_FAILED)
        return from_error(ERROR_LOCK_VIOLATION);
      return from_error(e);
    }
    return IoStatus::success();
  }

  void drop_view() {
    if (!map_) return;
    count_file_call(FileCall::Unmap);
    if (view_) UnmapViewOfFile(view_);
    CloseHandle(map_);
    view_ = nullptr;
    map_ = nullptr;
  }

  HANDLE h_;
  HANDLE map_ = nullptr;
  uint8_t* view_ = nullptr;
  std::string path_;
  bool writable_;
  bool remote_;  // on a network volume: see remote_files_win32.h
};

}  // namespace

IoStatus open_file(const std::string& path, Access access, Share share, Disposition disp,
                   std::unique_ptr<File>* out) {
  DWORD desired = GENERIC_READ | (access == Access::ReadWrite ? GENERIC_WRITE : 0);
  DWORD mode = share == Share::Exclusive ? 0
               : share == Share::DenyWrite ? FILE_SHARE_READ
                                           : (FILE_SHARE_READ | FILE_SHARE_WRITE);
  DWORD creation = disp == Disposition::CreateNew      ? CREATE_NEW
                   : disp == Disposition::CreateAlways ? CREATE_ALWAYS
                                                       : OPEN_EXISTING;
  HANDLE h = CreateFileA(path.c_str(), desired, mode, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return from_error(GetLastError());
  // A pipe or a device (CON, COM1) answers reads only when something writes.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    IoStatus s;
    s.code = IoStatus::NotAFile;
    return s;
  }
  *out = wrap_opened(std::make_unique<Win32File>(h, path, access == Access::ReadWrite));
  return IoStatus::success();
}

bool file_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

IoStatus remove_file(const std::string& path) {
  if (!DeleteFileA(path.c_str())) return from_error(GetLastError());
  names_changed(path, "");
  return IoStatus::success();
}

IoStatus rename_file(const std::string& from, const std::string& to) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return from_error(GetLastError());
  names_changed(from, to);
  return IoStatus::success();
}

// NTFS keeps its folders in its own journal; a program cannot ask for one folder
// to be written through, and MoveFileEx's write-through covers renames.
IoStatus sync_folder_of(const std::string& path) {
  (void)path;
  return IoStatus::success();
}

}  // namespace ace::io
