// The body view: one configuration written in both syntaxes walks to the
// same blocks, attributes, ranges, values and references; JSON of the wrong
// shape gives diagnostics; deep input stays bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "hcl/body_view.h"
#include "hcl/parser.h"
#include "tests/support/files.h"
#include "tests/support/small_stack.h"

namespace hcl {
namespace {

namespace fs = std::filesystem;

std::string slice(const Source& s, Extent e) { return std::string(rangeSource(s.text(), e)); }

// JSON property names keep their quotes in their ranges; native names have none.
std::string unquoted(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

const BodySchema& topSchema() {
  static const BodySchema s{{"resource", {"type", "name"}},
                            {"data", {"type", "name"}},
                            {"variable", {"name"}},
                            {"output", {"name"}},
                            {"module", {"name"}},
                            {"provider", {"name"}},
                            {"terraform", {}}};
  return s;
}

// What a walk sees, as text sliced from the file, so the two syntaxes
// compare.
struct Seen {
  std::string type;
  std::vector<std::string> labels;  // label ranges sliced (quotes included in both)
  int line = 0;
  struct Attr {
    std::string name;       // name range sliced, unquoted
    std::string value;      // debug form of the value, "" after an error
    std::vector<std::string> refs;  // traversal ranges sliced
    bool operator==(const Attr&) const = default;
  };
  std::vector<Attr> attrs;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.type;
  for (const auto& l : s.labels) *os << " " << l;
  *os << " {";
  for (const auto& a : s.attrs) {
    *os << " " << a.name << "=" << a.value << "[";
    for (const auto& r : a.refs) *os << r << ",";
    *os << "]";
  }
  *os << " }";
}

Seen seenOf(const Source& src, const BlockView& b, Diagnostics& later) {
  Seen s;
  s.type = b.type();
  for (size_t i = 0; i < b.labelCount(); ++i) {
    EXPECT_EQ(unquoted(slice(src, b.labelRange(i))), b.label(i));
    s.labels.push_back(slice(src, b.labelRange(i)));
  }
  EXPECT_EQ(b.labels().size(), b.labelCount());
  s.line = src.lineAt(b.defRange().start.byte);
  // The body's range lies within the block's.
  EXPECT_LE(b.range().start.byte, b.body().range().start.byte);
  EXPECT_GE(b.range().end.byte, b.body().range().end.byte);
  BodyContent inner = b.body().content({}, later);
  for (const AttributeView& a : inner.attributes()) {
    Seen::Attr sa;
    sa.name = unquoted(slice(src, a.nameRange()));
    EXPECT_EQ(sa.name, a.name());
    EXPECT_EQ(a.range().start, a.nameRange().start);
    EXPECT_EQ(a.range().end, a.valueRange().end);
    EXPECT_EQ(a.expr().text(), slice(src, a.valueRange()));
    EvalResult r = a.expr().evaluate();
    if (!r.diags.hasErrors()) sa.value = r.value.debugString();
    for (const ScopeTraversalExpr* t : a.expr().references())
      sa.refs.push_back(slice(src, t->range));
    s.attrs.push_back(std::move(sa));
  }
  return s;
}

std::vector<Seen> walk(const Source& src) {
  std::vector<Seen> out;
  Diagnostics later;
  BodyContent top = src.body().content(topSchema(), later);
  EXPECT_FALSE(later.hasErrors()) << diagnosticsText(later);
  for (const BlockView& b : top.blocks()) out.push_back(seenOf(src, b, later));
  return out;
}

constexpr std::string_view kNative =
    "resource \"aws_instance\" \"web\" {\n"
    "  ami       = \"ami-123\"\n"
    "  count     = 2\n"
    "  subnet_id = \"${aws_subnet.a.id}\"\n"
    "  tags      = { Name = \"web\", Env = \"${var.env}\" }\n"
    "  ingress {\n"
    "    port = 443\n"
    "  }\n"
    "}\n"
    "\n"
    "variable \"region\" {\n"
    "  default = \"eu-west-1\"\n"
    "}\n";

constexpr std::string_view kJson =
    "{\n"
    "  \"resource\": {\"aws_instance\": {\"web\": {\n"
    "    \"ami\": \"ami-123\",\n"
    "    \"count\": 2,\n"
    "    \"subnet_id\": \"${aws_subnet.a.id}\",\n"
    "    \"tags\": {\"Name\": \"web\", \"Env\": \"${var.env}\"},\n"
    "    \"ingress\": {\"port\": 443}\n"
    "  }}},\n"
    "\n"
    "  \"variable\": {\"region\": {\n"
    "    \"default\": \"eu-west-1\"\n"
    "  }}\n"
    "}\n";

TEST(BodyView, SameConfigurationInBothSyntaxes) {
  Source native = Source::parse(kNative, "main.tf");
  Source json = Source::parse(kJson, "main.tf.json");
  ASSERT_EQ(native.syntax(), Syntax::Native);
  ASSERT_EQ(json.syntax(), Syntax::Json);
  ASSERT_FALSE(native.hasErrors()) << diagnosticsText(native.diags());
  ASSERT_FALSE(json.hasErrors()) << diagnosticsText(json.diags());

  std::vector<Seen> n = walk(native), j = walk(json);
  ASSERT_EQ(n.size(), 2u);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(n[0].line, 1);
  EXPECT_EQ(n[1].line, 11);
  EXPECT_EQ(j[0].line, 2);
  EXPECT_EQ(j[1].line, 10);
  // The nested block is a block in native syntax and an attribute in JSON
  // (its schema names no nested block types); the rest is the same.
  std::vector<Seen::Attr>& jattrs = j[0].attrs;
  ASSERT_EQ(jattrs.size(), 5u);
  EXPECT_EQ(jattrs.back(), (Seen::Attr{"ingress", "{port = 443}", {}}));
  jattrs.pop_back();
  // A JSON string evaluates to its text; the native template needs variables.
  EXPECT_EQ(jattrs[2].value, "\"${aws_subnet.a.id}\"");
  jattrs[2].value = "";
  EXPECT_EQ(jattrs[3].value, "{Env = \"${var.env}\", Name = \"web\"}");
  jattrs[3].value = "";
  for (Seen& s : n) s.line = 0;
  for (Seen& s : j) s.line = 0;
  EXPECT_EQ(n, j);

  EXPECT_EQ(n[0].type, "resource");
  EXPECT_EQ(n[0].labels, (std::vector<std::string>{"\"aws_instance\"", "\"web\""}));
  EXPECT_EQ(n[0].attrs[0].value, "\"ami-123\"");
  EXPECT_EQ(n[0].attrs[1].value, "2");
  EXPECT_EQ(n[0].attrs[2].refs, std::vector<std::string>{"aws_subnet.a.id"});
  EXPECT_EQ(n[0].attrs[3].refs, std::vector<std::string>{"var.env"});

  // The native nested block.
  Diagnostics none;
  BodyContent top = native.body().content(topSchema(), none);
  BodyContent res = top.blocks()[0].body().content({}, none);
  ASSERT_EQ(res.blocks().size(), 1u);
  EXPECT_EQ(res.blocks()[0].type(), "ingress");
  EXPECT_EQ(slice(native, res.blocks()[0].range()), "ingress {\n    port = 443\n  }");
  EXPECT_EQ(slice(native, res.blocks()[0].defRange()), "ingress");
  ASSERT_NE(res.attribute("count"), nullptr);
  EXPECT_EQ(res.attribute("count")->expr().text(), "2");
  EXPECT_EQ(res.attribute("nope"), nullptr);
}

TEST(BodyView, BlockRangesOfEachSyntax) {
  Source native = Source::parse(kNative, "main.tf");
  Source json = Source::parse(kJson, "main.tf.json");
  Diagnostics d;
  BodyContent n = native.body().content(topSchema(), d);
  BodyContent j = json.body().content(topSchema(), d);
  EXPECT_EQ(slice(native, n.blocks()[1].range()), "variable \"region\" {\n  default = \"eu-west-1\"\n}");
  EXPECT_EQ(slice(native, n.blocks()[1].defRange()), "variable \"region\"");
  EXPECT_EQ(slice(native, n.blocks()[1].typeRange()), "variable");
  EXPECT_EQ(slice(json, j.blocks()[1].range()), "{\n    \"default\": \"eu-west-1\"\n  }");
  EXPECT_EQ(slice(json, j.blocks()[1].defRange()), "{");
  EXPECT_EQ(slice(json, j.blocks()[1].typeRange()), "\"variable\"");
  EXPECT_NE(n.blocks()[0].native(), nullptr);
  EXPECT_NE(j.blocks()[0].json(), nullptr);
  EXPECT_EQ(j.blocks()[0].native(), nullptr);
}

// Escapes before or inside a reference shift the decoded string against the
// file; the ranges still slice the reference from the file's bytes.
TEST(BodyView, JsonReferenceRangesAfterEscapes) {
  struct Case {
    std::string value;  // a JSON string token
    std::string want;   // the first reference, sliced from the file
  };
  const std::vector<Case> cases = {
      {R"("${aws_vpc.main.id}")", "aws_vpc.main.id"},
      {R"("a\n\t\"b\" ${aws_vpc.main.id}")", "aws_vpc.main.id"},
      {R"("\u00e9\u20ac ${aws_vpc.main.id}")", "aws_vpc.main.id"},
      {R"("\ud83d\ude00 ${aws_vpc.main.id}")", "aws_vpc.main.id"},
      {R"("\ud800 ${aws_vpc.main.id}")", "aws_vpc.main.id"},
      {"\"\xff\xfe ${aws_vpc.main.id}\"", "aws_vpc.main.id"},
      {"\"\xff ${aws_vpc.main.id}\\n\\t\"", "aws_vpc.main.id"},  // as long as decoded
      {"\"\xef\xbf\xbd\xc3\xa9 ${aws_vpc.main.id}\"", "aws_vpc.main.id"},
      {R"("${aws_vpc.m\u0061in.id}")", R"(aws_vpc.m\u0061in.id)"},
      {R"("\\ ${aws_vpc.main[\"k\\\"x\"]} ")", R"(aws_vpc.main[\"k\\\"x\"])"},
      {R"("x\n${var.a} \n ${var.b}")", "var.a"},
  };
  for (const Case& c : cases) {
    std::string text = "{\"output\": {\"o\": {\"value\": " + c.value + "}}}";
    Source src = Source::parse(text, "o.tf.json");
    ASSERT_FALSE(src.hasErrors()) << c.value << ": " << diagnosticsText(src.diags());
    Diagnostics d;
    BodyContent top = src.body().content(topSchema(), d);
    ASSERT_EQ(top.blocks().size(), 1u) << c.value;
    BodyContent body = top.blocks()[0].body().content({}, d);
    ExprReferences refs = body.attributes()[0].expr().references();
    ASSERT_FALSE(refs.empty()) << c.value;
    const ScopeTraversalExpr* t = refs.traversals()[0];
    EXPECT_EQ(slice(src, t->range), c.want) << c.value;
    EXPECT_EQ(slice(src, t->rootRange), t->root) << c.value;
    for (const Step& s : t->steps)
      EXPECT_EQ(slice(src, s.range).substr(0, 1), s.kind == StepKind::Attr ? "." : "[") << c.value;
  }
  // Both references of a string and a reference in a property name.
  std::string text = R"({"locals": {"${var.k}": "\u0041${var.a}-${var.b}"}})";
  Source src = Source::parse(text, "l.tf.json");
  Diagnostics d;
  BodyContent top = src.body().content({}, d);
  ASSERT_EQ(top.attributes().size(), 1u);
  std::vector<std::string> got;
  for (const ScopeTraversalExpr* t : top.attributes()[0].expr().references())
    got.push_back(slice(src, t->range));
  EXPECT_EQ(got, (std::vector<std::string>{"var.k", "var.a", "var.b"}));
}

TEST(BodyView, LiteralsOfEachSyntax) {
  struct Case {
    std::string native;
    std::string json;
    bool literal;
  };
  const std::vector<Case> cases = {
      {"\"a\"", "\"a\"", true},       {"5", "5", true},       {"-5", "-5", true},
      {"true", "true", true},         {"null", "null", true}, {"\"\"", "\"\"", true},
      {"<<EOT\nx\nEOT\n", "\"x\\n\"", true},
      {"\"${x}\"", "[1]", false},     {"x", "{}", false},     {"[1]", "[]", false},
      {"!true", "{\"a\": 1}", false}, {"-x", "[\"a\"]", false},
  };
  for (const Case& c : cases) {
    Source n = Source::parse("v = " + c.native + "\n", "x.tfvars");
    Source j = Source::parse("{\"v\": " + c.json + "}", "x.tfvars.json");
    Diagnostics d;
    BodyContent na = n.body().attributes(d), ja = j.body().attributes(d);
    ASSERT_EQ(na.attributes().size(), 1u) << c.native;
    ASSERT_EQ(ja.attributes().size(), 1u) << c.json;
    EXPECT_EQ(na.attributes()[0].expr().isLiteral(), c.literal) << c.native;
    EXPECT_EQ(ja.attributes()[0].expr().isLiteral(), c.literal) << c.json;
  }
}

// Variable files: attributes only; blocks of a native file are left out, a
// JSON file must be one object.
TEST(BodyView, VariableFiles) {
  Source n = Source::parse("region = \"eu\"\nblock {\n  x = 1\n}\ncount = 3\n", "a.tfvars");
  Diagnostics d;
  BodyContent na = n.body().attributes(d);
  ASSERT_EQ(na.attributes().size(), 2u);
  EXPECT_TRUE(na.blocks().empty());
  EXPECT_EQ(na.attributes()[1].name(), "count");
  EXPECT_FALSE(d.hasErrors());

  Source j = Source::parse(R"({"region": "eu", "//": "note", "tags": {"a": "b"}})", "a.tfvars.json");
  BodyContent ja = j.body().attributes(d);
  ASSERT_EQ(ja.attributes().size(), 2u);
  EXPECT_EQ(ja.attributes()[1].expr().text(), R"({"a": "b"})");
  EXPECT_FALSE(d.hasErrors());

  Source arr = Source::parse(R"([{"region": "eu"}])", "b.tfvars.json");
  ASSERT_FALSE(arr.hasErrors());
  Diagnostics bad;
  BodyContent none = arr.body().attributes(bad);
  EXPECT_TRUE(none.attributes().empty());
  ASSERT_TRUE(bad.hasErrors());
  EXPECT_EQ(bad.filename, "b.tfvars.json");
  EXPECT_EQ(bad.items[0].summary, "Incorrect JSON value type");
}

// JSON of the wrong shape: diagnostics, and only the sound pieces listed.
TEST(BodyView, JsonShapesGiveDiagnostics) {
  struct Case {
    std::string text;
    size_t blocks;
    size_t attrs;
    std::string firstError;  // summary, "" for none
  };
  const std::vector<Case> cases = {
      {R"({"resource": 5})", 0, 0, "Incorrect JSON value type"},
      {R"({"resource": "aws_instance"})", 0, 0, "Incorrect JSON value type"},
      {R"({"resource": {"aws_instance": []}})", 0, 0, "Missing block label"},
      {R"({"resource": {}})", 0, 0, "Missing block label"},
      {R"({"resource": [{"a": {"b": {}}}, 3]})", 1, 0, "Incorrect JSON value type"},
      {R"({"resource": {"a": {"b": [{"x": 1}, {"y": 2}]}}})", 2, 0, ""},
      {R"({"resource": {"a": {"b": null}}})", 0, 0, ""},
      {R"({"variable": {"x": "str"}})", 0, 0, "Incorrect JSON value type"},
      {R"({"variable": {"x": {}}, "locals": {"a": 1}, "x": 1, "x": 2})", 1, 2, "Duplicate argument"},
      {R"([{"variable": {"x": {}}}, {"variable": {"y": {}}}])", 2, 0, ""},
      {R"([{"variable": {"x": {}}}, 7])", 1, 0, "Incorrect JSON value type"},
  };
  for (const Case& c : cases) {
    Source src = Source::parse(c.text, "s.tf.json");
    ASSERT_FALSE(src.hasErrors()) << c.text << ": " << diagnosticsText(src.diags());
    Diagnostics d;
    BodyContent top = src.body().content(topSchema(), d);
    EXPECT_EQ(top.blocks().size(), c.blocks) << c.text;
    EXPECT_EQ(top.attributes().size(), c.attrs) << c.text;
    if (c.firstError.empty()) {
      EXPECT_TRUE(d.empty()) << c.text << ": " << diagnosticsText(d);
    } else {
      ASSERT_FALSE(d.empty()) << c.text;
      EXPECT_EQ(d.items[0].summary, c.firstError) << c.text;
      EXPECT_EQ(d.filename, "s.tf.json");
    }
    // Whatever was listed can be read further.
    for (const BlockView& b : top.blocks()) {
      Diagnostics inner;
      BodyContent bc = b.body().content({}, inner);
      for (const AttributeView& a : bc.attributes()) (void)a.expr().evaluate();
    }
  }
  // The bodies of an array of bodies: each its own block, all defined at `[`.
  Source src = Source::parse(R"({"resource": {"a": {"b": [{"x": 1}, {"y": 2}]}}})", "s.tf.json");
  Diagnostics d;
  BodyContent top = src.body().content(topSchema(), d);
  ASSERT_EQ(top.blocks().size(), 2u);
  EXPECT_EQ(slice(src, top.blocks()[0].defRange()), "[");
  EXPECT_EQ(slice(src, top.blocks()[1].range()), R"({"y": 2})");
  EXPECT_EQ(top.blocks()[1].labels(), (std::vector<std::string_view>{"a", "b"}));
}

// A syntax error: the parse's diagnostics are the Source's; the JSON body
// is an empty object, the native one what the parser could read.
TEST(BodyView, BrokenFiles) {
  Source j = Source::parse(R"({"variable": {"x": {}}, )", "x.tf.json");
  EXPECT_TRUE(j.hasErrors());
  Diagnostics d;
  BodyContent jc = j.body().content(topSchema(), d);
  EXPECT_TRUE(jc.blocks().empty());

  Source n = Source::parse("variable \"a\" {}\nvariable \"b\" {\n  default = \n}\n", "x.tf");
  EXPECT_TRUE(n.hasErrors());
  EXPECT_EQ(n.diags().filename, "x.tf");
  BodyContent c = n.body().content(topSchema(), d);
  ASSERT_GE(c.blocks().size(), 1u);
  EXPECT_EQ(c.blocks()[0].label(0), "a");
  EXPECT_EQ(c.blocks()[0].label(5), "");
  EXPECT_TRUE(d.empty());

  // A syntax-error placeholder evaluates to its parse error.
  Source e = Source::parse("b = c.\n", "e.tf");
  ASSERT_TRUE(e.hasErrors());
  BodyContent ec = e.body().attributes(d);
  ASSERT_EQ(ec.attributes().size(), 1u);
  EXPECT_TRUE(ec.attributes()[0].expr().evaluate().diags.hasErrors());

  // Views of nothing read as empty.
  Source empty;
  EXPECT_EQ(empty.syntax(), Syntax::Native);
  BodyContent emptyContent = empty.body().content(topSchema(), d);
  EXPECT_TRUE(emptyContent.blocks().empty());
  EXPECT_EQ(empty.lineAt(0), 1);
  ExprView none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.text(), "");
  EXPECT_TRUE(none.references().empty());
  BodyContent nothing = BodyView().content({}, d);
  EXPECT_TRUE(nothing.attributes().empty());
}

// Nesting at the JSON reader's limit evaluates and yields references on a
// small stack; beyond it the parse fails cleanly.
TEST(BodyView, DeepJson) {
  // Instrumented or unoptimised frames are several times larger: there a
  // value nested a thousand deep takes more than 1 MB to evaluate and free.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
  const bool bigFrames = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  const bool bigFrames = true;
#else
  const bool bigFrames = false;
#endif
#else
  const bool bigFrames = false;
#endif
  struct Case {
    int depth;
    std::string_view open, close;
  };
  const Case cases[] = {{json::kMaxDepth - 2, "[", "]"},
                        {json::kMaxDepth - 2, "{\"a\": ", "}"},
                        {100000, "[", "]"},
                        {100000, "{\"a\": ", "}"}};
  for (const auto& [depth, open, close] : cases) {
    std::string text = "{\"v\": ";
    for (int i = 0; i < depth; ++i) text += open;
    text += "\"${var.deep}\"";
    for (int i = 0; i < depth; ++i) text += close;
    text += "}";
    auto check = [&] {
      Source src = Source::parse(text, "d.tfvars.json");
      Diagnostics d;
      BodyContent c = src.body().attributes(d);
      if (depth > json::kMaxDepth) {
        EXPECT_TRUE(src.hasErrors());
        EXPECT_TRUE(c.attributes().empty());
        return;
      }
      ASSERT_FALSE(src.hasErrors()) << diagnosticsText(src.diags());
      ASSERT_EQ(c.attributes().size(), 1u);
      EXPECT_FALSE(c.attributes()[0].expr().evaluate().diags.hasErrors());
      ExprReferences r = c.attributes()[0].expr().references();
      ASSERT_EQ(r.traversals().size(), 1u);
      EXPECT_EQ(slice(src, r.traversals()[0]->range), "var.deep");
    };
    if (bigFrames) check();
    else testsupport::onSmallStack(check);
  }
}

// Lists of a temporary would die before a loop over them ran.
template <class T>
constexpr bool listsBlocks = requires(T&& c) { std::forward<T>(c).blocks(); };
template <class T>
constexpr bool listsAttributes = requires(T&& c) { std::forward<T>(c).attributes(); };
template <class T>
constexpr bool findsAttribute = requires(T&& c) { std::forward<T>(c).attribute("x"); };
template <class T>
constexpr bool listsTraversals = requires(T&& r) { std::forward<T>(r).traversals(); };
static_assert(listsBlocks<const BodyContent&> && !listsBlocks<BodyContent>);
static_assert(listsAttributes<const BodyContent&> && !listsAttributes<BodyContent>);
static_assert(findsAttribute<const BodyContent&> && !findsAttribute<BodyContent>);
static_assert(listsTraversals<const ExprReferences&> && !listsTraversals<ExprReferences>);

TEST(BodyView, MovedSourceKeepsViews) {
  std::string text(kNative);
  Source a = Source::parse(text, "main.tf");
  Diagnostics d;
  BodyContent c = a.body().content(topSchema(), d);
  Source b = std::move(a);
  BodyContent inner = c.blocks()[0].body().content({}, d);
  EXPECT_EQ(inner.attributes()[0].expr().evaluate().value.debugString(), "\"ami-123\"");
  EXPECT_EQ(b.lineAt(c.blocks()[1].range().start.byte), 11);

  File f = parseConfig(text, "wrapped.tf");
  Source w = Source::of(std::move(f));
  EXPECT_EQ(w.filename(), "wrapped.tf");
  BodyContent wc = w.body().content({}, d);
  EXPECT_EQ(wc.blocks().size(), 2u);
}

// A native file parsed with a block sink: each block handed over reads as
// the same block of the finished file does (lines included, while the body
// is still being parsed), and what is reached from it outlives the call and
// a move of the Source. After a parser error no more blocks are handed over.
TEST(BodyView, BlocksHandedOverWhileParsing) {
  struct Collect final : BlockViewSink {
    explicit Collect(const Source& src, size_t group = 1) : src(src), size(group) {}
    void block(const BlockView& b) override {
      Diagnostics later;
      seen.push_back(seenOf(src, b, later));
      BodyContent c = b.body().content({}, later);
      for (const AttributeView& a : c.attributes()) exprs.push_back(a.expr());
    }
    size_t batch() const override { return size; }
    void group(const BlockView* views, size_t n) override {
      groups.push_back(n);
      BlockViewSink::group(views, n);
    }
    const Source& src;
    const size_t size;
    std::vector<size_t> groups;  // the sizes of the groups handed over
    std::vector<Seen> seen;
    std::vector<ExprView> exprs;
  };
  const std::string text = std::string(kNative) + "\n\n" + std::string(kNative.substr(kNative.find("variable")));
  Source src;
  Collect sink(src);
  src.parseNative(text, "main.tf", sink);
  ASSERT_FALSE(src.hasErrors()) << diagnosticsText(src.diags());
  EXPECT_EQ(src.filename(), "main.tf");
  const std::vector<Seen> whole = walk(Source::parse(text, "main.tf"));
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(sink.seen, whole);
  EXPECT_EQ(walk(src), whole);
  const Source moved = std::move(src);
  ASSERT_EQ(sink.exprs.size(), 6u);
  EXPECT_EQ(sink.exprs[0].evaluate().value.debugString(), "\"ami-123\"");
  EXPECT_EQ(sink.exprs[5].text(), "\"eu-west-1\"");

  // In groups, the last one short, the blocks are the same; each group is
  // handed over whole.
  const std::vector<std::vector<size_t>> sizes = {{2, 1}, {3}, {3}};
  for (size_t k = 0; k < sizes.size(); ++k) {
    const size_t group = std::vector<size_t>{2, 3, 5}[k];
    Source grouped;
    Collect inGroups(grouped, group);
    grouped.parseNative(text, "main.tf", inGroups);
    EXPECT_EQ(inGroups.seen, whole);
    EXPECT_EQ(inGroups.groups, sizes[k]) << group;
  }

  const std::string broken = "variable \"a\" {}\nvariable \"b\" {\n  default = \n}\nvariable \"c\" {}\n";
  Source bad;
  Collect after(bad);
  bad.parseNative(broken, "bad.tf", after);
  EXPECT_TRUE(bad.hasErrors());
  ASSERT_EQ(after.seen.size(), 1u);
  EXPECT_EQ(after.seen[0].labels, std::vector<std::string>{"\"a\""});
  Diagnostics d;
  BodyContent all = bad.body().content(topSchema(), d);
  ASSERT_EQ(all.blocks().size(), 3u);
  EXPECT_EQ(all.blocks()[2].label(0), "c");
  // The group begun before the error is still handed over.
  Source badGrouped;
  Collect afterGrouped(badGrouped, 4);
  badGrouped.parseNative(broken, "bad.tf", afterGrouped);
  EXPECT_EQ(afterGrouped.seen, after.seen);
}

// Over the sample configurations: every range lies in the file, names and
// labels slice to themselves, every reference's root slices to its name.
TEST(BodyView, CorpusRangesSliceTheirNames) {
  fs::path root = testsupport::sharedDir() / "corpus";
  if (!fs::is_directory(root)) GTEST_SKIP() << "sample configurations not found at " << root;
  size_t files = 0, refs = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    bool json = name.size() > 8 && name.ends_with(".tf.json");
    if (!json && !name.ends_with(".tf") && !name.ends_with(".tfvars")) continue;
    std::string text = testsupport::readFile(e.path());
    Source src = Source::parse(text, name);
    ++files;
    const uint32_t size = static_cast<uint32_t>(text.size());
    auto inFile = [&](Extent x) { return x.start.byte <= x.end.byte && x.end.byte <= size; };
    // Walks every body to the bottom, JSON objects read with the top schema
    // at the top and as attributes below.
    std::vector<BodyContent> stack;
    Diagnostics d;
    stack.push_back(src.body().content(topSchema(), d));
    for (size_t at = 0; at < stack.size(); ++at) {
      for (const AttributeView& a : stack[at].attributes()) {
        ASSERT_TRUE(inFile(a.range()) && inFile(a.valueRange())) << name;
        EXPECT_EQ(json ? unquoted(slice(src, a.nameRange())) : slice(src, a.nameRange()), a.name()) << name;
        for (const ScopeTraversalExpr* t : a.expr().references()) {
          ++refs;
          ASSERT_TRUE(inFile(t->range)) << name;
          std::string r = slice(src, t->rootRange);
          if (r.find('\\') == std::string::npos) {
            EXPECT_EQ(r, t->root) << name << " " << a.name();
          }
        }
      }
      for (const BlockView& b : stack[at].blocks()) {
        ASSERT_TRUE(inFile(b.range()) && inFile(b.defRange())) << name;
        for (size_t i = 0; i < b.labelCount(); ++i) {
          std::string l = slice(src, b.labelRange(i));
          if (l.find('\\') == std::string::npos) {
            EXPECT_EQ(unquoted(l), b.label(i)) << name;
          }
        }
        stack.push_back(b.body().content({}, d));
      }
    }
  }
  EXPECT_GT(files, 100u);
  EXPECT_GT(refs, 100u);
}

}  // namespace
}  // namespace hcl
