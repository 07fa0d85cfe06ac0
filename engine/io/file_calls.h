// How many calls this process's files made to the system, by kind, counted by
// the file layers (file_posix.cpp, file_win32.cpp) at each call they make.
// Tests and benchmarks read the counts before and after a piece of work to pin
// what an operation costs (calls per append, per seek) on each system; nothing
// in the engine reads them. A count is a relaxed atomic add: a few cycles
// beside the call it counts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ace::io {

enum class FileCall {
  Read,     // pread, ReadFile
  Write,    // pwrite, WriteFile
  Lock,     // fcntl F_OFD_SETLK taking a lock, LockFileEx
  Unlock,   // fcntl F_OFD_SETLK F_UNLCK, UnlockFileEx
  Size,     // fstat (and statx, lseek on network volumes), GetFileSizeEx
  Sync,     // fdatasync, FlushViewOfFile, FlushFileBuffers
  Map,      // mmap; CreateFileMapping + MapViewOfFile (two calls, counted once)
  Unmap,    // munmap; UnmapViewOfFile + CloseHandle of the mapping (counted once)
  Grow,     // fallocate, SetEndOfFile: a file grown ahead of its data
  Kinds
};

struct FileCallCounts {
  uint64_t n[static_cast<size_t>(FileCall::Kinds)] = {};
  uint64_t operator[](FileCall k) const { return n[static_cast<size_t>(k)]; }
  // Reads, writes, locks, unlocks and size queries: the calls an operation
  // makes on its data, the figure compared between systems.
  uint64_t io() const {
    return (*this)[FileCall::Read] + (*this)[FileCall::Write] + (*this)[FileCall::Lock] +
           (*this)[FileCall::Unlock] + (*this)[FileCall::Size];
  }
  FileCallCounts operator-(const FileCallCounts& o) const {
    FileCallCounts d;
    for (size_t i = 0; i < static_cast<size_t>(FileCall::Kinds); ++i) d.n[i] = n[i] - o.n[i];
    return d;
  }
};

namespace detail {
inline std::atomic<uint64_t> file_call_counts[static_cast<size_t>(FileCall::Kinds)];
}

inline void count_file_call(FileCall k) {
  detail::file_call_counts[static_cast<size_t>(k)].fetch_add(1, std::memory_order_relaxed);
}

// This process's counts so far.
inline FileCallCounts file_call_counts() {
  FileCallCounts c;
  for (size_t i = 0; i < static_cast<size_t>(FileCall::Kinds); ++i)
    c.n[i] = detail::file_call_counts[i].load(std::memory_order_relaxed);
  return c;
}

}  // namespace ace::io
