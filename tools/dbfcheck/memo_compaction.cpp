#include "memo_compaction.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "dbf/record.h"
#include "memo/memo_file.h"
#include "memo/memo_format.h"
#include "messages.h"
#include "progress.h"

namespace dbfcheck {

namespace dbf = ace::dbf;
namespace io = ace::io;
namespace memo = ace::memo;
using ace::Status;

namespace {

Status create(const std::string& path, std::unique_ptr<io::File>* out) {
  io::IoStatus s = io::open_file(path, io::Access::ReadWrite, io::Share::Exclusive, io::Disposition::CreateAlways, out);
  return ace::from_io(s, ACE_ERR_CREATE, path, "cannot create the file");
}

Status write(io::File& f, uint64_t at, const std::string& bytes) {
  return ace::from_io(f.write_at(at, bytes.data(), bytes.size()), ACE_ERR_WRITE, f.path(), "cannot write");
}

Status read(io::File& f, uint64_t at, size_t n, std::string* out) {
  out->assign(n, '\0');
  if (n == 0) return Status::success();
  return ace::from_io(f.read_at(at, &(*out)[0], n), ACE_ERR_READ, f.path(), "cannot read");
}

}  // namespace

Status write_compacted(io::File& table, const dbf::TableHeader& h, io::File& memo_in, const std::string& table_out,
                       const std::string& memo_out, CompactionFigures* figures) {
  const dbf::MemoKind kind = h.memo_kind();
  memo::MemoHeader mh;
  std::string bytes;
  Status s = read(memo_in, 0, 32, &bytes);
  if (!s.ok()) return s;
  s = memo::parse_memo_header(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kind, memo_in.path(), &mh);
  if (!s.ok()) return s;
  s = ace::from_io(memo_in.size(&figures->bytes_before), ACE_ERR_READ, memo_in.path(), "cannot size the memo file");
  if (!s.ok()) return s;
  uint64_t table_size = 0;
  s = ace::from_io(table.size(&table_size), ACE_ERR_READ, table.path(), "cannot size the table");
  if (!s.ok()) return s;

  std::unique_ptr<io::File> tout, mout;
  s = create(table_out, &tout);
  if (s.ok()) s = create(memo_out, &mout);
  if (!s.ok()) return s;

  // The header is kept as it is (bytes the engine does not use included), up to
  // the first block a memo may take; only its next-free block changes.
  const uint64_t first_block = std::max<uint64_t>(1, (memo::kMemoHeaderSize + mh.block_size - 1) / mh.block_size);
  const uint64_t head_len = std::min<uint64_t>(first_block * mh.block_size, figures->bytes_before);
  s = read(memo_in, 0, static_cast<size_t>(head_len), &bytes);
  if (!s.ok()) return s;
  bytes.resize(static_cast<size_t>(first_block * mh.block_size), '\0');
  s = write(*mout, 0, bytes);
  if (!s.ok()) return s;

  // The table's header and whatever follows the counted records (the end mark,
  // an append cut short) are copied as they are; records get their new pointers.
  const uint64_t records_end = uint64_t(h.header_length) + uint64_t(h.record_count) * h.record_length;
  s = read(table, 0, h.header_length, &bytes);
  if (s.ok()) s = write(*tout, 0, bytes);
  if (!s.ok()) return s;

  std::unordered_map<uint32_t, uint32_t> moved;  // old block -> new block
  uint64_t next = first_block;
  std::string rec, stored;
  Progress progress("compact: records", h.record_count);
  for (uint32_t r = 1; r <= h.record_count; ++r) {
    progress.at(r);
    const uint64_t at = h.header_length + uint64_t(r - 1) * h.record_length;
    s = read(table, at, h.record_length, &rec);
    if (!s.ok()) return s;
    for (const dbf::FieldDesc& f : h.fields) {
      if (!f.is_memo()) continue;
      const uint32_t old_block = dbf::memo_block(h, rec, f);
      if (old_block == 0) continue;
      const bool null = dbf::is_null(h, rec, f);
      auto it = moved.find(old_block);
      if (it == moved.end()) {
        s = memo::read_stored_memo(memo_in, kind, mh, old_block, &stored);
        if (!s.ok()) {
          // A null field's pointer is not the record's value: it may point anywhere.
          if (null) {
            dbf::put_memo_block(h, &rec, f, 0);
            dbf::set_null(h, &rec, f, true);
            continue;
          }
          return Status::error(s.code, s.file.empty() ? memo_in.path() : s.file,
                               "record " + std::to_string(r) + ", field " + shown(f.name) + ": memo block " +
                                   std::to_string(old_block) + ": " + reason(s));
        }
        const uint64_t blocks = (stored.size() + mh.block_size - 1) / mh.block_size;
        if (next + blocks > 0xFFFFFFFFu) return Status::error(ACE_ERR_WRITE, memo_out, "memo file is full");
        stored.resize(static_cast<size_t>(blocks * mh.block_size), '\0');
        s = write(*mout, next * mh.block_size, stored);
        if (!s.ok()) return s;
        it = moved.emplace(old_block, static_cast<uint32_t>(next)).first;
        next += blocks;
        ++figures->memos;
      }
      // Setting a pointer makes a field not null: a null one stays null.
      dbf::put_memo_block(h, &rec, f, it->second);
      if (null) dbf::set_null(h, &rec, f, true);
    }
    s = write(*tout, at, rec);
    if (!s.ok()) return s;
  }
  if (table_size > records_end) {
    s = read(table, records_end, static_cast<size_t>(table_size - records_end), &bytes);
    if (s.ok()) s = write(*tout, records_end, bytes);
    if (!s.ok()) return s;
  }
  s = write(*mout, 0, memo::encode_next_free(kind, static_cast<uint32_t>(next)));
  if (!s.ok()) return s;
  figures->bytes_after = next * mh.block_size;
  s = ace::from_io(tout->sync(), ACE_ERR_WRITE, table_out, "cannot flush");
  if (s.ok()) s = ace::from_io(mout->sync(), ACE_ERR_WRITE, memo_out, "cannot flush");
  return s;
}

}  // namespace dbfcheck
