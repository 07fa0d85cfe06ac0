// A table file seen through its shared view (io::File::view), where the system
// offers one.
//
// Every open reads and writes the header's record count and date there. An
// exclusive open that writes puts its records there too: appends would
// otherwise cost a write call each, the one call left on an append's way. A
// view never grows its file (on Windows it stops at the file's end), so the
// file is grown ahead of the appends, in steps of an eighth of its size (at
// least 64 KB), with its room on the disk taken at once (io::File::grow),
// and cut back as the table closes to the length the writes alone would have
// given it. Until then the bytes past the last record and its end-of-file mark
// are zeros; a writer killed, or a power cut, may leave them so, and every
// reader goes by the header's count (the recovery, dbfcheck's look past the
// count: see docs/durability.md).
//
// Only exclusive opens grow the file: while others may have the table open,
// they would see a file longer than its records (a program that sizes the
// table by its length, or appends at its end, would misread it), and the file
// could be cut back only once nobody maps it.
#pragma once

#include <cstdint>
#include <cstring>

#include "io/file.h"

namespace ace::table {

class TableView {
 public:
  explicit TableView(io::File& file) : file_(file) {}

  // Maps the header; `grow_ahead`: the records as well (an exclusive open
  // that writes).
  void open(bool grow_ahead);
  // The header's first 32 bytes in the view, or null where there is none.
  uint8_t* header() const { return header_; }

  // Whether put() stores records into the view (an exclusive open that
  // writes, while the view and the room on the disk last).
  bool stores_records() const { return grow_ahead_; }

  // Writes n bytes at `at` through the system, wherever they lie: a kill may
  // stop a store into a view half-way, a write call not, so a record the
  // count covers is written (or taken out of the count while it is stored).
  io::IoStatus write(uint64_t at, const void* data, size_t n) {
    io::IoStatus io = file_.write_at(at, data, n);
    if (io.ok() && grown_ != 0 && at + n > end_) end_ = at + n;
    return io;
  }

  // Puts n bytes at `at` (records past the count): into the view, the file
  // grown ahead first where it must be, or written.
  io::IoStatus put(uint64_t at, const void* data, size_t n) {
    const uint64_t end = at + n;
    if (end <= grown_ && end <= length_) {
      std::memcpy(data_ + at, data, n);
      file_.stored(at, n);
      if (end > end_) end_ = end;
      return io::IoStatus::success();
    }
    return put_slowly(at, data, n);
  }

  // The file cut back to the length the writes alone would have given it,
  // once the table is done writing (its close); zeros at its end past `keep`
  // (the counted records' end) go too, whoever left them. The view goes with
  // it.
  void cut_back(uint64_t keep);

  // Bytes grown ahead and not yet written: what a cut back would take off.
  uint64_t ahead() const { return grown_ > end_ ? grown_ - end_ : 0; }

 private:
  io::IoStatus put_slowly(uint64_t at, const void* data, size_t n);
  // The file grown past `end`, and the view made over it: false when it could
  // not be (the caller writes).
  bool make_room(uint64_t end);
  void map(uint64_t length);

  io::File& file_;
  uint8_t* data_ = nullptr;
  uint8_t* header_ = nullptr;
  uint64_t length_ = 0;  // how much of the file the view covers
  bool grow_ahead_ = false;
  bool capped_ = false;
  // Once records go through the view: the file's length now (0: not yet),
  // and the length the writes alone would have given it.
  uint64_t grown_ = 0;
  uint64_t end_ = 0;
};

}  // namespace ace::table
