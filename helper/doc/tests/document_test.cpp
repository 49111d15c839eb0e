#include "helper/doc/document.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "hcl/parser.h"
#include "tests/support/small_stack.h"

namespace tfh {
namespace {

// A Doc points into its text: the texts of these tests are kept for the
// whole run.
const std::string& kept(std::string text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(text));
}

Doc parseOk(std::string text) {
  const std::string& t = kept(std::move(text));
  auto r = Parse(t, "main.tf");
  EXPECT_TRUE(r.ok()) << t << "\n" << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : Doc{};
}

// The attribute `v` of a block holding only it, as a record of its own.
Attr attrOf(const std::string& value) {
  auto blocks = parseOk("b {\n  v = " + value + "\n}\n");
  if (blocks.size() != 1 || blocks[0].attrs.size() != 1) {
    ADD_FAILURE() << "no single attribute for " << value;
    return Attr{};
  }
  Attr a = blocks[0].attrs[0];
  a.ownStrings();
  return a;
}

std::string attrJson(const Attr& a) {
  JsonWriter w;
  writeAttr(w, a);
  return w.take();
}

TEST(Document, EmptyAndAttributeOnlyFiles) {
  const char* texts[] = {"", "\n\n", "# only a comment\n", "a = 1\nb = \"x\"\n", "\xEF\xBB\xBF"};
  for (const char* t : texts) {
    auto r = Parse(t, "x.tfvars");
    ASSERT_TRUE(r.ok()) << t;
    EXPECT_EQ(docJson(*r), "{\"blocks\":[]}") << t;
  }
}

TEST(Document, BlockShapesAndRanges) {
  struct Case {
    const char* text;
    const char* json;
  } cases[] = {
      {"x {}", R"({"blocks":[{"type":"x","labels":[],"range":{"start":0,"end":4},"attrs":[],"blocks":[]}]})"},
      {"resource \"aws_instance\" \"web\" {\n}\n",
       R"({"blocks":[{"type":"resource","labels":["aws_instance","web"],"range":{"start":0,"end":33},"attrs":[],"blocks":[]}]})"},
      {"a b \"c\\\"d\" { v = 1 }",
       R"({"blocks":[{"type":"a","labels":["b","c\"d"],"range":{"start":0,"end":20},"attrs":[{"name":"v","range":{"start":13,"end":18},"valueRange":{"start":17,"end":18},"kind":"literal","value":1}],"blocks":[]}]})"},
      {"l \"<&>\" {}",
       R"({"blocks":[{"type":"l","labels":["\u003c\u0026\u003e"],"range":{"start":0,"end":10},"attrs":[],"blocks":[]}]})"},
      // Nested blocks keep source order; attributes are listed by position.
      {"o {\n  z = 1\n  in \"2\" {}\n  a = 2\n  in \"1\" {}\n}\n",
       R"({"blocks":[{"type":"o","labels":[],"range":{"start":0,"end":45},"attrs":[{"name":"z","range":{"start":6,"end":11},"valueRange":{"start":10,"end":11},"kind":"literal","value":1},{"name":"a","range":{"start":26,"end":31},"valueRange":{"start":30,"end":31},"kind":"literal","value":2}],"blocks":[{"type":"in","labels":["2"],"range":{"start":14,"end":23},"attrs":[],"blocks":[]},{"type":"in","labels":["1"],"range":{"start":34,"end":43},"attrs":[],"blocks":[]}]}]})"},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.text, "main.tf");
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    EXPECT_EQ(docJson(*r), c.json) << c.text;
  }
}

TEST(Document, OffsetsCountBytes) {
  // "é" is two bytes and "\r\n" two more: later offsets move by both.
  auto blocks = parseOk("b {\r\n  s = \"\xC3\xA9\"\r\n  n = 1\r\n}\r\n");
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].attrs.size(), 2u);
  EXPECT_EQ(blocks[0].attrs[0].range, (Range{7, 15}));
  EXPECT_EQ(blocks[0].attrs[0].valueRange, (Range{11, 15}));
  EXPECT_EQ(blocks[0].attrs[1].range, (Range{19, 24}));
  EXPECT_EQ(blocks[0].range, (Range{0, 27}));
}

