#include "helper/part/reader.h"

#include <algorithm>
#include <cstring>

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

Part literalPart(const hcl::LiteralExpr& l, std::string_view source) {
  switch (l.type) {
    case hcl::LiteralType::Number: {
      const std::optional<hcl::Number> n = hcl::parseNumber(l.text);
      return n ? numberValue(n->value, source) : nullValue();
    }
    case hcl::LiteralType::Bool: return boolValue(l.boolValue);
    case hcl::LiteralType::String: return stringValue(hcl::nfc(l.text));
    case hcl::LiteralType::Null:
    case hcl::LiteralType::Unknown: break;
  }
  return nullValue();
}

PartPtr boxed(Part p) { return std::make_unique<Part>(std::move(p)); }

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
  const Level level(depth_);
  if (level.tooDeep()) {
    refuse(kTooDeep);
    return Part("empty");
  }
  switch (e.kind) {
    case ExprKind::ObjectCons:
      return object(e.cast<hcl::ObjectConsExpr>());
    case ExprKind::ScopeTraversal:
    case ExprKind::Index:
    case ExprKind::RelativeTraversal:
    case ExprKind::Splat:
      return ref(e);
    case ExprKind::Parentheses:
      return part(*e.cast<hcl::ParenthesesExpr>().inner);
    case ExprKind::UnaryOp: {
      const auto& u = e.cast<hcl::UnaryOpExpr>();
      const auto* lit = u.operand->as<hcl::LiteralExpr>();
      if (u.op == hcl::UnaryOp::Negate && lit && lit->type == hcl::LiteralType::Number) {
        const std::optional<hcl::Number> n = hcl::parseNumber(lit->text);
        std::string source = "-";
        source += code(*lit);
        return n ? numberValue(-n->value, source) : nullValue();
      }
      refuse("unary operators");
      return Part("empty");
    }
    case ExprKind::For:
      refuse("for expressions");
      return Part("empty");
    case ExprKind::TupleCons: {
      const auto& t = e.cast<hcl::TupleConsExpr>();
      Part list("list");
      list.items.emplace();
      list.items->reserve(t.elements.size());
      for (const hcl::Expr* el : t.elements) list.items->push_back(boxed(part(*el)));
      if (!t.elements.empty()) list.trailing = commaBetween(t.elements.back()->range.end.byte, e.range.end.byte - 1);
      return list;
    }
    case ExprKind::TemplateWrap: {
      Part templ("template");
      templ.parts.emplace();
      templ.parts->push_back(boxed(part(*e.cast<hcl::TemplateWrapExpr>().wrapped)));
      return templ;
    }
    case ExprKind::Literal:
      return literalPart(e.cast<hcl::LiteralExpr>(), code(e));
    case ExprKind::FunctionCall: {
      const auto& c = e.cast<hcl::FunctionCallExpr>();
      Part call("call");
      call.fn = c.name;
      call.args.emplace();
      call.args->reserve(c.args.size());
      for (const hcl::Expr* a : c.args) call.args->push_back(boxed(part(*a)));
      call.expand = c.expandFinal;
      return call;
    }
    case ExprKind::Conditional: {
      const auto& c = e.cast<hcl::ConditionalExpr>();
      Part cond("cond");
      cond.test = boxed(part(*c.condition));
      cond.then = boxed(part(*c.trueResult));
      cond.otherwise = boxed(part(*c.falseResult));
      return cond;
    }
    case ExprKind::BinaryOp: {
      const auto& b = e.cast<hcl::BinaryOpExpr>();
      Part op("op");
      op.op = hcl::binaryOpText(b.op);
      op.left = boxed(part(*b.lhs));
      op.right = boxed(part(*b.rhs));
      return op;
    }
    case ExprKind::Template: {
      const auto& t = e.cast<hcl::TemplateExpr>();
      if (t.isStringLiteral()) {
        const auto& lit = t.parts[0]->cast<hcl::LiteralExpr>();
        return lit.type == hcl::LiteralType::String ? stringValue(hcl::nfc(lit.text)) : literalPart(lit, {});
      }
      Part templ("template");
      templ.parts.emplace();
      templ.parts->reserve(t.parts.size());
      for (const hcl::Expr* piece : t.parts) templ.parts->push_back(boxed(part(*piece)));
      return templ;
    }
    default:
      refuse("this spelling");
      return Part("empty");
  }
}

Part Reader::object(const hcl::ObjectConsExpr& o) {
  Part map("map");
  map.entries.emplace();
  map.entries->reserve(o.items.size());
  for (size_t i = 0; i < o.items.size(); ++i) {
    const hcl::ObjectItem& item = o.items[i];
    std::optional<std::string> key = mapKey(*item.key);
    if (!key) {
      refuse("this spelling");
      return Part("empty");
    }
    Entry& entry = map.entries->emplace_back();
    entry.quoted = !hcl::keywordOf(item.key) && hcl::validIdentifier(*key);
    entry.key = std::move(*key);
    entry.value = boxed(part(*item.value));
    if (i == 0) {
      const uint32_t from = item.key->range.end.byte, to = item.value->range.start.byte;
      const size_t start = std::min<size_t>(from, text_.size()), end = std::min<size_t>(to, text_.size());
      map.colon = end > start && std::memchr(text_.data() + start, ':', end - start) != nullptr;
    } else if (i == 1) {
      map.commas = commaBetween(o.items[0].value->range.end.byte, item.key->range.start.byte);
    }
  }
  if (!o.items.empty()) map.trailing = commaBetween(o.items.back().value->range.end.byte, o.range.end.byte - 1);
  return map;
}

