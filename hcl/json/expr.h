// Expressions of the JSON syntax: a JSON value standing for an argument's
// value.
#pragma once

#include <vector>

#include "hcl/diagnostic.h"
#include "hcl/json/parser.h"
#include "hcl/value.h"

namespace hcl::json {

// A JSON value read as an expression. It points into its Document.
struct Expression {
  const Node* node = nullptr;

  // The whole value (a string includes its quotes; an object runs from `{`
  // to `}`).
  Range range() const { return node ? node->range : Range{}; }
  // `{` / `[` for containers, the whole token otherwise.
  Range startRange() const { return node ? node->openRange : Range{}; }

  // An array's elements (nullptr when the value is not an array).
  const std::vector<const Node*>* asList() const {
    return node && node->kind == Kind::Array ? &node->elements : nullptr;
  }
  // An object's properties (nullptr when the value is not an object).
  const std::vector<Member>* asMap() const {
    return node && node->kind == Kind::Object ? &node->members : nullptr;
  }
};

// Evaluates a JSON value with no evaluation context at all: a string is its
// own decoded text (NFC), with no template processing, so "${var.x}" is the
// literal string ${var.x}; numbers, bools and null are those values; an array
// is a tuple and an object an object. A repeated property name in an object
// is an error (the first definition is kept). Diagnostics use
// diags.filename for the ranges their details mention.
Value evaluate(const Node* node, Diagnostics& diags);
inline Value evaluate(const Expression& e, Diagnostics& diags) { return evaluate(e.node, diags); }

}  // namespace hcl::json
