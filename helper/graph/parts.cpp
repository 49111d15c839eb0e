#include "helper/graph/parts.h"

#include "helper/part/reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tfh {

namespace {

void setOn(std::vector<Attr>& attrs, const std::vector<std::pair<int64_t, const hcl::Expr*>>& starts,
           std::string_view text, const ForEachTest& forEach) {
  for (Attr& a : attrs) {
    if (a.kind != "expression") continue;
    auto it = std::lower_bound(starts.begin(), starts.end(), a.valueRange.start,
                               [](const auto& s, int64_t at) { return s.first < at; });
    if (it == starts.end() || it->first != a.valueRange.start) continue;
    part::PartOf p = part::partOf(*it->second, text, forEach);
    if (p.part) {
      a.setPart(part::partJson(*p.part));
    } else {
      a.setCodeOnly(std::move(p.reason));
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

void setParts(gnode& node, std::string_view text, const ForEachTest& forEach) {
  std::vector<std::pair<int64_t, const hcl::Expr*>> starts;
  starts.reserve(node.exprs.size());
  for (const exprAt& e : node.exprs)
    if (const hcl::Expr* x = e.expr.native()) starts.emplace_back(x->range.start.byte, x);
  if (starts.empty()) return;
  std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  setOn(node.node.attrs, starts, text, forEach);
  for (NestedBlock& b : node.node.blocks) setOn(b.attrs, starts, text, forEach);
}

}  // namespace tfh
