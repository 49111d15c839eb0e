#include "helper/core/json_fields.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/small_stack.h"

namespace tfh {

// A tree of records, as an expression tree arrives inside an edit.
struct Node {
  std::string kind;
  std::optional<JsonValue> value;
  std::vector<Node> args;
};

// A tree whose nodes are held by pointer, lists of them optional and their
// elements possibly absent, with a member kept as JSON text.
struct Expr {
  std::string kind;
  std::string value;  // JSON text
  std::unique_ptr<Expr> left;
  std::optional<std::vector<std::unique_ptr<Expr>>> args;
};

struct Tag {
  std::string name;
  int64_t weight = 0;
};

struct Doc {
  std::string title;
  bool draft = false;
  std::optional<int64_t> rank;
  std::vector<std::string> words;
  std::optional<JsonValue> meta;
  std::optional<Tag> tag;
  std::optional<Node> root;
};

template <>
struct JsonFields<Node> {
  static constexpr Field<Node> fields[] = {
      field<&Node::kind>("kind"),
      field<&Node::value>("value"),
      field<&Node::args>("args"),
  };
  static constexpr std::string_view listKind = "a list of nodes";
};

template <>
struct JsonFields<Expr> {
  static constexpr Field<Expr> fields[] = {
      field<&Expr::kind>("kind"),
      field<&Expr::value, asJsonText>("value"),
      field<&Expr::left>("left"),
      field<&Expr::args>("args"),
  };
  static constexpr std::string_view listKind = "a list of exprs";
};

template <>
struct JsonFields<Tag> {
  static constexpr Field<Tag> fields[] = {field<&Tag::name>("name"), field<&Tag::weight>("weight")};
  static constexpr bool bareNames = true;
};

template <>
struct JsonFields<Doc> {
  static constexpr Field<Doc> fields[] = {
      field<&Doc::title>("title"), field<&Doc::draft>("draft"), field<&Doc::rank>("rank"),
      field<&Doc::words>("words"), field<&Doc::meta, asMap>("meta"), field<&Doc::tag>("tag"),
      field<&Doc::root>("root"),
  };
};

namespace {

// The text read as a Doc under the path "doc"; the reader's message on a
// fault.
std::string readDoc(std::string_view text, Doc& d) {
  JsonReader r(text);
  static constexpr FieldPath path("doc");
  if (readInto(r, d, path) && r.finish()) return "";
  return r.error();
}

TEST(JsonFields, RecordsNestedAndRecursive) {
  Doc d;
  ASSERT_EQ(readDoc(R"({"TITLE":"t","draft":true,"rank":3,"words":["a","b"],"meta":{"x":1},
      "tag":{"name":"n","weight":2},"skip":{"deep":[1,2]},
      "root":{"kind":"call","args":[{"kind":"lit","value":1},{"kind":"call","args":[{"kind":"lit","value":"s"}]}]}})",
                    d),
            "");
  EXPECT_EQ(d.title, "t");
  EXPECT_TRUE(d.draft);
  EXPECT_EQ(d.rank, 3);
  EXPECT_EQ(d.words, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.meta->toJson(), R"({"x":1})");
  ASSERT_TRUE(d.tag.has_value());
  EXPECT_EQ(d.tag->name, "n");
  EXPECT_EQ(d.tag->weight, 2);
  ASSERT_TRUE(d.root.has_value());
  ASSERT_EQ(d.root->args.size(), 2u);
  EXPECT_EQ(d.root->args[0].value->toJson(), "1");
  ASSERT_EQ(d.root->args[1].args.size(), 1u);
  EXPECT_EQ(d.root->args[1].args[0].value->toJson(), R"("s")");

  // Read again: repeated members take the new values into what is there,
  // null empties what is optional and leaves the rest.
  ASSERT_EQ(readDoc(R"({"title":null,"rank":null,"meta":{"y":2},"tag":{"weight":5},"root":null})", d), "");
  EXPECT_EQ(d.title, "t");
  EXPECT_FALSE(d.rank.has_value());
  EXPECT_EQ(d.meta->toJson(), R"({"x":1,"y":2})");
  EXPECT_EQ(d.tag->name, "n");
  EXPECT_EQ(d.tag->weight, 5);
  EXPECT_FALSE(d.root.has_value());
}