TEST(Document, LiteralKinds) {
  struct Case {
    const char* value;
    const char* json;  // the attribute's JSON after its ranges
  } cases[] = {
      {"- 5", R"("kind":"literal","value":-5})"},
      {"-5", R"("kind":"literal","value":-5})"},
      {"-1.5e3", R"("kind":"literal","value":-1500})"},
      {"0", R"("kind":"literal","value":0})"},
      // Numbers whose answer is their spelling, and near misses.
      {"10", R"("kind":"literal","value":10})"},
      {"007", R"("kind":"literal","value":7})"},
      {"123456789012345", R"("kind":"literal","value":123456789012345})"},
      {"1234567890123456", R"("kind":"literal","value":1234567890123456})"},
      {"9007199254740993", R"("kind":"literal","value":9007199254740992})"},
      {"123456789012345678901", R"("kind":"literal","value":123456789012345680000})"},
      {"1.50", R"("kind":"literal","value":1.5})"},
      {"1e3", R"("kind":"literal","value":1000})"},
      {"0.0", R"("kind":"literal","value":0})"},
      {"true", R"("kind":"literal","value":true})"},
      {"false", R"("kind":"literal","value":false})"},
      {"\"\"", R"("kind":"literal","value":""})"},
      {"\"a<b\"", R"("kind":"literal","value":"a\u003cb"})"},
      {"\"plain text\"", R"("kind":"literal","value":"plain text"})"},
      {"\"tab\\there\"", R"("kind":"literal","value":"tab\there"})"},
      {"\"caf\xC3\xA9\"", "\"kind\":\"literal\",\"value\":\"caf\xC3\xA9\"}"},
      {"\"e\\u0301\"", "\"kind\":\"literal\",\"value\":\"\xC3\xA9\"}"},
      {"\"$${x}\"", R"("kind":"literal","value":"${x}"})"},
      {"<<EOT\nhello\nEOT", R"("kind":"literal","value":"hello\n"})"},
      {"<<-EOT\n    a\n      b\n    EOT", R"("kind":"literal","value":"a\n  b\n"})"},
      {"!true", R"("kind":"expression"})"},
      {"null", R"("kind":"expression"})"},
      {"-true", R"("kind":"expression"})"},
      {"-null", R"("kind":"expression"})"},
      {"\"a${b}\"", R"("kind":"expression"})"},
      {"\"${1}\"", R"("kind":"expression"})"},
      {"\"%{if true}x%{endif}\"", R"("kind":"expression"})"},
      {"1 + 1", R"("kind":"expression"})"},
      {"(1)", R"("kind":"expression"})"},
      {"var.x", R"("kind":"expression"})"},
      {"- -5", R"("kind":"expression"})"},
      // Beyond the double range: no value to report.
      {"1e400", R"("kind":"expression"})"},
      {"-1e400", R"("kind":"expression"})"},
  };
  for (const auto& c : cases) {
    std::string got = attrJson(attrOf(c.value));
    size_t at = got.find("\"kind\"");
    ASSERT_NE(at, std::string::npos) << got;
    EXPECT_EQ(got.substr(at), c.json) << c.value;
    // The answer written from the tree (which takes the common literals as
    // they are spelled) is the records' JSON.
    const std::string& text = kept("b {\n  v = " + std::string(c.value) + "\n}\n");
    EXPECT_EQ(*parseMethod(text, "main.tf"), docJson(parseOk(text))) << c.value;
  }
}

