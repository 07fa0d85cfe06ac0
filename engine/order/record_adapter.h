// A table record as the expression language sees it: columns from the table's
// field descriptors, values decoded from the record's bytes, memos read on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dbf/header.h"
#include "expr/record_context.h"

namespace ace::table {
class Table;
}

namespace ace::order {

// Columns by their names in the table file and, for a table in a database
// container, by the long names the container gives them; UPPER() and LOWER() by
// the table's code page.
class TableSchema : public expr::Schema {
 public:
  TableSchema(const table::Table& table, std::string alias);
  int field_index(std::string_view upper_name) const override;
  // A name no column has in the file: for a table in a container, a long name
  // the container gives (never its first ten characters, which may belong to
  // another column); for a free table, as any schema.
  int resolve_field(std::string_view upper_name, std::string* why) const override;
  expr::TextCase text_case() const override;
  expr::FieldType field_type(int idx) const override;
  int field_width(int idx) const override;
  int field_decimals(int idx) const override;
  std::string_view alias() const override { return alias_; }

 protected:
  const table::Table& table_;
  const dbf::TableHeader& header_;
  std::string alias_;
  // Read from the container at the first name the file lacks; shared by copies.
  struct Container;
  mutable std::shared_ptr<const Container> container_;
};

class RecordAdapter : public expr::RecordContext {
 public:
  RecordAdapter(const table::Table& table, std::string alias, uint32_t recno, std::string_view bytes);
  int field_index(std::string_view upper_name) const override { return schema_.field_index(upper_name); }
  int resolve_field(std::string_view upper_name, std::string* why) const override {
    return schema_.resolve_field(upper_name, why);
  }
  expr::TextCase text_case() const override { return schema_.text_case(); }
  expr::FieldType field_type(int idx) const override { return schema_.field_type(idx); }
  int field_width(int idx) const override { return schema_.field_width(idx); }
  int field_decimals(int idx) const override { return schema_.field_decimals(idx); }
  std::string_view alias() const override { return schema_.alias(); }
  expr::Value field_value(int idx) const override;
  // Into a value the evaluator keeps from key to key, reusing its text.
  void load_field(int idx, expr::Value& out) const override;
  // Points the adapter at another record, for loops over many.
  void reset(uint32_t recno, std::string_view bytes) {
    recno_ = recno;
    bytes_ = bytes;
  }
  uint32_t recno() const override { return recno_; }
  std::string_view bytes() const { return bytes_; }
  bool deleted() const override;

 private:
  const table::Table& table_;
  TableSchema schema_;
  uint32_t recno_;
  std::string_view bytes_;
};

}  // namespace ace::order
