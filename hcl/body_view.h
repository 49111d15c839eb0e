// One read-only view of a configuration body, whichever syntax it was
// written in: a native file (`.tf`, `.tofu`, `.tfvars`, the lock file) and a
// JSON-syntax file (`.tf.json`, `.tfvars.json`) are walked by the same code.
//
//   hcl::Source src = hcl::Source::parse(text, name);   // syntax from the name
//   if (src.hasErrors()) ...                             // the parse's own errors
//   static const hcl::BodySchema top{{"resource", {"type", "name"}}, {"variable", {"name"}}};
//   hcl::Diagnostics later;                              // JSON shape problems
//   hcl::BodyContent c = src.body().content(top, later);
//   for (const hcl::BlockView& b : c.blocks()) {
//     b.type(); b.labels(); b.range(); b.defRange();     // byte offsets into `text`
//     hcl::BodyContent inner = b.body().content({}, later);
//     for (const hcl::AttributeView& a : inner.attributes()) {
//       a.name(); a.range(); a.valueRange();
//       hcl::EvalResult v = a.expr().evaluate();         // no variables, no functions
//       for (const hcl::ScopeTraversalExpr* t : a.expr().references())
//         ...;                                           // t->range is in `text` too
//     }
//   }
//   // a variable file: hcl::BodyContent vars = src.body().attributes(later);
//
// Every range is an `Extent` of byte offsets into the file's text (end
// exclusive), in both syntaxes, so answers of a native file and of the same
// configuration in JSON syntax compare; `Source::lineAt` gives a line.
//
// The views are small values pointing into their `Source`: they stay valid as
// long as the Source lives (moving it included) and its text is kept alive.
// A `BodyContent` owns the lists it returns. Its attributes, and the bodies
// and expressions reached from any of its views, point into the Source only;
// a JSON-syntax BlockView itself points into the content, so keep the content
// while its blocks are used. Nothing copies the file:
// every view reads the trees the parsers built, and each list is made in one
// pass over the body it lists.
//
// What differs between the syntaxes, and is decided here once:
// - A JSON object does not say which properties are blocks: `BodySchema` names
//   the block types (and their labels) of the body being read; every other
//   property is an attribute, nested objects included. A native body knows
//   its blocks itself and lists them all, whatever the schema.
// - A JSON string is a plain value when evaluated and a template when its
//   references are collected (`"${aws_vpc.x.id}"` evaluates to that text and
//   refers to aws_vpc.x).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/ast.h"
#include "hcl/diagnostic.h"
#include "hcl/eval.h"
#include "hcl/json/body.h"
#include "hcl/json/expr.h"
#include "hcl/json/parser.h"
#include "hcl/pos.h"

namespace hcl {

enum class Syntax : uint8_t { Native, Json };

// The syntax a file name implies: JSON for a name ending in ".json"
// (`x.tf.json`, `prod.tfvars.json`), native otherwise.
Syntax syntaxForName(std::string_view filename);

namespace detail {
struct SourceData;
}

class BodyView;
class BodyContent;

// The block types of a JSON body, each with the names of its labels,
// outermost first. The label names only appear in messages.
//
//   hcl::BodySchema s{{"resource", {"type", "name"}}, {"terraform", {}}};
//
// An empty schema reads every property of a JSON object as an attribute.
class BodySchema {
 public:
  BodySchema();
  BodySchema(std::initializer_list<json::BlockSchema> blocks);
  explicit BodySchema(std::vector<json::BlockSchema> blocks);

  // The same schema as the JSON reader takes it (every property that is no
  // block is an attribute).
  const json::Schema& jsonSchema() const { return schema_; }

 private:
  json::Schema schema_;
};

// The references of one expression: root-based traversals (`var.x`,
// `aws_instance.web[0].id`) in source order, with byte ranges into the
// file's text. Native: those of `hcl::references`. JSON: those of every
// string read as a template (property names too), their ranges mapped back
// to the bytes of the file even after escapes in the string. The pointers
// live as long as this object (moves included) and, for a native
// expression, its Source.
class ExprReferences {
 public:
  ExprReferences() = default;
  ExprReferences(ExprReferences&&) noexcept = default;
  ExprReferences& operator=(ExprReferences&&) noexcept = default;

  // Iterable itself, so that `for (auto* t : e.references())` keeps the
  // list alive through the loop; `traversals()` of a temporary would not,
  // and is refused.
  const std::vector<const ScopeTraversalExpr*>& traversals() const& { return list_; }
  const std::vector<const ScopeTraversalExpr*>& traversals() const&& = delete;
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }
  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const ScopeTraversalExpr* operator[](size_t i) const { return list_[i]; }

 private:
  friend class ExprView;
  std::vector<const ScopeTraversalExpr*> list_;
  // The copies behind a JSON expression's list; none for a native one,
  // whose list points into its tree.
  std::unique_ptr<json::References> owned_;
};

