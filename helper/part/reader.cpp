#include "helper/part/reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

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

bool plainRef(const Part& p) { return p.kind == Kind::ref && !p.index && !p.splat; }

// The reading itself, for one call of partOf. The first reason recorded is
// the answer: nothing is read after it (the tree is dropped anyway).
class Reader {
 public:
  Reader(std::string_view text, const ForEach& forEach, Room room) : text_(text), forEach_(forEach), room_(room) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The expression's source bytes (its offsets clamped to the text).
  std::string_view code(const hcl::Expr& e) const {
    const size_t start = std::min<size_t>(e.range.start.byte, text_.size());
    const size_t end = std::max(start, std::min<size_t>(e.range.end.byte, text_.size()));
    return text_.substr(start, end - start);
  }

  // The node of an expression, built in place; an "empty" node where a
  // reason was recorded.
  void read(const hcl::Expr& e, Part& out);

  std::string_view reason() const { return reason_; }

 private:
  void refuse(std::string_view why) {
    if (reason_.empty()) reason_ = why;
  }
  // Records the reason and makes the node an "empty" one.
  void refuseAs(std::string_view why, Part& out) {
    refuse(why);
    out = Part{};
  }
  const Part* readNew(const hcl::Expr& e) {
    Part& p = room_.node(Kind::empty);
    read(e, p);
    return &p;
  }
  void readObject(const hcl::ObjectConsExpr& o, Part& out);
  // References: a traversal, an index, a splat.
  void readRef(const hcl::Expr& e, Part& out);
  // Applies traversal steps to a "ref" node.
  void steps(Part& node, const hcl::Span<hcl::Step>& steps);
  void setLiteral(Part& out, const hcl::LiteralExpr& l, std::string_view source);
  void setLiteralString(Part& out, std::string_view s);

  // Whether the bytes lie in the text, where a node may point.
  bool inText(std::string_view s) const {
    const auto at = reinterpret_cast<uintptr_t>(s.data()), base = reinterpret_cast<uintptr_t>(text_.data());
    return at >= base && at - base <= text_.size() && s.size() <= text_.size() - (at - base);
  }
  // The bytes as a node keeps them: in place when they lie in the text,
  // else copied into the room.
  std::string_view held(std::string_view s) {
    if (s.empty()) return {};
    return inText(s) ? s : room_.keep(s);
  }
  // `head` with the names of n attribute steps after it, each after a "."
  // (none before the first when `head` is empty): the text itself when the
  // source spells them so, else one copy.
  std::string_view dotted(std::string_view head, const hcl::Step* names, size_t n);

  // Whether a "," lies in the text between the two offsets.
  bool commaBetween(uint32_t from, uint32_t to) const {
    const size_t start = std::min<size_t>(from, text_.size());
    const size_t end = std::min<size_t>(to, text_.size());
    return end > start && std::memchr(text_.data() + start, ',', end - start) != nullptr;
  }

  std::string_view text_;
  const ForEach& forEach_;
  Room room_;
  std::string_view reason_;
  int depth_ = 0;
};

void Reader::setLiteralString(Part& out, std::string_view s) {
  // A string the source spells in quotes with nothing to escape is its own
  // JSON text.
  if (!s.empty() && inText(s)) {
    const size_t at = static_cast<size_t>(s.data() - text_.data());
    if (at > 0 && at + s.size() < text_.size() && text_[at - 1] == '"' && text_[at + s.size()] == '"' &&
        escapeFree(s)) {
      out.kind = Kind::value;
      out.value = text_.substr(at - 1, s.size() + 2);
      return;
    }
  }
  // In normalisation form C (ASCII is already).
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return setString(room_, out, hcl::nfc(s));
  }
  setString(room_, out, s);
}

void Reader::setLiteral(Part& out, const hcl::LiteralExpr& l, std::string_view source) {
  switch (l.type) {
    case hcl::LiteralType::Number:
      // Plain digits are their own JSON and canonical text.
      if (plainInteger(source) && source == l.text) {
        out.kind = Kind::value;
        out.value = held(source);
        return;
      }
      if (const std::optional<hcl::Number> n = hcl::parseNumber(l.text)) return setNumber(room_, out, n->value, source);
      break;
    case hcl::LiteralType::Bool:
      out.kind = Kind::value;
      out.value = l.boolValue ? "true" : "false";
      return;
    case hcl::LiteralType::String:
      return setLiteralString(out, l.text);
    case hcl::LiteralType::Null:
    case hcl::LiteralType::Unknown:
      break;
  }
  setNull(out);
}

