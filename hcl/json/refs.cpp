// References of JSON expressions: strings read as templates with the native
// parser. Kept apart from expr.cpp so that evaluating JSON needs nothing of
// the native parser.
#include <string>

#include "hcl/json/expr.h"
#include "hcl/parser.h"
#include "hcl/references.h"

namespace hcl::json {

struct References::Piece {
  std::string text;  // the template text the parse points into
  ParsedExpr parsed;
};

References::References() = default;
References::References(References&&) noexcept = default;
References& References::operator=(References&&) noexcept = default;
References::~References() = default;

namespace {

// Only a string holding "${" or "%{" can hold a reference; the others are
// plain literal text as templates.
bool mayHoldTemplate(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if ((s[i] == '$' || s[i] == '%') && s[i + 1] == '{') return true;
  }
  return false;
}

void shiftColumns(Range& r, int32_t line, int32_t by) {
  if (r.start.line == line) r.start.column += by;
  if (r.end.line == line) r.end.column += by;
}

class Collector {
 public:
  Collector(std::string_view filename, std::vector<std::unique_ptr<References::Piece>>& pieces,
            std::vector<const ScopeTraversalExpr*>& out)
      : filename_(filename), pieces_(pieces), out_(out) {}

  void walk(const Node* n) {
    if (!n) return;
    switch (n->kind) {
      case Kind::String: stringRefs(n->text, n->range.start); break;
      case Kind::Array:
        for (const Node* e : n->elements) walk(e);
        break;
      case Kind::Object:
        for (const Member& m : n->members) {
          stringRefs(m.name, m.nameRange.start);
          walk(m.value);
        }
        break;
      default: break;
    }
  }

 private:
  // Parses `s` as a bare template whose first byte sits one byte and one
  // column after `quote`. The native parser reads templates inside heredocs,
  // which differ from a bare template only in their framing, so the string
  // is wrapped in one whose marker cannot occur in it.
  void stringRefs(std::string_view s, Pos quote) {
    if (!mayHoldTemplate(s)) return;
    size_t run = 0, longest = 0;
    for (char c : s) {
      run = c == 'Z' ? run + 1 : 0;
      if (run > longest) longest = run;
    }
    std::string marker = "EOT_" + std::string(longest + 1, 'Z');
    auto piece = std::make_unique<References::Piece>();
    std::string& t = piece->text;
    t.reserve(s.size() + 2 * marker.size() + 6);
    t += "<<";
    t += marker;
    t += '\n';
    const size_t opener = t.size();
    for (size_t i = 0; i < s.size(); ++i) {
      // A lone carriage return ends a heredoc's lexing but is plain text in
      // a bare template; inside an interpolation both reject it. A control
      // byte behaves the same in both places.
      if (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n')) t += '\x01';
      else t += s[i];
    }
    t += '\n';
    t += marker;
    t += '\n';

    Pos first{quote.byte + 1, quote.line, quote.column + 1};
    Pos start{first.byte - static_cast<int64_t>(opener), first.line - 1, 1};
    piece->parsed = parseExpression(t, std::string(filename_), start);
    if (piece->parsed.diags.hasErrors()) return;
    std::vector<const ScopeTraversalExpr*> found = references(piece->parsed.expr);
    if (found.empty()) return;
    // The heredoc puts the text at column 1 of its line; the string's text
    // starts further right.
    const int32_t by = first.column - 1;
    for (const ScopeTraversalExpr* ref : found) {
      // The nodes belong to this piece's arena, created mutable.
      auto* tr = const_cast<ScopeTraversalExpr*>(ref);
      shiftColumns(tr->range, first.line, by);
      shiftColumns(tr->rootRange, first.line, by);
      for (const Step& st : tr->steps) {
        Step& step = const_cast<Step&>(st);
        shiftColumns(step.range, first.line, by);
        if (step.key) shiftColumns(const_cast<Expr*>(step.key)->range, first.line, by);
      }
      out_.push_back(ref);
    }
    pieces_.push_back(std::move(piece));
  }

  std::string_view filename_;
  std::vector<std::unique_ptr<References::Piece>>& pieces_;
  std::vector<const ScopeTraversalExpr*>& out_;
};

}  // namespace

References references(const Node* node, std::string_view filename) {
  References r;
  Collector(filename, r.pieces_, r.list_).walk(node);
  return r;
}

std::optional<ParsedTraversal> absoluteTraversal(const Node* node, std::string_view filename) {
  if (!node || node->kind != Kind::String) return std::nullopt;
  return parseTraversalAbs(node->text, std::string(filename), node->range.start);
}

}  // namespace hcl::json
