// The document model of one configuration file: its top-level blocks with
// their attributes and nested blocks, placed by byte offsets in the text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "hcl/ast.h"
#include "helper/core/json_writer.h"
#include "helper/core/result.h"

namespace hcl {
class Value;
}  // namespace hcl

namespace tfh {

// 0-based byte offsets into the text as received, end exclusive.
struct Range {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const Range&) const = default;
};

// Lifetimes of the records. A record does not own what it shows: its
// strings and lists are views. The records of a `Doc` (from `Parse`) point
// into the text that was parsed (names, types and every string the text
// spells verbatim) and into the Doc's own store (decoded strings and the
// record lists): the text must outlive the Doc and stay unchanged, and the
// Doc must outlive every record, view and copy taken from it. Moving a Doc
// keeps its records where they are; they are never destroyed one by one
// (they own nothing). A record made on its own by `convertAttr` /
// `convertAttrs` owns copies of everything it shows (the graph keeps such
// records after the parse and the request's texts are gone), and so does
// every copy of it. A record filled in by hand points at what it is given
// until `ownStrings` copies it; `kind` is always a view of a constant.

// The constant of a plain literal: a string, a bool or a double.
using LiteralValue = std::variant<std::string, bool, double>;
// The same as a record holds it: the string is a view.
using LiteralView = std::variant<std::string_view, bool, double>;
LiteralView viewOf(const LiteralValue& v);
LiteralValue valueOf(const LiteralView& v);

// A run of items held elsewhere (a Doc's store, or an owning record).
template <class T>
using List = hcl::Span<T>;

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

// A record's plain string map (the views of a stringMap).
struct stringMapView {
  List<std::string_view> keys;
  List<std::string_view> values;  // values[i] belongs to keys[i]

  size_t size() const { return keys.size(); }
  bool empty() const { return keys.empty(); }
  // The value of key, or nullptr.
  const std::string_view* get(std::string_view key) const;
};

struct Attr {
  std::string_view name;
  Range range;       // name start to value end
  Range valueRange;  // the value expression's own range
  std::string_view kind;  // "literal" or "expression" (a view of a constant)
  std::optional<LiteralView> value;             // only for "literal"
  const stringMapView* map = nullptr;           // a plain string map, or null
  const List<std::string_view>* list = nullptr;  // a plain string list, or null

  // Filled by the graph for expression attributes: the expression's tree as
  // already-encoded JSON, or why there is no faithful tree. Always owned by
  // the record.
  std::optional<std::string_view> part() const;
  std::optional<std::string_view> codeOnly() const;
  void setPart(std::string json);
  void setCodeOnly(std::string reason);

  // Copies every string and list the record shows into storage of its own,
  // so that it no longer depends on the text, tree or Doc it came from.
  void ownStrings();

  Attr() = default;
  // A copy of an owning record owns its own copies; a copy of a Doc's
  // record points into the same Doc.
  Attr(const Attr& o);
  Attr& operator=(const Attr& o);
  Attr(Attr&&) noexcept = default;
  Attr& operator=(Attr&&) noexcept = default;
  ~Attr() = default;

 private:
  struct Owned;
  struct Drop {
    void operator()(Owned* o) const;
  };
  std::unique_ptr<Owned, Drop> own_;  // null for the records of a Doc
};

struct Block {
  std::string_view type;
  List<std::string_view> labels;
  Range range;  // type keyword start to just past the closing brace
  List<Attr> attrs;    // by start offset
  List<Block> blocks;  // source order
};

// Where the records of a parse live (see the lifetimes above). Move-only.
class Store {
 public:
  // Views inside `text` are kept as they are; everything else is copied.
  Store() : Store(std::string_view()) {}
  explicit Store(std::string_view text);
  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  // s itself when it lies in the text, else a copy held here.
  std::string_view keep(std::string_view s);
  // Room for `size` bytes at `align`, for records not yet constructed; it
  // lasts as long as the store.
  void* room(size_t size, size_t align);

 private:
  std::string_view text_;
  std::unique_ptr<hcl::Arena> arena_;
};

// The document model of one file: its top-level blocks, and the store that
// they point into.
struct Doc {
  List<Block> blocks;
  Store store;

  size_t size() const { return blocks.size(); }
  bool empty() const { return blocks.empty(); }
  const Block& operator[](size_t i) const { return blocks[i]; }
  const Block* begin() const { return blocks.begin(); }
  const Block* end() const { return blocks.end(); }
};

// Parses text as native syntax under the file name used in diagnostics and
// returns its top-level blocks. Any error diagnostic fails the parse with a
// plain error (code "parse") holding the diagnostics' text. The Doc points
// into `text`: a temporary string is refused.
Result<Doc> Parse(std::string_view text, std::string_view filename);
template <class S>
  requires(std::is_same_v<S, std::string>)
Result<Doc> Parse(S&& text, std::string_view filename) = delete;

// Converters over a parsed tree; they never fail. convertBlock places its
// records in `store` (whose text, when it has one, must be the parsed
// text); convertAttrs and convertAttr make owning records.
Block convertBlock(const hcl::Block& b, Store& store);
std::vector<Attr> convertAttrs(const hcl::Body& body);
Attr convertAttr(const hcl::Attribute& a);
// The records of a body's attributes appended to `out`, placed in `store`
// as convertBlock places them: views, which last as long as the store and
// its text, for callers that need records without copies of their own.
void convertAttrs(const hcl::Body& body, Store& store, std::vector<Attr>& out);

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
// {"start":s,"end":e} at p, for JSON written by hand (JsonRun); returns its
// end. Room for it: its 17 bytes of keys and braces, a sign and 20 digits
// for the first number, and the second's sign and digits' scratch.
char* rangeText(char* p, const Range& r);
inline constexpr size_t kRangeRoom = 17 + 21 + 1 + JsonWriter::kDigitsRoom;
void writeStringMap(JsonWriter& w, const stringMapView& m);
void writeAttr(JsonWriter& w, const Attr& a);
// writeAttr without the closing brace, for a caller that adds members of its
// own after the record's (the graph's expression trees).
void writeAttrMembers(JsonWriter& w, const Attr& a);
// The `parse` answer's attributes written straight from their trees, for a
// caller that needs no records of them: members() writes writeAttrMembers'
// bytes for the record convertAttrs would make of `a` (parsed from `text`),
// leaving the object open, and tells whether its kind is "expression". The
// writer keeps its working room from one attribute to the next.
class TreeAttrWriter {
 public:
  TreeAttrWriter();
  ~TreeAttrWriter();
  TreeAttrWriter(TreeAttrWriter&&) noexcept;
  TreeAttrWriter& operator=(TreeAttrWriter&&) noexcept;

  bool members(JsonWriter& w, const hcl::Attribute& a, std::string_view text);

 private:
  struct Room;
  std::unique_ptr<Room> room_;
};
void writeBlock(JsonWriter& w, const Block& b);
// {"blocks":[...]}
std::string docJson(const Doc& doc);

// The `parse` method: the Doc's JSON written to w, or the parse error (w
// untouched).
Status writeParse(JsonWriter& w, std::string_view text, std::string_view filename);
// The same as a string of its own.
Result<std::string> parseMethod(std::string_view text, std::string_view filename);

}  // namespace tfh
