// Evaluation of native-syntax expressions without variables or functions.
//
// Constants, operators, templates, conditionals, collections, indexing,
// splats and for expressions are evaluated; a reference to a variable or a
// function call is an error. The names bound by for expressions and the
// element of a splat are the only names that resolve.
#pragma once

#include "hcl/ast.h"
#include "hcl/diagnostic.h"
#include "hcl/value.h"

namespace hcl {

// Nesting deeper than this is an evaluation error. The parser bounds its own
// trees (a template directive counts once there and twice here); this also
// guards trees built by other means, such as long operator chains.
inline constexpr int kMaxEvalDepth = 2100;
// Work limits of one evaluation: nodes evaluated and string bytes built. Past
// either limit evaluation stops with an error.
inline constexpr long kMaxEvalSteps = 4'000'000;
inline constexpr long kMaxEvalBytes = 64L * 1024 * 1024;

struct EvalResult {
  Value value;
  Diagnostics diags;  // in evaluation order
};

// Evaluates `e`. `parseDiags`, when given, are the diagnostics of the parse
// that produced `e`: syntax-error placeholders repeat theirs. The result's
// diagnostics carry that parse's file name. `tokens`, the parse's tokens,
// give the diagnostics' positions their lines and columns; without them a
// position has only its byte offset (line and column 0).
EvalResult evaluate(const Expr* e, const Diagnostics* parseDiags = nullptr, const Tokens* tokens = nullptr);

}  // namespace hcl
