/*
 * Turns decoded JSON into HCL values and these into source text for edits. toCty decides what is
 * accepted, and valueText then spells the result; both report a refusal as the same badValue
 * error. Quoting and value layout are left to the hcl writer, and keyText falls back to that
 * quoting for names that are not identifiers.
 */
#include "helper/doc/value_text.h"

#include <cmath>

#include "hcl/ident.h"
#include "hcl/writer.h"

namespace tfh {

namespace {

Result<hcl::Value> badValue() { return errorOf(Sentinel::badValue); }

}  // namespace

Result<hcl::Value> toCty(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::boolean: return hcl::Value::boolean(v.asBool());
    case JsonValue::Kind::number:
      // JSON numbers can overflow to infinity once decoded, as 1e308 * 10 does, and HCL has no
      // literal for that.
      if (!std::isfinite(v.asNumber())) return badValue();
      return hcl::Value::number(v.asNumber());
    case JsonValue::Kind::string: return hcl::Value::string(v.asString());
    case JsonValue::Kind::list: {
      std::vector<hcl::Value> elems;
      elems.reserve(v.asList().size());
      for (const auto& e : v.asList()) {
        // Containers go one level deep: a single non-string member refuses the whole value, so no
        // partial list is returned.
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

std::string quotedString(std::string_view raw) { return hcl::quotedString(raw); }

std::string keyText(std::string_view name) {
  if (hcl::validIdentifier(name)) return std::string(name);
  return quotedString(name);
}

Result<std::string> valueText(const hcl::Value& v) {
  auto t = hcl::valueText(v);
  if (!t) return errorOf(Sentinel::badValue);
  return std::move(*t);
}

}  // namespace tfh
