/*
 * Checks how parsed JSON nodes become values when no evaluation context is given. Most tests parse
 * a small array, pass its elements to evaluate() and compare the value or its debugString(); one
 * goes through documentBody() to evaluate the attributes of a variable file. evaluate() is also
 * the step that normalises strings and finds repeated object keys, both of which the parser leaves
 * alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcl/json/body.h"
#include "hcl/json/expr.h"

namespace hcl::json {
namespace {

struct EvalCase {
  const char* name;
  std::string json;   // the value, parsed inside an array
  std::string want;   // debugString of the value
};

TEST(JsonExpr, EvaluatesWithoutContext) {
  // Without a context a string is data, so "${" is accepted although it would be a broken
  // template. Numbers print by value, so 1.50 becomes 1.5 and -12.5e-1 becomes -1.25, and object
  // attributes print in name order, not source order.
  const std::vector<EvalCase> cases = {
      {"interpolation stays literal", R"("${var.ami}")", R"("${var.ami}")"},
      {"arithmetic stays literal", R"("${1+1}")", R"("${1+1}")"},
      {"directive stays literal", R"("%{if true}x%{endif}")", R"("%{if true}x%{endif}")"},
      {"escaped dollar is not unescaped", R"("$${x}")", R"("$${x}")"},
      {"broken template is still text", R"("${")", R"("${")"},
      {"plain string", R"("eu-west-1")", R"("eu-west-1")"},
      {"escapes decoded", R"("a\tb\u0041")", "\"a\tbA\""},
      {"number", "1.50", "1.5"},
      {"negative exponent", "-12.5e-1", "-1.25"},
      {"integer", "3", "3"},
      {"true", "true", "true"},
      {"false", "false", "false"},
      {"null", "null", "null"},
      {"empty array", "[]", "[]"},
      {"array is a tuple", R"([1, "a", [true]])", R"([1, "a", [true]])"},
      {"object", R"({"b": 1, "a": "x"})", R"({a = "x", b = 1})"},
      {"comment key is ordinary in a value", R"({"//": "x"})", R"({// = "x"})"},
  };
  for (const auto& c : cases) {
    // The array around the value lets scalars be tested, since the parser refuses a scalar as the
    // root.
    std::string text = "[" + c.json + "]";
    ParseResult p = parse(text, "");
    ASSERT_TRUE(p.diags.empty()) << c.name << ": " << diagnosticsText(p.diags);
    Diagnostics d;
    Value v = evaluate(p.doc.root()->elements.at(0), d);
    EXPECT_TRUE(d.empty()) << c.name << ": " << diagnosticsText(d);
    EXPECT_EQ(v.debugString(), c.want) << c.name;
  }
}

TEST(JsonExpr, ValueTypes) {
  std::string text = R"(["s", 1, true, null, [], {}])";
  ParseResult p = parse(text, "");
  Diagnostics d;
  const auto& e = p.doc.root()->elements;
  EXPECT_TRUE(evaluate(e[0], d).isString());
  EXPECT_TRUE(evaluate(e[1], d).isNumber());
  EXPECT_TRUE(evaluate(e[2], d).isBool());
  EXPECT_TRUE(evaluate(e[3], d).isNull());
  EXPECT_TRUE(evaluate(e[3], d).type().isDynamic());
  EXPECT_EQ(evaluate(e[4], d).type().kind(), Type::Kind::Tuple);
  EXPECT_EQ(evaluate(e[5], d).type().kind(), Type::Kind::Object);
  EXPECT_TRUE(d.empty());
}

TEST(JsonExpr, StringsAreNormalisedToNFC) {
  // "e" + U+0301, raw and escaped, both become U+00E9; so does a key.
  std::string text = "[\"e\xCC\x81\", \"e\\u0301\", {\"e\xCC\x81\": 1}]";
  ParseResult p = parse(text, "");
  ASSERT_TRUE(p.diags.empty());
  Diagnostics d;
  const auto& e = p.doc.root()->elements;
  EXPECT_EQ(evaluate(e[0], d).asString(), "\xC3\xA9");
  EXPECT_EQ(evaluate(e[1], d).asString(), "\xC3\xA9");
  Value obj = evaluate(e[2], d);
  ASSERT_EQ(obj.attributes().size(), 1u);
  EXPECT_EQ(obj.attributes()[0].first, "\xC3\xA9");
  EXPECT_TRUE(d.empty());
}

TEST(JsonExpr, LargeNumbers) {
  std::string text = "[1e21, 123456789012345678901234567890, 1e400, 0.1]";
  ParseResult p = parse(text, "");
  ASSERT_TRUE(p.diags.empty());
  Diagnostics d;
  const auto& e = p.doc.root()->elements;
  EXPECT_EQ(numberText(evaluate(e[0], d).asNumber()), "1000000000000000000000");
  EXPECT_EQ(numberText(evaluate(e[1], d).asNumber()), "123456789012345678901234567890");
  // 1e400 is above the largest double, about 1.8e308. It still evaluates to a number without a
  // diagnostic, so a caller that needs a machine number has to ask outOfRange().
  Value huge = evaluate(e[2], d);
  ASSERT_TRUE(huge.isNumber());
  EXPECT_TRUE(huge.asNumber().outOfRange());
  EXPECT_EQ(evaluate(e[3], d).asDouble(), 0.1);
  EXPECT_TRUE(d.empty());
}

TEST(JsonExpr, DuplicateObjectAttribute) {
  struct Case {
    const char* name;
    std::string json;
    std::string want;
    std::string subject;
    std::string firstAt;
  };
  // Keys are compared after normalisation, so an escaped U+00E9 and "e" plus U+0301 clash although
  // their bytes differ. The first value wins, the subject is the later key and the detail quotes
  // the earlier one. Columns include the added bracket: in [{"a": 1, "a": 2}] the keys start at 3
  // and 11.
  const std::vector<Case> cases = {
      {"same bytes", R"({"a": 1, "a": 2})", "{a = 1}", "f.json:1,11-14", "f.json:1,3-6"},
      {"same after NFC", "{\"\\u00e9\": 1, \"e\\u0301\": 2}", "{\xC3\xA9 = 1}", "f.json:1,16-25",
       "f.json:1,3-11"},
      {"nested", R"({"x": {"k": 1, "k": 2}})", "{x = {k = 1}}", "f.json:1,17-20", "f.json:1,9-12"},
  };
  for (const auto& c : cases) {
    std::string text = "[" + c.json + "]";
    ParseResult p = parse(text, "f.json");
    ASSERT_TRUE(p.diags.empty()) << c.name;
    Diagnostics d;
    d.filename = "f.json";
    Value v = evaluate(p.doc.root()->elements.at(0), d);
    EXPECT_EQ(v.debugString(), c.want) << c.name;
    ASSERT_EQ(d.items.size(), 1u) << c.name;
    EXPECT_EQ(d.items[0].summary, "Duplicate object attribute") << c.name;
    EXPECT_EQ(rangeText("f.json", *d.items[0].subject), c.subject) << c.name;
    EXPECT_NE(d.items[0].detail.find(c.firstAt), std::string::npos) << c.name << ": " << d.items[0].detail;
  }
}

TEST(JsonExpr, TfvarsValues) {
  // A variable file: top-level properties as attributes, each evaluated.
  std::string text = R"({"region": "eu-west-1", "count": 3, "tags": {"a": "b"}, "ami": "${var.x}"})";
  ParseResult p = parse(text, "prod.tfvars.json");
  ASSERT_TRUE(p.diags.empty());
  Diagnostics d;
  auto attrs = documentBody(p.doc).justAttributes(d);
  ASSERT_EQ(attrs.size(), 4u);
  std::vector<std::string> got;
  for (const auto& a : attrs) got.push_back(std::string(a.name) + "=" + evaluate(a.expr, d).debugString());
  EXPECT_EQ(got, (std::vector<std::string>{"region=\"eu-west-1\"", "count=3", "tags={a = \"b\"}",
                                           "ami=\"${var.x}\""}));
  EXPECT_TRUE(d.empty());
  // The source text of a value, as a report shows non-string values.
  EXPECT_EQ(text.substr(attrs[2].expr.range().start.byte,
                        attrs[2].expr.range().end.byte - attrs[2].expr.range().start.byte),
            R"({"a": "b"})");
}

TEST(JsonExpr, DeepValuesEvaluate) {
  // The deepest nesting the parser accepts must evaluate as well. The outermost array holds just
  // the next one, hence a length of 1.
  std::string text(kMaxDepth, '[');
  text += std::string(kMaxDepth, ']');
  ParseResult p = parse(text, "");
  ASSERT_TRUE(p.diags.empty());
  Diagnostics d;
  Value v = evaluate(p.doc.root(), d);
  EXPECT_EQ(v.length(), 1u);
  EXPECT_TRUE(d.empty());
}

}  // namespace
}  // namespace hcl::json
