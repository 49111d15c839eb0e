#include "helper/core/json_reader.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

namespace tfh {

std::string FieldPath::text() const {
  // Paths are a few records deep, but a tree of records may nest as deep
  // as the reader allows: walk the chain without recursion.
  std::vector<std::string_view> names;
  for (const FieldPath* p = this; p != nullptr; p = p->parent_) {
    if (!p->name_.empty()) names.push_back(p->name_);
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.empty() && *it != "[]") out += '.';
    out += *it;
  }
  return out;
}

bool JsonReader::enter() {
  if (++depth_ > kMaxDepth) return fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  return true;
}

bool JsonReader::key(std::string_view& out) {
  if (plainString(out)) return true;
  keyBuf_.clear();
  if (!stringBody(&keyBuf_)) return false;
  out = keyBuf_;
  return true;
}

bool JsonReader::memberKey(std::string_view& k) {
  ws();
  if (atEnd() || peek() != '"') return unexpected("looking for beginning of object key string");
  advance();
  if (!key(k)) return false;
  ws();
  if (atEnd() || peek() != ':') return unexpected("after object key");
  advance();
  return true;
}

bool JsonReader::scalar(JsonValue* v) {
  switch (peek()) {
    case '"': {
      advance();
      if (v == nullptr) return stringBody(nullptr);
      std::string s;
      if (!stringBody(&s)) return false;
      *v = JsonValue::makeString(std::move(s));
      return true;
    }
    case 't':
      if (!literal("true")) return false;
      if (v != nullptr) *v = JsonValue::makeBool(true);
      return true;
    case 'f':
      if (!literal("false")) return false;
      if (v != nullptr) *v = JsonValue::makeBool(false);
      return true;
    case 'n':
      if (!literal("null")) return false;
      if (v != nullptr) *v = JsonValue();
      return true;
    default: {
      if (peek() != '-' && (peek() < '0' || peek() > '9')) return unexpected("looking for beginning of value");
      double d;
      if (!number(d)) return false;
      if (v != nullptr) *v = JsonValue::makeNumber(d);
      return true;
    }
  }
}

// skipValue and value walk nested arrays and objects with a stack of their
// own, not by recursion: a value as deep as kMaxDepth takes no more call
// stack than a flat one. Their faults and offsets are those of reading the
// value element by element with object() and array().
//
// What walk() does with the value it reads: skip it, or build it.
//   open(object)   a container begins (after its first byte)
//   scalar(r)      reads the string, literal or number at the position
//   empty(object)  an empty container was read whole
//   key(r)         reads a member's key up to its value
//   put()          the value just completed goes into the innermost container
//   object()       whether the innermost container is an object
//   close()        the innermost container ends: it is the value completed
//   depth()        containers open
class JsonReader::Skipper {
 public:
  void open(bool object) {
    const uint64_t bit = uint64_t{1} << (n_ % 64);
    if (object) open_[n_ / 64] |= bit;
    else open_[n_ / 64] &= ~bit;
    ++n_;
  }
  bool scalar(JsonReader& r) { return r.scalar(nullptr); }
  void empty(bool) {}
  bool key(JsonReader& r) {
    std::string_view k;
    return r.memberKey(k);
  }
  void put() {}
  bool object() const { return (open_[(n_ - 1) / 64] >> ((n_ - 1) % 64)) & 1; }
  void close() { --n_; }
  size_t depth() const { return n_; }

 private:
  // One bit a container, set for an object (enter() bounds the count).
  uint64_t open_[kMaxDepth / 64 + 1];
  size_t n_ = 0;
};

class JsonReader::Builder {
 public:
  void open(bool object) { open_.push_back(Open{object, {}, {}}); }
  bool scalar(JsonReader& r) { return r.scalar(&done_); }
  void empty(bool object) { done_ = object ? JsonValue::makeMap() : JsonValue::makeList(); }
  bool key(JsonReader& r) {
    std::string_view k;
    if (!r.memberKey(k)) return false;
    // The key is only valid until the next read: keep it now.
    open_.back().members.emplace_back(std::string(k), JsonValue());
    return true;
  }
  void put() {
    Open& o = open_.back();
    if (o.object) o.members.back().second = std::move(done_);
    else o.items.push_back(std::move(done_));
  }
  bool object() const { return open_.back().object; }
  void close() {
    Open& o = open_.back();
    done_ = o.object ? JsonValue::makeMap(std::move(o.members)) : JsonValue::makeList(std::move(o.items));
    open_.pop_back();
  }
  size_t depth() const { return open_.size(); }
  JsonValue take() { return std::move(done_); }

 private:
  struct Open {
    bool object;
    std::vector<JsonValue::Member> members;
    JsonValue::List items;
  };
  std::vector<Open> open_;
  JsonValue done_;
};

