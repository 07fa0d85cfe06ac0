#include "table/table_view.h"

#include <algorithm>

#include "dbf/header.h"
#include "io/size_limit.h"

namespace ace::table {
namespace {

// The file grows by an eighth of its size at a time, at least this much, in
// whole 64 KB: a view made again costs a few system calls (several round trips
// to the Wine server there), so a growing table is mapped again a few dozen
// times in all.
constexpr uint64_t kMinStep = 64u << 10;
constexpr uint64_t kStepUnit = 64u << 10;
// Views ask for room ahead where the system gives it (Linux maps past the
// end of the file), so growing the file seldom needs a new one.
constexpr uint64_t kMinViewLength = 16u << 20;

}  // namespace

void TableView::open(bool grow_ahead) {
  grow_ahead_ = grow_ahead;
  map(dbf::kFileHeaderSize);
}

void TableView::map(uint64_t length) {
  const io::File::View v = file_.view(length);
  data_ = v.data;
  length_ = data_ ? v.length : 0;
  header_ = length_ >= dbf::kFileHeaderSize ? data_ : nullptr;
  // No view: the file is grown no further (what was grown is cut back).
  if (!header_) grow_ahead_ = false;
}

io::IoStatus TableView::put_slowly(uint64_t at, const void* data, size_t n) {
  const uint64_t end = at + n;
  // Past a view the file layer capped (the 32-bit build's address space),
  // growing ahead gains nothing: the bytes there are written.
  if (grow_ahead_ && !capped_ && end > grown_ && make_room(end) && end <= length_) return put(at, data, n);
  io::IoStatus io = file_.write_at(at, data, n);
  if (io.ok() && grown_ != 0 && end > end_) end_ = end;
  return io;
}

bool TableView::make_room(uint64_t end) {
  if (grown_ == 0) {
    uint64_t size = 0;
    if (!file_.size(&size).ok()) return grow_ahead_ = false;
    grown_ = end_ = size;
  }
  if (end > grown_) {
    uint64_t want = end + std::max(kMinStep, end / 8);
    want = std::min((want + kStepUnit - 1) / kStepUnit * kStepUnit, io::kMaxFileSize);
    if (want < end || !file_.grow(want).ok()) {
      // The disk is full, or the system cannot: the records are written
      // (where the write fails too, it says so).
      grow_ahead_ = false;
      return false;
    }
    grown_ = want;
  }
  // A view the file layer capped short of the file (the 32-bit build's
  // address space) is not asked for again: the bytes past it are written.
  if (grown_ > length_ && !capped_) {
    map(std::max(kMinViewLength, grown_ * 2));
    capped_ = length_ < grown_;
  }
  return grow_ahead_;
}

void TableView::cut_back(uint64_t keep) {
  if (grown_ == 0) return;
  uint64_t to = std::max(end_, keep);
  // Zeros past the records and their end-of-file mark are no records: space a
  // writer grew ahead and never used.
  if (data_ && to <= length_)
    while (to > keep && data_[to - 1] == 0) --to;
  // The view goes first (Windows cuts short no file this process maps), its
  // stores handed to the system before it, for the session's last sync.
  file_.write_back_view();
  data_ = header_ = nullptr;
  length_ = 0;
  grow_ahead_ = false;
  grown_ = 0;
  file_.truncate(to);
}

}  // namespace ace::table