std::string_view Reader::dotted(std::string_view head, const hcl::Step* names, size_t n) {
  if (n == 0) return head;
  // Spelled in the text: each name right after a "." that follows the last.
  std::string_view first = head.empty() ? names[0].name : head;
  bool spelled = !first.empty() && inText(first);
  const char* end = first.data() + first.size();
  for (size_t i = head.empty() ? 1 : 0; spelled && i < n; ++i) {
    const std::string_view name = names[i].name;
    spelled = !name.empty() && name.data() == end + 1 && inText(std::string_view(end, name.size() + 1)) && *end == '.';
    end = name.data() + name.size();
  }
  if (spelled) return std::string_view(first.data(), static_cast<size_t>(end - first.data()));
  // Else written once, in one piece.
  size_t size = head.size();
  for (size_t i = 0; i < n; ++i) size += names[i].name.size() + 1;
  char* d = room_.bytes(size);
  char* at = d;
  if (!head.empty()) std::memcpy(at, head.data(), head.size());
  at += head.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string_view name = names[i].name;
    if (at != d) *at++ = '.';
    if (!name.empty()) std::memcpy(at, name.data(), name.size());
    at += name.size();
  }
  return std::string_view(d, static_cast<size_t>(at - d));
}

void Reader::read(const hcl::Expr& e, Part& out) {
  if (!reason_.empty()) return;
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
        if (const std::optional<hcl::Number> n = hcl::parseNumber(lit->text))
          return setNumber(room_, out, -n->value, source);
        return setNull(out);
      }
      return refuseAs("unary operators", out);
    }
    case ExprKind::For:
      return refuseAs("for expressions", out);
    case ExprKind::TupleCons: {
      const auto& t = e.cast<hcl::TupleConsExpr>();
      out.kind = Kind::list;
      out.items = room_.list<const Part*>(t.elements.size());
      for (size_t i = 0; i < t.elements.size(); ++i) out.items[i] = readNew(*t.elements[i]);
      if (!t.elements.empty()) out.trailing = commaBetween(t.elements.back()->range.end.byte, e.range.end.byte - 1);
      return;
    }
    case ExprKind::TemplateWrap:
      out.kind = Kind::templ;
      out.parts = room_.list<const Part*>(1);
      out.parts[0] = readNew(*e.cast<hcl::TemplateWrapExpr>().wrapped);
      return;
    case ExprKind::Literal:
      return setLiteral(out, e.cast<hcl::LiteralExpr>(), code(e));
    case ExprKind::FunctionCall: {
      const auto& c = e.cast<hcl::FunctionCallExpr>();
      out.kind = Kind::call;
      out.fn = held(c.name);
      out.args = room_.list<const Part*>(c.args.size());
      for (size_t i = 0; i < c.args.size(); ++i) out.args[i] = readNew(*c.args[i]);
      out.expand = c.expandFinal;
      return;
    }
    case ExprKind::Conditional: {
      const auto& c = e.cast<hcl::ConditionalExpr>();
      out.kind = Kind::cond;
      out.test = readNew(*c.condition);
      out.then = readNew(*c.trueResult);
      out.otherwise = readNew(*c.falseResult);
      return;
    }
    case ExprKind::BinaryOp: {
      const auto& b = e.cast<hcl::BinaryOpExpr>();
      out.kind = Kind::op;
      out.op = hcl::binaryOpText(b.op);  // a constant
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
      out.kind = Kind::templ;
      out.parts = room_.list<const Part*>(t.parts.size());
      for (size_t i = 0; i < t.parts.size(); ++i) out.parts[i] = readNew(*t.parts[i]);
      return;
    }
    default:
      return refuseAs("this spelling", out);
  }
}

