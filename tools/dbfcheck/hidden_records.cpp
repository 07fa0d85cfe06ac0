#include "hidden_records.h"

#include <algorithm>

#include "dbf/record.h"
#include "memo/memo_file.h"
#include "memo/memo_format.h"
#include "messages.h"

namespace dbfcheck {

namespace dbf = ace::dbf;
namespace io = ace::io;
using ace::Status;

Status end_without_zeros(io::File& table, uint64_t from, uint64_t size, uint64_t* end) {
  *end = size;
  uint8_t chunk[16384];
  while (*end > from) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, *end - from));
    Status s = ace::from_io(table.read_at(*end - n, chunk, n), ACE_ERR_READ, table.path(), "cannot read the table");
    if (!s.ok()) return s;
    for (size_t i = n; i-- > 0;) {
      if (chunk[i] != 0) return Status::success();
      --*end;
    }
  }
  return Status::success();
}

Status look_after_count(io::File& table, const dbf::TableHeader& h, io::File* memo, RecordsAfterCount* out) {
  *out = RecordsAfterCount{};
  uint64_t size = 0;
  Status s = ace::from_io(table.size(&size), ACE_ERR_READ, table.path(), "cannot size the table");
  if (!s.ok()) return s;
  const uint64_t end = uint64_t(h.header_length) + uint64_t(h.record_count) * h.record_length;
  if (size > end && !(s = end_without_zeros(table, end, size, &size)).ok()) return s;
  if (h.record_length == 0 || size <= end) return Status::success();
  out->whole = (size - end) / h.record_length;

  ace::memo::MemoHeader mh;
  bool memo_known = false;
  if (memo) {
    uint8_t head[32];
    size_t got = 0;
    io::IoStatus io = memo->read_at(0, head, sizeof head, &got);
    memo_known = (io.ok() || io.code == io::IoStatus::ShortRead) &&
                 ace::memo::parse_memo_header(head, got, h.memo_kind(), memo->path(), &mh).ok();
  }
  std::string rec, stored;
  bool sound = true;
  for (uint64_t i = 0; i < out->whole; ++i) {
    rec.assign(h.record_length, '\0');
    s = ace::from_io(table.read_at(end + i * h.record_length, &rec[0], rec.size()), ACE_ERR_READ, table.path(),
                     "cannot read a record");
    if (!s.ok()) return s;
    const std::string which = "record " + std::to_string(h.record_count + i + 1);
    const auto flag = static_cast<uint8_t>(rec[0]);
    if (sound && flag != dbf::kLiveFlag && flag != dbf::kDeletedFlag) {
      sound = false;
      out->why_not = which + ": its deleted flag is neither 0x20 nor 0x2A";
    }
    bool memos = false;
    for (const dbf::FieldDesc& f : h.fields) {
      if (!f.is_memo() || dbf::is_null(h, rec, f)) continue;
      const uint32_t block = dbf::memo_block(h, rec, f);
      if (block == 0) continue;
      memos = true;
      if (!sound) continue;
      if (!memo_known) {
        sound = false;
        out->why_not = which + ", field " + shown(f.name) + ": points to a memo, but the memo file cannot be read";
      } else if (!(s = ace::memo::read_stored_memo(*memo, h.memo_kind(), mh, block, &stored)).ok()) {
        sound = false;
        out->why_not = which + ", field " + shown(f.name) + ": memo block " + std::to_string(block) + ": " + reason(s);
      }
    }
    if (memos) ++out->with_memos;
    if (sound) ++out->sound;
  }
  return Status::success();
}

}  // namespace dbfcheck
