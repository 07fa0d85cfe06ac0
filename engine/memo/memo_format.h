// Memo file headers and blocks as bytes: the parsing a MemoFile does, kept apart
// so it can be checked on its own (and fuzzed) without a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/header.h"
#include "status.h"

namespace ace::memo {

struct MemoHeader {
  uint32_t next_free = 0;   // first block never handed out
  uint32_t block_size = 0;  // bytes per block
};

constexpr size_t kMemoHeaderSize = 512;
constexpr size_t kFptBlockHeaderSize = 8;
// FPT block types (offset 0 of a memo's block): what its bytes are.
constexpr uint32_t kFptTypePicture = 0;  // binary: picture, blob and general fields
constexpr uint32_t kFptTypeText = 1;     // memo text
constexpr uint32_t kFptTypeObject = 2;   // an object, as some writers mark general fields

// The type a memo of a field of type `t` is written with.
inline uint32_t fpt_type_for(dbf::FieldType t) {
  return t == dbf::FieldType::Memo ? kFptTypeText : kFptTypePicture;
}

Status parse_memo_header(const uint8_t* data, size_t size, dbf::MemoKind kind,
                         const std::string& file, MemoHeader* out);
std::string encode_fpt_header(const MemoHeader& h);

// The text of the memo that starts with `data` (the bytes from its block to the
// end of the file, `size` of them): the length a block header promises must lie
// within them, and dBASE III text ends at 0x1A or at the end of the file.
Status extract_memo(const uint8_t* data, size_t size, dbf::MemoKind kind, const std::string& file,
                    std::string* out);

// Blocks an FPT memo of `length` bytes of text takes.
uint64_t fpt_blocks_for(uint64_t length, uint32_t block_size);
// Blocks a memo of `length` bytes of text takes in a file of `kind`.
uint64_t blocks_for(dbf::MemoKind kind, uint64_t length, uint32_t block_size);
// A memo as it goes on disk, block header and end mark included, padded to
// whole blocks. A dBASE III text must not hold 0x1A.
// FPT memos carry `fpt_type` in their block header. With `block` given (not
// 0), the memo's trailer follows it, room for it counted in the blocks.
std::string encode_memo(dbf::MemoKind kind, std::string_view text, uint32_t block_size,
                        uint32_t fpt_type = kFptTypeText, uint32_t block = 0);
// Blocks encode_memo takes for `length` bytes of text with a trailer.
uint64_t blocks_with_trailer(dbf::MemoKind kind, uint64_t length, uint32_t block_size);
// The check the engine writes after each memo it stores, in the unused tail of
// the memo's last block, where other programs (which read a memo's length from
// its block header, or up to its end mark) never look. In dBASE IV files it
// comes 8 bytes later: some readers take that kind's length, which counts its
// 8-byte block header, for the text's, and read 8 bytes past the text.
//
// | Offset | Size | Meaning                                                         |
// |--------|------|-----------------------------------------------------------------|
// | 0      | 4    | AC E7 4D 54 ("...MT"): the memo as the engine wrote it          |
// |        |      | AC E7 4D 58 ("...MX"): the memo as a recovery found it, known   |
// |        |      | incomplete (its write did not reach the disk whole)             |
// | 4      | 4    | CRC-32 of the block number (4 bytes LE) and the memo as stored  |
//
// Other programs may rewrite a memo in its own blocks, the check left behind:
// so a check that fails says nothing by itself. After a power cut, the
// recovery (table/recovery.cpp) marks "...MX" every memo the ended session
// wrote whose check fails or is missing (its last block never reached the
// disk); readers then refuse that memo for as long as it is as the recovery
// found it.
constexpr size_t kMemoTrailerSize = 8;
// Where the trailer starts, from the memo's first byte, for a memo stored in
// `stored_size` bytes (read_stored_memo).
inline uint64_t trailer_offset(dbf::MemoKind kind, uint64_t stored_size) {
  return stored_size + (kind == dbf::MemoKind::Dbt4 ? 8 : 0);
}
// Holds: the memo is as the engine wrote it. Incomplete: a recovery found it
// incomplete, and it has not been rewritten since. None: no check to go by
// (another program's memo, one it rewrote, or one whose last block is lost).
enum class TrailerCheck { None, Holds, Incomplete };
// The trailer of a memo stored at `block` as `stored` (read_stored_memo), as
// written with it, and as a recovery marks it incomplete.
std::string memo_trailer(uint32_t block, std::string_view stored);
std::string incomplete_memo_trailer(uint32_t block, std::string_view stored);
TrailerCheck check_memo_trailer(uint32_t block, std::string_view stored, const uint8_t* trailer);
// A block that no write ever reached (zeros where a memo begins): FPT with type
// 0 and length 0, dBASE III a first block of zeros.
bool never_written(dbf::MemoKind kind, const uint8_t* block_start, size_t n);

// The header's first four bytes, the next free block in the kind's byte order.
std::string encode_next_free(dbf::MemoKind kind, uint32_t next_free);
// A new dBASE III memo header.
std::string encode_dbt3_header(uint32_t next_free);

}  // namespace ace::memo
