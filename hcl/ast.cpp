#include "hcl/ast.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace hcl {

Arena::~Arena() {
  Chunk* c = head_;
  while (c) {
    Chunk* next = c->next;
    ::operator delete(c);
    c = next;
  }
}

void Arena::rewind(Mark m) {
  used_ = m.used;
  if (head_ == m.head) {
    cur_ = m.cur;
    return;
  }
  // The newest chunk is kept, empty, for what comes next (a caller that
  // rewinds often would otherwise get and free a chunk each time it crosses
  // a chunk's end); the ones between it and the mark's are let go. The
  // mark's own chunk keeps what it held before the mark, its end unused.
  Chunk* c = head_->next;
  while (c != m.head) {
    Chunk* next = c->next;
    ::operator delete(c);
    c = next;
  }
  head_->next = c;
  cur_ = reinterpret_cast<char*>(head_) + sizeof(Chunk);
}

void* Arena::allocateSlow(size_t size, size_t align) {
  uintptr_t p = 0, aligned = 0;
  {
    size_t need = size + align + sizeof(Chunk);
    size_t chunkSize = nextChunk_ > need ? nextChunk_ : need;
    // Chunks grow to 1 MiB: the unused end of the last one stays small
    // beside the tree of a large text.
    if (nextChunk_ < 1024 * 1024) nextChunk_ *= 2;
    // From operator new like every other allocation, so that memory
    // accounting sees the tree too.
    void* mem = ::operator new(chunkSize);
    auto* c = static_cast<Chunk*>(mem);
    c->next = head_;
    c->size = chunkSize;
    head_ = c;
    cur_ = static_cast<char*>(mem) + sizeof(Chunk);
    end_ = static_cast<char*>(mem) + chunkSize;
    p = reinterpret_cast<uintptr_t>(cur_);
    aligned = (p + (align - 1)) & ~uintptr_t(align - 1);
  }
  cur_ = reinterpret_cast<char*>(aligned + size);
  used_ += size;
  return reinterpret_cast<void*>(aligned);
}

std::string_view Arena::copy(std::string_view s) {
  if (s.empty()) return {};
  char* d = static_cast<char*>(allocate(s.size(), 1));
  std::memcpy(d, s.data(), s.size());
  return std::string_view(d, s.size());
}

std::string_view exprKindName(ExprKind k) {
  switch (k) {
    case ExprKind::Literal: return "Literal";
    case ExprKind::Template: return "Template";
    case ExprKind::TemplateWrap: return "TemplateWrap";
    case ExprKind::TemplateJoin: return "TemplateJoin";
    case ExprKind::ScopeTraversal: return "ScopeTraversal";
    case ExprKind::RelativeTraversal: return "RelativeTraversal";
    case ExprKind::Index: return "Index";
    case ExprKind::Splat: return "Splat";
    case ExprKind::AnonSymbol: return "AnonSymbol";
    case ExprKind::Parentheses: return "Parentheses";
    case ExprKind::UnaryOp: return "UnaryOp";
    case ExprKind::BinaryOp: return "BinaryOp";
    case ExprKind::Conditional: return "Conditional";
    case ExprKind::FunctionCall: return "FunctionCall";
    case ExprKind::TupleCons: return "TupleCons";
    case ExprKind::ObjectCons: return "ObjectCons";
    case ExprKind::ObjectConsKey: return "ObjectConsKey";
    case ExprKind::For: return "For";
    case ExprKind::SyntaxError: return "SyntaxError";
  }
  return "?";
}

std::string_view binaryOpText(BinaryOp op) {
  switch (op) {
    case BinaryOp::Or: return "||";
    case BinaryOp::And: return "&&";
    case BinaryOp::Equal: return "==";
    case BinaryOp::NotEqual: return "!=";
    case BinaryOp::Less: return "<";
    case BinaryOp::LessOrEqual: return "<=";
    case BinaryOp::Greater: return ">";
    case BinaryOp::GreaterOrEqual: return ">=";
    case BinaryOp::Add: return "+";
    case BinaryOp::Subtract: return "-";
    case BinaryOp::Multiply: return "*";
    case BinaryOp::Divide: return "/";
    case BinaryOp::Modulo: return "%";
  }
  return "?";
}

std::optional<std::string_view> keywordOf(const Expr* e) {
  if (!e) return std::nullopt;
  switch (e->kind) {
    case ExprKind::ScopeTraversal: {
      const auto& t = e->cast<ScopeTraversalExpr>();
      if (t.steps.empty()) return t.root;
      return std::nullopt;
    }
    case ExprKind::Literal: {
      const auto& l = e->cast<LiteralExpr>();
      if (l.type == LiteralType::Bool || l.type == LiteralType::Null) return l.text;
      return std::nullopt;
    }
    case ExprKind::ObjectConsKey: {
      const auto& k = e->cast<ObjectConsKeyExpr>();
      if (k.forceNonLiteral) return std::nullopt;
      return keywordOf(k.wrapped);
    }
    default:
      return std::nullopt;
  }
}

const Attribute* Body::attribute(std::string_view name) const {
  for (const auto& a : attributes)
    if (a.name == name) return &a;
  return nullptr;
}

}  // namespace hcl
