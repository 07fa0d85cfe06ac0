// Keys of tags over nullable fields, and whether the engine can compute a
// tag's keys the way the program that owns the table does.
//
// A tag whose header has option bit 0x02 (tag header offset 14) leads every key
// with one byte saying whether the key's value is null; its key length (tag
// header offset 12) is one more than the expression's own key:
//
// | Key offset | Size | Meaning                                                    |
// |------------|------|------------------------------------------------------------|
// | 0          | 1    | 0x80 the value is there, 0x00 it is null                   |
// | 1          | n    | the expression's own key; 0x00 bytes throughout when null  |
//
// Seen in the sample bags: UPPER(city) over a nullable C(15) has key length 16,
// "\x80AACHEN" then blanks, and a null city is sixteen 0x00 bytes (so nulls sort
// first); categoryid over a nullable I holds 1 as 80 80 00 00 01; tags over
// fields that are not nullable have neither the bit nor the byte.
//
// Null, for a key over several fields: the value is null as soon as one of the
// nullable fields the expression reads is null (the _NullFlags bit of the
// field: dbf/header.cpp), as concatenation, arithmetic, comparisons and the
// string and date functions pass a null on. Functions and operators that do not
// (IIF, EMPTY, the logical operators, TRANSFORM, ...) make such a key one the
// engine cannot reproduce. New tags get the byte when the expression reads a
// nullable field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbf/header.h"
#include "expr/record_context.h"

namespace ace::order {

// A schema that notes each field an expression names while it compiles.
class FieldRecorder : public expr::Schema {
 public:
  explicit FieldRecorder(const expr::Schema& inner) : inner_(inner) {}
  int field_index(std::string_view upper_name) const override {
    int i = inner_.field_index(upper_name);
    if (i >= 0) used_.push_back(i);
    return i;
  }
  int resolve_field(std::string_view upper_name, std::string* why) const override {
    int i = inner_.resolve_field(upper_name, why);
    if (i >= 0) used_.push_back(i);
    return i;
  }
  expr::TextCase text_case() const override { return inner_.text_case(); }
  expr::FieldType field_type(int idx) const override { return inner_.field_type(idx); }
  int field_width(int idx) const override { return inner_.field_width(idx); }
  int field_decimals(int idx) const override { return inner_.field_decimals(idx); }
  std::string_view alias() const override { return inner_.alias(); }
  const std::vector<int>& used() const { return used_; }

 private:
  const expr::Schema& inner_;
  mutable std::vector<int> used_;
};

struct KeyLayout {
  bool null_byte = false;
  std::vector<int> nullable_fields;  // nullable fields the key reads, by index
  // Why the engine cannot compute the tag's keys as their owner does; empty
  // when it can.
  std::string unreproducible;

  int key_len(int expr_key_len) const { return expr_key_len + (null_byte ? 1 : 0); }
  // The tag's key of record `rec` from the expression's own key.
  void apply(const dbf::TableHeader& h, std::string_view rec, std::string* key) const;
};

// Whether a key or FOR expression reading fields `used` reads a nullable one.
bool reads_nullable(const dbf::TableHeader& h, const std::vector<int>& used);

// The layout of a tag with key expression `key_expr` (reading fields
// `key_fields`) and FOR condition `for_expr` (reading `for_fields`); `null_byte`
// comes from the tag header's option bit for an existing tag.
KeyLayout key_layout(const dbf::TableHeader& h, std::string_view key_expr, const std::vector<int>& key_fields,
                     std::string_view for_expr, const std::vector<int>& for_fields, bool null_byte);

}  // namespace ace::order
