// What a tag takes from an order's definition: its name in upper case, and the
// kind of key (character or binary) its expression's key type gives.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "cdx/tag.h"
#include "expr/expr.h"

namespace ace::order {

inline cdx::KeyKind kind_of(const expr::KeySpec& spec) {
  return spec.type == expr::KeyType::Character || spec.type == expr::KeyType::Logical
             ? cdx::KeyKind::Character
             : cdx::KeyKind::Binary;
}

inline std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace ace::order
