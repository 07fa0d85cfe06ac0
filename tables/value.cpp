/*
 * Equality and type letters for values, each a switch over every type, with a fallback after it
 * for a type value no case names.
 */
#include "value.h"

namespace tbl {

bool operator==(const Value& a, const Value& b) {
  // Types are checked first, so a character value and a binary value holding the same bytes are
  // unequal.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case Value::Type::Nil: return true;
    case Value::Type::Character:
    case Value::Type::Memo:
    case Value::Type::Binary: return a.text_ == b.text_;
    case Value::Type::Numeric: return a.number_ == b.number_;
    case Value::Type::Date: return a.julian_ == b.julian_;
    // Both parts must match: day 5 at 0 ms differs from day 5 at 1 ms.
    case Value::Type::DateTime: return a.julian_ == b.julian_ && a.milliseconds_ == b.milliseconds_;
    case Value::Type::Logical: return a.logical_ == b.logical_;
    // Vector equality calls this operator on each pair of items, so nested arrays compare all the
    // way down.
    case Value::Type::Array: return a.items_ == b.items_;
  }
  return false;
}

std::string VALTYPE(const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: return "U";
    case Value::Type::Character: return "C";
    case Value::Type::Memo: return "M";
    case Value::Type::Numeric: return "N";
    case Value::Type::Date: return "D";
    case Value::Type::DateTime: return "T";
    case Value::Type::Logical: return "L";
    case Value::Type::Binary: return "Q";
    case Value::Type::Array: return "A";
  }
  return "U";
}

}  // namespace tbl
