/*
 * Checks how a parsed JSON document is read as a configuration body. Text goes through parse()
 * into a node tree, documentBody() wraps the root, and content() matches its keys against a
 * schema, while justAttributes() takes a body's properties without one. Syntax errors arrive in
 * the ParseResult, errors of shape in a Diagnostics the caller passes in. Block bodies and
 * expressions lead back to nodes of the document, so the text and the parse result have to stay
 * alive while they are used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hcl/json/body.h"
#include "tests/support/files.h"

namespace hcl::json {
namespace {

// Lines and columns count from one with the end excluded, so byte range [38,39) on the first line
// prints as ":1,39-40".
std::string rt(const Range& r) { return rangeText("", r); }

std::string bytes(const Range& r) {
  return "[" + std::to_string(r.start.byte) + "," + std::to_string(r.end.byte) + ")";
}

// The schema the graph reads top-level blocks with.
Schema graphSchema() {
  // The number of label names decides how many object levels lie between the key and the body: two
  // for "resource", one for "variable", none for "terraform", whose value is the body itself.
  Schema s;
  s.blocks = {{"resource", {"type", "name"}}, {"data", {"type", "name"}}, {"module", {"name"}},
              {"output", {"name"}},           {"variable", {"name"}},     {"provider", {"name"}},
              {"terraform", {}}};
  return s;
}

// "type label label" per block, in order.
std::vector<std::string> names(const Content& c) {
  std::vector<std::string> out;
  for (const Block& b : c.blocks) {
    std::string s(b.type);
    for (auto l : b.labels) {
      s += ' ';
      s += l;
    }
    out.push_back(s);
  }
  return out;
}

// Keeps the document together with the content taken from it, since a block's body leads back to a
// node of that document.
struct Read {
  ParseResult parsed;
  Diagnostics diags;
  Content content;
};

// The text must outlive the result; tests keep it in a local.
Read read(const std::string& text, const Schema& schema) {
  Read r{parse(text, "t.tf.json"), {}, {}};
  r.diags.filename = "t.tf.json";
  r.content = documentBody(r.parsed.doc).content(schema, r.diags);
  return r;
}

TEST(JsonBody, BlocksInDocumentOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  };
  // In the first case "aws_instance" is the first label and its keys are the second; "web" holds
  // one object and "db" an array of two, so they give one and two blocks. An array at a label
  // level is walked element by element, and a repeated type key is read again, not refused. A null
  // or an empty array in the place of a body gives neither a block nor an error.
  const std::vector<Case> cases = {
      {"object per label level",
       R"({"resource": {"aws_instance": {"web": {}, "db": [{}, {}]}}})",
       {"resource aws_instance web", "resource aws_instance db", "resource aws_instance db"}},
      {"several types and kinds",
       R"({"variable": {"a": {}, "b": {}}, "output": {"o": {"value": 1}}, "resource": {"t": {"n": {}}}})",
       {"variable a", "variable b", "output o", "resource t n"}},
      {"array of objects at a label level",
       R"({"resource": [{"a": {"x": {}}}, {"b": {"y": {}}}]})",
       {"resource a x", "resource b y"}},
      {"array of objects at the second level", R"({"resource": {"a": [{"x": {}}, {"y": {}}]}})",
       {"resource a x", "resource a y"}},
      {"no labels", R"({"terraform": {"required_version": ">= 1"}})", {"terraform"}},
      {"no labels, array of bodies", R"({"terraform": [{}, {}]})", {"terraform", "terraform"}},
      {"null contents give no block", R"({"variable": {"a": null, "b": {}}})", {"variable b"}},
      {"root array of bodies", R"([{"variable": {"a": {}}}, {"variable": {"b": {}}}])",
       {"variable a", "variable b"}},
      {"unknown keys and comments ignored",
       R"({"//": "note", "locals": {"x": 1}, "moved": {}, "variable": {"v": {}}})", {"variable v"}},
      {"repeated block type key", R"({"variable": {"a": {}}, "variable": {"b": {}}})",
       {"variable a", "variable b"}},
      {"empty contents array", R"({"variable": {"a": []}})", {}},
  };
  for (const auto& c : cases) {
    Read r = read(c.text, graphSchema());
    // Checked apart from r.diags, because a syntax error leaves an empty root and would otherwise
    // show up merely as missing blocks.
    EXPECT_TRUE(r.parsed.diags.empty()) << c.name << ": " << diagnosticsText(r.parsed.diags);
    EXPECT_TRUE(r.diags.empty()) << c.name << ": " << diagnosticsText(r.diags);
    EXPECT_EQ(names(r.content), c.want) << c.name;
  }
}

TEST(JsonBody, BlockRanges) {
  std::string text = "{\"resource\": {\"aws_instance\": {\"web\": {\"ami\": \"x\"},\n"
                     "  \"db\": [{}, {}]}}}";
  Read r = read(text, graphSchema());
  ASSERT_EQ(r.content.blocks.size(), 3u);
  const Block& web = r.content.blocks[0];
  EXPECT_EQ(bytes(web.typeRange), "[1,11)");  // "resource" with its quotes
  ASSERT_EQ(web.labelRanges.size(), 2u);
  EXPECT_EQ(bytes(web.labelRanges[0]), "[14,28)");
  EXPECT_EQ(bytes(web.labelRanges[1]), "[31,36)");
  EXPECT_EQ(bytes(web.defRange), "[38,39)");  // the body's opening brace only
  EXPECT_EQ(rt(web.defRange), ":1,39-40");
  ASSERT_EQ(web.body.node()->kind, Kind::Object);
  // Both bodies from the array get the array's bracket.
  const Block& db1 = r.content.blocks[1];
  const Block& db2 = r.content.blocks[2];
  EXPECT_EQ(bytes(db1.labelRanges[1]), "[54,58)");
  EXPECT_EQ(rt(db1.defRange), ":2,9-10");
  EXPECT_EQ(db2.defRange, db1.defRange);
  // The two blocks share a position but not a node, so defRange alone can't tell them apart.
  EXPECT_NE(db1.body.node(), db2.body.node());
}

// summaries lists the expected errors in full and in order, firstSubject and detailHas describe
// the first of them, and blocks names what is still read in spite of them.
struct SchemaErrCase {
  const char* name;
  std::string text;
  std::vector<std::string> summaries;
  std::string firstSubject;
  std::vector<std::string> blocks;
  std::string detailHas = "";
};

TEST(JsonBody, LabelStructureErrors) {
  // In {"resource": {"x": 1}}, "x" serves as the type label and 1 stands where an object keyed by
  // name is due. That gives a type error at the 1, then a missing label error because the level
  // yielded none. In [1, {"v": {}}] the second element does yield a label, so the 1 is the single
  // error and "variable v" is still read.
  const std::vector<SchemaErrCase> cases = {
      {"scalar where the second label is due", R"({"resource": {"x": 1}})",
       {"Incorrect JSON value type", "Missing block label"}, ":1,20-21", {}, "\"resource\""},
      {"empty object at a label level", R"({"resource": {}})", {"Missing block label"},
       ":1,14-15", {}, "\"type\" label"},
      {"empty array at a label level", R"({"variable": []})", {"Missing block label"}, ":1,14-15",
       {}, "\"variable\""},
      {"scalar contents after the last label", R"({"variable": {"v": 5, "w": {}}})",
       {"Incorrect JSON value type"}, ":1,20-21", {"variable w"}, "contents of \"variable\""},
      {"string contents", R"({"terraform": "x"})", {"Incorrect JSON value type"}, ":1,15-18", {},
       "contents"},
      {"array element that gives no labels", R"({"variable": [1, {"v": {}}]})",
       {"Incorrect JSON value type"}, ":1,15-16", {"variable v"}, "labels"},
      {"body array element not an object", R"([1, {"variable": {"v": {}}}])",
       {"Incorrect JSON value type"}, ":1,2-3", {"variable v"}, "arguments and blocks"},
  };
  for (const auto& c : cases) {
    Read r = read(c.text, graphSchema());
    EXPECT_TRUE(r.parsed.diags.empty()) << c.name;
    std::vector<std::string> got;
    for (const auto& d : r.diags.items) got.push_back(d.summary);
    EXPECT_EQ(got, c.summaries) << c.name << ": " << diagnosticsText(r.diags);
    if (!r.diags.items.empty()) {
      EXPECT_EQ(rt(*r.diags.items[0].subject), c.firstSubject) << c.name;
      EXPECT_NE(r.diags.items[0].detail.find(c.detailHas), std::string::npos)
          << c.name << ": " << r.diags.items[0].detail;
    }
    EXPECT_EQ(names(r.content), c.blocks) << c.name;
  }
}

TEST(JsonBody, ArrayElementThatIsNotAnObjectStillMakesABlock) {
  // An array in the place of a body makes one block per element before the element's kind is
  // checked. The error for 1 comes when that body is read, unlike a lone scalar such as {"v": 5},
  // which content() refuses at once.
  std::string text = R"({"variable": {"v": [1, {"a": 2}]}})";
  Read r = read(text, graphSchema());
  EXPECT_TRUE(r.diags.empty()) << diagnosticsText(r.diags);
  ASSERT_EQ(names(r.content), (std::vector<std::string>{"variable v", "variable v"}));
  Diagnostics d;
  EXPECT_TRUE(r.content.blocks[0].body.justAttributes(d).empty());
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].summary, "Incorrect JSON value type");
  EXPECT_EQ(rt(*d.items[0].subject), ":1,21-22");
  Diagnostics d2;
  auto attrs = r.content.blocks[1].body.justAttributes(d2);
  EXPECT_TRUE(d2.empty());
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_EQ(attrs[0].name, "a");
}

TEST(JsonBody, JustAttributes) {
  // The first "//" sits directly in the body and is dropped as a comment, leaving three attributes
  // out of four keys. The one under "tags" is part of a value, so that map keeps two entries.
  std::string text = "{\"ami\": \"ami-1\", \"//\": \"note\",\n \"tags\": {\"//\": \"kept\", \"a\": \"b\"}, \"n\": [1]}";
  ParseResult p = parse(text, "vars.tfvars.json");
  Diagnostics d;
  d.filename = p.diags.filename;
  auto attrs = documentBody(p.doc).justAttributes(d);
  EXPECT_TRUE(d.empty()) << diagnosticsText(d);
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs[0].name, "ami");
  EXPECT_EQ(bytes(attrs[0].nameRange), "[1,6)");
  EXPECT_EQ(bytes(attrs[0].range), "[1,15)");
  EXPECT_EQ(bytes(attrs[0].expr.range()), "[8,15)");
  EXPECT_EQ(attrs[1].name, "tags");
  EXPECT_EQ(rt(attrs[1].range), ":2,2-34");
  EXPECT_EQ(rt(attrs[1].expr.range()), ":2,10-34");
  ASSERT_NE(attrs[1].expr.asMap(), nullptr);
  EXPECT_EQ(attrs[1].expr.asMap()->size(), 2u);  // "//" inside a value is ordinary
  EXPECT_EQ(attrs[2].name, "n");
  ASSERT_NE(attrs[2].expr.asList(), nullptr);
  EXPECT_EQ(attrs[2].expr.asList()->size(), 1u);
  EXPECT_EQ(attrs[2].expr.asMap(), nullptr);
}

TEST(JsonBody, JustAttributesDuplicateKeepsFirst) {
  std::string text = "{\"region\": \"a\",\n \"region\": \"b\"}";
  ParseResult p = parse(text, "x.tfvars.json");
  ASSERT_TRUE(p.diags.empty());
  Diagnostics d;
  // Set before the call, because the detail of the duplicate error quotes the place of the first
  // "region" with this name in front.
  d.filename = "x.tfvars.json";
  auto attrs = documentBody(p.doc).justAttributes(d);
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_EQ(attrs[0].expr.node->text, "a");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].summary, "Duplicate argument");
  EXPECT_EQ(rt(*d.items[0].subject), ":2,2-10");
  EXPECT_NE(d.items[0].detail.find("\"region\""), std::string::npos);
  EXPECT_NE(d.items[0].detail.find("x.tfvars.json:1,2-10"), std::string::npos) << d.items[0].detail;
}

TEST(JsonBody, JustAttributesNeedsAnObject) {
  // content() accepts an array as a list of bodies, but justAttributes() wants a single object and
  // refuses even an empty array. The error marks the opening bracket alone.
  for (std::string text : {"[{\"a\": 1}]", "[]"}) {
    ParseResult p = parse(text, "");
    Diagnostics d;
    EXPECT_TRUE(documentBody(p.doc).justAttributes(d).empty()) << text;
    ASSERT_EQ(d.items.size(), 1u) << text;
    EXPECT_EQ(d.items[0].summary, "Incorrect JSON value type");
    EXPECT_EQ(rt(*d.items[0].subject), ":1,1-2");
  }
}

TEST(JsonBody, AfterSyntaxErrorTheBodyIsEmpty) {
  // The block "a" is complete before the stray comma, yet it is lost too: a syntax error leaves an
  // empty object as the root. The reader then finds nothing to report, so no errors of shape
  // follow.
  std::string text = "{\"variable\": {\"a\": {}},}";
  Read r = read(text, graphSchema());
  EXPECT_TRUE(r.parsed.diags.hasErrors());
  EXPECT_TRUE(r.content.blocks.empty());
  EXPECT_TRUE(r.diags.empty());
}

TEST(JsonBody, SchemaAttributes) {
  std::string text = R"({"a": 1, "b": 2, "variable": {"v": {}}, "a": 3, "//": 4})";
  ParseResult p = parse(text, "");
  ASSERT_TRUE(p.diags.empty());
  {
    Schema s;
    // The flag marks a required argument. "a" occurs twice, so its first value is kept and the
    // repeat reported; "c" is absent and reported next; "b" isn't in the schema and is ignored.
    s.attributes = {{"a", false}, {"c", true}};
    s.blocks = {{"variable", {"name"}}};
    Diagnostics d;
    Content c = documentBody(p.doc).content(s, d);
    ASSERT_EQ(c.attributes.size(), 1u);
    EXPECT_EQ(c.attributes[0].name, "a");
    EXPECT_EQ(c.attributes[0].expr.node->text, "1");
    EXPECT_EQ(c.blocks.size(), 1u);
    std::vector<std::string> got;
    for (const auto& x : d.items) got.push_back(x.summary);
    EXPECT_EQ(got, (std::vector<std::string>{"Duplicate argument", "Missing required argument"}));
  }
  {
    Schema s;
    // Keys that name no block type now become attributes, so "b" is returned. "variable" still
    // goes to the blocks and "//" is still skipped.
    s.anyAttribute = true;
    s.blocks = {{"variable", {"name"}}};
    Diagnostics d;
    Content c = documentBody(p.doc).content(s, d);
    std::vector<std::string> got;
    for (const auto& a : c.attributes) got.emplace_back(a.name);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.items.size(), 1u);  // the second "a"
  }
}

TEST(JsonBody, BackendDetectionShape) {
  // A terraform block whose properties include "backend".
  std::string text = R"({"terraform": [{"required_version": "1"}, {"backend": {"s3": {}}}]})";
  ParseResult p = parse(text, "");
  Schema s;
  s.blocks = {{"terraform", {}}};
  Diagnostics d;
  Content c = documentBody(p.doc).content(s, d);
  ASSERT_EQ(c.blocks.size(), 2u);
  auto second = c.blocks[1].body.justAttributes(d);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].name, "backend");
  EXPECT_TRUE(d.empty());
}

TEST(JsonBody, CorpusFilesReadCleanly) {
  std::filesystem::path dir =
      std::filesystem::path(TFH_SHARED_DIR) / "corpus" / "starhawking__python-terrascript";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "sample corpus not found at " << dir;
  // Counted so that a directory without matching files, or files without blocks, fails at the end
  // instead of passing with nothing checked.
  int files = 0, blocks = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // The length test has to come before substr(): for a name under eight characters size() - 8
    // wraps to a huge value and substr() would throw.
    if (!e.is_regular_file() || name.size() < 8 || name.substr(name.size() - 8) != ".tf.json")
      continue;
    ++files;
    std::string text = testsupport::readFile(e.path());
    ParseResult p = parse(text, name);
    EXPECT_TRUE(p.diags.empty()) << e.path() << ": " << diagnosticsText(p.diags);
    Diagnostics d;
    d.filename = name;
    Content c = documentBody(p.doc).content(graphSchema(), d);
    for (const Block& b : c.blocks) {
      auto attrs = b.body.justAttributes(d);
      for (const Attribute& a : attrs) {
        EXPECT_LT(a.nameRange.start.byte, a.expr.range().end.byte);
        EXPECT_EQ(text.substr(a.expr.range().start.byte, a.expr.node->raw.size()), a.expr.node->raw);
      }
      ++blocks;
    }
    EXPECT_TRUE(d.empty()) << e.path() << ": " << diagnosticsText(d);
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(blocks, 0);
}

}  // namespace
}  // namespace hcl::json
