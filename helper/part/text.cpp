#include "helper/part/text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "hcl/ident.h"
#include "hcl/json/parser.h"
#include "hcl/lexer.h"
#include "hcl/writer.h"
#include "helper/core/json_writer.h"

namespace tfh::part {

std::vector<Tok> tokens(std::string_view text) {
  const hcl::Tokens all = hcl::lex(text);
  std::vector<Tok> out;
  out.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (all.type(i) != hcl::TokenType::Newline) out.push_back(Tok{all.type(i), all.bytes(i)});
  return out;
}

void setString(Part& out, std::string_view s) {
  out.kind = "value";
  out.value.reserve(s.size() + 2);
  JsonWriter::appendString(out.value, s);
}

Part stringValue(std::string_view s) {
  Part p;
  setString(p, s);
  return p;
}

Part boolValue(bool b) {
  Part p("value");
  p.value = b ? "true" : "false";
  return p;
}

namespace {

// Digits without a leading zero, few enough to be exact in a double: the
// canonical form of their own value, and valid JSON as they stand.
bool plainInteger(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty() || s.size() > 15 || (s[0] == '0' && s.size() > 1)) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

void setNumber(Part& out, double d, std::string_view source) {
  out.kind = "value";
  if (plainInteger(source) && source != "-0") {
    out.value = source;
    return;
  }
  JsonWriter::appendNumber(out.value, d);
  if (source != numberText(d)) out.text = source;
}

Part numberValue(double d, std::string_view source) {
  Part p;
  setNumber(p, d, source);
  return p;
}

Part nullValue() {
  Part p("value");
  p.value = "null";
  return p;
}

Part valuePart(const hcl::Value& v, std::string_view source) {
  if (v.isPresent()) {
    if (v.isString()) return stringValue(v.asString());
    if (v.isBool()) return boolValue(v.asBool());
    if (v.isNumber()) return numberValue(v.asDouble(), source);
  }
  return nullValue();
}

std::string numberText(double d) {
  if (auto t = hcl::numberLiteral(d)) return std::move(*t);
  return hcl::numberText(d);
}

std::string quoted(std::string_view text) { return hcl::quotedString(text); }

std::optional<std::string> stringOf(const Part* p) {
  if (!p || p->kind != "value") return std::nullopt;
  std::optional<Scalar> s = decodeScalar(p->value);
  if (!s || s->kind != Scalar::Kind::string) return std::nullopt;
  return std::move(s->string);
}

bool idents(std::string_view text, std::string_view separator) {
  if (separator.empty()) return hcl::validIdentifier(text);
  for (;;) {
    const size_t at = text.find(separator);
    if (!hcl::validIdentifier(text.substr(0, at))) return false;
    if (at == std::string_view::npos) return true;
    text.remove_prefix(at + separator.size());
  }
}

namespace {

// A JSON string that needs no decoding: no escapes, no quotes inside, no
// control characters. Most strings the reader writes are of this kind.
bool plainJsonString(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(json[i]);
    if (c == '"' || c == '\\' || c < 0x20) return false;
  }
  return true;
}

}  // namespace

std::optional<Scalar> decodeScalar(std::string_view json) {
  Scalar s;
  if (json == "null") return s;
  if (json == "true" || json == "false") {
    s.kind = Scalar::Kind::boolean;
    s.boolean = json == "true";
    return s;
  }
  if (plainInteger(json)) {
    s.kind = Scalar::Kind::number;
    std::from_chars(json.data(), json.data() + json.size(), s.number);
    return s;
  }
  if (plainJsonString(json)) {
    s.kind = Scalar::Kind::string;
    s.string.assign(json.substr(1, json.size() - 2));
    return s;
  }
  // Everything else goes through the JSON reader, as the one element of an
  // array (the reader wants a container at the root).
  std::string wrapped;
  wrapped.reserve(json.size() + 2);
  wrapped += '[';
  wrapped += json;
  wrapped += ']';
  hcl::json::ParseResult r = hcl::json::parse(wrapped, "");
  if (r.diags.hasErrors()) return std::nullopt;
  const hcl::json::Node* root = r.doc.root();
  if (!root || !root->isArray() || root->elements.size() != 1) return std::nullopt;
  const hcl::json::Node& n = *root->elements[0];
  switch (n.kind) {
    case hcl::json::Kind::Null: return s;
    case hcl::json::Kind::True:
    case hcl::json::Kind::False:
      s.kind = Scalar::Kind::boolean;
      s.boolean = n.kind == hcl::json::Kind::True;
      return s;
    case hcl::json::Kind::String:
      s.kind = Scalar::Kind::string;
      s.string.assign(n.text);
      return s;
    case hcl::json::Kind::Number: {
      // A number beyond the double range has no value to print.
      const char* end = n.text.data() + n.text.size();
      auto [ptr, ec] = std::from_chars(n.text.data(), end, s.number);
      if (ec != std::errc() || ptr != end || !std::isfinite(s.number)) return std::nullopt;
      s.kind = Scalar::Kind::number;
      return s;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tfh::part
