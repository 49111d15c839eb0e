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
  // The references of `e`, valid until the next call. Most attributes hold
  // a literal, a plain string or a lone traversal: those are answered here,
  // without the walk. No for expression encloses the root.
  const std::vector<const ScopeTraversalExpr*>& of(const Expr* e) {
    out_.clear();
    if (!e || e->kind == ExprKind::Literal) return out_;
    if (e->kind == ExprKind::ScopeTraversal) {
      out_.push_back(&e->cast<ScopeTraversalExpr>());
      return out_;
    }
    if (e->kind == ExprKind::Template && e->cast<TemplateExpr>().isStringLiteral()) return out_;
    walk(e);
    return out_;
  }

  // An entry of the walk's own stack: an expression to visit, or the
  // opening or closing of a for expression's scope.
  struct Item {
    const Expr* e;
    uint8_t op;
  };

 private:
  friend std::vector<const ScopeTraversalExpr*> references(const Expr* e);
  void walk(const Expr* e);
  std::vector<Item> stack_;
  std::vector<std::string_view> scope_;
  std::vector<const ScopeTraversalExpr*> out_;
};

}  // namespace hcl
