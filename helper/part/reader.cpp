#include "helper/part/reader.h"

#include <algorithm>
#include <cstring>

#include "hcl/byte_scan.h"
#include "hcl/ident.h"
#include "hcl/lexer.h"
#include "hcl/value.h"
#include "helper/doc/document.h"
#include "helper/part/printer.h"
#include "helper/part/text.h"

namespace tfh::part {

namespace {

using hcl::ExprKind;

// Counts one level of the reading; past the bound the level is refused.
class Level {
 public:
  Level(int& depth) : depth_(depth) { ++depth_; }
  ~Level() { --depth_; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  bool tooDeep() const { return depth_ > kMaxPartDepth; }

 private:
  int& depth_;
};

constexpr std::string_view kTooDeep = "deep nesting";

// The string of a literal in normalisation form C (ASCII is already).
void setLiteralString(Part& out, std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return setString(out, hcl::nfc(text));
  }
  setString(out, text);
}

void setLiteral(Part& out, const hcl::LiteralExpr& l, std::string_view source) {
  switch (l.type) {
    case hcl::LiteralType::Number:
      // Plain digits are their own JSON and canonical text.
      if (plainInteger(source) && source == l.text) {
        out.kind = "value";
        out.value = source;
        return;
      }
      if (const std::optional<hcl::Number> n = hcl::parseNumber(l.text)) return setNumber(out, n->value, source);
      break;
    case hcl::LiteralType::Bool:
      out.kind = "value";
      out.value = l.boolValue ? "true" : "false";
      return;
    case hcl::LiteralType::String:
      return setLiteralString(out, l.text);
    case hcl::LiteralType::Null:
    case hcl::LiteralType::Unknown:
      break;
  }
  out.kind = "value";
  out.value = "null";
}

bool plainRef(const Part& p) { return p.kind == "ref" && !p.index && !p.splat; }

}  // namespace

std::string_view Reader::code(const hcl::Expr& e) const {
  const size_t start = std::min<size_t>(e.range.start.byte, text_.size());
  const size_t end = std::max(start, std::min<size_t>(e.range.end.byte, text_.size()));
  return text_.substr(start, end - start);
}

bool Reader::commaBetween(uint32_t from, uint32_t to) const {
  const size_t start = std::min<size_t>(from, text_.size());
  const size_t end = std::min<size_t>(to, text_.size());
  return end > start && std::memchr(text_.data() + start, ',', end - start) != nullptr;
}

Part Reader::part(const hcl::Expr& e) {
  Part p;
  read(e, p);
  return p;
}

Part Reader::object(const hcl::ObjectConsExpr& o) {
  Part p;
  readObject(o, p);
  return p;
}

Part Reader::ref(const hcl::Expr& e) {
  Part p;
  readRef(e, p);
  return p;
}

PartPtr Reader::readNew(const hcl::Expr& e) {
  auto p = std::make_unique<Part>();
  read(e, *p);
  return p;
}

void Reader::refuseAs(std::string_view why, Part& out) {
  refuse(why);
  out = Part("empty");
}

void Reader::read(const hcl::Expr& e, Part& out) {
  const Level level(depth_);
  if (level.tooDeep()) return refuseAs(kTooDeep, out);
  switch (e.kind) {
    case ExprKind::ObjectCons:
      return readObject(e.cast<hcl::ObjectConsExpr>(), out);
    case ExprKind::ScopeTraversal:
    case ExprKind::Index:
    case ExprKind::RelativeTraversal:
    case ExprKind::Splat:
      return readRef(e, out);
    case ExprKind::Parentheses:
      return read(*e.cast<hcl::ParenthesesExpr>().inner, out);
    case ExprKind::UnaryOp: {
      const auto& u = e.cast<hcl::UnaryOpExpr>();
      const auto* lit = u.operand->as<hcl::LiteralExpr>();
      if (u.op == hcl::UnaryOp::Negate && lit && lit->type == hcl::LiteralType::Number) {
        std::string source = "-";
        source += code(*lit);
        if (const std::optional<hcl::Number> n = hcl::parseNumber(lit->text)) return setNumber(out, -n->value, source);
        out.kind = "value";
        out.value = "null";
        return;
      }
      return refuseAs("unary operators", out);
    }
    case ExprKind::For:
      return refuseAs("for expressions", out);
    case ExprKind::TupleCons: {
      const auto& t = e.cast<hcl::TupleConsExpr>();
      out.kind = "list";
      out.items.emplace();
      out.items->reserve(t.elements.size());
      for (const hcl::Expr* el : t.elements) out.items->push_back(readNew(*el));
      if (!t.elements.empty()) out.trailing = commaBetween(t.elements.back()->range.end.byte, e.range.end.byte - 1);
      return;
    }
    case ExprKind::TemplateWrap:
      out.kind = "template";
      out.parts.emplace();
      out.parts->push_back(readNew(*e.cast<hcl::TemplateWrapExpr>().wrapped));
      return;
    case ExprKind::Literal:
      return setLiteral(out, e.cast<hcl::LiteralExpr>(), code(e));
    case ExprKind::FunctionCall: {
      const auto& c = e.cast<hcl::FunctionCallExpr>();
      out.kind = "call";
      out.fn = c.name;
      out.args.emplace();
      out.args->reserve(c.args.size());
      for (const hcl::Expr* a : c.args) out.args->push_back(readNew(*a));
      out.expand = c.expandFinal;
      return;
    }
    case ExprKind::Conditional: {
      const auto& c = e.cast<hcl::ConditionalExpr>();
      out.kind = "cond";
      out.test = readNew(*c.condition);
      out.then = readNew(*c.trueResult);
      out.otherwise = readNew(*c.falseResult);
      return;
    }
    case ExprKind::BinaryOp: {
      const auto& b = e.cast<hcl::BinaryOpExpr>();
      out.kind = "op";
      out.op = hcl::binaryOpText(b.op);
      out.left = readNew(*b.lhs);
      out.right = readNew(*b.rhs);
      return;
    }
    case ExprKind::Template: {
      const auto& t = e.cast<hcl::TemplateExpr>();
      if (t.isStringLiteral()) {
        const auto& lit = t.parts[0]->cast<hcl::LiteralExpr>();
        return setLiteral(out, lit, {});
      }
      out.kind = "template";
      out.parts.emplace();
      out.parts->reserve(t.parts.size());
      for (const hcl::Expr* piece : t.parts) out.parts->push_back(readNew(*piece));
      return;
    }
    default:
      return refuseAs("this spelling", out);
  }
}

void Reader::readObject(const hcl::ObjectConsExpr& o, Part& out) {
  out.kind = "map";
  out.entries.emplace();
  out.entries->reserve(o.items.size());
  for (size_t i = 0; i < o.items.size(); ++i) {
    const hcl::ObjectItem& item = o.items[i];
    std::optional<std::string> key = mapKey(*item.key);
    if (!key) return refuseAs("this spelling", out);
    Entry& entry = out.entries->emplace_back();
    entry.quoted = !hcl::keywordOf(item.key) && hcl::validIdentifier(*key);
    entry.key = std::move(*key);
    entry.value = readNew(*item.value);
    if (i == 0) {
      const uint32_t from = item.key->range.end.byte, to = item.value->range.start.byte;
      const size_t start = std::min<size_t>(from, text_.size()), end = std::min<size_t>(to, text_.size());
      out.colon = end > start && std::memchr(text_.data() + start, ':', end - start) != nullptr;
    } else if (i == 1) {
      out.commas = commaBetween(o.items[0].value->range.end.byte, item.key->range.start.byte);
    }
  }
  if (!o.items.empty()) out.trailing = commaBetween(o.items.back().value->range.end.byte, o.range.end.byte - 1);
}

void Reader::readRef(const hcl::Expr& e, Part& out) {
  const Level level(depth_);
  if (level.tooDeep()) return refuseAs(kTooDeep, out);
  switch (e.kind) {
    case ExprKind::ScopeTraversal: {
      const auto& t = e.cast<hcl::ScopeTraversalExpr>();
      out.kind = "ref";
      if (t.root.empty()) {
        out.ref.reserve(code(e).size());  // the names and dots, at most
        return steps(out, t.steps);
      }
      // The root and the attribute steps that follow it are the dotted
      // reference: its length is summed first so that it is written once,
      // in one piece; the other steps go the usual way.
      size_t size = t.root.size(), attrs = 0;
      for (; attrs < t.steps.size() && t.steps[attrs].kind == hcl::StepKind::Attr; ++attrs)
        size += 1 + t.steps[attrs].name.size();
      out.ref.resize(size);
      char* at = out.ref.data();
      std::memcpy(at, t.root.data(), t.root.size());
      at += t.root.size();
      for (size_t i = 0; i < attrs; ++i) {
        const std::string_view name = t.steps[i].name;
        *at++ = '.';
        if (!name.empty()) std::memcpy(at, name.data(), name.size());
        at += name.size();
      }
      if (attrs < t.steps.size()) steps(out, hcl::spanOver(t.steps.begin() + attrs, t.steps.size() - attrs));
      return;
    }
    case ExprKind::RelativeTraversal: {
      const auto& t = e.cast<hcl::RelativeTraversalExpr>();
      readRef(*t.source, out);
      return steps(out, t.steps);
    }
    case ExprKind::Index: {
      const auto& x = e.cast<hcl::IndexExpr>();
      readRef(*x.collection, out);
      if (plainRef(out)) {
        out.index = readNew(*x.key);
      } else {
        refuse("nested indexes");
      }
      return;
    }
    case ExprKind::Splat: {
      const auto& s = e.cast<hcl::SplatExpr>();
      const uint32_t marker = s.markerRange.start.byte;
      if (s.attrOnly || (marker < text_.size() && text_[marker] == '.')) return refuseAs("legacy splats", out);
      // values(r)[*] of a for_each resource is how a splat over its
      // instances is written; the printer puts the wrapper back.
      const hcl::Expr* source = s.source;
      if (const auto* c = source->as<hcl::FunctionCallExpr>();
          c && c->name == "values" && c->args.size() == 1 && !c->expandFinal && *forEach_ &&
          (*forEach_)(code(*c->args[0]))) {
        source = c->args[0];
      }
      readRef(*source, out);
      if (plainRef(out)) {
        out.splat = true;
      } else {
        refuse("nested indexes");
      }
      if (s.each == s.item || s.each->kind == ExprKind::AnonSymbol) return;
      if (const auto* t = s.each->as<hcl::RelativeTraversalExpr>(); t && t->source->kind == ExprKind::AnonSymbol)
        return steps(out, t->steps);
      return refuseAs("nested indexes", out);
    }
    default:
      return refuseAs("nested indexes", out);
  }
}

void Reader::steps(Part& node, const hcl::Span<hcl::Step>& steps) {
  for (const hcl::Step& s : steps) {
    if (s.kind == hcl::StepKind::Attr) {
      std::string& to = node.index || node.splat ? node.path : node.ref;
      if (!to.empty()) to += '.';
      to += s.name;
    } else if (plainRef(node)) {
      const auto* key = s.key ? s.key->as<hcl::LiteralExpr>() : nullptr;
      node.index = std::make_unique<Part>();
      if (key) {
        setLiteral(*node.index, *key, {});
      } else {
        *node.index = nullValue();
      }
    } else {
      refuse("nested indexes");
    }
  }
}

// ---------------------------------------------------------------------------

namespace {

using hcl::TokenType;

// Tokens [begin, end) of a list, end-of-input excluded, walked without
// their newline tokens.
struct TokenSpan {
  const hcl::Tokens* toks;
  size_t begin;
  size_t end;

