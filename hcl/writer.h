// The token writer: native-syntax text for values and new blocks, in
// canonical layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/value.h"

namespace hcl {

// A quoted string literal: the text in normalisation form C between double
// quotes, with backslash, double quote, line feed, carriage return and tab
// escaped ("\\", "\"", "\n", "\r", "\t"), "${" and "%{" written "$${" and
// "%%{", and every other character that is not printable (printable are
// letters, marks, numbers, punctuation, symbols and the ASCII blank) written
// "\uXXXX", or "\UXXXXXXXX" above U+FFFF, in lowercase hex. A byte that is
// not valid UTF-8 is written as U+FFFD.
std::string quotedString(std::string_view s);

// A number in the shortest plain decimal that reads back as the same double,
// never with an exponent: "0.1", "-3", "1000000000000000000000". Nothing for
// infinities and NaN, which the language cannot spell.
std::optional<std::string> numberLiteral(double d);

// The value text of a value in canonical layout:
// - strings as quotedString, numbers as numberLiteral (a number that keeps
//   its exact literal text is written with it), bools as true / false, null
//   as null;
// - tuples, lists and sets as "[a, b]" ("[]" when empty);
// - objects and maps as "{}" when empty, otherwise "{", one line per
//   attribute in ascending byte order of the names (a name that is not an
//   identifier is quoted), "=" signs aligned, "}" on a line of its own; the
//   line ends are "\n".
// Nothing for unknown values, non-finite numbers and values nested deeper
// than the writer allows.
std::optional<std::string> valueText(const Value& v);

// One attribute of a block being built: either a constant value or
// expression text that is written as it is.
struct WriterAttr {
  std::string name;
  std::optional<Value> value;  // set for a constant
  std::string expression;      // used when value is empty

  static WriterAttr constant(std::string name, Value v) {
    WriterAttr a;
    a.name = std::move(name);
    a.value = std::move(v);
    return a;
  }
  static WriterAttr expr(std::string name, std::string text) {
    WriterAttr a;
    a.name = std::move(name);
    a.expression = std::move(text);
    return a;
  }
};

// A new block in canonical layout, without a final line end: the type, each
// label as a quoted string, "{", one line per attribute in ascending byte
// order of the names (indented two blanks, "=" signs aligned), and "}" on a
// line of its own. Names and labels are written as given; the caller checks
// them. Line ends are "\n". Nothing when a constant has no value text.
std::optional<std::string> blockText(std::string_view type, const std::vector<std::string>& labels,
                                     std::vector<WriterAttr> attrs);

}  // namespace hcl
