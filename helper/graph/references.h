// Reference addressing and collection: which node a traversal names, the
// expressions a node holds, and the references a node makes to others.
#pragma once

#include <string>
#include <string_view>

#include "hcl/ast.h"
#include "hcl/references.h"
#include "helper/graph/nodes.h"

namespace tfh {

// The graph address a traversal names: "data.T.N" or "module.N" or
// "root.attr" from the root and its first attribute steps; "" when the
// steps do not give one (a bare root, a root followed by an index).
// `aws_instance.web[0].id` -> "aws_instance.web".
std::string addrOf(const hcl::ScopeTraversalExpr& t);
// The same, written into `out` (cleared first): no allocation once `out`
// has grown, for callers that look many addresses up.
void addrOf(const hcl::ScopeTraversalExpr& t, std::string& out);

// Appends the expressions of a body (as its content lists them) to the
// node's `exprs`: every attribute, then the nested blocks in source order at
// any depth, each under `prefix` (or, at the top, its own attribute name or
// block type).
void collectExprs(const hcl::BodyContent& body, std::string_view prefix, gnode& node);

// Calls f(expr, address) for each traversal of the node's expressions, in
// order, whose address is not empty and not the node's own id.
template <class F>
void forEachRef(const gnode& node, F&& f, hcl::ReferenceFinder& finder) {
  std::string addr;
  auto each = [&](const exprAt& e, const std::vector<const hcl::ScopeTraversalExpr*>& list) {
    for (const hcl::ScopeTraversalExpr* t : list) {
      addrOf(*t, addr);
      if (!addr.empty() && addr != node.node.id) f(e, std::string_view(addr));
    }
  };
  for (const exprAt& e : node.exprs) {
    // A native expression's traversals are read straight from its tree: the
    // view's reference list also sets up the copies a JSON value needs,
    // which costs more than the walk itself on the short expressions of
    // most attributes.
    if (const hcl::Expr* x = e.native()) {
      each(e, finder.of(x));
    } else {
      const hcl::ExprReferences refs = e.expr.references();
      each(e, refs.traversals());
    }
  }
}

// The node's `refs`: every traversal of its expressions whose address is
// another node of the index. References to unknown addresses, to the node
// itself and to things that are no nodes (count.index, path.module) are
// dropped.
// They are kept in the set's store.
void collectRefs(gnode& node, NodeSet& set);

}  // namespace tfh
