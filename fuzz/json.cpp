// Fuzzes the JSON syntax: parsing, reading by schema, plain attributes,
// evaluation and references; then the same document through the body view,
// whose ranges must all lie in the text and whose references lie in the
// value they were read from.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hcl/body_view.h"
#include "hcl/json/body.h"
#include "hcl/json/expr.h"
#include "hcl/json/parser.h"

namespace {

using namespace hcl::json;

// Built on the first call and reused for every later input in the same process. Each entry pairs a
// block type with the labels it takes, so resource and data need two levels of names and terraform
// none.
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

// Empty ranges and ranges that stop at the end of the text pass: with size 10, 10..10 is accepted
// and 10..11 traps. The sign and order tests come first, so the end is known not to be negative
// when it is cast to size_t.
void checkRange(const hcl::Range& r, size_t size) {
  if (r.start.byte < 0 || r.end.byte < r.start.byte || static_cast<size_t>(r.end.byte) > size)
    __builtin_trap();
}

// The results are dropped; reading them is the test, since a dangling pointer then shows under a
// sanitizer. Problems found in evaluation collect in d and do not fail the run.
void visit(const Node* n, size_t size, hcl::Diagnostics& d) {
  checkRange(n->range, size);
  hcl::Value v = evaluate(n, d);
  (void)v.debugString();
  References refs = references(n, "f.tf.json");
  for (const auto* t : refs.traversals()) (void)t->root;
  if (auto t = absoluteTraversal(n, "f.tf.json")) (void)t->diags.hasErrors();
}

void checkExtent(const hcl::Extent& e, size_t size) {
  if (e.end.byte < e.start.byte || e.end.byte > size) __builtin_trap();
}

// Both bounds are inclusive, so an extent lies within itself.
bool within(const hcl::Extent& in, const hcl::Extent& outer) {
  return in.start.byte >= outer.start.byte && in.end.byte <= outer.end.byte;
}

void viewAttributes(const hcl::BodyContent& c, std::string_view text) {
  const size_t size = text.size();
  for (const hcl::AttributeView& a : c.attributes()) {
    checkExtent(a.range(), size);
    checkExtent(a.nameRange(), size);
    // The attribute's range was just checked against the text, so it serves as the outer bound
    // here, then the value for its references, and each reference for its steps.
    if (!within(a.valueRange(), a.range())) __builtin_trap();
    (void)a.expr().isLiteral();
    (void)a.expr().evaluate().value.debugString();
    for (const hcl::ScopeTraversalExpr* t : a.expr().references()) {
      if (!within(t->range, a.valueRange()) || !within(t->rootRange, t->range)) __builtin_trap();
      // Exact, not only inside: a root written without escapes is its own name.
      const std::string_view root = hcl::rangeSource(text, t->rootRange);
      if (root.find('\\') == std::string_view::npos && root != t->root) __builtin_trap();
      for (const hcl::Step& s : t->steps)
        if (!within(s.range, t->range)) __builtin_trap();
    }
  }
}

// The text must be the bytes p was parsed from, because the extents are used as offsets into it.
void viewWalk(std::string_view text, hcl::json::ParseResult p) {
  static const hcl::BodySchema top{{"resource", {"type", "name"}}, {"data", {"type", "name"}},
                                   {"variable", {"name"}}, {"terraform", {}}};
  const size_t size = text.size();
  hcl::Source src = hcl::Source::of(std::move(p));
  hcl::Diagnostics d;
  hcl::BodyContent c = src.body().content(top, d);
  viewAttributes(c, text);
  for (const hcl::BlockView& b : c.blocks()) {
    checkExtent(b.range(), size);
    checkExtent(b.defRange(), size);
    for (size_t i = 0; i < b.labelCount(); ++i) checkExtent(b.labelRange(i), size);
    (void)src.lineAt(b.defRange().start.byte);
    viewAttributes(b.body().content({}, d), text);
  }
  viewAttributes(src.body().attributes(d), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseResult p = parse(text, "f.tf.json");
  (void)hcl::diagnosticsText(p.diags);
  // Malformed or empty input must still give a root: parse errors do not end the run, and the
  // reads below start from it.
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
  // This comes last because the move gives up the document that root and c were read from.
  viewWalk(text, std::move(p));
  return 0;
}
