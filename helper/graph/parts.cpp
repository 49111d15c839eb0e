/*
 * Pairs each expression attribute of a graph node with the syntax tree of its value, and puts that
 * tree, or the reason there is none, on the attribute. A node's native expressions are indexed by
 * start byte, and an attribute finds its own by where its value starts. From there the tree is
 * either streamed into an open JSON record or stored on the attribute records. Both ways share one
 * scratch arena per index, so a tree must be used up before the next is read.
 */
#include "helper/graph/parts.h"

#include "helper/part/reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tfh {

void NodeExprs::reset(const gnode& node) {
  starts_.clear();
  starts_.reserve(node.exprs.size());
  for (const exprAt& e : node.exprs)
    if (const hcl::Expr* x = e.native()) starts_.emplace_back(x->range.start.byte, x);
  // Sorted by start byte because exprOf searches by halving.
  std::sort(starts_.begin(), starts_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const hcl::Expr* NodeExprs::exprOf(const Attr& a) const {
  if (a.kind != "expression") return nullptr;
  auto it = std::lower_bound(starts_.begin(), starts_.end(), a.valueRange.start,
                             [](const auto& s, int64_t at) { return s.first < at; });
  // lower_bound gives the first start at or after the value's, so only an exact match counts: with
  // starts 10 and 40, a value at 25 lands on 40 and gets null.
  if (it == starts_.end() || it->first != a.valueRange.start) return nullptr;
  return it->second;
}

part::Room NodeExprs::treeRoom() const {
  if (!room_) {
    room_ = std::make_unique<hcl::Arena>();
    // Marked before anything is allocated, so rewinding here drops the whole previous tree; a part
    // from an earlier call must not be read after this one.
    empty_ = room_->mark();
  }
  room_->rewind(empty_);  // keeps its newest chunk
  return part::Room(*room_);
}

namespace {

// The tree's members are the record's last, written straight after the
// others without the text of the tree held on its own; `x` is the
// expression whose tree the attribute gets, or null.
void closeWithPart(JsonWriter& w, const hcl::Expr* x, const NodeExprs& exprs, std::string_view text,
                   const ForEachTest& forEach) {
  // The record was left open by the caller, so every path here must end it exactly once.
  if (!x) {
    w.endObject();
    return;
  }
  // A lone reference is its own text: written without a tree.
  if (const std::string_view ref = part::spelledReference(*x, text); !ref.empty()) {
    w.key("part");
    part::writeRefPart(w, ref, text);
    w.endObject();
    return;
  }
  const part::PartOf p = part::partOf(*x, text, forEach, exprs.treeRoom());
  if (p.part) {
    w.key("part");
    part::writePart(w, *p.part);
  } else {
    w.key("codeOnly");
    w.string(p.reason);
  }
  w.endObject();
}

}  // namespace

void writeAttrWithPart(JsonWriter& w, const Attr& a, const NodeExprs& exprs, std::string_view text,
                       const ForEachTest& forEach) {
  writeAttrMembers(w, a);
  closeWithPart(w, exprs.exprOf(a), exprs, text, forEach);
}

void writeTreeAttrWithPart(JsonWriter& w, const hcl::Attribute& tree, TreeAttrWriter& attrs,
                           const NodeExprs& exprs, std::string_view text, const ForEachTest& forEach) {
  // An expression attribute's tree is its own expression's: no lookup.
  const bool expression = attrs.members(w, tree, text);
  closeWithPart(w, expression ? tree.expr : nullptr, exprs, text, forEach);
}

namespace {

void setOn(std::vector<Attr>& attrs, const NodeExprs& exprs, std::string_view text, const ForEachTest& forEach) {
  for (Attr& a : attrs) {
    const hcl::Expr* x = exprs.exprOf(a);
    if (!x) continue;
    const part::PartOf p = part::partOf(*x, text, forEach, exprs.treeRoom());
    if (p.part) {
      // Turned into JSON now, since the next attribute's tree reuses the room this part lies in.
      a.setPart(part::partJson(*p.part));
    } else {
      a.setCodeOnly(std::string(p.reason));
    }
  }
}

}  // namespace

ForEachTest forEachIn(const NodeSet& set) {
  return [&set](std::string_view addr) {
    const gnode* n = set.find(addr);
    return n && n->node.multi == "for_each";
  };
}

void setParts(GraphNode& record, const gnode& node, std::string_view text, const ForEachTest& forEach) {
  const NodeExprs exprs(node);
  if (exprs.empty()) return;
  setOn(record.attrs, exprs, text, forEach);
  // The same index serves nested blocks, as collectExprs lists their expressions along with the
  // node's own.
  for (NestedBlock& b : record.blocks) setOn(b.attrs, exprs, text, forEach);
}

}  // namespace tfh
