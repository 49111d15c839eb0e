// References of JSON expressions: strings read as templates with the native
// parser. Kept apart from expr.cpp so that evaluating JSON needs nothing of
// the native parser.
#include <memory>
#include <string>

#include "hcl/json/expr.h"
#include "hcl/parser.h"
#include "hcl/references.h"

namespace hcl::json {

bool mayHoldTemplate(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if ((s[i] == '$' || s[i] == '%') && s[i + 1] == '{') return true;
  }
  return false;
}

void References::addCopy(const ScopeTraversalExpr& t) {
  ScopeTraversalExpr& c = traversals_.emplace_back(t);
  c.root = keep(t.root);
  if (!t.steps.empty()) {
    auto steps = std::make_unique<Step[]>(t.steps.size());
    for (size_t i = 0; i < t.steps.size(); ++i) {
      Step s = t.steps[i];
      s.name = keep(s.name);
      if (s.key) {
        if (const LiteralExpr* lit = s.key->as<LiteralExpr>()) {
          LiteralExpr& k = keys_.emplace_back(*lit);
          k.text = keep(lit->text);
          s.key = &k;
        } else {
          s.key = nullptr;  // index keys of traversals are always literals
        }
      }
      steps[i] = s;
    }
    c.steps = spanOver<Step>(steps.get(), t.steps.size());
    steps_.push_back(std::move(steps));
  }
  list_.push_back(&c);
}

namespace {

class Collector {
 public:
  Collector(std::string_view filename, References& out) : filename_(filename), out_(out) {}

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
    std::string t;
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
    ParsedExpr parsed = parseExpression(t, std::string(filename_), start);
    if (parsed.diags.hasErrors()) return;
    // The copies outlive this parse.
    for (const ScopeTraversalExpr* ref : hcl::references(parsed.expr)) out_.addCopy(*ref);
  }

  std::string_view filename_;
  References& out_;
};

}  // namespace

References references(const Node* node, std::string_view filename) {
  References r;
  Collector(filename, r).walk(node);
  return r;
}

std::optional<ParsedTraversal> absoluteTraversal(const Node* node, std::string_view filename) {
  if (!node || node->kind != Kind::String) return std::nullopt;
  return parseTraversalAbs(node->text, std::string(filename), node->range.start);
}

}  // namespace hcl::json
