// The reader through partOf: the tree of each kind of expression, the
// refusal reasons, and the pieces (valuePart, idents, tokens) it rests on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcl/parser.h"
#include "helper/part/reader.h"
#include "helper/part/text.h"

namespace tfh::part {
namespace {

// The addresses whose instances come from for_each in these tests.
bool forEachWeb(std::string_view addr) { return addr == "aws_instance.web"; }

// The tree's JSON, or "!" and the reason.
std::string readBack(const std::string& src) {
  hcl::ParsedExpr pe = hcl::parseExpression(src, "");
  EXPECT_FALSE(pe.diags.hasErrors()) << src;
  PartOf r = partOf(*pe.expr, src, forEachWeb);
  EXPECT_NE(r.part != nullptr, !r.reason.empty()) << src;
  return r.part ? partJson(*r.part) : "!" + std::string(r.reason);
}

struct Case {
  const char* src;
  const char* want;
};

TEST(PartReader, TreesOfEachKind) {
  const std::vector<Case> cases = {
      // values: numbers as written when that is not their canonical form
      {R"("abc")", R"({"kind":"value","value":"abc"})"},
      {R"("")", R"({"kind":"value","value":""})"},
      {"1.50", R"({"kind":"value","value":1.5,"text":"1.50"})"},
      {"1e3", R"({"kind":"value","value":1000,"text":"1e3"})"},
      {"42", R"({"kind":"value","value":42})"},
      {"- 5", R"({"kind":"value","value":-5})"},
      {"-1.0", R"({"kind":"value","value":-1,"text":"-1.0"})"},
      {"true", R"({"kind":"value","value":true})"},
      {"null", R"({"kind":"value","value":null})"},
      {R"("a<b>&")", R"({"kind":"value","value":"a\u003cb\u003e\u0026"})"},
      // templates
      {R"("a${var.x}b")",
       R"({"kind":"template","parts":[{"kind":"value","value":"a"},{"kind":"ref","ref":"var.x"},{"kind":"value","value":"b"}]})"},
      {R"("${var.x}")", R"({"kind":"template","parts":[{"kind":"ref","ref":"var.x"}]})"},
      // references
      {"aws_instance.web[0].private_ip",
       R"({"kind":"ref","ref":"aws_instance.web","index":{"kind":"value","value":0},"path":"private_ip"})"},
      {"module.net.subnets[*].id", R"({"kind":"ref","ref":"module.net.subnets","splat":true,"path":"id"})"},
      {"a[*]", R"({"kind":"ref","ref":"a","splat":true})"},
      {R"(local.m["k"].x.y)",
       R"({"kind":"ref","ref":"local.m","index":{"kind":"value","value":"k"},"path":"x.y"})"},
      {"aws_instance.web[count.index]",
       R"({"kind":"ref","ref":"aws_instance.web","index":{"kind":"ref","ref":"count.index"}})"},
      {"values(aws_instance.web)[*].id", R"({"kind":"ref","ref":"aws_instance.web","splat":true,"path":"id"})"},
      // calls
      {"f()", R"({"kind":"call","fn":"f","args":[]})"},
      {"concat(a, b...)",
       R"({"kind":"call","fn":"concat","args":[{"kind":"ref","ref":"a"},{"kind":"ref","ref":"b"}],"expand":true})"},
      {"provider::aws::arn_parse(x)",
       R"({"kind":"call","fn":"provider::aws::arn_parse","args":[{"kind":"ref","ref":"x"}]})"},
      // conditionals and operators
      {"a == b ? 1 : 2",
       R"({"kind":"cond","test":{"kind":"op","op":"==","left":{"kind":"ref","ref":"a"},"right":{"kind":"ref","ref":"b"}},"then":{"kind":"value","value":1},"else":{"kind":"value","value":2}})"},
      {"(a + b) * c",
       R"({"kind":"op","op":"*","left":{"kind":"op","op":"+","left":{"kind":"ref","ref":"a"},"right":{"kind":"ref","ref":"b"}},"right":{"kind":"ref","ref":"c"}})"},
      {"a - b - c",
       R"({"kind":"op","op":"-","left":{"kind":"op","op":"-","left":{"kind":"ref","ref":"a"},"right":{"kind":"ref","ref":"b"}},"right":{"kind":"ref","ref":"c"}})"},
      // lists
      {"[]", R"({"kind":"list","items":[]})"},
      {"[1, 2,]", R"({"kind":"list","items":[{"kind":"value","value":1},{"kind":"value","value":2}],"trailing":true})"},
      {"[1,2]", R"({"kind":"list","items":[{"kind":"value","value":1},{"kind":"value","value":2}]})"},
      {"[\n  1,\n  2,\n]",
       R"({"kind":"list","items":[{"kind":"value","value":1},{"kind":"value","value":2}],"trailing":true})"},
      // maps: quoted keys that could stand bare, separators, commas
      {R"({ a = 1, "b" = 2 })",
       R"({"kind":"map","entries":[{"key":"a","value":{"kind":"value","value":1}},{"key":"b","value":{"kind":"value","value":2},"quoted":true}],"commas":true})"},
      {R"({ a: 1 })", R"({"kind":"map","entries":[{"key":"a","value":{"kind":"value","value":1}}],"colon":true})"},
      {R"({ a = 1, })", R"({"kind":"map","entries":[{"key":"a","value":{"kind":"value","value":1}}],"trailing":true})"},
      {"{\n  a = 1\n  b = 2\n}",
       R"({"kind":"map","entries":[{"key":"a","value":{"kind":"value","value":1}},{"key":"b","value":{"kind":"value","value":2}}]})"},
      {R"({ "a b" = x })", R"({"kind":"map","entries":[{"key":"a b","value":{"kind":"ref","ref":"x"}}]})"},
      {"{}", R"({"kind":"map","entries":[]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(readBack(c.src), c.want) << c.src;
}

TEST(PartReader, Refusals) {
  const std::vector<Case> cases = {
      // found in the tokens, before reading; the first of them wins
      {"[a, # note\n b]", "!comments"},
      {"[a, /* x */ b]", "!comments"},
      {"<<EOT\nhi\nEOT\n", "!heredocs"},
      {R"("%{if a}x%{endif}")", "!template directives"},
      {"[<<EOT\nx\nEOT\n, 1] # c", "!heredocs"},
      // the reader's own
      {"!var.enabled", "!unary operators"},
      {"-var.n", "!unary operators"},
      {"[for x in xs : x]", "!for expressions"},
      {"a.*.id", "!legacy splats"},
      {"a[0][1]", "!nested indexes"},
      {"f(x).id", "!nested indexes"},
      {"f(x)[0]", "!nested indexes"},
      {"a[0][*]", "!nested indexes"},
      {"a[*][0]", "!nested indexes"},
      {"a[*].b[0]", "!nested indexes"},
      {"values(aws_instance.db)[*].id", "!nested indexes"},
      {"{ (var.k) = 1 }", "!this spelling"},
      {"{ 1 = 2 }", "!this spelling"},
      {R"({ "${k}" = 2 })", "!this spelling"},
      // the first reason recorded stays
      {"[!a, [for x in y : x]]", "!unary operators"},
      // the round trip
      {"(a * b) + c", "!parentheses"},
      {"(a)", "!parentheses"},
      {R"("\u0041")", "!this spelling"},
      {"aws_instance.web[*].id", "!this spelling"},
      {"a.0", "!this spelling"},
  };
  for (const Case& c : cases) EXPECT_EQ(readBack(c.src), c.want) << c.src;
}

// Spacing between tokens is the user's: a tree is faithful however the
// source spaces it (judged from the bytes, or by the lexer when those do
// not tell), while the bytes of strings, a lone CR or a split token are not
// spacing.
TEST(PartReader, SpacingIsNotSpelling) {
  const std::vector<Case> same = {
      {"a+b", "a + b"},
      {"a  ==  b", "a == b"},
      {"[1,2]", "[1, 2]"},
      {"[\n  1,\n  2\n]", "[1, 2]"},
      {"f( a ,b )", "f(a, b)"},
      {"{a=1}", "{ a = 1 }"},
      {"{\n  a = 1\n}", "{ a = 1 }"},
      {"{\r\n  a = 1\r\n}", "{ a = 1 }"},
      {"x ?1:2", "x ? 1 : 2"},
      {"\"${ var.x }-${var.y}\"", "\"${var.x}-${var.y}\""},
      {"\"${ {a=1} }\"", "\"${{ a = 1 }}\""},
      {"\"a $${b}\" == c", "\"a $${b}\" == c"},
      {"a [0]", "a[0]"},
      {"a . b", "a.b"},
  };
  for (const Case& c : same) EXPECT_EQ(readBack(c.src), readBack(c.want)) << c.src;
  const std::vector<Case> other = {
      {"\"a\tb\"", "!this spelling"},  // a tab in a string, printed as an escape
      {"\"a  ${b}\"", R"({"kind":"template","parts":[{"kind":"value","value":"a  "},{"kind":"ref","ref":"b"}]})"},
      {"(a) + b", "!parentheses"},
      {"1.50", R"({"kind":"value","value":1.5,"text":"1.50"})"},
  };
  for (const Case& c : other) EXPECT_EQ(readBack(c.src), c.want) << c.src;
}

// Expressions read from inside a file: offsets index the file's text.
TEST(PartReader, ReadsInsideAFile) {
  const std::string text =
      "resource \"a\" \"b\" {\n  x = [1, 2,] # c\n  y = { k: v }\n  z = [1, # one\n    2]\n  w = (a)\n}\n";
  hcl::File f = hcl::parseConfig(text, "main.tf");
  ASSERT_FALSE(f.diags.hasErrors());
  const hcl::Body& body = f.body.blocks[0].body;
  PartOf x = partOf(*body.attribute("x")->expr, text, nullptr);
  ASSERT_TRUE(x.part);
  EXPECT_TRUE(x.part->trailing);
  PartOf y = partOf(*body.attribute("y")->expr, text, nullptr);
  ASSERT_TRUE(y.part);
  EXPECT_TRUE(y.part->colon);
  // With the file's tokens: the comment after x is not x's, the one inside z is.
  EXPECT_TRUE(partOf(*body.attribute("x")->expr, text, nullptr, &f.tokens).part);
  EXPECT_EQ(partOf(*body.attribute("z")->expr, text, nullptr, &f.tokens).reason, "comments");
  EXPECT_EQ(partOf(*body.attribute("w")->expr, text, nullptr, &f.tokens).reason, "parentheses");
}

// Long expressions take their tokens from the file's.
TEST(PartReader, LongExpressionsWithTheFilesTokens) {
  std::string items;
  for (int i = 0; i < 1000; ++i) items += "    var.item_" + std::to_string(i) + ",\n";
  const std::string text = "locals {\n  a = [\n" + items + "  ] # after\n  b = [\n" + items + "    # inside\n  ]\n}\n";
  hcl::File f = hcl::parseConfig(text, "main.tf");
  ASSERT_FALSE(f.diags.hasErrors());
  const hcl::Body& body = f.body.blocks[0].body;
  const PartOf a = partOf(*body.attribute("a")->expr, text, nullptr, &f.tokens);
  ASSERT_TRUE(a.part) << a.reason;
  EXPECT_EQ(a.part->items.size(), 1000u);
  EXPECT_EQ(partJson(*a.part), partJson(*partOf(*body.attribute("a")->expr, text, nullptr).part));
  EXPECT_EQ(partOf(*body.attribute("b")->expr, text, nullptr, &f.tokens).reason, "comments");
}

// The signs of comments are looked for a block of bytes at a time: wherever
// they fall against the blocks (a pair split between two of them, the last
// byte), they are found, and lone "/", "<" and "%" are not taken for them.
TEST(PartReader, CommentSignsAtEveryOffset) {
  for (size_t k = 1; k < 40; ++k) {
    const std::string name(k, 'a');
    for (const char* comment : {"# c\n", "// c\n", "/* c */"}) {
      const std::string src = "[" + name + ", " + comment + "b]";
      EXPECT_EQ(readBack(src), "!comments") << src;
    }
    const std::string src = "[" + name + " / 2 < 3 % b]";
    EXPECT_EQ(readBack(src).front(), '{') << src;
  }
}

TEST(PartReader, DeepExpressionsAreRefused) {
  std::string chain = "a";
  for (int i = 0; i < 20000; ++i) chain += " + a";
  EXPECT_EQ(readBack(chain), "!deep nesting");
  std::string index = "a";
  for (int i = 0; i < 20000; ++i) index += "[b]";
  EXPECT_EQ(readBack(index), "!deep nesting");
  std::string shallow = "a";
  for (int i = 0; i < 50; ++i) shallow += " + a";
  EXPECT_EQ(readBack(shallow).front(), '{');
}

TEST(PartText, ValuePartAndNumbers) {
  Tree t;
  Room room = t.room();
  EXPECT_EQ(partJson(valuePart(room, hcl::Value::number(1.5), "1.50")), R"({"kind":"value","value":1.5,"text":"1.50"})");
  EXPECT_EQ(partJson(valuePart(room, hcl::Value::number(-5), "-5")), R"({"kind":"value","value":-5})");
  EXPECT_EQ(partJson(valuePart(room, hcl::Value::number(7), "")), R"({"kind":"value","value":7})");
  EXPECT_EQ(partJson(valuePart(room, hcl::Value::string("x"), "\"x\"")), R"({"kind":"value","value":"x"})");
  EXPECT_EQ(partJson(valuePart(room, hcl::Value::null(), "null")), R"({"kind":"value","value":null})");
  EXPECT_EQ(partJson(valuePart(room, hcl::Value::unknown(), "x")), R"({"kind":"value","value":null})");
  EXPECT_EQ(partJson(valuePart(room, hcl::Value::tuple({}), "[]")), R"({"kind":"value","value":null})");
  EXPECT_EQ(numberText(1000), "1000");
  EXPECT_EQ(numberText(1e21), "1000000000000000000000");
  EXPECT_EQ(numberText(-0.25), "-0.25");
  EXPECT_EQ(numberText(1e-7), "0.0000001");
}

TEST(PartText, IdentsAndTokens) {
  EXPECT_TRUE(idents("aws_instance.web", "."));
  EXPECT_TRUE(idents("my-key", "."));
  EXPECT_TRUE(idents("provider::aws::arn_parse", "::"));
  EXPECT_FALSE(idents("", "."));
  EXPECT_FALSE(idents("a.", "."));
  EXPECT_FALSE(idents("a..b", "."));
  EXPECT_FALSE(idents("a.b", "::"));
  EXPECT_FALSE(idents("0a", "."));
  // Longer than a block of the byte scan, with the fault at either side of it.
  EXPECT_TRUE(idents("aws_security_group.sg_2.ingress_rule_with_a_long_name", "."));
  EXPECT_TRUE(idents("provider::some_long_provider_name::a_function_name", "::"));
  EXPECT_FALSE(idents("aws_security_group$sg_2.id", "."));
  EXPECT_FALSE(idents("aws_security_group.sg_2.id.", "."));
  EXPECT_FALSE(idents("aws_security_group.9sg", "."));
  EXPECT_FALSE(idents("provider::some_long_provider:name", "::"));
  EXPECT_TRUE(idents("_a.b-c", "."));
  EXPECT_FALSE(idents("-a", "."));
  // Names beyond ASCII are told piece by piece.
  EXPECT_TRUE(idents("a_long_ascii_prefix.\u00e9t\u00e9", "."));
  EXPECT_FALSE(idents("a_long_ascii_prefix.b\xff", "."));

  const std::vector<Tok> t = tokens("[\n  a, # x\n]");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0], (Tok{hcl::TokenType::OBrack, "["}));
  EXPECT_EQ(t[3].type, hcl::TokenType::Comment);
  EXPECT_EQ(t[4], (Tok{hcl::TokenType::CBrack, "]"}));
  EXPECT_EQ(t[5].type, hcl::TokenType::Eof);
}

// The bytes the response writer would escape, found wherever they fall
// against the 16-byte blocks of the scan.
TEST(PartText, EscapeFree) {
  for (size_t k = 0; k < 40; ++k) {
    const std::string plain = std::string(k, 'a') + " ~/-_.:" + std::string(k % 7, 'b');
    EXPECT_TRUE(escapeFree(plain)) << k;
    for (const char c : {'"', '\\', '<', '>', '&', '\n', '\x1f', '\x7f', '\x80', '\xff'}) {
      std::string s = plain;
      s.insert(s.begin() + static_cast<std::ptrdiff_t>(k), c);
      EXPECT_FALSE(escapeFree(s)) << k << " " << static_cast<int>(c);
    }
  }
  EXPECT_TRUE(escapeFree(""));
}

TEST(PartText, StringOf) {
  Tree t;
  Room room = t.room();
  EXPECT_EQ(stringOf(&stringValue(room, "a\"b")), "a\"b");
  EXPECT_FALSE(stringOf(&numberValue(room, 1, "1")));
  Part& r = room.node(Kind::ref);
  r.value = "\"x\"";
  EXPECT_FALSE(stringOf(&r));
  EXPECT_FALSE(stringOf(nullptr));
}

// A lone reference spelled as its source is its own tree, written without
// one: the bytes are those of the tree partOf reads, after the members
// before it, and anything else is left to the reader.
TEST(PartReader, SpelledReferences) {
  const std::vector<Case> cases = {
      {"aws_vpc.main.id", R"({"kind":"ref","ref":"aws_vpc.main.id"})"},
      {"var", R"({"kind":"ref","ref":"var"})"},
      {"local.a_b-c.d", R"({"kind":"ref","ref":"local.a_b-c.d"})"},
      // a name the writer's plain copy does not take goes through the escaper
      {"var.na\xC3\xAFve", "{\"kind\":\"ref\",\"ref\":\"var.na\xC3\xAFve\"}"},
      {"a .b", ""},
      {"a. b", ""},
      {"a.b[0]", ""},
      {"a[*].b", ""},
      {"a.b.0", ""},
      {"f(x).y", ""},
      {"(a.b)", ""},
  };
  for (const Case& c : cases) {
    // Inside a file, after other bytes, so that the offsets are not 0.
    const std::string text = std::string("x = ") + c.src + "\n";
    hcl::File f = hcl::parseConfig(text, "main.tf");
    ASSERT_FALSE(f.diags.hasErrors()) << c.src;
    const hcl::Expr& e = *f.body.attribute("x")->expr;
    const std::string_view ref = spelledReference(e, text);
    const PartOf tree = partOf(e, text, nullptr);
    if (*c.want == '\0') {
      EXPECT_TRUE(ref.empty()) << c.src;
      continue;
    }
    EXPECT_EQ(ref, c.src);
    ASSERT_TRUE(tree.part) << c.src;
    EXPECT_EQ(partJson(*tree.part), c.want);
    JsonWriter w;
    w.beginObject();
    w.key("a");
    w.integer(1);
    w.key("part");
    writeRefPart(w, ref, text);
    w.key("b");
    w.null();
    w.endObject();
    EXPECT_EQ(w.take(), std::string(R"({"a":1,"part":)") + c.want + R"(,"b":null})") << c.src;
  }
}

}  // namespace
}  // namespace tfh::part
