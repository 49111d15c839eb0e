// Lexes and parses arbitrary bytes as a configuration, as a lone expression
// and as an absolute traversal, and collects references.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hcl/lexer.h"
#include "hcl/parser.h"
#include "hcl/references.h"

namespace {

void walkBody(const hcl::Body& b, size_t& n) {
  for (const auto& a : b.attributes) n += hcl::references(a.expr).size();
  for (const auto& blk : b.blocks) walkBody(blk.body, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  hcl::Tokens toks = hcl::lex(text);
  hcl::Diagnostics lexDiags;
  hcl::checkTokens(toks, lexDiags);

  hcl::File f = hcl::parseConfig(text, "fuzz.tf");
  size_t n = 0;
  walkBody(f.body, n);

  hcl::ParsedExpr e = hcl::parseExpression(text, "fuzz", hcl::Pos{7, 2, 3});
  n += hcl::references(e.expr).size();
  (void)hcl::keywordOf(e.expr);

  hcl::ParsedTraversal t = hcl::parseTraversalAbs(text, "fuzz");
  (void)t;
  (void)n;
  return 0;
}
