#include "order/key_layout.h"

#include <algorithm>

#include "dbf/record.h"
#include "expr/functions.h"
#include "expr/lexer.h"

namespace ace::order {

namespace {

// Functions that give null for a null argument, so a key over them is null
// exactly when a nullable field it reads is.
constexpr std::string_view kPassNull[] = {"UPPER", "LOWER", "STR",  "DTOS", "DTOC", "SUBSTR", "LEFT",
                                          "RIGHT", "PADR",  "PADL", "PADC", "YEAR", "MONTH",  "DAY",
                                          "ABS",   "INT",   "ROUND", "VAL"};

struct Calls {
  std::vector<std::string> functions;  // as the function table names them
  bool logical_operator = false;
};

Calls calls_in(std::string_view text) {
  Calls c;
  expr::Lexer lex(text);
  expr::Token t, prev;
  expr::Error err;
  for (;;) {
    // Text that does not lex does not compile either: the caller has said so.
    if (!lex.next(&t, &err) || t.kind == expr::Tok::End) break;
    if (t.kind == expr::Tok::LParen && prev.kind == expr::Tok::Ident) {
      const expr::FunctionInfo* f = expr::find_function(prev.text);
      c.functions.push_back(f ? f->name : prev.text);
    }
    if (t.kind == expr::Tok::And || t.kind == expr::Tok::Or || t.kind == expr::Tok::Not) c.logical_operator = true;
    prev = t;
  }
  return c;
}

// Why a key or FOR text over nullable fields may not be null exactly when one
// of them is; empty when it is.
std::string null_problem(std::string_view text, const Calls& c) {
  if (c.logical_operator) return "\"" + std::string(text) + "\" combines nullable fields with logical operators";
  for (const std::string& f : c.functions)
    if (std::find(std::begin(kPassNull), std::end(kPassNull), f) == std::end(kPassNull))
      return "\"" + std::string(text) + "\" applies " + f + "() to nullable fields";
  return "";
}

}  // namespace

bool reads_nullable(const dbf::TableHeader& h, const std::vector<int>& used) {
  for (int i : used)
    if (i >= 0 && static_cast<size_t>(i) < h.fields.size() && h.fields[static_cast<size_t>(i)].null_bit >= 0)
      return true;
  return false;
}

KeyLayout key_layout(const dbf::TableHeader& h, std::string_view key_expr, const std::vector<int>& key_fields,
                     std::string_view for_expr, const std::vector<int>& for_fields, bool null_byte) {
  KeyLayout l;
  l.null_byte = null_byte;
  for (int i : key_fields)
    if (h.fields[static_cast<size_t>(i)].null_bit >= 0 &&
        std::find(l.nullable_fields.begin(), l.nullable_fields.end(), i) == l.nullable_fields.end())
      l.nullable_fields.push_back(i);
  const Calls kc = calls_in(key_expr);
  // Without the byte, keys are the expression over the stored bytes, nulls
  // included (bags written before nulls were known): nothing to reproduce.
  if (null_byte && !l.nullable_fields.empty()) l.unreproducible = null_problem(key_expr, kc);
  // How the owner's FOR treats a null is not known.
  if (l.unreproducible.empty() && reads_nullable(h, for_fields))
    l.unreproducible = "FOR \"" + std::string(for_expr) + "\" reads nullable fields";
  return l;
}

void KeyLayout::apply(const dbf::TableHeader& h, std::string_view rec, std::string* key) const {
  if (!null_byte) return;
  for (int i : nullable_fields)
    if (dbf::is_null(h, rec, h.fields[static_cast<size_t>(i)])) {
      key->assign(key->size() + 1, '\0');
      return;
    }
  key->insert(key->begin(), static_cast<char>(0x80));
}

}  // namespace ace::order