TEST(JsonFields, TreesOfPointers) {
  auto read = [](std::string_view text, Expr& e) {
    JsonReader r(text);
    static constexpr FieldPath path("expr");
    return readInto(r, e, path) && r.finish() ? std::string() : r.error();
  };
  Expr e;
  ASSERT_EQ(read(R"({"kind":"op","left":{"kind":"value","value": "x"},
      "args":[null,{"kind":"value","value":{"a" : [1, 2]}},{"left":null,"args":[]}]})",
                 e),
            "");
  ASSERT_NE(e.left, nullptr);
  EXPECT_EQ(e.left->value, R"("x")");
  EXPECT_FALSE(e.left->args.has_value());
  ASSERT_TRUE(e.args.has_value());
  ASSERT_EQ(e.args->size(), 3u);
  EXPECT_EQ((*e.args)[0], nullptr);
  ASSERT_NE((*e.args)[1], nullptr);
  EXPECT_EQ((*e.args)[1]->value, R"({"a":[1,2]})");
  ASSERT_NE((*e.args)[2], nullptr);
  EXPECT_EQ((*e.args)[2]->left, nullptr);
  ASSERT_TRUE((*e.args)[2]->args.has_value());
  EXPECT_TRUE((*e.args)[2]->args->empty());

  ASSERT_EQ(read(R"({"left":null,"args":null,"value":null})", e), "");
  EXPECT_EQ(e.left, nullptr);
  EXPECT_FALSE(e.args.has_value());
  EXPECT_EQ(e.value, "null");
  EXPECT_EQ(read(R"({"args":{}})", e), "cannot decode an object into expr.args (want a list of exprs) at offset 8");
  EXPECT_EQ(read(R"({"args":[{"left":[]}]})", e),
            "cannot decode an array into expr.args[].left (want an object) at offset 17");
  EXPECT_EQ(read(R"({"value":[1,]})", e), "invalid character ']' looking for beginning of value at offset 12");
}

TEST(JsonFields, FaultsNameTheField) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"title":1})", "cannot decode a number into doc.title (want a string) at offset 9"},
      {R"({"draft":"no"})", "cannot decode a string into doc.draft (want a boolean) at offset 9"},
      {R"({"rank":2.5})", "cannot decode number 2.5 into doc.rank (want an integer) at offset 8"},
      {R"({"words":[1]})", "cannot decode a number into doc.words (want a string) at offset 10"},
      {R"({"meta":[]})", "cannot decode an array into doc.meta (want an object) at offset 8"},
      // A record whose members are named alone, wherever it sits.
      {R"({"tag":{"weight":"x"}})", "cannot decode a string into weight (want an integer) at offset 17"},
      {R"({"tag":[]})", "cannot decode an array into doc.tag (want an object) at offset 7"},
      {R"({"root":{"args":{}}})", "cannot decode an object into doc.root.args (want a list of nodes) at offset 16"},
      {R"({"root":{"args":[{"args":[{"kind":0}]}]}})",
       "cannot decode a number into doc.root.args[].args[].kind (want a string) at offset 34"},
      // The value is checked before its kind is refused.
      {R"({"title":[1,}})", "invalid character '}' looking for beginning of value at offset 12"},
      {R"({"skip":[1,}})", "invalid character '}' looking for beginning of value at offset 11"},
      {R"("doc")", "cannot decode a string into doc (want an object) at offset 0"},
  };
  for (const auto& c : cases) {
    Doc d;
    EXPECT_EQ(readDoc(c.text, d), c.message) << c.text;
  }
}

// A tree of records, or a free-form value, as deep as the reader allows is
// read (and torn down) on a 1 MB stack; one level more is refused.
TEST(JsonFields, DeepRecordsAndValuesAreBounded) {
  auto tree = [](int levels) {
    std::string s = R"({"root":)";
    for (int i = 0; i < levels; ++i) s += R"({"args":[)";
    s += "{}";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s + "}";
  };
  auto value = [](int levels) {
    return R"({"meta":{"v":)" + std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']') + "}}";
  };
  // A tree level is an object and an array; the document and "root" one more.
  const int fitTree = (kMaxDepth - 1) / 2;
  const int fitValue = kMaxDepth - 2;
  testsupport::onSmallStack([&] {
    Doc d;
    EXPECT_EQ(readDoc(tree(fitTree), d), "");
    EXPECT_EQ(readDoc(value(fitValue), d), "");
    Doc e;
    EXPECT_NE(readDoc(tree(fitTree + 1), e).find("nesting deeper than 1000 levels"), std::string::npos);
    EXPECT_NE(readDoc(value(fitValue + 1), e).find("nesting deeper than 1000 levels"), std::string::npos);
  });
}

}  // namespace
}  // namespace tfh
