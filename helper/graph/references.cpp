#include "helper/graph/references.h"

#include <cstring>
#include <vector>

#include "helper/graph/placement.h"

namespace tfh {

namespace {

// The name of step i when it is an attribute step with a name.
std::string_view attrStep(const hcl::ScopeTraversalExpr& t, size_t i) {
  if (i >= t.steps.size()) return {};
  const hcl::Step& s = t.steps[i];
  return s.kind == hcl::StepKind::Attr ? s.name : std::string_view{};
}

}  // namespace

void addrOf(const hcl::ScopeTraversalExpr& t, std::string& out) {
  const std::string_view second = attrStep(t, 0);
  if (second.empty()) {
    out.clear();
    return;
  }
  // "root.second", or "data.second.third": written in one piece, as every
  // reference of every node is addressed.
  const std::string_view third = t.root == "data" ? attrStep(t, 1) : std::string_view{};
  const std::string_view root = t.root;
  out.resize(root.size() + 1 + second.size() + (third.empty() ? 0 : 1 + third.size()));
  char* p = out.data();
  auto put = [&p](std::string_view s) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p += s.size();
  };
  put(root);
  *p++ = '.';
  put(second);
  if (!third.empty()) {
    *p++ = '.';
    put(third);
  }
}

std::string addrOf(const hcl::ScopeTraversalExpr& t) {
  std::string out;
  addrOf(t, out);
  return out;
}

void collectExprs(const hcl::BodyContent& body, std::string_view prefix, gnode& node) {
  // Bodies nest as deep as the parser allows: walk them with a stack of our
  // own rather than the call stack.
  struct Item {
    hcl::BodyView body;
    std::string_view prefix;
  };
  std::vector<Item> stack;
  auto visit = [&](const hcl::BodyContent& c, std::string_view pre) {
    for (const hcl::AttributeView& a : c.attributes())
      node.exprs.push_back(exprAt{pre.empty() ? a.name() : pre, a.name(), a.expr()});
    const auto& blocks = c.blocks();
    for (size_t i = blocks.size(); i-- > 0;)
      stack.push_back(Item{blocks[i].body(), pre.empty() ? blocks[i].type() : pre});
  };
  visit(body, prefix);
  // Only native bodies have nested blocks, and native bodies report nothing
  // when they are listed.
  hcl::Diagnostics none;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    visit(it.body.content(hcl::BodySchema(), none), it.prefix);
  }
}

void collectRefs(gnode& node, NodeSet& set) {
  hcl::ReferenceFinder finder;
  std::vector<ref> refs;
  forEachRef(
      node,
      [&](const exprAt& e, std::string_view addr) {
        if (const gnode* to = set.find(addr))
          refs.push_back(ref{e.top, e.name, to->node.id, to, placeLinks(e.name, *to)});
      },
      finder);
  node.refs.assign(set.strings, refs);
}

}  // namespace tfh
