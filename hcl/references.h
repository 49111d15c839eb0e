// The variables an expression refers to.
#pragma once

#include <vector>

#include "hcl/ast.h"

namespace hcl {

// The root-based traversals in `e`, in source order (a depth-first pre-order
// walk), without those rooted at a variable of an enclosing for expression or
// %{for} directive, and without literal object keys. The pointers live as
// long as the tree.
std::vector<const ScopeTraversalExpr*> references(const Expr* e);

}  // namespace hcl
