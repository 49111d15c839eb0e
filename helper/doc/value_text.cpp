#include "helper/doc/value_text.h"

#include <utf8proc.h>

#include <algorithm>

#include "hcl/format.h"
#include "hcl/ident.h"

namespace tfh {

namespace {

Result<hcl::Value> badValue() { return errorOf(Sentinel::badValue); }

bool printable(char32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

void hexEscape(std::string& out, char32_t cp) {
  static const char* hex = "0123456789abcdef";
  int digits = cp > 0xFFFF ? 8 : 4;
  out += digits == 8 ? "\\U" : "\\u";
  for (int sh = (digits - 1) * 4; sh >= 0; sh -= 4) out += hex[(cp >> sh) & 15];
}

}  // namespace

Result<hcl::Value> toCty(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::boolean: return hcl::Value::boolean(v.asBool());
    case JsonValue::Kind::number: return hcl::Value::number(v.asNumber());
    case JsonValue::Kind::string: return hcl::Value::string(v.asString());
    case JsonValue::Kind::list: {
      std::vector<hcl::Value> elems;
      elems.reserve(v.asList().size());
      for (const auto& e : v.asList()) {
        if (!e.isString()) return badValue();
        elems.push_back(hcl::Value::string(e.asString()));
      }
      return hcl::Value::tuple(std::move(elems));
    }
    case JsonValue::Kind::map: {
      hcl::ValueAttrs attrs;
      attrs.reserve(v.asMap().size());
      for (const auto& [k, e] : v.asMap()) {
        if (!e.isString()) return badValue();
        attrs.emplace_back(k, hcl::Value::string(e.asString()));
      }
      return hcl::Value::object(std::move(attrs));
    }
    case JsonValue::Kind::null: break;
  }
  return badValue();
}

std::string quotedString(std::string_view raw) {
  const std::string s = hcl::nfc(raw);
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    int n = hcl::decodeUtf8(s, i, cp);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    switch (cp) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '$':
      case '%':
        out += static_cast<char>(cp);
        if (i + 1 < s.size() && s[i + 1] == '{') out += static_cast<char>(cp);
        break;
      default:
        if (printable(cp)) {
          out.append(s, i, static_cast<size_t>(n));
        } else {
          hexEscape(out, cp);
        }
    }
    i += static_cast<size_t>(n);
  }
  out += '"';
  return out;
}

std::string keyText(std::string_view name) {
  if (hcl::validIdentifier(name)) return std::string(name);
  return quotedString(name);
}

std::string valueText(const hcl::Value& v) {
  if (v.isNull() || !v.isKnown()) return "null";
  switch (v.type().kind()) {
    case hcl::Type::Kind::String: return quotedString(v.asString());
    case hcl::Type::Kind::Number: return hcl::numberText(v.asNumber());
    case hcl::Type::Kind::Bool: return v.asBool() ? "true" : "false";
    case hcl::Type::Kind::Tuple:
    case hcl::Type::Kind::List:
    case hcl::Type::Kind::Set: {
      std::string out = "[";
      bool first = true;
      for (const auto& e : v.elements()) {
        if (!first) out += ", ";
        first = false;
        out += valueText(e);
      }
      return out + "]";
    }
    case hcl::Type::Kind::Object:
    case hcl::Type::Kind::Map: {
      const auto& attrs = v.attributes();
      if (attrs.empty()) return "{}";
      std::vector<std::string> keys;
      keys.reserve(attrs.size());
      size_t width = 0;
      for (const auto& [k, e] : attrs) {
        keys.push_back(keyText(k));
        width = std::max(width, hcl::graphemeWidth(keys.back()));
      }
      std::string out = "{\n";
      for (size_t i = 0; i < attrs.size(); ++i) {
        out += "  ";
        out += keys[i];
        out.append(width - hcl::graphemeWidth(keys[i]) + 1, ' ');
        out += "= ";
        out += valueText(attrs[i].second);
        out += '\n';
      }
      return out + "}";
    }
    case hcl::Type::Kind::Dynamic: break;
  }
  return "null";
}

}  // namespace tfh