TEST(Document, PlainMapsAndLists) {
  struct Case {
    const char* value;
    const char* tail;  // JSON from "kind" on
  } cases[] = {
      {"{ Name = \"web\", \"a b\" = \"c\" }", R"("kind":"expression","map":{"Name":"web","a b":"c"}})"},
      {"{\n  z = \"1\"\n  a = \"2\"\n}", R"("kind":"expression","map":{"z":"1","a":"2"}})"},
      {"{ a = \"1\", b = \"2\", a = \"3\" }", R"("kind":"expression","map":{"a":"3","b":"2"}})"},
      {"{}", R"("kind":"expression","map":{}})"},
      {"{ \"<\" = \"&\" }", R"("kind":"expression","map":{"\u003c":"\u0026"}})"},
      {"{ true = \"x\" }", R"("kind":"expression","map":{"true":"x"}})"},
      {"{ a = 1 }", R"("kind":"expression"})"},
      {"{ a = \"x${y}\" }", R"("kind":"expression"})"},
      {"{ (k) = \"v\" }", R"("kind":"expression"})"},
      {"{ 1 = \"v\" }", R"("kind":"expression"})"},
      {"{ \"${k}\" = \"v\" }", R"("kind":"expression"})"},
      {"{ a.b = \"v\" }", R"("kind":"expression"})"},
      {"[\"a\", \"b\"]", R"("kind":"expression","list":["a","b"]})"},
      {"[]", R"("kind":"expression","list":[]})"},
      {"[\n  \"a\",\n]", R"("kind":"expression","list":["a"]})"},
      {"[\"a\", 1]", R"("kind":"expression"})"},
      {"[\"a\", null]", R"("kind":"expression"})"},
      {"[for x in y : x]", R"("kind":"expression"})"},
      {"{for k, v in y : k => v}", R"("kind":"expression"})"},
  };
  for (const auto& c : cases) {
    std::string got = attrJson(attrOf(c.value));
    size_t at = got.find("\"kind\"");
    ASSERT_NE(at, std::string::npos) << got;
    EXPECT_EQ(got.substr(at), c.tail) << c.value;
  }
  // A map too long for the linear key search finds its repeated key by
  // hash; keys and values are normalised (NFC); the answer written straight
  // from the tree says the same.
  std::string value = "{", want = R"("kind":"expression","map":{)";
  for (int i = 0; i < 20; ++i) {
    value += " k" + std::to_string(i) + " = \"" + std::to_string(i) + "\"\n";
    want += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"" + (i == 3 ? "\u00e9\u00e9" : std::to_string(i)) + "\"";
  }
  value += " \"k3\" = \"e\u0301e\u0301\"\n}";
  std::string got = attrJson(attrOf(value));
  EXPECT_EQ(got.substr(got.find("\"kind\"")), want + "}}");
  const std::string text = "b {\n  v = " + value + "\n}\n";
  EXPECT_EQ(*parseMethod(text, ""), docJson(parseOk(text)));
}

TEST(Document, DeepBlocksOnASmallStack) {
  // Blocks nested as deep as the parser takes them: the records and the
  // answer written from the tree both walk the nesting, on a 1 MB stack.
  bool done = false;
  testsupport::onSmallStack([&] {
    for (int depth : {hcl::kMaxNesting - 5, hcl::kMaxNesting + 5}) {
      std::string text;
      for (int i = 0; i < depth; ++i) text += "b {\n";
      text += "x = 1\n";
      for (int i = 0; i < depth; ++i) text += "}\n";
      auto records = Parse(text, "deep.tf");
      auto answer = parseMethod(text, "deep.tf");
      ASSERT_EQ(records.ok(), answer.ok());
      if (records.ok()) {
        EXPECT_EQ(*answer, docJson(*records));
      }
    }
    done = true;
  });
  EXPECT_TRUE(done);
}

TEST(Document, GraphFieldsFollowInOrder) {
  Attr a;
  a.name = "x";
  a.range = {1, 2};
  a.valueRange = {3, 4};
  a.kind = "expression";
  const List<std::string_view> none;
  a.list = &none;
  a.setPart(R"({"kind":"ref"})");
  a.setCodeOnly("why <not>");
  EXPECT_EQ(attrJson(a),
            R"({"name":"x","range":{"start":1,"end":2},"valueRange":{"start":3,"end":4},"kind":"expression","list":[],"part":{"kind":"ref"},"codeOnly":"why \u003cnot\u003e"})");
}

// A Doc points into its text, so a temporary text is refused at compile time.
template <class T>
concept ParsesFrom = requires(T&& t) { Parse(std::forward<T>(t), ""); };
static_assert(!ParsesFrom<std::string>);
static_assert(ParsesFrom<const std::string&> && ParsesFrom<std::string_view> && ParsesFrom<const char*>);

