// Fuzzes the JSON syntax: parsing, reading by schema, plain attributes,
// evaluation and references.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hcl/json/body.h"
#include "hcl/json/expr.h"
#include "hcl/json/parser.h"

namespace {

using namespace hcl::json;

const Schema& topSchema() {
  static const Schema s = [] {
    Schema x;
    x.blocks = {{"resource", {"type", "name"}}, {"data", {"type", "name"}},
                {"module", {"name"}},           {"output", {"name"}},
                {"variable", {"name"}},         {"provider", {"name"}},
                {"terraform", {}}};
    x.attributes = {{"a", true}};
    return x;
  }();
  return s;
}

void checkRange(const hcl::Range& r, size_t size) {
  if (r.start.byte < 0 || r.end.byte < r.start.byte || static_cast<size_t>(r.end.byte) > size)
    __builtin_trap();
}

void visit(const Node* n, size_t size, hcl::Diagnostics& d) {
  checkRange(n->range, size);
  hcl::Value v = evaluate(n, d);
  (void)v.debugString();
  References refs = references(n, "f.tf.json");
  for (const auto* t : refs.traversals()) (void)t->root;
  if (auto t = absoluteTraversal(n, "f.tf.json")) (void)t->diags.hasErrors();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseResult p = parse(text, "f.tf.json");
  (void)hcl::diagnosticsText(p.diags);
  if (!p.doc.root()) __builtin_trap();
  hcl::Diagnostics d;
  d.filename = "f.tf.json";
  Body root = documentBody(p.doc);
  Content c = root.content(topSchema(), d);
  for (const Block& b : c.blocks) {
    checkRange(b.defRange, size);
    for (const Attribute& a : b.body.justAttributes(d)) {
      checkRange(a.range, size);
      visit(a.expr.node, size, d);
    }
  }
  for (const Attribute& a : root.justAttributes(d)) visit(a.expr.node, size, d);
  (void)hcl::diagnosticsText(d);
  return 0;
}
