// Expressions of the JSON syntax: a JSON value standing for an argument's
// value.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "hcl/ast.h"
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

// The variables a JSON expression refers to. Every string is read as a
// template (`"${aws_instance.web.id}"` refers to aws_instance.web); a string
// whose template has syntax errors contributes nothing. Arrays contribute
// their elements' references; objects each property name's and then its
// value's. The template's positions start one byte and one column after the
// string's opening quote, on its line, and count bytes of the decoded string
// (so they are exact only when no escape comes before the reference).
class References {
 public:
  References() = default;
  References(References&&) noexcept = default;
  References& operator=(References&&) noexcept = default;

  // In source order; they live as long as this object (moves included) and
  // do not depend on the parse they came from.
  const std::vector<const ScopeTraversalExpr*>& traversals() const { return list_; }

  // Adds a copy of `t` that outlives the parse it came from.
  void addCopy(const ScopeTraversalExpr& t);

 private:
  std::string_view keep(std::string_view s) { return strings_.emplace_back(s); }

  std::deque<ScopeTraversalExpr> traversals_;
  std::deque<LiteralExpr> keys_;
  std::vector<std::unique_ptr<Step[]>> steps_;
  std::deque<std::string> strings_;
  std::vector<const ScopeTraversalExpr*> list_;
};

References references(const Node* node, std::string_view filename = {});

// Whether a string can hold a reference when read as a template: only one
// holding "${" or "%{" can; the others are plain literal text.
bool mayHoldTemplate(std::string_view s);
inline References references(const Expression& e, std::string_view filename = {}) {
  return references(e.node, filename);
}

// A string read as an absolute traversal (`aws_instance.web`), positions
// counted from the string token's start; nothing for other values. The
// result points into the node's Document.
std::optional<ParsedTraversal> absoluteTraversal(const Node* node, std::string_view filename = {});

}  // namespace hcl::json
