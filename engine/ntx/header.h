// The 1024-byte header at the start of an NTX file: one index order per file.
// Integers little-endian. docs/ntx.md says where each fact comes from.
//
// | Offset | Size | Meaning                                                        |
// |--------|------|----------------------------------------------------------------|
// | 0      | 2    | signature: 6 (3 in files of an older generation, read alike)   |
// | 2      | 2    | version counter: moved by every update (next_version below)    |
// | 4      | 4    | root page offset                                               |
// | 8      | 4    | first page of the free list, 0 when none                       |
// | 12     | 2    | item size: key size + 8                                        |
// | 14     | 2    | key size                                                       |
// | 16     | 2    | decimals of a numeric key                                      |
// | 18     | 2    | maximum entries a page holds (max_items_for below)             |
// | 20     | 2    | half page: max / 2, the fewest entries of a page but the root  |
// | 22     | 256  | key expression, NUL-terminated                                 |
// | 278    | 1    | 1 unique, 0 not                                                |
// | 279    | 1    | zero                                                           |
// | 280    | 1    | 1 descending (unconfirmed: see docs/ntx.md), 0 ascending       |
// | 281    | 1    | zero                                                           |
// | 282    | 256  | FOR expression, NUL-terminated, empty for none (unconfirmed)   |
// | 538    | 474  | zeros                                                          |
// | 1012   | 4    | this engine's session mark: the session (table/journal.h)      |
// |        |      | whose writes the file may hold unsynced; 0 none                |
// | 1016   | 4    | this engine's change mark: odd while a change is under way     |
// | 1020   | 4    | copy of the change mark, written before it on the way to odd   |
//
// Bytes 1012 to 1023 are ours: the documented layout leaves them unused and
// other writers zero them when they make a file (which clears both marks).
// The counter at 2 cannot carry the mark: other writers move it by one per
// change, so its lowest bit says nothing; see page_store.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ace::ntx {

constexpr size_t kPageSize = 1024;
constexpr size_t kHeaderSize = kPageSize;
constexpr uint16_t kSignature = 6;
constexpr uint16_t kOldSignature = 3;
constexpr size_t kExpressionSize = 256;
// The longest key we accept: a page of such keys holds two entries.
constexpr int kMaxKeyLength = 250;

// Header fields an update rewrites in place: counter, root and free list.
constexpr size_t kVersionOffset = 2;
constexpr size_t kRootOffset = 4;
constexpr size_t kFreeListOffset = 8;
constexpr size_t kUniqueOffset = 278;
constexpr size_t kDescendingOffset = 280;
constexpr size_t kForOffset = 282;
constexpr size_t kSessionOffset = 1012;
constexpr size_t kMarkOffset = 1016;
constexpr size_t kMarkCopyOffset = 1020;

struct Header {
  uint16_t signature = kSignature;
  uint16_t version = 0;
  uint32_t root = 0;
  uint32_t free_list = 0;
  uint16_t item_size = 0;
  uint16_t key_size = 0;
  uint16_t decimals = 0;
  uint16_t max_items = 0;
  uint16_t half_page = 0;
  std::string key_expr;
  bool unique = false;
  bool descending = false;
  std::string for_expr;
  uint32_t session = 0;
  uint32_t mark = 0;
  uint32_t mark_copy = 0;
};

// The most entries a page of keys of key_size bytes holds, as the format's
// writers figure it: the count (2 bytes) and max + 1 offsets and items fill
// at most a page, and the result is made even so that half of it is whole.
uint16_t max_items_for(int key_size);

// The counter after one more update. The field is 16 bits and wraps.
inline uint16_t next_version(uint16_t v) { return static_cast<uint16_t>(v + 1); }

// A header for a new file of keys of key_size bytes.
Header make_header(int key_size, int decimals, std::string key_expr, std::string for_expr,
                   bool unique, bool descending);

Header decode_header(const uint8_t* bytes);
// False when an expression does not fit its 256 bytes (with its NUL).
bool encode_header(const Header& h, uint8_t* bytes);
// Why the header cannot describe a file we can read, or empty when it can.
std::string header_problem(const Header& h);

}  // namespace ace::ntx