void Reader::readObject(const hcl::ObjectConsExpr& o, Part& out) {
  out.kind = Kind::map;
  out.entries = room_.list<Entry>(o.items.size());
  for (size_t i = 0; i < o.items.size(); ++i) {
    const hcl::ObjectItem& item = o.items[i];
    Entry& entry = out.entries[i];
    // A bare name is its own key, never quoted.
    if (const std::optional<std::string_view> name = hcl::keywordOf(item.key)) {
      entry.key = held(*name);
    } else {
      const std::optional<std::string> key = mapKey(*item.key);
      if (!key) return refuseAs("this spelling", out);
      entry.quoted = hcl::validIdentifier(*key);
      entry.key = held(*key);
    }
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
  if (!reason_.empty()) return;
  const Level level(depth_);
  if (level.tooDeep()) return refuseAs(kTooDeep, out);
  switch (e.kind) {
    case ExprKind::ScopeTraversal: {
      const auto& t = e.cast<hcl::ScopeTraversalExpr>();
      out.kind = Kind::ref;
      // The root and the attribute steps that follow it are the dotted
      // reference, set in one piece; the other steps go the usual way.
      size_t attrs = 0;
      while (attrs < t.steps.size() && t.steps[attrs].kind == hcl::StepKind::Attr) ++attrs;
      if (t.root.empty()) {
        out.ref = dotted({}, t.steps.begin(), attrs);
      } else {
        out.ref = dotted(held(t.root), t.steps.begin(), attrs);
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
          c && c->name == "values" && c->args.size() == 1 && !c->expandFinal && forEach_ &&
          forEach_(code(*c->args[0]))) {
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
  for (size_t i = 0; i < steps.size() && reason_.empty();) {
    const hcl::Step& s = steps[i];
    if (s.kind == hcl::StepKind::Attr) {
      // A run of names, joined on at once.
      size_t n = 1;
      while (i + n < steps.size() && steps[i + n].kind == hcl::StepKind::Attr) ++n;
      std::string_view& to = node.index || node.splat ? node.path : node.ref;
      to = dotted(to, &s, n);
      i += n;
      continue;
    }
    if (plainRef(node)) {
      const auto* key = s.key ? s.key->as<hcl::LiteralExpr>() : nullptr;
      Part& index = room_.node(Kind::value);
      if (key) {
        setLiteral(index, *key, {});
      } else {
        setNull(index);
      }
      node.index = &index;
    } else {
      refuse("nested indexes");
    }
    ++i;
  }
}

}  // namespace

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

// What the reader makes of such a traversal (its root and names views of
// the text, joined in place as `dotted` joins them) and the check accepts
// without printing: one "ref" node whose text is the whole source.
std::string_view spelledReference(const hcl::Expr& e, std::string_view text) {
  const auto* t = e.as<hcl::ScopeTraversalExpr>();
  if (!t || t->root.empty()) return {};
  const size_t start = std::min<size_t>(e.range.start.byte, text.size());
  const size_t end = std::max(start, std::min<size_t>(e.range.end.byte, text.size()));
  const char* const first = text.data() + start;
  const char* const last = text.data() + end;
  if (t->root.data() != first || t->root.size() > end - start) return {};
  const char* at = first + t->root.size();
  for (const hcl::Step& s : t->steps) {
    // Each name right after a "." that follows the one before.
    if (s.kind != hcl::StepKind::Attr || s.name.empty() || at == last || *at != '.' || s.name.data() != at + 1 ||
        s.name.size() > static_cast<size_t>(last - at - 1))
      return {};
    at = s.name.data() + s.name.size();
  }
  if (at != last) return {};
  const std::string_view ref(first, end - start);
  return keywordRoot(ref) ? std::string_view() : ref;
}

namespace {

// The reading and the check of one expression, its nodes in `room`.
void readInto(PartOf& r, const hcl::Expr& e, std::string_view text, const ForEach& forEach, Room room,
              const hcl::Tokens* fileTokens) {
  if (const std::string_view ref = spelledReference(e, text); !ref.empty()) {
    Part& root = room.node(Kind::ref);
    root.ref = ref;
    r.part = &root;
    return;
  }
  Reader reader(text, forEach, room);
  const std::string_view src = reader.code(e);
  const auto refuse = [&r](std::string_view why) {
    r.part = nullptr;
    r.reason = why;
  };
  // The source's tokens are looked at when needed: first for the reasons
  // they give (which win over the reader's), else only for a tree that
  // prints back with other tokens. A heredoc's first token is its opener.
  const auto* templ = e.as<hcl::TemplateExpr>();
  const auto* wrap = e.as<hcl::TemplateWrapExpr>();
  if ((templ && templ->heredoc) || (wrap && wrap->heredoc)) return refuse("heredocs");
  SourceTokens user(e, src, fileTokens);
  if (mayHoldCodeOnly(src)) {
    if (const char* why = codeOnlyToken(user.get())) return refuse(why);
  }
  Part& root = room.node(Kind::empty);
  reader.read(e, root);
  if (!reader.reason().empty()) return refuse(reader.reason());
  r.part = &root;
  // A lone reference that is the source's own text prints as that text
  // (the printer writes a plain reference as it stands): nothing to compare.
  if (root.kind == Kind::ref && !root.index && !root.splat && root.path.empty() && root.ref.data() == src.data() &&
      root.ref.size() == src.size() && !keywordRoot(root.ref))
    return;
  Printer printer(forEach, Printer::ParsedNames{});
  // One buffer per thread for the printed texts, which are only compared.
  thread_local std::string printed;
  printed.clear();
  printer.printInto(&root, "", printed);
  // (A buffer grown by one huge expression is not kept.)
  struct Trim {
    ~Trim() {
      if (printed.capacity() > (1u << 20)) std::string().swap(printed);
    }
  } trim;
  const bool printedOk = !printer.error();
  if (printedOk && (printed == src || sameBarSpacing(printed, src))) return;
  const hcl::Tokens back = hcl::lex(printed);
  const TokenSpan backSpan = TokenSpan::whole(back);
  if (printedOk && sameTokens(user.get(), backSpan)) return;
  refuse(openParens(backSpan) < openParens(user.get()) ? "parentheses" : "this spelling");
}

}  // namespace

PartOf partOf(const hcl::Expr& e, std::string_view text, const ForEach& forEach, const hcl::Tokens* fileTokens) {
  PartOf r;
  readInto(r, e, text, forEach, r.tree.room(), fileTokens);
  r.tree.setRoot(r.part);
  return r;
}

PartOf partOf(const hcl::Expr& e, std::string_view text, const ForEach& forEach, Room room,
              const hcl::Tokens* fileTokens) {
  PartOf r;
  readInto(r, e, text, forEach, room, fileTokens);
  return r;
}

}  // namespace tfh::part
