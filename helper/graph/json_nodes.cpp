// The nodes of `.tf.json` files.
#include <algorithm>

#include "hcl/json/body.h"
#include "hcl/json/expr.h"
#include "helper/graph/nodes.h"

namespace tfh {

namespace {

const hcl::json::Schema& nodeSchema() {
  static const hcl::json::Schema s = [] {
    hcl::json::Schema schema;
    schema.blocks = {{"resource", {"type", "name"}}, {"data", {"type", "name"}}, {"module", {"name"}},
                     {"output", {"name"}},           {"variable", {"name"}},      {"provider", {"name"}}};
    return schema;
  }();
  return s;
}

Range byteRange(const hcl::Range& r) { return Range{r.start.byte, r.end.byte}; }

}  // namespace

FileNodes jsonNodes(std::string_view name, std::string_view text, ParsedFiles& keep) {
  hcl::json::ParseResult& p = keep.json.emplace_back(hcl::json::parse(text, std::string(name)));
  FileNodes out;
  if (p.diags.hasErrors()) {
    out.diags = std::move(p.diags);
    return out;
  }
  // Problems of shape (a resource that is not an object of objects, a name
  // given twice) leave the blocks concerned out; they are reported as the
  // file's error so that a missing node has an explanation.
  hcl::Diagnostics& diags = out.diags;
  diags.filename = std::string(name);
  hcl::json::Content content = hcl::json::documentBody(p.doc).content(nodeSchema(), diags);
  for (const hcl::json::Block& b : content.blocks) {
    std::vector<hcl::json::Attribute> attrs = b.body.justAttributes(diags);
    std::stable_sort(attrs.begin(), attrs.end(), [](const hcl::json::Attribute& x, const hcl::json::Attribute& y) {
      return x.range.start.byte < y.range.start.byte;
    });
    gnode g;
    g.text = text;
    GraphNode& n = g.node;
    n.kind = std::string(b.type);
    n.file = std::string(name);
    n.range = byteRange(b.defRange);
    const bool output = b.type == "output";
    n.attrs.reserve(attrs.size());
    for (const hcl::json::Attribute& a : attrs) {
      Attr& at = n.attrs.emplace_back();
      at.name = std::string(a.name);
      at.range = byteRange(a.range);
      at.valueRange = byteRange(a.expr.range());
      at.kind = "expression";
      // Arrays and objects are never constants: only scalars are evaluated.
      const hcl::json::Kind k = a.expr.node->kind;
      if (k != hcl::json::Kind::Object && k != hcl::json::Kind::Array) {
        hcl::Diagnostics evalDiags;
        evalDiags.filename = diags.filename;
        hcl::Value v = hcl::json::evaluate(a.expr, evalDiags);
        if (!evalDiags.hasErrors()) {
          if (auto c = primitive(v)) {
            at.kind = "literal";
            at.value = std::move(*c);
          }
        }
      }
      g.exprs.push_back(exprAt{a.name, a.name, NodeExpr{nullptr, a.expr.node}});
      if (output) out.outputs.push_back(NodeExpr{nullptr, a.expr.node});
    }
    if (identify(g, b.labels, b.defRange.start.line)) out.nodes.push_back(std::move(g));
  }
  return out;
}

}  // namespace tfh
