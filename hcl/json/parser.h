// The JSON reader of the HCL JSON syntax: a strict JSON parser that keeps the
// exact range of every value and every property name.
//
// The tree points into the parsed text (strings without escapes, number and
// keyword tokens are views of it), so the text must outlive the Document.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/diagnostic.h"
#include "hcl/pos.h"

namespace hcl::json {

enum class Kind : uint8_t { Object, Array, String, Number, True, False, Null };

// "object", "array", "string", "number", "bool" or "null".
std::string_view kindName(Kind k);

struct Node;

// One property of an object, in source order; duplicates are kept.
struct Member {
  std::string_view name;  // decoded name
  Range nameRange;        // the name's string token, quotes included
  const Node* value = nullptr;
};

struct Node {
  Kind kind = Kind::Null;
  // The whole value: a token, or `{`…`}` / `[`…`]`.
  Range range;
  // `{` or `[` for containers (the token itself for the others).
  Range openRange;
  // `}` or `]` for containers (the token itself for the others).
  Range closeRange;
  // String: the decoded contents (not NFC-normalised). Number and keywords:
  // the token text.
  std::string_view text;
  // The source bytes of the value (a string includes its quotes).
  std::string_view raw;
  std::vector<Member> members;         // Object
  std::vector<const Node*> elements;   // Array

  bool isObject() const { return kind == Kind::Object; }
  bool isArray() const { return kind == Kind::Array; }
  bool isString() const { return kind == Kind::String; }
};

// The parsed tree. Nodes live as long as the Document; moving a Document
// keeps every node at its address.
class Document {
 public:
  Document() = default;
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Never null after parse(): an empty object replaces the root after a
  // syntax error.
  const Node* root() const { return root_; }
  std::string_view text() const { return text_; }

  // Building blocks for the parser.
  Node* newNode() { return &nodes_.emplace_back(); }
  std::string_view keep(std::string s) { return strings_.emplace_back(std::move(s)); }
  void setRoot(const Node* n) { root_ = n; }
  void setText(std::string_view t) { text_ = t; }

 private:
  std::deque<Node> nodes_;
  std::deque<std::string> strings_;
  const Node* root_ = nullptr;
  std::string_view text_;
};

struct ParseResult {
  Document doc;
  Diagnostics diags;  // syntax errors only; diags.filename is the file name
};

// Deepest nesting of arrays and objects that parse() accepts.
inline constexpr int kMaxDepth = 1000;

// Parses a JSON configuration text. Positions start at `start` (normally
// byte 0, line 1, column 1). The root must be an object or an array; after
// any syntax error the root is an empty object and a root-not-object error
// follows the syntax error.
ParseResult parse(std::string_view text, std::string filename, Pos start = Pos{});

// A name in double quotes, as diagnostics show property names.
inline std::string quoted(std::string_view s) {
  std::string out(1, '"');
  out.append(s);
  out += '"';
  return out;
}

}  // namespace hcl::json
