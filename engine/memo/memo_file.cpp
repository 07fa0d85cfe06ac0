#include "memo/memo_file.h"

#include <algorithm>
#include <thread>

#include "dbf/lock_offsets.h"
#include "io/size_limit.h"
#include "table/lock_wait.h"

namespace ace::memo {

Status MemoFile::open(const std::string& path, dbf::MemoKind kind, io::Access access, io::Share share,
                      bool shared, std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<io::File> f;
  io::IoStatus io = io::open_file(path, access, share, io::Disposition::OpenExisting, &f);
  if (!io.ok()) return from_io(io, ACE_ERR_OPEN, path, "cannot open the memo file");
  std::unique_ptr<MemoFile> m(new MemoFile(std::move(f), kind, shared));
  MemoHeader h;
  Status s = m->load_header(&h);
  if (!s.ok()) return s;
  *out = std::move(m);
  return Status::success();
}

Status MemoFile::create_fpt(const std::string& path, uint32_t block_size,
                            std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<io::File> f;
  io::IoStatus io = io::open_file(path, io::Access::ReadWrite, io::Share::Exclusive,
                                  io::Disposition::CreateAlways, &f);
  if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot create the memo file");
  MemoHeader h;
  h.block_size = block_size;
  h.next_free = static_cast<uint32_t>((kMemoHeaderSize + block_size - 1) / block_size);
  std::string bytes = encode_fpt_header(h);
  io = f->write_at(0, bytes.data(), bytes.size());
  if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot write the memo header");
  out->reset(new MemoFile(std::move(f), dbf::MemoKind::Fpt, false));
  return Status::success();
}

Status MemoFile::create_dbt3(const std::string& path, std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<io::File> f;
  io::IoStatus io = io::open_file(path, io::Access::ReadWrite, io::Share::Exclusive,
                                  io::Disposition::CreateAlways, &f);
  if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot create the memo file");
  const std::string bytes = encode_dbt3_header(1);
  io = f->write_at(0, bytes.data(), bytes.size());
  if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot write the memo header");
  out->reset(new MemoFile(std::move(f), dbf::MemoKind::Dbt3, false));
  return Status::success();
}

Status MemoFile::load_header(MemoHeader* h) {
  uint8_t buf[32];
  io::IoStatus io = file_->read_at(0, buf, sizeof buf);
  if (!io.ok()) return from_io(io, ACE_ERR_READ, path(), "cannot read the memo header");
  return parse_memo_header(buf, sizeof buf, kind_, path(), h);
}

namespace {
// Zeros where a memo should begin: the record points to blocks no write reached
// (a power cut that kept the record's pointer but not the memo).
Status unwritten(const std::string& path) {
  return Status::error(ACE_ERR_CORRUPT, path, "memo block was never written (its text did not reach the disk)");
}
Status incomplete(const std::string& path) {
  return Status::error(ACE_ERR_CORRUPT, path, "memo text is incomplete (only part of it reached the disk)");
}
}  // namespace

namespace {

// The check after a memo stored at `block` (memo_format.h), where there is one.
Status check_trailer(io::File& file, dbf::MemoKind kind, const MemoHeader& h, uint32_t block,
                     const std::string& stored, bool* checked) {
  *checked = false;
  // The trailer sits after the memo in its last block; a memo that fills its
  // blocks (another program's) is followed by the next memo, or the end.
  uint8_t t[kMemoTrailerSize];
  const uint64_t at = uint64_t(block) * h.block_size + trailer_offset(kind, stored.size());
  size_t got = 0;
  io::IoStatus io = file.read_at(at, t, sizeof t, &got);
  if (!io.ok() && io.code != io::IoStatus::ShortRead) return from_io(io, ACE_ERR_READ, file.path(), "cannot read a memo");
  if (got < sizeof t) return Status::success();
  switch (check_memo_trailer(block, stored, t)) {
    case TrailerCheck::Holds: *checked = true; return Status::success();
    case TrailerCheck::None: return Status::success();
    case TrailerCheck::Incomplete: return incomplete(file.path());
  }
  return Status::success();
}

Status read_stored_bytes(io::File& file, dbf::MemoKind kind, const MemoHeader& h, uint32_t block,
                         std::string* out);

}  // namespace

Status read_stored_memo(io::File& file, dbf::MemoKind kind, const MemoHeader& h, uint32_t block,
                        std::string* out, bool* checked, Trailer trailer) {
  bool held = false;
  Status s = read_stored_bytes(file, kind, h, block, out);
  if (s.ok() && trailer == Trailer::Checked) s = check_trailer(file, kind, h, block, *out, &held);
  if (checked) *checked = held;
  if (!s.ok()) out->clear();
  return s;
}

namespace {

Status read_stored_bytes(io::File& file, dbf::MemoKind kind, const MemoHeader& h, uint32_t block,
                         std::string* out) {
  out->clear();
  const std::string& path = file.path();
  uint64_t size = 0;
  io::IoStatus io = file.size(&size);
  if (!io.ok()) return from_io(io, ACE_ERR_READ, path, "cannot size the memo file");
  const uint64_t start = uint64_t(block) * h.block_size;
  if (start < kMemoHeaderSize && kind != dbf::MemoKind::Dbt4)
    return Status::error(ACE_ERR_CORRUPT, path, "memo block inside the memo header");
  if (start >= size) return Status::error(ACE_ERR_CORRUPT, path, "memo block beyond the end of the memo file");
  const uint64_t avail = size - start;

  if (kind == dbf::MemoKind::Dbt3) {
    // Read block by block until the end mark, never past the end of the file.
    const size_t step = 512;
    while (out->size() < avail) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(step, avail - out->size()));
      size_t at = out->size();
      out->resize(at + n);
      io = file.read_at(start + at, &(*out)[at], n);
      if (!io.ok()) return from_io(io, ACE_ERR_READ, path, "cannot read a memo");
      if (at == 0 && never_written(kind, reinterpret_cast<const uint8_t*>(out->data()), n)) return unwritten(path);
      const size_t end = out->find('\x1A', at);
      if (end != std::string::npos) {
        out->resize(end);
        break;
      }
    }
    out->append("\x1A\x1A", 2);
    return Status::success();
  }
  // FPT and dBASE IV: a fixed block header with the length, checked before the
  // data is read.
  uint8_t head[8];
  if (avail < sizeof head) return Status::error(ACE_ERR_CORRUPT, path, "memo block beyond the end of the memo file");
  io = file.read_at(start, head, sizeof head);
  if (!io.ok()) return from_io(io, ACE_ERR_READ, path, "cannot read a memo");
  if (never_written(kind, head, sizeof head)) return unwritten(path);
  std::string probe;
  Status s = extract_memo(head, sizeof head, kind, path, &probe);
  uint64_t total;
  if (kind == dbf::MemoKind::Fpt) {
    total = 8 + ((uint64_t(head[4]) << 24) | (uint64_t(head[5]) << 16) | (uint64_t(head[6]) << 8) | head[7]);
  } else {
    if (!s.ok() && s.text.find("mark") != std::string::npos) return s;
    total = uint64_t(head[4]) | (uint64_t(head[5]) << 8) | (uint64_t(head[6]) << 16) | (uint64_t(head[7]) << 24);
    if (total < 8) return Status::error(ACE_ERR_CORRUPT, path, "memo length beyond the end of the memo file");
  }
  if (total > avail) return Status::error(ACE_ERR_CORRUPT, path, "memo length beyond the end of the memo file");
  out->resize(static_cast<size_t>(total));
  io = file.read_at(start, &(*out)[0], out->size());
  if (!io.ok()) return from_io(io, ACE_ERR_READ, path, "cannot read a memo");
  return Status::success();
}

}  // namespace

