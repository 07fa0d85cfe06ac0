// The keys one record was given in the tags by this open's last append or
// update of it, with the bytes they were computed from. The next update of that
// record (a blank append's fields, written next) takes its old keys from here
// instead of evaluating every key and FOR condition again: while the record's
// bytes are the same, so are its keys (a memo pointer names its text for good,
// as memo writes go to fresh blocks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ace::order {

struct WrittenKeys {
  uint32_t recno = 0;  // 0: nothing remembered
  std::string bytes;
  std::vector<std::string> keys;  // per order, in the orders' sequence
  std::vector<char> included;     // per order: the FOR condition admitted it
};

// True when `w` holds the keys of record `recno` as `bytes` for `orders` orders.
inline bool holds_keys_of(const WrittenKeys& w, uint32_t recno, std::string_view bytes, size_t orders) {
  return w.recno != 0 && w.recno == recno && w.keys.size() == orders && w.bytes == bytes;
}

inline void forget_keys(WrittenKeys* w) { w->recno = 0; }

}  // namespace ace::order
