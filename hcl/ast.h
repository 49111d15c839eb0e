// Syntax trees of the native syntax: expressions, bodies, blocks.
//
// Expression nodes are plain structs tagged by `ExprKind`; a visitor
// switches on `kind` and casts with `as<T>()` (or `cast<T>()` when the kind
// is known). Nodes, child arrays and decoded strings live in an `Arena` owned
// by the parse result; string views point either into the arena or into the
// parsed text, which the caller keeps alive. Nodes are never freed one by one.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hcl/diagnostic.h"
#include "hcl/pos.h"
#include "hcl/token.h"

namespace hcl {

// ---------------------------------------------------------------------------
// Arena

// A bump allocator for trivially destructible objects.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // `align` is a power of two.
  void* allocate(size_t size, size_t align) {
    auto p = reinterpret_cast<uintptr_t>(cur_);
    uintptr_t aligned = (p + (align - 1)) & ~uintptr_t(align - 1);
    if (cur_ == nullptr || aligned + size > reinterpret_cast<uintptr_t>(end_)) return allocateSlow(size, align);
    cur_ = reinterpret_cast<char*>(aligned + size);
    used_ += size;
    return reinterpret_cast<void*>(aligned);
  }

  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  // A copy of the bytes that lives as long as the arena.
  std::string_view copy(std::string_view s);

  size_t bytesUsed() const { return used_; }

  // A point to come back to: rewind() lets go of everything allocated
  // after it, so a caller done with a part of the tree can reuse its room.
  // Nothing allocated after the mark may be used once it is rewound.
  struct Mark {
    const void* head;
    char* cur;
    size_t used;
  };
  Mark mark() const { return Mark{head_, cur_, used_}; }
  void rewind(Mark m);

 private:
  struct Chunk {
    Chunk* next;
    size_t size;
  };
  void* allocateSlow(size_t size, size_t align);  // with a new chunk

  Chunk* head_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t used_ = 0;
  size_t nextChunk_ = 16 * 1024;
};

// A read-only array held by an arena.
template <class T>
struct Span {
  const T* data_ = nullptr;
  uint32_t size_ = 0;

  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const { return data_[i]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }
};

// A span over n items kept elsewhere (which must outlive it).
template <class T>
Span<T> spanOver(const T* data, size_t n) {
  Span<T> s;
  s.data_ = data;
  s.size_ = static_cast<uint32_t>(n);
  return s;
}

template <class T>
Span<T> arenaSpan(Arena& a, const T* src, size_t n) {
  static_assert(std::is_trivially_copyable_v<T>);
  Span<T> s;
  if (n == 0) return s;
  T* d = static_cast<T*>(a.allocate(sizeof(T) * n, alignof(T)));
  if (n == 1) std::memcpy(static_cast<void*>(d), src, sizeof(T));  // a fixed size: no library call
  else std::memcpy(static_cast<void*>(d), src, sizeof(T) * n);
  s.data_ = d;
  s.size_ = static_cast<uint32_t>(n);
  return s;
}

// ---------------------------------------------------------------------------
// Expressions

enum class ExprKind : uint8_t {
  Literal,            // LiteralExpr
  Template,           // TemplateExpr
  TemplateWrap,       // TemplateWrapExpr
  TemplateJoin,       // TemplateJoinExpr
  ScopeTraversal,     // ScopeTraversalExpr
  RelativeTraversal,  // RelativeTraversalExpr
  Index,              // IndexExpr
  Splat,              // SplatExpr
  AnonSymbol,         // AnonSymbolExpr
  Parentheses,        // ParenthesesExpr
  UnaryOp,            // UnaryOpExpr
  BinaryOp,           // BinaryOpExpr
  Conditional,        // ConditionalExpr
  FunctionCall,       // FunctionCallExpr
  TupleCons,          // TupleConsExpr
  ObjectCons,         // ObjectConsExpr
  ObjectConsKey,      // ObjectConsKeyExpr
  For,                // ForExpr
  SyntaxError,        // SyntaxErrorExpr
};

std::string_view exprKindName(ExprKind k);

struct Expr {
  ExprKind kind;
  Extent range;  // the node's whole source range

  template <class T>
  const T* as() const {
    return kind == T::Kind ? static_cast<const T*>(this) : nullptr;
  }
  // The caller knows the kind; debug builds check that it does.
  template <class T>
  const T& cast() const {
    assert(kind == T::Kind);
    return *static_cast<const T*>(this);
  }
};