// The shape of a plain constant in the native syntax: a template whose parts
// are all literal text (a quoted string or heredoc without interpolations or
// directives), a number, true, false or null, or a minus sign directly before
// one of those. Evaluation tells whether the constant is valid.
bool isPlainLiteral(const Expr& e);

// One expression: a native tree or a JSON value.
class ExprView {
 public:
  ExprView() = default;  // no expression: empty(), range and text empty

  bool empty() const { return native_ == nullptr && json_ == nullptr; }
  Syntax syntax() const { return json_ ? Syntax::Json : Syntax::Native; }

  // The whole expression (a JSON string with its quotes, an object from `{`
  // to `}`).
  Extent range() const;
  // The expression's source text: the file's bytes over `range()`.
  std::string_view text() const;

  // The syntax tree behind the view; exactly one is set unless empty().
  const Expr* native() const { return native_; }
  const json::Node* json() const { return json_; }

  // A plain literal: native, `isPlainLiteral`; JSON, a string, number,
  // bool or null (never an array or object).
  bool isLiteral() const;

  // Evaluation without variables or functions (hcl/eval.h for native
  // expressions; a JSON string is its own text). The diagnostics carry the
  // file's name; a native syntax-error placeholder repeats its parse error.
  EvalResult evaluate() const;

  ExprReferences references() const;

 private:
  friend class AttributeView;
  friend class BodyContent;
  const detail::SourceData* src_ = nullptr;
  const Expr* native_ = nullptr;
  const json::Node* json_ = nullptr;
};

// One attribute (argument): `name = value`, or a JSON property read as one.
class AttributeView {
 public:
  std::string_view name() const { return name_; }  // a JSON name decoded
  // The name (a JSON name with its quotes).
  Extent nameRange() const { return nameRange_; }
  // From the name's start (a JSON name's opening quote) to the value's end.
  Extent range() const { return range_; }
  // The value: `expr().range()`.
  Extent valueRange() const { return expr_.range(); }
  const ExprView& expr() const { return expr_; }

  // The native attribute behind the view; null in JSON syntax.
  const Attribute* native() const { return native_; }

 private:
  friend class BodyContent;
  std::string_view name_;
  Extent nameRange_;
  Extent range_;
  ExprView expr_;
  const Attribute* native_ = nullptr;
};

// One body: a file's top level or a block's contents.
class BodyView {
 public:
  BodyView() = default;  // no body: reads as empty

  Syntax syntax() const { return json_ ? Syntax::Json : Syntax::Native; }
  // Native: a block's "{" to "}", a file's first token to its end. JSON: the
  // body's value (an object, or an array of objects).
  Extent range() const;

  // The attributes and blocks, each list in source order. Native: every
  // attribute (a repeated name keeps its first) and every block. JSON: the
  // properties whose names the schema gives as block types become blocks,
  // one per label path (an array of bodies gives one block per element);
  // every other property except "//" becomes an attribute. A JSON body that
  // is not an object (or an array of objects), a wrong label structure and a
  // repeated attribute name are reported in `diags` (its file name is set
  // when empty) and the pieces concerned left out. Native bodies report
  // nothing here: their problems are the parse's.
  BodyContent content(const BodySchema& schema, Diagnostics& diags) const;

  // Attributes only, as variable files are read. Native: the body's
  // attributes (blocks are left out). JSON: every property except "//"; the
  // body must be one object (an array is reported); a repeated name is
  // reported and its first definition kept.
  BodyContent attributes(Diagnostics& diags) const;

  // The tree behind the view; exactly one is set for a body of a Source.
  const Body* native() const { return native_; }
  const json::Node* json() const { return json_; }

 private:
  friend class Source;
  friend class BlockView;
  const detail::SourceData* src_ = nullptr;
  const Body* native_ = nullptr;
  const json::Node* json_ = nullptr;
};

// One block: `type "label" ... { body }`, or in JSON syntax a property of a
// block type with its label properties.
class BlockView {
 public:
  std::string_view type() const;
  Extent typeRange() const;  // the type keyword; a JSON property name with its quotes

  size_t labelCount() const;
  std::string_view label(size_t i) const;  // unquoted and unescaped
  Extent labelRange(size_t i) const;       // quotes included (a JSON label's property name)
  std::vector<std::string_view> labels() const;

  // Native: the type's start to the closing brace's end. JSON: the body
  // value (`{` to `}`).
  Extent range() const;
  // Native: the type's start to the end of the last label (or the type).
  // JSON: the body object's `{`; the blocks of an array of bodies all get
  // the array's `[`.
  Extent defRange() const;

  BodyView body() const;

  // The block behind the view: one of the two is set.
  const Block* native() const { return native_; }
  const json::Block* json() const { return json_; }