// Strings the records cannot take from the text as it is (escapes, an NFC
// change, evaluated templates, decoded labels) and lists in the store: the
// records stay good while the Doc is moved around, and copies that own
// their strings outlive the Doc, the tree and the text (the sanitizer build
// catches any view left behind).
TEST(Document, RecordsOutliveWhatTheyCameFrom) {
  auto text = std::make_unique<std::string>(
      "r \"c\\\"d\" \"plain\" {\n"
      "  s = \"a\\nb\"\n"
      "  n = \"e\u0301\"\n"
      "  h = <<EOT\nline $${x}\n  two\nEOT\n"
      "  m = { \"k\\tq\" = \"v\\u00e9\", plain = \"w\" }\n"
      "  l = [\"x\\\"y\", \"z\"]\n"
      "  inner \"\\u00e9\" { v = -1 }\n"
      "}\n");
  const std::string want = *parseMethod(*text, "");
  std::vector<Doc> docs;
  for (int i = 0; i < 8; ++i) {
    auto r = Parse(*text, "");
    ASSERT_TRUE(r.ok()) << r.error().message;
    docs.push_back(std::move(r).value());  // growing the list moves the earlier Docs
  }
  for (const Doc& d : docs) EXPECT_EQ(docJson(d), want);
  Doc moved = std::move(docs.front());
  EXPECT_EQ(docJson(moved), want);

  std::vector<Attr> copies;
  std::vector<std::string> json;
  for (const Attr& a : moved[0].attrs) {
    Attr own = a;
    own.ownStrings();
    copies.push_back(own);  // a copy of an owning record owns its own strings
    json.push_back(attrJson(a));
  }
  hcl::File f = hcl::parseConfig(*text, "");
  std::vector<Attr> converted = convertAttrs(f.body.blocks[0].body);
  docs.clear();
  moved = Doc();
  f = hcl::File();
  std::fill(text->begin(), text->end(), 'X');
  text.reset();
  ASSERT_EQ(copies.size(), json.size());
  ASSERT_EQ(converted.size(), json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    EXPECT_EQ(attrJson(copies[i]), json[i]);
    EXPECT_EQ(attrJson(converted[i]), json[i]);
  }
  Attr again = copies[4];
  copies.clear();
  EXPECT_EQ(attrJson(again), json[4]);
}

TEST(Document, ParseErrorsCarryTheFileName) {
  const char* texts[] = {"x {", "a = ", "x { a = 1, b = 2 }", "a = \"\n\"", "a = 1 b = 2", "a = 1\na = 2\n", "\xFF = 1"};
  for (const char* t : texts) {
    auto r = Parse(t, "dir/main.tf");
    ASSERT_FALSE(r.ok()) << t;
    EXPECT_EQ(errCode(r.error()), "parse") << t;
    EXPECT_EQ(r.error().message.rfind("dir/main.tf:", 0), 0u) << r.error().message;
  }
  auto many = Parse("a = \"\n\"\nb = \"\n\"\n", "f.tf");
  ASSERT_FALSE(many.ok());
  EXPECT_NE(many.error().message.find(", and "), std::string::npos) << many.error().message;
  EXPECT_NE(many.error().message.find(" other diagnostic(s)"), std::string::npos);

  auto m = parseMethod("x {", "m.tf");
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(errCode(m.error()), "parse");
  auto ok = parseMethod("x {}\n", "m.tf");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, R"({"blocks":[{"type":"x","labels":[],"range":{"start":0,"end":4},"attrs":[],"blocks":[]}]})");

  // The answer is written block by block as the parse goes: an error found
  // after many blocks (by the parser, or by the lexer only at the end)
  // leaves the writer as it was, even past its first piece, and gives the
  // same error as Parse.
  std::string blocks;
  for (int i = 0; i < 20000; ++i) blocks += "r \"n" + std::to_string(i) + "\" { a = \"v\" }\n";
  for (const std::string bad : {"x {\n  y = \n}\n", "z = 1 \x01\n", "w = \"\xff\"\n"}) {
    const std::string text = blocks + bad;
    JsonWriter w;
    w.beginArray();
    w.string("before");
    Status s = writeParse(w, text, "m.tf");
    auto records = Parse(text, "m.tf");
    ASSERT_FALSE(records.ok());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, records.error().message);
    w.string("after");
    w.endArray();
    EXPECT_EQ(w.take(), R"(["before","after"])");
  }
}

TEST(Document, RangesAndAttributeHeads) {
  const std::pair<Range, std::string_view> ranges[] = {
      {{0, 9}, R"({"start":0,"end":9})"},
      {{10, 99}, R"({"start":10,"end":99})"},
      {{100, 1234567890123}, R"({"start":100,"end":1234567890123})"},
      {{-5, INT64_MAX}, R"({"start":-5,"end":9223372036854775807})"},
  };
  for (const auto& [r, want] : ranges) {
    JsonWriter w;
    writeRange(w, r);
    EXPECT_EQ(w.take(), want);
  }
  // Names written in one piece and names escaped member by member give the
  // same shape (a name beyond the short form's length, a non-ASCII one).
  const std::string longName(70, 'n');
  for (const std::string& name : {std::string("a_b-1"), longName, std::string("caf\u00e9")}) {
    const std::string text = "b {\n  " + name + " = 1\n}\n";
    const auto n = static_cast<int64_t>(name.size());
    const std::string want = R"({"blocks":[{"type":"b","labels":[],"range":{"start":0,"end":)" +
                             std::to_string(12 + n) + R"(},"attrs":[{"name":")" + name + R"(","range":{"start":6,"end":)" +
                             std::to_string(10 + n) + R"(},"valueRange":{"start":)" + std::to_string(9 + n) +
                             ",\"end\":" + std::to_string(10 + n) + R"(},"kind":"literal","value":1}],"blocks":[]}]})";
    EXPECT_EQ(*parseMethod(text, ""), want);
    EXPECT_EQ(docJson(parseOk(text)), want);
  }
}

