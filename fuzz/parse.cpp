// Lexes and parses arbitrary bytes as a configuration, as a lone expression
// and as an absolute traversal, collects references and evaluates the
// expressions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hcl/eval.h"
#include "hcl/lexer.h"
#include "hcl/parser.h"
#include "hcl/references.h"

namespace {

void walkBody(const hcl::Body& b, const hcl::Diagnostics& diags, size_t& n) {
  for (const auto& a : b.attributes) {
    n += hcl::references(a.expr).size();
    n += hcl::evaluate(a.expr, &diags).diags.items.size();
  }
  for (const auto& blk : b.blocks) walkBody(blk.body, diags, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  hcl::Tokens toks = hcl::lex(text);
  hcl::Diagnostics lexDiags;
  hcl::checkTokens(toks, lexDiags);

  hcl::File f = hcl::parseConfig(text, "fuzz.tf");
  size_t n = 0;
  walkBody(f.body, f.diags, n);

  hcl::ParsedExpr e = hcl::parseExpression(text, "fuzz", hcl::Pos{7, 2, 3});
  n += hcl::references(e.expr).size();
  (void)hcl::keywordOf(e.expr);
  n += hcl::evaluate(e.expr, &e.diags).diags.items.size();

  hcl::ParsedTraversal t = hcl::parseTraversalAbs(text, "fuzz");
  (void)t;
  (void)n;
  return 0;
}