  static TokenSpan whole(const hcl::Tokens& t) { return TokenSpan{&t, 0, t.empty() ? 0 : t.size() - 1}; }
  // The tokens of the file's text that lie within [from, to).
  static TokenSpan within(const hcl::Tokens& t, size_t from, size_t to) {
    const auto offsetAt = [&t](size_t i) { return static_cast<size_t>(t.baseByte()) + t.offset(i); };
    size_t lo = 0, hi = t.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (offsetAt(mid) < from) lo = mid + 1; else hi = mid;
    }
    size_t e = lo;
    while (e < t.size() && t.type(e) != TokenType::Eof && offsetAt(e) < to) ++e;
    return TokenSpan{&t, lo, e};
  }
};

bool sameTokens(const TokenSpan& a, const TokenSpan& b) {
  size_t i = a.begin, j = b.begin;
  for (;;) {
    while (i < a.end && a.toks->type(i) == TokenType::Newline) ++i;
    while (j < b.end && b.toks->type(j) == TokenType::Newline) ++j;
    if (i == a.end || j == b.end) return i == a.end && j == b.end;
    if (a.toks->type(i) != b.toks->type(j) || a.toks->bytes(i) != b.toks->bytes(j)) return false;
    ++i;
    ++j;
  }
}

size_t openParens(const TokenSpan& s) {
  size_t n = 0;
  for (size_t i = s.begin; i < s.end; ++i) n += s.toks->type(i) == TokenType::OParen;
  return n;
}

// Whether the text may hold a comment, a heredoc or a directive: it does
// not when it has none of "#", "//", "/*", "<<" and "%{". Every expression's
// bytes go through here, most of them without one of the four signs.
bool mayHoldCodeOnly(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  size_t i = 0;
  for (;;) {
    i = hcl::scan::scanRun(
        p, i, n,
#if HCL_SSE2
        [](__m128i v) {
          using hcl::scan::eqByte;
          return hcl::scan::maskOf(_mm_or_si128(_mm_or_si128(eqByte(v, '#'), eqByte(v, '/')),
                                                _mm_or_si128(eqByte(v, '<'), eqByte(v, '%'))));
        },
#else
        0,
#endif
        [](unsigned char c) { return c == '#' || c == '/' || c == '<' || c == '%'; });
    if (i + 1 >= n) return i < n && p[i] == '#';
    const char c = p[i], d = p[i + 1];
    if (c == '#' || (c == '/' && (d == '/' || d == '*')) || (c == '<' && d == '<') || (c == '%' && d == '{'))
      return true;
    ++i;
  }
}

const char* codeOnlyToken(const TokenSpan& s) {
  for (size_t i = s.begin; i < s.end; ++i) {
    switch (s.toks->type(i)) {
      case TokenType::Comment: return "comments";
      case TokenType::OHeredoc: return "heredocs";
      case TokenType::TemplateControl: return "template directives";
      default: break;
    }
  }
  return nullptr;
}

// The source's tokens: those of the file when the caller has them and the
// source is long, else the source lexed on its own (the same tokens: an
// expression starts the lexer afresh).
class SourceTokens {
 public:
  SourceTokens(const hcl::Expr& e, std::string_view src, const hcl::Tokens* file)
      : e_(e), src_(src), file_(file) {}
  const TokenSpan& get() {
    if (!span_) {
      // A short text is lexed again: its bytes are at hand, while a search
      // of a large file's tokens reaches memory that has left the caches.
      if (file_ && src_.size() > 4096) {
        span_ = TokenSpan::within(*file_, e_.range.start.byte, e_.range.end.byte);
      } else {
        own_ = hcl::lex(src_);
        span_ = TokenSpan::whole(own_);
      }
    }
    return *span_;
  }

