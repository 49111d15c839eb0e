// The document model of one configuration file: its top-level blocks with
// their attributes and nested blocks, placed by byte offsets in the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "helper/core/json_writer.h"
#include "helper/core/result.h"

namespace hcl {
class Value;
struct Expr;
struct Body;
struct Block;
struct Attribute;
}  // namespace hcl

namespace tfh {

// 0-based byte offsets into the text as received, end exclusive.
struct Range {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const Range&) const = default;
};

// An ordered map from string to string: keys in first-seen order.
struct stringMap {
  std::vector<std::string> keys;
  std::vector<std::string> values;  // values[i] belongs to keys[i]

  size_t size() const { return keys.size(); }
  bool empty() const { return keys.empty(); }
  // The value of key, or nullptr.
  const std::string* get(std::string_view key) const;
  bool operator==(const stringMap&) const = default;
};

// The constant of a plain literal: a string, a bool or a double.
using LiteralValue = std::variant<std::string, bool, double>;

struct Attr {
  std::string name;
  Range range;       // name start to value end
  Range valueRange;  // the value expression's own range
  std::string kind;  // "literal" or "expression"
  std::optional<LiteralValue> value;           // only for "literal"
  std::optional<stringMap> map;                // a plain string map
  std::optional<std::vector<std::string>> list;  // a plain string list
  // Filled by the graph for expression attributes: the expression's tree as
  // already-encoded JSON, or why there is no faithful tree.
  std::optional<std::string> part;
  std::optional<std::string> codeOnly;
};

struct Block {
  std::string type;
  std::vector<std::string> labels;
  Range range;  // type keyword start to just past the closing brace
  std::vector<Attr> attrs;    // by start offset
  std::vector<Block> blocks;  // source order
};

// Parses text as native syntax under the file name used in diagnostics and
// returns its top-level blocks. Any error diagnostic fails the parse with a
// plain error (code "parse") holding the diagnostics' text.
Result<std::vector<Block>> Parse(std::string_view text, std::string_view filename);

// Converters over a parsed tree; they never fail.
Block convertBlock(const hcl::Block& b);
std::vector<Attr> convertAttrs(const hcl::Body& body);
Attr convertAttr(const hcl::Attribute& a);

// The constant of a plain literal expression: a template of literal parts,
// a number, true, false, or a minus directly before a literal. null, an
// unknown or erroneous value, and a number beyond the double range (whose
// double would be infinite and which JSON cannot spell) are not constants.
std::optional<LiteralValue> literalValue(const hcl::Expr& e);
// The constant of a value: a known, non-null string, bool or number (the
// nearest double; none beyond the double range).
std::optional<LiteralValue> primitive(const hcl::Value& v);
// An object key that is a bare name or a constant string.
std::optional<std::string> mapKey(const hcl::Expr& key);
// An object constructor whose keys are plain and whose values are strings.
std::optional<stringMap> plainMap(const hcl::Expr& e);
// A tuple constructor whose elements are constant strings.
std::optional<std::vector<std::string>> stringList(const hcl::Expr& e);

// JSON forms, keys in record order.
void writeRange(JsonWriter& w, const Range& r);
void writeStringMap(JsonWriter& w, const stringMap& m);
void writeAttr(JsonWriter& w, const Attr& a);
void writeBlock(JsonWriter& w, const Block& b);
// {"blocks":[...]}
std::string docJson(const std::vector<Block>& blocks);

// The `parse` method: the Doc's JSON written to w, or the parse error (w
// untouched).
Status writeParse(JsonWriter& w, std::string_view text, std::string_view filename);
// The same as a string of its own.
Result<std::string> parseMethod(std::string_view text, std::string_view filename);

}  // namespace tfh