Status MemoFile::read(uint32_t block, std::string* out) {
  out->clear();
  if (block == 0) return Status::success();
  MemoHeader h;
  Status s = load_header(&h);
  if (!s.ok()) return s;
  std::string stored;
  bool checked = false;
  s = read_stored_memo(*file_, kind_, h, block, &stored, &checked);
  if (!s.ok()) return s;
  if (!checked && required_trailer_from_ != 0 && block >= required_trailer_from_) return incomplete(path());
  return extract_memo(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), kind_, path(), out);
}

Status MemoFile::write(std::string_view text, uint32_t old_block, uint32_t* new_block, uint32_t fpt_type) {
  if (kind_ != dbf::MemoKind::Fpt && kind_ != dbf::MemoKind::Dbt3 && kind_ != dbf::MemoKind::Dbt4)
    return Status::error(ACE_ERR_UNSUPPORTED, path(), "memos of this kind are read only");
  if (text.empty()) {
    *new_block = 0;
    return Status::success();
  }
  if (text.size() > 0x7FFFFFF0u) return Status::error(ACE_ERR_DATAWIDTH, path(), "memo too long");
  // The same text again keeps its blocks: a field written back unchanged leaves the
  // memo file as it was instead of growing it by a copy (texts are never rewritten
  // in place, so the old blocks stay what they are).
  if (old_block != 0) {
    std::string stored;
    if (read(old_block, &stored).ok() && stored == text) {
      *new_block = old_block;
      return Status::success();
    }
  }
  // Readers end a dBASE III memo at its first 0x1A: stored, the text would come
  // back cut short.
  if (kind_ == dbf::MemoKind::Dbt3 && text.find('\x1A') != std::string_view::npos)
    return Status::error(ACE_ERR_DATATYPE, path(), "a dBASE III memo cannot hold the character 0x1A");
  if (shared_) {
    // Another program's memo write holds the byte for microseconds: wait it
    // out as an append waits out another's append.
    io::IoStatus io = table::lock_waiting(*file_, table::kHeaderLockOffset, 1);
    if (!io.ok()) return from_io(io, ACE_ERR_RECORD_LOCK, path(), "memo file is locked by another user");
  }
  auto release = [&] {
    if (shared_) file_->unlock(table::kHeaderLockOffset, 1);
  };
  MemoHeader h;
  Status s = load_header(&h);
  if (!s.ok()) return release(), s;
  uint64_t size = 0;
  io::IoStatus io = file_->size(&size);
  if (!io.ok()) return release(), from_io(io, ACE_ERR_READ, path(), "cannot size the memo file");
  // A damaged next-free would hand out the header's own bytes or leave a gap of
  // any size: refuse rather than write there.
  const uint64_t end_blocks = (size + h.block_size - 1) / h.block_size;
  if (uint64_t(h.next_free) * h.block_size < kMemoHeaderSize)
    return release(), Status::error(ACE_ERR_CORRUPT, path(), "memo header's next free block lies inside the header");
  if (h.next_free > end_blocks)
    return release(), Status::error(ACE_ERR_CORRUPT, path(), "memo header's next free block lies beyond the end of the memo file");

  const uint64_t need = blocks_with_trailer(kind_, text.size(), h.block_size);
  // Always fresh blocks, never the old ones rewritten: until the record points
  // to the new text, the old one stays whole, so a writer stopped anywhere leaves
  // the record with its old memo or its new one. The old blocks become slack.
  (void)old_block;
  const uint32_t block = h.next_free;
  // The memo's blocks must end within the size other programs open.
  if ((uint64_t(block) + need) * h.block_size > io::kMaxFileSize)
    return release(), Status::error(ACE_ERR_FILE_FULL, path(), io::full_text("memo file"));
  if (kind_ == dbf::MemoKind::Fpt && fpt_type != kFptTypeText && old_block != 0) {
    uint8_t t[4];
    if (file_->read_at(uint64_t(old_block) * h.block_size, t, sizeof t).ok()) {
      const uint32_t old_type = (uint32_t(t[0]) << 24) | (uint32_t(t[1]) << 16) | (uint32_t(t[2]) << 8) | t[3];
      if (old_type == kFptTypePicture || old_type == kFptTypeObject) fpt_type = old_type;
    }
  }
  const std::string bytes = encode_memo(kind_, text, h.block_size, fpt_type, block);
  // The memo goes down before the header hands its blocks out: a crash between
  // the two loses free space, never a memo.
  io = file_->write_at(uint64_t(block) * h.block_size, bytes.data(), bytes.size());
  if (io.ok()) {
    const std::string nf = encode_next_free(kind_, static_cast<uint32_t>(block + need));
    io = file_->write_at(0, nf.data(), nf.size());
  }
  release();
  if (!io.ok()) return from_io(io, ACE_ERR_WRITE, path(), "cannot write a memo");
  *new_block = block;
  return Status::success();
}