template <class Sink>
bool JsonReader::walk(Sink& sink) {
  for (;;) {
    ws();
    if (atEnd()) return fail("unexpected end of input");
    const char c = peek();
    if (c == '{' || c == '[') {
      if (!enter()) return false;
      advance();
      ws();
      if (!atEnd() && peek() == (c == '{' ? '}' : ']')) {
        advance();
        leave();
        sink.empty(c == '{');
      } else {
        sink.open(c == '{');
        if (c == '{' && !sink.key(*this)) return false;
        continue;
      }
    } else if (!sink.scalar(*this)) {
      return false;
    }
    // A value is complete: it goes into its container, and closes the
    // containers it completes.
    for (;;) {
      if (sink.depth() == 0) return true;
      sink.put();
      ws();
      if (atEnd()) return fail("unexpected end of input");
      const bool object = sink.object();
      if (peek() == ',') {
        advance();
        if (object && !sink.key(*this)) return false;
        break;
      }
      if (peek() != (object ? '}' : ']')) return unexpected(object ? "after object key:value pair" : "after array element");
      advance();
      leave();
      sink.close();
    }
  }
}

bool JsonReader::skipValue() {
  Skipper s;
  return walk(s);
}

bool JsonReader::value(JsonValue& v) {
  Builder b;
  if (!walk(b)) return false;
  v = b.take();
  return true;
}

bool JsonReader::wrongKind(const FieldPath& field, std::string_view want) {
  const char* at = pos();
  if (!skipValue()) return false;
  seek(at);
  return typeError(field.text(), want, kindName(*at));
}

bool JsonReader::readString(std::string& out, const FieldPath& field) {
  if (atEnd()) return fail("unexpected end of input");
  if (peek() == '"') {
    advance();
    out.clear();
    return stringBody(&out);
  }
  if (isNull()) return literal("null");
  return wrongKind(field, "a string");
}

bool JsonReader::readView(std::string_view& out, const FieldPath& field) {
  if (atEnd()) return fail("unexpected end of input");
  if (peek() == '"') {
    advance();
    const char* start = pos();
    // Its bytes may no longer be the string's source: read it as it was
    // decoded.
    if (!decoded_.empty() && start <= decoded_.back().start) {
      auto it = std::lower_bound(decoded_.begin(), decoded_.end(), start,
                                 [](const Decoded& d, const char* p) { return d.start < p; });
      if (it != decoded_.end() && it->start == start) {
        out = std::string_view(start, it->size);
        seek(it->close + 1);
        return true;
      }
    }
    if (!stringInPlace(out)) return false;
    if (pos() - 1 != start + out.size()) decoded_.push_back({start, out.size(), pos() - 1});
    return true;
  }
  if (isNull()) return literal("null");
  return wrongKind(field, "a string");
}

bool JsonReader::readBool(bool& out, const FieldPath& field) {
  if (!atEnd() && peek() == 't') {
    out = true;
    return literal("true");
  }
  if (!atEnd() && peek() == 'f') {
    out = false;
    return literal("false");
  }
  if (isNull()) return literal("null");
  return wrongKind(field, "a boolean");
}

bool JsonReader::readInt(int64_t& out, const FieldPath& field) {
  if (isNull()) return literal("null");
  if (atEnd() || (peek() != '-' && (peek() < '0' || peek() > '9'))) return wrongKind(field, "an integer");
  std::string_view t;
  const char* at = pos();
  if (!numberText(t)) return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    seek(at);
    std::string m = "cannot decode number ";
    m += t.substr(0, 40);
    m += " into ";
    m += field.text();
    m += " (want an integer)";
    return fail(std::move(m));
  }
  return true;
}

bool JsonReader::readInt(std::optional<int64_t>& out, const FieldPath& field) {
  if (isNull()) {
    out.reset();
    return literal("null");
  }
  int64_t i = 0;
  if (!readInt(i, field)) return false;
  out = i;
  return true;
}

bool JsonReader::readStrings(std::vector<std::string>& out, const FieldPath& field) {
  if (isNull()) {
    out.clear();
    return literal("null");
  }
  if (atEnd() || peek() != '[') return wrongKind(field, "a list of strings");
  out.clear();
  return array([&] {
    out.emplace_back();
    return readString(out.back(), field);
  });
}

bool JsonReader::readValue(std::optional<JsonValue>& out) {
  JsonValue v;
  if (!value(v)) return false;
  if (v.isNull()) out.reset();
  else out = std::move(v);
  return true;
}

bool JsonReader::readMap(std::optional<JsonValue>& out, const FieldPath& field) {
  if (isNull()) {
    out.reset();
    return literal("null");
  }
  if (atEnd() || peek() != '{') return wrongKind(field, "an object");
  JsonValue v;
  if (!value(v)) return false;
  if (!out) out = JsonValue::makeMap();
  for (auto& m : v.asMap()) out->set(m.first, m.second);
  return true;
}

bool JsonReader::readRaw(std::string& out, bool html) {
  ws();
  const char* start = pos();
  if (!skipValue()) return false;
  out = compact(std::string_view(start, static_cast<size_t>(pos() - start)), html);
  return true;
}

std::string JsonReader::compact(std::string_view s, bool html) {
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      if (c == '\\') {
        out += c;
        if (i + 1 < s.size()) out += s[++i];
        continue;
      }
      if (c == '"') inString = false;
      if (html) {
        if (c == '<') { out += "\\u003c"; continue; }
        if (c == '>') { out += "\\u003e"; continue; }
        if (c == '&') { out += "\\u0026"; continue; }
        if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
          out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
          continue;
        }
      }
      out += c;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '"') inString = true;
    out += c;
  }
  return out;
}

}  // namespace tfh
