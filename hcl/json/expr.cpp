/*
 * Builds a value from a tree of JSON nodes by recursion, each container from the values of its
 * children. Scalars are converted directly from the node's kind and text. Name clashes within an
 * object go to diags and do not stop the evaluation.
 */
#include "hcl/json/expr.h"

#include <unordered_map>

namespace hcl::json {

Value evaluate(const Node* node, Diagnostics& diags) {
  if (!node) return Value::null();
  switch (node->kind) {
    case Kind::String: return Value::string(node->text);
    case Kind::Number: {
      if (auto n = parseNumber(node->text, true)) return Value::number(std::move(*n));
      // The parser only lets valid JSON numbers through, so this is not
      // reached for a parsed document.
      return Value::unknown(Type::number());
    }
    case Kind::True: return Value::boolean(true);
    case Kind::False: return Value::boolean(false);
    case Kind::Null: return Value::null();
    case Kind::Array: {
      std::vector<Value> elems;
      elems.reserve(node->elements.size());
      for (const Node* e : node->elements) elems.push_back(evaluate(e, diags));
      return Value::tuple(std::move(elems));
    }
    case Kind::Object: {
      ValueAttrs attrs;
      attrs.reserve(node->members.size());
      // Attribute names are compared in NFC, the form object values hold.
      std::unordered_map<std::string, Range> seen;
      seen.reserve(node->members.size());
      for (const Member& m : node->members) {
        // Names can clash here although their bytes differ, such as "é" written as one code point
        // and as "e" with a combining accent.
        std::string name = nfc(m.name);
        auto [it, fresh] = seen.emplace(name, m.nameRange);
        // A repeated property is skipped before its value is evaluated, so problems inside that
        // value are not reported.
        if (!fresh) {
          diags.error("Duplicate object attribute",
                      "The attribute " + quoted(name) + " was already defined at " +
                          rangeText(diags.filename, it->second) + ".",
                      m.nameRange);
          continue;
        }
        attrs.emplace_back(std::move(name), evaluate(m.value, diags));
      }
      return Value::object(std::move(attrs));
    }
  }
  return Value::null();
}

}  // namespace hcl::json
