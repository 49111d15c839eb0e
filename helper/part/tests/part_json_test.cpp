// The JSON form of a tree and decoding one from a request's value: field
// order, zero values left out, lists kept, and the errors for untrusted
// trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/part/part.h"
#include "helper/part/tests/json_tree.h"
#include "tests/support/small_stack.h"

namespace tfh::part {
namespace {

using testing::jsonValue;
using testing::tree;

TEST(PartJson, DecodesAndWritesBackInRecordOrder) {
  // Every field once, keys given out of order; written back in record order.
  const std::string all =
      R"({"trailing":true,"commas":true,"colon":true,"entries":[{"quoted":true,"value":{"kind":"ref","ref":"v"},"key":"k"},{"key":"n"}],)"
      R"("items":[],"right":{"kind":"ref","ref":"r"},"left":{"kind":"ref","ref":"l"},"op":"+",)"
      R"("else":{"kind":"value","value":2},"then":{"kind":"value","value":1},"test":{"kind":"value","value":true},)"
      R"("expand":true,"args":[null,{"kind":"value","value":"a"}],"fn":"f","parts":[],"path":"p.q","splat":true,)"
      R"("index":{"kind":"value","value":0},"ref":"a.b","text":"1.0","value":1,"kind":"x"})";
  EXPECT_EQ(partJson(*tree(all).root()),
            R"({"kind":"x","value":1,"text":"1.0","ref":"a.b","index":{"kind":"value","value":0},"splat":true,)"
            R"("path":"p.q","parts":[],"fn":"f","args":[null,{"kind":"value","value":"a"}],"expand":true,)"
            R"("test":{"kind":"value","value":true},"then":{"kind":"value","value":1},"else":{"kind":"value","value":2},)"
            R"("op":"+","left":{"kind":"ref","ref":"l"},"right":{"kind":"ref","ref":"r"},"items":[],)"
            R"("entries":[{"key":"k","value":{"kind":"ref","ref":"v"},"quoted":true},{"key":"n","value":null}],)"
            R"("colon":true,"commas":true,"trailing":true})");
}

TEST(PartJson, ZeroValuesAndLooseKeys) {
  // Zero values and nulls are left out; absent lists stay absent; any
  // JSON is kept as a value's text (the printer judges it); keys match
  // regardless of case; unknown keys are ignored.
  EXPECT_EQ(partJson(*tree(R"({"kind":"ref","ref":"","splat":false,"index":null,"items":null,"text":null})").root()),
            R"({"kind":"ref"})");
  EXPECT_EQ(partJson(*tree(R"({"kind":"value","value":null})").root()), R"({"kind":"value","value":null})");
  EXPECT_EQ(partJson(*tree(R"({"kind":"value","value":[1,{"a":"<"}]})").root()),
            R"({"kind":"value","value":[1,{"a":"\u003c"}]})");
  EXPECT_EQ(partJson(*tree(R"({"KIND":"ref","Ref":"a","colour":"red"})").root()), R"({"kind":"ref","ref":"a"})");
  EXPECT_EQ(partJson(*tree(R"({})").root()), R"({"kind":""})");
  // strings are escaped as the response writer escapes them
  EXPECT_EQ(partJson(*tree(R"({"kind":"ref","ref":"a<b"})").root()), R"({"kind":"ref","ref":"a\u003cb"})");
}

TEST(PartJson, WrongTypesAreErrors) {
  struct Case {
    const char* json;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {R"({"kind":1})", "cannot decode a number into value.kind (want a string)"},
      {R"({"kind":"ref","splat":"yes"})", "cannot decode a string into value.splat (want a boolean)"},
      {R"({"kind":"op","left":{"kind":"op","right":[]}})", "cannot decode an array into value.left.right (want an object)"},
      {R"({"kind":"call","args":{"a":1}})", "cannot decode an object into value.args (want an array)"},
      {R"({"kind":"call","args":[{"kind":"ref"},"x"]})", "cannot decode a string into value.args[1] (want an object)"},
      {R"({"kind":"call","args":[{"kind":"list","items":[{"ref":true}]}]})",
       "cannot decode a boolean into value.args[0].items[0].ref (want a string)"},
      {R"({"kind":"map","entries":[1]})", "cannot decode a number into value.entries[0] (want an object)"},
      {R"({"kind":"map","entries":[{"key":2}]})", "cannot decode a number into value.entries[0].key (want a string)"},
      {R"({"kind":"map","entries":[{"key":"a","quoted":0}]})", "cannot decode a number into value.entries[0].quoted (want a boolean)"},
      {R"({"kind":"map","entries":[{"key":"a","value":{"kind":false}}]})",
       "cannot decode a boolean into value.entries[0].value.kind (want a string)"},
      {R"([{"kind":"ref"}])", "cannot decode an array into value (want an object)"},
  };
  for (const Case& c : cases) {
    Result<Tree> r = decodePart(jsonValue(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error().message, std::string("value must be a string, bool or number: ") + c.detail);
    EXPECT_EQ(errCode(r.error()), "bad_value");
  }
  EXPECT_FALSE(decodePart(JsonValue::makeNumber(1)).ok());
  EXPECT_FALSE(decodePart(JsonValue()).ok());
}

// A node of `kind` whose field `key` holds `child` (moved, never copied:
// an initializer list would copy the whole chain at every level).
JsonValue nodeWith(const char* kind, const char* key, JsonValue child) {
  std::vector<JsonValue::Member> m;
  m.emplace_back("kind", JsonValue::makeString(kind));
  if (key) m.emplace_back(key, std::move(child));
  return JsonValue::makeMap(std::move(m));
}

TEST(PartJson, DeepTreesAreBoundedOnASmallStack) {
  // 100,000 nested lists of one item, built in code (a request line could
  // not nest that deep).
  JsonValue v = nodeWith("value", nullptr, {});
  for (int i = 0; i < 100000; ++i) {
    JsonValue::List items;
    items.push_back(std::move(v));
    v = nodeWith("list", "items", JsonValue::makeList(std::move(items)));
  }
  testsupport::onSmallStack([&] {
    Result<Tree> r = decodePart(v);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "value must be a string, bool or number: nesting deeper than 100 levels");
  });
  // At the bound itself the tree decodes.
  JsonValue ok = nodeWith("value", nullptr, {});
  for (int i = 1; i < kMaxPartDepth; ++i) ok = nodeWith("op", "left", std::move(ok));
  EXPECT_TRUE(decodePart(ok).ok());
  ok = nodeWith("op", "left", std::move(ok));
  EXPECT_FALSE(decodePart(ok).ok());
}

}  // namespace
}  // namespace tfh::part
