// UPPER() and LOWER() change the letters of the table's code page: every letter
// pair of 1252 for tables marked with it, A-Z alone for any other table.
#include <gtest/gtest.h>

#include <string>

#include "test_record.h"

namespace {

using namespace ace::expr;
using ace::expr::testing::TestRecord;

class MarkedRecord : public TestRecord {
 public:
  MarkedRecord(TextCase tc, const std::string& text)
      : TestRecord({{"NAME", FieldType::Character, static_cast<int>(text.size()), 0}}, {Value::character(text)}),
        tc_(tc) {}
  TextCase text_case() const override { return tc_; }

 private:
  TextCase tc_;
};

std::string apply(const char* fn, TextCase tc, const std::string& text) {
  MarkedRecord rec(tc, text);
  CompileResult r = compile(std::string(fn) + "(NAME)", rec);
  if (!r) return "compile error: " + r.error.message;
  EvalResult v = r.program->evaluate(rec, EvalSettings{});
  return v.ok() ? v.value.str : "eval error: " + v.error.message;
}

TEST(LetterCase, Ansi1252PairsAndLettersWithoutCounterpart) {
  struct Case {
    std::string text, upper, lower;
  } cases[] = {
      {"abcXYZ", "ABCXYZ", "abcxyz"},
      // é ô í as keys written by another program show them; ß and the no-break
      // space stay there too.
      {"\xE9\xF4\xED", "\xC9\xD4\xCD", "\xE9\xF4\xED"},
      {"\xDF\xA0", "\xDF\xA0", "\xDF\xA0"},
      // The range ends: à þ and À Þ.
      {"\xE0\xFE\xC0\xDE", "\xC0\xDE\xC0\xDE", "\xE0\xFE\xE0\xFE"},
      // š œ ž ÿ and Š Œ Ž Ÿ, outside the accented block.
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},
      {"\x8A\x8C\x8E\x9F", "\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},
      // ÷ and × are no letters; µ ª º have no counterpart in the page.
      {"\xF7\xD7\xB5\xAA\xBA", "\xF7\xD7\xB5\xAA\xBA", "\xF7\xD7\xB5\xAA\xBA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply("UPPER", TextCase::Ansi1252, c.text), c.upper) << c.text;
    EXPECT_EQ(apply("LOWER", TextCase::Ansi1252, c.text), c.lower) << c.text;
  }
}

TEST(LetterCase, OtherTablesChangeOnlyAsciiLetters) {
  EXPECT_EQ(apply("UPPER", TextCase::Ascii, "ab\xE9\x9A\xFF"), "AB\xE9\x9A\xFF");
  EXPECT_EQ(apply("LOWER", TextCase::Ascii, "AB\xC9\x8A\x9F"), "ab\xC9\x8A\x9F");
}

}  // namespace
