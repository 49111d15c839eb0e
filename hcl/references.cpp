#include "hcl/references.h"

#include <algorithm>
#include <utility>

namespace hcl {
namespace {

enum class Op : uint8_t { Visit, OpenScope, CloseScope };

// An explicit work stack keeps deep trees off the call stack. The walker
// works in lists it is given (emptied first), which a finder keeps.
template <class Item>
class Walker {
 public:
  Walker(std::vector<Item>& stack, std::vector<std::string_view>& scope,
         std::vector<const ScopeTraversalExpr*>& out)
      : stack_(stack), scope_(scope), out_(out) {
    stack_.clear();
    scope_.clear();
    out_.clear();
  }

  void run(const Expr* root) {
    push(root);
    while (!stack_.empty()) {
      Item it = stack_.back();
      stack_.pop_back();
      switch (static_cast<Op>(it.op)) {
        case Op::Visit:
          visit(it.e);
          break;
        case Op::OpenScope: {
          const auto& f = static_cast<const Expr*>(it.e)->cast<ForExpr>();
          if (!f.keyVar.empty()) scope_.push_back(f.keyVar);
          if (!f.valVar.empty()) scope_.push_back(f.valVar);
          break;
        }
        case Op::CloseScope: {
          const auto& f = static_cast<const Expr*>(it.e)->cast<ForExpr>();
          size_t n = (f.keyVar.empty() ? 0 : 1) + (f.valVar.empty() ? 0 : 1);
          scope_.resize(scope_.size() - n);
          break;
        }
      }
    }
  }

 private:
  std::vector<Item>& stack_;
  std::vector<std::string_view>& scope_;  // variables of the enclosing for expressions
  std::vector<const ScopeTraversalExpr*>& out_;

  void mark(const Expr* e, Op op) { stack_.push_back(Item{e, static_cast<uint8_t>(op)}); }
  // A literal refers to nothing: it is not visited at all.
  void push(const Expr* e) {
    if (e && e->kind != ExprKind::Literal) mark(e, Op::Visit);
  }
  // Children go on the stack in reverse so that they are visited in order.
  void pushAll(const Span<const Expr*>& s) {
    for (size_t i = s.size(); i-- > 0;) push(s[i]);
  }

  void visit(const Expr* e) {
    switch (e->kind) {
      case ExprKind::Literal:
      case ExprKind::AnonSymbol:
      case ExprKind::SyntaxError:
        return;
      case ExprKind::ScopeTraversal: {
        const auto& t = e->cast<ScopeTraversalExpr>();
        if (std::find(scope_.begin(), scope_.end(), t.root) == scope_.end()) out_.push_back(&t);
        return;
      }
      case ExprKind::Template: pushAll(e->cast<TemplateExpr>().parts); return;
      case ExprKind::TemplateWrap: push(e->cast<TemplateWrapExpr>().wrapped); return;
      case ExprKind::TemplateJoin: push(e->cast<TemplateJoinExpr>().tuple); return;
      case ExprKind::Parentheses: push(e->cast<ParenthesesExpr>().inner); return;
      case ExprKind::RelativeTraversal: push(e->cast<RelativeTraversalExpr>().source); return;
      case ExprKind::Index: {
        const auto& x = e->cast<IndexExpr>();
        push(x.key);
        push(x.collection);
        return;
      }
      case ExprKind::Splat: {
        const auto& x = e->cast<SplatExpr>();
        push(x.each);
        push(x.source);
        return;
      }
      case ExprKind::FunctionCall: pushAll(e->cast<FunctionCallExpr>().args); return;
      case ExprKind::UnaryOp: push(e->cast<UnaryOpExpr>().operand); return;
      case ExprKind::BinaryOp: {
        const auto& x = e->cast<BinaryOpExpr>();
        push(x.rhs);
        push(x.lhs);
        return;
      }
      case ExprKind::Conditional: {
        const auto& x = e->cast<ConditionalExpr>();
        push(x.falseResult);
        push(x.trueResult);
        push(x.condition);
        return;
      }
      case ExprKind::TupleCons: pushAll(e->cast<TupleConsExpr>().elements); return;
      case ExprKind::ObjectCons: {
        const auto& x = e->cast<ObjectConsExpr>();
        for (size_t i = x.items.size(); i-- > 0;) {
          push(x.items[i].value);
          push(x.items[i].key);
        }
        return;
      }
      case ExprKind::ObjectConsKey: {
        const auto& k = e->cast<ObjectConsKeyExpr>();
        if (!keywordOf(&k)) push(k.wrapped);  // a literal name refers to nothing
        return;
      }
      case ExprKind::For: {
        const auto& f = e->cast<ForExpr>();
        // The collection is outside the for's scope; the rest is inside it.
        mark(e, Op::CloseScope);
        push(f.condExpr);
        push(f.valExpr);
        push(f.keyExpr);
        mark(e, Op::OpenScope);
        push(f.collection);
        return;
      }
    }
  }
};

}  // namespace

std::vector<const ScopeTraversalExpr*> references(const Expr* e) {
  ReferenceFinder finder;
  finder.of(e);
  return std::move(finder.out_);
}

const std::vector<const ScopeTraversalExpr*>& ReferenceFinder::of(const Expr* e) {
  // Most attributes hold a literal or a lone traversal: those are answered
  // without the walk's stack. No for expression encloses the root.
  if (!e || e->kind == ExprKind::Literal) {
    out_.clear();
    return out_;
  }
  if (e->kind == ExprKind::ScopeTraversal) {
    out_.assign(1, &e->cast<ScopeTraversalExpr>());
    return out_;
  }
  Walker<Item> walker(stack_, scope_, out_);
  walker.run(e);
  return out_;
}

}  // namespace hcl
