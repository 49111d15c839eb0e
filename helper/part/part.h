// Part: the tree that mirrors one HCL expression for the canvas, and its
// JSON form (the form the graph hands out and the host sends back).
//
// A tree comes from the reader (reader.h: `partOf`) or from a request
// (`decodePart`); the printer (printer.h) turns it back into HCL text. Both
// sources bound a tree's depth by kMaxPartDepth, so walking one recursively
// is safe on a small stack.
//
// Nodes are plain records made in an arena (a `Tree`'s own, or one the
// caller lends the reader): nothing is freed node by node, and a tree of
// any depth goes away in one step with its arena. A node's strings are
// views: of the text the reader read where the source spells them, of
// constants, or of copies in the same arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "hcl/ast.h"
#include "helper/core/json_value.h"
#include "helper/core/json_writer.h"
#include "helper/core/result.h"

namespace tfh::part {

// Deepest tree the reader builds and the decoder and the printer accept,
// counted in nodes from the root (the root is at depth 1).
inline constexpr int kMaxPartDepth = 100;

// True for an address (such as `aws_instance.web`) that names a resource
// whose instances come from for_each: such a resource's splat is written
// `values(aws_instance.web)[*]`. An empty function holds for nothing.
using ForEach = std::function<bool(std::string_view)>;

// The kinds the printer knows, "empty" (a refused piece), and any other
// text a request may send (kept in Part::name).
enum class Kind : uint8_t { value, templ, ref, call, cond, op, list, map, empty, other };

// "value", "template", ...; empty for `other`.
std::string_view kindName(Kind k);
// The kind of a kind's text: `other` for anything but the nine names.
Kind kindOf(std::string_view name);

// An array in a tree's arena that is either absent (null in JSON, left out)
// or present, possibly empty (written as []).
template <class T>
class List {
 public:
  List() = default;
  List(T* data, size_t n) : data_(data), size_(static_cast<uint32_t>(n)), present_(true) {}
  explicit operator bool() const { return present_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T& operator[](size_t i) const { return data_[i]; }
  T& back() const { return data_[size_ - 1]; }

 private:
  T* data_ = nullptr;
  uint32_t size_ = 0;
  bool present_ = false;
};

struct Part;
// Lists of parts may hold absent elements (null in JSON); the printer
// refuses them.
using PartList = List<const Part*>;

// One item of a "map" node.
struct Entry {
  std::string_view key;          // the key's text, without quotes
  const Part* value = nullptr;   // written as null when absent
  bool quoted = false;           // written in quotes although it could stand bare
};

// One node. Fields are in the order of the JSON keys; every field but
// `kind` is left out of the JSON when it holds its zero value (absent,
// false, empty text). A list that is present is written even when empty.
struct Part {
  Kind kind = Kind::empty;
  bool splat = false;     // ref: a [*] splat applied to it
  bool expand = false;    // call: "..." after the last argument
  bool colon = false;     // map: the first item separates key and value with ":"
  bool commas = false;    // map: items are separated by commas
  bool trailing = false;  // list and map: a comma follows the last element
  std::string_view name;  // other: the kind as the request spelled it
  std::string_view value;  // value: the literal as JSON text (a string, true/false, a number, null)
  std::string_view text;   // value: a number as written, when that differs from its canonical form
  std::string_view ref;    // ref: the dotted reference before any index or splat
  const Part* index = nullptr;  // ref: the one index applied to it
  std::string_view path;   // ref: dotted attribute names after the index or splat
  PartList parts;          // template: its pieces in order
  std::string_view fn;     // call: the function name, "::" between namespaces
  PartList args;           // call: the arguments
  const Part* test = nullptr;       // cond
  const Part* then = nullptr;       // cond
  const Part* otherwise = nullptr;  // cond; the JSON key is "else"
  std::string_view op;              // op: one of the 13 binary operators
  const Part* left = nullptr;       // op
  const Part* right = nullptr;      // op
  PartList items;                   // list: the elements
  List<Entry> entries;              // map: the items in source order

  // The kind's text as written in JSON ("value", or what `name` holds).
  std::string_view kindText() const { return kind == Kind::other ? name : kindName(kind); }
};

// Where nodes, lists and strings are made: an arena that outlives them.
class Room {
 public:
  explicit Room(hcl::Arena& a) : arena_(&a) {}
  Part& node(Kind k) {
    Part* p = arena_->make<Part>();
    p->kind = k;
    return *p;
  }
  // n slots, value-initialised (null parts, empty entries).
  template <class T>
  List<T> list(size_t n) {
    T* d = n == 0 ? nullptr : static_cast<T*>(arena_->allocate(sizeof(T) * n, alignof(T)));
    for (size_t i = 0; i < n; ++i) new (d + i) T{};
    return List<T>(d, n);
  }
  // A copy of the bytes.
  std::string_view keep(std::string_view s) { return arena_->copy(s); }
  // Room for n bytes, to be written by the caller.
  char* bytes(size_t n) { return static_cast<char*>(arena_->allocate(n, 1)); }
  hcl::Arena& arena() { return *arena_; }

 private:
  hcl::Arena* arena_;
};

// A tree and the arena that holds it. Moving a tree keeps its nodes where
// they are.
class Tree {
 public:
  Tree() = default;
  // The tree's own room (made when first asked for).
  Room room() {
    if (!arena_) arena_ = std::make_unique<hcl::Arena>();
    return Room(*arena_);
  }
  const Part* root() const { return root_; }
  void setRoot(const Part* p) { root_ = p; }

 private:
  std::unique_ptr<hcl::Arena> arena_;
  const Part* root_ = nullptr;
};

// The JSON form of a tree, keys in record order. Nodes deeper than
// kMaxPartDepth are written as null (the reader and the decoder never build
// them).
void writePart(JsonWriter& w, const Part& p);
std::string partJson(const Part& p);
// writePart of a "ref" node holding only `ref`, written without the node.
// `readable` is memory around `ref` that may be read (JsonWriter::putPlain).
void writeRefPart(JsonWriter& w, std::string_view ref, std::string_view readable);

// A tree from a request's free-form JSON value (an object). Keys match
// fields the way request keys do (exact, else regardless of letter case);
// unknown keys are ignored; missing keys and null leave the zero value. A
// field of the wrong JSON type, a node that is not an object, or nesting
// deeper than kMaxPartDepth is an error that wraps the bad-value sentinel
// and says where, in the request decoder's words, naming the root "value"
// ("value must be a string, bool or number: cannot decode a number into
// value.left.args[0].kind (want a string)"). Whether the tree prints is the
// printer's question. The tree holds copies of the value's strings.
Result<Tree> decodePart(const JsonValue& v);

}  // namespace tfh::part
