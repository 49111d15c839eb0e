// A JSON document read as an HCL body: attributes and blocks picked out by a
// schema, or every property read as a plain attribute.
//
//   hcl::json::ParseResult p = hcl::json::parse(text, name);
//   if (p.diags.hasErrors()) ...            // only these count as file errors
//   hcl::Diagnostics later;                 // schema and attribute problems
//   later.filename = name;
//   Schema s;
//   s.blocks = {{"resource", {"type", "name"}}, {"terraform", {}}};
//   for (const Block& b : documentBody(p.doc).content(s, later).blocks)
//     for (const Attribute& a : b.body.justAttributes(later))
//       hcl::Value v = evaluate(a.expr, later);  // references(a.expr, name) for edges
//
// A variable file in JSON syntax is documentBody(p.doc).justAttributes(...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hcl/diagnostic.h"
#include "hcl/json/expr.h"
#include "hcl/json/parser.h"

namespace hcl::json {

struct AttributeSchema {
  std::string name;
  bool required = false;
};

// A block type and the names of its labels, outermost first ("resource":
// {"type", "name"}). A block's body is read with whatever schema its user
// chooses, so block schemas carry none.
struct BlockSchema {
  std::string type;
  std::vector<std::string> labels;
};

struct Schema {
  std::vector<AttributeSchema> attributes;
  std::vector<BlockSchema> blocks;
  // When set, every property that names no block type (and is not "//")
  // becomes an attribute, listed or not.
  bool anyAttribute = false;
};

struct Attribute {
  std::string_view name;  // decoded property name
  Range nameRange;        // the name's string token, quotes included
  Range range;            // from the name's opening quote to the end of the value
  Expression expr;
};

class Body;

// A body: a JSON object, or an array of objects whose properties are read in
// order as one list. Any other value is a body that reports a wrong-type
// error when it is read.
class Body {
 public:
  Body() = default;
  explicit Body(const Node* value) : value_(value) {}

  const Node* node() const { return value_; }

  // Reads the attributes and blocks the schema names, in document order;
  // other properties are ignored. Label-structure problems are reported in
  // diags and the blocks concerned are left out.
  struct Content;
  Content content(const Schema& schema, Diagnostics& diags) const;

  // Every property except "//" as an attribute, nested objects included, in
  // source order. The body must be a single object. A repeated name is an
  // error and the first definition is kept.
  std::vector<Attribute> justAttributes(Diagnostics& diags) const;

 private:
  const Node* value_ = nullptr;
};

struct Block {
  std::string_view type;
  std::vector<std::string_view> labels;
  Range typeRange;                 // the block-type property name, quotes included
  std::vector<Range> labelRanges;  // the label property names, quotes included
  // The body object's `{` (one byte); blocks that come from an array of
  // bodies all get the array's `[`.
  Range defRange;
  Body body;
};

struct Body::Content {
  std::vector<Attribute> attributes;
  std::vector<Block> blocks;
};

using Content = Body::Content;

// The top-level body of a parsed document.
inline Body documentBody(const Document& doc) { return Body(doc.root()); }

}  // namespace hcl::json
