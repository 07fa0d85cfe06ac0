// A database container (.dbc with its memo .dct and index .dcx) is itself a
// Visual FoxPro table, one record per object:
//
// | Field      | Type  | Meaning                                                   |
// |------------|-------|-----------------------------------------------------------|
// | OBJECTID   | I     | the object's number                                       |
// | PARENTID   | I     | the object it belongs to (a field: its table)             |
// | OBJECTTYPE | C 10  | "Database", "Table", "Field", "Index", "View", "Relation" |
// | OBJECTNAME | C 128 | a table's name in the container, a field's long name      |
// | PROPERTY   | M     | the object's properties, see below                        |
//
// PROPERTY holds properties one after another, each:
//
// | Offset | Size | Meaning                                               |
// |--------|------|-------------------------------------------------------|
// | 0      | 4    | length of the property, these 7 bytes included (LE)   |
// | 4      | 2    | 1 in every container seen                             |
// | 6      | 1    | property id: 1 = a table's file, relative to the      |
// |        |      | container's folder                                    |
// | 7      | n-7  | value; texts end with a NUL                           |
//
// A table's columns are its Field records in record order, system columns
// (_NullFlags) left out. The table points back at its container from the 263
// bytes after its field descriptors (see dbf/header.cpp): the container's file
// name, relative to the table's folder, NUL-padded, all zero for a free table.
#include "table/database_container.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>

#include "dbf/record.h"
#include "io/file.h"
#include "table/table.h"