Status MemoFile::flush() {
  io::IoStatus io = file_->sync();
  return from_io(io, ACE_ERR_WRITE, path(), "cannot flush the memo file");
}

Status MemoFile::next_free(uint32_t* out) {
  MemoHeader h;
  Status s = load_header(&h);
  if (s.ok()) *out = h.next_free;
  return s;
}

Status MemoFile::recover(const std::vector<uint32_t>& blocks, uint32_t session_start) {
  if (shared_) {
    // The session that never closed is gone, and nobody else writes memos
    // while a recovery holds the table's journal: the lock is free or freed soon.
    io::IoStatus io;
    for (int i = 0; i < 100000; ++i) {
      io = file_->lock(table::kHeaderLockOffset, 1);
      if (io.code != io::IoStatus::LockConflict) break;
      std::this_thread::yield();
    }
    if (!io.ok()) return from_io(io, ACE_ERR_RECORD_LOCK, path(), "memo file is locked by another user");
  }
  auto release = [&] {
    if (shared_) file_->unlock(table::kHeaderLockOffset, 1);
  };
  MemoHeader h;
  Status s = load_header(&h);
  if (!s.ok()) return release(), s;
  uint64_t size = 0;
  io::IoStatus io = file_->size(&size);
  if (!io.ok()) return release(), from_io(io, ACE_ERR_READ, path(), "cannot size the memo file");
  uint64_t next = std::max<uint64_t>(h.next_free, (size + h.block_size - 1) / h.block_size);
  std::vector<uint32_t> sorted(blocks);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // Every block a record's memo claims is in use, by the length its block
  // header gives, even past the end of the file (the header reached the disk,
  // the text did not): no new memo may land inside it.
  for (uint32_t b : sorted) {
    if (b == 0) continue;
    uint64_t used = 1;
    uint8_t head[8];
    if (kind_ != dbf::MemoKind::Dbt3 &&
        file_->read_at(uint64_t(b) * h.block_size, head, sizeof head).ok()) {
      const uint64_t length =
          kind_ == dbf::MemoKind::Fpt
              ? 8 + ((uint64_t(head[4]) << 24) | (uint64_t(head[5]) << 16) | (uint64_t(head[6]) << 8) | head[7])
              : (uint64_t(head[4]) | (uint64_t(head[5]) << 8) | (uint64_t(head[6]) << 16) | (uint64_t(head[7]) << 24));
      if (length < io::kMaxFileSize) used = (trailer_offset(kind_, length) + kMemoTrailerSize + h.block_size - 1) / h.block_size;
    } else {
      std::string stored;
      if (read_stored_memo(*file_, kind_, h, b, &stored, nullptr, Trailer::Ignored).ok())
        used = (trailer_offset(kind_, stored.size()) + kMemoTrailerSize + h.block_size - 1) / h.block_size;
    }
    next = std::max<uint64_t>(next, uint64_t(b) + std::max<uint64_t>(used, 1));
  }
  if (next > 0xFFFFFFFFu) next = 0xFFFFFFFFu;
  // The file takes those blocks in (zeros, which read as never written or as
  // incomplete), so that it ends where the next memo goes, as every writer of
  // the file expects.
  if (next * h.block_size > size) {
    io = file_->truncate(next * h.block_size);
    if (!io.ok()) return release(), from_io(io, ACE_ERR_WRITE, path(), "cannot extend the memo file");
    size = next * h.block_size;
  }
  // Memos the session wrote, yet not as the engine wrote them: their write did
  // not reach the disk whole (the check fails, or their last block, with the
  // check, never came). Said so for good, for every later reader, for as long
  // as each stays as found.
  std::string stored;
  for (uint32_t b : sorted) {
    if (b == 0 || b < session_start) continue;
    if (!read_stored_memo(*file_, kind_, h, b, &stored, nullptr, Trailer::Ignored).ok()) continue;
    bool checked = false;
    Status c = check_trailer(*file_, kind_, h, b, stored, &checked);
    if (!c.ok() || checked) continue;
    const uint64_t at = uint64_t(b) * h.block_size + trailer_offset(kind_, stored.size());
    if (at + kMemoTrailerSize > size) continue;
    const std::string t = incomplete_memo_trailer(b, stored);
    io = file_->write_at(at, t.data(), t.size());
    if (!io.ok()) return release(), from_io(io, ACE_ERR_WRITE, path(), "cannot mark an incomplete memo");
  }
  if (next != h.next_free) {
    const std::string nf = encode_next_free(kind_, static_cast<uint32_t>(next));
    io = file_->write_at(0, nf.data(), nf.size());
    if (!io.ok()) return release(), from_io(io, ACE_ERR_WRITE, path(), "cannot write the memo header");
  }
  io = file_->sync();
  release();
  return from_io(io, ACE_ERR_WRITE, path(), "cannot flush the memo file");
}

}  // namespace ace::memo
