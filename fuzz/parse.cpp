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

#include <cstdlib>

namespace {

// The tokens cover the text in order: only blanks (and a leading byte order
// mark) lie between them, and each token's bytes are its range's bytes.
void checkTiling(std::string_view text, const hcl::Tokens& toks) {
  size_t off = text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (const auto& t : toks) {
    size_t s = static_cast<size_t>(t.range.start.byte), e = static_cast<size_t>(t.range.end.byte);
    if (s < off || e < s || e > text.size()) std::abort();
    for (size_t k = off; k < s; ++k)
      if (text[k] != ' ' && text[k] != '\t') std::abort();
    if (t.bytes.data() != text.data() + s || t.bytes.size() != e - s) std::abort();
    off = e;
  }
  if (off != text.size() || toks.empty() || toks.back().type != hcl::TokenType::Eof) std::abort();
}

// The fast loops give what the general step gives, token for token.
void checkFastLoops(std::string_view text, const hcl::Tokens& toks) {
  const hcl::Tokens slow = hcl::lexStepByStep(text);
  if (slow.size() != toks.size()) std::abort();
  for (size_t i = 0; i < toks.size(); ++i) {
    if (slow.type(i) != toks.type(i) || slow.offset(i) != toks.offset(i) || slow.length(i) != toks.length(i) ||
        !(slow.range(i) == toks.range(i)) || slow.endsInLineBreak(i) != toks.endsInLineBreak(i) ||
        slow.plainAscii(i) != toks.plainAscii(i))
      std::abort();
  }
}

void checkRange(std::string_view text, const hcl::Extent& r) {
  if (r.end.byte < r.start.byte || r.end.byte > text.size()) std::abort();
}

// Diagnostic positions lie in the text, their lines and columns worked out.
void checkDiags(std::string_view text, int64_t base, const hcl::Diagnostics& ds) {
  for (const auto& d : ds.items) {
    for (const auto& r : {d.subject, d.context}) {
      if (!r) continue;
      if (r->start.byte < base || r->end.byte < r->start.byte ||
          r->end.byte > base + static_cast<int64_t>(text.size()) || r->start.line < 1 || r->start.column < 1)
        std::abort();
    }
  }
}

void checkBody(std::string_view text, const hcl::Body& b) {
  for (const auto& a : b.attributes) {
    checkRange(text, a.range);
    checkRange(text, a.expr->range);
  }
  for (const auto& blk : b.blocks) {
    checkRange(text, blk.range);
    checkBody(text, blk.body);
  }
}

void walkBody(std::string_view text, const hcl::Body& b, const hcl::File& f, size_t& n) {
  for (const auto& a : b.attributes) {
    n += hcl::references(a.expr).size();
    const hcl::EvalResult r = hcl::evaluate(a.expr, &f.diags, &f.tokens);
    checkDiags(text, 0, r.diags);
    n += r.diags.items.size();
  }
  for (const auto& blk : b.blocks) walkBody(text, blk.body, f, n);
}

// Walks each top-level block as it is passed and lets the parser drop it:
// what it sees, and what the body keeps after it, must be the same blocks
// as a plain parse holds (the dropped trees' room reused under it).
struct Dropping final : hcl::TopBlockSink {
  Dropping(std::string_view text, const hcl::File& plain) : text(text), plain(plain) {}
  bool dropsBlocks() const override { return true; }
  void block(const hcl::Block& b) override {
    checkBody(text, b.body);
    if (seen >= plain.body.blocks.size()) std::abort();
    const hcl::Block& want = plain.body.blocks[seen++];
    if (b.type != want.type || b.closeBraceRange.end.byte != want.closeBraceRange.end.byte ||
        b.body.attributes.size() != want.body.attributes.size() || b.body.blocks.size() != want.body.blocks.size())
      std::abort();
  }
  std::string_view text;
  const hcl::File& plain;
  size_t seen = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  hcl::Tokens toks = hcl::lex(text);
  checkTiling(text, toks);
  checkFastLoops(text, toks);
  hcl::Diagnostics lexDiags;
  hcl::checkTokens(toks, lexDiags);

  hcl::File f = hcl::parseConfig(text, "fuzz.tf");
  size_t n = 0;
  checkBody(text, f.body);
  checkDiags(text, 0, f.diags);
  walkBody(text, f.body, f, n);
  {
    Dropping d(text, f);
    hcl::File g = hcl::parseConfig(text, "fuzz.tf", {}, &d);
    if (d.seen + g.body.blocks.size() != f.body.blocks.size()) std::abort();
  }

  hcl::ParsedExpr e = hcl::parseExpression(text, "fuzz", hcl::Pos{7, 2, 3});
  n += hcl::references(e.expr).size();
  (void)hcl::keywordOf(e.expr);
  checkDiags(text, 7, e.diags);
  n += hcl::evaluate(e.expr, &e.diags, &e.tokens).diags.items.size();

  hcl::ParsedTraversal t = hcl::parseTraversalAbs(text, "fuzz");
  (void)t;
  (void)n;
  return 0;
}
