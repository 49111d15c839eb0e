// How a value of a configuration is shown: the string it evaluates to, or
// the expression's text as written.
#pragma once

#include <string>
#include <string_view>

namespace hcl {
struct Expr;
namespace json {
struct Node;
}
}  // namespace hcl

namespace tfh {

// Both questions asked of one value, with one evaluation (no variables, no
// functions).
struct ValueText {
  // The string the value evaluates to, or the file's text over the
  // expression when it evaluates to anything else or to no value.
  std::string text;
  // The evaluation gave a known, non-null string, number or bool.
  bool scalar = false;
};

// A native expression of `fileText` (parsed from byte 0).
ValueText valueText(const hcl::Expr& e, std::string_view fileText);
// A JSON value: a string is its own text; anything else its source bytes.
ValueText valueText(const hcl::json::Node& n);

inline std::string textOf(const hcl::Expr& e, std::string_view fileText) {
  return valueText(e, fileText).text;
}
bool isScalar(const hcl::Expr& e);

}  // namespace tfh