namespace ace::table {
namespace {

constexpr uint8_t kPropertyTableFile = 1;

std::string upper_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool same_name(std::string_view a, std::string_view b) { return upper_ascii(a) == upper_ascii(b); }

std::string_view trimmed(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

size_t last_separator(std::string_view path) {
  size_t p = path.find_last_of("/\\");
#ifdef _WIN32
  size_t colon = path.find_last_of(':');
  if (colon != std::string_view::npos && (p == std::string_view::npos || colon > p)) p = colon;
#endif
  return p;
}

std::string file_name_of(std::string_view path) {
  size_t p = last_separator(path);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string folder_of(const std::string& path) {
  size_t p = last_separator(path);
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

bool is_absolute(std::string_view p) {
  return !p.empty() && (p[0] == '/' || p[0] == '\\' || (p.size() > 1 && p[1] == ':'));
}

// The path written in the back-link, from the table's folder, in this system's
// form. Where the written name is missing as written, its lower- and upper-case
// forms are tried, since files travel between systems that ignore case.
std::string resolve(const std::string& table_path, std::string written) {
#ifndef _WIN32
  for (char& c : written)
    if (c == '\\') c = '/';
  // A drive letter means nothing here: look beside the table.
  if (written.size() > 1 && written[1] == ':') written = file_name_of(written);
#endif
  std::string path = is_absolute(written) ? written : folder_of(table_path) + written;
  if (io::file_exists(path)) return path;
  size_t name_at = last_separator(path) == std::string::npos ? 0 : last_separator(path) + 1;
  for (bool up : {false, true}) {
    std::string alt = path;
    for (size_t i = name_at; i < alt.size(); ++i)
      alt[i] = static_cast<char>(up ? std::toupper(static_cast<unsigned char>(alt[i]))
                                    : std::tolower(static_cast<unsigned char>(alt[i])));
    if (io::file_exists(alt)) return alt;
  }
  return path;
}

uint32_t le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The value of one property, without its closing NUL; empty when absent.
std::string property(std::string_view props, uint8_t id) {
  size_t pos = 0;
  while (pos + 7 <= props.size()) {
    uint32_t len = le32(props.data() + pos);
    if (len < 7 || len > props.size() - pos) break;
    if (static_cast<uint8_t>(props[pos + 6]) == id) {
      std::string_view v = props.substr(pos + 7, len - 7);
      size_t nul = v.find('\0');
      return std::string(nul == std::string_view::npos ? v : v.substr(0, nul));
    }
    pos += len;
  }
  return {};
}

const dbf::FieldDesc* field_named(const dbf::TableHeader& h, const char* name, dbf::FieldType type) {
  for (const auto& f : h.fields)
    if (same_name(f.name, name) && f.type == type) return &f;
  return nullptr;
}

}  // namespace

std::string container_path(const Table& table) {
  const dbf::TableHeader& h = table.header();
  if (!h.visual_foxpro() || (h.flags & dbf::kIsDatabase)) return {};
  const size_t at = dbf::kFileHeaderSize + dbf::kDescriptorSize * h.fields.size() + 1;
  if (at >= h.header_length) return {};
  const size_t n = std::min<size_t>(dbf::kBacklinkSize, h.header_length - at);
  std::string link(n, '\0');
  if (!table.read_header_bytes(at, &link[0], n).ok()) return {};
  link.resize(link.find('\0') == std::string::npos ? n : link.find('\0'));
  link = std::string(trimmed(link));
  return link.empty() ? std::string() : resolve(table.path(), link);
}

Status read_container_names(const Table& table, ContainerNames* out) {
  *out = ContainerNames{};
  const std::string path = container_path(table);
  if (path.empty()) return Status::success();
  out->container = path;
  if (!io::file_exists(path)) return Status::error(ACE_ERR_OPEN, path, "missing");

  std::unique_ptr<Table> dbc;
  OpenOptions ro;
  ro.read_only = true;
  Status s = Table::open(path, ro, &dbc);
  if (!s.ok()) return Status::error(s.code, path, "cannot be read (" + s.text + ")", s.os_code);
  const dbf::TableHeader& ch = dbc->header();
  const dbf::FieldDesc* id = field_named(ch, "OBJECTID", dbf::FieldType::Integer);
  const dbf::FieldDesc* parent = field_named(ch, "PARENTID", dbf::FieldType::Integer);
  const dbf::FieldDesc* type = field_named(ch, "OBJECTTYPE", dbf::FieldType::Character);
  const dbf::FieldDesc* name = field_named(ch, "OBJECTNAME", dbf::FieldType::Character);
  const dbf::FieldDesc* props = field_named(ch, "PROPERTY", dbf::FieldType::Memo);
  if (!id || !parent || !type || !name || !props || !dbc->has_memo())
    return Status::error(ACE_ERR_CORRUPT, path, "not a database container (its object fields are missing)");

  uint32_t count = 0;
  if (!(s = dbc->record_count(&count)).ok()) return s;
  const std::string table_file = file_name_of(table.path());
  const std::string table_stem = file_name_of(strip_extension(table.path()));
  // The table is the Table record whose file property names its file; failing
  // that, the one whose name in the container is its file's name.
  int32_t by_file = 0, by_name = 0;
  std::vector<std::pair<int32_t, std::string>> field_records;  // parent, long name
  std::string rec, text;
  bool ok = true;
  for (uint32_t r = 1; r <= count; ++r) {
    if (!(s = dbc->read_record(r, &rec)).ok()) return s;
    if (dbf::is_deleted(rec)) continue;
    std::string_view kind = trimmed(dbf::raw_field(rec, *type));
    std::string_view object = trimmed(dbf::raw_field(rec, *name));
    if (same_name(kind, "Field")) {
      field_records.emplace_back(static_cast<int32_t>(dbf::get_number(rec, *parent, &ok)), upper_ascii(object));
    } else if (same_name(kind, "Table")) {
      const auto object_id = static_cast<int32_t>(dbf::get_number(rec, *id, &ok));
      text.clear();
      uint32_t block = dbf::memo_block(ch, rec, *props);
      if (block && !(s = dbc->read_memo(block, &text)).ok()) return s;
      std::string file = property(text, kPropertyTableFile);
      if (!by_file && !file.empty() && same_name(file_name_of(file), table_file)) by_file = object_id;
      if (!by_name && same_name(object, table_stem)) by_name = object_id;
    }
  }
  const int32_t table_id = by_file ? by_file : by_name;
  if (!table_id) return Status::error(ACE_ERR_CORRUPT, path, "does not list table " + table_file);
  std::vector<std::string> long_names;
  for (auto& fr : field_records)
    if (fr.first == table_id) long_names.push_back(std::move(fr.second));

  const auto& fields = table.header().fields;
  size_t columns = 0;
  for (const auto& f : fields) columns += f.is_system() ? 0 : 1;
  if (long_names.size() != columns)
    return Status::error(ACE_ERR_CORRUPT, path,
                         "lists " + std::to_string(long_names.size()) + " fields for table " +
                             table_file + ", which has " + std::to_string(columns));
  size_t next = 0;
  out->names.reserve(fields.size());
  for (const auto& f : fields) out->names.push_back(f.is_system() ? std::string() : long_names[next++]);
  return Status::success();
}

}  // namespace ace::table
