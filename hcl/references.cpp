#include "hcl/references.h"

#include <algorithm>
#include <utility>

namespace hcl {
namespace {

enum class Op : uint8_t { Visit, OpenScope, CloseScope };

// Whether an expression can be passed over unvisited: a literal, or a
// quoted string with no interpolation (the most common attribute values).
bool refersToNothing(const Expr* e) {
  if (!e) return true;
  switch (e->kind) {
    case ExprKind::Literal:
    case ExprKind::AnonSymbol:
    case ExprKind::SyntaxError:
      return true;
    case ExprKind::Template:
      return e->cast<TemplateExpr>().isStringLiteral();
    default:
      return false;
  }
}

// What an object key refers through: nothing for a literal name (a bare
// word, unless it was parenthesised), else its wrapped expression.
const Expr* keyChild(const ObjectConsKeyExpr& k) {
  const Expr* w = k.wrapped;
  if (k.forceNonLiteral || !w) return w;
  if (w->kind == ExprKind::ScopeTraversal) return w->cast<ScopeTraversalExpr>().steps.empty() ? nullptr : w;
  if (w->kind == ExprKind::ObjectConsKey && keywordOf(&k)) return nullptr;
  return w;
}

// An explicit work stack keeps deep trees off the call stack. Each step
// visits one expression: the traversals among its first children are taken
// at once, the first child that needs a visit of its own is visited next
// without the stack, and only the children after it are pushed (in
// reverse, so that they come off in source order). Chains of one child
// and leaves cost no push at all.
class Walker {
 public:
  using Item = ReferenceFinder::Item;

  Walker(std::vector<Item>& stack, std::vector<std::string_view>& scope,
         std::vector<const ScopeTraversalExpr*>& out)
      : stack_(stack), scope_(scope), out_(out) {
    stack_.clear();
    scope_.clear();
  }

  void run(const Expr* e) {
    for (;;) {
      while (e) e = step(e);
      for (;;) {
        if (stack_.empty()) return;
        const Item it = stack_.back();
        stack_.pop_back();
        if (it.op == static_cast<uint8_t>(Op::Visit)) {
          e = it.e;
          break;
        }
        const auto& f = it.e->cast<ForExpr>();
        if (it.op == static_cast<uint8_t>(Op::OpenScope)) {
          if (!f.keyVar.empty()) scope_.push_back(f.keyVar);
          if (!f.valVar.empty()) scope_.push_back(f.valVar);
        } else {
          const size_t n = (f.keyVar.empty() ? 0 : 1) + (f.valVar.empty() ? 0 : 1);
          scope_.resize(scope_.size() - n);
        }
      }
    }
  }

 private:
  std::vector<Item>& stack_;
  std::vector<std::string_view>& scope_;  // variables of the enclosing for expressions
  std::vector<const ScopeTraversalExpr*>& out_;

  void take(const Expr* e) {
    const auto& t = e->cast<ScopeTraversalExpr>();
    if (scope_.empty() || std::find(scope_.begin(), scope_.end(), t.root) == scope_.end()) out_.push_back(&t);
  }
  void mark(const Expr* e, Op op) { stack_.push_back(Item{e, static_cast<uint8_t>(op)}); }
  void push(const Expr* e) {
    if (!refersToNothing(e)) mark(e, Op::Visit);
  }

  // Whether a child is done with where it stands: nothing to visit, or a
  // traversal, taken now.
  bool settled(const Expr* c) {
    if (refersToNothing(c)) return true;
    if (c->kind != ExprKind::ScopeTraversal) return false;
    take(c);
    return true;
  }

  // The children of one expression in order; the next one to visit is
  // returned.
  const Expr* inOrder(const Expr* const* kids, size_t n) {
    size_t i = 0;
    while (i < n && settled(kids[i])) ++i;
    if (i == n) return nullptr;
    for (size_t j = n; --j > i;) push(kids[j]);
    return kids[i];
  }
  const Expr* one(const Expr* c) { return settled(c) ? nullptr : c; }
  const Expr* two(const Expr* a, const Expr* b) {
    const Expr* kids[2] = {a, b};
    return inOrder(kids, 2);
  }

  const Expr* items(const ObjectConsExpr& x) {
    const size_t n = x.items.size();
    for (size_t i = 0; i < n; ++i) {
      const ObjectItem& item = x.items[i];
      const Expr* key = item.key ? keyChild(*item.key) : nullptr;
      const bool keyDone = settled(key);
      if (keyDone && settled(item.value)) continue;
      for (size_t j = n; --j > i;) {
        push(x.items[j].value);
        push(x.items[j].key ? keyChild(*x.items[j].key) : nullptr);
      }
      if (keyDone) return item.value;
      push(item.value);
      return key;
    }
    return nullptr;
  }

  const Expr* step(const Expr* e) {
    switch (e->kind) {
      case ExprKind::Literal:
      case ExprKind::AnonSymbol:
      case ExprKind::SyntaxError:
        return nullptr;
      case ExprKind::ScopeTraversal:
        take(e);
        return nullptr;
      case ExprKind::Template: {
        const auto& parts = e->cast<TemplateExpr>().parts;
        return inOrder(parts.begin(), parts.size());
      }
      case ExprKind::TemplateWrap: return one(e->cast<TemplateWrapExpr>().wrapped);
      case ExprKind::TemplateJoin: return one(e->cast<TemplateJoinExpr>().tuple);
      case ExprKind::Parentheses: return one(e->cast<ParenthesesExpr>().inner);
      case ExprKind::RelativeTraversal: return one(e->cast<RelativeTraversalExpr>().source);
      case ExprKind::Index: {
        const auto& x = e->cast<IndexExpr>();
        return two(x.collection, x.key);
      }
      case ExprKind::Splat: {
        const auto& x = e->cast<SplatExpr>();
        return two(x.source, x.each);
      }
      case ExprKind::FunctionCall: {
        const auto& args = e->cast<FunctionCallExpr>().args;
        return inOrder(args.begin(), args.size());
      }
      case ExprKind::UnaryOp: return one(e->cast<UnaryOpExpr>().operand);
      case ExprKind::BinaryOp: {
        const auto& x = e->cast<BinaryOpExpr>();
        return two(x.lhs, x.rhs);
      }
      case ExprKind::Conditional: {
        const auto& x = e->cast<ConditionalExpr>();
        const Expr* kids[3] = {x.condition, x.trueResult, x.falseResult};
        return inOrder(kids, 3);
      }
      case ExprKind::TupleCons: {
        const auto& elements = e->cast<TupleConsExpr>().elements;
        return inOrder(elements.begin(), elements.size());
      }
      case ExprKind::ObjectCons: return items(e->cast<ObjectConsExpr>());
      case ExprKind::ObjectConsKey: return one(keyChild(e->cast<ObjectConsKeyExpr>()));
      case ExprKind::For: {
        const auto& f = e->cast<ForExpr>();
        // The collection is outside the for's scope; the rest is inside it.
        mark(e, Op::CloseScope);
        push(f.condExpr);
        push(f.valExpr);
        push(f.keyExpr);
        mark(e, Op::OpenScope);
        return one(f.collection);
      }
    }
    return nullptr;
  }
};

}  // namespace

std::vector<const ScopeTraversalExpr*> references(const Expr* e) {
  ReferenceFinder finder;
  finder.of(e);
  return std::move(finder.out_);
}

void ReferenceFinder::walk(const Expr* e) {
  Walker walker(stack_, scope_, out_);
  walker.run(e);
}

}  // namespace hcl