enum class LiteralType : uint8_t {
  Number,   // `text` is the number's source text (always well-formed)
  Bool,     // `boolValue`; `text` is "true" or "false"
  Null,     // `text` is "null"
  String,   // a template's literal part; `text` is the decoded string
  Unknown,  // a placeholder: a failed term, an invalid number (`text` is its source)
};

struct LiteralExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::Literal;
  LiteralType type;
  bool boolValue;
  std::string_view text;
};

// A quoted string or heredoc. Literal parts are String LiteralExprs with their
// own ranges; interpolations are their inner expressions (ranges without "${"
// and "}"); an %{if} directive is a ConditionalExpr of two TemplateExprs and a
// %{for} directive is a TemplateJoinExpr. Never empty: a template without
// content has one empty String literal part.
struct TemplateExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::Template;
  Span<const Expr*> parts;
  bool heredoc;  // written as a heredoc
  bool flush;    // "<<-" heredoc
  Extent openRange;   // the opening quote, or the heredoc opener (with its line break)
  Extent closeRange;  // the closing quote, or the closing-marker line; empty when missing
  // True when the template is exactly one literal part (a plain string).
  bool isStringLiteral() const {
    return parts.size() == 1 && parts[0]->kind == ExprKind::Literal;
  }
};

// A template that is exactly one interpolation, as in "${x}": its value is
// the inner expression's value, unconverted.
struct TemplateWrapExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::TemplateWrap;
  const Expr* wrapped;
  bool heredoc;
  bool flush;
  Extent openRange;
  Extent closeRange;
};

struct ForExpr;

// The strings of a template %{for} directive joined; `tuple` is a ForExpr
// whose value expression is the body template.
struct TemplateJoinExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::TemplateJoin;
  const ForExpr* tuple;
};

enum class StepKind : uint8_t {
  Attr,   // .name            range: dot to end of name
  Index,  // [key] or .N      range: "[" to "]", or dot to end of digits
};

struct Step {
  StepKind kind;
  bool legacy;              // Index written as ".N"
  Extent range;
  std::string_view name;    // Attr: the name
  const Expr* key;          // Index: a LiteralExpr (Number, Bool, Null, String or Unknown)
};

// A root name followed by attribute and literal-index steps: `a.b[0]["k"]`.
// The root itself is not in `steps`.
struct ScopeTraversalExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::ScopeTraversal;
  std::string_view root;
  Extent rootRange;
  Span<Step> steps;
};

// Steps applied to another expression: `f(x).y`, `(a).b`, `a[b].c`.
struct RelativeTraversalExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::RelativeTraversal;
  const Expr* source;
  Span<Step> steps;
};

// `coll[key]` with a key that is not a literal.
struct IndexExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::Index;
  const Expr* collection;
  const Expr* key;
  Extent openRange;     // "["
  Extent bracketRange;  // "[" to "]"
};

struct AnonSymbolExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::AnonSymbol;
};

// `src[*]...` or `src.*...`. `each` is evaluated per element with `item`
// standing for the element: `item` itself, or a RelativeTraversalExpr over it.
struct SplatExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::Splat;
  const Expr* source;
  const Expr* each;
  const AnonSymbolExpr* item;
  Extent markerRange;  // "[*]" or ".*"
  bool attrOnly;      // written ".*"
};

struct ParenthesesExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::Parentheses;
  const Expr* inner;
  Extent openRange;
  Extent closeRange;
};

enum class UnaryOp : uint8_t { Negate, Not };

struct UnaryOpExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::UnaryOp;
  UnaryOp op;
  const Expr* operand;
  Extent symbolRange;
};

enum class BinaryOp : uint8_t {
  Or, And,
  Equal, NotEqual,
  Less, LessOrEqual, Greater, GreaterOrEqual,
  Add, Subtract,
  Multiply, Divide, Modulo,
};

std::string_view binaryOpText(BinaryOp op);  // "||", "&&", "==", ...

struct BinaryOpExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::BinaryOp;
  BinaryOp op;
  const Expr* lhs;
  const Expr* rhs;
  Extent opRange;
};

// `c ? t : f`, and also a template %{if} directive.
struct ConditionalExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::Conditional;
  const Expr* condition;
  const Expr* trueResult;
  const Expr* falseResult;
};

struct FunctionCallExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::FunctionCall;
  std::string_view name;  // with "::" between the parts: "provider::aws::arn_parse"
  Extent nameRange;        // all the name's parts
  Span<const Expr*> args;
  bool expandFinal;       // the last argument is followed by "..."
  Extent openParenRange;
  Extent closeParenRange;  // empty, at the end of what was read, when the call was never closed
};

