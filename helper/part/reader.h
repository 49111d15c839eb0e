// The reader: one parsed HCL expression into a Part tree, and `partOf`,
// which hands the tree out only when printing it gives the user's tokens
// back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "hcl/ast.h"
#include "helper/part/part.h"

namespace tfh::part {

// Exactly one of the two is set: the faithful tree, or the short phrase
// that says why the expression can only be edited as code ("comments",
// "heredocs", "template directives", "unary operators", "for expressions",
// "legacy splats", "nested indexes", "this spelling", "parentheses", and
// "deep nesting" for a tree deeper than kMaxPartDepth).
struct PartOf {
  std::optional<Part> part;
  std::string reason;
};

// The tree of an expression of `text` (the whole text the expression was
// parsed from, from byte 0: its offsets index the text). Never fails.
// `fileTokens`, when given, are the tokens the parse of that text lexed
// (hcl::File::tokens): a long expression's tokens are then taken from them
// instead of lexing its text again.
PartOf partOf(const hcl::Expr& e, std::string_view text, const ForEach& forEach,
              const hcl::Tokens* fileTokens = nullptr);

// The reading itself, for one call of partOf. Reasons are recorded, not
// returned: reading goes on, and the first reason recorded stays.
class Reader {
 public:
  Reader(std::string_view text, ForEach forEach) : text_(text), own_(std::move(forEach)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The expression's source bytes (its offsets clamped to the text).
  std::string_view code(const hcl::Expr& e) const;
  // The node of an expression; an "empty" node where a reason was recorded.
  Part part(const hcl::Expr& e);
  Part object(const hcl::ObjectConsExpr& o);
  // References: a traversal, an index, a splat.
  Part ref(const hcl::Expr& e);
  // Applies traversal steps to a "ref" node.
  void steps(Part& node, const hcl::Span<hcl::Step>& steps);

  const std::string& reason() const { return reason_; }
  void refuse(std::string_view why) {
    if (reason_.empty()) reason_ = why;
  }

 private:
  friend PartOf partOf(const hcl::Expr& e, std::string_view text, const ForEach& forEach,
                       const hcl::Tokens* fileTokens);

  // partOf's reader uses the caller's function, which outlives it, instead
  // of a copy made for every expression.
  struct Borrow {};
  Reader(std::string_view text, const ForEach& forEach, Borrow) : text_(text), forEach_(&forEach) {}

  // The same, building into a node in place (trees are read once per
  // attribute of every graph: nodes are not moved about).
  void read(const hcl::Expr& e, Part& out);
  void readObject(const hcl::ObjectConsExpr& o, Part& out);
  void readRef(const hcl::Expr& e, Part& out);
  PartPtr readNew(const hcl::Expr& e);
  // Records the reason and makes the node an "empty" one.
  void refuseAs(std::string_view why, Part& out);

  // Whether a "," lies in the text between the two offsets.
  bool commaBetween(uint32_t from, uint32_t to) const;

  std::string_view text_;
  ForEach own_;
  const ForEach* forEach_ = &own_;
  std::string reason_;
  int depth_ = 0;
};

}  // namespace tfh::part
