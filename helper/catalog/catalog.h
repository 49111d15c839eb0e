// The resource catalog: service key, display label and one-line summary of
// resource types, plus the per-type attribute tables that edits use.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "helper/doc/document.h"
#include "helper/catalog/string_table.h"

namespace tfh {

// One summary piece: the text of attribute `attr` followed by `suffix`.
struct Piece {
  std::string_view attr;
  std::string_view suffix;
};

// The catalog row of one resource type. Each inner list of `parts` is one
// group of the summary.
struct ResInfo {
  std::string_view service;
  std::string_view label;
  std::vector<std::vector<Piece>> parts;
};

// One row of the `types` answer.
struct TypeInfo {
  std::string_view type;
  std::string_view service;
  std::string_view label;
};

// The service, label and summary of a resource.
struct Description {
  std::string service;
  std::string label;
  std::string summary;
};

// resource type -> catalog row (17 rows).
const StringTable<ResInfo>& resInfos();
// lower-case word -> display word, for labels of types outside resInfos.
const StringTable<std::string>& labelWords();

// The attributes that carry a resource's cloud-side name; empty when the
// type has none.
const std::vector<std::string>& nameAttrs(std::string_view type);
// attribute name -> default value written into a new resource of `type`,
// in ascending order of attribute name; empty when the type has none.
const std::map<std::string, std::string>& defaultAttrs(std::string_view type);

// The rows of resInfos sorted by type in byte order.
const std::vector<TypeInfo>& typeInfos();

// Looks up the literal text of an attribute by name ("" when the attribute
// is absent or not a literal), as `literalText` does over a list of
// attributes.
using LiteralTextOf = std::function<std::string(std::string_view name)>;

// Service, label and summary of a resource of `type` whose attributes are
// read through `literal`.
Description describe(std::string_view type, const LiteralTextOf& literal);

// Service, label and summary of a resource of `type` with attributes
// `attrs` (only their name, kind and value are read).
Description describe(std::string_view type, const std::vector<Attr>& attrs);

// The text of the first attribute named `name` whose kind is "literal" and
// that holds a string, bool or number; "" when there is none. Attributes of
// that name holding expressions are skipped.
std::string literalText(const std::vector<Attr>& attrs, std::string_view name);

// A literal's text: a string as is, a bool as "true"/"false", a number in
// its shortest round-trip decimal form without exponent.
std::string literalTextOf(const LiteralView& v);
std::string numberText(double v);

// The type without its first "_"-separated word ("aws_instance" ->
// "instance"); the type itself when it holds no "_".
std::string_view shortName(std::string_view type);

// The label of a type outside resInfos: provider word (and, for kubernetes,
// API version) removed, words mapped through labelWords.
std::string labelOf(std::string_view type);

// Builds every catalog table and pattern now, so that later calls only read.
void initCatalog();

}  // namespace tfh
