// The counter of an autoincrement field lives in its 32-byte field descriptor
// (the descriptor of field i starts at file offset 32 + 32 × i):
//
// | Descriptor offset | Size | Meaning                                            |
// |-------------------|------|----------------------------------------------------|
// | 18                | 1    | flags: 0x0C for an autoincrement integer field     |
// | 19                | 4    | the value the next append takes, little-endian     |
// | 23                | 1    | the step the counter moves by (0 read as 1)        |
//
// The sample tables carry it on their I key fields (products.PRODUCTID: next 78
// over 77 records, step 1), and their program goes on from what is stored here.
#include "table/autoincrement.h"

#include <cstdint>
#include <limits>

#include "dbf/record.h"

namespace ace::table {

namespace {

constexpr uint8_t kAutoIncrementFlags = 0x0C;
constexpr size_t kNextAt = 19;

bool is_autoincrement(const dbf::FieldDesc& f) {
  return f.type == dbf::FieldType::Integer && (f.flags & kAutoIncrementFlags) == kAutoIncrementFlags;
}

}  // namespace

bool has_autoincrement(const dbf::TableHeader& h) {
  if (!h.visual_foxpro()) return false;
  for (const auto& f : h.fields)
    if (is_autoincrement(f)) return true;
  return false;
}

Status hand_out_autoincrements(io::File& file, const dbf::TableHeader& h, std::string* rec) {
  if (!has_autoincrement(h)) return Status::success();
  for (size_t i = 0; i < h.fields.size(); ++i) {
    const dbf::FieldDesc& f = h.fields[i];
    if (!is_autoincrement(f)) continue;
    const uint64_t at = dbf::kFileHeaderSize + dbf::kDescriptorSize * i + kNextAt;
    uint8_t b[5];
    io::IoStatus io = file.read_at(at, b, sizeof b);
    if (!io.ok()) return from_io(io, ACE_ERR_READ, file.path(), ("cannot read the counter of field " + f.name).c_str());
    const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    const int64_t after = int64_t(next) + (b[4] ? b[4] : 1);
    if (after > std::numeric_limits<int32_t>::max())
      return Status::error(ACE_ERR_DATAWIDTH, file.path(), "the counter of field " + f.name + " has run out");
    for (int k = 0; k < 4; ++k) {
      (*rec)[f.offset + k] = static_cast<char>(static_cast<uint32_t>(next) >> (8 * k));
      b[k] = static_cast<uint8_t>(static_cast<uint32_t>(after) >> (8 * k));
    }
    if (f.null_bit >= 0) dbf::set_null(h, rec, f, false);
    io = file.write_at(at, b, 4);
    if (!io.ok()) return from_io(io, ACE_ERR_WRITE, file.path(), ("cannot move the counter of field " + f.name).c_str());
  }
  return Status::success();
}

}  // namespace ace::table
