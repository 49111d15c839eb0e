// Expression trees on the attributes of graph nodes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <string_view>

#include "helper/graph/nodes.h"
#include "helper/part/part.h"
#include "helper/part/reader.h"

namespace tfh {

// Whether an address names a node whose instances come from for_each.
using ForEachTest = part::ForEach;

// The test over a node index: true for the id of a node whose multi is
// "for_each". The index must outlive the test.
ForEachTest forEachIn(const NodeSet& set);

// The native-syntax expressions of one node by where they start: what
// finds an attribute's expression for its tree.
class NodeExprs {
 public:
  NodeExprs() = default;
  explicit NodeExprs(const gnode& node) { reset(node); }
  // A copy has the same expressions and room of its own.
  NodeExprs(const NodeExprs& o) : starts_(o.starts_) {}
  NodeExprs& operator=(const NodeExprs& o) {
    starts_ = o.starts_;
    return *this;
  }
  NodeExprs(NodeExprs&&) noexcept = default;
  NodeExprs& operator=(NodeExprs&&) noexcept = default;
  // The expressions of another node, in the room the last ones took.
  void reset(const gnode& node);
  bool empty() const { return starts_.empty(); }
  // The native expression of an expression attribute's value, whose tree
  // the attribute gets; nullptr for a literal attribute or one without.
  const hcl::Expr* exprOf(const Attr& a) const;
  // Room for one expression's tree at a time: what the last tree took is
  // reused (the trees are written out as soon as they are read).
  part::Room treeRoom() const;

 private:
  std::vector<std::pair<int64_t, const hcl::Expr*>> starts_;
  mutable std::unique_ptr<hcl::Arena> room_;  // scratch, holding no answer between calls
  mutable hcl::Arena::Mark empty_{};          // room_ as it was made
};

// writeAttr of the attribute as setParts would leave it, the tree (or the
// reason) written straight after the attribute's own members: a record's
// (a JSON attribute's; a native one is written from its tree alone by
// writeTreeAttrWithPart).
void writeAttrWithPart(JsonWriter& w, const Attr& a, const NodeExprs& exprs,
                       std::string_view text, const ForEachTest& forEach);

// The same bytes for a native attribute of a body made without records
// (NodeBody::treesOnly), written from its tree alone by `attrs`. `exprs`
// lends the room of the expression's tree and need not hold the node's
// expressions.
void writeTreeAttrWithPart(JsonWriter& w, const hcl::Attribute& tree, TreeAttrWriter& attrs,
                           const NodeExprs& exprs, std::string_view text, const ForEachTest& forEach);

// Gives each expression attribute of the node (its own, then those of its
// nested blocks) the tree of its native-syntax expression in `part`, or the
// reason there is none in `codeOnly`. Literal attributes and the attributes
// of JSON-syntax nodes get neither.
// `record` is the node's record (recordOf).
void setParts(GraphNode& record, const gnode& node, std::string_view text, const ForEachTest& forEach);

}  // namespace tfh
