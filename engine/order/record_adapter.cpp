/*
 * Lets the expression evaluator read one table record. TableSchema turns an upper-case name into a
 * field index, first from the table's own field descriptors and then from the long names of a
 * database container, which are read once and cached. RecordAdapter decodes a field's bytes into a
 * value according to the field's type. load_field fills a value the evaluator reuses, in place,
 * for Character, Numeric and Float fields, and hands every other type to field_value. The adapter
 * keeps only a view of the record bytes, so those bytes must outlive it.
 */
#include "order/record_adapter.h"

#include <cctype>

#include "dbf/record.h"
#include "table/database_container.h"
#include "table/table.h"

namespace ace::order {

namespace {
// Code-page mark (header byte 29) of Windows code page 1252.
constexpr uint8_t kCodePage1252 = 0x03;
}  // namespace

// The result of the container read is cached even when the read fails, so the read is not retried
// and every later lookup reports the same failure.
struct TableSchema::Container {
  Status status;
  table::ContainerNames names;
};

TableSchema::TableSchema(const table::Table& table, std::string alias)
    : table_(table), header_(table.header()), alias_(std::move(alias)) {}

expr::TextCase TableSchema::text_case() const {
  // Only code-page mark 0x03 selects Windows-1252 case rules; any other mark, including zero,
  // falls back to ASCII.
  return header_.codepage == kCodePage1252 ? expr::TextCase::Ansi1252 : expr::TextCase::Ascii;
}

int TableSchema::resolve_field(std::string_view upper_name, std::string* why) const {
  int idx = field_index(upper_name);
  if (idx >= 0) return idx;
  // The container is read on the first name that the file itself lacks, never when a file field
  // matches.
  if (!container_) {
    auto c = std::make_shared<Container>();
    c->status = table::read_container_names(table_, &c->names);
    container_ = std::move(c);
  }
  const Container& c = *container_;
  // An empty container name means a free table, so the base Schema rule applies.
  if (c.names.container.empty()) return expr::Schema::resolve_field(upper_name, why);
  if (!c.status.ok()) {
    *why = "database container " + c.status.file + ": " + c.status.text;
    return -1;
  }
  // Container names are positional: entry i names field i, so i is returned as the field index; an
  // empty entry never matches.
  for (size_t i = 0; i < c.names.names.size(); ++i)
    if (!c.names.names[i].empty() && c.names.names[i] == upper_name) return static_cast<int>(i);
  *why = "no such field in database container " + c.names.container;
  return -1;
}

int TableSchema::field_index(std::string_view upper_name) const {
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    const std::string& n = header_.fields[i].name;
    // System fields never match. Only the file's name is upper-cased, so "Name" matches the lookup
    // "NAME".
    if (n.size() != upper_name.size() || header_.fields[i].is_system()) continue;
    bool same = true;
    for (size_t k = 0; k < n.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(n[k])) == static_cast<unsigned char>(upper_name[k]);
    if (same) return static_cast<int>(i);
  }
  return -1;
}

expr::FieldType TableSchema::field_type(int idx) const {
  return static_cast<expr::FieldType>(static_cast<char>(header_.fields.at(static_cast<size_t>(idx)).type));
}
int TableSchema::field_width(int idx) const { return header_.fields.at(static_cast<size_t>(idx)).length; }
int TableSchema::field_decimals(int idx) const { return header_.fields.at(static_cast<size_t>(idx)).decimals; }

RecordAdapter::RecordAdapter(const table::Table& table, std::string alias, uint32_t recno,
                             std::string_view bytes)
    : table_(table), schema_(table, std::move(alias)), recno_(recno), bytes_(bytes) {}

bool RecordAdapter::deleted() const { return dbf::is_deleted(bytes_); }

expr::Value RecordAdapter::field_value(int idx) const {
  const dbf::TableHeader& h = table_.header();
  const dbf::FieldDesc& f = h.fields.at(static_cast<size_t>(idx));
  bool ok = true;
  switch (f.type) {
    case dbf::FieldType::Character:
    case dbf::FieldType::Varchar:
    case dbf::FieldType::Varbinary:
      return expr::Value::character(dbf::get_text(h, bytes_, f));
    case dbf::FieldType::Date:
      return expr::Value::date(dbf::get_julian(bytes_, f));
    case dbf::FieldType::Logical:
      // Only a value of 1 reads as true; any other value of get_logical gives false.
      return expr::Value::logical(dbf::get_logical(bytes_, f) == 1);
    case dbf::FieldType::Memo:
    case dbf::FieldType::General:
    case dbf::FieldType::Picture:
    case dbf::FieldType::Blob: {
      std::string text;
      uint32_t block = dbf::memo_block(h, bytes_, f);
      // Block 0 means no memo. A memo that fails to read gives empty text rather than an error.
      if (block != 0 && !table_.read_memo(block, &text).ok()) text.clear();
      return expr::Value::memo(text);
    }
    default: {
      // Any type not listed here reads as a number; bytes that do not parse give 0 with the
      // field's width and decimals.
      double d = dbf::get_number(bytes_, f, &ok);
      return expr::Value::numeric(ok ? d : 0.0, f.length, f.decimals);
    }
  }
}

void RecordAdapter::load_field(int idx, expr::Value& out) const {
  const dbf::TableHeader& h = table_.header();
  const dbf::FieldDesc& f = h.fields.at(static_cast<size_t>(idx));
  if (f.type != dbf::FieldType::Character && f.type != dbf::FieldType::Numeric &&
      f.type != dbf::FieldType::Float) {
    out = field_value(idx);
    return;
  }
  // Every key of every append is read through here: the two commonest types
  // without a temporary value.
  out.julian = 0;
  out.log = false;
  if (f.type == dbf::FieldType::Character) {
    out.type = expr::Value::Type::Character;
    // Takes the field's raw bytes, where field_value decodes text through get_text with the
    // header.
    out.str.assign(dbf::raw_field(bytes_, f));
    out.num = 0.0;
    out.width = out.decimals = 0;
    return;
  }
  bool ok = true;
  const double d = dbf::get_number(bytes_, f, &ok);
  out.type = expr::Value::Type::Numeric;
  out.str.clear();
  out.num = ok ? d : 0.0;
  out.width = f.length;
  out.decimals = f.decimals;
}

}  // namespace ace::order
