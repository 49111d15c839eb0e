// The reader: one parsed HCL expression into a Part tree, and `partOf`,
// which hands the tree out only when printing it gives the user's tokens
// back.
#pragma once

#include <string_view>

#include "hcl/ast.h"
#include "helper/part/part.h"

namespace tfh::part {

// Exactly one of the two is set: the faithful tree, or the short phrase
// that says why the expression can only be edited as code ("comments",
// "heredocs", "template directives", "unary operators", "for expressions",
// "legacy splats", "nested indexes", "this spelling", "parentheses", and
// "deep nesting" for a tree deeper than kMaxPartDepth; the phrases are
// constants). The tree views the text it was read from: that text must
// outlive it.
struct PartOf {
  const Part* part = nullptr;
  std::string_view reason;
  Tree tree;  // holds `part` when partOf made its own room
};

// The tree of an expression of `text` (the whole text the expression was
// parsed from, from byte 0: its offsets index the text). Never fails.
// `fileTokens`, when given, are the tokens the parse of that text lexed
// (hcl::File::tokens): a long expression's tokens are then taken from them
// instead of lexing its text again. The nodes are made in the result's own
// tree.
PartOf partOf(const hcl::Expr& e, std::string_view text, const ForEach& forEach,
              const hcl::Tokens* fileTokens = nullptr);
// The same with the nodes made in `room`, whose arena the caller keeps (and
// may rewind once done with the tree); the result's tree stays empty.
PartOf partOf(const hcl::Expr& e, std::string_view text, const ForEach& forEach, Room room,
              const hcl::Tokens* fileTokens = nullptr);

// The source bytes of an expression that is a lone reference (a root name
// and attribute names, each after a single "."; no index, splat or
// spacing), whose first name is not true, false or null; empty for any
// other expression. Its tree is one "ref" node holding those bytes, which
// print back as they are: partOf takes it without printing it, and a
// caller that writes the tree straight away needs no tree at all
// (writeRefPart).
std::string_view spelledReference(const hcl::Expr& e, std::string_view text);

}  // namespace tfh::part
