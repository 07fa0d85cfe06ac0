#include "bag_survey.h"

#include <map>
#include <set>

#include "cdx/byte_order.h"
#include "cdx/leaf_page.h"
#include "cdx/tag_header.h"
#include "io/file.h"
#include "messages.h"

namespace dbfcheck {

namespace cdx = ace::cdx;
namespace io = ace::io;

namespace {

constexpr size_t kPage = cdx::kPageSize;
constexpr int kNameLength = cdx::kTagNameLength;

// A tag header (see cdx/tag_header.h) as one that a writer made: a key length
// a key can have, a root page inside the file, a key text of printable bytes
// ended by its NUL.
bool plausible_header(const std::string& file, size_t at, cdx::TagHeader* out) {
  if (at % kPage != 0 || at < cdx::kTagHeaderSize || at + cdx::kTagHeaderSize > file.size()) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(file.data() + at);
  cdx::TagHeader h = cdx::decode_tag_header(b);
  if (h.key_len < 1 || h.key_len > cdx::kMaxKeyLength || h.signature != 1) return false;
  if (h.root % kPage != 0 || h.root < cdx::kTagHeaderSize || h.root + kPage > file.size()) return false;
  if (h.key_expr.empty() || h.key_expr.size() + 1 >= cdx::kTagHeaderSize - kPage) return false;
  for (char c : h.key_expr + h.for_expr)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  *out = std::move(h);
  return true;
}

bool tag_name_ok(const std::string& n) {
  if (n.empty() || n.size() > static_cast<size_t>(kNameLength) || (n[0] >= '0' && n[0] <= '9')) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The tags a directory leaf at `at` names, when it is one: keys of ten bytes
// that are tag names, record numbers that are offsets of tag headers.
bool directory_leaf(const std::string& file, size_t at, const std::map<uint32_t, cdx::TagHeader>& headers,
                    std::vector<std::pair<std::string, uint32_t>>* out) {
  const auto* page = reinterpret_cast<const uint8_t*>(file.data() + at);
  if ((cdx::get_le16(page) & cdx::kAttrLeaf) == 0) return false;
  cdx::Node node;
  std::string why;
  if (!cdx::decode_leaf(page, static_cast<uint32_t>(at), kNameLength, ' ', &node, &why) || node.count() == 0)
    return false;
  out->clear();
  for (size_t i = 0; i < node.count(); ++i) {
    std::string name(node.key(i), kNameLength);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    if (!tag_name_ok(name) || !headers.count(node.recnos[i])) return false;
    out->emplace_back(name, node.recnos[i]);
  }
  return true;
}

}  // namespace

std::string tag_names(const std::vector<TagDefinition>& tags) {
  std::string out;
  for (const auto& t : tags) out += (out.empty() ? "" : ", ") + shown(t.spec.name);
  return out.empty() ? "none" : out;
}

Status survey_bag(const std::string& path, BagSurvey* out) {
  *out = BagSurvey{};
  std::unique_ptr<cdx::Bag> bag;
  Status s = open_bag(path, &bag);
  if (s.code == ACE_ERR_OPEN) return s;
  out->readable = s.ok();
  out->why = s;
  std::unique_ptr<io::File> f;
  io::IoStatus io = io::open_file(path, io::Access::ReadOnly, io::Share::DenyNone, io::Disposition::OpenExisting, &f);
  if (!io.ok()) return ace::from_io(io, ACE_ERR_OPEN, path, "cannot open the index");
  uint64_t size = 0;
  if (!(io = f->size(&size)).ok()) return ace::from_io(io, ACE_ERR_READ, path, "cannot size the index");
  std::string file(static_cast<size_t>(size), '\0');
  if (size && !(io = f->read_at(0, &file[0], file.size())).ok())
    return ace::from_io(io, ACE_ERR_READ, path, "cannot read the index");

  std::map<uint32_t, cdx::TagHeader> headers;
  for (size_t at = cdx::kTagHeaderSize; at + cdx::kTagHeaderSize <= file.size(); at += kPage) {
    cdx::TagHeader h;
    if (plausible_header(file, at, &h)) headers.emplace(static_cast<uint32_t>(at), std::move(h));
  }
  if (out->readable) {
    out->emptied = bag->tags().empty() && !headers.empty();
    if (!out->emptied) return Status::success();
  }

  // The directory page to go by: its first place (1024, where writers put
  // it) if it is one there, else the one that names the most tags.
  std::vector<std::pair<std::string, uint32_t>> best, names;
  for (size_t at = cdx::kTagHeaderSize; at + kPage <= file.size(); at += kPage) {
    const auto* page = reinterpret_cast<const uint8_t*>(file.data() + at);
    if ((cdx::get_le16(page) & cdx::kAttrRoot) == 0 || !directory_leaf(file, at, headers, &names)) continue;
    if (at == cdx::kTagHeaderSize || names.size() > best.size()) best = names;
    if (at == cdx::kTagHeaderSize) break;
  }
  std::set<uint32_t> named;
  for (const auto& [name, at] : best) {
    if (!named.insert(at).second) continue;
    const cdx::TagHeader& h = headers.at(at);
    TagDefinition d;
    d.spec.name = name;
    d.spec.key_expr = h.key_expr;
    d.spec.for_expr = h.for_expr;
    d.spec.unique = h.unique();
    d.spec.descending = h.descending;
    d.options = h.options;
    out->found.push_back(std::move(d));
  }
  out->unnamed = headers.size() - named.size();
  return Status::success();
}

}  // namespace dbfcheck