struct TupleConsExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::TupleCons;
  Span<const Expr*> elements;
  Extent openRange;
  Extent closeRange;
};

struct ObjectConsKeyExpr;

struct ObjectItem {
  const ObjectConsKeyExpr* key;
  const Expr* value;
  Extent equalsRange;  // the "=" or ":"
};

struct ObjectConsExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::ObjectCons;
  Span<ObjectItem> items;
  Extent openRange;
  Extent closeRange;
};

// The wrapper around every object key. `forceNonLiteral` is set when the key
// was written in parentheses: `{(k) = v}` takes the value of k.
struct ObjectConsKeyExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::ObjectConsKey;
  const Expr* wrapped;
  bool forceNonLiteral;
};

// `[for k, v in coll : val if cond]` or `{for k, v in coll : key => val... if cond}`.
struct ForExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::For;
  std::string_view keyVar;  // empty when only one variable was given
  std::string_view valVar;
  Extent keyVarRange;
  Extent valVarRange;
  const Expr* collection;
  const Expr* keyExpr;   // object form only; null for tuples
  const Expr* valExpr;
  const Expr* condExpr;  // null when there is no "if"
  bool group;            // "..." after the value
  bool object;           // built with "{ }"
  Extent openRange;
  Extent closeRange;
};

// What stands in for an expression that could not be parsed (`a.` with no
// name, a bad "::" call). `diag` indexes the parse's diagnostics.
struct SyntaxErrorExpr : Expr {
  static constexpr ExprKind Kind = ExprKind::SyntaxError;
  int32_t diag;
};

// The keyword test: the name of an expression written as one bare name
// (`a`, and the words `true`, `false`, `null`); for an object key wrapper its
// wrapped expression's name unless the key was parenthesised.
std::optional<std::string_view> keywordOf(const Expr* e);

// The source text of a range of `text` (ranges offset by the parse's start).
inline std::string_view rangeSource(std::string_view text, const Extent& r, int64_t startByte = 0) {
  size_t s = static_cast<size_t>(r.start.byte - startByte);
  size_t e = static_cast<size_t>(r.end.byte - startByte);
  if (s > text.size() || e > text.size() || e < s) return {};
  return text.substr(s, e - s);
}

// ---------------------------------------------------------------------------
// Bodies

struct Attribute {
  std::string_view name;
  const Expr* expr = nullptr;  // never null: a placeholder after errors
  Extent range;                 // name start to the end of the value
  Extent nameRange;
  Extent equalsRange;
};

struct Label {
  std::string_view value;  // unquoted and unescaped
  Extent range;             // quotes included
};

struct Block;

struct Body {
  Span<Attribute> attributes;  // source order; a repeated name keeps only the first
  Span<Block> blocks;          // source order
  Extent range;  // block body: "{" to "}"; file: first token to Eof

  const Attribute* attribute(std::string_view name) const;
};

struct Block {
  std::string_view type;
  Span<Label> labels;
  Extent typeRange;
  Extent openBraceRange;
  Extent closeBraceRange;
  Body body;
  Extent range;  // type start to closing brace end

  // Type start to the end of the last label (or of the type).
  Extent defRange() const {
    return labels.empty() ? typeRange : extentBetween(typeRange, labels.back().range);
  }
};

// ---------------------------------------------------------------------------
// Parse results. Each owns its arena; `text` must outlive it.

struct File {
  std::string filename;
  std::string_view text;
  Tokens tokens;
  Body body;
  Diagnostics diags;  // lexer diagnostics first, then the parser's
  std::unique_ptr<Arena> arena;
  // Where `body`'s own attribute and block lists are kept (those of nested
  // bodies are in the arena). Moving the File keeps them in place.
  std::vector<Attribute> topAttributes;
  std::vector<Block> topBlocks;
};

struct ParsedExpr {
  std::string_view text;
  Tokens tokens;
  const Expr* expr = nullptr;  // never null
  Diagnostics diags;
  std::unique_ptr<Arena> arena;
};

// An absolute traversal such as `aws_instance.web[0]`. `traversal` is null
// when the text does not start with a name; otherwise it holds the steps read
// before the first error.
struct ParsedTraversal {
  std::string_view text;
  Tokens tokens;
  const ScopeTraversalExpr* traversal = nullptr;
  Diagnostics diags;
  std::unique_ptr<Arena> arena;
};

}  // namespace hcl
