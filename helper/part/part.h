// Part: the tree that mirrors one HCL expression for the canvas, and its
// JSON form (the form the graph hands out and the host sends back).
//
// A tree comes from the reader (reader.h: `partOf`) or from a request
// (`decodePart`); the printer (printer.h) turns it back into HCL text. Both
// sources bound a tree's depth by kMaxPartDepth, so walking one recursively
// is safe on a small stack.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct Part;
using PartPtr = std::unique_ptr<Part>;
// Lists of parts may hold absent elements (null in JSON); the printer
// refuses them.
using PartList = std::vector<PartPtr>;

// One item of a "map" node.
struct Entry {
  std::string key;      // the key's text, without quotes
  PartPtr value;        // written as null when absent
  bool quoted = false;  // written in quotes although it could stand bare
};

// One node. Fields are in the order of the JSON keys; every field but
// `kind` is left out of the JSON when it holds its zero value (absent,
// false, empty text). A list that is present is written even when empty.
struct Part {
  std::string kind;   // "value", "template", "ref", "call", "cond", "op", "list", "map", "empty"
  std::string value;  // value: the literal as JSON text (a string, true/false, a number, null)
  std::string text;   // value: a number as written, when that differs from its canonical form
  std::string ref;    // ref: the dotted reference before any index or splat
  PartPtr index;      // ref: the one index applied to it
  bool splat = false; // ref: a [*] splat applied to it
  std::string path;   // ref: dotted attribute names after the index or splat
  std::optional<PartList> parts;  // template: its pieces in order
  std::string fn;                 // call: the function name, "::" between namespaces
  std::optional<PartList> args;   // call: the arguments
  bool expand = false;            // call: "..." after the last argument
  PartPtr test;                   // cond
  PartPtr then;                   // cond
  PartPtr otherwise;              // cond; the JSON key is "else"
  std::string op;                 // op: one of the 13 binary operators
  PartPtr left;                   // op
  PartPtr right;                  // op
  std::optional<PartList> items;  // list: the elements
  std::optional<std::vector<Entry>> entries;  // map: the items in source order
  bool colon = false;     // map: the first item separates key and value with ":"
  bool commas = false;    // map: items are separated by commas
  bool trailing = false;  // list and map: a comma follows the last element

  // Written out, not defaulted: value-initialising a node (make_unique,
  // optional::emplace) would otherwise zero all its bytes before the
  // members set themselves, on every node the reader makes.
  Part() noexcept {}
  explicit Part(std::string k) : kind(std::move(k)) {}
  Part(Part&&) noexcept = default;
  Part& operator=(Part&&) noexcept = default;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  // Takes nested nodes down with an explicit stack: a tree built in code
  // may be deeper than the bound that reading and decoding keep.
  ~Part();

  // Nodes are made and dropped by the thousand for every graph: freed ones
  // are kept for the next (a few thousand per thread at most).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
};

// The JSON form of a tree, keys in record order. Nodes deeper than
// kMaxPartDepth are written as null (the reader and the decoder never build
// them).
void writePart(JsonWriter& w, const Part& p);
std::string partJson(const Part& p);

// A tree from a request's free-form JSON value (an object). Keys match
// fields the way request keys do (exact, else regardless of letter case);
// unknown keys are ignored; missing keys and null leave the zero value. A
// field of the wrong JSON type, a node that is not an object, or nesting
// deeper than kMaxPartDepth is an error that wraps the bad-value sentinel
// and says where, in the request decoder's words, naming the root "value"
// ("value must be a string, bool or number: cannot decode a number into
// value.left.args[0].kind (want a string)"). Whether the tree prints is the
// printer's question.
Result<Part> decodePart(const JsonValue& v);

}  // namespace tfh::part