TEST(Document, TreeAnswerEscapesWhatNeedsIt) {
  // Types, labels, names and strings that need escaping or lie at the very
  // end of the text: the answer from the tree is the records' JSON.
  for (const char* text : {
           "b \"x<y\" \"caf\u00e9\" \"q\\\"\" {\n  a = 1\n}\n",
           "b \"e\\u0301\" l {\n  s = \"<&>\"\n  t = \"\\t\"\n}\n",
           "x = \"abc\"",
           "b {\n  x = \"abcdefghijklmnop\"\n  yz = 12\n}",
           "b \"a\" \"bcdefghijklmnopqrstuvwxyz0123456789\" {}",
       }) {
    const std::string& t = kept(text);
    auto answer = parseMethod(t, "main.tf");
    ASSERT_TRUE(answer.ok()) << text;
    EXPECT_EQ(*answer, docJson(parseOk(t))) << text;
  }
}

// The members the graph writes of a native attribute with its tree's
// spellings: convertAttr's record's JSON, for every kind of value the
// records tell (strings to escape and to normalise, numbers spelled and
// converted, maps, lists, a name at the very end of the text).
TEST(Document, TreeAttrMembersAreTheRecords) {
  const std::string& text = kept(
      "b \"l\" {\n"
      "  s = \"plain\"\n"
      "  e = \"tab\\t \\\"q\\\" <x> $${x}\"\n"
      "  n = \"e\xCC\x81\"\n"
      "  caf\xC3\xA9 = 1\n"
      "  i = 42\n"
      "  f = -1.5e-7\n"
      "  z = 007\n"
      "  big = 1e999\n"
      "  t = true\n"
      "  nu = null\n"
      "  m = { a = \"1\", \"b c\" = \"2\", d = \"\\n\", a = \"3\" }\n"
      "  mx = { a = var.x }\n"
      "  l = [\"x\", \"y\\\\\", \"e\xCC\x81\"]\n"
      "  le = []\n"
      "  x = var.a[0].b\n"
      "  tpl = \"${var.a}-x\"\n"
      "  h = <<EOT\n  hello\nEOT\n"
      "  inner {\n    k = \"v\"\n  }\n"
      "}\n"
      "top = 1");
  hcl::File f = hcl::parseConfig(text, "");
  ASSERT_FALSE(f.diags.hasErrors());
  std::vector<const hcl::Attribute*> attrs;
  for (const auto& a : f.body.blocks[0].body.attributes) attrs.push_back(&a);
  for (const auto& a : f.body.blocks[0].body.blocks[0].body.attributes) attrs.push_back(&a);
  for (const auto& a : f.body.attributes) attrs.push_back(&a);
  ASSERT_EQ(attrs.size(), 19u);
  for (const hcl::Attribute* a : attrs) {
    const Attr record = convertAttr(*a);
    JsonWriter w;
    TreeAttrWriter tree;
    tree.members(w, *a, text);
    w.endObject();
    EXPECT_EQ(w.take(), attrJson(record)) << a->name;
  }
}

TEST(Document, DirectHelpers) {
  hcl::ParsedExpr p = hcl::parseExpression("{ a = \"1\", \"b c\" = \"2\" }", "");
  ASSERT_FALSE(p.diags.hasErrors());
  auto m = plainMap(*p.expr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->keys, (std::vector<std::string>{"a", "b c"}));
  ASSERT_NE(m->get("b c"), nullptr);
  EXPECT_EQ(*m->get("b c"), "2");
  EXPECT_EQ(m->get("zz"), nullptr);
  EXPECT_FALSE(stringList(*p.expr));
  EXPECT_FALSE(literalValue(*p.expr));

  const auto& items = p.expr->cast<hcl::ObjectConsExpr>().items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(mapKey(*items[0].key), "a");
  EXPECT_EQ(mapKey(*items[1].key), "b c");
}

}  // namespace
}  // namespace tfh
