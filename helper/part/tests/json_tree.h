// Trees for the tests written as JSON text: the text read by the HCL
// layer's JSON reader into the free-form value that requests hand over,
// then decoded as a Part.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hcl/json/parser.h"
#include "helper/core/json_value.h"
#include "helper/part/part.h"

namespace tfh::part::testing {

inline JsonValue jsonValueOf(const hcl::json::Node& n) {
  switch (n.kind) {
    case hcl::json::Kind::Null: return JsonValue();
    case hcl::json::Kind::True: return JsonValue::makeBool(true);
    case hcl::json::Kind::False: return JsonValue::makeBool(false);
    case hcl::json::Kind::Number: return JsonValue::makeNumber(std::stod(std::string(n.text)));
    case hcl::json::Kind::String: return JsonValue::makeString(std::string(n.text));
    case hcl::json::Kind::Array: {
      JsonValue::List items;
      for (const hcl::json::Node* e : n.elements) items.push_back(jsonValueOf(*e));
      return JsonValue::makeList(std::move(items));
    }
    case hcl::json::Kind::Object: {
      std::vector<JsonValue::Member> members;
      for (const hcl::json::Member& m : n.members) members.emplace_back(std::string(m.name), jsonValueOf(*m.value));
      return JsonValue::makeMap(std::move(members));
    }
  }
  return JsonValue();
}

// The JSON text as a free-form value (the text must be an object or a
// list; scalars are wrapped by the caller).
inline JsonValue jsonValue(std::string_view text) {
  hcl::json::ParseResult r = hcl::json::parse(text, "test.json");
  EXPECT_FALSE(r.diags.hasErrors()) << text;
  return jsonValueOf(*r.doc.root());
}

// The tree written as JSON; an "error" node when it does not decode.
inline Tree tree(std::string_view json) {
  Result<Tree> p = decodePart(jsonValue(json));
  EXPECT_TRUE(p.ok()) << json << ": " << (p.ok() ? "" : p.error().message);
  if (p.ok()) return std::move(p).value();
  Tree t;
  Part& error = t.room().node(Kind::other);
  error.name = "error";
  t.setRoot(&error);
  return t;
}

}  // namespace tfh::part::testing
