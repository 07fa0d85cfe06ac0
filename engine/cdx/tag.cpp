// One tag: its header read and written (the root pointer and counters, in one
// small write), keys padded to the tag's length, and the tree's pages loaded
// through the store. Reading the tree is in tag_search.cpp, changing its
// entries in tag_change.cpp, keeping its shape in tag_reshape.cpp, and the
// checks over all its pages in tag_pages.cpp.
#include "tag.h"

#include <cstring>

namespace ace::cdx {

Tag::Tag(PageStore& store, std::string name, uint32_t header_offset, TagHeader header,
         KeyKind kind)
    : store_(store),
      name_(std::move(name)),
      header_offset_(header_offset),
      header_(std::move(header)),
      kind_(kind) {}

void Tag::set_kind(KeyKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  store_.drop_cache();  // nodes decoded with the other filler
}

std::string Tag::pad(std::string_view key) const {
  std::string k;
  pad_into(key, &k);
  return k;
}

void Tag::pad_into(std::string_view key, std::string* out) const {
  const size_t n = static_cast<size_t>(key_len());
  out->assign(n, filler());
  std::memcpy(out->data(), key.data(), key.size() < n ? key.size() : n);
}

Status Tag::load(uint32_t offset, const Node** out) {
  return store_.load(offset, key_len(), filler(), out);
}

Status Tag::copy(uint32_t offset, Node* out) {
  const Node* n;
  Status s = load(offset, &n);
  if (s.ok()) *out = *n;
  return s;
}

// Only the root pointer and counters are rewritten, in one small write: the key
// and FOR texts a repair rebuilds the tag from are written once, with the tag,
// and never again, so no change can leave them torn.
Status Tag::write_header() {
  uint8_t bytes[kTagHeaderSize];
  if (!encode_tag_header(header_, bytes))
    return Status::error(Status::Invalid, store_.path() + ": expressions too long for tag " + name_);
  // The directory's header is the file header, whose free list and version
  // belong to the store: its root alone is the directory's.
  return store_.write(header_offset_, bytes, header_offset_ == 0 ? 4 : kTagHeaderFieldsSize);
}

Status Tag::set_root(uint32_t root) {
  if (Status s = store_.claim_root(header_offset_, header_.root); !s.ok()) return s;
  header_.root = root;
  return write_header();
}

// Readers notice changes by the file header's counter; the tag's own counter is
// kept in step in memory and reaches the disk whenever the tag header is written.
Status Tag::mark_update() {
  ++header_.version;
  return store_.bump_version();
}

Status Tag::reload_header() {
  uint8_t bytes[kTagHeaderSize];
  Status s = store_.read(header_offset_, bytes, sizeof bytes);
  if (!s.ok()) return s;
  TagHeader h = decode_tag_header(bytes);
  if (h.key_len < 1 || h.key_len > kMaxKeyLength)
    return store_.corrupt(header_offset_, "tag header with a bad key length");
  header_ = std::move(h);
  return {};
}

}  // namespace ace::cdx
