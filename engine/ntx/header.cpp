#include "header.h"

#include <cstring>

#include "cdx/byte_order.h"

namespace ace::ntx {

using cdx::get_le16;
using cdx::get_le32;
using cdx::put_le16;
using cdx::put_le32;

uint16_t max_items_for(int key_size) {
  const int per_item = key_size + 8 + 2;  // the item and its offset
  int max = static_cast<int>((kPageSize - 2) / static_cast<size_t>(per_item)) - 1;
  max &= ~1;
  return static_cast<uint16_t>(max < 0 ? 0 : max);
}

Header make_header(int key_size, int decimals, std::string key_expr, std::string for_expr,
                   bool unique, bool descending) {
  Header h;
  h.key_size = static_cast<uint16_t>(key_size);
  h.item_size = static_cast<uint16_t>(key_size + 8);
  h.decimals = static_cast<uint16_t>(decimals);
  h.max_items = max_items_for(key_size);
  h.half_page = static_cast<uint16_t>(h.max_items / 2);
  h.key_expr = std::move(key_expr);
  h.for_expr = std::move(for_expr);
  h.unique = unique;
  h.descending = descending;
  return h;
}

namespace {

std::string text_at(const uint8_t* p, size_t n) {
  const void* nul = std::memchr(p, 0, n);
  size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : n;
  return std::string(reinterpret_cast<const char*>(p), len);
}

}  // namespace

Header decode_header(const uint8_t* b) {
  Header h;
  h.signature = get_le16(b);
  h.version = get_le16(b + kVersionOffset);
  h.root = get_le32(b + kRootOffset);
  h.free_list = get_le32(b + kFreeListOffset);
  h.item_size = get_le16(b + 12);
  h.key_size = get_le16(b + 14);
  h.decimals = get_le16(b + 16);
  h.max_items = get_le16(b + 18);
  h.half_page = get_le16(b + 20);
  h.key_expr = text_at(b + 22, kExpressionSize);
  h.unique = b[kUniqueOffset] != 0;
  // Writers of the documented layout may leave anything past 278: only a 1
  // counts as descending (IndexFile::open checks it against the keys), and
  // only printable text as a FOR expression.
  h.descending = b[kDescendingOffset] == 1;
  h.for_expr = text_at(b + kForOffset, kExpressionSize);
  for (char c : h.for_expr)
    if (static_cast<unsigned char>(c) < 0x20) {
      h.for_expr.clear();
      break;
    }
  h.session = get_le32(b + kSessionOffset);
  h.mark = get_le32(b + kMarkOffset);
  h.mark_copy = get_le32(b + kMarkCopyOffset);
  return h;
}

bool encode_header(const Header& h, uint8_t* b) {
  if (h.key_expr.size() >= kExpressionSize || h.for_expr.size() >= kExpressionSize) return false;
  std::memset(b, 0, kHeaderSize);
  put_le16(b, h.signature);
  put_le16(b + kVersionOffset, h.version);
  put_le32(b + kRootOffset, h.root);
  put_le32(b + kFreeListOffset, h.free_list);
  put_le16(b + 12, h.item_size);
  put_le16(b + 14, h.key_size);
  put_le16(b + 16, h.decimals);
  put_le16(b + 18, h.max_items);
  put_le16(b + 20, h.half_page);
  std::memcpy(b + 22, h.key_expr.data(), h.key_expr.size());
  b[kUniqueOffset] = h.unique ? 1 : 0;
  b[kDescendingOffset] = h.descending ? 1 : 0;
  std::memcpy(b + kForOffset, h.for_expr.data(), h.for_expr.size());
  put_le32(b + kSessionOffset, h.session);
  put_le32(b + kMarkOffset, h.mark);
  put_le32(b + kMarkCopyOffset, h.mark_copy);
  return true;
}

std::string header_problem(const Header& h) {
  if (h.signature != kSignature && h.signature != kOldSignature) return "not an NTX header (signature)";
  if (h.key_size == 0 || h.key_size > kMaxKeyLength) return "key size out of range";
  if (h.item_size != h.key_size + 8) return "item size is not key size + 8";
  // A page must hold its count, max + 1 offsets and max + 1 items.
  const size_t need = 2 + (size_t(h.max_items) + 1) * (2 + size_t(h.item_size));
  if (h.max_items < 2 || need > kPageSize) return "maximum entries per page out of range";
  if (h.half_page == 0 || h.half_page > h.max_items / 2) return "half page out of range";
  if (h.root == 0 || h.root % kPageSize != 0) return "root page offset out of range";
  if (h.free_list % kPageSize != 0) return "free-list offset out of range";
  return {};
}

}  // namespace ace::ntx