Part Reader::ref(const hcl::Expr& e) {
  const Level level(depth_);
  if (level.tooDeep()) {
    refuse(kTooDeep);
    return Part("empty");
  }
  switch (e.kind) {
    case ExprKind::ScopeTraversal: {
      const auto& t = e.cast<hcl::ScopeTraversalExpr>();
      Part node("ref");
      node.ref = t.root;
      steps(node, t.steps);
      return node;
    }
    case ExprKind::RelativeTraversal: {
      const auto& t = e.cast<hcl::RelativeTraversalExpr>();
      Part node = ref(*t.source);
      steps(node, t.steps);
      return node;
    }
    case ExprKind::Index: {
      const auto& x = e.cast<hcl::IndexExpr>();
      Part node = ref(*x.collection);
      if (plainRef(node)) {
        node.index = boxed(part(*x.key));
      } else {
        refuse("nested indexes");
      }
      return node;
    }
    case ExprKind::Splat: {
      const auto& s = e.cast<hcl::SplatExpr>();
      const uint32_t marker = s.markerRange.start.byte;
      if (s.attrOnly || (marker < text_.size() && text_[marker] == '.')) {
        refuse("legacy splats");
        return Part("empty");
      }
      // values(r)[*] of a for_each resource is how a splat over its
      // instances is written; the printer puts the wrapper back.
      const hcl::Expr* source = s.source;
      if (const auto* c = source->as<hcl::FunctionCallExpr>();
          c && c->name == "values" && c->args.size() == 1 && !c->expandFinal && forEach_ &&
          forEach_(code(*c->args[0]))) {
        source = c->args[0];
      }
      Part node = ref(*source);
      if (plainRef(node)) {
        node.splat = true;
      } else {
        refuse("nested indexes");
      }
      if (s.each == s.item || s.each->kind == ExprKind::AnonSymbol) return node;
      if (const auto* t = s.each->as<hcl::RelativeTraversalExpr>(); t && t->source->kind == ExprKind::AnonSymbol) {
        steps(node, t->steps);
        return node;
      }
      refuse("nested indexes");
      return Part("empty");
    }
    default:
      refuse("nested indexes");
      return Part("empty");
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
      node.index = boxed(key ? literalPart(*key, {}) : nullValue());
    } else {
      refuse("nested indexes");
    }
  }
}

// ---------------------------------------------------------------------------

namespace {

using hcl::TokenType;

// Walks a token list without its newline tokens.
class Cursor {
 public:
  explicit Cursor(const hcl::Tokens& t) : t_(t) { skip(); }
  bool done() const { return i_ >= t_.size(); }
  TokenType type() const { return t_.type(i_); }
  std::string_view bytes() const { return t_.bytes(i_); }
  void next() {
    ++i_;
    skip();
  }

 private:
  void skip() {
    while (i_ < t_.size() && t_.type(i_) == TokenType::Newline) ++i_;
  }
  const hcl::Tokens& t_;
  size_t i_ = 0;
};

bool sameTokens(const hcl::Tokens& a, const hcl::Tokens& b) {
  Cursor x(a), y(b);
  for (; !x.done() && !y.done(); x.next(), y.next())
    if (x.type() != y.type() || x.bytes() != y.bytes()) return false;
  return x.done() && y.done();
}

size_t openParens(const hcl::Tokens& t) {
  size_t n = 0;
  for (size_t i = 0; i < t.size(); ++i) n += t.type(i) == TokenType::OParen;
  return n;
}

}  // namespace

PartOf partOf(const hcl::Expr& e, std::string_view text, const ForEach& forEach) {
  Reader reader(text, forEach);
  const hcl::Tokens user = hcl::lex(reader.code(e));
  for (size_t i = 0; i < user.size(); ++i) {
    switch (user.type(i)) {
      case TokenType::Comment: return {std::nullopt, "comments"};
      case TokenType::OHeredoc: return {std::nullopt, "heredocs"};
      case TokenType::TemplateControl: return {std::nullopt, "template directives"};
      default: break;
    }
  }
  Part tree = reader.part(e);
  if (!reader.reason().empty()) return {std::nullopt, reader.reason()};
  Printer printer(forEach);
  const std::string printed = printer.print(&tree, "");
  const hcl::Tokens back = hcl::lex(printed);
  if (!printer.error() && sameTokens(user, back)) return {std::move(tree), {}};
  return {std::nullopt, openParens(back) < openParens(user) ? "parentheses" : "this spelling"};
}

}  // namespace tfh::part
