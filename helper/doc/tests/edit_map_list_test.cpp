/*
 * Checks what setting a map or list attribute does to the text of a file. A table row holds a
 * whole file, the wanted value and the exact text or error that must result, so bytes an edit
 * should leave alone are compared as well. Rows go through SetAttribute on the block that ab()
 * addresses, and outcome() turns success and failure into one string, so both kinds of result fit
 * the same column. The refusal test goes one level lower and calls setMap on a located attribute,
 * to reach cases that SetAttribute cannot produce.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/doc/attribute_edit.h"
#include "helper/doc/map_list.h"

namespace tfh {
namespace {

JsonValue str(std::string s) { return JsonValue::makeString(std::move(s)); }

// Members keep the order given here. The rows use this: keys passed as m, z, b must come out as m,
// b, z, which shows that the sorting of added keys is not the caller's work.
JsonValue strMap(std::vector<std::pair<std::string, std::string>> kv) {
  std::vector<JsonValue::Member> m;
  for (auto& [k, v] : kv) m.emplace_back(k, str(v));
  return JsonValue::makeMap(std::move(m));
}

// Order and duplicates are kept as given, since the list rows depend on both, such as a, a, b
// against a text holding a, b, a.
JsonValue strList(std::vector<std::string> items) {
  JsonValue::List l;
  for (auto& s : items) l.push_back(str(s));
  return JsonValue::makeList(std::move(l));
}

// Must name the block that blk() writes. The CRLF rows spell out the same header by hand, so a
// change of type or labels has to be made in all of these places.
BlockAddr ab() {
  BlockAddr a;
  a.type = "resource";
  a.labels = {"a", "b"};
  return a;
}

// An error becomes its code, a colon and its message, so a row expecting a refusal also fixes the
// wording, and an unexpected error shows up in the failed comparison instead of being
// dereferenced.
std::string outcome(const Result<std::string>& r) {
  if (r.ok()) return *r;
  return std::string(errCode(r.error())) + ": " + r.error().message;
}

// Wraps body lines into a block.
std::string blk(const std::string& body) { return "resource \"a\" \"b\" {\n" + body + "}\n"; }

// Keys that stay keep their place, spacing and comment; a removed key on its own line takes its
// comma and comment along. New keys follow the remaining ones, sorted by name, on the same line in
// a one-line map or on lines indented like the items there, six blanks in one row. An empty map
// opens up over several lines, two blanks deeper than the attribute. A "${" in a key or value is
// written as "$${", so it stays text and does not become an interpolation.
TEST(EditMapList, SetMap) {
  struct Case {
    const char* name;
    std::string text;
    JsonValue value;
    std::string want;
  } cases[] = {
      {"change one value, the comment stays",
       blk("  tags = {\n    Name = \"web\" # shown\n    Env  = \"dev\"\n  }\n"),
       strMap({{"Name", "api"}, {"Env", "dev"}}),
       blk("  tags = {\n    Name = \"api\" # shown\n    Env  = \"dev\"\n  }\n")},
      {"nothing changes", blk("  tags = {\n    Name = \"web\"\n  }\n"), strMap({{"Name", "web"}}),
       blk("  tags = {\n    Name = \"web\"\n  }\n")},
      {"remove a key alone on its line, with comma and comment",
       blk("  tags = {\n    a = \"1\",\n    b = \"2\", # bee\n    c = \"3\"\n  }\n"), strMap({{"a", "1"}, {"c", "3"}}),
       blk("  tags = {\n    a = \"1\",\n    c = \"3\"\n  }\n")},
      {"remove the first key of a one-line map", blk("  t = { a = \"1\", b = \"2\", c = \"3\" }\n"),
       strMap({{"b", "2"}, {"c", "3"}}), blk("  t = { b = \"2\", c = \"3\" }\n")},
      {"remove the last key of a one-line map", blk("  t = { a = \"1\", b = \"2\" }\n"), strMap({{"a", "1"}}),
       blk("  t = { a = \"1\" }\n")},
      {"remove the two last keys of a one-line map", blk("  t = { a = \"1\", b = \"2\", c = \"3\" }\n"),
       strMap({{"a", "1"}}), blk("  t = { a = \"1\" }\n")},
      {"remove every key of a one-line map", blk("  t = { a = \"1\", b = \"2\" }\n"), strMap({}),
       blk("  t = {  }\n")},
      {"add two keys to a one-line map, sorted", blk("  t = { m = \"1\" }\n"),
       strMap({{"m", "1"}, {"z", "3"}, {"b", "2"}}), blk("  t = { m = \"1\", b = \"2\", z = \"3\" }\n")},
      {"replace the only key of a one-line map", blk("  t = { a = \"1\" }\n"), strMap({{"b", "2"}}),
       blk("  t = { b = \"2\" }\n")},
      {"replace one key, drop the last, add one, one line", blk("  t = { a = \"1\", b = \"2\" }\n"),
       strMap({{"a", "9"}, {"c", "3"}}), blk("  t = { a = \"9\", c = \"3\" }\n")},
      {"add a key to a multi-line map", blk("  tags = {\n      Name = \"web\"\n  }\n"),
       strMap({{"Name", "web"}, {"Env", "x"}}), blk("  tags = {\n      Name = \"web\"\n      Env = \"x\"\n  }\n")},
      {"add to a multi-line map whose last line is removed",
       blk("  tags = {\n    a = \"1\"\n    b = \"2\"\n  }\n"), strMap({{"a", "1"}, {"c", "3"}}),
       blk("  tags = {\n    a = \"1\"\n    c = \"3\"\n  }\n")},
      {"add to an empty map", blk("  tags = {}\n"), strMap({{"b", "2"}, {"a", "1"}}),
       blk("  tags = {\n    a = \"1\"\n    b = \"2\"\n  }\n")},
      {"quoted key", blk("  tags = {}\n"), strMap({{"with blank", "1"}, {"${x}", "2"}}),
       blk("  tags = {\n    \"$${x}\" = \"2\"\n    \"with blank\" = \"1\"\n  }\n")},
      {"quoted existing key is matched", blk("  t = { \"a b\" = \"1\" }\n"), strMap({{"a b", "2"}}),
       blk("  t = { \"a b\" = \"2\" }\n")},
      {"crlf multi-line add", "resource \"a\" \"b\" {\r\n  t = {\r\n    a = \"1\"\r\n  }\r\n}\r\n",
       strMap({{"a", "1"}, {"b", "2"}}), "resource \"a\" \"b\" {\r\n  t = {\r\n    a = \"1\"\r\n    b = \"2\"\r\n  }\r\n}\r\n"},
      {"crlf empty map", "resource \"a\" \"b\" {\r\n  t = {}\r\n}\r\n", strMap({{"a", "1"}}),
       "resource \"a\" \"b\" {\r\n  t = {\r\n    a = \"1\"\r\n  }\r\n}\r\n"},
      {"value with interpolation stays literal", blk("  t = { a = \"1\" }\n"), strMap({{"a", "${var.x}"}}),
       blk("  t = { a = \"$${var.x}\" }\n")},
      {"first item on the brace line", blk("  t = { a = \"1\"\n    b = \"2\"\n  }\n"),
       strMap({{"a", "1"}, {"b", "2"}, {"c", "3"}}), blk("  t = { a = \"1\"\n    b = \"2\"\n    c = \"3\"\n  }\n")},
  };
  for (const auto& c : cases) {
    // The attribute is picked by searching the whole text, so a row that means t must not contain
    // the word tags anywhere, not even in a comment.
    std::string attr = c.text.find("tags") != std::string::npos ? "tags" : "t";
    EXPECT_EQ(outcome(SetAttribute(c.text, attr, c.value, ab())), c.want) << c.name;
  }
}

TEST(EditMapList, SetMapRefusals) {
  // A map value that is not a string cannot arrive through SetAttribute;
  // setMap itself refuses it.
  const std::string text = blk("  t = { a = \"1\" }\n");
  // The ranges in the located attribute are offsets into this text, so setMap has to get the same
  // string. attr below is a reference into the result, which must therefore stay alive until the
  // end of the test.
  auto block = locate(text, ab());
  ASSERT_TRUE(block.ok());
  const Attr& attr = (*block)[0].attrs[0];
  auto r = setMap(text, attr, hcl::Value::object({{"a", hcl::Value::number(1)}}));
  EXPECT_EQ(outcome(r), "bad_value: value must be a string, bool or number");
  // A value that no longer parses as an object.
  Attr wrong = attr;
  // Moving the start by one cuts off the opening brace and leaves an unbalanced rest. The wanted
  // map is empty, which is a valid request elsewhere, so the refusal can only come from the text.
  wrong.valueRange.start += 1;
  EXPECT_EQ(outcome(setMap(text, wrong, hcl::Value::object({}))),
            "expression: attribute holds an expression; edit it in code");
}

// Lists are compared by how often each element occurs, not by order: a, b, a already satisfies a,
// a, b. When one of two equal elements has to go, the later one does, so a, b, a becomes a, b. New
// elements go to the end in the order given, unlike map keys, and a trailing comma is continued
// only where there was one. Dropping b while adding c is refused here, though a map accepts such a
// mix.
TEST(EditMapList, SetList) {
  struct Case {
    const char* name;
    std::string text;
    JsonValue value;
    std::string want;
  } cases[] = {
      {"another order changes nothing", blk("  l = [\"a\", \"b\", \"a\"]\n"), strList({"a", "a", "b"}),
       blk("  l = [\"a\", \"b\", \"a\"]\n")},
      {"remove one from a one-line list", blk("  l = [\"a\", \"b\", \"c\"]\n"), strList({"a", "c"}),
       blk("  l = [\"a\", \"c\"]\n")},
      {"remove one duplicate: the later one goes", blk("  l = [\"a\", \"b\", \"a\"]\n"), strList({"b", "a"}),
       blk("  l = [\"a\", \"b\"]\n")},
      {"remove the two last", blk("  l = [\"a\", \"b\", \"c\"]\n"), strList({"a"}), blk("  l = [\"a\"]\n")},
      {"remove the only element", blk("  l = [\"a\"]\n"), strList({}), blk("  l = []\n")},
      {"remove all of a multi-line list", blk("  l = [\n    \"a\",\n    \"b\",\n  ]\n"), strList({}),
       blk("  l = []\n")},
      {"remove an element alone on its line", blk("  l = [\n    \"a\",\n    \"b\", # bee\n    \"c\",\n  ]\n"),
       strList({"a", "c"}), blk("  l = [\n    \"a\",\n    \"c\",\n  ]\n")},
      {"add to an empty list", blk("  l = []\n"), strList({"x", "y"}), blk("  l = [\"x\", \"y\"]\n")},
      {"add to a one-line list", blk("  l = [\"a\"]\n"), strList({"a", "b", "c"}),
       blk("  l = [\"a\", \"b\", \"c\"]\n")},
      {"add to a multi-line list with trailing comma", blk("  l = [\n    \"a\",\n  ]\n"), strList({"a", "b"}),
       blk("  l = [\n    \"a\",\n    \"b\",\n  ]\n")},
      {"add to a multi-line list without trailing comma", blk("  l = [\n    \"a\"\n  ]\n"), strList({"a", "b"}),
       blk("  l = [\n    \"a\",\n    \"b\"\n  ]\n")},
      {"add in crlf", "resource \"a\" \"b\" {\r\n  l = [\r\n    \"a\",\r\n  ]\r\n}\r\n", strList({"a", "b"}),
       "resource \"a\" \"b\" {\r\n  l = [\r\n    \"a\",\r\n    \"b\",\r\n  ]\r\n}\r\n"},
      {"add a string needing escapes", blk("  l = []\n"), strList({"q\"${x}\n"}),
       blk("  l = [\"q\\\"$${x}\\n\"]\n")},
      {"drop one and add another", blk("  l = [\"a\", \"b\"]\n"), strList({"a", "c"}),
       "bad_value: value must be a string, bool or number: add or remove, not both"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(SetAttribute(c.text, "l", c.value, ab())), c.want) << c.name;
}

// The three mismatches share one code and message, whether it is the value or the text that has
// the wrong shape.
TEST(EditMapList, ListOnMapAndMapOnList) {
  // An object given to a list attribute (or an array to a map) is not an item
  // edit: the attribute is an expression and stays.
  EXPECT_EQ(outcome(SetAttribute(blk("  l = [\"a\"]\n"), "l", strMap({{"a", "b"}}), ab())),
            "expression: attribute holds an expression; edit it in code");
  EXPECT_EQ(outcome(SetAttribute(blk("  t = { a = \"b\" }\n"), "t", strList({"a"}), ab())),
            "expression: attribute holds an expression; edit it in code");
  // A list holding a reference is no plain list.
  EXPECT_EQ(outcome(SetAttribute(blk("  l = [var.x]\n"), "l", strList({"a"}), ab())),
            "expression: attribute holds an expression; edit it in code");
}

}  // namespace
}  // namespace tfh