 private:
  const hcl::Expr& e_;
  std::string_view src_;
  const hcl::Tokens* file_;
  hcl::Tokens own_;
  std::optional<TokenSpan> span_;
};

}  // namespace

PartOf partOf(const hcl::Expr& e, std::string_view text, const ForEach& forEach, const hcl::Tokens* fileTokens) {
  Reader reader(text, forEach, Reader::Borrow{});
  const std::string_view src = reader.code(e);
  // Every return is of r, which is built in the caller's place: the result
  // is not moved (a node is large).
  PartOf r;
  const auto refuse = [&r](std::string_view why) {
    r.part.reset();
    r.reason = why;
  };
  // The source's tokens are looked at when needed: first for the reasons
  // they give (which win over the reader's), else only for a tree that
  // prints back with other bytes. A heredoc's first token is its opener.
  const auto* templ = e.as<hcl::TemplateExpr>();
  const auto* wrap = e.as<hcl::TemplateWrapExpr>();
  if ((templ && templ->heredoc) || (wrap && wrap->heredoc)) {
    refuse("heredocs");
    return r;
  }
  SourceTokens user(e, src, fileTokens);
  if (mayHoldCodeOnly(src)) {
    if (const char* why = codeOnlyToken(user.get())) {
      refuse(why);
      return r;
    }
  }
  reader.read(e, r.part.emplace());
  if (!reader.reason().empty()) {
    refuse(reader.reason());
    return r;
  }
  Printer printer(forEach, Printer::ParsedNames{});
  // One buffer per thread for the printed texts, which are only compared.
  thread_local std::string printed;
  printed.clear();
  printer.printInto(&*r.part, "", printed);
  // (A buffer grown by one huge expression is not kept.)
  struct Trim {
    ~Trim() {
      if (printed.capacity() > (1u << 20)) std::string().swap(printed);
    }
  } trim;
  const bool printedOk = !printer.error();
  if (printedOk && printed == src) return r;
  const hcl::Tokens back = hcl::lex(printed);
  const TokenSpan backSpan = TokenSpan::whole(back);
  if (printedOk && sameTokens(user.get(), backSpan)) return r;
  refuse(openParens(backSpan) < openParens(user.get()) ? "parentheses" : "this spelling");
  return r;
}

}  // namespace tfh::part
