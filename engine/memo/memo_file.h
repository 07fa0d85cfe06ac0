// A table's memo file: reads and writes FPT and DBT (dBASE III and IV) memos.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/header.h"
#include "io/file.h"
#include "memo/memo_format.h"
#include "status.h"

namespace ace::memo {

// The memo at `block` as it is stored, from its block on: FPT and dBASE IV with
// their block header (type or mark, and length), dBASE III the text and its end
// mark; the padding to the end of its last block left out. Lengths are checked
// against the file, and the engine's check after the memo (memo_format.h) where
// it is there: a memo it shows incomplete is an error, as for every reader.
// *checked (may be null) tells whether there was a check, and it held. Copying
// these bytes to another file of the same kind and block size moves the memo
// whole, whatever its type.
enum class Trailer { Checked, Ignored };
Status read_stored_memo(io::File& file, dbf::MemoKind kind, const MemoHeader& h, uint32_t block,
                        std::string* out, bool* checked = nullptr, Trailer trailer = Trailer::Checked);

class MemoFile {
 public:
  // `shared`: other users may write the file too, so allocating blocks takes the
  // memo header lock.
  static Status open(const std::string& path, dbf::MemoKind kind, io::Access access, io::Share share,
                     bool shared, std::unique_ptr<MemoFile>* out);
  static Status create_fpt(const std::string& path, uint32_t block_size,
                           std::unique_ptr<MemoFile>* out);
  static Status create_dbt3(const std::string& path, std::unique_ptr<MemoFile>* out);

  // The text of the memo at `block`; block 0 is the empty memo.
  Status read(uint32_t block, std::string* out);
  // Stores `text` in fresh blocks at the end and gives its block (0 for an empty
  // text); `old_block`, the record's memo until now, is left as it is. dBASE III memos refuse text holding 0x1A
  // (ACE_ERR_DATATYPE); a header whose next free block is impossible gives
  // ACE_ERR_CORRUPT and nothing is written.
  // An FPT memo's block says what it holds: `fpt_type` (memo_format.h), or for a
  // binary one the binary type its old block had (a general field's object mark
  // stays as its owner wrote it).
  Status write(std::string_view text, uint32_t old_block, uint32_t* new_block,
               uint32_t fpt_type = kFptTypeText);
  Status flush();
  // The header's next free block, as the file has it now.
  Status next_free(uint32_t* out);
  // Memos from `block` on were written by a session that never closed: one
  // without its trailer is reported incomplete (0: none required).
  void require_trailer_from(uint32_t block) { required_trailer_from_ = block; }
  // After a session that never closed (table/recovery.cpp): the next free block
  // moves past every block the records point to and past the end of the file,
  // and a memo from `session_start` on that lacks its trailer, or whose
  // trailer fails, is marked incomplete. Under the memo header lock.
  Status recover(const std::vector<uint32_t>& blocks, uint32_t session_start);

  dbf::MemoKind kind() const { return kind_; }
  io::File& file() { return *file_; }
  const std::string& path() const { return file_->path(); }

 private:
  MemoFile(std::unique_ptr<io::File> file, dbf::MemoKind kind, bool shared)
      : file_(std::move(file)), kind_(kind), shared_(shared) {}
  Status load_header(MemoHeader* h);
  uint32_t required_trailer_from_ = 0;

  std::unique_ptr<io::File> file_;
  dbf::MemoKind kind_;
  bool shared_;
};

}  // namespace ace::memo
