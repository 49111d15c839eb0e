// How a value of a configuration is shown: the string it evaluates to, or
// the expression's text as written.
#pragma once

#include <string>

#include "hcl/body_view.h"

namespace tfh {

// Both questions asked of one value, with one evaluation (no variables, no
// functions; a JSON string is its own text).
struct ValueText {
  // The string the value evaluates to, or the file's text over the
  // expression when it evaluates to anything else or to no value.
  std::string text;
  // The evaluation gave a known, non-null string, number or bool.
  bool scalar = false;
};

ValueText valueText(const hcl::ExprView& e);

inline std::string textOf(const hcl::ExprView& e) { return valueText(e).text; }
inline bool isScalar(const hcl::ExprView& e) { return valueText(e).scalar; }

}  // namespace tfh
