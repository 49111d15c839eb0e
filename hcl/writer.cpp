/*
 * Writes values and new blocks as HCL text in two stages. rawValueText walks a value recursively
 * and appends plain, barely laid out text to one buffer, and formatText then turns that buffer
 * into the final layout, so the code here does not work out nested indentation or alignment.
 * String values, block labels and object keys that are not identifiers share the escaping in
 * quotedString. A value without a text form makes rawValueText return false, which valueText and
 * blockText pass on as an empty optional.
 */
#include "hcl/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <utf8proc.h>

#include "hcl/format.h"
#include "hcl/ident.h"
#include "hcl/unicode.h"

namespace hcl {

namespace {

// The outermost value has depth 0 and the test is "greater than", so depth 100 is still written
// and depth 101 is refused. This bounds the recursion.
constexpr int kMaxDepth = 100;

bool printable(utf8proc_int32_t cp) {
  if (cp == ' ') return true;
  // Relies on the order of utf8proc's category constants: unassigned lies below LU, while
  // separators, controls and the other categories lie above SO. The blank is a separator, hence
  // its own test above.
  const utf8proc_category_t cat = utf8proc_category(cp);
  // Letters, marks, numbers, punctuation and symbols.
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO;
}

// The object key as written: bare when it is an identifier.
std::string keyText(const std::string& name) {
  return validIdentifier(name) ? name : quotedString(name);
}

// Appends to `out` as it goes. On false the text written so far stays in `out`, so the caller must
// drop the buffer.
bool rawValueText(const Value& v, std::string& out, int depth) {
  if (depth > kMaxDepth || !v.isKnown()) return false;
  // Null is settled before the switch, so the accessors below run only on known, non-null values.
  if (v.isNull()) {
    out += "null";
    return true;
  }
  switch (v.type().kind()) {
    case Type::Kind::String:
      out += quotedString(v.asString());
      return true;
    case Type::Kind::Number: {
      const Number& n = v.asNumber();
      if (!n.exact.empty()) {
        out += n.exact;
        return true;
      }
      auto t = numberLiteral(n.value);
      if (!t) return false;
      out += *t;
      return true;
    }
    case Type::Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return true;
    case Type::Kind::Tuple:
    case Type::Kind::List:
    case Type::Kind::Set: {
      out += '[';
      bool first = true;
      for (const Value& e : v.elements()) {
        if (!first) out += ", ";
        first = false;
        if (!rawValueText(e, out, depth + 1)) return false;
      }
      out += ']';
      return true;
    }
    case Type::Kind::Object:
    case Type::Kind::Map: {
      const ValueAttrs& attrs = v.attributes();
      // Kept free of line feeds, so that valueText can return it without formatting.
      if (attrs.empty()) {
        out += "{}";
        return true;
      }
      // Attributes come sorted by name in byte order.
      out += "{\n";
      for (const auto& [name, value] : attrs) {
        out += "  ";
        out += keyText(name);
        out += " = ";
        if (!rawValueText(value, out, depth + 1)) return false;
        out += '\n';
      }
      out += '}';
      return true;
    }
    case Type::Kind::Dynamic:
      return false;
  }
  return false;
}

}  // namespace

std::string quotedString(std::string_view input) {
  const std::string s = nfc(input);
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '$':
        case '%':
          // The sign is doubled only before a brace: "a${b" becomes "a$${b", while "$5" stays as
          // it is.
          out += static_cast<char>(c);
          if (i + 1 < n && s[i + 1] == '{') out += static_cast<char>(c);
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\u";
            appendHex(out, c, 4);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    const int len = decodeUtf8(s, i, cp);
    // Skipping a single byte lets decoding pick up again at the next one, so a run of bad bytes
    // gives one U+FFFD per byte.
    if (len == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
      ++i;
      continue;
    }
    if (printable(static_cast<utf8proc_int32_t>(cp))) {
      out.append(s, i, static_cast<size_t>(len));
    } else if (cp <= 0xFFFF) {
      out += "\\u";
      appendHex(out, static_cast<uint32_t>(cp), 4);
    } else {
      out += "\\U";
      appendHex(out, static_cast<uint32_t>(cp), 8);
    }
    i += static_cast<size_t>(len);
  }
  out += '"';
  return out;
}

std::optional<std::string> numberLiteral(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  // Negative zero reads back as zero; it has no literal of its own.
  if (d == 0) return std::string("0");
  return numberText(d);
}

std::optional<std::string> valueText(const Value& v) {
  std::string raw;
  if (!rawValueText(v, raw, 0)) return std::nullopt;
  // Only objects span lines; everything else is already in its final form.
  if (raw.find('\n') == std::string::npos) return raw;
  // Line feeds inside strings were already escaped by quotedString, so they do not lead here.
  return formatText(raw);
}

std::optional<std::string> blockText(std::string_view type, const std::vector<std::string>& labels,
                                     std::vector<WriterAttr> attrs) {
  // The sort is stable, so attributes with equal names keep the caller's order.
  std::stable_sort(attrs.begin(), attrs.end(),
                   [](const WriterAttr& a, const WriterAttr& b) { return a.name < b.name; });
  std::string raw;
  raw += type;
  for (const std::string& l : labels) {
    raw += ' ';
    raw += quotedString(l);
  }
  raw += " {\n";
  for (const WriterAttr& a : attrs) {
    raw += "  ";
    raw += a.name;
    raw += " = ";
    if (a.value) {
      if (!rawValueText(*a.value, raw, 0)) return std::nullopt;
      raw += '\n';
    } else {
      raw += a.expression;
      // Expression text may bring its own line end; a second one would leave an empty line. The
      // empty() test must come first, because back() needs a character.
      if (a.expression.empty() || a.expression.back() != '\n') raw += '\n';
    }
  }
  raw += "}\n";
  std::string out = formatText(raw);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace hcl
