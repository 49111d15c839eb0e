// The variables an expression refers to.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "hcl/ast.h"

namespace hcl {

// The root-based traversals in `e`, in source order (a depth-first pre-order
// walk), without those rooted at a variable of an enclosing for expression or
// %{for} directive, and without literal object keys. The pointers live as
// long as the tree.
std::vector<const ScopeTraversalExpr*> references(const Expr* e);

// The same for many expressions in turn: the walk's room is kept from one
// call to the next, so that the short expressions of most attributes cost
// no allocation.
class ReferenceFinder {
 public:
  // The references of `e`, valid until the next call.
  const std::vector<const ScopeTraversalExpr*>& of(const Expr* e);

 private:
  friend std::vector<const ScopeTraversalExpr*> references(const Expr* e);
  struct Item {
    const Expr* e;
    uint8_t op;
  };
  std::vector<Item> stack_;
  std::vector<std::string_view> scope_;
  std::vector<const ScopeTraversalExpr*> out_;
};

}  // namespace hcl
