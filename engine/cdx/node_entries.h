// Entries of a decoded node (node.h) compared, put in, taken out and
// overwritten, for a tag's walks and changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "node.h"

namespace ace::cdx {

// Matches only when both the record number and all key_len key bytes agree.
inline bool entry_equals(const Node& n, size_t i, const char* key, uint32_t recno) {
  return n.recnos[i] == recno && std::memcmp(n.key(i), key, static_cast<size_t>(n.key_len)) == 0;
}

// Removes entry i from the keys, the record numbers and, for an interior node, the children
// together, so the three stay aligned.
inline void erase_entry(Node& n, size_t i) {
  const size_t kl = static_cast<size_t>(n.key_len);
  n.keys.erase(i * kl, kl);
  n.recnos.erase(n.recnos.begin() + static_cast<std::ptrdiff_t>(i));
  if (!n.leaf()) n.children.erase(n.children.begin() + static_cast<std::ptrdiff_t>(i));
}

// Entry i becomes the new one and later entries shift up; child is used only by interior nodes.
// The caller picks i so that the compare_entry order holds.
inline void insert_entry(Node& n, size_t i, const char* key, uint32_t recno, uint32_t child) {
  const size_t kl = static_cast<size_t>(n.key_len);
  n.keys.insert(i * kl, key, kl);
  n.recnos.insert(n.recnos.begin() + static_cast<std::ptrdiff_t>(i), recno);
  if (!n.leaf()) n.children.insert(n.children.begin() + static_cast<std::ptrdiff_t>(i), child);
}

// Overwrites entry i in place; the count and the child pages stay as they were.
inline void set_entry(Node& n, size_t i, const char* key, uint32_t recno) {
  std::memcpy(&n.keys[i * static_cast<size_t>(n.key_len)], key, static_cast<size_t>(n.key_len));
  n.recnos[i] = recno;
}

}  // namespace ace::cdx
