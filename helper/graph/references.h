// Reference addressing and collection: which node a traversal names, the
// expressions a node holds, and the references a node makes to others.
#pragma once

#include <cstdint>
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
// The same as a view: of `text` where the traversal spells its address
// there in one piece (the names with a single "." between them, as nearly
// every reference does), else of `room`, where it is written. Inline: it
// is asked for every reference of every node.
inline std::string_view addrOf(const hcl::ScopeTraversalExpr& t, std::string_view text, std::string& room) {
  const hcl::Span<hcl::Step>& steps = t.steps;
  if (steps.empty() || steps[0].kind != hcl::StepKind::Attr || steps[0].name.empty()) return {};
  const std::string_view second = steps[0].name;
  const bool data = t.root == "data" && steps.size() > 1 && steps[1].kind == hcl::StepKind::Attr;
  const std::string_view third = data ? steps[1].name : std::string_view{};
  // As integers: the pieces may lie in different objects (a name the
  // parser normalised, say), and only bytes of the text are read.
  const auto at = [](std::string_view s) { return reinterpret_cast<std::uintptr_t>(s.data()); };
  const std::uintptr_t start = at(t.root);
  const size_t dot = t.root.size();
  if (dot != 0 && at(second) == start + dot + 1) {
    if (third.empty()) {
      const std::string_view whole(t.root.data(), dot + 1 + second.size());
      if (within(whole, text) && whole[dot] == '.') return whole;
    } else if (at(third) == at(second) + second.size() + 1) {
      const std::string_view whole(t.root.data(), dot + 2 + second.size() + third.size());
      if (within(whole, text) && whole[dot] == '.' && whole[dot + 1 + second.size()] == '.') return whole;
    }
  }
  addrOf(t, room);
  return room;
}

// Appends the expressions of a body (as its content lists them) to the
// node's `exprs`: every attribute, then the nested blocks in source order at
// any depth, each under `prefix` (or, at the top, its own attribute name or
// block type).
void collectExprs(const hcl::BodyContent& body, std::string_view prefix, gnode& node);

// Calls f(expr, address) for each traversal of the node's expressions, in
// order, whose address is not empty and not the node's own id.
template <class F>
void forEachRef(const gnode& node, F&& f, hcl::ReferenceFinder& finder) {
  std::string room;
  // Every traversal of one JSON expression, in order (a native one's are
  // read in the loop below, as often as it is).
  auto each = [&](const exprAt& e, const std::vector<const hcl::ScopeTraversalExpr*>& list) {
    for (const hcl::ScopeTraversalExpr* t : list) {
      const std::string_view addr = addrOf(*t, node.text, room);
      if (!addr.empty() && addr != node.node.id) f(e, addr);
    }
  };
  for (const exprAt& e : node.exprs) {
    // A native expression's traversals are read straight from its tree: the
    // view's reference list also sets up the copies a JSON value needs,
    // which costs more than the walk itself on the short expressions of
    // most attributes.
    if (const hcl::Expr* x = e.native()) {
      for (const hcl::ScopeTraversalExpr* t : finder.of(x)) {
        const std::string_view addr = addrOf(*t, node.text, room);
        if (!addr.empty() && addr != node.node.id) f(e, addr);
      }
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
