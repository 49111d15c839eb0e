// JsonReader: the structure level of the request decoder, on the byte
// scanner (json_scan.h). It reads objects member by member and arrays
// element by element, checks and skips values nobody asked for, builds
// free-form values (JsonValue), and reads the typed values that records
// are made of: strings, booleans, integers, lists of strings, free-form
// values and maps. Which member goes to which field is the business of the
// field tables (json_fields.h).
//
// The rules every typed read keeps: null leaves the field as it was (lists
// and optional values become empty); a value of another kind is the fault
// "cannot decode <kind> into <field> (want <kind>)", reported only after
// the value itself was found well-formed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/core/json_scan.h"
#include "helper/core/json_value.h"

namespace tfh {

// Deepest nesting of arrays and objects accepted in a request line.
inline constexpr int kMaxDepth = 1000;

// Where a value sits in the records being decoded, as messages name it
// ("params.files[].name"). Paths live on the stack as the reader descends
// and are spelled out only when a message needs one.
class FieldPath {
 public:
  // The root: its members are named by their own name alone.
  constexpr FieldPath() = default;
  constexpr explicit FieldPath(std::string_view name) : name_(name) {}
  constexpr FieldPath(const FieldPath& parent, std::string_view name) : parent_(&parent), name_(name) {}

  FieldPath member(std::string_view name) const { return FieldPath(*this, name); }
  // An element of the list at this path ("files[]").
  FieldPath element() const { return FieldPath(*this, "[]"); }

  std::string text() const;

 private:
  const FieldPath* parent_ = nullptr;
  std::string_view name_;
};

class JsonReader : public JsonScanner {
 public:
  using JsonScanner::JsonScanner;

  // Calls member(key) for each member of the object at the position (after
  // white space), with the position at the member's value; member must
  // read or skip the value. The key is only valid during the call.
  template <class F>
  bool object(F&& member);
  // Calls element() for each element of the array at the position ('[').
  template <class F>
  bool array(F&& element);

  // Checks and skips any value.
  bool skipValue();
  // A free-form value.
  bool value(JsonValue& v);

  bool isNull() const { return !atEnd() && peek() == 'n'; }
  // The value at the position is not what the field takes: checks the
  // value, then reports "cannot decode <kind> into <field> (want <want>)"
  // at its start.
  bool wrongKind(const FieldPath& field, std::string_view want);

  bool readString(std::string& out, const FieldPath& field);
  // A string taken where it lies in the text (which must be writable): its
  // escapes are decoded over its own bytes, so out views the text. Read
  // again from the same place (a record read twice), it is the text decoded
  // the first time.
  bool readView(std::string_view& out, const FieldPath& field);
  bool readBool(bool& out, const FieldPath& field);
  bool readInt(int64_t& out, const FieldPath& field);
  bool readInt(std::optional<int64_t>& out, const FieldPath& field);
  // A list of strings; each element is read as the list's own field.
  bool readStrings(std::vector<std::string>& out, const FieldPath& field);
  // Any value; null leaves none.
  bool readValue(std::optional<JsonValue>& out);
  // An object as a map. A map read again adds its members to the one
  // before, the later member winning.
  bool readMap(std::optional<JsonValue>& out, const FieldPath& field);

  // Any value, kept as its source text compacted (see compact).
  bool readRaw(std::string& out, bool html);

  // Compact form of valid JSON text: white space outside strings removed.
  // With html set, `<`, `>`, `&`, U+2028 and U+2029 inside strings are
  // written as \u escapes, as the response writer does.
  static std::string compact(std::string_view s, bool html);

 private:
  bool enter();
  void leave() { --depth_; }
  // The key of an object member, from just after its opening quote: in
  // place when it has no escapes, else decoded into keyBuf_.
  bool key(std::string_view& out);
  // From before a member's key to its value: the key, white space, ':'.
  bool memberKey(std::string_view& k);
  // A string, literal or number at the position (not at the end); with v,
  // its value.
  bool scalar(JsonValue* v);
  // Reads one value, nested arrays and objects with a stack of their own
  // (not by recursion), handing what it reads to sink (Skipper, Builder).
  class Skipper;
  class Builder;
  template <class Sink>
  bool walk(Sink& sink);

  // A string decoded in place: its body's start, decoded size and closing
  // quote, in the order read.
  struct Decoded {
    const char* start;
    size_t size;
    const char* close;
  };

  int depth_ = 0;
  std::string keyBuf_;
  std::vector<Decoded> decoded_;
};

// object() and array() keep a loop each, with no helper between them and
// their callers: records nested in records (a tree) recurse through them,
// and every frame more per level counts on a small stack in unoptimised
// builds.
template <class F>
bool JsonReader::object(F&& member) {
  ws();
  if (atEnd() || peek() != '{') return unexpected("looking for beginning of object");
  if (!enter()) return false;
  advance();
  ws();
  if (!atEnd() && peek() == '}') {
    advance();
    leave();
    return true;
  }
  for (;;) {
    ws();
    if (atEnd() || peek() != '"') return unexpected("looking for beginning of object key string");
    advance();
    std::string_view k;
    if (!key(k)) return false;
    ws();
    if (atEnd() || peek() != ':') return unexpected("after object key");
    advance();
    ws();
    if (!member(k)) return false;
    ws();
    if (atEnd()) return fail("unexpected end of input");
    if (peek() == ',') {
      advance();
      continue;
    }
    if (peek() == '}') {
      advance();
      leave();
      return true;
    }
    return unexpected("after object key:value pair");
  }
}

template <class F>
bool JsonReader::array(F&& element) {
  ws();
  if (!enter()) return false;
  advance();  // '['
  ws();
  if (!atEnd() && peek() == ']') {
    advance();
    leave();
    return true;
  }
  for (;;) {
    ws();
    if (!element()) return false;
    ws();
    if (atEnd()) return fail("unexpected end of input");
    if (peek() == ',') {
      advance();
      continue;
    }
    if (peek() == ']') {
      advance();
      leave();
      return true;
    }
    return unexpected("after array element");
  }
}

}  // namespace tfh