 private:
  friend class BodyContent;
  const detail::SourceData* src_ = nullptr;
  const Block* native_ = nullptr;
  const json::Block* json_ = nullptr;  // kept by the BodyContent
};

// The attributes and blocks of one body, as `BodyView::content` and
// `BodyView::attributes` list them. Move-only: moving keeps every view in
// place.
class BodyContent {
 public:
  BodyContent() = default;
  BodyContent(BodyContent&&) noexcept = default;
  BodyContent& operator=(BodyContent&&) noexcept = default;
  BodyContent(const BodyContent&) = delete;
  BodyContent& operator=(const BodyContent&) = delete;

  // Refused on a temporary content, whose lists would die before the loop
  // over them ran: name the content first.
  const std::vector<AttributeView>& attributes() const& { return attributes_; }
  const std::vector<BlockView>& blocks() const& { return blocks_; }
  const std::vector<AttributeView>& attributes() const&& = delete;
  const std::vector<BlockView>& blocks() const&& = delete;

  // The first attribute of that name, or null.
  const AttributeView* attribute(std::string_view name) const&;
  const AttributeView* attribute(std::string_view name) const&& = delete;

 private:
  friend class BodyView;
  friend class Source;
  static AttributeView attributeOf(const detail::SourceData* src, const Attribute& a);
  static AttributeView attributeOf(const detail::SourceData* src, const json::Attribute& a);
  static BlockView blockOf(const detail::SourceData* src, const Block* native, const json::Block* json);
  std::vector<AttributeView> attributes_;
  std::vector<BlockView> blocks_;
  std::unique_ptr<std::vector<json::Block>> jsonBlocks_;  // behind JSON blocks
};

// Sees the top-level blocks of a native file as views while the file is
// parsed (hcl::TopBlockSink, parser.h), in groups of `batch()`: each group
// as soon as the parser has finished its last block, the last one when the
// parse ends. A caller that walks every block anyway reads their trees
// there, while they are in the cache, and its code and the parser's take
// turns once a group rather than once a block. The view itself is good only
// during the call; what is reached from it (its body's content,
// attributes, expressions, nested blocks, labels) stays valid with the
// Source, as any view does. Until the parse ends the Source has its text,
// name and tokens (so `lineAt` answers) but not yet its body or
// diagnostics. Once the parser has reported a diagnostic it hands no more
// blocks over (the group begun is still seen): those after it are read from
// the finished body, where every block is, the ones seen included.
class BlockViewSink {
 public:
  virtual void block(const BlockView& b) = 0;
  virtual size_t batch() const { return 1; }
  // A whole group at once, its views good only during the call: each goes
  // to block() in turn unless the sink wants to look over the group first
  // (to ask memory for what its blocks will need while it reads them).
  virtual void group(const BlockView* views, size_t n) {
    for (size_t i = 0; i < n; ++i) block(views[i]);
  }

 protected:
  ~BlockViewSink() = default;
};

// A parsed file of either syntax, the root of its views. The text must
// outlive the Source (and every view of it).
class Source {
 public:
  // Parses `text` as `filename` from byte 0, line 1, column 1: JSON syntax
  // for a name ending in ".json", native otherwise; or in the syntax given.
  static Source parse(std::string_view text, std::string filename);
  static Source parse(std::string_view text, std::string filename, Syntax syntax);
  // Wraps a parse already made (no second parse), which started at the
  // text's first byte. The JSON file name is the one of its diagnostics.
  static Source of(File file);
  static Source of(json::ParseResult parsed);
  // Parses `text` as a native file into this Source (what it held is
  // replaced), handing the top-level blocks to `sink` as they are parsed, in
  // its groups. Made in place, so that the sink may use this Source during
  // the parse.
  void parseNative(std::string_view text, std::string filename, BlockViewSink& sink);

  // An empty native file without a name: no text, no blocks, no attributes.
  // (A Source moved from may only be assigned to or destroyed.)
  Source();
  Source(Source&&) noexcept;
  Source& operator=(Source&&) noexcept;
  ~Source();

  Syntax syntax() const;
  std::string_view text() const;
  const std::string& filename() const;
  // The parse's diagnostics: native, the lexer's then the parser's; JSON,
  // the syntax errors (an empty root object stands in after one).
  const Diagnostics& diags() const;
  bool hasErrors() const { return diags().hasErrors(); }

  // The file's top-level body.
  BodyView body() const;

  // The 1-based line of a byte offset of the text (the end of the text gives
  // the last line).
  int32_t lineAt(uint32_t byte) const;

  // The parse behind the view: one of the two is set.
  const File* native() const;
  const json::Document* json() const;

 private:
  explicit Source(std::unique_ptr<detail::SourceData> d);
  std::unique_ptr<detail::SourceData> d_;
};

}  // namespace hcl
