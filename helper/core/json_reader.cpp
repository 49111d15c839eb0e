#include "helper/core/json_reader.h"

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

bool JsonReader::skipValue() {
  ws();
  if (atEnd()) return fail("unexpected end of input");
  switch (peek()) {
    case '{': return object([&](std::string_view) { return skipValue(); });
    case '[': return array([&] { return skipValue(); });
    case '"': advance(); return stringBody(nullptr);
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default: {
      if (peek() != '-' && (peek() < '0' || peek() > '9')) return unexpected("looking for beginning of value");
      double d;
      return number(d);
    }
  }
}

bool JsonReader::value(JsonValue& v) {
  ws();
  if (atEnd()) return fail("unexpected end of input");
  switch (peek()) {
    case '{': {
      std::vector<JsonValue::Member> members;
      bool ok = object([&](std::string_view key) {
        members.emplace_back(std::string(key), JsonValue());
        return value(members.back().second);
      });
      if (!ok) return false;
      v = JsonValue::makeMap(std::move(members));
      return true;
    }
    case '[': {
      JsonValue::List items;
      bool ok = array([&] {
        items.emplace_back();
        return value(items.back());
      });
      if (!ok) return false;
      v = JsonValue::makeList(std::move(items));
      return true;
    }
    case '"': {
      advance();
      std::string s;
      if (!stringBody(&s)) return false;
      v = JsonValue::makeString(std::move(s));
      return true;
    }
    case 't':
      if (!literal("true")) return false;
      v = JsonValue::makeBool(true);
      return true;
    case 'f':
      if (!literal("false")) return false;
      v = JsonValue::makeBool(false);
      return true;
    case 'n':
      if (!literal("null")) return false;
      v = JsonValue();
      return true;
    default: {
      if (peek() != '-' && (peek() < '0' || peek() > '9')) return unexpected("looking for beginning of value");
      double d;
      if (!number(d)) return false;
      v = JsonValue::makeNumber(d);
      return true;
    }
  }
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
