/*
 * Table tests for the text an edit puts into a file and the span it takes out. toCty and valueText
 * run as a pair, from a decoded JSON value to HCL text, while quotedString and keyText are checked
 * directly on their escaping rules. indentTail and attrSpan work on surrounding file text: one
 * fits a multi-line value to its indent and the file's line breaks, the other widens an
 * attribute's range so that deletion leaves no stray line. The tests share no state, and each
 * table row names the input and the exact bytes wanted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "helper/doc/attribute_edit.h"
#include "helper/doc/value_text.h"

namespace tfh {
namespace {

JsonValue str(std::string s) { return JsonValue::makeString(std::move(s)); }

TEST(EditValue, ToCtyAndValueText) {
  struct Case {
    const char* name;
    JsonValue in;
    std::string want;  // empty: refused with bad_value
  } cases[] = {
      {"string", str("hello"), "\"hello\""},
      {"true", JsonValue::makeBool(true), "true"},
      {"false", JsonValue::makeBool(false), "false"},
      {"integer", JsonValue::makeNumber(3), "3"},
      {"negative", JsonValue::makeNumber(-2.5), "-2.5"},
      {"fraction", JsonValue::makeNumber(0.1), "0.1"},
      {"large, plain digits", JsonValue::makeNumber(1e21), "1000000000000000000000"},
      {"array of strings", JsonValue::makeList({str("a"), str("b")}), "[\"a\", \"b\"]"},
      {"empty array", JsonValue::makeList({}), "[]"},
      {"empty object", JsonValue::makeMap({}), "{}"},
      {"object, sorted and aligned",
       JsonValue::makeMap({{"Name", str("web")}, {"a", str("1")}, {"with blank", str("x")}}),
       "{\n  Name         = \"web\"\n  a            = \"1\"\n  \"with blank\" = \"x\"\n}"},
      {"null", JsonValue(), ""},
      {"array holding a number", JsonValue::makeList({str("a"), JsonValue::makeNumber(1)}), ""},
      {"array inside an object", JsonValue::makeMap({{"a", JsonValue::makeList({})}}), ""},
      {"object holding a bool", JsonValue::makeMap({{"a", JsonValue::makeBool(true)}}), ""},
      {"array of arrays", JsonValue::makeList({JsonValue::makeList({})}), ""},
      {"infinity", JsonValue::makeNumber(1e308 * 10), ""},
      {"not a number", JsonValue::makeNumber(std::nan("")), ""},
  };
  // Each row goes through both steps, so a wrong text may come from the conversion or from the
  // writer; the asserts in between tell which step failed.
  for (const auto& c : cases) {
    auto v = toCty(c.in);
    // An empty want can mark a refusal because no accepted value has empty text: even an empty
    // array is written as "[]" and an empty object as "{}".
    if (c.want.empty()) {
      ASSERT_FALSE(v.ok()) << c.name;
      EXPECT_EQ(v.error().sentinel, Sentinel::badValue) << c.name;
      // Each refused row gives this same message, whether the cause is a null, a nested value or a
      // number that is not finite.
      EXPECT_EQ(v.error().message, "value must be a string, bool or number") << c.name;
    } else {
      ASSERT_TRUE(v.ok()) << c.name;
      auto t = valueText(*v);
      ASSERT_TRUE(t.ok()) << c.name;
      EXPECT_EQ(*t, c.want) << c.name;
    }
  }
}

TEST(EditValue, QuotedString) {
  struct Case {
    // A std::string and not a char pointer, because one row holds a NUL byte: the explicit length
    // 4 keeps "nul" plus the NUL, which a pointer would cut to three bytes.
    std::string in;
    std::string want;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\r\ttab", "\"line\\nbreak\\r\\ttab\""},
      {"${var.x}", "\"$${var.x}\""},
      {"%{ if x }", "\"%%{ if x }\""},
      {"cost $5 and 100%", "\"cost $5 and 100%\""},
      {"$$ %%", "\"$$ %%\""},
      {"$${", "\"$$${\""},
      {std::string("nul\0", 4), "\"nul\\u0000\""},
      {"\x7f", "\"\\u007f\""},
      {"nbsp\xC2\xA0", "\"nbsp\\u00a0\""},
      {"zwsp\xE2\x80\x8B", "\"zwsp\\u200b\""},
      {"\xF3\xA0\x80\x81", "\"\\U000e0001\""},  // a tag character (format, not printable)
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"e\xCC\x81", "\"\xC3\xA9\""},  // composed to NFC
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
      {"\xE2\x80\xA8", "\"\\u2028\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quotedString(c.in), c.want) << quote(c.in);
}

// A key stays bare only when it is an identifier. A dash is allowed inside one, but a leading
// digit, a blank or an empty name forces quotes, and a quoted key gets the same template escaping
// as a string value.
TEST(EditValue, KeyText) {
  EXPECT_EQ(keyText("Name"), "Name");
  EXPECT_EQ(keyText("my-key"), "my-key");
  EXPECT_EQ(keyText("a b"), "\"a b\"");
  EXPECT_EQ(keyText("1x"), "\"1x\"");
  EXPECT_EQ(keyText(""), "\"\"");
  EXPECT_EQ(keyText("${x}"), "\"$${x}\"");
}

// The first line of a value follows "name = " and is never indented. Later lines get the indent in
// front of what they already have, so with two blanks "  a" becomes four blanks and "a", and the
// closing brace gets two. Heredoc bodies and end markers must keep their columns, since blanks
// added there would change the string or hide the marker.
TEST(EditValue, IndentTail) {
  struct Case {
    const char* name;
    std::string value;
    std::string indent;
    // Read for its line break style: a file with "\r\n" turns the breaks of the value into "\r\n",
    // heredoc bodies included, and a break that is already "\r\n" is not doubled.
    std::string file;
    std::string want;
  } cases[] = {
      {"one line", "\"x\"", "  ", "a = 1\n", "\"x\""},
      {"object", "{\n  a = \"1\"\n}", "  ", "a = 1\n", "{\n    a = \"1\"\n  }"},
      {"object in crlf file", "{\n  a = \"1\"\n}", "\t", "a = 1\r\n", "{\r\n\t  a = \"1\"\r\n\t}"},
      {"crlf in value", "[\r\n1]", "  ", "a = 1\r\n", "[\r\n  1]"},
      {"heredoc body and marker untouched", "<<EOT\nline one\n  line two\nEOT", "    ", "",
       "<<EOT\nline one\n  line two\nEOT"},
      {"heredoc inside call", "f(<<-EOT\n  body\n  EOT\n)", "  ", "",
       "f(<<-EOT\n  body\n  EOT\n  )"},
      {"text after heredoc indented", "[\n<<EOT\nx\nEOT\n, 2]", "  ", "",
       "[\n  <<EOT\nx\nEOT\n  , 2]"},
      {"two heredocs", "{\na = <<A\n1\nA\nb = <<B\n2\nB\n}", "  ", "",
       "{\n  a = <<A\n1\nA\n  b = <<B\n2\nB\n  }"},
      {"heredoc crlf file", "<<EOT\nbody\nEOT", "  ", "x\r\n", "<<EOT\r\nbody\r\nEOT"},
  };
  for (const auto& c : cases) EXPECT_EQ(indentTail(c.value, c.indent, c.file), c.want) << c.name;
}

TEST(EditValue, AttrSpan) {
  struct Case {
    const char* name;
    std::string text;
    std::string attr;
    std::string want;
  } cases[] = {
      {"alone on its line", "r {\n  a = 1\n  b = 2\n}\n", "a = 1", "r {\n  b = 2\n}\n"},
      {"alone with trailing comment", "r {\n  a = 1 # one\n  b = 2\n}\n", "a = 1", "r {\n  b = 2\n}\n"},
      {"alone with // comment", "r {\n  a = 1 // one\n}\n", "a = 1", "r {\n}\n"},
      {"followed by block comment", "r {\n  a = 1 /* one */\n}\n", "a = 1", "r {\n   /* one */\n}\n"},
      {"shares the line", "r { a = 1 }\n", "a = 1", "r {  }\n"},
      {"crlf", "r {\r\n  a = 1\r\n  b = 2\r\n}\r\n", "a = 1", "r {\r\n  b = 2\r\n}\r\n"},
      {"last line without break", "a = 1\nb = 2", "b = 2", "a = 1\n"},
      {"bom before the first attribute", "\xEF\xBB\xBF" "a = 1\nb = 2\n", "a = 1",
       "\xEF\xBB\xBF" "b = 2\n"},
  };
  for (const auto& c : cases) {
    // The first match is taken, so attr must not occur earlier in text. In "r { a = 1 }" it is
    // found at 4 and the span is 4 to 9, end exclusive.
    size_t s = c.text.find(c.attr);
    Span sp = attrSpan(c.text, Span{s, s + c.attr.size()});
    // Replacing the widened span by nothing is the deletion itself. An attribute alone on its line
    // takes the indent, a trailing line comment and the break with it; one that shares its line
    // loses only its own bytes, which leaves two blanks in "r {  }".
    EXPECT_EQ(tfh::apply(c.text, {splice{sp.start, sp.end, ""}}), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tfh
